/*
 * Runs the programs the credential tests talk to as child processes: a script that makes the
 * certificates, a Python server and "openssl s_server". Both server constructors return only once
 * the program has printed its port, and throw std::runtime_error if it does not. What a server
 * prints is gathered in output_, which only grows, so later calls still see earlier text. The
 * Python server answers by itself and its log is read afterwards. The OpenSSL one sends only what
 * is written to its input, so answerOneRequest() must run while a client waits, and output() after
 * it.
 */
#include "credentials/CredentialServers.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <stdexcept>

namespace qev::test {

namespace {

// The build has to define the macro as a string literal, the folder that holds the script and the
// Python server.
const QString kSourceFolder = QStringLiteral(QEV_CREDENTIAL_TESTS_DIR);

// Reads from the process until its output matches, at most 60 s; the port in the first group.
int waitForPort(QProcess& process, QString& output, const QRegularExpression& pattern) {
    QDeadlineTimer deadline(60000);
    for (;;) {
        // Appended rather than replaced, since a line may arrive in several reads. The match is
        // tried before the state is checked, so a port that was already printed counts even if the
        // process has just ended.
        output += QString::fromUtf8(process.readAllStandardOutput());
        const QRegularExpressionMatch match = pattern.match(output);
        if (match.hasMatch())
            return match.captured(1).toInt();
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            throw std::runtime_error("the server did not start: " + output.toStdString() +
                                     process.readAllStandardError().toStdString());
        // Waits in short slices, so that the deadline and the end of the process are noticed. The
        // call also does the reading itself, as no event loop runs here.
        process.waitForReadyRead(200);
    }
}

// A complete SOAP answer to PrepareResponse; the text inside <return> is what the caller gets
// back.
const char* const kEnvelope =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body><NS1:PrepareResponseResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\">"
    "<return xsi:type=\"xsd:string\">answered by s_server</return></NS1:PrepareResponseResponse>"
    "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

} // namespace

CredentialFiles::CredentialFiles(const QString& folder) : folder_(folder) {
    QProcess make;
    make.start(QStringLiteral("sh"), {kSourceFolder + QStringLiteral("/make-certificates.sh"), folder});
    // waitForFinished() is also false when the shell could not be started, so that case, a timeout
    // and a failing script all end in the exception.
    if (!make.waitForFinished(120000) || make.exitCode() != 0)
        throw std::runtime_error("make-certificates.sh failed: " + make.readAllStandardError().toStdString());
}

PythonCredentialServer::PythonCredentialServer(const QStringList& arguments,
                                               const QProcessEnvironment& environment) {
    // An empty environment means none was asked for, and the child then inherits that of the
    // tests.
    if (!environment.isEmpty())
        process_.setProcessEnvironment(environment);
    // Debian's own interpreter, whatever else the PATH offers first.
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{kSourceFolder + QStringLiteral("/credential_server.py")} + arguments);
    // The line break belongs to the pattern, so a number read only in part is not taken for the
    // port: "listening 43" waits until "listening 43127" is complete.
    port_ = waitForPort(process_, output_, QRegularExpression(QStringLiteral("listening (\\d+)\\n")));
}

PythonCredentialServer::~PythonCredentialServer() {
    // kill() only sends the signal; the wait lets the process end before the QProcess is
    // destroyed.
    process_.kill();
    process_.waitForFinished(5000);
}

QStringList PythonCredentialServer::requests() {
    // Gives lines still on their way up to 100 ms. One that comes later is missing from this
    // result but is found by the next call.
    process_.waitForReadyRead(100);
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    QStringList lines = output_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The constructor has waited for this line, so the list is not empty here. "listening
    // 5000\n/soap -\n" gives just "/soap -".
    lines.removeFirst(); // "listening PORT"
    return lines;
}

OpenSslServer::OpenSslServer(const CredentialFiles& files) {
    // Its verification lines go to standard error.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free one, which the ACCEPT line then tells. With -naccept 1
    // the program ends after one connection, and output() counts on that.
    process_.start(QStringLiteral("openssl"),
                   {QStringLiteral("s_server"), QStringLiteral("-accept"), QStringLiteral("127.0.0.1:0"),
                    QStringLiteral("-cert"), files.path("server.pem"), QStringLiteral("-key"),
                    files.path("server.key"), QStringLiteral("-CAfile"), files.path("ca.pem"),
                    QStringLiteral("-Verify"), QStringLiteral("1"), QStringLiteral("-naccept"),
                    QStringLiteral("1")});
    port_ =
        waitForPort(process_, output_, QRegularExpression(QStringLiteral("ACCEPT 127\\.0\\.0\\.1:(\\d+)")));
}

OpenSslServer::~OpenSslServer() {
    process_.kill();
    process_.waitForFinished(5000);
}

// The server prints the decrypted request and sends on what it reads from its input. The closing
// envelope tag marks the end of the request, so the client has to write it with this very prefix.
// Returns false after 60 s or if the server ends first.
bool OpenSslServer::answerOneRequest() {
    QDeadlineTimer deadline(60000);
    while (!output_.contains(QLatin1String("</SOAP-ENV:Envelope>"))) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(200);
        output_ += QString::fromUtf8(process_.readAllStandardOutput());
    }
    const QByteArray body(kEnvelope);
    // Content-Length counts the bytes of the body, which is why the number is taken from the
    // QByteArray.
    process_.write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nConnection: close\r\n"
                   "Content-Length: " +
                   QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // No event loop runs here: the answer is written out before the channel is closed, after which
    // s_server ends the connection with a TLS close.
    while (process_.bytesToWrite() > 0 && process_.waitForBytesWritten(10000)) {
    }
    process_.closeWriteChannel();
    return true;
}

QString OpenSslServer::output() {
    // Waits up to 2 s for the server to end, so that its last lines are included. If it is still
    // running, what it has printed so far is returned.
    process_.waitForFinished(2000);
    output_ += QString::fromUtf8(process_.readAllStandardOutput());
    return output_;
}

} // namespace qev::test
