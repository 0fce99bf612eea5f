// The Nx remote invocation object: defaults, setters and their side effects, removal, binding,
// lifetimes, and whole calls of PrepareResponse against loopback servers.
#include "transport/NxHTTPRIO.h"
#include "http/ScriptedSocketServer.h"
#include "platform/http/SocketIOHandler.h"
#include "platform/soap/WsdlDocument.h"
#include "platform/soap/WsdlView.h"
#include "service/QevPortalIntf.h"
#include "support/TestFiles.h"
#include "transport/TransportTestSupport.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;
using qev::test::ScriptedSocketServer;
using qev::test::WireStep;
using service::DUVORuvozu;
using transport::NxHTTPReqResp;
using transport::NxHTTPRIO;

namespace {

// The return text is escaped inside the envelope, so a caller of PrepareResponse gets it back
// decoded as "<r>done</r>".
const std::string kAnswer = ScriptedSocketServer::answer(200, "OK", "text/xml; charset=\"utf-8\"",
                                                         test::soapEnvelope("&lt;r&gt;done&lt;/r&gt;"));

// Objects made with owner_ as parent are freed with the fixture, so the tests create them with new
// and do not delete them. Members go in reverse order, which removes the temporary directory
// before those objects.
class NxRio : public ::testing::Test {
protected:
    // The interface has to be in the registry before a test asks for it, because the lookup by its
    // id is dereferenced without a check.
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }
    // The file name is fixed, so a second call within one test overwrites the first document.
    QString writeWsdl(const std::string& text) {
        const QString path = dir_.filePath(QStringLiteral("portal.wsdl"));
        test::writeFile(path, QByteArray::fromStdString(text));
        return path;
    }
    QObject owner_;
    QTemporaryDir dir_;
};

// Turns a whole call into a text that a test can compare: empty for success, "no interface" when
// the object hands none out, otherwise the exception's message. The answer is written only on
// success. The interface pointer lives inside the try block, so its reference is released before
// the function returns.
std::string callPortal(NxHTTPRIO& rio, const QString& request, QString* answer = nullptr) {
    try {
        IntfPtr<DUVORuvozu> service = rio.as<DUVORuvozu>();
        if (!service)
            return "no interface";
        const QString result = service->PrepareResponse(request);
        if (answer)
            *answer = result;
        return {};
    } catch (const std::exception& e) {
        return messageOf(e).toStdString();
    }
}

TEST_F(NxRio, NewObjectHasItsDefaultNodeAndConverter) {
    auto* rio = new NxHTTPRIO(&owner_);
    NxHTTPReqResp* node = rio->httpWebNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->objectName(), QStringLiteral("HTTPWebNode1"));
    EXPECT_EQ(node->parent(), rio);
    EXPECT_TRUE(node->property("subComponent").toBool());
    EXPECT_EQ(node, rio->defaultNode());
    soap::OPToSoapDomConvert* converter = rio->converter();
    EXPECT_EQ(converter->objectName(), QStringLiteral("Converter1"));
    EXPECT_EQ(converter->parent(), rio);
    EXPECT_EQ(converter->options(), soap::kStandardConvertOptions);
    EXPECT_EQ(rio->url(), QString());
    EXPECT_EQ(rio->wsdlLocation(), QString());
    EXPECT_EQ(rio->service(), QString());
    EXPECT_EQ(rio->port(), QString());
    // Construction takes no reference; the count moves only when interface pointers are handed out
    // and released.
    EXPECT_EQ(rio->refCount(), 0);
    EXPECT_TRUE(rio->hasOwner());
}

