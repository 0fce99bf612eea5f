// Replaces a file's whole content so that readers only ever see the old or the new bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace qev::ini {

// Writes the bytes into a temporary file beside the target, flushes them to disk and renames the
// temporary file over the target, which keeps its permissions. A target without any write
// permission bit counts as read-only and is not replaced. On failure the target is untouched,
// no temporary file is left behind, and qev::Exception carries "Unable to write to <path>". A
// successful replacement also removes the temporary files of earlier replacements of the same
// target that were killed midway (named as this code names them, and no longer locked by a save).
void replaceFileContents(const QString& path, const QByteArray& bytes);
// The same without raising: a null text on success, else why it failed (the system's words).
[[nodiscard]] QString tryReplaceFileContents(const QString& path, const QByteArray& bytes);

} // namespace qev::ini
