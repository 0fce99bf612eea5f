/*
 * Runs cases on a pool of workers and hands each result to a callback. Workers pull work items
 * from a shared RunQueue, which groups a flow's cases and reads data rows one at a time. For an
 * item, runCases layers the variables and takes its cases in order through runCase, which reads
 * the inputs, sends the request, compares the answer, runs the checks and takes values for later
 * steps. The steps of one item stay on one worker because they build on each other. Schemas, queue
 * and totals are shared under mutexes, and results are masked before they leave.
 */
#include "suite/SuiteRun.h"

#include "checks/CallChecks.h"
#include "checks/Expectation.h"
#include "compare/CompareError.h"
#include "compare/XmlComparison.h"
#include "platform/core/CallControl.h"
#include "platform/core/TextEncoding.h"
#include "platform/work/ParallelFor.h"
#include "platform/xml/XmlDocument.h"
#include "service/Call.h"
#include "suite/CaseChecks.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"
#include "variables/CsvReader.h"
#include "variables/PlaceholderText.h"
#include "variables/SecretMask.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace qev::suite {
namespace {

using Clock = std::chrono::steady_clock;

// The schemas the cases' "schema" checks name, each compiled once per run when a case first needs it.
class RunSchemas {
public:
    explicit RunSchemas(const RunSetup& setup) : setup_(setup) {}

    // The validators for a case's checks; empty file: the run's schemas. Raises SuiteError.
    const checks::CallChecks& forFile(const QString& schemaFile) {
        // Held while compiling, so two cases that need the same schema cannot both compile it; the
        // second waits and finds the entry.
        const std::lock_guard lock(mutex_);
        // The empty key stands for the run's own schemas. An entry stays even when compiling
        // failed, so later cases get the same error without another attempt.
        auto [entry, made] = compiled_.try_emplace(schemaFile);
        if (made) {
            try {
                if (!schemaFile.isEmpty())
                    entry->second.checks.compileSchemas(schemaFile, {});
                else if (setup_.schema.isEmpty() && setup_.responseSchema.isEmpty())
                    entry->second.error =
                        QStringLiteral("The case's checks ask for the schemas, and the run has none");
                else
                    entry->second.checks.compileSchemas(setup_.schema, setup_.responseSchema);
            } catch (const std::exception& e) {
                entry->second.error = messageOf(e);
            }
        }
        if (!entry->second.error.isEmpty())
            throw SuiteError(entry->second.error);
        // The reference outlives the lock: a std::map does not move its entries, and an entry is
        // not changed once it has been made.
        return entry->second.checks;
    }

private:
    struct Entry {
        checks::CallChecks checks;
        // Empty means that the validators beside it can be used.
        QString error;
    };
    // A reference, so the setup must outlive this object; runCases keeps both for the length of
    // the run.
    const RunSetup& setup_;
    std::mutex mutex_;
    std::map<QString, Entry> compiled_;
};

// Filled completely by readInputs before the call, so a case with an unreadable file sends
// nothing.
struct CaseInputs {
    QString requestText;
    QByteArray expected;
    compare::IgnoredPaths ignored;
    checks::CallChecks checks;
    std::vector<TakenValue> taken;
};

// An expected document with placeholders, resolved: as UTF-8 text without its declaration, which may
// name another encoding.
QByteArray resolvedExpected(const QByteArray& bytes, const QString& path,
                            const variables::VariableSources& values) {
    QString text = text::decodeRequestFile(bytes).text;
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        // The 2 covers the "?>" itself. A declaration that is never closed is left in the text.
        if (end > 0)
            text.remove(0, end + 2);
    }
    return variables::PlaceholderText::parse(text, variables::TextKind::Xml, variables::TextPlace::file(path))
        .resolve(values)
        .toUtf8();
}

