// The WS-Security header checked by software we did not write: the signature by xmlsec1 --verify
// (and a tampered body refused by it), the password digest recomputed with OpenSSL from the nonce and
// the time on the wire, the time stamp's lifetime, and the password masked for the views.
#include "wssecurity/SecurityHeader.h"
#include "credentials/CredentialServers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace {

using namespace qev;
using wssecurity::WsSecuritySettings;

// Calls wssecurity::secureEnvelope directly on one fixed envelope, without a server, and checks
// the bytes it returns. elementText() picks single values out of the result, and verify() hands
// the whole of it to xmlsec1 through a file in the suite's temporary directory. signing() supplies
// complete settings that single tests then change. Both signing() and verify() use dir_ or files_,
// so they work only between the set-up and the tear-down of the suite.
const QByteArray kEnvelope =
    "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
    "<SOAP-ENV:Body><NS1:PrepareResponse "
    "xmlns:NS1=\"urn:UQEVPortalIntf-DUVORuvozu\"><ARequest>&lt;x/&gt;</ARequest>"
    "</NS1:PrepareResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
// Appears nowhere in kEnvelope, so finding it in a result means that the header put it there.
const QString kPassword = QStringLiteral("wss-Secret-99");

// Returns the text of the first element with this local name, whatever its prefix, or an empty
// string if there is none. "Created" on <wsu:Created>T</wsu:Created> gives T. The \b keeps a name
// from matching a longer one that starts with it, and an element whose first content is a child
// element does not match. Entities stay as written.
QString elementText(const QByteArray& xml, const char* localName) {
    const QRegularExpression element(
        QStringLiteral("<(\\w+:)?%1\\b[^>]*>([^<]*)</").arg(QLatin1String(localName)));
    return element.match(QString::fromUtf8(xml)).captured(2);
}

class SecurityHeaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        files_ = new test::CredentialFiles(dir_->path());
    }
    static void TearDownTestSuite() {
        delete files_;
        delete dir_;
    }

    // Settings that sign without a user name. They come back by value, so a test may change its
    // copy without touching the next one's.
    static WsSecuritySettings signing() {
        WsSecuritySettings settings;
        settings.timestampSeconds = 300;
        settings.sign = true;
        settings.certificateFile = files_->path("client.pem");
        settings.keyFile = files_->path("client.key");
        return settings;
    }

    // xmlsec1 --verify with the certificate's public key, the wsu:Id attributes taken as IDs.
    static std::pair<int, QString> verify(const QByteArray& envelope) {
        const QString file = dir_->filePath(QStringLiteral("signed.xml"));
        QFile out(file);
        // The same file name serves every call; Truncate drops the rest of a longer envelope
        // written before. EXPECT is used because the ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(envelope);
        // Closing writes out QFile's buffer; xmlsec1 opens the file by its path and would
        // otherwise read it incomplete.
        out.close();
        QProcess xmlsec;
        // Merged so that the returned report has the verdict whichever channel xmlsec1 prints it
        // to.
        xmlsec.setProcessChannelMode(QProcess::MergedChannels);
        xmlsec.start(QStringLiteral("xmlsec1"),
                     {QStringLiteral("--verify"), QStringLiteral("--pubkey-cert-pem"),
                      files_->path("client.pem"), QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/:Body"),
                      QStringLiteral("--id-attr:Id"),
                      QStringLiteral("http://docs.oasis-open.org/wss/2004/01/"
                                     "oasis-200401-wss-wssecurity-utility-1.0.xsd:Timestamp"),
                      file});
        EXPECT_TRUE(xmlsec.waitForFinished(60000));
        return {xmlsec.exitCode(), QString::fromUtf8(xmlsec.readAll())};
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline test::CredentialFiles* files_ = nullptr;
};

