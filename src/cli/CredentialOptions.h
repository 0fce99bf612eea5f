// What a call proves its caller with, as options of the verbs that send: a client certificate,
// authorities trusted beside the usual ones, HTTP Basic credentials and a WS-Security header. Secrets
// come from environment variables named on the command line, or from the chosen environment file.
#pragma once

#include "cli/CommandLineVerb.h"
#include "service/EnvironmentCredentials.h"

namespace qev::variables {
struct RunValues;
}

namespace qev::cli {

struct CredentialOptions {
    QString certificateFile;             // --cert
    QString keyFile;                     // --key
    QString certificatePasswordVariable; // --cert-password-env
    QString caFile;                      // --ca
    QString user;                        // --user
    QString passwordVariable;            // --password-env
    QString wssUser;                     // --wss-user
    QString wssPasswordVariable;         // --wss-password-env
    bool wssDigest = false;
    int wssTimestampSeconds = 0;
    bool wssSign = false;
};

std::vector<Option> credentialOptions(CredentialOptions& options);
// The rules between them, once every option is read.
bool checkCredentialOptions(const CredentialOptions& options, UsageError& error);

// The options' credentials over those of the chosen environment (certificate, key,
// certificate-password, ca, user, password, wss-user, wss-password, wss-digest, wss-timestamp,
// wss-sign; its files found beside it), with the secrets read from the environment variables named.
// Throws Exception naming the option or the environment's key that cannot be used.
service::CallProof callProof(const CredentialOptions& options, const variables::RunValues& values);

} // namespace qev::cli