// Everything a case needs before its call, its placeholders resolved; raises SuiteError or
// VariableError for what cannot be read or resolved.
CaseInputs readInputs(const SuiteCase& testCase, RunSchemas& schemas,
                      const variables::VariableSources& values) {
    CaseInputs inputs;
    const QString request = text::decodeRequestFile(readCaseFile(testCase.requestPath())).text;
    inputs.requestText = variables::PlaceholderText::parse(request, variables::TextKind::Xml,
                                                           variables::TextPlace::file(testCase.requestPath()))
                             .resolve(values);
    inputs.expected = readCaseFile(testCase.expectedPath());
    // A document without placeholders keeps its bytes, and with them its own encoding and
    // declaration.
    if (inputs.expected.contains("${"))
        inputs.expected = resolvedExpected(inputs.expected, testCase.expectedPath(), values);
    const CaseChecks checks = readCaseChecks(testCase.checksPath(), testCase.folder, &values);
    inputs.ignored = compare::IgnoredPaths(checks.ignoredPaths);
    // Must come before the expectations and time limit: the assignment replaces the whole object
    // and would wipe them out. It is a copy, so what this case adds does not reach the shared
    // entry.
    if (checks.schema)
        inputs.checks = schemas.forFile(checks.schemaFile);
    inputs.checks.expectations = checks.expectations;
    if (checks.maxTimeMs)
        inputs.checks.maxTimesMs << *checks.maxTimeMs;
    inputs.taken = checks.taken;
    return inputs;
}

// The values the case's "set" lines take from the answer into `taken`; a line that finds nothing is a
// failed check.
QStringList takeValues(const std::vector<TakenValue>& lines, const QByteArray& answer,
                       variables::VariableLayer& taken) {
    QStringList failed;
    // Without "set" lines the answer is not parsed here at all.
    if (lines.empty())
        return failed;
    try {
        const xml::XmlDocument document = xml::XmlDocument::parse(answer, QStringLiteral("answer"));
        for (const TakenValue& line : lines) {
            // A value that is found but empty is still set; only a missing one fails. Lines that
            // succeed keep their values even when a neighbour fails.
            const std::optional<QString> value = checks::xpathValue(document, line.xpath);
            if (value)
                taken.set(line.name, *value);
            else
                failed << QStringLiteral("set %1 %2: found nothing").arg(line.name, line.xpath);
        }
    } catch (const std::exception& e) {
        // An answer that cannot be parsed gives one line for all "set" lines together; an error in
        // one expression ends the lines after it.
        failed << QStringLiteral("set: %1").arg(messageOf(e));
    }
    return failed;
}

// A new CaseResult starts with the verdict Error, so the early returns only fill in the text. Pass
// or Fail is set once an answer has been compared and checked.
CaseResult runCase(const SuiteCase& testCase, const RunSetup& setup, RunSchemas& schemas,
                   const variables::VariableSources& values, variables::VariableLayer& taken,
                   std::stop_token stop) {
    CaseResult result;
    result.testCase = testCase;
    CaseInputs inputs;
    try {
        inputs = readInputs(testCase, schemas, values);
    } catch (const std::exception& e) {
        result.error = messageOf(e);
        return result;
    }

    // Checked before it goes, and sent all the same, as --send does.
    QStringList failed = inputs.checks.checkRequest(inputs.requestText);
    // Started after the files are read and the request is checked, so the seconds cover the call
    // and the building of its document.
    const auto began = Clock::now();
    service::CallSetup call;
    call.address = setup.address;
    call.ssl = setup.ssl;
    call.credentials = setup.credentials;
    call.wsSecurity = setup.wsSecurity;
    call.secrets = setup.variables.secretValues();
    const service::CallResult outcome = service::sendRequest(call, inputs.requestText, stop);
    const QByteArray answer = outcome.responseDocument();
    result.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    const bool answered = outcome.answered();
    // A fault is an answer like any other: its error document is what the case expects or not.
    if (!answered && !outcome.faulted()) {
        const QString message = outcome.message();
        result.error = message.isEmpty() ? QStringLiteral("The call got no answer") : message;
        return result;
    }

    try {
        compare::CompareOptions options;
        options.ignored = std::move(inputs.ignored);
        options.maxReported = setup.keptDifferences;
        options.stop = stop;
        compare::ComparisonResult compared =
            compare::compareXml(compare::XmlSource::fromBytes(inputs.expected, testCase.expectedPath()),
                                compare::XmlSource::fromBytes(answer, QStringLiteral("answer")), options);
        result.differences = std::move(compared.differences);
        result.differenceCount = compared.total;
    } catch (const compare::CompareCancelled&) {
        // A comparison that was stopped has no full count to judge by, so the case ends as an
        // Error with the text of a cancelled call.
        result.error = CallCancelled::text();
        return result;
    } catch (const compare::CompareError& e) {
        result.error = e.message();
        return result;
    }
    try {
        // The time limit is measured against the duration in the call's own record, not against
        // result.seconds. A check that throws becomes a failed line, so the case counts as Fail
        // and not as Error.
        failed << (answered ? inputs.checks.checkAnswer(true, answer, outcome.record.durationMs)
                            : inputs.checks.checkFault(answer, outcome.record.durationMs));
    } catch (const std::exception& e) {
        failed << QStringLiteral("answer: %1").arg(messageOf(e));
    }
    // Belongs before the verdict, because a "set" line that finds nothing fails the case. It runs
    // even after differences, though later steps of a flow are then skipped.
    failed << takeValues(inputs.taken, answer, taken);
    result.failedChecks = std::move(failed);
    if (result.differenceCount == 0 && result.failedChecks.isEmpty()) {
        result.verdict = Verdict::Pass;
        return result;
    }
    result.verdict = Verdict::Fail;
    result.answer = answer;
    // Only differing documents lead to an update; failed checks alone leave the expected file as
    // it is. The verdict remains Fail after a successful update and turns to Error when the file
    // cannot be written.
    if (setup.update && result.differenceCount > 0) {
        try {
            acceptAnswer(testCase, result.answer);
        } catch (const std::exception& e) {
            result.verdict = Verdict::Error;
            result.error =
                QStringLiteral("The answer could not be kept as the expected document: %1").arg(messageOf(e));
        }
    }
    return result;
}