// An address and a WSDL location are two exclusive modes, and setting one clears the other. The
// test goes from WSDL to URL and back again, since each direction leaves different things behind.
TEST_F(NxRio, UrlAndWsdlLocationSwitchEachOtherOff) {
    auto* rio = new NxHTTPRIO(&owner_);
    const QString path =
        writeWsdl(test::wsdlText({{"OnlyService", {{"OnlyPort", "http://127.0.0.1:9/x"}}}}, "a"));
    rio->setWsdlLocation(path);
    EXPECT_EQ(rio->wsdlLocation(), path);
    ASSERT_NE(rio->wsdlView(), nullptr);
    EXPECT_EQ(rio->httpWebNode()->wsdlView(), rio->wsdlView());
    EXPECT_EQ(rio->converter()->wsdlView(), rio->wsdlView());

    rio->setUrl(QStringLiteral("http://127.0.0.1:9/soap"));
    EXPECT_EQ(rio->url(), QStringLiteral("http://127.0.0.1:9/soap"));
    EXPECT_EQ(rio->wsdlLocation(), QString());
    EXPECT_TRUE(rio->httpWebNode()->userSetUrl());
    EXPECT_EQ(rio->converter()->wsdlView(), nullptr);           // detached
    EXPECT_EQ(rio->httpWebNode()->wsdlView(), rio->wsdlView()); // kept, ignored in URL mode

    // The view still exists at this point, so both names really are stored in it; otherwise the
    // check that a new location clears them would prove nothing.
    rio->setService(QStringLiteral("stale"));
    rio->setPort(QStringLiteral("stale"));
    rio->setWsdlLocation(path);
    EXPECT_EQ(rio->url(), QString());
    EXPECT_FALSE(rio->httpWebNode()->userSetUrl());
    // The stored values have to be checked first: service() and port() fill empty names from the
    // document as they read, after which the cleared state could no longer be seen.
    EXPECT_EQ(rio->wsdlView()->storedService(), QString());
    EXPECT_EQ(rio->wsdlView()->storedPort(), QString());
    EXPECT_EQ(rio->service(), QStringLiteral("OnlyService")); // filled on reading
    EXPECT_EQ(rio->port(), QStringLiteral("OnlyPort"));
}

// The names live in the WSDL view, so without one there is nowhere to keep them. Setting them
// creates no view and raises no error.
TEST_F(NxRio, ServiceAndPortWithoutAViewAreDropped) {
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setService(QStringLiteral("S"));
    rio->setPort(QStringLiteral("P"));
    EXPECT_EQ(rio->service(), QString());
    EXPECT_EQ(rio->port(), QString());
    EXPECT_EQ(rio->wsdlView(), nullptr);
}

// A node that arrives without an address takes over the current one, while a node with an address
// keeps its own. The nodes belong to another object here, so replacing them gives up the reference
// but does not free them.
TEST_F(NxRio, ReplacingTheNode) {
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setUrl(QStringLiteral("http://127.0.0.1:9/keep"));
    QObject other;
    auto* outside = new NxHTTPReqResp(&other);
    rio->setHTTPWebNode(outside);
    EXPECT_EQ(rio->httpWebNode(), outside);
    EXPECT_EQ(outside->url(), QStringLiteral("http://127.0.0.1:9/keep")); // carried over
    EXPECT_TRUE(outside->userSetUrl());
    EXPECT_EQ(outside->refCount(), 1);

    rio->setHTTPWebNode(outside); // the current one again: not freed
    EXPECT_EQ(rio->httpWebNode(), outside);
    EXPECT_EQ(outside->refCount(), 1);

    auto* withUrl = new NxHTTPReqResp(&other);
    withUrl->setUrl(QStringLiteral("http://127.0.0.1:9/own"));
    rio->setHTTPWebNode(withUrl);
    EXPECT_EQ(withUrl->url(), QStringLiteral("http://127.0.0.1:9/own"));
    EXPECT_EQ(outside->refCount(), 0);

    rio->setHTTPWebNode(nullptr);
    EXPECT_EQ(rio->httpWebNode(), rio->defaultNode());
    // The default node kept its address while the others were in use, so the object shows "keep"
    // again and not "own".
    EXPECT_EQ(rio->url(), QStringLiteral("http://127.0.0.1:9/keep"));
}

TEST_F(NxRio, AnOwnedNodeThatIsReplacedIsFreed) {
    auto* rio = new NxHTTPRIO(&owner_);
    // The parent is the remote object itself, which is what makes replacement free the node.
    // QPointer turns null when its object is destroyed, so the test can look without touching
    // freed memory.
    QPointer<NxHTTPReqResp> owned = new NxHTTPReqResp(rio);
    rio->setHTTPWebNode(owned);
    rio->setHTTPWebNode(nullptr);
    EXPECT_TRUE(owned.isNull());
    EXPECT_EQ(rio->httpWebNode(), rio->defaultNode());
}

