/*
 * Cuts an address into its parts and builds from them the forms a request needs. split() takes
 * what it finds without complaint, and parse() runs it and then throws for what cannot be
 * requested. The parts keep their written spelling; port defaults, IPv6 brackets and
 * percent-encoding are applied only when portNumber(), authority() and the two target methods are
 * called.
 */
#include "platform/http/Uri.h"

#include "platform/http/HttpException.h"

namespace qev::http {

// Works from the outside in: scheme, fragment, path, user information, then host and port.
// "u:p@[::1]:81?q=1" gives username "u", password "p", host "::1", port "81" and path "/?q=1",
// with an empty scheme.
Uri Uri::split(const QString& address) {
    Uri u;
    QString rest = address;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        u.scheme = rest.left(schemeEnd);
        rest = rest.mid(schemeEnd + 3);
    }
    const qsizetype hash = rest.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        rest.truncate(hash);

    // The earlier of "/" and "?" ends the authority, so in "h?x=/y" the host is "h" and the slash
    // belongs to the query.
    qsizetype authorityEnd = rest.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    QString authority = rest.left(authorityEnd);
    u.path = rest.mid(authorityEnd);
    if (u.path.isEmpty())
        u.path = QStringLiteral("/");
    else if (u.path.startsWith(QLatin1Char('?')))
        u.path.prepend(QLatin1Char('/'));

    // The last "@" ends the user information but the first ":" divides it, so a password may
    // contain both: "u:a@b:c@h" gives password "a@b:c" and host "h".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
        u.username = colon >= 0 ? userInfo.left(colon) : userInfo;
        u.password = colon >= 0 ? userInfo.mid(colon + 1) : QString();
    }
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0) {
            u.host = authority.mid(1);
            return u;
        }
        u.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (after.startsWith(QLatin1Char(':'))) {
            u.port = after.mid(1);
            u.portGiven = true;
        }
        return u;
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        u.host = authority.left(colon);
        u.port = authority.mid(colon + 1);
        // "h:" leaves the port empty but sets the flag, which lets parse() reject it; portNumber()
        // alone would use the default.
        u.portGiven = true;
    } else {
        u.host = authority;
    }
    return u;
}

Uri Uri::parse(const QString& address) {
    for (const QChar c : address) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            throw HttpException(
                QStringLiteral("Invalid URL '%1': it contains spaces or control characters").arg(address));
    }
    Uri u = split(address);
    const QString scheme = u.scheme.toLower();
    if (!address.contains(QLatin1String("://")) ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpException(
            QStringLiteral("Invalid URL '%1': only the http and https schemes are supported").arg(address));
    if (u.host.isEmpty())
        throw HttpException(QStringLiteral("Invalid URL '%1': it names no host").arg(address));
    if (u.portGiven) {
        bool ok = false;
        const uint port = u.port.toUInt(&ok, 10);
        // Stricter than toUInt(), which also takes a leading plus sign: "+80" converts but is
        // refused here. An empty port fails as well.
        bool digitsOnly = !u.port.isEmpty();
        for (const QChar c : u.port)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!ok || !digitsOnly || port == 0 || port > 65535)
            throw HttpException(QStringLiteral("Invalid URL '%1': bad port '%2'").arg(address, u.port));
    }
    return u;
}

bool Uri::isSecure() const {
    return scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// Does not throw: after split(), port text such as "99999" or "abc" gives the scheme's default.
quint16 Uri::portNumber() const {
    bool ok = false;
    const uint p = port.toUInt(&ok);
    if (ok && p > 0 && p <= 65535)
        return static_cast<quint16>(p);
    return isSecure() ? 443 : 80;
}

QString Uri::authority() const {
    // A colon in the host marks an IPv6 literal, whose brackets are put back to keep its colons
    // apart from the port's: "[::1]:8080".
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    const quint16 p = portNumber();
    if (p == (isSecure() ? 443 : 80))
        return h;
    return h + QLatin1Char(':') + QString::number(p);
}

// Works on UTF-8 bytes, so "é" (C3 A9) becomes "%C3%A9". "%" is printable and passes unchanged, so
// sequences already encoded are not encoded twice.
QByteArray Uri::requestTarget() const {
    const QByteArray raw = path.toUtf8();
    QByteArray out;
    out.reserve(raw.size());
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : raw) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and index
        // outside hex.
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7f) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0f]);
        }
    }
    return out;
}

// User name and password are left out.
QByteArray Uri::absoluteTarget() const {
    return scheme.toLower().toUtf8() + "://" + authority().toUtf8() + requestTarget();
}

} // namespace qev::http
