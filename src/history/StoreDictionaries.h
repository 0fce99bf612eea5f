// The zstd dictionaries of one history file: read as the file gains them (another process may train
// one), the newest used for new frames, any one to read a frame with, and the file's first trained
// once it holds enough calls.
#pragma once

#include "history/CallBodies.h"
#include "history/Sqlite.h"

#include <map>

namespace qev::history {

class StoreDictionaries {
public:
    explicit StoreDictionaries(SqliteConnection& db) : db_(db) {}
    StoreDictionaries(const StoreDictionaries&) = delete;
    StoreDictionaries& operator=(const StoreDictionaries&) = delete;

    // Reads the dictionaries the file gained since the last read. Raises SqliteError.
    void load();
    // The one new frames are made with; nullptr while the file has none.
    const CallDictionary* newest() const { return newest_; }
    // Finds a frame's dictionary, reading the file again for one made meanwhile.
    DictionaryLookup lookup();
    // Trains the file's first dictionary on its latest calls once it holds enough of them; tried once
    // per connection. Raises SqliteError.
    void trainWhenDue();

private:
    SqliteConnection& db_;
    std::map<quint32, CallDictionary> dictionaries_;
    const CallDictionary* newest_ = nullptr;
    qint64 count_ = -1; // as last read from the file
    bool trainingTried_ = false;
};

} // namespace qev::history
