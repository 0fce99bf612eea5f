// The client's default transport against the demo service: what a tester gets for "Pošlji".
#include "DemoExchange.h"
#include "DemoServer.h"
#include "platform/soap/HttpRio.h"
#include "platform/soap/SoapConverter.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "service/QevPortalIntf.h"

#include <gtest/gtest.h>

namespace qev::test {
namespace {

// Sends PrepareResponse through HttpRio over real HTTP to a demo service in the same process, and
// checks both ways a call can end: a returned document, or a RemotableException built from the
// fault. The interface is registered once for the suite, before a test asks the rio for it. Each
// test has its own server, whose port goes into the URL at the start of prepareResponse.
class DemoClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service::registerQevPortalIntf(); }

    QString prepareResponse(const QString& requestText) {
        rio->setUrl(QStringLiteral("http://127.0.0.1:%1/soap/DUvoRuvozu").arg(demo.port()));
        IntfPtr<service::DUVORuvozu> service = rio->as<service::DUVORuvozu>();
        if (!service)
            throw Exception(QStringLiteral("no service interface"));
        return service->PrepareResponse(requestText);
    }

    // Declared before owner and so destroyed after it: the rio is gone before the server stops.
    RunningDemo demo;
    QObject owner;
    soap::HttpRio* rio = new soap::HttpRio(&owner); // owned by owner
};

TEST_F(DemoClientTest, SampleRequestIsAnswered) {
    const QString answer = prepareResponse(sampleRequestText(QStringLiteral("Shipment.xml")));
    const xml::XmlDocument doc = xml::XmlDocument::parseText(answer);
    EXPECT_EQ(xml::localName(doc.root()), QStringLiteral("Response"));
    EXPECT_EQ(xml::localName(xml::firstElementChild(doc.root())), QStringLiteral("ShipmentResponse"));
}

TEST_F(DemoClientTest, UnreadableRequestFailsWithTheFaultString) {
    try {
        prepareResponse(QStringLiteral("no XML at all"));
        // Reached only when the call returns; without it a missing exception would let the test
        // pass.
        ADD_FAILURE() << "the call succeeded";
    } catch (const soap::RemotableException& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("The request text is not an XML document")))
            << e.message().toStdString();
        EXPECT_EQ(e.faultCode(), QStringLiteral("SOAP-ENV:Client"));
    }
}

} // namespace
} // namespace qev::test
