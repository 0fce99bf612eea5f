// The answer that stands in for a failed call: error code 2000 and the failure's message.
#pragma once

#include <QString>

namespace qev::service {

inline constexpr int kCallErrorCode = 2000;

// The document text; "&", "<" and ">" of the message are escaped, and characters XML does not
// allow are shown as "\x01" (below U+0100) or "\uFFFE", so that it is well-formed for every message.
QString errorDocument(const QString& message);

} // namespace qev::service
