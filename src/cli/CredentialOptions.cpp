/*
 * Turns the credential options of the command line into the proof a call carries. The option table
 * fills a CredentialOptions, checkCredentialOptions then tests the rules between the values, and
 * callProof lays them over the credentials of the chosen environment. A password is given as the
 * name of an environment variable: the check confirms that the variable is set, and callProof
 * reads its content. The check has to pass first, because callProof does not repeat the rules
 * between options; it would, for example, silently drop a --key given without --cert.
 */
#include "cli/CredentialOptions.h"

#include "platform/core/Exception.h"
#include "variables/RunValues.h"

namespace qev::cli {
namespace {

QString credentialsElsewhere() {
    return QStringLiteral("the credentials (--cert, --ca, --user, --wss-user, ...) go with --send or --run");
}

// A secret from the environment variable an option names.
QString secretFrom(const QString& option, const QString& variable) {
    // Kept in a local because constData() points into it and both lookups below use that pointer.
    const QByteArray name = variable.toLocal8Bit();
    // Tested apart from the reading, since an unset variable and an empty one would both read as
    // empty text. The message carries the variable's name, not its content.
    if (!qEnvironmentVariableIsSet(name.constData()))
        throw Exception(
            QStringLiteral("%1 names the environment variable %2, which is not set").arg(option, variable));
    return qEnvironmentVariable(name.constData());
}

} // namespace

// The options write into o while the command line is read, so o has to outlive the returned
// vector.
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
    // Looks at the options alone: --key without --cert is refused even if the chosen environment
    // names a certificate.
    if (o.certificateFile.isEmpty() && (!o.keyFile.isEmpty() || !o.certificatePasswordVariable.isEmpty())) {
        error.message = QStringLiteral("--key and --cert-password-env go with --cert");
        return false;
    }
    // This test and the next refuse either half of the pair. callProof relies on that, as it reads
    // the password whenever a user is given.
    if (!o.user.isEmpty() && o.passwordVariable.isEmpty()) {
        error.message =
            QStringLiteral("--user needs --password-env NAME: passwords come from the environment");
        return false;
    }
    if (o.user.isEmpty() && !o.passwordVariable.isEmpty()) {
        error.message = QStringLiteral("--password-env goes with --user");
        return false;
    }
    // Tested in one direction only: --wss-user may stand alone, and callProof then gives the token
    // an empty password.
    if (o.wssUser.isEmpty() && (!o.wssPasswordVariable.isEmpty() || o.wssDigest)) {
        error.message = QStringLiteral("--wss-password-env and --wss-digest go with --wss-user");
        return false;
    }
    // Reports an unset variable as a usage error, ahead of the exception secretFrom would throw in
    // callProof for the same cause. An option that was not given has an empty name and is passed
    // over.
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

service::CallProof callProof(const CredentialOptions& o, const variables::RunValues& values) {
    service::CallProof proof = service::environmentCredentials(
        values.sources.layer(variables::ValueOrigin::Environment), values.environmentPath);
    // The command line's options win over the environment's keys.
    http::CallCredentials& c = proof.credentials;
    // File and key are replaced together, even by an empty key name, so that the environment's key
    // is not paired with the command line's certificate.
    if (!o.certificateFile.isEmpty()) {
        c.certificate.file = o.certificateFile;
        c.certificate.keyFile = o.keyFile;
    }
    if (!o.certificatePasswordVariable.isEmpty())
        c.certificate.password =
            secretFrom(QStringLiteral("--cert-password-env"), o.certificatePasswordVariable);
    if (!o.caFile.isEmpty())
        c.caFile = o.caFile;
    if (!o.user.isEmpty()) {
        c.user = o.user;
        c.password = secretFrom(QStringLiteral("--password-env"), o.passwordVariable);
    }
    wssecurity::WsSecuritySettings& w = proof.wsSecurity;
    // User, password and digest change as a group: with --wss-user alone, the environment's
    // password and digest setting are cleared rather than applied to another user.
    if (!o.wssUser.isEmpty()) {
        w.user = o.wssUser;
        w.password = o.wssPasswordVariable.isEmpty()
                         ? QString()
                         : secretFrom(QStringLiteral("--wss-password-env"), o.wssPasswordVariable);
        w.digest = o.wssDigest;
    }
    // 0 stands for an option not given and leaves the environment's setting.
    if (o.wssTimestampSeconds > 0)
        w.timestampSeconds = o.wssTimestampSeconds;
    // The flag can switch signing on but not off: without it the environment's choice holds.
    w.sign = w.sign || o.wssSign;
    // Comes last because it works on the whole proof, which by now holds the final certificate and
    // signing choice.
    service::takeSigningKey(proof);
    return proof;
}

} // namespace qev::cli
