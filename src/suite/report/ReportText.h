// The texts both reports of a run share: any text made safe for a file, times, a failure's summary.
// A failure's lines are the suite library's failureLines.
#pragma once

#include "suite/CaseResult.h"

#include <QString>
#include <QStringList>

namespace qev::suite {

// The text with every character XML 1.0 forbids, and the invisible controls it allows (U+007F to
// U+009F), written as an escape (\x01, \uFFFE, and \uD800 for half a surrogate pair): a hostile
// answer or message can neither make a report unreadable nor hide in it.
QString readableText(const QString& text);

// Seconds with three decimals, whatever the locale: "0.012".
QString secondsText(double seconds);

// What a failed case came to, in a few words: "3 differences, 1 failed check".
QString failureSummary(const CaseResult& result);

} // namespace qev::suite
