/*
 * Puts a WS-Security header into a SOAP 1.1 envelope and masks a plain-text password in an
 * envelope so secured. secureEnvelope() parses the envelope, places Security first in the Header
 * and fills it in order: Timestamp, UsernameToken, then certificate token and signature. The
 * signature comes last because it digests elements that must be complete by then, found through
 * the IDs that setId() registers. Started xmlsec and one cached signing key are shared by the
 * whole process, guarded by a once flag and a mutex. Failures are thrown as WsSecurityError.
 */
#include "wssecurity/SecurityHeader.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <memory>
#include <mutex>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keys.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>

namespace qev::wssecurity {

namespace {

const xmlChar* const kSoapNs = BAD_CAST "http://schemas.xmlsoap.org/soap/envelope/";
const xmlChar* const kWsseNs =
    BAD_CAST "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd";
const xmlChar* const kWsuNs =
    BAD_CAST "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd";
const char* const kPasswordText =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
const char* const kPasswordDigest =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
const char* const kBase64Binary =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0#Base64Binary";
const char* const kX509v3 =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-x509-token-profile-1.0#X509v3";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct SignContextFree {
    void operator()(xmlSecDSigCtx* context) const { xmlSecDSigCtxDestroy(context); }
};

// xmlsec and its OpenSSL back end, started once for the process.
void startXmlSec() {
    static std::once_flag started;
    static bool ok = false;
    // The start-up is tried once. If it fails, the flag still counts as done, so later calls skip
    // the attempt and throw the same error from the stored result.
    std::call_once(started, [] {
        ok = xmlSecInit() >= 0 && xmlSecCheckVersion() == 1 && xmlSecCryptoAppInit(nullptr) >= 0 &&
             xmlSecCryptoInit() >= 0;
        // Failures reach the caller as messages of ours, not as lines on standard error.
        xmlSecErrorsDefaultCallbackEnableOutput(0);
    });
    if (!ok)
        throw WsSecurityError(
            QStringLiteral("The XML security library (xmlsec with OpenSSL) cannot be started"));
}

QString timeText(const QDateTime& at) {
    // Converted to UTC first, since the Z is literal text: 14:00:00.500 at two hours ahead of UTC
    // becomes 12:00:00.500Z.
    return at.toUTC().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzzZ"));
}

xmlNode* child(xmlNode* parent, const char* name, const xmlChar* ns, const QString& text = {}) {
    // Looks up the prefix from the parent through its ancestors, so the namespace has to be
    // declared there already. If it were not, libxml2 would give the new element its parent's
    // namespace.
    xmlNs* space = xmlSearchNsByHref(parent->doc, parent, ns);
    xmlNode* node = xmlNewChild(parent, space, BAD_CAST name, nullptr);
    // The text is added apart from xmlNewChild(), whose content argument is read for entity
    // references. Here it is raw, so a password such as a&b is kept and escaped on output.
    if (!text.isEmpty())
        xmlNodeAddContent(node, BAD_CAST text.toUtf8().constData());
    return node;
}

// A wsu:Id the signature refers to, registered as an ID so that xmlsec finds it by "#id".
void setId(xmlNode* node, const char* id) {
    // Body lies outside Security, where the wsu prefix is declared, so the prefix may have to be
    // declared on the node itself.
    xmlNs* wsu = xmlSearchNsByHref(node->doc, node, kWsuNs);
    if (!wsu)
        wsu = xmlNewNs(node, kWsuNs, BAD_CAST "wsu");
    xmlAttr* attribute = xmlSetNsProp(node, wsu, BAD_CAST "Id", BAD_CAST id);
    xmlAddID(nullptr, node->doc, BAD_CAST id, attribute);
}

// Looks at direct children only, so a Body nested deeper in the content is not taken for the
// envelope's. Text and comments are passed over, and a null parent gives null.
xmlNode* firstElement(xmlNode* parent, const char* localName, const xmlChar* ns) {
    for (xmlNode* node = parent ? parent->children : nullptr; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST localName) && node->ns &&
            xmlStrEqual(node->ns->href, ns))
            return node;
    }
    return nullptr;
}

