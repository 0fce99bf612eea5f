// HTTPS on the default transport: the server is accepted only with a certificate that the system
// trusts, that is valid now and that names the address's host.
#include "platform/soap/HttpRio.h"
#include "service/QevPortalIntf.h"
#include "ssl/TestPki.h"
#include "ssl/TlsHttpServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qev;

namespace {

TEST(HttpRioTls, ServerOfAnAuthorityTheSystemDoesNotTrustIsRefused) {
    service::registerQevPortalIntf();
    QTemporaryDir dir;
    const test::TestPki pki(dir.path());
    const test::TlsHttpServer server(pki.server(test::ServerCert::Good));
    QObject owner;
    auto* rio = new soap::HttpRio(&owner);
    const QString url = QStringLiteral("https://127.0.0.1:%1/soap/DUvoRuvozu").arg(server.port());
    rio->setUrl(url);
    auto intf = rio->as<service::DUVORuvozu>();
    ASSERT_TRUE(intf);
    try {
        intf->PrepareResponse(QStringLiteral("x"));
        FAIL() << "an untrusted server was accepted";
    } catch (const Exception& e) {
        // The HTTP layer's message, the address and the action.
        EXPECT_TRUE(e.message().contains(QLatin1String("certificate"), Qt::CaseInsensitive))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().endsWith(
            QStringLiteral(" - URL:%1 - SOAPAction:urn:UQEVPortalIntf-DUVORuvozu#PrepareResponse").arg(url)));
    }
    EXPECT_TRUE(server.postedBodies().empty());
}

} // namespace
