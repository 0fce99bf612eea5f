/*
 * Prepares each way a secret may be written once, then replaces these forms in any number of
 * texts. The string and byte versions work from parallel lists in the same order.
 */
#include "variables/SecretMask.h"

#include "variables/PlaceholderText.h"

#include <algorithm>

namespace qev::variables {

SecretMask::SecretMask(const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // An empty form would match between characters and scatter masks through the text.
        if (secret.isEmpty())
            continue;
        for (const QString& form :
             {secret, escapeForXml(secret, XmlContext::Text), escapeForXml(secret, XmlContext::Attribute)}) {
            // A secret without characters to escape gives the same form three times.
            if (!forms_.contains(form))
                forms_.append(form);
        }
    }
    // A secret that holds another is replaced whole before the shorter one cuts it up.
    std::sort(forms_.begin(), forms_.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // Converted after the sort, so the byte forms are also tried in longest-first order.
    for (const QString& form : std::as_const(forms_))
        utf8Forms_.append(form.toUtf8());
}

QString SecretMask::mask(QString text) const {
    const QString masked = QString::fromUtf16(kMaskText);
    for (const QString& form : forms_)
        text.replace(form, masked);
    return text;
}

QByteArray SecretMask::mask(const QByteArray& utf8) const {
    if (forms_.isEmpty())
        return utf8;
    QByteArray text = utf8;
    const QByteArray masked = QString::fromUtf16(kMaskText).toUtf8();
    for (const QByteArray& form : utf8Forms_)
        text.replace(form, masked);
    return text;
}

} // namespace qev::variables
