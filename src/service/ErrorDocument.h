// The answer that stands in for a failed call: error code 2000 and the failure's message.
#pragma once

#include <QString>

namespace qev::service {

inline constexpr int kCallErrorCode = 2000;

// The document text; "&", "<" and ">" of the message are escaped so that it stays well-formed.
QString errorDocument(const QString& message);

} // namespace qev::service
