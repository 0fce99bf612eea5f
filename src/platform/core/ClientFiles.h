// Where each file of the client lies: beside the executable for a client in a folder it can write,
// in the user's XDG folders for an installed client or one in a folder it cannot write.
#pragma once

#include <QString>

namespace qev {

// True for an installed client (its executable in PREFIX/bin beside PREFIX/share/qevtester/) and for
// one whose folder exists but its user cannot write: such a client writes into the user's folders.
bool usesUserFolders();
// PREFIX/share/qevtester/ of an installed client (the default stylesheet, the samples), else empty.
QString installedDataFolder();
// PREFIX/lib/qevtester/ of an installed client (the browser engine library), else empty.
QString installedLibraryFolder();

// The settings file and what lies beside it: $XDG_CONFIG_HOME/qevtester/ (~/.config/qevtester/) or
// the executable's folder. Made (mode 0700) when missing.
QString configFolder();
// tmp.xml, tmp.html and responsetables.xml: $XDG_CACHE_HOME/qevtester/ (~/.cache/qevtester/) or
// the executable's folder. Made (mode 0700) when missing.
QString cacheFolder();
// The default stylesheet: qevportal.xslt beside the executable; for a client in the user's folders
// the first of that, $XDG_DATA_HOME/qevtester/ (~/.local/share/qevtester/) and the installed data
// folder that holds one.
QString defaultStylesheetPath();
// Where the file dialogs open first: the installed data folder (the samples) or the executable's folder.
QString documentsFolder();

} // namespace qev
