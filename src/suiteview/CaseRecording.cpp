/*
 * Turns one call into the files of a suite case, in two halves. The calling thread asks for a file
 * name, derives the case from it and settles the refusals and the question about replacing. A
 * background task then gets the answer's bytes and writes the case, and its outcome goes to a
 * second callback that shows the failure or calls saved. An exception in the task travels back as
 * text in the outcome.
 */
#include "suiteview/CaseRecording.h"

#include "platform/work/BackgroundWork.h"
#include "platform/core/Exception.h"
#include "platform/core/Prompter.h"
#include "suite/CaseFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qev::suiteview {
namespace {

QByteArray responseDocument(const CallToKeep& call) {
    if (call.responseFile.isEmpty())
        return call.responseDocument;
    QFile file(call.responseFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Could not read the last answer from %1: %2")
                            .arg(QDir::toNativeSeparators(call.responseFile), file.errorString()));
    QByteArray bytes = file.readAll();
    // A length other than the one noted with the call is refused: a call noted at 1200 bytes is
    // not kept from a file that now yields 900.
    if (bytes.size() != call.responseSize)
        throw Exception(QStringLiteral("%1 no longer holds the last answer: it was written over")
                            .arg(QDir::toNativeSeparators(call.responseFile)));
    return bytes;
}

} // namespace

std::optional<suite::SuiteCase> caseOfFile(const QString& path) {
    const QFileInfo file(path);
    QString name = file.fileName();
    // The first suffix that fits is cut and the loop ends, so the bare ".xml" has to come last:
    // tried first, it would make Order.request of Order.request.xml.
    for (const char* suffix : {suite::kRequestSuffix, suite::kExpectedSuffix, suite::kChecksSuffix, ".xml"}) {
        if (name.endsWith(QLatin1String(suffix))) {
            name.chop(static_cast<qsizetype>(qstrlen(suffix)));
            break;
        }
    }
    if (name.isEmpty())
        return std::nullopt;
    return suite::SuiteCase{QDir::cleanPath(file.absolutePath()), name};
}

void saveAsTestCase(const CallToKeep& call, const QString& startFolder, work::BackgroundWork& work,
                    std::function<void(const suite::SuiteCase&)> saved) {
    Prompter& prompter = Prompter::current();
    QString preset;
    if (!call.suggestedName.isEmpty())
        preset = call.suggestedName + QLatin1String(suite::kRequestSuffix);
    const std::optional<QString> chosen = prompter.askSaveFile({caseFileFilter(), startFolder, preset});
    if (!chosen)
        return;
    const std::optional<suite::SuiteCase> testCase = caseOfFile(*chosen);
    if (!testCase) {
        prompter.showError(QStringLiteral("%1 names no test case").arg(*chosen));
        return;
    }
    if (const QString problem = suite::caseNameProblem(testCase->name); !problem.isEmpty()) {
        prompter.showError(problem);
        return;
    }
    // Past the question below, true also means that the tester agreed to replace the case;
    // recordCase gets this same value.
    const bool exists = suite::caseExists(*testCase);
    if (exists && !prompter.askYesNo(QStringLiteral("The suite %1 has a case %2 already. Replace it?")
                                         .arg(QDir::toNativeSeparators(testCase->folder), testCase->name)))
        return;
    struct Outcome {
        suite::SuiteCase testCase;
        QString failure;
    };
    // The task holds its own copy of call, because the caller's object need not live until the
    // files are written.
    work.run<Outcome>(
        [call, testCase = *testCase, exists](std::stop_token) {
            Outcome outcome{testCase, {}};
            try {
                outcome.testCase = suite::recordCase(testCase.folder, testCase.name, call.requestText,
                                                     responseDocument(call), exists);
            } catch (const std::exception& error) {
                outcome.failure = messageOf(error);
            }
            return outcome;
        },
        [saved = std::move(saved)](Outcome outcome) {
            if (!outcome.failure.isEmpty())
                Prompter::current().showError(outcome.failure);
            else if (saved)
                saved(outcome.testCase);
        });
}

} // namespace qev::suiteview
