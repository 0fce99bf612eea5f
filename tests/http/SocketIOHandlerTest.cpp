// The plain socket handler: every address of a name, IPv6, refusals and the connect limit.
#include "platform/http/SocketIOHandler.h"
#include "http/ScriptedSocketServer.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpException.h"

#include <QBuffer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using qev::http::HttpClient;
using qev::http::HttpException;
using qev::http::SocketIOHandler;
using qev::test::ScriptedSocketServer;
using qev::test::WireStep;

namespace {

ScriptedSocketServer::Script okAnswer() {
    return [](const std::string&) {
        return std::vector<WireStep>{
            WireStep::send(ScriptedSocketServer::answer(200, "OK", "text/xml", "<ok/>"))};
    };
}

// Goes through HttpClient, so these tests also cover how the client drives the handler. The buffer
// must be open before it can be written to; data() returns its whole content wherever the position
// stands.
QByteArray getBody(const QString& url) {
    HttpClient client;
    QBuffer response;
    response.open(QIODevice::ReadWrite);
    client.get(url, response);
    return response.data();
}

// A loopback port nobody listens on.
int closedPort() {
    // Binding to port 0 makes the system choose a free port, and closing the socket without ever
    // listening leaves that port refusing connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(SocketIOHandler, Ipv6Literal) {
    ScriptedSocketServer server(okAnswer(), /*ipv6=*/true);
    EXPECT_EQ(getBody(server.url()), QByteArray("<ok/>"));
    // An IPv6 address needs its brackets in the Host header as well, or its colons could not be
    // told from the one before the port. The request is already recorded here, because the server
    // stores it before it answers.
    EXPECT_NE(server.rawRequests().at(0).find("\r\nHost: [::1]:"), std::string::npos);
}

// The families "localhost" resolves to on this machine (the hosts file decides).
std::vector<bool> localhostFamilies() {
    // The family stays unspecified, so both IPv4 and IPv6 addresses are returned. Fixing the
    // socket type keeps an address from being listed once for each type.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::vector<bool> ipv6;
    // A failed lookup gives an empty list, which the test below rejects before its loop could pass
    // without checking anything.
    if (::getaddrinfo("localhost", "80", &hints, &found) != 0)
        return ipv6;
    for (addrinfo* a = found; a; a = a->ai_next)
        ipv6.push_back(a->ai_family == AF_INET6);
    ::freeaddrinfo(found);
    return ipv6;
}

// A server on only one of the addresses of the name is still reached, whichever comes first.
TEST(SocketIOHandler, TriesEveryAddressOfTheName) {
    const std::vector<bool> families = localhostFamilies();
    ASSERT_FALSE(families.empty());
    for (const bool ipv6 : families) {
        ScriptedSocketServer server(okAnswer(), ipv6);
        EXPECT_EQ(getBody(QStringLiteral("http://localhost:%1/").arg(server.port())), QByteArray("<ok/>"))
            << (ipv6 ? "::1" : "127.0.0.1");
    }
}

TEST(SocketIOHandler, RefusedConnectionNamesThePeer) {
    const int port = closedPort();
    SocketIOHandler io;
    try {
        io.connect(QStringLiteral("127.0.0.1"), static_cast<quint16>(port), false, 2000);
        FAIL() << "connected";
    } catch (const HttpException& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Could not connect to 127.0.0.1:%1: Connection refused").arg(port));
    }
    // A failed attempt must leave the handler as if unconnected, with no descriptor kept.
    EXPECT_FALSE(io.connected());
    EXPECT_EQ(io.fd(), -1);
}

TEST(SocketIOHandler, UnknownHost) {
    SocketIOHandler io;
    try {
        // The top-level domain .invalid is reserved and never resolves. The end of the message is
        // the system's own text, so only its beginning is compared.
        io.connect(QStringLiteral("no-such-host.invalid"), 80, false, 2000);
        FAIL() << "connected";
    } catch (const HttpException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not resolve host 'no-such-host.invalid': ")))
            << e.message().toStdString();
    }
}

TEST(SocketIOHandler, RefusesSecureConnections) {
    // A server really listens here, so the exception cannot come from a refused connection. The
    // count of 0 shows that the handler declines before it connects at all.
    ScriptedSocketServer server(okAnswer());
    SocketIOHandler io;
    EXPECT_THROW(io.connect(QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), true, 2000),
                 HttpException);
    EXPECT_FALSE(io.connected());
    EXPECT_EQ(server.connections(), 0);
}

// A listener whose accept queue is full drops new connection attempts, so connecting waits.
TEST(SocketIOHandler, ConnectLimit) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const quint16 port = ntohs(addr.sin_port);
    // Keeps the connected handlers alive, so that their connections go on filling the queue while
    // the next attempt is made.
    std::vector<std::unique_ptr<SocketIOHandler>> fillers;
    std::string error;
    // Even a backlog of 0 can admit a connection or more, so attempts are repeated until one times
    // out. If all 8 got through, error would stay empty and the comparison below would fail.
    for (int i = 0; i < 8 && error.empty(); ++i) {
        auto io = std::make_unique<SocketIOHandler>();
        try {
            io->connect(QStringLiteral("127.0.0.1"), port, false, 300);
            fillers.push_back(std::move(io));
        } catch (const HttpException& e) {
            error = e.message().toStdString();
        }
    }
    ::close(listener);
    EXPECT_EQ(error, "Connecting to 127.0.0.1:" + std::to_string(port) + " timed out after 300 ms");
}

// A handler that was never connected must throw from both calls and not report a byte count.
TEST(SocketIOHandler, ReadAndWriteNeedAConnection) {
    SocketIOHandler io;
    char buffer[4];
    EXPECT_THROW(io.read(buffer, sizeof buffer, 10), HttpException);
    EXPECT_THROW(io.write("x", 1), HttpException);
}

} // namespace
