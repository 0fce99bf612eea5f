// Where the client keeps the files it writes or looks for by default: the folder of its executable.
#pragma once

#include <QString>

namespace qev {

// The executable's folder, ending with the path separator.
QString executableFolder();
// The executable's full path, as it was at the first call (the client makes it at start-up).
QString executablePath();
// Tests point the folder elsewhere; an empty path goes back to the real one.
void overrideExecutablePath(const QString& path);

} // namespace qev
