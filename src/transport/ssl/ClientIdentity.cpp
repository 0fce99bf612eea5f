/*
 * Turns the files named in a client certificate setting into a certificate, its private key and a
 * chain, held by one object until an OpenSSL context takes them over. The constructor reads the
 * file, picks the PEM or the PKCS#12 reader by its content, then checks that the key fits the
 * certificate and that its dates hold, so useIn and subject work on an object that has passed
 * these checks. OpenSSL's error queue is shared by the steps and is emptied between them, so that
 * the leftovers of one step are not told as the reason of another.
 */
#include "transport/ssl/ClientIdentity.h"

#include "transport/ssl/OpenSslCalls.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cstring>

namespace qev::transport {

namespace {

// A password held for OpenSSL's callback, wiped when it goes.
class PasswordBytes {
public:
    explicit PasswordBytes(const QString& password) : bytes_(password.toUtf8()) {}
    ~PasswordBytes() { std::fill(bytes_.begin(), bytes_.end(), '\0'); }
    // A copy would share the bytes; wiping one object would then detach its array and leave the
    // other's characters as they were.
    PasswordBytes(const PasswordBytes&) = delete;
    PasswordBytes& operator=(const PasswordBytes&) = delete;

    bool isEmpty() const { return bytes_.isEmpty(); }
    const char* data() const { return bytes_.constData(); }
    // Points to the byte array, not to its characters, because passwordCallback casts it back to a
    // QByteArray. It must not be used after this object is gone.
    void* callbackData() { return &bytes_; }

private:
    QByteArray bytes_;
};

// Copies the password into OpenSSL's buffer and returns the number of bytes, without a closing
// zero. Without a password it returns -1, so an encrypted key fails to load instead of being tried
// with an empty one. A password longer than the buffer is cut: ten bytes with a size of 4 give
// four bytes.
int passwordCallback(char* buffer, int size, int /*rwflag*/, void* user) {
    const auto* password = static_cast<const QByteArray*>(user);
    if (!password || password->isEmpty() || size <= 0)
        return -1;
    const int n = std::min(size, static_cast<int>(password->size()));
    std::memcpy(buffer, password->constData(), static_cast<std::size_t>(n));
    return n;
}

struct BioFree {
    void operator()(ossl::BIO* bio) const { QEV_OSSL(BIO_free)(bio); }
};
struct Pkcs12Free {
    void operator()(ossl::PKCS12* p12) const { QEV_OSSL(PKCS12_free)(p12); }
};

// The BIO reads the caller's bytes in place and keeps no copy, so the byte array has to outlive
// it.
std::unique_ptr<ossl::BIO, BioFree> memoryBio(const QByteArray& bytes) {
    std::unique_ptr<ossl::BIO, BioFree> bio(
        QEV_OSSL(BIO_new_mem_buf)(bytes.constData(), static_cast<int>(bytes.size())));
    if (!bio)
        throw ENxOSSLContextError(QStringLiteral("Could not read a certificate: out of memory."));
    return bio;
}

QByteArray readWhole(const QString& file, const QString& what) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw ENxOSSLContextError(
            QStringLiteral("Could not load the %1 %2. %3").arg(what, file, in.errorString()));
    return in.readAll();
}

// The marker may stand anywhere, so text before the first PEM block does no harm. Whatever lacks
// it is tried as PKCS#12.
bool isPem(const QByteArray& bytes) {
    return bytes.contains("-----BEGIN ");
}

QString timeText(const ossl::ASN1_TIME* time) {
    std::tm parts{};
    if (!time || QEV_OSSL(ASN1_TIME_to_tm)(time, &parts) != 1)
        return QStringLiteral("(an unreadable date)");
    // A std::tm counts years from 1900 and months from 0, so tm_year 130 with tm_mon 0 is January
    // 2030.
    const QDateTime at(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                       QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC);
    return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss 'UTC'"));
}

// Taking the errors empties the queue, so this has to run before clearOpenSslErrors or the reason
// is lost.
QString withReason(const QString& text) {
    const QString reason = takeOpenSslErrors();
    return reason.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, reason);
}

} // namespace

void ClientIdentity::CertificateFree::operator()(ossl::X509* certificate) const {
    QEV_OSSL(X509_free)(certificate);
}

void ClientIdentity::KeyFree::operator()(ossl::EVP_PKEY* key) const {
    QEV_OSSL(EVP_PKEY_free)(key);
}

ClientIdentity::ClientIdentity(const http::ClientCertificate& certificate) {
    clearOpenSslErrors();
    const QByteArray bytes = readWhole(certificate.file, QStringLiteral("certificate"));
    if (isPem(bytes))
        readPem(certificate, bytes);
    else
        readPkcs12(certificate, bytes);
    checkKeyAndDates(certificate);
    clearOpenSslErrors();
}

