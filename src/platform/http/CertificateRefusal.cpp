/*
 * Turns the TLS library's failure text into a message about the client certificate, or into an
 * empty string when the failure concerns something else. It matches phrases without regard to
 * case, first for a server's alert and then according to whether a certificate was given.
 */
#include "platform/http/CertificateRefusal.h"

#include <QStringList>

namespace qev::http {

QString clientCertificateRefusal(const QString& peer, const QString& tlsError, const QString& certificateFile,
                                 bool requested) {
    // Only an alert the server sent tells what it thought of us.
    if (!tlsError.contains(QLatin1String("alert"), Qt::CaseInsensitive))
        return {};
    if (certificateFile.isEmpty()) {
        // The alert's own wording is enough even when no request was seen.
        if (requested || tlsError.contains(QLatin1String("certificate required"), Qt::CaseInsensitive))
            return QStringLiteral("The server %1 asks for a client certificate, and none was given (%2)")
                .arg(peer, tlsError);
        return {};
    }
    static const QStringList kRefusals = {
        QStringLiteral("unknown ca"),          QStringLiteral("bad certificate"),
        QStringLiteral("certificate unknown"), QStringLiteral("certificate expired"),
        QStringLiteral("certificate revoked"), QStringLiteral("unsupported certificate")};
    // Any match gives the same message, so the order of the list does not matter.
    for (const QString& refusal : kRefusals) {
        if (tlsError.contains(refusal, Qt::CaseInsensitive))
            return QStringLiteral("The server %1 refused the client certificate %2 (%3)")
                .arg(peer, certificateFile, tlsError);
    }
    return {};
}

} // namespace qev::http
