// The per-call Nx transport of a send: its settings, its handlers, its end, and a whole call.
#include "service/NxTransportSetup.h"
#include "http/ScriptedSocketServer.h"
#include "platform/http/HttpException.h"
#include "platform/http/SocketIOHandler.h"
#include "transport/TransportTestSupport.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace qev;
using qev::test::ScriptedSocketServer;
using qev::test::WireStep;

namespace {

// Counts the handlers made and remembers that the client used this one.
class MarkedIOHandler : public http::SocketIOHandler {
public:
    // Keeps a reference to the test's counter, so that variable must outlive every handler made
    // with it.
    explicit MarkedIOHandler(int& connects) : connects_(connects) {}
    void connect(const QString& host, quint16 port, bool secure, int limitMs) override {
        // Counted before the base class connects, so an attempt that then throws is counted too.
        ++connects_;
        SocketIOHandler::connect(host, port, secure, limitMs);
    }

private:
    int& connects_;
};

class NxSetup : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the fixture, not before each one.
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
    // Parent of the transports under test. Each test gets a new fixture object, so its child list
    // starts out empty and a later emptiness check speaks for that test alone.
    QObject window_;
};

TEST_F(NxSetup, ConfiguresTheClientOfItsNode) {
    int connects = 0;
    service::NxTransportSetup setup;
    setup.makeIOHandler = [&connects] {
        return std::make_unique<MarkedIOHandler>(connects);
    };
    bool afterExecute = false;
    setup.onAfterExecute = [&afterExecute](const QString&, QIODevice&) {
        afterExecute = true;
    };
    transport::NxHTTPRIO* rio = service::createNxTransport(&window_, setup);
    // An ASSERT rather than an EXPECT, because the lines below dereference the pointer.
    ASSERT_NE(rio, nullptr);
    EXPECT_EQ(rio->parent(), &window_);
    EXPECT_TRUE(rio->hasOwner());
    const http::HttpClient& client = rio->httpWebNode()->httpClient();
    EXPECT_EQ(rio->httpWebNode()->objectName(), QStringLiteral("HTTPWebNode1"));
    EXPECT_TRUE(client.allowCookies());
    EXPECT_FALSE(client.handleRedirects());
    EXPECT_EQ(client.maxLineLength(), 16384);
    EXPECT_EQ(client.recvBufferSize(), 32768);
    // The cast succeeds only for the derived type, which shows that the client holds the factory's
    // handler and not a plain SocketIOHandler.
    EXPECT_NE(dynamic_cast<MarkedIOHandler*>(client.ioHandler()), nullptr);
    // The setup leaves onConnected unset, so a handler found here must come from the creation
    // itself. onBeforeExecute is unset as well but has to stay empty.
    ASSERT_TRUE(client.onConnected);
    ASSERT_TRUE(rio->onAfterExecute);
    EXPECT_FALSE(rio->onBeforeExecute);
    // Deleting a QObject takes it out of its parent's child list, so window_ does not delete it a
    // second time.
    delete rio;
}

TEST_F(NxSetup, OnConnectedSetsTheReadTimeOut) {
    http::HttpClient client;
    service::httpClientOnConnected(client);
    EXPECT_EQ(client.readTimeout(), 14000);
}

TEST_F(NxSetup, PlainHandlerWhenNoneIsGiven) {
    transport::NxHTTPRIO* rio = service::createNxTransport(&window_, {});
    EXPECT_NE(dynamic_cast<http::SocketIOHandler*>(rio->httpWebNode()->httpClient().ioHandler()), nullptr);
    delete rio;
}

TEST_F(NxSetup, AFailingStepLeavesNothingBehind) {
    service::NxTransportSetup setup;
    // The return type has to be spelled out: a body that only throws would be deduced as void and
    // would not fit a factory that returns a pointer.
    setup.makeIOHandler = []() -> std::unique_ptr<http::IOHandler> {
        throw Exception(QStringLiteral("Could not load SSL library."));
    };
    EXPECT_THROW(service::createNxTransport(&window_, setup), Exception);
    EXPECT_TRUE(window_.children().isEmpty());
}

// A send over the per-call transport: the object exists for the call only; the read time-out
// the handler sets applies; the answer's body reaches OnAfterExecute.
TEST_F(NxSetup, OneCallFromSetUpToEnd) {
    ScriptedSocketServer server([](const std::string&) {
        return std::vector<WireStep>{WireStep::send(ScriptedSocketServer::answer(
            200, "OK", "text/xml; charset=\"utf-8\"", test::soapEnvelope("answer")))};
    });
    int connects = 0;
    QByteArray seen;
    int readTimeoutSeen = 0;
    service::NxTransportSetup setup;
    setup.makeIOHandler = [&connects] {
        return std::make_unique<MarkedIOHandler>(connects);
    };
    // Reads the body to its end; the check on answer below shows that the reply is still parsed
    // afterwards.
    setup.onAfterExecute = [&seen](const QString&, QIODevice& body) {
        seen = body.readAll();
    };
    // Runs the stock handler first, so the value recorded is the one it has just set, 14000.
    setup.onConnected = [&readTimeoutSeen](http::HttpClient& sender) {
        service::httpClientOnConnected(sender);
        readTimeoutSeen = sender.readTimeout();
    };
    // A QPointer turns null when its object is destroyed, so it can be tested safely after the
    // inner block.
    QPointer<transport::NxHTTPRIO> rio;
    QString answer;
    {
        service::NxCallTransport transport(&window_, setup);
        rio = &transport.rio();
        transport.setUrl(server.url());
        // Declared after transport and therefore released before it when the block ends.
        IntfPtr<service::DUVORuvozu> portal = transport.service();
        answer = portal->PrepareResponse(QStringLiteral("<req/>"));
    }
    EXPECT_TRUE(rio.isNull());
    EXPECT_TRUE(window_.children().isEmpty());
    EXPECT_EQ(answer, QStringLiteral("answer"));
    EXPECT_EQ(seen.toStdString(), test::soapEnvelope("answer"));
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(readTimeoutSeen, 14000);
    const std::string raw = server.rawRequests().at(0);
    // The line breaks on both sides make the match cover a whole header line, not part of a longer
    // value.
    EXPECT_NE(raw.find("\r\nSOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"\r\n"),
              std::string::npos);
    EXPECT_NE(raw.find("\r\nUser-Agent: QEV SOAP 1.2\r\n"), std::string::npos);
    EXPECT_NE(raw.find("\r\nAccept-Charset: utf-8\r\n"), std::string::npos);
}

TEST_F(NxSetup, SlowAnswerEndsAtTheReadTimeOutItsHandlerSets) {
    ScriptedSocketServer server([](const std::string&) {
        // Announces 10 body bytes but sends one, then holds the connection for 3000 ms. The client
        // waits for the other 9, and its limit of 200 ms runs out long before the server lets go.
        return std::vector<WireStep>{WireStep::send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n<"),
                                     WireStep::holdOpen(3000)};
    });
    service::NxTransportSetup setup;
    setup.onConnected = [](http::HttpClient& sender) {
        sender.setReadTimeout(200);
    };
    service::NxCallTransport transport(&window_, setup);
    transport.setUrl(server.url());
    IntfPtr<service::DUVORuvozu> portal = transport.service();
    try {
        portal->PrepareResponse(QStringLiteral("q"));
        // FAIL records the failure and returns from the test; it throws nothing, so the catch
        // below cannot swallow it.
        FAIL() << "no exception";
    } catch (const http::HttpException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Read timed out after 200 ms"));
    }
}

} // namespace