TEST_F(SecurityHeaderTest, TheSignatureOverBodyAndTimestampVerifiesWithXmlsec1AndATamperedBodyDoesNot) {
    const QByteArray signed_ = wssecurity::secureEnvelope(kEnvelope, signing());
    // These are checked as text because xmlsec1 gets the certificate from a file: a missing token
    // or token reference in the header would not change its verdict. The two URIs "#Body-1" and
    // "#Timestamp-1" name the parts that the signature covers.
    for (const char* part :
         {"<wsse:BinarySecurityToken",
          "SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"",
          "CanonicalizationMethod Algorithm=\"http://www.w3.org/2001/10/xml-exc-c14n#\"", "URI=\"#Body-1\"",
          "URI=\"#Timestamp-1\"", "<wsse:Reference URI=\"#X509Token-1\""})
        EXPECT_TRUE(signed_.contains(part)) << part << "\n" << signed_.toStdString();
    const auto [status, report] = verify(signed_);
    EXPECT_EQ(status, 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("OK"))) << report.toStdString();

    QByteArray tampered = signed_;
    // The new text is as long as the old one and keeps the XML well formed, so what can fail is
    // the digest of the body.
    tampered.replace("&lt;x/&gt;", "&lt;y/&gt;");
    // Guards against a replace that found nothing, which would hand the untouched envelope to the
    // next check.
    ASSERT_NE(tampered, signed_);
    EXPECT_NE(verify(tampered).first, 0);
    QByteArray lateStamp = signed_;
    // Moves the expiry far ahead without touching the body: the signature has to cover the time
    // stamp as well.
    lateStamp.replace(elementText(signed_, "Expires").toUtf8(), "2099-01-01T00:00:00.000Z");
    EXPECT_NE(verify(lateStamp).first, 0);
}

TEST_F(SecurityHeaderTest, ThePasswordDigestIsSha1OfNonceCreatedAndPasswordWithAFreshNonceEachTime) {
    WsSecuritySettings settings;
    settings.user = QStringLiteral("alice");
    settings.password = kPassword;
    settings.digest = true;
    const QByteArray first = wssecurity::secureEnvelope(kEnvelope, settings);
    const QByteArray second = wssecurity::secureEnvelope(kEnvelope, settings);
    for (const QByteArray& secured : {first, second}) {
        // The hash takes the 16 raw bytes of the nonce, not the Base64 text that stands in the
        // header.
        const QByteArray nonce = QByteArray::fromBase64(elementText(secured, "Nonce").toLatin1());
        // Taken as the characters on the wire, since the hash covers exactly those; reformatting
        // the time could change them.
        const QByteArray created = elementText(secured, "Created").toUtf8();
        ASSERT_EQ(nonce.size(), 16);
        const QByteArray input = nonce + created + kPassword.toUtf8();
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(input.constData()), static_cast<size_t>(input.size()),
             digest);
        // The length is given because a digest may contain zero bytes, at which a plain C string
        // would end.
        const QByteArray expected =
            QByteArray(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH).toBase64();
        EXPECT_EQ(elementText(secured, "Password").toLatin1(), expected);
        // Base64 writes 4 characters for each started group of 3 bytes: 20 bytes make 7 groups and
        // 28 characters. The digest as 40 hex digits would make 14 groups and 56 characters.
        EXPECT_EQ(expected.size(), 28); // 20 bytes, never twice the length
        EXPECT_TRUE(secured.contains("#PasswordDigest\""));
        EXPECT_FALSE(secured.contains(kPassword.toUtf8()));
        EXPECT_EQ(elementText(secured, "Username"), QStringLiteral("alice"));
    }
    // The settings are the same in both calls, so a nonce that was kept or derived from them would
    // show here.
    EXPECT_NE(elementText(first, "Nonce"), elementText(second, "Nonce"));
}

