/*
 * Takes both the history's folder and its cap from the one settings file.
 */
#include "history/HistoryLocation.h"

#include "platform/ini/ProfileFile.h"
#include "settings/CallSettings.h"

#include <QFileInfo>

namespace qev::history {

QString historyFilePath() {
    return QFileInfo(settings::settingsFilePath()).absolutePath() + QStringLiteral("/qevtester.history");
}

HistoryOptions historyOptions() {
    const ini::ProfileFile file(settings::settingsFilePath());
    // 1 << 30 bytes shifted right by 20 gives 1024.
    constexpr int kDefaultMegabytes = int(kDefaultHistoryCap >> 20);
    int megabytes = file.readInteger(u"SETUP", u"HistoryMaxMB", kDefaultMegabytes);
    if (megabytes < 1)
        megabytes = kDefaultMegabytes;
    HistoryOptions options;
    // Widened before the shift: 2048 megabytes are 2147483648 bytes, one more than a 32-bit int
    // holds.
    options.capBytes = qint64(megabytes) << 20;
    return options;
}

} // namespace qev::history