// What a run takes in turn: a case of the suite's own, or a flow's cases [first, end).
struct RunUnit {
    std::size_t first = 0;
    std::size_t end = 0;
    QString flow; // empty: one case
};

// One run of a unit: once, or for one row of its data file.
struct WorkItem {
    // Shared by the items of one data file: a worker may still be running an early row when the
    // queue has gone on to the next unit.
    std::shared_ptr<const RunUnit> unit;
    std::shared_ptr<variables::VariableLayer> row; // null: no data file
    QString label;                                 // the iteration's: the row's number or its "name"
    QString problem;                               // the unit's data file could not be read, or is empty
    // Tells an empty data file, reported as Skipped, from an unreadable one, reported as Error;
    // both fill in problem.
    bool noRows = false;
};

// Hands out the units and their data rows, a row at a time: the rows of a data file are read as they are
// run, never held.
class RunQueue {
public:
    RunQueue(const std::vector<SuiteCase>& cases, const RunSetup& setup) : cases_(cases), setup_(setup) {}

    // With a data file open, returns its next row; when the rows run out, goes on to the next
    // unit. A unit without a data file is returned once. A flow whose file has two rows therefore
    // gives two items with the same unit. No value comes back only when the cases are used up and
    // no file is open.
    std::optional<WorkItem> next() {
        // Covers the whole call, since the reader, its fields, the unit and the position change
        // together. Rows are thus read one after another while the cases run in parallel.
        const std::lock_guard lock(mutex_);
        for (;;) {
            if (reader_) {
                WorkItem item;
                item.unit = unit_;
                try {
                    if (reader_->next(fields_)) {
                        // A layer of its own for each row, because earlier rows may still be in
                        // use by other workers.
                        item.row = std::make_shared<variables::VariableLayer>(variables::ValueOrigin::DataRow,
                                                                              reader_->path());
                        const QStringList& columns = reader_->columns();
                        // Relies on the reader delivering a field for each column.
                        for (qsizetype i = 0; i < columns.size(); ++i)
                            item.row->set(columns[i], fields_[i]);
                        // A filled "name" column labels the iteration, as in "pay[visa]";
                        // otherwise the row number does, as in "pay[3]".
                        const qsizetype named = columns.indexOf(QStringLiteral("name"));
                        item.label = named >= 0 && !fields_[named].isEmpty()
                                         ? fields_[named]
                                         : QString::number(reader_->rowNumber());
                        return item;
                    }
                    // Asked before the reader is dropped, as is the path, which the message below
                    // still needs. A row number of 0 at the end means that no row was ever read.
                    const bool none = reader_->rowNumber() == 0;
                    const QString path = reader_->path();
                    reader_.reset();
                    if (!none)
                        continue;
                    item.noRows = true;
                    item.problem =
                        QStringLiteral("The data file %1 holds no rows: nothing was run").arg(path);
                    return item;
                } catch (const std::exception& e) {
                    // Dropping the reader gives up the rest of the file: the unit gets one error
                    // item, rows handed out earlier still run, and the next call moves on.
                    reader_.reset();
                    item.problem = messageOf(e);
                    return item;
                }
            }
            if (at_ >= cases_.size())
                return std::nullopt;
            auto unit = std::make_shared<RunUnit>();
            unit->first = at_;
            unit->flow = cases_[at_].flow();
            unit->end = at_ + 1;
            // Counts on a flow's cases standing side by side, as listSuite sorts them.
            while (!unit->flow.isEmpty() && unit->end < cases_.size() &&
                   cases_[unit->end].flow() == unit->flow)
                ++unit->end;
            // Moved on before the data file is opened, so a unit whose file fails is not taken a
            // second time.
            at_ = unit->end;
            unit_ = unit;
            const SuiteCase& first = cases_[unit->first];
            // A data file given for the run wins and is read from the start for each unit.
            // Otherwise a case looks for NAME.data.csv and a flow for data.csv in its own folder.
            QString data = setup_.dataFile;
            if (data.isEmpty()) {
                const QString own = unit->flow.isEmpty() ? first.dataPath()
                                                         : first.folder + u'/' + unit->flow + u'/' +
                                                               QLatin1String(kFlowDataFile);
                if (QFileInfo::exists(own))
                    data = own;
            }
            if (data.isEmpty())
                return WorkItem{unit, nullptr, {}, {}, false};
            try {
                // Nothing is returned on success: the loop goes round and the branch at its top
                // reads the first row.
                reader_ = std::make_unique<variables::CsvReader>(data);
            } catch (const std::exception& e) {
                return WorkItem{unit, nullptr, {}, messageOf(e), false};
            }
        }
    }

private:
    // Held by reference; the first and end of a unit are indexes into this same vector.
    const std::vector<SuiteCase>& cases_;
    const RunSetup& setup_;
    std::mutex mutex_;
    std::size_t at_ = 0;
    std::shared_ptr<const RunUnit> unit_;
    std::unique_ptr<variables::CsvReader> reader_;
    QStringList fields_;
};

