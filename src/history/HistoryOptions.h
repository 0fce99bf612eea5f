// How a connection to the call history behaves: its size cap, its waits, its checkpoints and cache.
#pragma once

#include <QtGlobal>

namespace qev::history {

constexpr qint64 kDefaultHistoryCap = qint64(1) << 30;

struct HistoryOptions {
    qint64 capBytes = kDefaultHistoryCap;
    int busyTimeoutMs = 5000; // how long a write waits for another process's
    // Whether this connection's writes copy the log back into the file now and then (the last
    // connection to close does so in any case). Off where writes must be quick: another
    // connection (the recorder's) does it.
    bool checkpoints = true;
    // The pages this connection keeps in memory (SQLite's default: about 2 MB); the operating
    // system caches the file as well.
    int cacheKilobytes = 2000;
};

} // namespace qev::history
