// Search through a large 8-bit text without turning it into a string.
#pragma once

#include <QByteArrayView>

namespace qev::ui {

enum class SearchDirection { Forward, Backward };

// The offset of the first match starting at or after `from` (Forward), or of the last match starting
// before `from` (Backward); -1 if there is none. Without `matchCase` ASCII letters match either case.
qsizetype findBytes(QByteArrayView text, QByteArrayView needle, qsizetype from, SearchDirection direction,
                    bool matchCase);

} // namespace qev::ui
