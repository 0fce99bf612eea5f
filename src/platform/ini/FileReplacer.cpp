#include "platform/ini/FileReplacer.h"

#include "platform/core/Exception.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qev::ini {
namespace {

// The folder of a path, with its closing slash ("" for a bare name), and the name in it.
QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/') + 1);
}
QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Temporary files are named "." + the target's name + ".tmp-" + a random 64-bit number in base 36.
QByteArray temporaryPrefix(const QByteArray& targetPath) {
    return folderOf(targetPath) + '.' + nameOf(targetPath) + ".tmp-";
}
bool isTemporarySuffix(QByteArrayView suffix) {
    if (suffix.isEmpty() || suffix.size() > 13) // 2^64 - 1 takes 13 digits in base 36
        return false;
    for (const char c : suffix)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Whether the descriptor still holds the file that the path names.
bool stillNamed(int fd, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Owns the temporary file until it has been renamed over the target. It holds an exclusive lock on
// the file while it lives, so that a later save can tell the file of a save that was killed (its
// lock went with the process) from one that is being written.
class TemporaryFile {
public:
    explicit TemporaryFile(const QByteArray& targetPath) {
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            path_ = temporaryPrefix(targetPath) +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            // 0666 lets the umask decide the mode of a file that did not exist before.
            fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST)
                break;
            // Another save may have taken the file for a stale one between its creation and the
            // lock: then it is no longer ours, and another name is tried. A file system without
            // locks leaves the file unlocked, and then no save ever takes it for a stale one.
            if (fd_ >= 0) {
                while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
                }
                if (!stillNamed(fd_, path_))
                    ::close(std::exchange(fd_, -1));
            }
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
        return ::fsync(fd_) == 0;
    }

    // Renamed while still open and locked, then closed.
    bool renameTo(const QByteArray& target) {
        renamed_ = ::rename(path_.constData(), target.constData()) == 0;
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0 && renamed_;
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

// Removes the temporary files that saves of the target left behind when they were killed: only
// regular files named exactly as this code names them, and only those no living save holds locked.
void removeAbandonedTemporaries(const QByteArray& targetPath) {
    const QByteArray folder = folderOf(targetPath);
    const QByteArray prefix = nameOf(temporaryPrefix(targetPath));
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !isTemporarySuffix(name.sliced(prefix.size())))
            continue;
        const QByteArray path = folder + name.toByteArray();
        // Only regular files are opened: opening a device can do something by itself.
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode))
            continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            stillNamed(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
    ::closedir(dir);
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
    removeAbandonedTemporaries(target);
    return {};
}

void replaceFileContents(const QString& path, const QByteArray& bytes) {
    if (!tryReplaceFileContents(path, bytes).isNull())
        throw Exception(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace qev::ini
