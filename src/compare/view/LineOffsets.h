// Line numbers of a text and the offsets they start at, both ways, from the start of every 64th line.
#pragma once

#include <QByteArrayView>
#include <vector>

namespace qev::compare {

class LineOffsets {
public:
    LineOffsets() = default;
    // Lines end at LF. The text must outlive the index (the view holds it).
    explicit LineOffsets(QByteArrayView text);

    // The line that holds the byte at an offset (the last line for the end).
    int lineOf(qsizetype offset) const;
    // Where a line starts (the end of the text past the last line).
    qsizetype startOf(int line) const;

private:
    static constexpr int kEvery = 64;
    QByteArrayView text_;
    std::vector<qsizetype> checkpoints_; // starts of lines 0, 64, 128, ...
};

} // namespace qev::compare
