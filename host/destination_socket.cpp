// A network printer's raw port: the job's bytes go over one TCP connection.
// Every wait (for the connection, for the printer to take more, for its end
// of the connection after the last byte) has a time limit counted from the
// start of the wait, and ends at once when the job is cancelled. What the
// printer has taken is what its TCP stack acknowledged: that decides whether
// a job it holds whole is delivered when a cancel comes late, and how much of
// it went when it is not.
#include <linux/tcp.h>
#include <netdb.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <memory>

#include "cancellable_wait.h"
#include "destination.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t elapsed_ms(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SocketDestination : public Destination {
public:
    SocketDestination(std::string host, int port, const DestinationOptions& options)
        : m_host(std::move(host)), m_port(std::to_string(port)), m_options(options) {}
    ~SocketDestination() override { drop(); }

    std::string name() const override {
        const bool v6 = m_host.find(':') != std::string::npos;
        return "printer " + (v6 ? "[" + m_host + "]" : m_host) + ":" + m_port;
    }

    bool check() override {
        addrinfo* found = resolve();
        freeaddrinfo(found);
        return found != nullptr;
    }

    bool open() override {
        addrinfo* found = resolve();
        if (!found) return false;
        std::string last = "no address";
        for (addrinfo* a = found; a && m_fd < 0 && !cancel::requested(); a = a->ai_next) {
            const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            if (connect_within(fd, a->ai_addr, a->ai_addrlen, last)) m_fd = fd;
            else ::close(fd);
        }
        freeaddrinfo(found);
        if (m_fd < 0 && cancel::requested()) last = "cancelled while connecting";
        if (m_fd < 0) fail(name() + ": " + last);
        else m_acked_before = acked_by_stack();
        return m_fd >= 0;
    }

    int write(const void* data, int length) override {
        if (m_fd < 0 || length <= 0 || !m_failure.empty()) return 0;
        const char* p = static_cast<const char*>(data);
        int sent = 0;
        while (sent < length) {
            // A cancel ends the sending, however ready the printer is.
            if (cancel::requested()) {
                fail("cancelled while sending to " + name());
                break;
            }
            const ssize_t n = send(m_fd, p + sent, size_t(length - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += int(n);
                m_delivered += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                fail(name() + " dropped the connection: " + std::strerror(errno));
                break;
            }
            const Wait w = wait_for(POLLOUT, m_options.timeouts.write_ms, "to take more data");
            if (w == Wait::Ready) continue;
            if (w == Wait::TimedOut)
                fail(name() + " took no data for " + seconds_in_words(m_options.timeouts.write_ms));
            else if (w == Wait::Cancelled) fail("cancelled while waiting for " + name() + " to take more data");
            else fail(name() + ": " + std::strerror(errno));
            break;
        }
        return sent;
    }

    // The driver is done with the connection; the host decides what follows.
    void close() override {}

    // After the last byte: no more to send, and the printer's end of the
    // connection must come without an error (a printer that resets the
    // connection has not taken the job). A cancel while it is awaited is too
    // late when the printer has acknowledged every byte.
    bool finish() override {
        if (m_fd < 0 && m_failure.empty()) fail(name() + ": not connected");
        if (!m_failure.empty()) {
            drop();
            return false;
        }
        // A printer that has already reset the connection says so below.
        shutdown(m_fd, SHUT_WR);
        const auto start = Clock::now();
        while (m_failure.empty()) {
            const End end = read_what_comes_back();
            if (end == End::Ended) break;
            if (end == End::Failed) {
                fail(name() + " ended the connection with an error: " + std::strerror(errno));
                break;
            }
            const int left = m_options.timeouts.finish_ms - int(elapsed_ms(start));
            const Wait w = left > 0 ? wait_for(POLLIN, left, "to end the connection") : Wait::TimedOut;
            if (w == Wait::Cancelled && printer_has_all()) break;
            if (w == Wait::TimedOut)
                fail(name() + " did not end the connection within " + seconds_in_words(m_options.timeouts.finish_ms) +
                     " of the last byte");
            else if (w == Wait::Cancelled)
                fail("cancelled while waiting for " + name() + " to end the connection");
            else if (w == Wait::Failed)
                fail(name() + ": " + std::strerror(errno));
        }
        drop(m_failure.empty());
        return m_failure.empty();
    }

    bool discard() override {
        drop();
        return acknowledged() == 0;
    }

    int64_t acknowledged() const override { return m_acknowledged; }

private:
    // What the printer has acknowledged so far, as its TCP stack says now.
    int64_t taken_so_far() const {
        const int64_t now = acked_by_stack();
        return now < 0 ? m_acknowledged : std::clamp<int64_t>(now - m_acked_before, 0, m_delivered);
    }

    // Reads what the printer says back (it is not kept) until nothing more
    // waits: Ended when the printer has ended the connection (it took all),
    // Failed with errno set when the connection failed.
    enum class End { Ended, Open, Failed };
    End read_what_comes_back() {
        for (;;) {
            char scratch[4096];
            const ssize_t n = recv(m_fd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0) {
                m_acknowledged = m_delivered;
                return End::Ended;
            }
            if (n > 0 || errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? End::Open : End::Failed;
        }
    }

    // The printer's addresses; null with the failure said. A name server
    // that is slow to answer is waited for on a thread that a cancel leaves.
    addrinfo* resolve() {
        struct Lookup {
            std::string host, port;
            addrinfo* found = nullptr;
            int rc = 0, error = 0;
            ~Lookup() {
                if (found) freeaddrinfo(found);
            }
        };
        auto lookup = std::make_shared<Lookup>();
        lookup->host = m_host;
        lookup->port = m_port;
        const Wait w = run_or_leave([lookup] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            lookup->rc = getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &lookup->found);
            lookup->error = errno;
        });
        if (w != Wait::Ready) {
            fail(name() + ": cancelled while its address was looked up");
            return nullptr;
        }
        if (lookup->rc != 0) {
            fail(name() + ": " + (lookup->rc == EAI_SYSTEM ? std::strerror(lookup->error) : gai_strerror(lookup->rc)));
            return nullptr;
        }
        addrinfo* found = lookup->found;
        lookup->found = nullptr;
        return found;
    }

    // The bytes the connection's peer acknowledged since it was made, as the
    // TCP stack counts them (its handshake counted before), or from what is
    // still queued unacknowledged; -1 when neither can be had.
    int64_t acked_by_stack() const {
        if (m_fd < 0) return -1;
        tcp_info info{};
        socklen_t length = sizeof info;
        if (getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
            length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
            return int64_t(info.tcpi_bytes_acked);
        int queued = 0;
        if (ioctl(m_fd, SIOCOUTQ, &queued) == 0) return m_acked_before + m_delivered - queued;
        return -1;
    }

    // After a cancel while the printer's end of the connection is awaited:
    // whether it holds every byte. Its acknowledgement of the last ones, or
    // its end of the connection, may be on the way as the cancel comes (an
    // acknowledgement may be held back for some tens of milliseconds): they
    // are given a fifth of a second, the cancel aside.
    bool printer_has_all() {
        const auto start = Clock::now();
        for (;;) {
            if (note_acknowledged() == m_delivered) return true;
            const End end = read_what_comes_back();
            if (end != End::Open) return end == End::Ended;
            const int left = kLastWordMs - int(elapsed_ms(start));
            if (left <= 0) return false;
            wait_on(m_fd, POLLIN, std::min(left, 20), false);
        }
    }
    static constexpr int kLastWordMs = 200;

    // Keeps what the printer has acknowledged while the connection is there
    // to ask; answers it.
    int64_t note_acknowledged() {
        m_acknowledged = std::max(m_acknowledged, taken_so_far());
        return m_acknowledged;
    }

    // Ends the connection: with an orderly close once the job is delivered,
    // else with a reset, which drops what the connection still holds unsent,
    // so that the printer gets no more than it acknowledged.
    void drop(bool delivered = false) {
        if (m_fd >= 0) {
            note_acknowledged();
            if (!delivered) {
                const linger reset{1, 0};
                setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            ::close(m_fd);
        }
        m_fd = -1;
    }

    Wait wait_for(short events, int limit_ms, const char* what) {
        WaitingFor report({name() + " " + what, [this] { return taken_so_far(); }, m_delivered});
        return wait_on(m_fd, events, limit_ms);
    }

    bool connect_within(int fd, const sockaddr* address, socklen_t length, std::string& reason) const {
        if (connect(fd, address, length) == 0) return true;
        if (errno != EINPROGRESS && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        const Wait w = wait_on(fd, POLLOUT, m_options.timeouts.connect_ms);
        if (w == Wait::TimedOut) {
            reason = "no answer within " + seconds_in_words(m_options.timeouts.connect_ms);
            return false;
        }
        if (w == Wait::Cancelled) {
            reason = "cancelled while connecting";
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (w == Wait::Failed || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            reason = std::strerror(error ? error : errno);
            return false;
        }
        return true;
    }

    std::string m_host, m_port;
    DestinationOptions m_options;
    int m_fd = -1;
    int64_t m_acked_before = 0;  // the stack's count when the connection was made
    int64_t m_acknowledged = 0;  // the job's bytes the printer acknowledged
};

}  // namespace

std::unique_ptr<Destination> make_socket_destination(const std::string& host, int port,
                                                     const DestinationOptions& options) {
    return std::make_unique<SocketDestination>(host, port, options);
}
