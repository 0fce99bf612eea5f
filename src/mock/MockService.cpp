/*
 * Everything that can be prepared without a request is done in the constructor: cases and rules
 * are loaded, schemas compiled, and each case gets either a finished envelope or a parsed text
 * with placeholders. A call then passes through reading, the rules' schema, dispatch, the case's
 * own schema and the case's behaviour, and the first step that settles the reply returns it. After
 * construction only the random engine changes, under its own lock, so concurrent calls share the
 * rest read-only.
 */
#include "mock/MockService.h"

#include "checks/SchemaValidator.h"
#include "demo/DemoEnvelope.h"
#include "mock/MockError.h"
#include "mock/SuiteCasesLoading.h"
#include "variables/PlaceholderText.h"
#include "variables/RunValues.h"
#include "variables/VariableError.h"

#include <chrono>

namespace qev::mock {
namespace {

constexpr char kRequestPrefix[] = "${request:";

QByteArray soapFault(const QString& code, const QString& text) {
    return demo::faultEnvelope(code, text);
}

// The fallback text covers an invalid report that lists no problem, where front() would be
// undefined.
QString firstProblem(const checks::ValidationReport& report) {
    return report.problems.empty() ? QStringLiteral("not valid") : checks::describe(report.problems.front());
}

} // namespace

// An expected document read once: its envelope made already when nothing in it varies, else its
// placeholders and the request values it takes.
struct MockService::PreparedExpected {
    // Used only while text is unset; expectedAnswer tells the two kinds of case apart by that.
    QByteArray fixedEnvelope;
    std::optional<variables::PlaceholderText> text;
    std::vector<std::pair<QString, RequestXPath>> requestValues; // the name standing for ${request:XPATH}
};

MockService::MockService(const MockOptions& options)
    : dispatcher_(loadRecordedCases(options.suiteFolder), readRules(options.suiteFolder)) {
    try {
        // Only the sources are kept; expectedAnswer copies them for each call and adds the
        // request's values to the copy.
        sources_ =
            variables::loadRunValues(options.suiteFolder, options.environment, options.assignments).sources;
    } catch (const variables::VariableError& e) {
        throw MockError(e.message());
    }
    // A given seed repeats the same sequence of draws, though with concurrent calls the order of
    // arrival decides which call gets which draw.
    random_.seed(options.seed
                     ? *options.seed
                     : static_cast<quint64>(std::chrono::steady_clock::now().time_since_epoch().count()));
    if (!dispatcher_.rules().schemaFile.isEmpty()) {
        try {
            rulesSchema_ = checks::SchemaValidator::compile(dispatcher_.rules().schemaFile);
        } catch (const Exception& e) {
            throw MockError(QStringLiteral("%1: %2").arg(dispatcher_.rules().path, e.message()));
        }
    }
    // One entry is pushed for each case in the dispatcher's order, because expectedAnswer finds
    // the entry by the case's index.
    for (const RecordedCase& c : dispatcher_.cases()) {
        auto p = std::make_unique<PreparedExpected>();
        // A fault message wins over the expected text. Only the envelope is made here; answer()
        // sets the status 500 that goes with it.
        if (c.faultMessage) {
            p->fixedEnvelope = soapFault(QStringLiteral("SOAP-ENV:Server"), *c.faultMessage);
        } else if (!c.expectedText.contains(QLatin1String("${"))) {
            p->fixedEnvelope = demo::responseEnvelope(c.expectedText);
        } else {
            QString text = c.expectedText;
            for (qsizetype at = text.indexOf(QLatin1String(kRequestPrefix)); at >= 0;
                 at = text.indexOf(QLatin1String(kRequestPrefix), at + 1)) {
                const qsizetype start = at + qsizetype(sizeof kRequestPrefix) - 1;
                const qsizetype close = text.indexOf(u'}', start);
                if (close < 0)
                    break;
                const QString name = QStringLiteral("mock.request.%1").arg(p->requestValues.size() + 1);
                try {
                    p->requestValues.emplace_back(name,
                                                  RequestXPath::compile(text.mid(start, close - start),
                                                                        dispatcher_.rules().namespaces));
                } catch (const MockError& e) {
                    throw MockError(QStringLiteral("%1: %2").arg(c.expectedPath, e.message()));
                }
                text.replace(at, close + 1 - at, QStringLiteral("${%1}").arg(name));
            }
            try {
                p->text = variables::PlaceholderText::parse(text, variables::TextKind::Xml,
                                                            variables::TextPlace::file(c.expectedPath));
            } catch (const variables::VariableError& e) {
                throw MockError(e.message());
            }
        }
        prepared_.push_back(std::move(p));
    }
}

MockService::~MockService() = default;

// The engine changes with each draw, so the lock is needed even though the method is const.
int MockService::draw(int low, int high) const {
    std::lock_guard guard(randomLock_);
    return std::uniform_int_distribution<int>(low, high)(random_);
}

QByteArray MockService::expectedAnswer(const Dispatch& d, const IncomingRequest& request,
                                       QString& fault) const {
    // The index comes from pointer arithmetic, so d.answering must point into the dispatcher's own
    // cases and not at a copy of one.
    const PreparedExpected& p =
        *prepared_[static_cast<std::size_t>(d.answering - dispatcher_.cases().data())];
    if (!p.text)
        return p.fixedEnvelope;
    // A copy for this call alone: the layer added below holds one request's values, which must not
    // reach another call running at the same time.
    variables::VariableSources sources = sources_;
    auto taken =
        std::make_shared<variables::VariableLayer>(variables::ValueOrigin::Taken, QStringLiteral("request"));
    for (auto i = d.values.constBegin(); i != d.values.constEnd(); ++i)
        taken->set(i.key(), i.value());
    for (const auto& [name, xpath] : p.requestValues) {
        std::optional<QString> value;
        // A request without a document gives no value, so a case that needs one ends in the fault
        // below.
        if (!request.document.isNull())
            value = xpath.value(request.document.get());
        if (!value) {
            fault = QStringLiteral(
                        "The expected document of %1 takes ${request:%2}, which the request does not hold")
                        .arg(d.answering->name, xpath.expression());
            return {};
        }
        taken->set(name, *value);
    }
    sources.setLayer(std::move(taken));
    // A failure is reported through fault with an empty result, so the caller must look at fault
    // and not at the returned bytes.
    try {
        return demo::responseEnvelope(p.text->resolve(sources));
    } catch (const variables::VariableError& e) {
        fault = QStringLiteral("The expected document of %1 cannot be made: %2")
                    .arg(d.answering->name, e.message());
        return {};
    }
}

MockReply MockService::answer(const QByteArray& envelope) const {
    MockReply reply;
    QString requestText;
    try {
        requestText = demo::readRequestText(envelope);
    } catch (const demo::UnreadableCall& e) {
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("SOAP-ENV:Client"), e.message());
        return reply;
    }
    const IncomingRequest request = IncomingRequest::read(requestText);
    // The rules' schema is checked before a case is chosen, so this refusal carries no case name
    // and none of a case's delay, cut or trickle.
    if (rulesSchema_) {
        const checks::ValidationReport report = rulesSchema_->validateText(requestText);
        if (!report.valid()) {
            reply.status = 500;
            reply.body = soapFault(QStringLiteral("SOAP-ENV:Client"),
                                   QStringLiteral("The request is not valid against %1: %2")
                                       .arg(rulesSchema_->fileName(), firstProblem(report)));
            return reply;
        }
    }
    const Dispatch d = dispatcher_.dispatch(request);
    if (!d.answering) {
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("SOAP-ENV:Server"), d.noMatch);
        return reply;
    }
    reply.caseName = d.answering->name;
    const MockBehaviour& b = d.behaviour;
    // A fixed delay (both bounds equal) takes no random number, so it neither waits for the lock
    // nor shifts the seeded sequence.
    if (b.delayMaxMs > 0)
        reply.delayMs = b.delayMinMs == b.delayMaxMs ? b.delayMinMs : draw(b.delayMinMs, b.delayMaxMs);
    // Set before the checks that follow, so the faults returned from here on are delayed, cut or
    // trickled like the case's normal answer.
    reply.cutBytes = b.cutBytes;
    reply.trickleBytesPerSecond = b.trickleBytesPerSecond;
    if (d.answering->schema) {
        const checks::ValidationReport report = d.answering->schema->validateText(requestText);
        if (!report.valid()) {
            reply.status = 500;
            reply.body = soapFault(QStringLiteral("SOAP-ENV:Client"),
                                   QStringLiteral("The request is not valid against %1: %2")
                                       .arg(d.answering->schema->fileName(), firstProblem(report)));
            return reply;
        }
    }
    // From here the order is the precedence: a fixed HTTP status, sent with an empty body, then a
    // fixed SOAP Fault, then a random failure, and only then the expected document.
    if (b.httpFault) {
        reply.status = *b.httpFault;
        return reply;
    }
    if (b.soapFault) {
        reply.status = 500;
        reply.body = soapFault(b.soapFault->code, b.soapFault->text);
        return reply;
    }
    // The draw is uniform from 1 to 100, so with failPercent 30 the values 1 to 30 fail, 30 in 100
    // on average; at 0 nothing is drawn.
    if (b.failPercent > 0 && draw(1, 100) <= b.failPercent) {
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("SOAP-ENV:Server"),
                               QStringLiteral("A failure drawn at random (fail %1)").arg(b.failPercent));
        return reply;
    }
    QString fault;
    reply.body = expectedAnswer(d, request, fault);
    if (!fault.isEmpty()) {
        reply.status = 500;
        reply.body = soapFault(QStringLiteral("SOAP-ENV:Server"), fault);
    } else if (d.answering->faultMessage) {
        reply.status = 500;
    }
    return reply;
}

} // namespace qev::mock