ClientIdentity::~ClientIdentity() = default;

void ClientIdentity::readPem(const http::ClientCertificate& certificate, const QByteArray& bytes) {
    {
        const auto bio = memoryBio(bytes);
        // The first certificate in the file is taken as the client's own; those after it become
        // the chain in file order. Blocks of other kinds, such as a private key between them, are
        // skipped by OpenSSL.
        certificate_.reset(QEV_OSSL(PEM_read_bio_X509)(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate_)
            throw ENxOSSLContextError(
                QStringLiteral("Could not load the certificate %1. It holds no certificate in PEM form.")
                    .arg(certificate.file));
        while (ossl::X509* next = QEV_OSSL(PEM_read_bio_X509)(bio.get(), nullptr, nullptr, nullptr))
            chain_.emplace_back(next);
        clearOpenSslErrors(); // the end of the file is queued as an error
    }

    // Without a key file of its own, the key is looked for in the certificate file, whose bytes
    // are already in memory.
    const QString keyFile = certificate.keyFile.isEmpty() ? certificate.file : certificate.keyFile;
    const QByteArray keyBytes =
        certificate.keyFile.isEmpty() ? bytes : readWhole(keyFile, QStringLiteral("private key"));
    // This ending is common to plain, RSA and encrypted key headers. Testing for it first lets the
    // message tell a missing key from one that cannot be read.
    if (!keyBytes.contains("PRIVATE KEY-----")) {
        if (certificate.keyFile.isEmpty())
            throw ENxOSSLContextError(
                QStringLiteral("Could not load the private key of the certificate %1. The file holds no "
                               "private key; name the key's file as well.")
                    .arg(certificate.file));
        throw ENxOSSLContextError(
            QStringLiteral("Could not load the private key %1. It holds no private key in PEM form.")
                .arg(keyFile));
    }
    PasswordBytes password(certificate.password);
    const auto bio = memoryBio(keyBytes);
    // The callback is passed even when there is no password: without one OpenSSL would ask for it
    // on the terminal and hold up the process.
    key_.reset(
        QEV_OSSL(PEM_read_bio_PrivateKey)(bio.get(), nullptr, &passwordCallback, password.callbackData()));
    if (key_)
        return;
    // Matches both the header of an encrypted PKCS#8 key and the Proc-Type line of the older PEM
    // form.
    const bool encrypted = keyBytes.contains("ENCRYPTED");
    if (encrypted && password.isEmpty()) {
        clearOpenSslErrors();
        throw ENxOSSLContextError(
            QStringLiteral(
                "Could not load the private key %1. It is protected by a password, and none was given.")
                .arg(keyFile));
    }
    if (encrypted) {
        clearOpenSslErrors();
        throw ENxOSSLContextError(
            QStringLiteral("Could not load the private key %1. Its password is wrong.").arg(keyFile));
    }
    throw ENxOSSLContextError(withReason(QStringLiteral("Could not load the private key %1.").arg(keyFile)));
}

void ClientIdentity::readPkcs12(const http::ClientCertificate& certificate, const QByteArray& bytes) {
    const auto bio = memoryBio(bytes);
    std::unique_ptr<ossl::PKCS12, Pkcs12Free> p12(QEV_OSSL(d2i_PKCS12_bio)(bio.get(), nullptr));
    if (!p12) {
        clearOpenSslErrors();
        throw ENxOSSLContextError(
            QStringLiteral(
                "Could not load the certificate %1. It holds no certificate in PEM or PKCS#12 form.")
                .arg(certificate.file));
    }
    PasswordBytes password(certificate.password);
    // No password can be stored in two ways in PKCS#12, as none at all or as an empty string, so
    // both are tried; the length -1 lets OpenSSL measure the given one. The result only chooses
    // the message further down, parsing goes ahead either way.
    const auto verifyMac = QEV_OSSL(PKCS12_verify_mac);
    const bool macMatches = password.isEmpty()
                                ? verifyMac(p12.get(), nullptr, 0) == 1 || verifyMac(p12.get(), "", 0) == 1
                                : verifyMac(p12.get(), password.data(), -1) == 1;
    clearOpenSslErrors();
    ossl::EVP_PKEY* key = nullptr;
    ossl::X509* cert = nullptr;
    ossl::OPENSSL_STACK* others = nullptr;
    const int parsed = QEV_OSSL(PKCS12_parse)(p12.get(), password.isEmpty() ? nullptr : password.data(), &key,
                                              &cert, &others);
    // The parsed key and certificate belong to the caller, so they go to their owners before
    // anything below can throw.
    key_.reset(key);
    certificate_.reset(cert);
    if (others) {
        const int count = QEV_OSSL(OPENSSL_sk_num)(others);
        for (int i = 0; i < count; ++i)
            chain_.emplace_back(static_cast<ossl::X509*>(QEV_OSSL(OPENSSL_sk_value)(others, i)));
        // Frees only the stack. Its certificates now belong to chain_ and would be freed twice if
        // they went with it.
        QEV_OSSL(OPENSSL_sk_free)(others);
    }
    // A parse can succeed for a file without a key or a certificate, so both are asked for as
    // well.
    if (parsed == 1 && certificate_ && key_)
        return;
    // A password that does not match comes first, because it also makes the parse fail and is the
    // more useful thing to tell.
    if (!macMatches) {
        clearOpenSslErrors();
        throw ENxOSSLContextError(
            password.isEmpty()
                ? QStringLiteral("Could not load the certificate %1. It is protected by a password, and none "
                                 "was given.")
                      .arg(certificate.file)
                : QStringLiteral("Could not load the certificate %1. Its password is wrong.")
                      .arg(certificate.file));
    }
    if (parsed == 1 && !key_)
        throw ENxOSSLContextError(
            QStringLiteral("Could not load the certificate %1. It holds no private key.")
                .arg(certificate.file));
    throw ENxOSSLContextError(
        withReason(QStringLiteral("Could not load the certificate %1.").arg(certificate.file)));
}

// Runs after either reader, when certificate_ and key_ are both set. The match is tested before
// the dates, so a wrong key file is told even for an expired certificate.
void ClientIdentity::checkKeyAndDates(const http::ClientCertificate& certificate) const {
    if (QEV_OSSL(X509_check_private_key)(certificate_.get(), key_.get()) != 1) {
        clearOpenSslErrors();
        const QString keyFile = certificate.keyFile.isEmpty() ? certificate.file : certificate.keyFile;
        throw ENxOSSLContextError(
            QStringLiteral("Could not load the private key %1. It does not belong to the "
                           "certificate %2.")
                .arg(keyFile, certificate.file));
    }
    const ossl::ASN1_TIME* notBefore = QEV_OSSL(X509_get_notBefore_nx)(certificate_.get());
    const ossl::ASN1_TIME* notAfter = QEV_OSSL(X509_get_notAfter_nx)(certificate_.get());
    const auto compare = QEV_OSSL(X509_cmp_current_time);
    // X509_cmp_current_time gives -1 for a time that is past, 1 for one to come and 0 for one it
    // cannot read. Counting 0 as a failure here and below refuses a certificate with an unreadable
    // date.
    if (notBefore && compare(notBefore) >= 0)
        throw ENxOSSLContextError(
            QStringLiteral("The client certificate %1 is not valid yet: it is valid from %2.")
                .arg(certificate.file, timeText(notBefore)));
    if (notAfter && compare(notAfter) <= 0)
        throw ENxOSSLContextError(
            QStringLiteral("The client certificate %1 is no longer valid: it expired on %2.")
                .arg(certificate.file, timeText(notAfter)));
}

// The context takes references of its own, so this object may go afterwards. The certificate comes
// first: the chain links are added to the certificate currently set, and the key is compared with
// it.
void ClientIdentity::useIn(ossl::SSL_CTX* context) const {
    clearOpenSslErrors();
    if (QEV_OSSL(SSL_CTX_use_certificate)(context, certificate_.get()) != 1)
        throw ENxOSSLContextError(
            withReason(QStringLiteral("Could not use the client certificate %1.").arg(subject())));
    for (const Certificate& link : chain_) {
        // The argument 1 asks OpenSSL to add a reference for the context; with 0 it would take
        // over ours, and chain_ would free the link a second time.
        if (QEV_OSSL(SSL_CTX_ctrl)(context, ossl::kSslCtrlChainCert, 1, link.get()) != 1)
            throw ENxOSSLContextError(withReason(
                QStringLiteral("Could not use the chain of the client certificate %1.").arg(subject())));
    }
    if (QEV_OSSL(SSL_CTX_use_PrivateKey)(context, key_.get()) != 1)
        throw ENxOSSLContextError(withReason(
            QStringLiteral("Could not use the private key of the client certificate %1.").arg(subject())));
}

QString ClientIdentity::subject() const {
    char text[512] = {};
    // OpenSSL cuts a longer subject to fit, leaving at most 511 characters and the closing zero.
    QEV_OSSL(X509_NAME_oneline)(QEV_OSSL(X509_get_subject_name)(certificate_.get()), text, sizeof text);
    return QString::fromUtf8(text);
}

void checkClientCertificate(const http::ClientCertificate& certificate) {
    if (!certificate.isSet())
        return;
    if (!loadSslLibrariesQuietly())
        throw ENxOSSLCouldNotLoadSSLLibrary();
    // Only the constructor's checks are wanted; the identity is dropped at once.
    const ClientIdentity identity(certificate);
}

} // namespace qev::transport
