/*
 * Turns the keys of an environment layer into the credentials and WS-Security settings of a call.
 * EnvironmentKeys reads one key at a time as text, path, yes/no or seconds, and
 * environmentCredentials() gathers the results in a CallProof. takeSigningKey() is a separate,
 * later step: it copies the client certificate into the signing settings, so the certificate must
 * be final by then.
 */
#include "service/EnvironmentCredentials.h"

#include "platform/core/Exception.h"
#include "variables/VariableLayer.h"

#include <QDir>
#include <QFileInfo>

namespace qev::service {
namespace {

class EnvironmentKeys {
public:
    EnvironmentKeys(const variables::VariableLayer* layer, const QString& file)
        : layer_(layer), folder_(QFileInfo(file).absolutePath()) {}

    // A missing layer and a missing key both give an empty string. The text is not trimmed, so
    // spaces in a password survive.
    QString text(const char* key) const {
        const variables::VariableValue* value = layer_ ? layer_->find(QLatin1String(key)) : nullptr;
        return value ? value->text : QString();
    }
    // A relative path is taken from the environment file's folder: "certs/a.pem" named in
    // "/work/env/test.env" gives "/work/env/certs/a.pem". An empty value stays empty and does not
    // turn into the folder itself.
    QString file(const char* key) const {
        const QString path = text(key);
        return path.isEmpty() || QDir::isAbsolutePath(path) ? path : QDir(folder_).filePath(path);
    }
    // Case and surrounding spaces do not matter: " Yes " is true, an empty value is false, and
    // "true" throws.
    bool yes(const char* key) const {
        const QString value = text(key).trimmed().toLower();
        if (value.isEmpty() || value == u"no")
            return false;
        if (value == u"yes")
            return true;
        throw Exception(QStringLiteral("the environment's %1 takes yes or no, not '%2'")
                            .arg(QLatin1String(key), text(key)));
    }
    // Returns 0 only for an absent or blank value. A written "0" throws, as do "1.5" and anything
    // above the maximum.
    int seconds(const char* key) const {
        const QString value = text(key).trimmed();
        if (value.isEmpty())
            return 0;
        bool ok = false;
        const int seconds = value.toInt(&ok);
        if (!ok || seconds < 1 || seconds > wssecurity::kMaxTimestampSeconds)
            throw Exception(
                QStringLiteral("the environment's %1 takes a number of seconds from 1 to %2, not '%3'")
                    .arg(QLatin1String(key))
                    .arg(wssecurity::kMaxTimestampSeconds)
                    .arg(value));
        return seconds;
    }

private:
    const variables::VariableLayer* layer_;
    QString folder_;
};

} // namespace

CallProof environmentCredentials(const variables::VariableLayer* environment,
                                 const QString& environmentFile) {
    CallProof proof;
    if (!environment)
        return proof;
    const EnvironmentKeys keys(environment, environmentFile);
    http::CallCredentials& c = proof.credentials;
    c.certificate.file = keys.file("certificate");
    c.certificate.keyFile = keys.file("key");
    c.certificate.password = keys.text("certificate-password");
    c.caFile = keys.file("ca");
    c.user = keys.text("user");
    c.password = keys.text("password");
    wssecurity::WsSecuritySettings& w = proof.wsSecurity;
    w.user = keys.text("wss-user");
    w.password = keys.text("wss-password");
    w.digest = keys.yes("wss-digest");
    w.timestampSeconds = keys.seconds("wss-timestamp");
    w.sign = keys.yes("wss-sign");
    return proof;
}

void takeSigningKey(CallProof& proof) {
    wssecurity::WsSecuritySettings& w = proof.wsSecurity;
    if (!w.sign)
        return;
    const http::ClientCertificate& certificate = proof.credentials.certificate;
    if (certificate.file.isEmpty())
        throw Exception(
            QStringLiteral("signing (wss-sign) takes the key of the client certificate, and none was given"));
    w.certificateFile = certificate.file;
    // Without a key file of its own the certificate file serves as the key file too: "a.pem" with
    // no key gives "a.pem" for both.
    w.keyFile = certificate.keyFile.isEmpty() ? certificate.file : certificate.keyFile;
    w.keyPassword = certificate.password;
}

} // namespace qev::service
