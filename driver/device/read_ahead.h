// Reading a file ahead of its use: the job's command stream and packet file
// are read once each from start to end (over a gigabyte for an A0 photo), and
// copying them out of the system's cache takes a good part of the time spent
// on them. A thread of its own reads the next piece of the file while the
// caller works on the one before.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

// The caller takes the file's bytes in order, a unit at a time, as it would
// read them with fread: a take has a whole unit, fewer only where the file
// (or the length asked for) ends or a read failed, and none after that. The
// thread reads whole pieces of several units with pread; three pieces are
// held at once, so the thread is one piece ahead of the caller's last two.
// Where no thread can be started the caller reads each piece as it needs it.
// The pieces' memory is mapped for the reader and given back with it: it
// neither stays with the heap nor changes how the heap serves the job after.
class ReadAhead {
public:
    enum class Reading { Ahead, OnCaller };

    // Takes of `unit` bytes from pieces of `units_per_piece` units.
    ReadAhead(size_t unit, size_t units_per_piece);
    ~ReadAhead() { stop(); }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // False when no memory was had for the pieces: nothing can be read.
    bool ready() const { return m_buffer != nullptr; }

    // Reads `fd` (which stays open until stop) from its start up to `end`
    // bytes, or to its end when `end` is negative: ahead on the thread, or
    // on the caller, a piece when a take needs it (as when no thread can be
    // started). A reading under way is stopped first, so the file can be
    // read again from its start.
    void start(int fd, int64_t end = -1, Reading reading = Reading::Ahead);

    // The next unit: its bytes at `data` and their number. The bytes stay
    // valid until the take after the next one (or stop).
    size_t take(const uint8_t*& data);

    // The last take came short because a read failed (not at the end).
    bool failed() const { return m_failed; }

    // The bytes taken since the start.
    int64_t taken() const { return m_taken; }

    // Stops the thread and waits for it; nothing more is taken.
    void stop();

private:
    static constexpr int kPieces = 3;
    struct Piece {
        size_t size = 0;
        bool last = false;    // nothing follows it
        bool failed = false;  // a read failed where it ends
    };

    struct Unmap {
        size_t size;
        void operator()(uint8_t* p) const;
    };

    uint8_t* slot(int64_t k) const { return m_buffer.get() + size_t(k % kPieces) * m_piece; }
    void read_piece(int64_t k);
    void read_pieces();

    const size_t m_unit, m_piece;
    std::unique_ptr<uint8_t, Unmap> m_buffer;
    Piece m_pieces[kPieces];
    int m_fd = -1;
    int64_t m_end = -1;
    bool m_started = false, m_ahead = false;

    // Shared with the thread, under the mutex: the pieces [0, m_read) are
    // read, the pieces [0, m_released) are free for the thread to read again.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int64_t m_read = 0, m_released = 0;
    bool m_stopping = false;
    std::thread m_thread;

    // The caller's: the piece of the last take and how much of it is taken.
    int64_t m_current = -1;
    size_t m_at = 0;
    int64_t m_taken = 0;
    bool m_failed = false;
};
