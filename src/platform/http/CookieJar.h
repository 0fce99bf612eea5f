// The cookies one HTTP client has been given, sent back to the hosts and paths they belong to.
#pragma once

#include "platform/http/Uri.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace qev::http {

class CookieJar {
public:
    // Takes one Set-Cookie value received from uri. Expired or Max-Age=0 cookies remove a stored one.
    void store(const Uri& uri, const QString& setCookie);
    // The Cookie header value for a request to uri; empty when no cookie applies.
    QByteArray headerFor(const Uri& uri) const;
    void clear() { cookies_.clear(); }
    bool isEmpty() const { return cookies_.empty(); }

private:
    struct Cookie {
        QString name, value, domain, path;
        bool hostOnly = true;
        bool secure = false;
    };
    std::vector<Cookie> cookies_;
};

} // namespace qev::http
