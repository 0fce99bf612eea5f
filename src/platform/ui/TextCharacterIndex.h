// Character offsets of a large UTF-8 text and back, for readers that count characters, not bytes.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QString>
#include <vector>

namespace qev::ui {

// Counts characters as Qt's strings do (UTF-16 code units: a character beyond the basic plane counts
// two) and reads the bytes as TextRowIndex does: a valid UTF-8 sequence is one character, any other
// byte is one. The count is kept at a checkpoint every kStride bytes, made in one pass when first
// asked for (letting a mapped text's pages go behind it), so a conversion walks at most one stride.
class TextCharacterIndex {
public:
    static constexpr qsizetype kStride = 4096;

    void reset(const SharedBytes& text);

    qsizetype characterCount();
    // The character at or before a byte offset (one past the last for the end of the text).
    qsizetype characterAt(qsizetype byteOffset);
    // The byte offset of a character; a second code unit of a pair gives the pair's start.
    qsizetype byteAt(qsizetype character);

    // The characters between two byte offsets (character boundaries), each as the view shows it apart
    // from line breaks and tabs, which stay as they are: a control character shows as U+FFFD.
    QString textBetween(qsizetype fromByte, qsizetype toByte) const;

private:
    struct Checkpoint {
        qsizetype byte;
        qsizetype character;
    };
    void build();

    SharedBytes text_;
    std::vector<Checkpoint> checkpoints_; // at the first character boundary at or after k * kStride
    qsizetype count_ = -1;                // -1 until built
};

} // namespace qev::ui
