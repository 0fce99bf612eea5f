/*
 * Keeps cookies in a plain list and picks those that fit a request. Storing parses one Set-Cookie
 * value, fills in defaults from the address it came from, drops the entry it replaces and then
 * adds the new one unless it has expired. Building the header only reads that list, filtering by
 * host, path and security.
 */
#include "platform/http/CookieJar.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

namespace qev::http {

namespace {
bool domainMatches(const QString& host, const QString& domain) {
    return host.compare(domain, Qt::CaseInsensitive) == 0 ||
           host.endsWith(QLatin1Char('.') + domain, Qt::CaseInsensitive);
}

QString defaultPath(const Uri& uri) {
    QString path = uri.path.section(QLatin1Char('?'), 0, 0);
    // "/a/b?x=1" gives "/a"; "/a" and a path without a slash give "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

void CookieJar::store(const Uri& uri, const QString& setCookie) {
    const QStringList parts = setCookie.split(QLatin1Char(';'));
    const QString pair = parts.value(0);
    const qsizetype eq = pair.indexOf(QLatin1Char('='));
    // A missing "=" (-1) or an empty name (0) drops the whole value.
    if (eq <= 0)
        return;
    Cookie c;
    c.name = pair.left(eq).trimmed();
    c.value = pair.mid(eq + 1).trimmed();
    c.domain = uri.host;
    c.path = defaultPath(uri);
    bool expired = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString attr = parts[i].trimmed();
        const QString key = attr.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString val = attr.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("domain") && !val.isEmpty()) {
            const QString domain = val.startsWith(QLatin1Char('.')) ? val.mid(1) : val;
            if (!domainMatches(uri.host, domain))
                return; // a host may not set cookies for another
            c.domain = domain;
            c.hostOnly = false;
        } else if (key == QLatin1String("path") && val.startsWith(QLatin1Char('/'))) {
            c.path = val;
        } else if (key == QLatin1String("secure")) {
            c.secure = true;
        } else if (key == QLatin1String("max-age")) {
            bool ok = false;
            // The ok test keeps an unreadable number, which converts to 0, from counting as
            // expired.
            expired = expired || (val.toLongLong(&ok) <= 0 && ok);
        } else if (key == QLatin1String("expires")) {
            const QDateTime when = QDateTime::fromString(val, Qt::RFC2822Date);
            expired = expired || (when.isValid() && when < QDateTime::currentDateTimeUtc());
        }
    }
    // Name, path and domain together identify a cookie. Erasing comes before the expiry test, so
    // an expired cookie deletes its predecessor and is not stored itself.
    std::erase_if(cookies_, [&](const Cookie& o) {
        return o.name == c.name && o.path == c.path && o.domain.compare(c.domain, Qt::CaseInsensitive) == 0;
    });
    if (!expired)
        cookies_.push_back(std::move(c));
}

QByteArray CookieJar::headerFor(const Uri& uri) const {
    QByteArray out;
    const QString path = uri.path.section(QLatin1Char('?'), 0, 0);
    for (const Cookie& c : cookies_) {
        const bool hostOk = c.hostOnly ? uri.host.compare(c.domain, Qt::CaseInsensitive) == 0
                                       : domainMatches(uri.host, c.domain);
        // Cookie path "/app" fits "/app" and "/app/x" but not "/apple". The index is within range
        // because a path that starts with c.path without equalling it is longer.
        const bool pathOk =
            path == c.path || (path.startsWith(c.path) && (c.path.endsWith(QLatin1Char('/')) ||
                                                           path.at(c.path.size()) == QLatin1Char('/')));
        if (!hostOk || !pathOk || (c.secure && !uri.isSecure()))
            continue;
        if (!out.isEmpty())
            out += "; ";
        out += c.name.toUtf8() + '=' + c.value.toUtf8();
    }
    return out;
}

} // namespace qev::http
