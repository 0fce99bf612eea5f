/*
 * Drives a load from threads that share one RunState. runLoad starts a thread for each caller; a
 * Caller takes the next call number, runs the steps of the unit that number selects, sorts each
 * step's end into an error kind or none, and hands it to the LoadRecorder. Meanwhile the calling
 * thread waits on a condition variable, reports progress and sets the two stops: first the one
 * against new units, then the one that ends calls under way. The callers must be joined before the
 * results are read, since they write to the recorder and the counters until they end.
 */
#include "load/LoadRun.h"

#include "checks/Expectation.h"
#include "compare/CompareError.h"
#include "compare/XmlComparison.h"
#include "load/LoadRecorder.h"
#include "platform/core/CallControl.h"
#include "platform/core/TextEncoding.h"
#include "platform/soap/HttpReqResp.h"
#include "platform/xml/XmlDocument.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qev::load {
namespace {

using Clock = LoadRecorder::Clock;

// Sleeps until the deadline, or less when stop is requested; false then.
bool sleepUntil(Clock::time_point deadline, std::stop_token stop) {
    // Nothing notifies this local condition variable and its predicate stays false, so only the
    // deadline or the stop token ends the wait. A deadline already past returns at once.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

// Placeholders are resolved with the values the request was sent with, so an expected document can
// hold the same sequence number or row values.
QByteArray resolvedExpected(const LoadStep& step, const variables::VariableSources& values) {
    if (!step.expectedHasPlaceholders)
        return step.expected;
    QString text = text::decodeRequestFile(step.expected).text;
    // The text is decoded here and encoded again as UTF-8 below, so a declaration naming another
    // encoding would no longer fit the bytes.
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end > 0)
            text.remove(0, end + 2);
    }
    return variables::PlaceholderText::parse(text, variables::TextKind::Xml,
                                             variables::TextPlace::file(step.expectedPath))
        .resolve(values)
        .toUtf8();
}

// Whether the answer passes the case's comparison and checks, as a suite run decides it.
bool passes(const LoadStep& step, const service::CallResult& outcome,
            const variables::VariableSources& values) {
    const QByteArray answer = outcome.responseDocument();
    try {
        compare::CompareOptions options;
        options.ignored = step.ignored;
        // The first difference already settles the verdict.
        options.maxReported = 1;
        const compare::ComparisonResult compared = compare::compareXml(
            compare::XmlSource::fromBytes(resolvedExpected(step, values), step.expectedPath),
            compare::XmlSource::fromBytes(answer, QStringLiteral("answer")), options);
        if (!compared.same())
            return false;
        const QStringList failed = outcome.answered()
                                       ? step.checks.checkAnswer(true, answer, outcome.record.durationMs)
                                       : step.checks.checkFault(answer, outcome.record.durationMs);
        return failed.isEmpty();
    } catch (const std::exception&) {
        // An expected document that cannot be resolved or parsed lands here too and fails the
        // check. An exception leaving the thread's function would end the whole program.
        return false;
    }
}

