// What a call's WS-Security header holds: a user name token with its password as text or as a
// digest, a time stamp, and an X.509 signature over the body and the time stamp. Plain values: an
// environment or the command line fill them; the passwords stay in memory.
#pragma once

#include <QString>

namespace qev::wssecurity {

struct WsSecuritySettings {
    QString user; // empty: no user name token
    QString password;
    bool digest = false;      // PasswordDigest instead of PasswordText
    int timestampSeconds = 0; // 0: no time stamp; else it expires after so many seconds
    // Signing: a PEM certificate and its PEM private key (the key's password when encrypted).
    bool sign = false;
    QString certificateFile;
    QString keyFile;
    QString keyPassword;

    bool isSet() const { return !user.isEmpty() || timestampSeconds > 0 || sign; }
};

// The longest time stamp (also in the README): one day.
inline constexpr int kMaxTimestampSeconds = 86400;

} // namespace qev::wssecurity
