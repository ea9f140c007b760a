#include "destination.h"

#include <cups/http.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "cancellable_wait.h"
#include "output_file.h"

namespace {

// Writes to a descriptor that is written where it is (standard output, a
// device) through the cancellable wait: a pipe that is full or a device that
// takes nothing holds zplot only until the cancel. A device zplot opened
// itself is made not to block; a pipe, a terminal or a device zplot was
// given (and shares with the shell) is written through a description of its
// own opened without blocking, so that the shell's keeps its flags; a socket
// is sent to without waiting; a regular file is written as it is, as it
// never waits for a reader.
class InPlaceWriter {
public:
    // `fd` stays the caller's; `own`: its description is zplot's own.
    InPlaceWriter(int fd, bool own) : m_fd(fd) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return;
        const int flags = own ? fcntl(fd, F_GETFL) : -1;
        if (S_ISSOCK(st.st_mode)) {
            m_socket = true;
        } else if (flags >= 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
            // (A device that allows one open at a time would refuse another.)
            if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) m_small = true;
        } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd);
            m_own = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            struct stat own {};
            // Only the same pipe or device will do.
            if (m_own >= 0 && (fstat(m_own, &own) != 0 || own.st_dev != st.st_dev || own.st_ino != st.st_ino ||
                               own.st_rdev != st.st_rdev)) {
                ::close(m_own);
                m_own = -1;
            }
            if (m_own >= 0) m_fd = m_own;
            // Else each write waits until some room is there first, and
            // writes no more than a pipe takes at once.
            else m_small = true;
        }
    }
    ~InPlaceWriter() {
        if (m_own >= 0) ::close(m_own);
    }
    InPlaceWriter(const InPlaceWriter&) = delete;
    InPlaceWriter& operator=(const InPlaceWriter&) = delete;

    // Writes what it can of `data`: the bytes that went, and `error` set
    // (errno, or ECANCELED for a cancel) when not all did. `what` is the
    // destination in words, for a window that shows the wait.
    size_t write(const char* data, size_t length, int& error, const std::string& what) {
        size_t sent = 0;
        error = 0;
        while (sent < length) {
            if (cancel::requested()) {
                error = ECANCELED;
                break;
            }
            if (m_small && !wait_for_room(what, error)) break;
            const size_t piece = m_small ? std::min<size_t>(length - sent, PIPE_BUF) : length - sent;
            const ssize_t n = m_socket ? send(m_fd, data + sent, piece, MSG_DONTWAIT | MSG_NOSIGNAL)
                                       : ::write(m_fd, data + sent, piece);
            if (n > 0) {
                sent += size_t(n);
                m_written += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                error = n == 0 ? EIO : errno;
                break;
            }
            if (!m_small && !wait_for_room(what, error)) break;
        }
        return sent;
    }

private:
    // Waits until the descriptor takes more; false with `error` set.
    bool wait_for_room(const std::string& what, int& error) {
        WaitingFor report({what + " to take more data", [this] { return m_written; }, m_written});
        const Wait w = wait_on(m_fd, POLLOUT, -1);
        if (w == Wait::Ready) return true;
        error = w == Wait::Cancelled ? ECANCELED : errno;
        return false;
    }

    int m_fd;
    int m_own = -1;
    bool m_socket = false, m_small = false;
    int64_t m_written = 0;  // what the descriptor has taken
};

// A file, written beside its target and put in its place when the job is
// whole, or, for "-", standard output.
class FileDestination : public Destination {
public:
    explicit FileDestination(std::string path) : m_path(std::move(path)) {}
    ~FileDestination() override { m_output.discard(); }

