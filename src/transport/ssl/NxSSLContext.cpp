/*
 * Starts the OpenSSL libraries when they are not running and builds an SSL_CTX from the SSL
 * options. The constructor does the start under a mutex shared by the process, so a context object
 * that exists has libraries to call. A later open fills a fresh SSL_CTX setting by setting and
 * stores it only when the last one has been accepted, so after a failure isOpen is false and
 * handle is null.
 */
#include "transport/ssl/NxSSLContext.h"

#include "platform/core/Prompter.h"
#include "transport/ssl/ClientIdentity.h"
#include "transport/ssl/OpenSslCalls.h"

#include <QFile>
#include <mutex>

namespace qev::transport {

namespace {

// The libraries are loaded first, since that fills the table the rest calls through. An entry
// missing from the table for SSL_library_init counts as a failed start, while missing error
// strings are passed over.
bool startLibrary() {
    if (!LoadSSLLibraries())
        return false;
    const auto& t = openSsl();
    seedRandomFromScreen();
    if (t.SSL_load_error_strings)
        t.SSL_load_error_strings();
    // OpenSSL guards itself since 1.1; no locks of ours are needed.
    return t.SSL_library_init && t.SSL_library_init() > 0;
}

// Joins one OpenSSL bit for each flag set; an empty set leaves kSslVerifyNone. OpenSSL heeds the
// other two bits only together with the peer bit, and only on a server.
int verifyBits(SslVerifyModes modes) {
    int bits = ossl::kSslVerifyNone;
    if (modes.testFlag(sslvrfPeer))
        bits |= ossl::kSslVerifyPeer;
    if (modes.testFlag(sslvrfFailIfNoPeerCert))
        bits |= ossl::kSslVerifyFailIfNoPeerCert;
    if (modes.testFlag(sslvrfClientOnce))
        bits |= ossl::kSslVerifyClientOnce;
    return bits;
}

QString withReason(const QString& text) {
    const QString reason = takeOpenSslErrors();
    return reason.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, reason);
}

} // namespace

void NxSSLContext::ContextFree::operator()(ossl::SSL_CTX* context) const {
    if (openSsl().SSL_CTX_free)
        openSsl().SSL_CTX_free(context);
}

NxSSLContext::NxSSLContext() {
    // Calls on several threads start the libraries once, one after the other.
    std::lock_guard lock(openSslStartMutex());
    // A start is also due when the libraries were unloaded since: the table would point nowhere.
    if (sslLibraryUseCount() <= 0 || sslLibraryHandle() == 0 || cryptoLibraryHandle() == 0) {
        // The throw leaves the use count as it was, so when it was zero the next context tries the
        // start again.
        if (!startLibrary()) {
            Prompter::current().showMessage(QStringLiteral("#9 - SSLOpen"));
            throw ENxOSSLCouldNotLoadSSLLibrary();
        }
    }
    // Counts contexts made, not contexts alive: the destructor does not lower it, so the libraries
    // stay started when the last context goes.
    ++sslLibraryUseCount();
}

NxSSLContext::~NxSSLContext() = default;

