// What of a file the system holds in its cache, and what of that is still
// only in memory: for the tests of the job's large temporary files, which are
// handed to the disk as they are written and let go of as they are read.
#pragma once
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace page_cache {

constexpr int64_t kMiB = int64_t(1) << 20;

// Pages of a file in the cache, and of those the ones not yet handed to the
// disk.
struct Pages {
    uint64_t cached = 0, dirty = 0;
};

// The system's own count (Linux 6.5 and later) for `length` bytes from
// `offset` (0: to the end); false where it has none, or where the file lives
// in memory (tmpfs), with nothing to hand on or let go.
inline bool count(const std::string& path, Pages& pages, uint64_t offset = 0, uint64_t length = 0) {
    struct statfs fs {};
    if (statfs(path.c_str(), &fs) != 0 || fs.f_type == TMPFS_MAGIC) return false;
    struct Range {
        uint64_t offset, length;
    } range{offset, length};
    struct Stat {
        uint64_t cache, dirty, writeback, evicted, recently_evicted;
    } stat{};
    constexpr long kCachestat = 451;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool counted = syscall(kCachestat, fd, &range, &stat, 0) == 0;
    ::close(fd);
    pages = {stat.cache, stat.dirty};
    return counted;
}

// Writes what is still only in memory to the disk, and waits for it.
inline bool write_out(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool done = fd >= 0 && fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return done;
}

}  // namespace page_cache