// OpenSSL's password callback for a key given no password: none, instead of a prompt on the terminal.
int noPassword(char* /*buffer*/, int /*size*/, int /*rwflag*/, void* /*user*/) {
    // An encrypted key then fails to load, and signingKey() reports that its password is needed.
    return 0;
}

// The certificate of a PEM file as the Base64 of its DER form: the PEM body itself.
QByteArray certificateBase64(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw WsSecurityError(
            QStringLiteral("Could not load the signing certificate %1. %2").arg(file, in.errorString()));
    const QString text = QString::fromLatin1(in.readAll());
    // The captured part cannot contain a hyphen, so a file with several certificates yields the
    // first one rather than a run across all of them.
    static const QRegularExpression body(
        QStringLiteral("-----BEGIN CERTIFICATE-----([A-Za-z0-9+/=\\s]+)-----END CERTIFICATE-----"));
    const QRegularExpressionMatch match = body.match(text);
    if (!match.hasMatch())
        throw WsSecurityError(
            QStringLiteral("Could not load the signing certificate %1. It holds no certificate in PEM form.")
                .arg(file));
    // PEM breaks the Base64 into lines; the token carries it as one unbroken string.
    return match.captured(1).remove(QRegularExpression(QStringLiteral("\\s"))).toLatin1();
}

// Writes the password as text or as a digest. The digest is the Base64 of SHA-1 over nonce,
// creation time and password, in that order; the receiver repeats the sum, so Nonce and Created
// must be sent exactly as they were hashed.
void addUsernameToken(xmlNode* security, const WsSecuritySettings& settings, const QDateTime& now) {
    xmlNode* token = child(security, "UsernameToken", kWsseNs);
    setId(token, "UsernameToken-1");
    child(token, "Username", kWsseNs, settings.user);
    const QString created = timeText(now);
    if (!settings.digest) {
        xmlNode* password = child(token, "Password", kWsseNs, settings.password);
        xmlSetProp(password, BAD_CAST "Type", BAD_CAST kPasswordText);
        return;
    }
    QByteArray nonce(16, '\0');
    // Four 32-bit numbers fill the 16 bytes of the nonce; a change of its size has to change this
    // count too.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // The raw bytes are hashed, not the Base64 text that goes into the Nonce element.
    sha1.addData(nonce);
    sha1.addData(created.toUtf8());
    QByteArray password = settings.password.toUtf8();
    sha1.addData(password);
    // Overwrites this UTF-8 copy of the password once it has been hashed.
    std::fill(password.begin(), password.end(), '\0');
    xmlNode* digest = child(token, "Password", kWsseNs, QString::fromLatin1(sha1.result().toBase64()));
    xmlSetProp(digest, BAD_CAST "Type", BAD_CAST kPasswordDigest);
    xmlNode* nonceNode = child(token, "Nonce", kWsseNs, QString::fromLatin1(nonce.toBase64()));
    xmlSetProp(nonceNode, BAD_CAST "EncodingType", BAD_CAST kBase64Binary);
    child(token, "Created", kWsuNs, created);
}

struct KeyFree {
    void operator()(xmlSecKey* key) const { xmlSecKeyDestroy(key); }
};

