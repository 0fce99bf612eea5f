/*
 * Maps a file read-only and lets its pages go as a reader moves on. Copies share one Map through
 * map_, and the last of them to go unmaps it; releaseBehind() batches the work of releasePages()
 * into stretches of at least 1 MiB.
 */
#include "platform/core/SharedBytes.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qev {

struct SharedBytes::Map {
    void* address = nullptr;
    std::size_t length = 0;

    Map(void* a, std::size_t l) : address(a), length(l) {}
    ~Map() { ::munmap(address, length); }
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;
};

std::optional<SharedBytes> SharedBytes::mapFile(int fd, qsizetype size) {
    // mmap refuses a length of zero, so an empty file gives empty bytes here, not the nullopt of a
    // failure.
    if (size <= 0)
        return SharedBytes();
    const auto length = static_cast<std::size_t>(size);
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    SharedBytes shared;
    shared.map_ = std::make_shared<const Map>(address, length);
    shared.view_ = QByteArrayView(static_cast<const char*>(address), size);
    return shared;
}

void SharedBytes::releasePages(qsizetype from, qsizetype to) const {
    if (!map_)
        return;
    static const qsizetype page = ::sysconf(_SC_PAGESIZE);
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, size());
    // Rounds inwards to whole pages: with 4096-byte pages, 100 to 10000 becomes 4096 to 8192, one
    // page.
    const qsizetype first = (from + page - 1) / page * page;
    const qsizetype last = to / page * page;
    if (last <= first)
        return;
    // The map is shared and read-only: its pages hold nothing that is not in the file.
    ::madvise(static_cast<char*>(map_->address) + first, static_cast<std::size_t>(last - first),
              MADV_DONTNEED);
}

qsizetype SharedBytes::releaseBehind(qsizetype released, qsizetype readTo) const {
    constexpr qsizetype kStretch = 1024 * 1024;
    if (!map_ || readTo - released < kStretch)
        return released;
    releasePages(released, readTo);
    return readTo;
}

} // namespace qev
