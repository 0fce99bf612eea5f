// Hides secret values in any text that is kept or shown: each one, as it is and as XML escapes it, is
// written "••••". A text that echoes a secret (an answer, a report) is masked as the request is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qev::variables {

inline constexpr char16_t kMaskText[] = u"••••";

class SecretMask {
public:
    SecretMask() = default;
    explicit SecretMask(const QStringList& secrets);

    bool isEmpty() const { return forms_.isEmpty(); }
    QString mask(QString text) const;
    // The same for UTF-8 bytes.
    QByteArray mask(const QByteArray& utf8) const;

private:
    QStringList forms_; // every way a secret may be written, longest first
    QList<QByteArray> utf8Forms_;
};

} // namespace qev::variables
