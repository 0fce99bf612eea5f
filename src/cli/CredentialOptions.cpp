#include "cli/CredentialOptions.h"

#include "platform/core/Exception.h"
#include "variables/RunValues.h"

#include <QDir>
#include <QFileInfo>

namespace qev::cli {
namespace {

QString credentialsElsewhere() {
    return QStringLiteral("the credentials (--cert, --ca, --user, --wss-user, ...) go with --send or --run");
}

// A secret from the environment variable an option names.
QString secretFrom(const QString& option, const QString& variable) {
    const QByteArray name = variable.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(name.constData()))
        throw Exception(
            QStringLiteral("%1 names the environment variable %2, which is not set").arg(option, variable));
    return qEnvironmentVariable(name.constData());
}

// The chosen environment's credential keys; files are found beside the environment file.
class EnvironmentKeys {
public:
    explicit EnvironmentKeys(const variables::RunValues& values)
        : layer_(values.sources.layer(variables::ValueOrigin::Environment)),
          folder_(QFileInfo(values.environmentPath).absolutePath()) {}

    QString text(const char* key) const {
        const variables::VariableValue* value = layer_ ? layer_->find(QLatin1String(key)) : nullptr;
        return value ? value->text : QString();
    }
    QString file(const char* key) const {
        const QString path = text(key);
        return path.isEmpty() || QDir::isAbsolutePath(path) ? path : QDir(folder_).filePath(path);
    }
    bool yes(const char* key) const {
        const QString value = text(key).trimmed().toLower();
        if (value.isEmpty() || value == u"no")
            return false;
        if (value == u"yes")
            return true;
        throw Exception(QStringLiteral("the environment's %1 takes yes or no, not '%2'")
                            .arg(QLatin1String(key), text(key)));
    }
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

QString either(const QString& given, const QString& fallback) {
    return given.isEmpty() ? fallback : given;
}

} // namespace

std::vector<Option> credentialOptions(CredentialOptions& o) {
    const QString elsewhere = credentialsElsewhere();
    return {
        textOption(QStringLiteral("--cert"), QStringLiteral("FILE"), o.certificateFile,
                   QStringLiteral("client certificate for the TLS connection: a PEM file (its key in it or\n"
                                  "in --key FILE) or a PKCS#12 file (.pfx, .p12)"),
                   elsewhere),
        textOption(QStringLiteral("--key"), QStringLiteral("FILE"), o.keyFile,
                   QStringLiteral("the PEM private key of --cert"), elsewhere),
        textOption(QStringLiteral("--cert-password-env"), QStringLiteral("NAME"),
                   o.certificatePasswordVariable,
                   QStringLiteral("the environment variable holding the password of --cert (PKCS#12)\n"
                                  "or of --key"),
                   elsewhere),
        textOption(QStringLiteral("--ca"), QStringLiteral("FILE"), o.caFile,
                   QStringLiteral("PEM certificate authorities trusted beside the system's (or\n"
                                  "\"Zevora1.pfx\")"),
                   elsewhere),
        textOption(QStringLiteral("--user"), QStringLiteral("NAME"), o.user,
                   QStringLiteral("HTTP Basic authentication as NAME, to the address's host only"),
                   elsewhere),
        textOption(QStringLiteral("--password-env"), QStringLiteral("NAME"), o.passwordVariable,
                   QStringLiteral("the environment variable holding the password of --user"), elsewhere),
        textOption(QStringLiteral("--wss-user"), QStringLiteral("NAME"), o.wssUser,
                   QStringLiteral("a WS-Security user name token for NAME"), elsewhere),
        textOption(QStringLiteral("--wss-password-env"), QStringLiteral("NAME"), o.wssPasswordVariable,
                   QStringLiteral("the environment variable holding the password of --wss-user"), elsewhere),
        flagOption(QStringLiteral("--wss-digest"), o.wssDigest,
                   QStringLiteral("the token's password as a digest (PasswordDigest), not as text"),
                   elsewhere),
        countOption(QStringLiteral("--wss-timestamp"), QStringLiteral("SECONDS"), o.wssTimestampSeconds,
                    wssecurity::kMaxTimestampSeconds,
                    QStringLiteral("a WS-Security time stamp that expires after SECONDS (1 to %1)")
                        .arg(wssecurity::kMaxTimestampSeconds),
                    elsewhere),
        flagOption(QStringLiteral("--wss-sign"), o.wssSign,
                   QStringLiteral("sign the body and the time stamp with the key of --cert (and --key)"),
                   elsewhere),
    };
}

bool checkCredentialOptions(const CredentialOptions& o, UsageError& error) {
    if (o.certificateFile.isEmpty() && (!o.keyFile.isEmpty() || !o.certificatePasswordVariable.isEmpty())) {
        error.message = QStringLiteral("--key and --cert-password-env go with --cert");
        return false;
    }
    if (!o.user.isEmpty() && o.passwordVariable.isEmpty()) {
        error.message =
            QStringLiteral("--user needs --password-env NAME: passwords come from the environment");
        return false;
    }
    if (o.user.isEmpty() && !o.passwordVariable.isEmpty()) {
        error.message = QStringLiteral("--password-env goes with --user");
        return false;
    }
    if (o.wssUser.isEmpty() && (!o.wssPasswordVariable.isEmpty() || o.wssDigest)) {
        error.message = QStringLiteral("--wss-password-env and --wss-digest go with --wss-user");
        return false;
    }
    for (const auto& [option, variable] :
         {std::pair{QStringLiteral("--cert-password-env"), o.certificatePasswordVariable},
          std::pair{QStringLiteral("--password-env"), o.passwordVariable},
          std::pair{QStringLiteral("--wss-password-env"), o.wssPasswordVariable}}) {
        if (!variable.isEmpty() && !qEnvironmentVariableIsSet(variable.toLocal8Bit().constData())) {
            error.message = QStringLiteral("%1 names the environment variable %2, which is not set")
                                .arg(option, variable);
            return false;
        }
    }
    return true;
}

CallProof callProof(const CredentialOptions& o, const variables::RunValues& values) {
    const EnvironmentKeys environment(values);
    CallProof proof;
    http::CallCredentials& c = proof.credentials;
    c.certificate.file = either(o.certificateFile, environment.file("certificate"));
    c.certificate.keyFile =
        either(o.keyFile, o.certificateFile.isEmpty() ? environment.file("key") : QString());
    c.certificate.password =
        o.certificatePasswordVariable.isEmpty()
            ? environment.text("certificate-password")
            : secretFrom(QStringLiteral("--cert-password-env"), o.certificatePasswordVariable);
    c.caFile = either(o.caFile, environment.file("ca"));
    if (!o.user.isEmpty()) {
        c.user = o.user;
        c.password = secretFrom(QStringLiteral("--password-env"), o.passwordVariable);
    } else {
        c.user = environment.text("user");
        c.password = environment.text("password");
    }

    wssecurity::WsSecuritySettings& w = proof.wsSecurity;
    if (!o.wssUser.isEmpty()) {
        w.user = o.wssUser;
        w.password = o.wssPasswordVariable.isEmpty()
                         ? QString()
                         : secretFrom(QStringLiteral("--wss-password-env"), o.wssPasswordVariable);
        w.digest = o.wssDigest;
    } else {
        w.user = environment.text("wss-user");
        w.password = environment.text("wss-password");
        w.digest = environment.yes("wss-digest");
    }
    w.timestampSeconds =
        o.wssTimestampSeconds > 0 ? o.wssTimestampSeconds : environment.seconds("wss-timestamp");
    w.sign = o.wssSign || environment.yes("wss-sign");
    if (w.sign) {
        if (c.certificate.file.isEmpty())
            throw Exception(
                QStringLiteral("--wss-sign signs with the key of --cert: no certificate was given"));
        w.certificateFile = c.certificate.file;
        w.keyFile = either(c.certificate.keyFile, c.certificate.file);
        w.keyPassword = c.certificate.password;
    }
    return proof;
}

} // namespace qev::cli
