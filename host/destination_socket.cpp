// A network printer's raw port: the job's bytes go over one TCP connection.
// Every wait (for the connection, for the printer to take more, for its end
// of the connection after the last byte) has a time limit counted from the
// start of the wait, and ends at once when the job is cancelled.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>

#include "destination.h"

namespace {

using Clock = std::chrono::steady_clock;

// How a wait ended.
enum class Wait { Ready, TimedOut, Cancelled, Failed };

int64_t elapsed_ms(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}
std::string seconds(int ms) {
    char text[32];
    if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

// Waits for `events` on `fd` for at most `limit_ms` from now. A signal does
// not restart the limit; the cancel flag is looked at every tenth of a
// second, so a cancel that comes just before the wait ends it too.
Wait wait_on(int fd, short events, int limit_ms, const volatile std::sig_atomic_t* cancel) {
    const auto start = Clock::now();
    for (;;) {
        if (cancel && *cancel) return Wait::Cancelled;
        const int64_t left = limit_ms - elapsed_ms(start);
        if (left <= 0) return Wait::TimedOut;
        pollfd pfd{fd, events, 0};
        const int ready = poll(&pfd, 1, int(std::min<int64_t>(left, 100)));
        if (ready > 0) return Wait::Ready;
        if (ready < 0 && errno != EINTR) return Wait::Failed;
    }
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
        for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
            const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            if (connect_within(fd, a->ai_addr, a->ai_addrlen, last)) m_fd = fd;
            else ::close(fd);
        }
        freeaddrinfo(found);
        if (m_fd < 0) fail(name() + ": " + last);
        return m_fd >= 0;
    }

    int write(const void* data, int length) override {
        if (m_fd < 0 || length <= 0 || !m_failure.empty()) return 0;
        const char* p = static_cast<const char*>(data);
        int sent = 0;
        while (sent < length) {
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
            const Wait w = wait_for(POLLOUT, m_options.timeouts.write_ms);
            if (w == Wait::Ready) continue;
            if (w == Wait::TimedOut) fail(name() + " took no data for " + seconds(m_options.timeouts.write_ms));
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
    // connection has not taken the job).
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
            char scratch[4096];
            const ssize_t n = recv(m_fd, scratch, sizeof scratch, 0);
            if (n == 0) break;  // the printer ended the connection: all taken
            if (n > 0) continue;  // what a printer says back is not kept
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                fail(name() + " ended the connection with an error: " + std::strerror(errno));
                break;
            }
            const int left = m_options.timeouts.finish_ms - int(elapsed_ms(start));
            const Wait w = left > 0 ? wait_for(POLLIN, left) : Wait::TimedOut;
            if (w == Wait::TimedOut)
                fail(name() + " did not end the connection within " + seconds(m_options.timeouts.finish_ms) +
                     " of the last byte");
            else if (w == Wait::Cancelled)
                fail("cancelled while waiting for " + name() + " to end the connection");
            else if (w == Wait::Failed)
                fail(name() + ": " + std::strerror(errno));
        }
        drop();
        return m_failure.empty();
    }

    bool discard() override {
        drop();
        return m_delivered == 0;
    }

private:
    addrinfo* resolve() {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int rc = getaddrinfo(m_host.c_str(), m_port.c_str(), &hints, &found); rc != 0) {
            fail(name() + ": " + (rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc)));
            return nullptr;
        }
        return found;
    }

    void drop() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    Wait wait_for(short events, int limit_ms) const { return wait_on(m_fd, events, limit_ms, m_options.cancel); }

    bool connect_within(int fd, const sockaddr* address, socklen_t length, std::string& reason) const {
        if (connect(fd, address, length) == 0) return true;
        if (errno != EINPROGRESS && errno != EINTR) {
            reason = std::strerror(errno);
            return false;
        }
        const Wait w = wait_on(fd, POLLOUT, m_options.timeouts.connect_ms, m_options.cancel);
        if (w == Wait::TimedOut) {
            reason = "no answer within " + seconds(m_options.timeouts.connect_ms);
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
};

}  // namespace

std::unique_ptr<Destination> make_socket_destination(const std::string& host, int port,
                                                     const DestinationOptions& options) {
    return std::make_unique<SocketDestination>(host, port, options);
}
