// Reading a file ahead of its use.
#include "read_ahead.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

uint8_t* map_pieces(size_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

}  // namespace

void ReadAhead::Unmap::operator()(uint8_t* p) const { munmap(p, size); }

ReadAhead::ReadAhead(size_t unit, size_t units_per_piece)
    : m_unit(std::max<size_t>(unit, 1)), m_piece(m_unit * std::max<size_t>(units_per_piece, 1)),
      m_buffer(map_pieces(kPieces * m_piece), Unmap{kPieces * m_piece}) {}

void ReadAhead::start(int fd, int64_t end, Reading reading) {
    stop();
    if (!ready()) return;
    m_fd = fd;
    m_end = end;
    m_read = m_released = 0;
    m_stopping = false;
    m_current = -1;
    m_at = 0;
    m_taken = 0;
    m_failed = false;
    m_ahead = false;
    m_started = true;
    if (reading == Reading::OnCaller) return;
    try {
        m_thread = std::thread(&ReadAhead::read_pieces, this);
        m_ahead = true;
    } catch (const std::system_error&) {
        // No thread: the caller reads.
    }
}

void ReadAhead::stop() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    m_ahead = false;
    m_started = false;
}

// Reads piece `k` into its slot, whole unless the file or the length asked
// for ends in it or a read fails.
void ReadAhead::read_piece(int64_t k) {
    const int64_t from = k * int64_t(m_piece);
    size_t want = m_piece;
    if (m_end >= 0) want = size_t(std::clamp<int64_t>(m_end - from, 0, int64_t(m_piece)));
    uint8_t* to = slot(k);
    size_t got = 0;
    bool failed = false;
    while (got < want) {
        const ssize_t n = pread(m_fd, to + got, want - got, off_t(from + int64_t(got)));
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            failed = n < 0;
            break;
        }
    }
    Piece& piece = m_pieces[k % kPieces];
    piece.size = got;
    piece.failed = failed;
    piece.last = got < m_piece || (m_end >= 0 && from + int64_t(got) >= m_end);
}

// The thread: each piece once its slot is free, up to the last piece.
void ReadAhead::read_pieces() {
    for (int64_t k = 0;; ++k) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_stopping || k < m_released + kPieces; });
            if (m_stopping) return;
        }
        read_piece(k);
        const bool last = m_pieces[k % kPieces].last;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_read = k + 1;
        }
        m_changed.notify_all();
        if (last) return;
    }
}

size_t ReadAhead::take(const uint8_t*& data) {
    if (!m_started) {
        data = m_buffer.get();
        return 0;
    }
    // On to the next piece when this one is used up and another follows; the
    // piece before this one is given back.
    if (m_current < 0 || (m_at == m_pieces[m_current % kPieces].size && !m_pieces[m_current % kPieces].last)) {
        const int64_t k = m_current + 1;
        if (m_ahead) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_released = std::max<int64_t>(k - 1, 0);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_read > k; });
        } else {
            read_piece(k);
        }
        m_current = k;
        m_at = 0;
    }
    const Piece& piece = m_pieces[m_current % kPieces];
    const size_t n = std::min(m_unit, piece.size - m_at);
    data = slot(m_current) + m_at;
    m_at += n;
    m_taken += int64_t(n);
    m_failed = n < m_unit && piece.failed;
    return n;
}
