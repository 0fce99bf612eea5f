#include "platform/ini/FileReplacer.h"

#include "platform/core/Exception.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qev::ini {
namespace {

// Owns the temporary file until it has been renamed over the target.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& targetPath) {
        const qsizetype slash = targetPath.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray() : targetPath.left(slash + 1);
        const QByteArray name = targetPath.mid(slash + 1);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = folder + '.' + name + ".tmp-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            // 0666 lets the umask decide the mode of a file that did not exist before.
            fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        created_ = fd_ >= 0;
        openError_ = created_ ? 0 : errno;
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (created_ && !renamed_)
            ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // errno of the failed open.
    int openError() const { return openError_; }

    bool write(const QByteArray& bytes) {
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            left -= n;
        }
        return true;
    }

    bool finish(const struct stat* existing) {
        if (existing) {
            if (::fchmod(fd_, existing->st_mode & 07777) != 0)
                return false;
            // Only a privileged process may hand the file back to its owner; others keep theirs.
            if (::fchown(fd_, existing->st_uid, existing->st_gid) != 0 && errno != EPERM)
                return false;
        }
        if (::fsync(fd_) != 0)
            return false;
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

    bool renameTo(const QByteArray& target) {
        renamed_ = ::rename(path_.constData(), target.constData()) == 0;
        return renamed_;
    }

private:
    QByteArray path_;
    int fd_ = -1;
    bool created_ = false;
    bool renamed_ = false;
    int openError_ = 0;
};

void syncFolder(const QByteArray& targetPath) {
    const qsizetype slash = targetPath.lastIndexOf('/');
    const QByteArray folder = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : targetPath.left(slash);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The rename has happened; a folder that cannot be synced does not undo it.
        (void)::fsync(fd);
        ::close(fd);
    }
}

// The system's words for the failure; never empty, which stands for success.
QString reason(int error) {
    const QString text = qt_error_string(error == 0 ? EIO : error);
    return text.isEmpty() ? QStringLiteral("Input/output error") : text;
}

} // namespace

QString tryReplaceFileContents(const QString& path, const QByteArray& bytes) {
    // Writing through a link replaces the file it points to, not the link.
    const QFileInfo info(path);
    const QString resolved = info.isSymLink() ? info.symLinkTarget() : path;
    const QByteArray target = QFile::encodeName(resolved);

    struct stat existing {};
    const bool exists = ::stat(target.constData(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return reason(EISDIR);
        if (!S_ISREG(existing.st_mode))
            return QStringLiteral("Not a regular file");
        if ((existing.st_mode & 0222) == 0)
            return reason(EACCES);
        if (::access(target.constData(), W_OK) != 0)
            return reason(errno);
    } else if (errno != ENOENT) {
        return reason(errno);
    }

    TemporaryFile temporary(target);
    if (!temporary.isOpen())
        return reason(temporary.openError());
    if (!temporary.write(bytes) || !temporary.finish(exists ? &existing : nullptr) ||
        !temporary.renameTo(target))
        return reason(errno);
    syncFolder(target);
    return {};
}

void replaceFileContents(const QString& path, const QByteArray& bytes) {
    if (!tryReplaceFileContents(path, bytes).isNull())
        throw Exception(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace qev::ini
