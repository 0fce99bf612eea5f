// The mock served over HTTP by libmicrohttpd, called from outside: curl (keep-alive, the WSDL, HTTPS),
// raw sockets measuring each behaviour from the caller's side (a lower bound or a count of bytes), and
// hostile callers (a body too large, slow headers, an XML bomb, many idle connections while another
// caller is served).
#include "mock/MockServer.h"
#include "ssl/TestPki.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace qev;
using namespace qev::mock;
using qev::test::writeFile;

namespace {

// The request is escaped, so it travels as text inside ARequest and not as child elements:
// <Requests> goes out as &lt;Requests&gt;. Without the escaping, the order's tags would become
// part of the SOAP document itself. Answers carry their payload escaped in the same way, which is
// why the curl tests look for &lt;Answer&gt;.
QByteArray envelopeOf(const QByteArray& request) {
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
           "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>" +
           QString::fromUtf8(request).toHtmlEscaped().toUtf8() +
           "</ARequest></NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The id picks the behaviour under test. For 1, 2 and 3 the text equals a request file written by
// SetUp; 4, 5 and 6 have no file and are met by the conditions in mock.rules. Changing this layout
// changes both sides together, since SetUp and the callers build their orders here.
QByteArray order(int id) {
    return QByteArray("<Requests><Order><Id>") + QByteArray::number(id) + "</Id></Order></Requests>";
}

// A connected socket to the server, closed when it goes.
class Socket {
public:
    // Connects to the loopback address at once and blocks until that succeeds or fails. A failure
    // is kept in connected_ and not thrown, so a test that depends on the connection has to ask
    // connected() or check the result of send().
    explicit Socket(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Socket() { ::close(fd_); }
    // The descriptor has one owner. A copy would close the same number a second time, by when it
    // might belong to another socket.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    bool connected() const { return connected_; }
    // One call to the kernel, with no loop for a remainder: a partial write gives false, as does
    // an error. MSG_NOSIGNAL turns a write to a connection the server has closed into an error
    // result; otherwise SIGPIPE would end the whole test process.
    bool send(const QByteArray& bytes) {
        return ::send(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }
    // Everything until the server closes, or what came when `limitMs` passed without a byte.
    QByteArray readToEnd(int limitMs = 60000) {
        QByteArray all;
        char buffer[4096];
        for (;;) {
            // The wait starts anew for each chunk, so the limit bounds silence and not the total
            // time. A trickled answer may take longer than limitMs as long as bytes keep coming.
            pollfd p{fd_, POLLIN, 0};
            // Zero is a timeout and a negative value an error. Both return what has come so far
            // and leave closedByServer_ false, which is how a caller tells silence from an ended
            // connection.
            if (::poll(&p, 1, limitMs) <= 0)
                return all;
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly end and a negative value a failure such as a reset; both count as
            // the server having ended the connection.
            if (n <= 0) {
                closedByServer_ = true;
                return all;
            }
            all.append(buffer, static_cast<qsizetype>(n));
        }
    }
    bool closedByServer() const { return closedByServer_; }

private:
    int fd_;
    bool connected_ = false;
    // Set by readToEnd alone, so it says something only after that has returned.
    bool closedByServer_ = false;
};

QByteArray post(const QByteArray& body, const QByteArray& extraHeaders = {}) {
    return "POST /soap/DUvoRuvozu HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
           "SOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"\r\n" +
           extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct CurlResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The arguments go to curl as a list, without a shell, so the quotes and angle brackets of an
// envelope need no quoting. -sS drops the progress meter but keeps error messages, which leaves
// err fit for a failure report. The call blocks for up to two minutes.
CurlResult curl(const QStringList& arguments) {
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-sS")} + arguments);
    p.waitForFinished(120000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// Each test gets a fresh suite folder from SetUp and then calls start() itself, so that it can
// choose the server's options first.
class ServedMock : public testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.filePath(QStringLiteral("plain.request.xml")), order(1));
        writeFile(dir.filePath(QStringLiteral("plain.expected.xml")),
                  "<Response><Answer>plain</Answer></Response>");
        writeFile(dir.filePath(QStringLiteral("slow.request.xml")), order(2));
        writeFile(dir.filePath(QStringLiteral("slow.expected.xml")),
                  "<Response><Answer>slow</Answer></Response>");
        writeFile(dir.filePath(QStringLiteral("slow.checks")), "delay 300\n");
        writeFile(dir.filePath(QStringLiteral("long.request.xml")), order(3));
        // The 600 letters make this answer long enough for both rules that borrow it: sent at 400
        // bytes a second they alone take about 1.5 s, and a cut after 300 bytes falls inside the
        // answer.
        writeFile(dir.filePath(QStringLiteral("long.expected.xml")),
                  "<Response><Answer>" + QByteArray(600, 'x') + "</Answer></Response>");
        // These ids have no request file of their own. Each rule borrows the answer of a case
        // above and adds one behaviour, so 4 and 5 both return the text of "long", one slowly and
        // one cut short.
        writeFile(dir.filePath(QStringLiteral("mock.rules")), "when //Id=4 answer long trickle 400\n"
                                                              "when //Id=5 answer long cut 300\n"
                                                              "when //Id=6 answer plain fault http 503\n");
    }
    // Needs the files from SetUp in place. It may be called again for a server with other options,
    // as the one-thread check does after dropping the first server.
    void start(ServerOptions options = {}) {
        MockOptions m;
        m.suiteFolder = dir.path();
        server = std::make_unique<MockServer>(std::make_shared<const MockService>(m), options,
                                              [this](const ServedCall& call) {
                                                  // The server may report a call from a thread of its
                                                  // own while the test reads the list, so both sides
                                                  // take this lock.
                                                  std::lock_guard guard(callsLock);
                                                  calls.push_back(call);
                                              });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(server->port()); }
    // Sends one call on a socket of its own; its whole answer as it came.
    QByteArray call(int id) {
        Socket s(server->port());
        // "Connection: close" makes the server end the connection after the answer, so readToEnd
        // returns at once and not after a minute of silence. EXPECT is used because ASSERT needs a
        // function that returns void.
        EXPECT_TRUE(s.send(post(envelopeOf(order(id)), "Connection: close\r\n")));
        return s.readToEnd();
    }

    QTemporaryDir dir;
    std::unique_ptr<MockServer> server;
    std::mutex callsLock;
    std::vector<ServedCall> calls;
};

} // namespace

TEST_F(ServedMock, CurlCallsOnOneKeptConnectionAndReadsTheWsdl) {
    start();
    const QString body = dir.filePath(QStringLiteral("call.xml"));
    // curl reads the body from this file through the @ prefix, and --data-binary sends it
    // unchanged. After --next curl starts with fresh options, so the second call has to repeat its
    // data and header.
    writeFile(body, envelopeOf(order(1)));
    // Two calls in one curl run: the second goes over the first's connection.
    const CurlResult two = curl({QStringLiteral("-v"), QStringLiteral("--data-binary"), u'@' + body,
                                 QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml"), url(),
                                 QStringLiteral("--next"), QStringLiteral("--data-binary"), u'@' + body,
                                 QStringLiteral("-H"), QStringLiteral("Content-Type: text/xml"), url()});
    ASSERT_EQ(two.exitCode, 0) << two.err.toStdString();
    EXPECT_EQ(two.out.count("&lt;Answer&gt;plain&lt;/Answer&gt;"), 2) << two.out.toStdString();
    // -v writes curl's connection log to standard error, so the evidence of reuse is in err and
    // not in out.
    EXPECT_TRUE(two.err.contains("Re-using existing connection")) << two.err.toStdString();

    const CurlResult wsdl = curl({url() + QStringLiteral("?wsdl")});
    ASSERT_EQ(wsdl.exitCode, 0);
    // A client reads from the WSDL where to send its calls, so the address must carry the port
    // this server really listens on.
    EXPECT_TRUE(wsdl.out.contains("<soap:address location=\"" + url().toUtf8() + "\"/>"))
        << wsdl.out.toStdString();
    EXPECT_TRUE(wsdl.out.contains("soapAction=\"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\""));

    // The body is thrown away and -w prints the status, so out holds the three digits and nothing
    // else.
    const CurlResult fault = curl({QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                   QStringLiteral("%{http_code}"), QStringLiteral("--data-binary"),
                                   QString::fromUtf8(envelopeOf(order(6))), url()});
    EXPECT_EQ(fault.out, "503");
    std::lock_guard guard(callsLock);
    // The four are the two posts on one connection, the WSDL request and the fault, in that order,
    // because each curl run ends before the next begins. The WSDL request is therefore recorded
    // too, at index 2.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].caseName, QStringLiteral("plain"));
    EXPECT_EQ(calls[3].status, 503);
}

TEST_F(ServedMock, EachBehaviourAsTheCallerSeesIt) {
    start();
    // delay 300: the answer comes no sooner.
    QElapsedTimer clock;
    // Started before the connection is made, so the measured time includes the whole delay. Only a
    // lower bound is checked; a busy machine can make the call slower without failing the test.
    clock.start();
    const QByteArray slow = call(2);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(slow.startsWith("HTTP/1.1 200")) << slow.toStdString();
    EXPECT_TRUE(slow.contains("slow"));

    // trickle 400: a body of N bytes takes at least (N - 1) / 400 s.
    clock.restart();
    const QByteArray trickled = call(4);
    // The body begins four bytes after the start of the blank line. With 1000 bytes in all and the
    // blank line found at 150, the body has 1000 - 150 - 4 = 846.
    const qint64 bodyBytes = trickled.size() - trickled.indexOf("\r\n\r\n") - 4;
    ASSERT_GT(bodyBytes, 600);
    EXPECT_TRUE(trickled.trimmed().endsWith("</SOAP-ENV:Envelope>")) << trickled.toStdString();
    // The first byte may leave at once, hence N - 1. For 801 bytes the bound is 800 * 1000 / 400 =
    // 2000 ms; multiplying first keeps the integer division from losing the fraction.
    EXPECT_GE(clock.elapsed(), (bodyBytes - 1) * 1000 / 400);

    // cut 300: exactly 300 bytes of the answer, headers included, then the connection ends.
    Socket s(server->port());
    // This request does not ask for the connection to be closed, so its end comes from the cut and
    // not from the caller's wish.
    ASSERT_TRUE(s.send(post(envelopeOf(order(5)))));
    const QByteArray cut = s.readToEnd();
    EXPECT_EQ(cut.size(), 300) << cut.toStdString();
    // The size alone would not show this, as readToEnd also returns after a long silence.
    EXPECT_TRUE(s.closedByServer());
    EXPECT_TRUE(cut.startsWith("HTTP/1.1 200 OK\r\n"));

    // While one caller waits out a delay, another is answered: a delay holds no thread.
    ServerOptions one;
    // The first server goes before the second is built, so the two never run side by side.
    server.reset();
    one.threads = 1;
    start(one);
    Socket waiting(server->port());
    // Sent first, so that its delay is already running when the quick call arrives on the same
    // single thread.
    ASSERT_TRUE(waiting.send(post(envelopeOf(order(2)))));
    const QByteArray quick = call(1);
    EXPECT_TRUE(quick.contains("plain"));
    EXPECT_TRUE(waiting.readToEnd(5000).contains("slow"));
}

TEST_F(ServedMock, HostileCallersAreRefusedWhileOthersAreServed) {
    start();
    // A body announced larger than the limit is refused before it is read.
    {
        // Only headers are sent. The announced 1073741824 bytes are 64 times the limit of
        // 16777216, and no byte of the body follows, so the refusal has to rest on Content-Length
        // alone.
        Socket s(server->port());
        ASSERT_TRUE(
            s.send("POST /soap/DUvoRuvozu HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n"));
        const QByteArray refusal = s.readToEnd();
        EXPECT_TRUE(refusal.startsWith("HTTP/1.1 413")) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains("larger than the 16777216 bytes the mock takes"))
            << refusal.toStdString();
    }
    // Headers larger than a connection's memory are refused.
    {
        Socket s(server->port());
        ASSERT_TRUE(s.send("POST /soap/DUvoRuvozu HTTP/1.1\r\nHost: x\r\nX-Big: " +
                           QByteArray(200 * 1024, 'a') + "\r\n\r\n"));
        const QByteArray refusal = s.readToEnd();
        EXPECT_TRUE(refusal.startsWith("HTTP/1.1 431") || refusal.startsWith("HTTP/1.1 413"))
            << refusal.left(200).toStdString();
    }
    // An XML bomb gets a fault, not an expansion.
    {
        // Small on purpose: b stands for 10 * 10 = 100 letters and is used twice, so an expansion
        // would give 200 letters, enough to be seen in the answer and harmless to the test
        // process.
        const QByteArray bomb =
            "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
            "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
            "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body>"
            "<NS1:PrepareResponse xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>&b;&b;</ARequest>"
            "</NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
        Socket s(server->port());
        ASSERT_TRUE(s.send(post(bomb, "Connection: close\r\n")));
        const QByteArray answer = s.readToEnd();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 500")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("faultstring"));
        // The request spells out the ten letters in its entity declaration, so this also fails if
        // the fault echoes the document back.
        EXPECT_FALSE(answer.contains("aaaaaaaaaa"));
    }
    // Many idle connections and one that sends half its headers: another caller is still answered.
    std::vector<std::unique_ptr<Socket>> idle;
    // The vector keeps these sockets open until the test ends, so they are still there during the
    // call below. Each takes a descriptor here and, once accepted, another for the server in the
    // same process, so the descriptor limit has to leave room for both.
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(std::make_unique<Socket>(server->port()));
        ASSERT_TRUE(idle.back()->connected()) << i;
    }
    Socket slowHeaders(server->port());
    // Stops in the middle of a header name, with no blank line, so the request never becomes
    // complete.
    ASSERT_TRUE(slowHeaders.send("POST /soap/DUvoRuvozu HTTP/1.1\r\nHo"));
    EXPECT_TRUE(call(1).contains("plain"));
    // The half-sent headers end when the caller has been idle too long: the server closes.
    slowHeaders.readToEnd(60000);
    // True only if the server ended the connection before 60 s passed in silence, so its idle
    // limit has to be shorter than that.
    EXPECT_TRUE(slowHeaders.closedByServer());
}

TEST_F(ServedMock, ServesHttpsWithTheCertificateGiven) {
    QDir().mkpath(dir.filePath(QStringLiteral("pki")));
    const test::TestPki pki(dir.filePath(QStringLiteral("pki")));
    const test::CertFiles files = pki.server(test::ServerCert::Good);
    ServerOptions tls;
    // libmicrohttpd takes the certificate and key as zero-terminated PEM text, so the terminator
    // is made part of the bytes.
    tls.tlsCertificate = test::readFile(files.chain) + '\0';
    tls.tlsKey = test::readFile(files.key) + '\0';
    start(tls);
    // The test CA is named as the trusted root and verification stays on, so exit code 0 means
    // curl accepted both the chain and the address 127.0.0.1. The URL is built here because url()
    // gives plain http.
    const CurlResult r = curl({QStringLiteral("--cacert"), pki.caPem(), QStringLiteral("--data-binary"),
                               QString::fromUtf8(envelopeOf(order(1))),
                               QStringLiteral("https://127.0.0.1:%1/soap/DUvoRuvozu").arg(server->port())});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("&lt;Answer&gt;plain&lt;/Answer&gt;")) << r.out.toStdString();
}
