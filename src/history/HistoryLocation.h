// Where the history lies and how large it may grow: beside the settings file, with its cap taken
// from there.
#pragma once

#include "history/HistoryStore.h"

#include <QString>

namespace qev::history {

// "qevtester.history" in the folder of the settings file.
QString historyFilePath();

// The options from the settings file: "SETUP" / "HistoryMaxMB" (megabytes, 1024 unless set; a
// value below 1 gives the default).
HistoryOptions historyOptions();

} // namespace qev::history