// The case as an iteration of a data row names it: "NAME[row]", or "FLOW[row]/NAME" in a flow.
SuiteCase iterationOf(const SuiteCase& testCase, const QString& flow, const QString& label) {
    if (label.isEmpty())
        return testCase;
    SuiteCase iteration = testCase;
    // Keeps the real file name, so the rows share one set of files while the results carry
    // different names.
    iteration.files = testCase.fileName();
    const QString tag = QStringLiteral("[") + label + QStringLiteral("]");
    // The part after the flow's name still begins with its slash: flow "F", label "2" and "F/pay"
    // give "F[2]/pay".
    iteration.name = flow.isEmpty() ? testCase.name + tag : flow + tag + testCase.name.mid(flow.size());
    return iteration;
}

// Applied only when a result is handed on, so the comparison and the checks have worked with the
// real values.
void maskResult(CaseResult& result, const variables::SecretMask& mask) {
    if (mask.isEmpty())
        return;
    result.error = mask.mask(result.error);
    for (QString& line : result.failedChecks)
        line = mask.mask(line);
    for (compare::XmlDifference& difference : result.differences) {
        difference.first = mask.mask(difference.first);
        difference.second = mask.mask(difference.second);
    }
    result.answer = mask.mask(result.answer);
}

} // namespace