// A copy of the signing key, read once per file as it stands (size and time of change) and
// password: reading a PEM key costs about as much as the signature itself.
xmlSecKey* signingKey(const WsSecuritySettings& settings) {
    static std::mutex mutex;
    struct Cached {
        QString file;
        QByteArray passwordHash;
        qint64 size = -1;
        QDateTime changed;
        std::unique_ptr<xmlSecKey, KeyFree> key;
    };
    static Cached cached;
    const QFileInfo info(settings.keyFile);
    // The cache compares a hash, so it need not keep the password itself.
    const QByteArray passwordHash =
        QCryptographicHash::hash(settings.keyPassword.toUtf8(), QCryptographicHash::Sha256);
    std::lock_guard lock(mutex);
    if (!cached.key || cached.file != settings.keyFile || cached.passwordHash != passwordHash ||
        cached.size != info.size() || cached.changed != info.lastModified()) {
        // Emptied before loading, so a failed load leaves no key and the next call tries again.
        // The fields describing the key are filled in only after success.
        cached.key.reset();
        const QByteArray keyFile = QFile::encodeName(settings.keyFile);
        QByteArray keyPassword = settings.keyPassword.toUtf8();
        cached.key.reset(xmlSecCryptoAppKeyLoad(
            keyFile.constData(), xmlSecKeyDataFormatPem,
            keyPassword.isEmpty() ? nullptr : keyPassword.constData(),
            keyPassword.isEmpty() ? reinterpret_cast<void*>(&noPassword) : nullptr, nullptr));
        std::fill(keyPassword.begin(), keyPassword.end(), '\0');
        if (!cached.key)
            throw WsSecurityError(
                QStringLiteral(
                    "Could not load the signing key %1 (a PEM private key; its password when encrypted)")
                    .arg(settings.keyFile));
        cached.file = settings.keyFile;
        cached.passwordHash = passwordHash;
        cached.size = info.size();
        cached.changed = info.lastModified();
    }
    xmlSecKey* copy = xmlSecKeyDuplicate(cached.key.get());
    if (!copy)
        throw WsSecurityError(QStringLiteral("Could not use the signing key %1").arg(settings.keyFile));
    return copy;
}

void sign(xmlDoc* doc, xmlNode* security, xmlNode* body, xmlNode* timestamp,
          const WsSecuritySettings& settings) {
    startXmlSec();
    // Despite the variable's name this is already Base64 text, ready to be the token's content.
    const QByteArray der = certificateBase64(settings.certificateFile);
    xmlNode* token = child(security, "BinarySecurityToken", kWsseNs, QString::fromLatin1(der));
    xmlSetProp(token, BAD_CAST "EncodingType", BAD_CAST kBase64Binary);
    xmlSetProp(token, BAD_CAST "ValueType", BAD_CAST kX509v3);
    setId(token, "X509Token-1");
    setId(body, "Body-1");

    // The template holds empty digest and signature values, which xmlSecDSigCtxSign() fills in.
    // Exclusive canonicalisation keeps namespaces that are declared on outer elements but unused
    // in the signed part out of the digest.
    xmlNode* signature =
        xmlSecTmplSignatureCreate(doc, xmlSecTransformExclC14NId, xmlSecTransformRsaSha256Id, nullptr);
    if (!signature)
        throw WsSecurityError(QStringLiteral("Could not make the signature template"));
    // Linked in before KeyInfo is filled, because child() finds the wsse prefix by walking up to
    // Security.
    xmlAddChild(security, signature);
    const auto reference = [&](const char* uri) {
        xmlNode* ref = xmlSecTmplSignatureAddReference(signature, xmlSecTransformSha256Id, nullptr,
                                                       BAD_CAST uri, nullptr);
        if (!ref || !xmlSecTmplReferenceAddTransform(ref, xmlSecTransformExclC14NId))
            throw WsSecurityError(
                QStringLiteral("Could not make the signature's reference to %1").arg(QLatin1String(uri)));
    };
    // The fragment names must match the IDs given by setId(); a reference to an ID that is not
    // registered makes signing fail. The Timestamp is referenced only when there is one.
    reference("#Body-1");
    if (timestamp)
        reference("#Timestamp-1");
    // Points the receiver to the certificate in the BinarySecurityToken, whose public key checks
    // the signature.
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlNode* tokenReference = child(keyInfo, "SecurityTokenReference", kWsseNs);
    xmlNode* pointer = child(tokenReference, "Reference", kWsseNs);
    xmlSetProp(pointer, BAD_CAST "URI", BAD_CAST "#X509Token-1");
    xmlSetProp(pointer, BAD_CAST "ValueType", BAD_CAST kX509v3);

    std::unique_ptr<xmlSecDSigCtx, SignContextFree> context(xmlSecDSigCtxCreate(nullptr));
    if (!context)
        throw WsSecurityError(QStringLiteral("Could not start a signature"));
    // The context owns this key and destroys it with itself, which is why it is given a copy and
    // not the cached one.
    context->signKey = signingKey(settings);
    if (xmlSecDSigCtxSign(context.get(), signature) < 0)
        throw WsSecurityError(
            QStringLiteral("Could not sign the envelope with the key %1").arg(settings.keyFile));
}

} // namespace