// The values the step's "set" lines take from the answer; false when one finds nothing.
bool takeValues(const LoadStep& step, const QByteArray& answer, variables::VariableLayer& taken) {
    // Steps that take nothing skip the parsing of the answer altogether.
    if (step.taken.empty())
        return true;
    try {
        const xml::XmlDocument document = xml::XmlDocument::parse(answer, QStringLiteral("answer"));
        for (const suite::TakenValue& line : step.taken) {
            const std::optional<QString> value = checks::xpathValue(document, line.xpath);
            if (!value)
                return false;
            // Values set before a line that finds nothing stay in the layer, but runUnit ends the
            // unit on false, so no later step uses them.
            taken.set(line.name, *value);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Shared by the callers: the requests and the setup are only read, the counters are atomic.
struct RunState {
    const LoadRequests& requests;
    const LoadSetup& setup;
    LoadRecorder& recorder;
    // One counter for each unit, at the unit's own index. The vector gets its size at
    // construction, because atomics can be neither copied nor moved.
    std::vector<std::atomic<std::uint64_t>> rowTurns;
    std::atomic<int> inFlight{0};
    // Goes up once for a unit cut short by the stop, however many steps it had left.
    std::atomic<std::uint64_t> unfinished{0};
    // The next number to hand out, not a count of calls sent: an open caller also takes a number
    // when its time turns out to lie past the end.
    std::atomic<std::uint64_t> next{0};
};

// One caller: its own transport objects and its kept-alive connection, on its own thread.
class Caller {
public:
    // With ssl set, rio_ stays null and runUnit judges a call by its outcome alone. The timeout
    // goes from microseconds to milliseconds: 30 s is 30'000'000 and becomes 30'000.
    explicit Caller(RunState& run) : run_(run) {
        if (!run.setup.call.ssl) {
            rio_ = service::createDefaultTransport(&owner_, {});
            rio_->httpWebNode().setKeepsConnection(true);
            rio_->httpWebNode().setTimeoutMs(static_cast<long>(run.setup.shape.timeout.count() / 1000));
        }
    }

    // The unit of call number `index`; `due`: when it should have left (the open model).
    void runUnit(std::uint64_t index, std::optional<Clock::time_point> due, std::stop_token stop) {
        const LoadUnit& unit = run_.requests.unitFor(index);
        // A copy for this unit, so its sequence number and row do not show up in another caller's
        // values.
        variables::VariableSources values = run_.setup.values;
        values.setSequence(run_.setup.shape.firstSequence + static_cast<std::int64_t>(index));
        if (!unit.rows.empty()) {
            // The unit's index comes from its address, so unitFor must return a reference to an
            // element of requests.units, not to a copy.
            const auto u = static_cast<std::size_t>(&unit - run_.requests.units.data());
            // The callers share the turn, so the rows go round across threads: with 3 rows, turns
            // 0, 1, 2, 3 take rows 0, 1, 2, 0.
            const std::uint64_t turn = run_.rowTurns[u].fetch_add(1);
            values.setLayer(unit.rows[turn % unit.rows.size()]);
        }
        // Starts empty for each unit; values taken in one pass through a flow do not reach the
        // next.
        auto taken = std::make_shared<variables::VariableLayer>(variables::ValueOrigin::Taken,
                                                                QStringLiteral("taken"));
        ++run_.inFlight;
        for (std::size_t s = 0; s < unit.steps.size(); ++s) {
            const int stepIndex = unit.steps[s];
            const LoadStep& step = run_.requests.steps[static_cast<std::size_t>(stepIndex)];
            // Only the first step has a scheduled time. Due at 2.000 s, sent at 2.300 s and ended
            // at 2.350 s, it shows 350 ms, not 50. Later steps depend on the answer before them
            // and count from now.
            const Clock::time_point begun = s == 0 && due ? *due : Clock::now();
            // Hands over a copy, as takeValues goes on writing to the original after this step.
            if (!taken->isEmpty())
                values.setLayer(std::make_shared<variables::VariableLayer>(*taken));
            std::optional<ErrorKind> kind;
            std::optional<std::int64_t> latency;
            service::CallResult outcome;
            try {
                const QString text = step.request.resolve(values);
                service::CallTransports transports;
                transports.kept = rio_;
                service::Call call(run_.setup.call, transports);
                outcome = call.run(text, stop);
            } catch (const std::exception& e) {
                // A request that cannot be resolved ends as a failed outcome and is counted like
                // other failures.
                outcome.failure = std::current_exception();
            }
            // Read before the comparison and the checks, so their cost stays out of the latency.
            const Clock::time_point ended = Clock::now();
            // Comes before the recording: once the stop is set, even a call that has just ended
            // counts as unfinished and leaves no latency or error.
            if (stop.stop_requested()) {
                ++run_.unfinished;
                break;
            }
            // Without rio_ there is no transfer end to ask, so only an answer or a fault counts as
            // reached.
            const soap::HttpReqResp::TransferEnd transfer =
                rio_ ? rio_->httpWebNode().lastTransferEnd() : soap::HttpReqResp::TransferEnd::None;
            const bool reached = outcome.answered() || outcome.faulted() ||
                                 transfer == soap::HttpReqResp::TransferEnd::Completed;
            if (reached)
                latency = std::chrono::duration_cast<std::chrono::microseconds>(ended - begun).count();
            // With checks on, a fault may be just what the case expects, so passes decides.
            // Without them, a fault is an error below.
            if (step.checked && (outcome.answered() || outcome.faulted())) {
                if (!passes(step, outcome, values))
                    kind = ErrorKind::FailedCheck;
            } else if (outcome.faulted()) {
                kind = ErrorKind::Fault;
            } else if (!outcome.answered()) {
                const long status = rio_ ? rio_->httpWebNode().lastStatus() : 0;
                // The transfer's end is asked before the status. A 503 without a fault becomes
                // HttpStatus; a completed 200 that could not be read as an answer falls through to
                // Other.
                kind = transfer == soap::HttpReqResp::TransferEnd::Refused    ? ErrorKind::Refused
                       : transfer == soap::HttpReqResp::TransferEnd::TimedOut ? ErrorKind::TimeOut
                       : status >= 300                                        ? ErrorKind::HttpStatus
                                                                              : ErrorKind::Other;
            }
            // Runs only for a step without an error so far. A value that is not found fails the
            // step, since later requests may need it.
            if (!kind && !takeValues(step, outcome.responseDocument(), *taken))
                kind = ErrorKind::FailedCheck;
            run_.recorder.record(stepIndex, kind, latency, begun, ended);
            if (kind)
                break; // the rest of a flow is not sent after a step that did not pass
        }
        --run_.inFlight;
    }

private:
    RunState& run_;
    QObject owner_;
    soap::HttpRio* rio_ = nullptr; // owned by owner_; none for the second transport
};

} // namespace

LoadResults runLoad(const LoadRequests& requests, const LoadSetup& setup,
                    const std::function<void(const LoadProgress&)>& progress, std::stop_token stop) {
    service::Call::initialiseLibraries();
    const LoadShape& shape = setup.shape;
    std::vector<QString> names;
    for (const LoadStep& step : requests.steps)
        names.push_back(step.name);

    // Ramp and warm-up both count from the start, so they overlap. With a warm-up of 5 s, a ramp
    // of 10 s and a duration of 60 s, measuring begins halfway up the ramp and the run ends at 65
    // s.
    const Clock::time_point start = Clock::now();
    const Clock::time_point measuredFrom = start + shape.warmup;
    const Clock::time_point runEnd = measuredFrom + shape.duration;
    LoadRecorder recorder(std::move(names), measuredFrom);
    RunState run{requests, setup, recorder, std::vector<std::atomic<std::uint64_t>>(requests.units.size()),
                 {},       {},    {}};

    // Starting stops at the end of the run (or at a stop); the calls under way are given up once
    // they have had the drain time.
    std::stop_source starting;
    std::stop_source calls;
    // If stop is already requested, the callback runs right here and the callers find both stops
    // set before they send anything.
    std::stop_callback onStop(stop, [&] {
        starting.request_stop();
        calls.request_stop();
    });
    std::atomic<int> running{0};
    std::mutex doneMutex;
    std::condition_variable_any done;

    const RateSchedule schedule(shape.rate, shape.ramp);
    std::mutex dispatch; // one caller at a time waits for the next time of the schedule
    const auto openCaller = [&] {
        Caller caller(run);
        for (;;) {
            std::uint64_t index = 0;
            Clock::time_point due;
            {
                // Held through the sleep, so numbers leave in order and the other idle callers
                // queue on the mutex. It is released before the call itself, or calls could not
                // overlap.
                const std::lock_guard lock(dispatch);
                if (starting.stop_requested())
                    break;
                index = run.next.fetch_add(1);
                due = start + schedule.at(index);
                // Times do not fall as numbers rise, so once one lies past the end the other
                // callers leave here as well. When all callers were busy, the time has already
                // passed and the call goes out at once, its delay counted by runUnit.
                if (due >= runEnd || !sleepUntil(due, starting.get_token()))
                    break;
            }
            caller.runUnit(index, due, calls.get_token());
        }
    };
    const auto closedCaller = [&](int user) {
        Caller caller(run);
        if (!sleepUntil(start + userStart(user, shape.users, shape.ramp), starting.get_token()))
            return;
        // Looks at the clock itself, so no unit starts after the end even if the waiting thread
        // sets its stop a little late.
        while (!starting.stop_requested() && Clock::now() < runEnd)
            caller.runUnit(run.next.fetch_add(1), std::nullopt, calls.get_token());
    };

    const int threads = shape.model == LoadModel::Rate ? shape.maxInFlight : shape.users;
    std::vector<std::jthread> callers;
    callers.reserve(static_cast<std::size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        // Counted before the thread exists; a thread counting itself could let the wait below see
        // 0 too early.
        ++running;
        callers.emplace_back([&, t] {
            if (shape.model == LoadModel::Rate)
                openCaller();
            else
                closedCaller(t);
            // Changing the count under the mutex keeps the waiting thread from missing the wake-up
            // between its test and its sleep.
            const std::lock_guard lock(doneMutex);
            --running;
            done.notify_all();
        });
    }

    Clock::time_point nextReport = start + std::chrono::seconds(1);
    std::unique_lock lock(doneMutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= runEnd)
            starting.request_stop();
        if (now >= runEnd + kDrainTime)
            calls.request_stop();
        // Wakes for whichever comes first, the next report or the next of the two limits.
        const Clock::time_point wakeAt = std::min(nextReport, now < runEnd ? runEnd : runEnd + kDrainTime);
        if (done.wait_until(lock, wakeAt, [&] { return running == 0; }))
            break;
        if (Clock::now() >= nextReport) {
            // Steps from the planned time, not from now, so the reports do not drift.
            nextReport += std::chrono::seconds(1);
            if (progress) {
                // A slow progress callback must not block callers that are finishing.
                lock.unlock();
                const Clock::time_point at = Clock::now();
                const LoadRecorder::Recent recent = recorder.recent(at);
                LoadProgress p;
                p.elapsed = std::chrono::duration<double>(at - start).count();
                p.warmingUp = at < measuredFrom;
                p.lastSecondCalls = recent.calls;
                p.lastSecondErrors = recent.errors;
                p.lastSecondP50 = recent.p50;
                p.lastSecondP99 = recent.p99;
                p.inFlight = run.inFlight.load();
                p.errors = recent.totalErrors;
                progress(p);
                lock.lock();
            }
        }
    }
    lock.unlock();
    // Joins the threads, which refer to locals of this function and may still be releasing
    // doneMutex.
    callers.clear();

    // Kept between the start of measuring and the planned end: a stop during warm-up gives a
    // length of zero, not a negative one, and the drain time does not stretch the run.
    LoadResults results = recorder.results(std::min(runEnd, std::max(measuredFrom, Clock::now())));
    results.model = shape.model == LoadModel::Rate ? QStringLiteral("rate") : QStringLiteral("users");
    results.asked = shape.model == LoadModel::Rate ? shape.rate : shape.users;
    results.unfinished = run.unfinished.load();
    return results;
}

} // namespace qev::load
