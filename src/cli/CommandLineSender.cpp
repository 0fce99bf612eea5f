/*
 * Takes the program from its arguments to its exit status and carries out the sending of a
 * request, once or many times. runCommandLine parses the arguments, answers help and version
 * itself and leaves the rest to the chosen verb. sendRequest reads the request, gathers the
 * values, proof and address, resolves the placeholders and then goes on to sendOnce or
 * sendRepeated. Answer documents and reports go to standard output, while messages, envelopes and
 * progress go to standard error, so the output can be piped. Texts that may hold secrets pass
 * through a mask, which is built only once the call's setup is filled.
 */
#include "cli/CommandLineSender.h"

#include "cli/CommandLineChecks.h"
#include "cli/CommandLineComparison.h"
#include "cli/CommandLineHistory.h"
#include "cli/CommandLineSuite.h"
#include "cli/CommandLineVerbs.h"
#include "cli/LatencySummary.h"
#include "cli/RepeatedCalls.h"
#include "platform/core/Exception.h"
#include "platform/core/ExecutableFolder.h"
#include "platform/core/TextEncoding.h"
#include "service/Call.h"
#include "service/QevPortalIntf.h"
#include "transport/ssl/OpenSslLibraries.h"
#include "variables/PlaceholderText.h"
#include "variables/RunValues.h"
#include "variables/SecretMask.h"
#include "variables/VariableError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace qev::cli {
namespace {

// kUsage also covers a placeholder without a value and a recording refused beforehand, two cases
// in which nothing was sent. Help and version end with kAnswer.
enum ExitStatus { kAnswer = 0, kFailure = 1, kUsage = 2 };

// Flushed at once, because standard output is buffered when it goes to a file or pipe, and the
// document should be out before the messages that follow it.
void writeOut(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeError(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
}

// The request as "Open" reads a free-text file: a byte-order mark, the encoding its XML declaration
// names, UTF-8 when the bytes are valid UTF-8, else windows-1250.
std::optional<QString> readRequest(const QString& name, QString& problem) {
    QFile file;
    bool opened = false;
    if (name == QLatin1String("-")) {
        opened = file.open(stdin, QIODevice::ReadOnly);
    } else {
        file.setFileName(name);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        problem = QStringLiteral("Cannot open file \"%1\". %2").arg(name, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // A failed read can still return some bytes or none, so only the error state tells it from a
    // short or empty file.
    if (file.error() != QFileDevice::NoError) {
        problem = QStringLiteral("Cannot read file \"%1\". %2").arg(name, file.errorString());
        return std::nullopt;
    }
    return text::decodeRequestFile(bytes).text;
}

// Envelopes of parallel calls go out one whole envelope at a time.
std::mutex envelopeLock;

void printEnvelopes(service::CallTransports& transports, const variables::SecretMask& mask) {
    // Each hook keeps its own copy of the mask, because the hooks live in the transports and may
    // be used after this function has returned.
    transports.hooks.onRequest = [mask](const QString&, const QString& soapRequest) {
        std::lock_guard guard(envelopeLock);
        writeError(QStringLiteral("--- request envelope ---\n"));
        const QByteArray bytes = mask.mask(soapRequest).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fputc('\n', stderr);
    };
    transports.hooks.onResponse = [mask](const QString&, QIODevice& soapResponse) {
        std::lock_guard guard(envelopeLock);
        // Rewinds so that the whole envelope is printed wherever the device stands; the read
        // leaves it at its end. The bytes are masked and written as they came, without decoding.
        soapResponse.seek(0);
        const QByteArray bytes = mask.mask(soapResponse.readAll());
        writeError(QStringLiteral("--- response envelope ---\n"));
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fputc('\n', stderr);
    };
}

void writeFailedChecks(const QStringList& lines, const variables::SecretMask& mask) {
    for (const QString& line : lines)
        writeError(QStringLiteral("qevtester: %1\n").arg(mask.mask(line)));
}

// Sends the request once and returns the exit status. Whatever can refuse the run, the preparation
// of the checks and the recording, is settled before the call; whatever fails afterwards is
// collected and reported without holding back the answer.
int sendOnce(const service::CallSetup& setup, const service::CallTransports& transports,
             const QString& request, const SendOptions& options, const variables::SecretMask& mask) {
    std::optional<SendChecks> checks;
    try {
        // Built before the call, so that checks which cannot be prepared end the run with nothing
        // sent.
        checks.emplace(options);
    } catch (const std::exception& e) {
        writeError(QStringLiteral("qevtester: %1\n").arg(messageOf(e)));
        return kFailure;
    }
    const bool recording = !options.recordName.isEmpty();
    if (recording && !mayRecord(options))
        return kUsage;
    // Checked before it goes, and sent all the same: invalid requests are sent on purpose too.
    QStringList failed = checks->checkRequest(request);
    const service::CallResult outcome = service::sendRequest(setup, request, {}, transports);
    const QByteArray document = outcome.responseDocument();
    // Depends on the document alone, not on answered(), so one that came with a failed call is
    // still written.
    if (!document.isEmpty())
        writeOut(document);
    // After the document is out, as the window records after the answer is shown.
    if (options.saveHistory && !outcome.record.address.isEmpty())
        saveToHistory(outcome.record);
    // An exception here becomes one more failed check, so that the lines gathered so far are still
    // printed and the recording still takes place.
    try {
        failed << checks->checkAnswer(outcome);
    } catch (const std::exception& e) {
        failed << QStringLiteral("answer: %1").arg(messageOf(e));
    }
    writeFailedChecks(failed, mask);
    // Recording is tried even when checks failed. Without --record the value is true and has no
    // effect on the status.
    const bool recorded = !recording || recordSentCase(options, request, outcome);
    if (!outcome.answered()) {
        writeError(QStringLiteral("qevtester: %1\n").arg(mask.mask(outcome.message())));
        return kFailure;
    }
    // Success needs an answer, no failed check and a finished recording. An answer that fails one
    // check is on standard output all the same, with status 1.
    return failed.isEmpty() && recorded ? kAnswer : kFailure;
}

// The resident memory of this process in MB, from /proc/self/status; 0 when it cannot be read.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmRSS:   20480 kB" loses its six-character label and the blanks, splits into "20480" and
    // "kB", and gives 20480 / 1024 = 20.0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Runs the calls through sendRepeatedly and prints one report instead of the answers. A single
// failed call makes the status kFailure, but the report still comes out first.
int sendRepeated(const service::CallSetup& setup, const service::CallTransports& transports,
                 const RequestOfCall& request, const SendOptions& options,
                 const variables::SecretMask& mask) {
    const double residentBefore = residentMegabytes();
    // An explicit choice wins; without one, progress is shown only on a terminal, so that a log
    // file does not fill with counter lines.
    const bool showProgress = options.progress.value_or(isatty(STDERR_FILENO) != 0);
    std::function<void(const RepeatProgress&)> progress;
    if (showProgress) {
        // The carriage return rewrites the same line each time, which is why a line break is
        // written after the run.
        progress = [repeat = options.repeat](const RepeatProgress& now) {
            writeError(QStringLiteral("\r%1/%2 calls, %3 answers, %4 failures ")
                           .arg(now.done)
                           .arg(repeat)
                           .arg(now.answers)
                           .arg(now.failures));
        };
    }
    const RepeatResult result =
        sendRepeatedly(setup, transports, request, options.repeat, options.parallel, progress);
    const double residentAfter = residentMegabytes();
    if (showProgress)
        writeError(QStringLiteral("\n"));

    const LatencySummary latency = summarize(result.latenciesMs);
    const auto ms = [](double value) {
        return QString::number(value, 'f', 2);
    };
    // Each arg fills the lowest markers still open, so the calls must stay in the order of the
    // numbers; the five latencies fill %4 to %8 together. 200 calls in 4 s give 50.0 requests/s,
    // and a time of zero gives 0 instead of a division. With 10 calls and a parallel limit of 256,
    // "at once" shows 10.
    const QString report =
        QStringLiteral("calls %1, answers %2, failures %3\n"
                       "latency ms: min %4, median %5, p95 %6, p99 %7, max %8\n"
                       "%9 requests/s (%10 s, %11 at once)\n"
                       "resident memory MB: %12 before, %13 after\n")
            .arg(options.repeat)
            .arg(result.answers)
            .arg(result.failures)
            .arg(ms(latency.min), ms(latency.median), ms(latency.p95), ms(latency.p99), ms(latency.max))
            .arg(QString::number(result.seconds > 0 ? options.repeat / result.seconds : 0, 'f', 1))
            .arg(QString::number(result.seconds, 'f', 3))
            .arg(std::min(options.parallel, options.repeat))
            .arg(QString::number(residentBefore, 'f', 1), QString::number(residentAfter, 'f', 1));
    writeOut(report.toUtf8());
    if (result.failures == 0)
        return kAnswer;
    writeError(QStringLiteral("qevtester: first failure: %1\n").arg(mask.mask(result.firstFailure)));
    return kFailure;
}

} // namespace

// Prepares everything a call needs and returns the exit status of the run. Each step that can fail
// returns before anything is sent.
int sendRequest(const SendOptions& options) {
    QString problem;
    const std::optional<QString> text = readRequest(options.requestFile, problem);
    if (!text) {
        writeError(QStringLiteral("qevtester: %1\n").arg(problem));
        return kFailure;
    }

    service::CallSetup setup;
    service::CallTransports transports;
    setup.ssl = options.ssl;
    variables::RunValues values;
    try {
        // The values come first because the proof, the address and the request text are all worked
        // out from them. A fault here is a failure, whereas a placeholder that cannot be resolved
        // below counts as a usage error.
        values = runValuesOf(options);
        const service::CallProof proof = callProof(options, values);
        setup.credentials = proof.credentials;
        setup.wsSecurity = proof.wsSecurity;
    } catch (const std::exception& e) {
        writeError(QStringLiteral("qevtester: %1\n").arg(messageOf(e)));
        return kFailure;
    }
    // Every placeholder must have its value before anything goes out.
    variables::PlaceholderText request;
    QString firstRequest;
    try {
        setup.address = resolvedAddress(options, values);
        const QString place = options.requestFile == QLatin1String("-") ? QStringLiteral("standard input")
                                                                        : options.requestFile;
        request = variables::PlaceholderText::parse(*text, variables::TextKind::Xml,
                                                    variables::TextPlace::file(place));
        // Resolved once ahead of the calls: this finds a missing value early, and the text serves
        // the single call and a repeated run without placeholders.
        firstRequest = request.resolve(values.sources);
    } catch (const variables::VariableError& e) {
        writeError(QStringLiteral("qevtester: %1; nothing was sent\n").arg(e.message()));
        return kUsage;
    }
    setup.stylesheetPath = callAddress(options).stylesheetPath;
    if (!options.outputFolder.isEmpty()) {
        const QDir folder(options.outputFolder);
        // Creates the folder with its missing parents, and succeeds as well when it already
        // exists.
        if (!folder.mkpath(QStringLiteral("."))) {
            writeError(QStringLiteral("qevtester: Cannot create the folder %1\n").arg(options.outputFolder));
            return kFailure;
        }
        setup.outputFolder = folder.absolutePath() + u'/';
        setup.writesFiles = true;
    }
    // Kept out of the record, the answer and the files of --out by the call; out of the output here.
    setup.secrets = values.sources.secretValues();
    // Built from the setup, so the credentials and secrets must be in it by now; a value added
    // later would not be masked in the output.
    const variables::SecretMask mask(service::hiddenValues(setup));
    if (options.envelope)
        printEnvelopes(transports, mask);

    if (options.repeat <= 1)
        return sendOnce(setup, transports, firstRequest, options, mask);
    // Without placeholders the calls share one text. Capturing it by reference relies on
    // sendRepeatedly returning only when no call needs it any more.
    if (!request.hasPlaceholders())
        return sendRepeated(
            setup, transports, [&firstRequest](std::size_t) { return firstRequest; }, options, mask);
    // Each call resolves the text anew: ${seq} counts the calls, ${uuid} and ${now} are its own.
    return sendRepeated(
        setup, transports,
        [&](std::size_t index) {
            // Each call works on its own copy, because calls run in parallel and the sequence
            // number is changed in it. Index 0 gives the sequence 1.
            variables::VariableSources sources = values.sources;
            sources.setSequence(static_cast<qint64>(index) + 1);
            try {
                return request.resolve(sources);
            } catch (const variables::VariableError&) {
                return firstRequest; // the same sources resolved it once already
            }
        },
        options, mask);
}

int runCommandLine(int argc, char** argv) {
    // No GUI application: nothing here needs or looks for a display.
    QCoreApplication app(argc, argv);
    const Verbs verbs = commandLineVerbs();
    UsageError error;
    // The first argument is the program's name and is dropped. The parsed result points to one of
    // the verbs, so they stay in scope until the run is over.
    const std::optional<ParsedCommandLine> parsed = parseCommandLine(verbs, app.arguments().mid(1), error);
    if (!parsed) {
        writeError(QStringLiteral("qevtester: %1\n\n%2").arg(error.message, usageSynopses(verbs)));
        return kUsage;
    }
    switch (parsed->request) {
    case ParsedCommandLine::Request::Help:
        writeOut((parsed->verb ? verbUsage(*parsed->verb) : usageText(verbs)).toUtf8());
        return kAnswer;
    case ParsedCommandLine::Request::Version:
        writeOut(QStringLiteral("qevtester %1\n").arg(QStringLiteral(QEV_VERSION)).toUtf8());
        return kAnswer;
    case ParsedCommandLine::Request::Verb:
        break;
    }
    // A verb that makes no calls, such as one that only works on local documents, runs without
    // loading the SSL library.
    if (!parsed->verb->calls())
        return parsed->verb->run();
    // The SSL library's loading messages go through the prompt seam, whose default writes them to
    // standard error: no prompter is installed here.
    service::registerQevPortalIntf();
    service::Call::initialiseLibraries();
    // The status is kept so that the libraries are unloaded only after the verb has finished with
    // them.
    const int status = parsed->verb->run();
    transport::UnloadSSLLibraries();
    return status;
}

} // namespace qev::cli
