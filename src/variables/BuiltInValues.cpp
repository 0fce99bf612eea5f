/*
 * Recognises the names of built-in values and makes their text. randomDigits() alone judges the
 * "random:N" form, so the two name tests and builtInValue() agree on which names count. The time
 * and the sequence number come from the caller: the same arguments give the same now, today and
 * seq, while uuid and random differ from call to call.
 */
#include "variables/BuiltInValues.h"

#include "variables/PlaceholderText.h"

#include <QRandomGenerator>
#include <QUuid>

namespace qev::variables {

namespace {

// N of "random:N", or 0 when the name is not of that form or N is out of range.
int randomDigits(const QString& name) {
    if (!name.startsWith(QLatin1String("random:")))
        return 0;
    bool ok = false;
    // The seven characters of "random:" are cut off: "random:12" gives 12, while "random:" and
    // "random:x" leave ok false and give 0.
    const int digits = QStringView(name).mid(7).toInt(&ok);
    return ok && digits >= 1 && digits <= kMaxRandomDigits ? digits : 0;
}

QString randomNumber(int digits) {
    QString text(digits, Qt::Uninitialized);
    auto* random = QRandomGenerator::global();
    // With several digits the first is 1 to 9, so three digits give 100 to 999, never a shorter
    // number with leading zeros.
    for (int i = 0; i < digits; ++i)
        text[i] = QChar(u'0' + (i == 0 && digits > 1 ? 1 + random->bounded(9) : random->bounded(10)));
    return text;
}

} // namespace

bool isBuiltInName(const QString& name) {
    return name == QLatin1String("now") || name == QLatin1String("today") || name == QLatin1String("uuid") ||
           name == QLatin1String("seq") || randomDigits(name) > 0;
}

bool isFreshEachTime(const QString& name) {
    return name == QLatin1String("uuid") || randomDigits(name) > 0;
}

std::optional<QString> builtInValue(const QString& name, const QDateTime& now, qint64 sequence) {
    if (name == QLatin1String("now"))
        return isoTimeWithOffset(now);
    if (name == QLatin1String("today"))
        return now.date().toString(Qt::ISODate);
    if (name == QLatin1String("uuid"))
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (name == QLatin1String("seq"))
        return QString::number(sequence);
    if (const int digits = randomDigits(name))
        return randomNumber(digits);
    return std::nullopt;
}

QString isoTimeWithOffset(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is taken off before dividing and written separately: -12600 seconds become 210
    // minutes and "-03:30".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QChar(u'0'))
               .arg(minutes % 60, 2, 10, QChar(u'0'));
}

} // namespace qev::variables