    std::string name() const override { return m_path == "-" ? "standard output" : m_path; }
    std::string file() const override { return m_path; }
    bool holds_delivered() const override { return true; }
    bool check() override {
        std::string error;
        if (!check_output_path(m_path, error)) fail(error);
        return m_failure.empty();
    }
    bool open() override {
        std::string error;
        if (!m_output.open(m_path, error)) {
            fail(error);
            return false;
        }
        if (m_output.in_place()) {
            std::fflush(m_output.stream());
            m_in_place.emplace(fileno(m_output.stream()), m_path != "-");
        }
        return true;
    }
    int write(const void* data, int length) override {
        if (!m_output.stream() || length <= 0 || !m_failure.empty()) return 0;
        if (m_in_place) return write_in_place(static_cast<const char*>(data), size_t(length));
        // A new file is dropped on a cancel: nothing more of it is written.
        if (cancel::requested()) {
            fail("the job was cancelled");
            return 0;
        }
        std::string error;
        if (!m_output.write(data, size_t(length), error)) {
            fail(error);
            return 0;
        }
        m_delivered += length;
        return length;
    }
    // The bytes reach the disk now, so that a full disk shows before the
    // host decides.
    void close() override {
        if (!m_output.stream()) return;
        std::string error;
        if (!m_output.flush(error)) fail(cancel::requested() ? "the job was cancelled" : error);
    }
    // A new file is the job's once it is in place: a cancel that comes
    // before drops it.
    bool finish() override {
        std::string error;
        if (m_failure.empty() && !m_in_place && cancel::requested()) fail("the job was cancelled");
        if (m_failure.empty() && !m_output.commit(error)) fail(error);
        if (!m_failure.empty()) {
            m_output.discard();
            return false;
        }
        return true;
    }
    bool reads_back() const override { return !m_output.in_place(); }
    bool read_back(MappedFile& job, std::string& error) const override { return m_output.read_back(job, error); }
    bool discard() override {
        const bool in_place = m_output.in_place();
        m_in_place.reset();
        m_output.discard();
        return !in_place || m_delivered == 0;
    }

private:
    int write_in_place(const char* data, size_t length) {
        int error = 0;
        const size_t sent = m_in_place->write(data, length, error, name());
        m_delivered += int64_t(sent);
        if (error == ECANCELED)
            fail("cancelled while waiting for " + name() + " to take more data");
        else if (error == EPIPE && m_path == "-")
            fail("standard output was closed after " + std::to_string(m_delivered) + " bytes");
        else if (error)
            fail(name() + ": cannot be written (" + std::strerror(error) + ")");
        return int(sent);
    }

    std::string m_path;
    OutputFile m_output;
    std::optional<InPlaceWriter> m_in_place;
};

}  // namespace

std::FILE* cancellable_standard_output() {
    std::fflush(stdout);
    auto* writer = new InPlaceWriter(STDOUT_FILENO, false);
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, size_t length) -> ssize_t {
        int error = 0;
        const size_t sent = static_cast<InPlaceWriter*>(cookie)->write(data, length, error, "standard output");
        if (sent == 0 && error) {
            errno = error;
            return -1;
        }
        return ssize_t(sent);
    };
    io.close = [](void* cookie) {
        delete static_cast<InPlaceWriter*>(cookie);
        return 0;
    };
    std::FILE* stream = fopencookie(writer, "w", io);
    if (!stream) delete writer;
    return stream;
}

std::unique_ptr<Destination> make_file_destination(const std::string& path) {
    return std::make_unique<FileDestination>(path);
}

std::unique_ptr<Destination> make_destination(const std::string& text, const DestinationOptions& options,
                                              std::string& error) {
    if (text.empty()) {
        error = "no destination given";
        return nullptr;
    }
    if (text.find("://") == std::string::npos) return make_file_destination(text);
    char scheme[32] = {}, user[256] = {}, host[256] = {}, resource[1024] = {};
    int port = 0;
    const http_uri_status_t status = httpSeparateURI(HTTP_URI_CODING_ALL, text.c_str(), scheme, sizeof scheme, user,
                                                     sizeof user, host, sizeof host, &port, resource, sizeof resource);
    const std::string kind = scheme;
    const bool bare = status >= HTTP_URI_STATUS_OK && !*user && (!*resource || std::string(resource) == "/");
    if (kind == "socket") {
        if (!bare || !*host || port <= 0) {
            error = "\"" + text + "\": write the printer as socket://HOST or socket://HOST:PORT" +
                    " (an IPv6 address as socket://[ADDRESS]:PORT)";
            return nullptr;
        }
        return make_socket_destination(host, port, options);
    }
    if (kind == "cups") {
        if (!bare || !*host) {
            error = "\"" + text + "\": name the queue, as cups://QUEUE";
            return nullptr;
        }
        return make_cups_destination(host, options);
    }
    error = "\"" + text + "\": not a destination zplot knows (a file, -, socket://HOST[:PORT] or cups://QUEUE)";
    return nullptr;
}
