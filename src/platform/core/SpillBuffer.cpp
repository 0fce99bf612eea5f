#include "platform/core/SpillBuffer.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qev {
namespace {

// Reads or writes a whole stretch at an offset (with pread or pwrite), through interruptions and short
// transfers; false when it cannot all be done.
template <typename Transfer, typename Byte>
bool transferAllAt(Transfer transfer, int fd, Byte* data, qint64 size, qint64 offset) {
    while (size > 0) {
        const ssize_t n = transfer(fd, data, static_cast<std::size_t>(size), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO; // a read past the file's end: it is shorter than what was written to it
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

bool writeAllAt(int fd, const char* data, qint64 size, qint64 offset) {
    return transferAllAt(::pwrite, fd, data, size, offset);
}

bool readAllAt(int fd, char* data, qint64 size, qint64 offset) {
    return transferAllAt(::pread, fd, data, size, offset);
}

// An unnamed file of the user's own in the temporary folder: nothing is left behind by a crash.
int openUnnamedFile() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    if (folder.isEmpty()) // a folder named that does not exist
        return -1;
    int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // File systems without unnamed files: a named one, removed at once.
    QByteArray pattern = folder + "/qevtester-XXXXXX";
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.constData());
    return fd;
}

} // namespace

SpillBuffer::SpillBuffer(qsizetype spillAbove, QObject* parent) : QIODevice(parent), spillAbove_(spillAbove) {
}

SpillBuffer::~SpillBuffer() {
    if (fd_ >= 0)
        ::close(fd_);
}

qint64 SpillBuffer::writeData(const char* data, qint64 size) {
    if (shared_) {
        setErrorString(QStringLiteral("The stream's bytes have been handed over"));
        return -1;
    }
    const qint64 at = pos();
    if (fd_ < 0 && !spillFailed_ && at + size > spillAbove_)
        spillFailed_ = !spill();
    if (fd_ >= 0) {
        if (writeAllAt(fd_, data, size, at)) {
            size_ = std::max(size_, at + size);
            return size;
        }
        // A full disk costs the memory, not the answer.
        if (!unspill())
            return -1;
    }
    if (at > memory_.size())
        memory_.append(QByteArray(at - memory_.size(), '\0'));
    if (at == memory_.size())
        memory_.append(data, size);
    else
        memory_.replace(at, std::min<qint64>(size, memory_.size() - at), QByteArrayView(data, size));
    size_ = memory_.size();
    return size;
}

qint64 SpillBuffer::readData(char* data, qint64 maxSize) {
    const qint64 at = pos();
    const qint64 n = std::clamp<qint64>(size_ - at, 0, maxSize);
    if (fd_ < 0) {
        std::memcpy(data, memory_.constData() + at, static_cast<std::size_t>(n));
        return n;
    }
    return readAllAt(fd_, data, n, at) ? n : -1;
}

bool SpillBuffer::spill() {
    const int fd = openUnnamedFile();
    if (fd < 0)
        return false;
    if (!writeAllAt(fd, memory_.constData(), memory_.size(), 0)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    memory_ = QByteArray();
    return true;
}

bool SpillBuffer::unspill() {
    QByteArray bytes(size_, Qt::Uninitialized);
    if (!readAllAt(fd_, bytes.data(), size_, 0)) {
        setErrorString(QStringLiteral("Cannot read back the temporary file that holds the answer: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    spillFailed_ = true;
    memory_ = std::move(bytes);
    return true;
}

SharedBytes SpillBuffer::shared() {
    if (!shared_) {
        if (fd_ >= 0)
            shared_ = SharedBytes::mapFile(fd_, size_);
        if (!shared_) {
            if (fd_ >= 0 && !unspill())
                throw Exception(errorString());
            shared_ = SharedBytes(memory_);
        }
    }
    return *shared_;
}

} // namespace qev
