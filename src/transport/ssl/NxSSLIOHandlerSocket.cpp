/*
 * Carries a client connection over a plain TCP socket and, when asked, puts TLS on top of it with
 * OpenSSL. Whether ssl_ is set decides the path: without it, read and write pass straight to the
 * socket. With it, each OpenSSL call is repeated after waiting for the socket until it succeeds,
 * fails or runs out of time. connect has to come before read and write, and close may be called
 * repeatedly. Failures are turned into messages that name the peer where possible, with a refused
 * client certificate explained in its own words.
 */
#include "transport/ssl/NxSSLIOHandlerSocket.h"

#include "platform/core/CallControl.h"
#include "platform/http/CertificateRefusal.h"
#include "platform/http/HttpException.h"
#include "transport/ssl/OpenSslCalls.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>

namespace qev::transport {

namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL writes to the socket with write(): a peer that has gone would raise SIGPIPE and end
// the process. Blocked for this thread while we are inside OpenSSL, and a SIGPIPE raised
// meanwhile is taken off again.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // Notes a SIGPIPE that was already waiting, so that the destructor does not swallow one
        // that has nothing to do with OpenSSL.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    }
    ~SigpipeBlock() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            // The signal is taken while still blocked; restoring the mask first would deliver it
            // and end the process. The zero timeout keeps sigtimedwait from waiting.
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec none{};
                sigtimedwait(&pipe_, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t pipe_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

// A fixed end for a whole run of waits, so that repeated short waits cannot stretch the limit.
// With 500 ms and 200 ms gone, remaining gives 300. A limit of 0 or less means no limit.
class Deadline {
public:
    explicit Deadline(int limitMs)
        : limited_(limitMs > 0), end_(Clock::now() + std::chrono::milliseconds(limitMs)) {}
    // Milliseconds left for poll: -1 without limit, 0 when over.
    int remaining() const {
        if (!limited_)
            return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        // The cast drops fractions, so less than one millisecond left already counts as over. A
        // negative rest must not reach poll, which would take it as no limit.
        return left > 0 ? static_cast<int>(left) : 0;
    }

private:
    bool limited_;
    Clock::time_point end_;
};

// Waits until the socket is ready for what OpenSSL asked; false when the time is up. A call
// given up meanwhile ends the wait with CallCancelled.
bool waitForSocket(int fd, int sslError, const Deadline& deadline) {
    // The direction follows what OpenSSL wants, not what the caller is doing: a write may have to
    // wait for incoming data, and a read for room to send.
    const short events = sslError == ossl::kSslErrorWantWrite ? POLLOUT : POLLIN;
    const int left = deadline.remaining();
    if (left == 0)
        return false;
    try {
        return waitForDescriptor(fd, events, left);
    } catch (const CallCancelled&) {
        // Passed on as it is, so that the handler below cannot turn a cancelled call into a
        // connection error.
        throw;
    } catch (const Exception& e) {
        throw ENxOSSLConnectionError(e.message());
    }
}

bool wantsIo(int sslError) {
    return sslError == ossl::kSslErrorWantRead || sslError == ossl::kSslErrorWantWrite;
}

// OpenSSL takes lengths as int. A larger size is capped at INT_MAX, and the write loop sends the
// rest in later rounds.
int chunkOf(std::size_t size) {
    return size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

// Takes the brackets off an IPv6 address as written in a URL: [::1] has five characters, and the
// middle three give ::1.
QString bareHost(const QString& host) {
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return host.mid(1, host.size() - 2);
    return host;
}

// Called by OpenSSL when the server asks for a client certificate and the context has none.
int noteCertificateRequest(ossl::SSL* ssl, ossl::X509** /*certificate*/, ossl::EVP_PKEY** /*key*/) {
    if (auto* requested = static_cast<bool*>(sslAppData(ssl)))
        *requested = true;
    // Zero tells OpenSSL there is no certificate to send, and the handshake goes on without one.
    // The flag set above later helps to explain a refusal by the server.
    return 0;
}

// The 16 bytes hold an IPv6 address, the larger of the two; only the return value matters, the
// parsed address is dropped.
bool isAddressLiteral(const QByteArray& host) {
    unsigned char address[16];
    return ::inet_pton(AF_INET, host.constData(), address) == 1 ||
           ::inet_pton(AF_INET6, host.constData(), address) == 1;
}

} // namespace

void NxSSLIOHandlerSocket::SslFree::operator()(ossl::SSL* ssl) const {
    if (openSsl().SSL_free)
        openSsl().SSL_free(ssl);
}

NxSSLIOHandlerSocket::NxSSLIOHandlerSocket() = default;

NxSSLIOHandlerSocket::~NxSSLIOHandlerSocket() {
    close();
}

void NxSSLIOHandlerSocket::connect(const QString& host, quint16 port, bool secure, int connectTimeoutMs) {
    close();
    if (!secure) {
        // Here ssl_ stays null after the close above, which is what makes read and write use the
        // socket directly.
        socket_.connect(host, port, false, connectTimeoutMs);
        return;
    }
    if (!context_)
        context_ = std::make_unique<NxSSLContext>();
    // Opened anew for each connection, so changed options take effect, and before the socket
    // connects, so a bad certificate or cipher setting fails without reaching the server.
    context_->open(options_, options_.mode);
    // The socket is told false because TLS is added here and not by the socket itself.
    socket_.connect(host, port, false, connectTimeoutMs);
    peer_ = QStringLiteral("%1:%2").arg(host).arg(port);
    // The first positive value bounds the handshake: with a read timeout of 0 and a connect
    // timeout of 5000 it may take 5000 ms.
    const int limit = readTimeoutMs_ > 0     ? readTimeoutMs_
                      : connectTimeoutMs > 0 ? connectTimeoutMs
                                             : http::SocketIOHandler::kDefaultConnectTimeoutMs;
    try {
        startTls(host, limit);
    } catch (...) {
        // Ends the half-made TLS state and the socket, so the object is ready for another connect.
        close();
        throw;
    }
}

void NxSSLIOHandlerSocket::startTls(const QString& host, int limitMs) {
    SigpipeBlock sigpipe;
    clearOpenSslErrors();
    ssl_.reset(QEV_OSSL(SSL_new)(context_->handle()));
    if (!ssl_)
        throw ENxOSSLConnectionError(
            QStringLiteral("Could not create an SSL connection: %1").arg(takeOpenSslErrors()));
    ossl::SSL* ssl = ssl_.get();
    certificateRequested_ = false;
    // Only when no certificate is configured does it help to know that the server asked for one.
    // The callback belongs to the context, the flag to this connection, so the flag's address
    // travels with the SSL object.
    if (options_.certFile.isEmpty() && openSsl().SSL_CTX_set_client_cert_cb) {
        openSsl().SSL_CTX_set_client_cert_cb(context_->handle(), &noteCertificateRequest);
        setSslAppData(ssl, &certificateRequested_);
    }
    if (QEV_OSSL(SSL_set_fd)(ssl, socket_.fd()) != 1)
        throw ENxOSSLConnectionError(
            QStringLiteral("Could not attach the socket: %1").arg(takeOpenSslErrors()));

    // Names get server name indication and a DNS name check; addresses are matched as addresses.
    const QString bare = bareHost(host);
    const QByteArray name = bare.toUtf8();
    const bool isAddress = isAddressLiteral(name);
    if (!isAddress) {
        if (QEV_OSSL(SSL_ctrl)(ssl, ossl::kSslCtrlSetTlsextHostname, ossl::kTlsextNametypeHostName,
                               const_cast<char*>(name.constData())) != 1)
            throw ENxOSSLConnectionError(QStringLiteral("Could not set the server name %1.").arg(bare));
        // Chain verification alone accepts a trusted certificate issued for a different host; this
        // makes the name part of the verification.
        if (QEV_OSSL(SSL_set1_host)(ssl, name.constData()) != 1)
            throw ENxOSSLConnectionError(
                QStringLiteral("Could not set the expected host name %1.").arg(bare));
    } else if (QEV_OSSL(X509_VERIFY_PARAM_set1_ip_asc)(QEV_OSSL(SSL_get0_param)(ssl), name.constData()) !=
               1) {
        throw ENxOSSLConnectionError(QStringLiteral("Could not set the expected address %1.").arg(bare));
    }

    QEV_OSSL(SSL_set_connect_state)(ssl);
    const auto connectCall = QEV_OSSL(SSL_connect);
    const auto errorOf = QEV_OSSL(SSL_get_error);
    // One deadline covers the whole handshake, however many rounds it takes.
    const Deadline deadline(limitMs);
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, so a leftover entry would make a
        // simple wish to wait look like a fatal error.
        clearOpenSslErrors();
        const int result = connectCall(ssl);
        if (result == 1) {
            // Only a finished handshake allows a close_notify on closing; OpenSSL must not be
            // asked for a shutdown before that.
            shutdownAllowed_ = true;
            return;
        }
        const int sslError = errorOf(ssl, result);
        // failHandshake always throws, so the wait below is reached only when OpenSSL wants to
        // read or write.
        if (!wantsIo(sslError))
            failHandshake(result, sslError);
        if (!waitForSocket(socket_.fd(), sslError, deadline))
            throw ENxOSSLConnectionError(
                QStringLiteral("The TLS handshake with %1 timed out after %2 ms").arg(peer_).arg(limitMs));
    }
}

// Goes from the most telling cause to the least: our refusal of the server's certificate, the
// server's refusal of ours, the queued errors, a closed connection, the system error and last the
// bare SSL error number.
void NxSSLIOHandlerSocket::failHandshake(int result, int sslError) {
    const auto& t = openSsl();
    // Saved before the calls below, which may change errno.
    const int savedErrno = errno;
    const long verifyResult =
        t.SSL_get_verify_result ? t.SSL_get_verify_result(ssl_.get()) : ossl::kX509VerifyOk;
    const QString queued = takeOpenSslErrors();
    // With peer verification off the result can still be bad without having stopped the handshake,
    // so it is not given as the cause.
    if (verifyResult != ossl::kX509VerifyOk && options_.verifyMode.testFlag(sslvrfPeer)) {
        const QString reason = t.X509_verify_cert_error_string
                                   ? QString::fromLatin1(t.X509_verify_cert_error_string(verifyResult))
                                   : QStringLiteral("verify error %1").arg(verifyResult);
        throw ENxOSSLConnectionError(
            QStringLiteral("The certificate of %1 was refused: %2").arg(peer_, reason));
    }
    explainCertificateRefusal(queued);
    if (!queued.isEmpty())
        throw ENxOSSLConnectionError(
            QStringLiteral("The TLS handshake with %1 failed: %2").arg(peer_, queued));
    // With unexpected ends taken as a close, a server that hangs up mid-handshake reads as one.
    if (sslError == ossl::kSslErrorZeroReturn || (sslError == ossl::kSslErrorSyscall && result == 0))
        throw ENxOSSLConnectionError(
            QStringLiteral("The TLS handshake with %1 failed: the server closed the connection").arg(peer_));
    if (sslError == ossl::kSslErrorSyscall && savedErrno != 0)
        throw ENxOSSLConnectionError(QStringLiteral("The TLS handshake with %1 failed: %2")
                                         .arg(peer_, QString::fromLocal8Bit(std::strerror(savedErrno))));
    throw ENxOSSLConnectionError(
        QStringLiteral("The TLS handshake with %1 failed (SSL error %2)").arg(peer_).arg(sslError));
}

// Returns quietly when the queued errors do not amount to a refusal, and the caller then throws
// its own message. certificateRequested_ lets the text depend on whether the server asked for a
// certificate that was not configured.
void NxSSLIOHandlerSocket::explainCertificateRefusal(const QString& queued) const {
    // Under TLS 1.3 the server's refusal arrives after the handshake, with the first read or write.
    const QString refusal =
        http::clientCertificateRefusal(peer_, queued, options_.certFile, certificateRequested_);
    if (!refusal.isEmpty())
        throw ENxOSSLConnectionError(refusal);
}

// The TLS part goes before the socket because the close_notify is still written through the
// socket's descriptor. The table entries are tested first, since this also runs from the
// destructor and must not throw.
void NxSSLIOHandlerSocket::close() noexcept {
    if (ssl_) {
        SigpipeBlock sigpipe;
        // One polite close_notify without waiting; skipped after a fatal error.
        if (shutdownAllowed_ && openSsl().SSL_shutdown)
            openSsl().SSL_shutdown(ssl_.get());
        ssl_.reset();
        if (openSsl().ERR_clear_error)
            openSsl().ERR_clear_error();
    }
    // Reset even without TLS, so the next connection starts with no shutdown allowed.
    shutdownAllowed_ = false;
    socket_.close();
}

void NxSSLIOHandlerSocket::write(const char* data, std::size_t size) {
    if (!ssl_) {
        socket_.write(data, size);
        return;
    }
    SigpipeBlock sigpipe;
    const auto writeCall = QEV_OSSL(SSL_write);
    const auto errorOf = QEV_OSSL(SSL_get_error);
    while (size > 0) {
        clearOpenSslErrors();
        // After a wait the call is repeated with the same pointer and length, as OpenSSL demands
        // of a retried write. Both move on only by what was accepted.
        const int n = writeCall(ssl_.get(), data, chunkOf(size));
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        const int sslError = errorOf(ssl_.get(), n);
        if (wantsIo(sslError)) {
            // Each wait gets a new deadline, so the limit is on a standstill and not on the whole
            // send; a large body may take longer as long as it moves.
            if (!waitForSocket(socket_.fd(), sslError, Deadline(http::SocketIOHandler::kWriteStallTimeoutMs)))
                throw http::HttpException(QStringLiteral("Sending to %1 timed out after %2 ms")
                                              .arg(peer_)
                                              .arg(http::SocketIOHandler::kWriteStallTimeoutMs));
            continue;
        }
        // After a fatal error OpenSSL forbids SSL_shutdown on this connection, so close will skip
        // it.
        shutdownAllowed_ = false;
        const QString queued = takeOpenSslErrors();
        explainCertificateRefusal(queued);
        throw ENxOSSLConnectionError(
            QStringLiteral("Could not send to %1: %2")
                .arg(peer_, queued.isEmpty() ? QStringLiteral("the connection broke") : queued));
    }
}

// Returns as soon as some bytes are there, which may be fewer than asked for; 0 means the peer
// closed TLS properly. A timeout of 0 or less waits without limit.
std::size_t NxSSLIOHandlerSocket::read(char* buffer, std::size_t size, int timeoutMs) {
    if (!ssl_)
        return socket_.read(buffer, size, timeoutMs);
    SigpipeBlock sigpipe;
    const auto readCall = QEV_OSSL(SSL_read);
    const auto errorOf = QEV_OSSL(SSL_get_error);
    const Deadline deadline(timeoutMs);
    for (;;) {
        clearOpenSslErrors();
        // Read before waiting: OpenSSL may already hold decrypted bytes, and polling the socket
        // first could wait for data that has arrived.
        const int n = readCall(ssl_.get(), buffer, chunkOf(size));
        if (n > 0)
            return static_cast<std::size_t>(n);
        const int sslError = errorOf(ssl_.get(), n);
        if (sslError == ossl::kSslErrorZeroReturn)
            return 0;
        if (wantsIo(sslError)) {
            if (!waitForSocket(socket_.fd(), sslError, deadline))
                throw http::HttpException(QStringLiteral("Read timed out after %1 ms").arg(timeoutMs));
            continue;
        }
        shutdownAllowed_ = false;
        // Taken before the queue is read, as those calls may change errno. A value of 0 means that
        // the stream ended without a system error.
        const int savedErrno = errno;
        const QString queued = takeOpenSslErrors();
        explainCertificateRefusal(queued);
        // Only the peer's TLS close ends the stream; an end without it (a FIN or a reset injected
        // on the way) may have cut a body framed by the connection's close.
        if (sslError == ossl::kSslErrorSyscall && queued.isEmpty())
            throw ENxOSSLConnectionError(
                QStringLiteral("Could not receive from %1: the connection ended without a TLS close (%2)")
                    .arg(peer_, savedErrno != 0 ? QString::fromLocal8Bit(std::strerror(savedErrno))
                                                : QStringLiteral("end of stream")));
        // OpenSSL 3 reports a missing TLS close as a queued error rather than a system error, so
        // the same case is recognised by its text here.
        if (queued.contains(QLatin1String("unexpected eof"), Qt::CaseInsensitive))
            throw ENxOSSLConnectionError(
                QStringLiteral("Could not receive from %1: the connection ended without a TLS close (%2)")
                    .arg(peer_, queued));
        throw ENxOSSLConnectionError(
            QStringLiteral("Could not receive from %1: %2")
                .arg(peer_, queued.isEmpty() ? QStringLiteral("the connection broke") : queued));
    }
}

} // namespace qev::transport