// Without any setting the very same bytes are returned, unparsed. Otherwise the envelope is parsed
// and written anew, so its declaration and encoding may differ from the input. The caller supplies
// the time, which serves both the Timestamp and the UsernameToken.
QByteArray secureEnvelope(const QByteArray& envelope, const WsSecuritySettings& settings,
                          const QDateTime& now) {
    if (!settings.isSet())
        return envelope;
    // Zero passes this check and means that no Timestamp is written.
    if (settings.timestampSeconds < 0 || settings.timestampSeconds > kMaxTimestampSeconds)
        throw WsSecurityError(QStringLiteral("The time stamp's lifetime must be from 1 to %1 seconds, not %2")
                                  .arg(kMaxTimestampSeconds)
                                  .arg(settings.timestampSeconds));
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(envelope.constData(), static_cast<int>(envelope.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Text that is not well-formed gives no document, hence no root, and ends in the same error as
    // a wrong root element.
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !xmlStrEqual(root->name, BAD_CAST "Envelope") || !root->ns ||
        !xmlStrEqual(root->ns->href, kSoapNs))
        throw WsSecurityError(
            QStringLiteral("The request is no SOAP 1.1 envelope: no WS-Security header can go in"));
    xmlNode* body = firstElement(root, "Body", kSoapNs);
    if (!body)
        throw WsSecurityError(QStringLiteral("The envelope has no Body to sign"));
    xmlNode* header = firstElement(root, "Header", kSoapNs);
    if (!header) {
        header = xmlNewNode(root->ns, BAD_CAST "Header");
        // Header has to come before Body, so a missing one is made the first child of the
        // envelope.
        xmlAddPrevSibling(root->children ? root->children : body, header);
    }
    xmlNode* security = xmlNewNode(nullptr, BAD_CAST "Security");
    xmlNs* wsse = xmlNewNs(security, kWsseNs, BAD_CAST "wsse");
    xmlSetNs(security, wsse);
    xmlNewNs(security, kWsuNs, BAD_CAST "wsu");
    xmlSetNsProp(security, root->ns, BAD_CAST "mustUnderstand", BAD_CAST "1");
    // Goes ahead of headers already there, which are kept. It is linked in before its children are
    // made, so that they belong to the document in which setId() registers their IDs.
    if (header->children)
        xmlAddPrevSibling(header->children, security);
    else
        xmlAddChild(header, security);

    // Stays null without a lifetime, which tells sign() to leave out the second reference.
    xmlNode* timestamp = nullptr;
    if (settings.timestampSeconds > 0) {
        timestamp = child(security, "Timestamp", kWsuNs);
        setId(timestamp, "Timestamp-1");
        child(timestamp, "Created", kWsuNs, timeText(now));
        // With 300 seconds and Created 10:00:00.000Z this gives 10:05:00.000Z.
        child(timestamp, "Expires", kWsuNs, timeText(now.addSecs(settings.timestampSeconds)));
    }
    if (!settings.user.isEmpty())
        addUsernameToken(security, settings, now);
    if (settings.sign)
        sign(doc.get(), security, body, timestamp, settings);

    xmlChar* text = nullptr;
    int size = 0;
    // Written without indentation: white space added inside Body or Timestamp after signing would
    // change their digests. The bytes are copied into the result before libxml2's buffer is freed.
    xmlDocDumpMemoryEnc(doc.get(), &text, &size, "UTF-8");
    QByteArray out(reinterpret_cast<const char*>(text), size);
    xmlFree(text);
    return out;
}

QByteArray maskedEnvelope(const QByteArray& securedEnvelope) {
    // Only Password elements of the PasswordText type hold the password itself.
    static const QRegularExpression password(
        QStringLiteral("(<(\\w+:)?Password\\b[^>]*#PasswordText\"[^>]*>)[^<]*(</(\\w+:)?Password>)"));
    QString text = QString::fromUtf8(securedEnvelope);
    text.replace(password, QStringLiteral("\\1%1\\3").arg(QLatin1String(kMaskedPassword)));
    return text.toUtf8();
}

} // namespace qev::wssecurity
