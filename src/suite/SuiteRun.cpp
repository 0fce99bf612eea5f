#include "suite/SuiteRun.h"

#include "checks/CallChecks.h"
#include "compare/CompareError.h"
#include "compare/XmlComparison.h"
#include "platform/core/CallControl.h"
#include "platform/core/TextEncoding.h"
#include "platform/work/ParallelFor.h"
#include "service/Call.h"
#include "suite/CaseChecks.h"
#include "suite/CaseFiles.h"
#include "suite/SuiteError.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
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
        const std::lock_guard lock(mutex_);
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
        return entry->second.checks;
    }

private:
    struct Entry {
        checks::CallChecks checks;
        QString error;
    };
    const RunSetup& setup_;
    std::mutex mutex_;
    std::map<QString, Entry> compiled_;
};

struct CaseInputs {
    QString requestText;
    QByteArray expected;
    compare::IgnoredPaths ignored;
    checks::CallChecks checks;
};

// Everything a case needs before its call; raises SuiteError for what cannot be read.
CaseInputs readInputs(const SuiteCase& testCase, RunSchemas& schemas) {
    CaseInputs inputs;
    inputs.requestText = text::decodeRequestFile(readCaseFile(testCase.requestPath())).text;
    inputs.expected = readCaseFile(testCase.expectedPath());
    const CaseChecks checks = readCaseChecks(testCase.checksPath(), testCase.folder);
    inputs.ignored = compare::IgnoredPaths(checks.ignoredPaths);
    if (checks.schema)
        inputs.checks = schemas.forFile(checks.schemaFile);
    inputs.checks.expectations = checks.expectations;
    if (checks.maxTimeMs)
        inputs.checks.maxTimesMs << *checks.maxTimeMs;
    return inputs;
}

CaseResult runCase(const SuiteCase& testCase, const RunSetup& setup, RunSchemas& schemas,
                   std::stop_token stop) {
    CaseResult result;
    result.testCase = testCase;
    CaseInputs inputs;
    try {
        inputs = readInputs(testCase, schemas);
    } catch (const std::exception& e) {
        result.error = messageOf(e);
        return result;
    }

    // Checked before it goes, and sent all the same, as --send does.
    QStringList failed = inputs.checks.checkRequest(inputs.requestText);
    const auto began = Clock::now();
    service::CallSetup call;
    call.address = setup.address;
    call.ssl = setup.ssl;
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
        result.error = CallCancelled::text();
        return result;
    } catch (const compare::CompareError& e) {
        result.error = e.message();
        return result;
    }
    try {
        failed << (answered ? inputs.checks.checkAnswer(true, answer, outcome.record.durationMs)
                            : inputs.checks.checkFault(answer, outcome.record.durationMs));
    } catch (const std::exception& e) {
        failed << QStringLiteral("answer: %1").arg(messageOf(e));
    }
    result.failedChecks = std::move(failed);
    if (result.differenceCount == 0 && result.failedChecks.isEmpty()) {
        result.verdict = Verdict::Pass;
        return result;
    }
    result.verdict = Verdict::Fail;
    result.answer = answer;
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

} // namespace

RunTotals runCases(const std::vector<SuiteCase>& cases, const RunSetup& setup,
                   const std::function<void(CaseResult&&)>& onResult, std::stop_token stop) {
    const auto began = Clock::now();
    service::Call::initialiseLibraries();
    RunSchemas schemas(setup);
    RunTotals totals;
    std::mutex resultLock;
    bool resultFailed = false;
    // A failed onResult ends the pool, which throws it here once every case under way has ended.
    work::parallelFor(cases.size(), std::clamp(setup.parallel, 1, kMaxParallelCases), std::move(stop),
                      [&](std::size_t i, std::stop_token caseStop) {
                          CaseResult result = runCase(cases[i], setup, schemas, caseStop);
                          const std::lock_guard lock(resultLock);
                          if (resultFailed)
                              return;
                          totals.add(result.verdict);
                          try {
                              if (onResult)
                                  onResult(std::move(result));
                          } catch (...) {
                              resultFailed = true;
                              throw;
                          }
                      });
    totals.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return totals;
}

} // namespace qev::suite
