// Rows of a large 8-bit text wrapped at a column count, indexed a slice at a time.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace qev::ui {

// The text is UTF-8 bytes, shared with whoever handed it over; a mapped text's pages are let go as
// indexing passes them. CR, LF and CR LF each end a line; a line longer than the column count wraps
// after its last blank that fits, or inside a word that has none. Each character counts one column,
// a tab up to the next multiple of eight. Only the start of every 64th row is kept, so the index
// stays small whatever the text holds; the rows between two kept starts are wrapped again when
// asked for.
class TextRowIndex {
public:
    struct Row {
        qsizetype start = 0;
        qsizetype end = 0;   // end of the row's characters, before a line break
        qsizetype next = -1; // start of the following row; -1 for the last row
    };

    // One row's characters as UTF-16, with the byte offset of each code unit (and one past the end).
    struct RowText {
        QString text;
        std::vector<qsizetype> offsets;
        // Index into text of the character at or after a byte offset of the row.
        int indexOf(qsizetype offset) const;
    };

    static constexpr int kTabColumns = 8;
    static constexpr int kCheckpointEvery = 64;

    void reset(const SharedBytes& text, int columns);
    void setColumns(int columns);

    QByteArrayView bytes() const { return text_.view(); }
    int columns() const { return columns_; }
    bool complete() const { return complete_; }

    // Indexes at least `budget` more bytes (fewer at the end); true once the whole text is indexed.
    bool build(qsizetype budget);
    void buildAll() { build(text_.size() + 1); }

    // Rows known so far, or the estimated total while the index is incomplete.
    qsizetype knownRowCount() const { return builtRows_; }
    qsizetype estimatedRowCount() const;
    qsizetype rowCount();
    // Where indexing goes on: every row that starts before this offset is known.
    qsizetype indexedTo() const { return complete_ ? text_.size() + 1 : buildOffset_; }
    // The row that shows a byte offset, estimated from the rows per byte so far where that part of the
    // text is not indexed yet; indexes nothing.
    qsizetype estimatedRowOf(qsizetype offset) const;

    // The start of a row (the last row's for a row past the end); indexes as far as needed.
    qsizetype rowStart(qsizetype row);
    // The row that shows the character at a byte offset (the last row for the end of the text).
    qsizetype rowOf(qsizetype offset);

    // The row that starts at a row start.
    Row rowAt(qsizetype start) const;
    RowText rowText(const Row& row) const;

    // Byte length of the character at an offset: a valid UTF-8 sequence, else one byte.
    static int sequenceLength(const char* data, qsizetype available);
    // The code point of a sequence of that length; U+FFFD for a lone byte that is not ASCII.
    static char32_t codePoint(const char* data, int length);
    // The neighbouring character boundaries; CR LF counts as one character.
    qsizetype nextBoundary(qsizetype offset) const;
    qsizetype previousBoundary(qsizetype offset) const;

private:
    void start();
    void indexOneRow();
    // rowOf() for an offset before indexedTo().
    qsizetype knownRowOf(qsizetype offset) const;

    SharedBytes text_;
    qsizetype releasedTo_ = 0; // a mapped text's pages before this are let go once indexed
    int columns_ = 80;
    std::vector<qsizetype> checkpoints_; // starts of rows 0, 64, 128, ...
    qsizetype builtRows_ = 0;            // rows whose start is known
    qsizetype buildOffset_ = 0;          // start of the first row not yet indexed
    bool complete_ = false;
};

} // namespace qev::ui
