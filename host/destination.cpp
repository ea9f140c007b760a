#include "destination.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A file (created or replaced) or, for "-", standard output.
class FileDestination : public ZR_Reporting_Sink {
public:
    explicit FileDestination(std::string path) : m_path(std::move(path)) {}
    ~FileDestination() override { close(); }
    bool open() override {
        m_failure.clear();
        if (m_path == "-") {
            m_file = stdout;
            return true;
        }
        m_file = std::fopen(m_path.c_str(), "wb");
        if (!m_file) m_failure = "cannot write " + m_path + ": " + std::strerror(errno);
        return m_file != nullptr;
    }
    int write(const void* data, int length) override {
        if (!m_file || length <= 0) return 0;
        const size_t n = std::fwrite(data, 1, size_t(length), m_file);
        if (n != size_t(length)) m_failure = "writing " + name() + " failed: " + std::strerror(errno);
        return int(n);
    }
    void close() override {
        if (!m_file) return;
        if (std::fflush(m_file) != 0 && m_failure.empty())
            m_failure = "writing " + name() + " failed: " + std::strerror(errno);
        if (m_file != stdout) std::fclose(m_file);
        m_file = nullptr;
    }

private:
    std::string name() const { return m_path == "-" ? "standard output" : m_path; }
    std::string m_path;
    std::FILE* m_file = nullptr;
};

}  // namespace

std::unique_ptr<ZR_Plotter_Sink> make_destination(const std::string& text, std::string& error) {
    const std::string socket_scheme = "socket://", cups_scheme = "cups://";
    if (text.rfind(socket_scheme, 0) == 0) {
        std::string rest = text.substr(socket_scheme.size());
        while (!rest.empty() && rest.back() == '/') rest.pop_back();
        std::string host = rest, port = "9100";
        if (!rest.empty() && rest.front() == '[') {  // [IPv6 address]:port
            const size_t close = rest.find(']');
            if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) {
                error = "\"" + text + "\": write an IPv6 address as socket://[ADDRESS]:PORT";
                return nullptr;
            }
            host = rest.substr(1, close - 1);
            if (close + 1 < rest.size()) port = rest.substr(close + 2);
        } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
        }
        if (host.empty() || port.empty()) {
            error = "\"" + text + "\": write the printer as socket://HOST or socket://HOST:PORT";
            return nullptr;
        }
        return make_socket_destination(host, port, error);
    }
    if (text.rfind(cups_scheme, 0) == 0) {
        const std::string queue = text.substr(cups_scheme.size());
        if (queue.empty()) {
            error = "\"" + text + "\": name the queue, as cups://QUEUE";
            return nullptr;
        }
        return make_cups_destination(queue, error);
    }
    if (text.empty()) {
        error = "no destination given";
        return nullptr;
    }
    return std::make_unique<FileDestination>(text);
}
