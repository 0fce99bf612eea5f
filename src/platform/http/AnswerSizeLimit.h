// The most an answer body may hold, for both transports: an endless or oversized answer ends the
// call with a clear message instead of growing the client until the system stops it.
#pragma once

#include <QString>
#include <QtGlobal>

namespace qev::http {

inline constexpr qint64 kMaxAnswerBytes = qint64(1) << 30; // 1 GiB

inline QString answerTooLargeMessage(qint64 limit) {
    return QStringLiteral(
               "The answer is larger than %1 bytes, the most the client accepts; the call was ended")
        .arg(limit);
}

} // namespace qev::http
