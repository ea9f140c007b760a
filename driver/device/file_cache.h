// The job's command stream and packet files are large (over a gigabyte each
// for an A0 photo), written once and read once, the one while the next is
// written. Each piece written is handed to the disk at once, and each piece
// read is then let go from the system's cache: the memory that held one file
// holds the next one, where fresh memory would cost the system more than the
// copying (several times more on a virtual machine). The files stay on the
// disk as they were. Both are hints to the system: whatever it makes of them,
// the job reads and writes the same bytes.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

namespace file_cache {

constexpr int64_t kPiece = int64_t(16) << 20;
// Pieces end on a whole megabyte, so on whole pages: a page written again
// after it was handed on would stay behind, and a page cut in two would never
// be let go of.
constexpr int64_t kWhole = int64_t(1) << 20;

// Hands what was written to the file to the disk, a piece at a time; `all`
// hands on the rest too (after the last write).
class WriteBehind {
public:
    void written(int fd, bool all = false) {
        int64_t at = lseek(fd, 0, SEEK_CUR);
        if (!all) at &= ~(kWhole - 1);
        if (at < 0 || at - m_handed < (all ? 1 : kPiece)) return;
        sync_file_range(fd, m_handed, at - m_handed, SYNC_FILE_RANGE_WRITE);
        m_handed = at;
    }

private:
    int64_t m_handed = 0;
};

// Lets go of the cached pieces of a file read up to `at`. A piece still
// waiting for the disk stays cached.
class DropBehind {
public:
    void read(int fd, int64_t at) {
        at &= ~(kWhole - 1);
        if (at - m_dropped < kPiece) return;
        posix_fadvise(fd, m_dropped, at - m_dropped, POSIX_FADV_DONTNEED);
        m_dropped = at;
    }
    // After the last read: the whole file.
    void all_read(int fd) { posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

private:
    int64_t m_dropped = 0;
};

}  // namespace file_cache
