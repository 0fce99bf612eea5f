// Bytes handed from one owner to the next without a copy: a byte array, or a read-only map of a file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>

namespace qev {

class SharedBytes {
public:
    SharedBytes() = default;
    // Bytes in memory, shared as a byte array shares them.
    SharedBytes(QByteArray bytes) // NOLINT(google-explicit-constructor)
        : memory_(std::move(bytes)), view_(memory_) {}

    // The first `size` bytes of an open file, mapped read-only. The map stays valid while any copy
    // of the result lives, whatever becomes of the file or the descriptor. Nothing when the file
    // cannot be mapped.
    static std::optional<SharedBytes> mapFile(int fd, qsizetype size);

    // Valid while this object or a copy of it lives; copy the bytes to keep them longer.
    QByteArrayView view() const { return view_; }
    const char* constData() const { return view_.constData(); }
    qsizetype size() const { return view_.size(); }
    bool isEmpty() const { return view_.isEmpty(); }
    bool isMapped() const { return map_ != nullptr; }

    // Lets go of the pages of a map that lie wholly within [from, to): they stay in the file and are
    // read in again when next touched, so a map read once from end to end does not stay resident.
    // Nothing for bytes in memory.
    void releasePages(qsizetype from, qsizetype to) const;
    // For a reader going through the bytes from the start: lets go of what it has read since
    // `released` once that is a stretch worth the call; returns where the part let go now ends.
    qsizetype releaseBehind(qsizetype released, qsizetype readTo) const;

private:
    struct Map;
    QByteArray memory_;
    std::shared_ptr<const Map> map_;
    QByteArrayView view_; // over memory_'s shared data or the map
};

} // namespace qev
