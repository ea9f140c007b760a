// The job's command stream and packet files are large (over a gigabyte each
// for an A0 photo), written once and read once, the one while the next is
// written. Each piece written is handed to the disk at once, and each piece
// read is then let go from the system's cache: the memory that held one file
// holds the next one, where fresh memory would cost the system more than the
// copying. The files stay on the disk as they were. Both are hints to the
// system: whatever it makes of them, the job reads and writes the same bytes.
//
// A disk slower than the job would make the job wait for it: once handing on
// has kept the job waiting a quarter as long as it took to write what it
// handed on, the rest of the job's files is left to the system, as it is
// without these hints (letting go of a piece not yet on the disk would wait
// for it too).
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace file_cache {

constexpr int64_t kPiece = int64_t(16) << 20;
// Pieces end on a whole megabyte, so on whole pages: a page written again
// after it was handed on would stay behind, and a page cut in two would never
// be let go of.
constexpr int64_t kWhole = int64_t(1) << 20;

// Set when the disk has fallen behind the job; cleared as a job starts.
inline std::atomic<bool> g_disk_behind{false};

// Hands what was written to the file to the disk, a piece at a time; `all`
// hands on the rest too (after the last write).
class WriteBehind {
public:
    void written(int fd, bool all = false) {
        if (g_disk_behind.load(std::memory_order_relaxed)) return;
        int64_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0) return;
        if (!all) at &= ~(kWhole - 1);
        if (at - m_handed < (all ? 1 : kPiece)) return;
        const Clock::time_point start = Clock::now();
        sync_file_range(fd, m_handed, at - m_handed, SYNC_FILE_RANGE_WRITE);
        const Clock::time_point end = Clock::now();
        // Timed from the second piece on, so that whatever the job did before
        // its first write does not count as writing.
        if (m_handed > 0) {
            m_writing += start - m_last;
            m_waiting += end - start;
            if (++m_timed >= 4 && 4 * m_waiting > m_writing) g_disk_behind.store(true, std::memory_order_relaxed);
        }
        m_last = end;
        m_handed = at;
    }

private:
    using Clock = std::chrono::steady_clock;
    int64_t m_handed = 0;
    Clock::time_point m_last;
    Clock::duration m_writing{}, m_waiting{};
    int m_timed = 0;
};

// Lets go of the cached pieces of a file read up to `at`. A piece still
// waiting for the disk stays cached.
class DropBehind {
public:
    void read(int fd, int64_t at) {
        at &= ~(kWhole - 1);
        if (at - m_dropped < kPiece || g_disk_behind.load(std::memory_order_relaxed)) return;
        posix_fadvise(fd, m_dropped, at - m_dropped, POSIX_FADV_DONTNEED);
        m_dropped = at;
    }
    // After the last read: the whole file.
    void all_read(int fd) {
        if (!g_disk_behind.load(std::memory_order_relaxed)) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }

private:
    int64_t m_dropped = 0;
};

}  // namespace file_cache
