// Why the call history cannot be used, in the words a tester reads.
#pragma once

#include "history/Sqlite.h"

namespace qev::history {

class HistoryError : public Exception {
public:
    // `lasting`: the file will not become usable during this run (no database, a newer format,
    // damaged, a folder that cannot be written); otherwise a later try may succeed (locked, full).
    HistoryError(QString message, bool lasting) : Exception(std::move(message)), lasting_(lasting) {}
    bool lasting() const noexcept { return lasting_; }

private:
    bool lasting_;
};

// The message a tester reads for a store failure (also used by those who open one).
HistoryError historyError(const QString& path, const SqliteError& error);

} // namespace qev::history
