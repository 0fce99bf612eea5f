// The built-in values: ${now} (ISO 8601 with its offset), ${today}, ${uuid}, ${random:N} (N digits),
// ${seq} (the number of the call in its run).
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qev::variables {

// Whether a name is a built-in's; for "random:N" also that N is a count of digits it can make.
bool isBuiltInName(const QString& name);
// Whether each placeholder of the name gets a value of its own (${uuid}, ${random:N}) rather than
// one value for the whole text.
bool isFreshEachTime(const QString& name);
// The value of a built-in, or nothing for a name that is none.
std::optional<QString> builtInValue(const QString& name, const QDateTime& now, qint64 sequence);

// "2026-12-18T04:05:06.789+01:00": ISO 8601 to the millisecond, always with the offset.
QString isoTimeWithOffset(const QDateTime& time);

} // namespace qev::variables