TEST_F(SecurityHeaderTest, APasswordAsTextIsSentAndMaskedForTheViewsAndTheTimestampExpiresAfterItsSeconds) {
    WsSecuritySettings settings;
    settings.user = QStringLiteral("alice");
    settings.password = kPassword;
    settings.timestampSeconds = 90;
    // A fixed time passed as the third argument makes the result predictable. The 250 milliseconds
    // show that fractions are kept: 04:30:00.250 plus 90 seconds is 04:31:30.250.
    const QDateTime now = QDateTime(QDate(2026, 12, 18), QTime(4, 30, 0, 250), Qt::UTC);
    const QByteArray secured = wssecurity::secureEnvelope(kEnvelope, settings, now);
    EXPECT_EQ(elementText(secured, "Password"), kPassword);
    EXPECT_TRUE(secured.contains("#PasswordText\""));
    EXPECT_EQ(elementText(secured, "Created"), QStringLiteral("2026-12-18T04:30:00.250Z"));
    EXPECT_EQ(elementText(secured, "Expires"), QStringLiteral("2026-12-18T04:31:30.250Z"));
    EXPECT_TRUE(secured.contains("mustUnderstand=\"1\""));
    const QByteArray shown = wssecurity::maskedEnvelope(secured);
    EXPECT_FALSE(shown.contains(kPassword.toUtf8()));
    // The element stays and its text is replaced, so a view still shows that a password was sent.
    EXPECT_EQ(elementText(shown, "Password"), QLatin1String(wssecurity::kMaskedPassword));
    EXPECT_EQ(elementText(shown, "Username"), QStringLiteral("alice"));
}

// One way to make secureEnvelope refuse: change() spoils otherwise good settings, and message is
// how the error must begin. change is a plain function pointer, so the lambdas capture nothing and
// get the credential files as a parameter.
struct Refusal {
    const char* name;
    QByteArray envelope;
    void (*change)(WsSecuritySettings&, const test::CredentialFiles&);
    const char* message;
};

TEST_F(SecurityHeaderTest, WhatCannotBeSecuredIsToldSo) {
    const Refusal refusals[] = {
        {"NotAnEnvelope", "<Envelope/>", [](WsSecuritySettings&, const test::CredentialFiles&) {},
         "The request is no SOAP 1.1 envelope"},
        {"NotXml", "<<", [](WsSecuritySettings&, const test::CredentialFiles&) {},
         "The request is no SOAP 1.1 envelope"},
        {"EncryptedKeyWithoutPassword", kEnvelope,
         [](WsSecuritySettings& s, const test::CredentialFiles& f) {
             // keyPassword stays unset. The last test uses the same key file with its password and
             // succeeds.
             s.keyFile = f.path("client-encrypted.key");
         },
         "Could not load the signing key"},
        {"NoCertificate", kEnvelope,
         [](WsSecuritySettings& s, const test::CredentialFiles& f) {
             // The file exists but holds a key, so this refusal is about the content and not about
             // a missing file.
             s.certificateFile = f.path("client.key");
         },
         "Could not load the signing certificate"},
        {"LongTimestamp", kEnvelope,
         [](WsSecuritySettings& s, const test::CredentialFiles&) { s.timestampSeconds = 86401; },
         "The time stamp's lifetime must be from 1 to 86400 seconds"},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Made anew for each case, so one case's change does not reach the next.
        WsSecuritySettings settings = signing();
        refusal.change(settings, *files_);
        try {
            wssecurity::secureEnvelope(refusal.envelope, settings);
            // ADD_FAILURE does not return as FAIL would, so the remaining cases still run.
            ADD_FAILURE() << "secured";
        } catch (const wssecurity::WsSecurityError& e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(refusal.message))) << e.message().toStdString();
        }
    }
}

TEST_F(SecurityHeaderTest, AnEncryptedSigningKeyWithItsPasswordSigns) {
    WsSecuritySettings settings = signing();
    settings.keyFile = files_->path("client-encrypted.key");
    settings.keyPassword = QStringLiteral("pem-pass");
    EXPECT_EQ(verify(wssecurity::secureEnvelope(kEnvelope, settings)).first, 0);
}

} // namespace