TEST_F(NxRio, FreeingAnAssignedNodeRemovesIt) {
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setUrl(QStringLiteral("http://127.0.0.1:9/soap"));
    auto other = std::make_unique<QObject>();
    auto* outside = new NxHTTPReqResp(other.get());
    rio->setHTTPWebNode(outside);
    other.reset(); // frees the node with its owner
    // currentNode() reports the bare state, whereas httpWebNode() puts the default node back. The
    // checks that need a missing node, the call included, must therefore come before the last
    // line.
    EXPECT_EQ(rio->currentNode(), nullptr);
    EXPECT_EQ(rio->url(), QString());
    EXPECT_EQ(callPortal(*rio, QStringLiteral("x")), "No Message processing node set");
    EXPECT_EQ(rio->httpWebNode(), rio->defaultNode());
}

TEST_F(NxRio, ConverterSetters) {
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setUrl(QStringLiteral("http://127.0.0.1:9/soap"));
    // Null is accepted and stays in force until converter() is read. The call in between sees no
    // converter and fails, so it must come before that read.
    rio->setConverter(nullptr);
    EXPECT_EQ(rio->currentConverter(), nullptr);
    EXPECT_EQ(callPortal(*rio, QStringLiteral("x")), "No Native to Message converter set");
    EXPECT_EQ(rio->converter(), rio->defaultConverter()); // reading brings the default back

    QObject other;
    auto* outside = new soap::OPToSoapDomConvert(&other);
    rio->setConverter(outside);
    EXPECT_EQ(rio->converter(), outside);
    EXPECT_EQ(outside->refCount(), 1);
    rio->setConverter(rio->defaultConverter());
    EXPECT_EQ(outside->refCount(), 0); // not owned: released, not freed

    QPointer<soap::OPToSoapDomConvert> owned = new soap::OPToSoapDomConvert(rio);
    rio->setConverter(owned);
    // Setting the current converter again must not free it, although the remote object owns it and
    // would free it when a different one takes its place.
    rio->setConverter(owned); // the current one again
    EXPECT_FALSE(owned.isNull());
    rio->setConverter(outside);
    EXPECT_TRUE(owned.isNull());

    // Deleting by hand is fine although the converter has a parent: a QObject takes itself off its
    // parent's list, so it is not freed twice.
    delete outside; // removal notification
    EXPECT_EQ(rio->currentConverter(), nullptr);
    EXPECT_EQ(rio->converter(), rio->defaultConverter());
}

// A successful query binds the object to the interface and writes the interface's action to the
// node. A refused query leaves the action alone, which is checked once before binding, with the
// action still empty, and once after it, with a value set by hand.
TEST_F(NxRio, QueryInterfaceBindsAndSetsTheNodesAction) {
    auto* rio = new NxHTTPRIO(&owner_);
    void* out = nullptr;
    EXPECT_EQ(rio->queryInterface(QUuid::createUuid(), &out), soap::E_NOINTERFACE_RESULT);
    EXPECT_EQ(rio->httpWebNode()->storedSoapAction(), QString());
    {
        IntfPtr<DUVORuvozu> service = rio->as<DUVORuvozu>();
        ASSERT_TRUE(service);
        // The expected action is computed with an empty method name, because at binding time no
        // method has been chosen yet.
        EXPECT_EQ(rio->httpWebNode()->storedSoapAction(),
                  soap::InvokableRegistry::instance().actionOf(
                      *soap::InvokableRegistry::instance().find(DUVORuvozu::iid()), QString(), 0));
        EXPECT_EQ(rio->refCount(), 1);
    }
    EXPECT_EQ(rio->refCount(), 0);
    rio->httpWebNode()->setSoapAction(QStringLiteral("changed"));
    EXPECT_EQ(rio->queryInterface(QUuid::createUuid(), &out), soap::E_NOINTERFACE_RESULT);
    EXPECT_EQ(rio->httpWebNode()->storedSoapAction(), QStringLiteral("changed"));
}

