/*
 * Drains OpenSSL's per-thread error queue, oldest entry first, rendering each code into a 256-byte
 * buffer that cuts off longer text; without the needed entry points bound, both functions quietly
 * do nothing.
 */
#include "transport/ssl/OpenSslCalls.h"

#include <QStringList>

namespace qev::transport {

QString takeOpenSslErrors() {
    const auto& t = openSsl();
    if (!t.ERR_get_error || !t.ERR_error_string_n)
        return {};
    QStringList parts;
    while (const unsigned long code = t.ERR_get_error()) {
        char text[256] = {};
        t.ERR_error_string_n(code, text, sizeof text);
        parts << QString::fromLatin1(text);
    }
    return parts.join(QStringLiteral("; "));
}

void clearOpenSslErrors() {
    if (openSsl().ERR_clear_error)
        openSsl().ERR_clear_error();
}

} // namespace qev::transport