void NxSSLContext::open(const SSLOptions& options, SslMode mode) {
    // The old context goes first, so a failed open does not leave one with earlier settings in
    // use. SSL objects made from it hold their own reference.
    context_.reset();
    mode_ = mode == sslmUnassigned ? sslmClient : mode;
    clearOpenSslErrors();

    // Every method value is served by the version-flexible method with TLS 1.2 as the floor.
    const ossl::SSL_METHOD* method = nullptr;
    switch (mode_) {
    case sslmServer:
        method = QEV_OSSL(SSLv23_server_method)();
        break;
    case sslmBoth:
        method = QEV_OSSL(SSLv23_method)();
        break;
    default:
        method = QEV_OSSL(SSLv23_client_method)();
        break;
    }
    std::unique_ptr<ossl::SSL_CTX, ContextFree> context(QEV_OSSL(SSL_CTX_new)(method));
    if (!context)
        throw ENxOSSLContextError(withReason(QStringLiteral("Could not create the SSL context.")));
    if (QEV_OSSL(SSL_CTX_ctrl)(context.get(), ossl::kSslCtrlSetMinProtoVersion, ossl::kTls12Version,
                               nullptr) <= 0)
        throw ENxOSSLContextError(withReason(QStringLiteral("Could not require TLS 1.2 or newer.")));

    verifyMode_ = options.verifyMode;
    // Without a callback OpenSSL's own verdict on the chain stands. A depth of 0 or less leaves
    // its default limit alone.
    QEV_OSSL(SSL_CTX_set_verify)(context.get(), verifyBits(options.verifyMode), nullptr);
    // OpenSSL counts the certificates between the peer's and the trusted root; ours counts the
    // root too, so 1 means a server certificate signed directly by a trusted root.
    if (options.verifyDepth > 0)
        QEV_OSSL(SSL_CTX_set_verify_depth)(context.get(), options.verifyDepth - 1);

    if (!options.rootCertFile.isEmpty()) {
        const QByteArray file = QFile::encodeName(options.rootCertFile);
        if (QEV_OSSL(SSL_CTX_load_verify_locations)(context.get(), file.constData(), nullptr) <= 0) {
            // This error carries no reason text, so the queue is emptied here rather than left for
            // the next message.
            clearOpenSslErrors();
            throw ENxOSSLRootCertificateError();
        }
    }
    if (!options.verifyDirs.isEmpty()) {
        const QByteArray dirs = QFile::encodeName(options.verifyDirs);
        if (QEV_OSSL(SSL_CTX_load_verify_locations)(context.get(), nullptr, dirs.constData()) <= 0)
            throw ENxOSSLContextError(withReason(
                QStringLiteral("Could not use the certificate folders %1.").arg(options.verifyDirs)));
    }
    // This list governs the suites up to TLS 1.2; OpenSSL keeps those of TLS 1.3 in a separate
    // setting.
    if (!options.cipherList.isEmpty()) {
        const QByteArray ciphers = options.cipherList.toLatin1();
        if (QEV_OSSL(SSL_CTX_set_cipher_list)(context.get(), ciphers.constData()) <= 0)
            throw ENxOSSLContextError(
                withReason(QStringLiteral("The cipher list %1 was refused.").arg(options.cipherList)));
    }
    // Loading adds to the authorities already in the context, so these count beside those of the
    // root file and the folders.
    if (!options.extraRootFile.isEmpty()) {
        const QByteArray file = QFile::encodeName(options.extraRootFile);
        if (QEV_OSSL(SSL_CTX_load_verify_locations)(context.get(), file.constData(), nullptr) <= 0)
            throw ENxOSSLContextError(
                withReason(QStringLiteral("Could not load the certificate authorities of %1.")
                               .arg(options.extraRootFile)));
    }
    if (!options.certFile.isEmpty()) {
        // The temporary reads and checks the files, and the context keeps its own references once
        // useIn returns. An empty key file means the key lies in the certificate file.
        ClientIdentity(http::ClientCertificate{options.certFile, options.keyFile, options.certPassword})
            .useIn(context.get());
    } else if (!options.keyFile.isEmpty()) {
        // A key without a certificate file is read by OpenSSL directly, in PEM form only and
        // without the checks of ClientIdentity.
        const QByteArray file = QFile::encodeName(options.keyFile);
        if (QEV_OSSL(SSL_CTX_use_PrivateKey_file)(context.get(), file.constData(), ossl::kSslFiletypePem) <=
            0)
            throw ENxOSSLContextError(
                withReason(QStringLiteral("Could not load the private key %1.").arg(options.keyFile)));
    }
    context_ = std::move(context);
}

} // namespace qev::transport