// Once bound, another registered interface is refused and the node keeps its action.
TEST_F(NxRio, ASecondInterfaceIsRefusedAfterBinding) {
    // The registry is shared by the whole process and the entry is not taken out again, so tests
    // that run later find this interface registered too.
    soap::InterfaceInfo second;
    second.name = QStringLiteral("ISecond");
    second.unitName = QStringLiteral("USecond");
    second.iid = QUuid(QStringLiteral("{8E0C3E4B-2C51-4C1B-9E55-3D1E0A6B7F21}"));
    second.methods = {soap::MethodInfo{QStringLiteral("Other"), {}, {}}};
    // Returning null is enough, since the query is expected to be refused and no proxy of this
    // interface is used.
    second.proxyFactory = [](soap::Invoker&) -> std::unique_ptr<soap::InvokableProxy> {
        return nullptr;
    };
    soap::InvokableRegistry::instance().registerInterface(second);

    auto* rio = new NxHTTPRIO(&owner_);
    IntfPtr<DUVORuvozu> bound = rio->as<DUVORuvozu>();
    ASSERT_TRUE(bound);
    // A value that binding would not produce, so if the refused query wrote an action to the node,
    // the check below would notice.
    rio->httpWebNode()->setSoapAction(QStringLiteral("kept"));
    void* out = nullptr;
    EXPECT_EQ(rio->queryInterface(second.iid, &out), soap::E_NOINTERFACE_RESULT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rio->httpWebNode()->storedSoapAction(), QStringLiteral("kept"));
    EXPECT_EQ(rio->refCount(), 1);
}

// Two interface pointers give a count of two, and both are released at the closing brace. With a
// parent the count may fall to zero without the object being freed; its lifetime belongs to the
// parent or to an explicit delete.
TEST_F(NxRio, WithOwnerSurvivesEveryRelease) {
    QPointer<NxHTTPRIO> rio = new NxHTTPRIO(&owner_);
    {
        IntfPtr<DUVORuvozu> a = rio->as<DUVORuvozu>();
        IntfPtr<DUVORuvozu> b = rio->as<DUVORuvozu>();
        EXPECT_EQ(rio->refCount(), 2);
    }
    ASSERT_FALSE(rio.isNull());
    QPointer<NxHTTPReqResp> node = rio->httpWebNode();
    delete rio.data();
    EXPECT_TRUE(node.isNull()); // the default node goes with it
}

// Without a parent the reference count decides the lifetime: the release at the end of the block
// destroys the object, and its default node goes with it. There is no delete here for that reason,
// and the object may not be touched after the block except through the QPointer.
TEST_F(NxRio, WithoutOwnerGoesWithTheLastReference) {
    QPointer<NxHTTPRIO> rio = new NxHTTPRIO();
    EXPECT_FALSE(rio->hasOwner());
    QPointer<NxHTTPReqResp> node = rio->httpWebNode();
    {
        IntfPtr<DUVORuvozu> service = rio->as<DUVORuvozu>();
        ASSERT_TRUE(service);
        ASSERT_FALSE(rio.isNull());
    }
    EXPECT_TRUE(rio.isNull());
    EXPECT_TRUE(node.isNull());
}

// ---- whole calls ----

TEST_F(NxRio, PrepareResponseByUrl) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kAnswer));
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setUrl(server.url());
    QByteArray seen;
    // The handler reads the response to its end, yet the answer is still decoded correctly below,
    // so decoding must not depend on where a handler leaves the stream.
    rio->onAfterExecute = [&seen](const QString& method, QIODevice& response) {
        EXPECT_EQ(method, QStringLiteral("PrepareResponse"));
        seen = response.readAll();
    };
    QString answer;
    EXPECT_EQ(callPortal(*rio, QStringLiteral("<q a=\"1\">&</q>"), &answer), "");
    EXPECT_EQ(answer, QStringLiteral("<r>done</r>"));
    EXPECT_EQ(seen.toStdString(), test::soapEnvelope("&lt;r&gt;done&lt;/r&gt;"));
    const std::string raw = server.rawRequests().at(0);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the request begins with the line.
    EXPECT_EQ(raw.rfind("POST /soap/DUvoRuvozu HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(raw.find("\r\nSOAPAction: \"urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse\"\r\n"),
              std::string::npos);
    EXPECT_NE(raw.find("\r\nContent-Type: text/xml\r\n"), std::string::npos);
    // Angle brackets and the ampersand are escaped in the argument, while the quotes around 1 stay
    // as they are, which is allowed in element text.
    EXPECT_NE(raw.find("<ARequest xsi:type=\"xsd:string\">&lt;q a=\"1\"&gt;&amp;&lt;/q&gt;</ARequest>"),
              std::string::npos)
        << raw;
}

