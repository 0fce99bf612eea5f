// A scope in which the files libxml2 opens by itself (a schema's includes and imports) are read as
// outside input.
#pragma once

#include "platform/xml/SafeParsing.h"

#include <QString>
#include <QStringList>
#include <deque>

namespace qev::xml {

// While one lives on a thread, every file libxml2 opens by itself on that thread (the schema
// compiler's schema, its includes and imports) is read as outside input: a local regular file (an
// address is not fetched, a device or pipe is not read), no entity declarations, elements nested at
// most kMaxElementDepth deep. Scopes do not nest.
class LibraryFileReads {
public:
    LibraryFileReads();
    ~LibraryFileReads();
    LibraryFileReads(const LibraryFileReads&) = delete;
    LibraryFileReads& operator=(const LibraryFileReads&) = delete;

    // Why files were not read or were stopped, one sentence per line naming the file; empty when none.
    QString refusals() const;

    // For the process's loader: whether a scope lives on this thread, and the load of one file in it.
    static bool active();
    static xmlParserInputPtr load(const char* url, const char* id, xmlParserCtxtPtr ctxt);

private:
    struct GuardedFile {
        safe::ParseState state;
        QString path;
    };
    QStringList refused_;
    std::deque<GuardedFile> files_; // stable addresses: each file's parser points at its own state
};

} // namespace qev::xml
