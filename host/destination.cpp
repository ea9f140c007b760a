#include "destination.h"

#include <cups/http.h>

#include "output_file.h"

namespace {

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
        if (m_output.open(m_path, error)) return true;
        fail(error);
        return false;
    }
    int write(const void* data, int length) override {
        if (!m_output.stream() || length <= 0 || !m_failure.empty()) return 0;
        std::string error;
        // What a device or standard output takes is counted once it has gone
        // out, not when it sits in a buffer.
        if (!m_output.write(data, size_t(length), error) || (m_output.in_place() && !m_output.flush(error, false))) {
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
        if (!m_output.flush(error)) fail(error);
    }
    bool finish() override {
        std::string error;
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
        m_output.discard();
        return !in_place || m_delivered == 0;
    }

private:
    std::string m_path;
    OutputFile m_output;
};

}  // namespace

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
        return make_cups_destination(host);
    }
    error = "\"" + text + "\": not a destination zplot knows (a file, -, socket://HOST[:PORT] or cups://QUEUE)";
    return nullptr;
}