// The caller sees the status line and not the text of the fault in the body, and the after-execute
// handler is not run for a failed call.
TEST_F(NxRio, FaultUnder500FailsWithTheStatusLine) {
    ScriptedSocketServer server(ScriptedSocketServer::always(
        ScriptedSocketServer::answer(500, "Internal Server Error", "text/xml", test::soapFault("x"))));
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setUrl(server.url());
    bool afterExecute = false;
    rio->onAfterExecute = [&](const QString&, QIODevice&) {
        afterExecute = true;
    };
    EXPECT_EQ(callPortal(*rio, QStringLiteral("q")), "HTTP/1.1 500 Internal Server Error");
    EXPECT_FALSE(afterExecute);
}

TEST_F(NxRio, PrepareResponseFromAWsdlFile) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kAnswer));
    auto* rio = new NxHTTPRIO(&owner_);
    rio->setWsdlLocation(writeWsdl(
        test::wsdlText({{"Portal", {{"PortalPort", server.url().toStdString()}}}}, "urn:wsdl-action")));
    QString answer;
    EXPECT_EQ(callPortal(*rio, QStringLiteral("q"), &answer), "");
    EXPECT_EQ(answer, QStringLiteral("<r>done</r>"));
    // The action found in the WSDL goes out in place of the one the registry would give.
    EXPECT_NE(server.rawRequests().at(0).find("\r\nSOAPAction: \"urn:wsdl-action\"\r\n"), std::string::npos);
    // No address was set here; url() reports the one looked up in the WSDL.
    EXPECT_EQ(rio->url(), server.url());
    EXPECT_EQ(rio->service(), QStringLiteral("Portal"));
}

TEST_F(NxRio, WsdlDocumentsLoadThroughTheGivenIOHandler) {
    // One server serves the WSDL (GET) and the call (POST).
    std::string wsdl;
    // The WSDL text is captured by reference because it has to contain the server's own address,
    // which is known only once the server exists. It is filled in just below, before the first
    // request can arrive.
    ScriptedSocketServer server([&](const std::string& raw) {
        if (raw.rfind("GET ", 0) == 0)
            return std::vector<WireStep>{
                WireStep::send(ScriptedSocketServer::answer(200, "OK", "text/xml", wsdl))};
        return std::vector<WireStep>{WireStep::send(kAnswer)};
    });
    wsdl = test::wsdlText({{"Portal", {{"PortalPort", server.url().toStdString()}}}}, "urn:served");
    auto* rio = new NxHTTPRIO(&owner_);
    int handlersMade = 0;
    rio->setWsdlIOHandlerFactory([&]() -> std::unique_ptr<http::IOHandler> {
        ++handlersMade;
        return std::make_unique<http::SocketIOHandler>();
    });
    // Set before the document exists, and kept for the one each new location makes.
    rio->setWsdlLocation(server.url(QStringLiteral("/portal.wsdl")));
    QString answer;
    EXPECT_EQ(callPortal(*rio, QStringLiteral("q"), &answer), "");
    EXPECT_EQ(answer, QStringLiteral("<r>done</r>"));
    // The number of loads is left open; what matters is that the document was fetched through the
    // factory's handler at least once.
    EXPECT_GE(handlersMade, 1);
}

TEST_F(NxRio, WsdlWithoutAddressFailsBeforeSending) {
    ScriptedSocketServer server(ScriptedSocketServer::always(kAnswer));
    auto* rio = new NxHTTPRIO(&owner_);
    const QString path = writeWsdl(test::wsdlText({{"Portal", {{"PortalPort", ""}}}}, "urn:x"));
    rio->setWsdlLocation(path);
    EXPECT_EQ(callPortal(*rio, QStringLiteral("q")),
              QStringLiteral(
                  "Unable to retrieve the URL endpoint for Service/Port 'Portal'/'PortalPort' from WSDL '%1'")
                  .arg(path)
                  .toStdString());
    // No connection at all shows that the missing address is found before anything goes out on the
    // network.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(NxRio, NeitherUrlNorWsdl) {
    auto* rio = new NxHTTPRIO(&owner_);
    EXPECT_EQ(
        callPortal(*rio, QStringLiteral("q")),
        "No WSDL or URL property was set in the THTTPRIO component. You must set the WSDL or URL property "
        "before invoking the Web Service");
}

} // namespace
