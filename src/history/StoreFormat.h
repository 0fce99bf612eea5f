// The layout of the history file, built by numbered steps: a file of format N has had steps 1..N,
// and opening it runs the steps it lacks. A released step never changes; a new layout is a new step.
#pragma once

#include "history/CallBodies.h"

#include <QByteArrayView>
#include <QString>

namespace qev::history {

class SqliteConnection;

// The format this build writes: the number of its last step.
int currentFormat();

// Runs steps from+1 .. to inside the caller's write transaction, then records `to` as the file's
// format (PRAGMA user_version).
void upgradeFormat(SqliteConnection& connection, int from, int to);

// The most of each request and answer the search index reads.
constexpr qsizetype kIndexedTextLimit = 1 << 20;

// The text the search index holds for a call. Every step that fills the index and every delete from
// it go through here: a contentless index removes a row only given the very text it was given.
QByteArray indexedText(const QString& address, const QString& page, QByteArrayView request,
                       QByteArrayView answer);

// Removes a call from the search index, given its stored columns (the texts are read back from its
// frame when it has one).
void unindexCall(SqliteConnection& connection, qint64 id, const QString& address, const QString& page,
                 QByteArrayView frame, const DictionaryLookup& dictionaries);

} // namespace qev::history
