// A network printer's raw port: the job's bytes go over one TCP connection,
// with a time limit on connecting and on each write.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "destination.h"

namespace {

SocketTimeouts g_timeouts;

class SocketDestination : public ZR_Reporting_Sink {
public:
    SocketDestination(std::string host, std::string port) : m_host(std::move(host)), m_port(std::move(port)) {}
    ~SocketDestination() override { close(); }

    bool open() override {
        m_failure.clear();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (const int rc = getaddrinfo(m_host.c_str(), m_port.c_str(), &hints, &found); rc != 0) {
            m_failure = "printer " + where() + ": " + gai_strerror(rc);
            return false;
        }
        std::string last = "no address";
        for (addrinfo* a = found; a && m_fd < 0; a = a->ai_next) {
            const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) continue;
            if (connect_within(fd, a->ai_addr, a->ai_addrlen, last)) m_fd = fd;
            else ::close(fd);
        }
        freeaddrinfo(found);
        if (m_fd < 0) m_failure = "printer " + where() + ": " + last;
        return m_fd >= 0;
    }

    int write(const void* data, int length) override {
        if (m_fd < 0 || length <= 0) return 0;
        const char* p = static_cast<const char*>(data);
        int sent = 0;
        while (sent < length) {
            pollfd pfd{m_fd, POLLOUT, 0};
            const int ready = poll(&pfd, 1, g_timeouts.write_ms);
            if (ready == 0) {
                m_failure = "printer " + where() + " took no data for " + std::to_string(g_timeouts.write_ms / 1000) +
                            " s";
                return sent;
            }
            if (ready < 0 && errno == EINTR) continue;
            const ssize_t n = ready > 0 ? send(m_fd, p + sent, size_t(length - sent), MSG_NOSIGNAL) : -1;
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                m_failure = "printer " + where() + " dropped the connection: " + std::strerror(errno);
                return sent;
            }
            sent += int(n);
        }
        return sent;
    }

    void close() override {
        if (m_fd < 0) return;
        shutdown(m_fd, SHUT_WR);
        ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string where() const { return m_host + ":" + m_port; }

    static bool connect_within(int fd, const sockaddr* address, socklen_t length, std::string& reason) {
        if (connect(fd, address, length) == 0) return true;
        if (errno != EINPROGRESS) {
            reason = std::strerror(errno);
            return false;
        }
        pollfd pfd{fd, POLLOUT, 0};
        int ready;
        do ready = poll(&pfd, 1, g_timeouts.connect_ms);
        while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            reason = "no answer within " + std::to_string(g_timeouts.connect_ms / 1000) + " s";
            return false;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            reason = std::strerror(error ? error : errno);
            return false;
        }
        return true;
    }

    std::string m_host, m_port;
    int m_fd = -1;
};

}  // namespace

void set_socket_timeouts(const SocketTimeouts& timeouts) { g_timeouts = timeouts; }

std::unique_ptr<ZR_Plotter_Sink> make_socket_destination(const std::string& host, const std::string& port,
                                                         std::string&) {
    return std::make_unique<SocketDestination>(host, port);
}