RunTotals runCases(const std::vector<SuiteCase>& cases, const RunSetup& setup,
                   const std::function<void(CaseResult&&)>& onResult, std::stop_token stop) {
    const auto began = Clock::now();
    service::Call::initialiseLibraries();
    RunSchemas schemas(setup);
    RunQueue queue(cases, setup);
    const variables::SecretMask mask(setup.variables.secretValues());
    RunTotals totals;
    std::atomic<qint64> sequence{0};
    std::mutex resultLock;
    bool resultFailed = false;

    // Hands a result on. A failed onResult ends the pool, which throws it here once every case under way
    // has ended.
    const auto deliver = [&](CaseResult&& result) {
        // Done before the lock is taken, so workers do not wait for one another's masking.
        maskResult(result, mask);
        const std::lock_guard lock(resultLock);
        // After the callback has thrown once, results of cases still under way are neither counted
        // nor passed on.
        if (resultFailed)
            return;
        totals.add(result.verdict);
        try {
            // An empty function is allowed and leaves just the totals. The lock is held during the
            // callback, so it never runs twice at once, and a slow one holds up the other workers.
            if (onResult)
                onResult(std::move(result));
        } catch (...) {
            resultFailed = true;
            throw;
        }
    };

    const auto runItem = [&](const WorkItem& item, std::stop_token caseStop) {
        const RunUnit& unit = *item.unit;
        // A data file that gives no row leads to a single result for the whole unit, under the
        // flow's name when there is one.
        if (!item.problem.isEmpty()) {
            CaseResult result;
            result.testCase = cases[unit.first];
            if (!unit.flow.isEmpty())
                result.testCase.name = unit.flow;
            result.verdict = item.noRows ? Verdict::Skipped : Verdict::Error;
            result.error = item.problem;
            deliver(std::move(result));
            return;
        }
        // A copy for this item, so the row, the taken values and the sequence number set below do
        // not reach other workers.
        variables::VariableSources values = setup.variables;
        if (item.row)
            values.setLayer(item.row);
        // The layer is new for each item and is both registered here and filled by runCase. What
        // one step takes is meant for later steps of the same item and does not cross into another
        // row or flow.
        auto taken = std::make_shared<variables::VariableLayer>(variables::ValueOrigin::Taken,
                                                                QStringLiteral("taken"));
        values.setLayer(taken);
        // fetch_add returns the old value, so the first item gets 1. The steps of a flow share
        // their item's number.
        values.setSequence(sequence.fetch_add(1) + 1);
        QString failedStep;
        for (std::size_t i = unit.first; i < unit.end; ++i) {
            // Steps not begun when a stop arrives give no result, so the totals can then add up to
            // fewer than the cases.
            if (caseStop.stop_requested())
                return;
            const SuiteCase step = iterationOf(cases[i], unit.flow, item.label);
            CaseResult result;
            // Once a step has not passed, the rest are reported without a call: if step 2 of 4
            // fails, 3 and 4 are Skipped and both name step 2.
            if (!failedStep.isEmpty()) {
                result.testCase = step;
                result.verdict = Verdict::Skipped;
                result.error =
                    QStringLiteral("Skipped: the step %1 of its flow did not pass").arg(failedStep);
            } else {
                result = runCase(step, setup, schemas, values, *taken, caseStop);
                if (result.verdict != Verdict::Pass)
                    failedStep = step.name;
            }
            deliver(std::move(result));
        }
    };

    // Each worker takes the next case, flow or data row until none is left: the units and their rows are
    // not known before they are read.
    const int workers = cases.empty() ? 0 : std::clamp(setup.parallel, 1, kMaxParallelCases);
    // Starts as many loops as there are workers, not one per case, so the index is unused. Without
    // cases there are 0 workers; a setting of 0 is raised to 1. With 3 single cases and 8 workers,
    // the spare ones find the queue empty and return.
    work::parallelFor(static_cast<std::size_t>(workers), workers, std::move(stop),
                      [&](std::size_t, std::stop_token caseStop) {
                          while (!caseStop.stop_requested()) {
                              const std::optional<WorkItem> item = queue.next();
                              if (!item)
                                  return;
                              runItem(*item, caseStop);
                          }
                      });
    // Wall-clock time of the whole run, so with parallel workers it can be less than the sum of
    // the cases' seconds.
    totals.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return totals;
}

} // namespace qev::suite
