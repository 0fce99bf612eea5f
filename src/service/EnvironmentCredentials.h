// What an environment file says a call proves its caller with, by its keys: certificate, key,
// certificate-password, ca, user, password, wss-user, wss-password, wss-digest (yes or no),
// wss-timestamp (seconds) and wss-sign (yes or no). Files are found beside the environment file.
#pragma once

#include "platform/http/CallCredentials.h"
#include "wssecurity/WsSecuritySettings.h"

#include <QString>

namespace qev::variables {
class VariableLayer;
}

namespace qev::service {

struct CallProof {
    http::CallCredentials credentials;
    wssecurity::WsSecuritySettings wsSecurity;
};

// Nothing for no environment. Throws Exception naming the key whose value cannot be used.
CallProof environmentCredentials(const variables::VariableLayer* environment, const QString& environmentFile);

// Signing (wss-sign) takes the key of the call's client certificate: fills the signing files from it.
// Throws Exception when there is no certificate to sign with.
void takeSigningKey(CallProof& proof);

} // namespace qev::service
