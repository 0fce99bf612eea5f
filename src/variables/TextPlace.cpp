/*
 * Words a place for messages, turning a text's line into its file's.
 */
#include "variables/TextPlace.h"

namespace qev::variables {

QString TextPlace::describe(int line) const {
    if (!hasLines_)
        return name_;
    return QStringLiteral("%1, line %2").arg(name_).arg(line + firstLine_ - 1);
}

} // namespace qev::variables
