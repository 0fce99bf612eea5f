// qevtester --mock: the mock service started, its calls printed, stopped by SIGINT or SIGTERM.
#include "cli/MockVerb.h"

#include "mock/MockError.h"
#include "mock/MockServer.h"

#include <QDateTime>
#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace qev::cli {
namespace {

// Read end and write end of the pipe that carries a stop signal from the handler to serveMock,
// which waits on the read end.
int stopPipe[2] = {-1, -1};

// Runs as a signal handler, where only async-signal-safe calls such as write are allowed; so it
// just sends a byte and leaves the shutdown to serveMock.
void requestStop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

void writeOut(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeError(const QString& text) {
    std::fputs(QStringLiteral("qevtester: %1\n").arg(text).toLocal8Bit().constData(), stderr);
}

QByteArray readPem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw mock::MockError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    // The added zero byte is part of the array and counts in its size.
    return file.readAll() + '\0';
}

QString callLine(const mock::ServedCall& call) {
    // A refusal text of "WSDL" marks a request for the service description and is printed without
    // a status. Other refusals show theirs, and an empty case name means that no case matched.
    QString what = !call.refusal.isEmpty()
                       ? (call.refusal == QLatin1String("WSDL")
                              ? QStringLiteral("WSDL")
                              : QStringLiteral("refused (%1): %2").arg(call.status).arg(call.refusal))
                   : call.caseName.isEmpty() ? QStringLiteral("no match")
                                             : call.caseName;
    return QStringLiteral("%1  %2  %3 s\n")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), what,
             QString::number(static_cast<double>(call.duration.count()) / 1e6, 'f', 3));
}

} // namespace

int serveMock(const MockVerbOptions& options) {
    // The last colon separates the port, so an IPv6 host keeps its own: "[::1]:8080" gives "[::1]"
    // and 8080, and the brackets are then removed.
    const qsizetype colon = options.listen.lastIndexOf(u':');
    mock::ServerOptions server;
    server.host = options.listen.left(colon);
    if (server.host.startsWith(u'[') && server.host.endsWith(u']'))
        server.host = server.host.mid(1, server.host.size() - 2);
    server.port = static_cast<quint16>(options.listen.mid(colon + 1).toUInt());
    // Keeps lines from concurrent calls whole. It is declared before the server because the
    // server's callback holds a reference to it.
    std::mutex outputLock;
    const auto started = std::chrono::steady_clock::now();
    try {
        if (!options.tlsCertificate.isEmpty()) {
            server.tlsCertificate = readPem(options.tlsCertificate);
            server.tlsKey = readPem(options.tlsKey);
        }
        mock::MockOptions mockOptions;
        mockOptions.suiteFolder = options.suiteFolder;
        mockOptions.environment = options.environment;
        mockOptions.assignments = options.assignments;
        mockOptions.seed = options.seed;
        auto service = std::make_shared<const mock::MockService>(mockOptions);

        // The pipe must exist before the handlers are installed, since requestStop writes to it.
        if (::pipe(stopPipe) != 0)
            throw mock::MockError(QStringLiteral("Could not set up the stop signal"));
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        // Otherwise a client that closes its connection early could end the whole process through
        // a write to that connection.
        std::signal(SIGPIPE, SIG_IGN);

        mock::MockServer mockServer(service, server, [&outputLock](const mock::ServedCall& call) {
            // The line is built before the lock is taken, so calls wait for each other only while
            // printing.
            const QString line = callLine(call);
            std::lock_guard guard(outputLock);
            writeOut(line);
        });
        {
            std::lock_guard guard(outputLock);
            // The port comes from the running server and not from the options, and an IPv6 host
            // gets its brackets back to form a valid URL.
            writeOut(
                QStringLiteral("serving %1 (%2 cases, %3 rules) at %4://%5:%6%7\n")
                    .arg(options.suiteFolder)
                    .arg(service->dispatcher().cases().size())
                    .arg(service->dispatcher().rules().rules.size())
                    .arg(server.tlsCertificate.isEmpty() ? QStringLiteral("http") : QStringLiteral("https"),
                         server.host.contains(u':') ? u'[' + server.host + u']' : server.host)
                    .arg(mockServer.port())
                    .arg(QLatin1String("/soap/DUvoRuvozu")));
        }
        char byte = 0;
        // The handlers are installed without SA_RESTART, so a signal can interrupt this read with
        // EINTR; the next round then finds the byte the handler wrote.
        while (::read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
        }
        // A second signal while the calls under way end stops at once.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        mockServer.finish();
        const auto& totals = mockServer.totals();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::lock_guard guard(outputLock);
        // The served count includes the calls without a match: 10 served, 2 of them unmatched, and
        // 1 refused print as 11 calls, 8 answered by a case, 2 no match, 1 refused.
        writeOut(QStringLiteral("%1 calls: %2 answered by a case, %3 no match, %4 refused in %5 s\n")
                     .arg(totals.served.load() + totals.refused.load())
                     .arg(totals.served.load() - totals.noMatch.load())
                     .arg(totals.noMatch.load())
                     .arg(totals.refused.load())
                     .arg(QString::number(seconds, 'f', 1)));
        return 0;
    } catch (const Exception& e) {
        writeError(e.message());
        return 2;
    }
}

} // namespace qev::cli
