// A stream that holds what is written to it in memory while it is small and in an unnamed temporary
// file once it passes a size, so that a large answer is not held in the process's own memory.
#pragma once

#include "platform/core/SharedBytes.h"

#include <QIODevice>
#include <optional>

namespace qev {

class SpillBuffer : public QIODevice {
    Q_OBJECT
public:
    // Bytes beyond which the stream moves into a file.
    static constexpr qsizetype kDefaultSpillAbove = 4 * 1024 * 1024;

    explicit SpillBuffer(qsizetype spillAbove = kDefaultSpillAbove, QObject* parent = nullptr);
    ~SpillBuffer() override;

    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool isSpilled() const { return fd_ >= 0; }

    // Everything written so far, without a copy: the bytes in memory, or a map of the file (after
    // which nothing more may be written). A file that cannot be mapped is read back into memory;
    // throws when even that fails.
    SharedBytes shared();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    bool spill();
    // Back into memory; false (with the error string set) when the file cannot be read.
    bool unspill();

    qsizetype spillAbove_;
    QByteArray memory_;
    int fd_ = -1; // the temporary file, already removed from its folder
    bool spillFailed_ = false;
    qint64 size_ = 0;
    std::optional<SharedBytes> shared_;
};

} // namespace qev
