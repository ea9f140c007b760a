// A CUPS queue: the job goes to the queue as one raw document. A job that is
// not whole is cancelled in the queue, so nothing of it prints.
#include <cups/cups.h>

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <thread>

#include "cancellable_wait.h"
#include "destination.h"

namespace {

// The CUPS server in words: a socket path or a host name.
std::string server() { return cupsServer() ? cupsServer() : "(none)"; }

// The last CUPS error of this thread in words.
std::string cups_error(const std::string& queue) {
    const ipp_status_t status = cupsLastError();
    const std::string text = cupsLastErrorString() ? cupsLastErrorString() : "unknown error";
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        return "the CUPS server " + server() + " cannot be reached (" + text + ")";
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return "there is no CUPS queue " + queue + " on " + server();
    return "queue " + queue + ": " + text;
}

// libcups waits inside its own calls for as long as the server takes, where
// the cancel's pipe cannot reach it: each call runs on a thread of its own
// (cancellable_wait.h), and a cancel or the time limit shuts the connection's
// socket down, which ends the call. Its errors are read on its thread, where
// libcups keeps them.
class CupsDestination : public Destination {
    static constexpr int kCancelJobMs = 5000;

public:
    CupsDestination(std::string queue, const DestinationOptions& options)
        : m_queue(std::move(queue)), m_options(options) {}
    ~CupsDestination() override {
        discard();
        disconnect();
    }

    std::string name() const override { return "queue " + m_queue; }

    bool check() override {
        if (!connect()) return false;
        std::string error;
        const bool found = call("to find the queue", [&] {
            cups_dest_t* dest = cupsGetNamedDest(m_http, m_queue.c_str(), nullptr);
            if (dest) cupsFreeDests(1, dest);
            else error = cups_error(m_queue);
            return dest != nullptr;
        });
        if (!found) fail(error);
        disconnect();
        return found;
    }

    // The job's title in the queue: the document's name.
    void document_name(const ZT_String& name) override {
        m_title = ZR_ToUtf8(name.str());
        if (m_title.empty()) m_title = "zplot";
    }

    bool open() override {
        m_failure.clear();
        if (!connect()) return false;
        std::string error;
        const bool started = call("to start the job", [&] {
            m_job = cupsCreateJob(m_http, m_queue.c_str(), m_title.c_str(), 0, nullptr);
            if (m_job <= 0) {
                m_job = 0;
                error = cups_error(m_queue);
                return false;
            }
            if (cupsStartDocument(m_http, m_queue.c_str(), m_job, m_title.c_str(), CUPS_FORMAT_RAW, 1) !=
                HTTP_STATUS_CONTINUE) {
                error = cups_error(m_queue);
                return false;
            }
            return true;
        });
        if (!started) {
            fail(error);
            discard();
            return false;
        }
        m_sending = true;
        return true;
    }

    int write(const void* data, int length) override {
        if (!m_sending || length <= 0 || !m_failure.empty()) return 0;
        if (cancel::requested()) {
            fail("cancelled while sending to " + name());
            return 0;
        }
        std::string error;
        const bool taken = call("to take more data", [&] {
            if (cupsWriteRequestData(m_http, static_cast<const char*>(data), size_t(length)) == HTTP_STATUS_CONTINUE)
                return true;
            error = cups_error(m_queue);
            return false;
        });
        if (!taken) {
            fail(error);
            return 0;
        }
        m_delivered += length;
        return length;
    }

    // The driver is done; the document ends only when the host says it is
    // whole.
    void close() override {}

    bool finish() override {
        if (!m_sending && m_failure.empty()) fail(name() + ": no job was started");
        std::string error;
        if (m_failure.empty() && !call("to accept the job", [&] {
                if (cupsFinishDocument(m_http, m_queue.c_str()) == IPP_STATUS_OK) return true;
                error = cups_error(m_queue);
                return false;
            }))
            fail(error);
        m_sending = false;
        if (!m_failure.empty()) {
            discard();
            return false;
        }
        m_job = 0;
        disconnect();
        return true;
    }

    // Cancels the queue's job over a connection of its own: the job's own
    // may be in the middle of the document, or shut. A cancel of zplot does
    // not stop this, as it is what the cancel asks for; a server that does
    // not answer within a few seconds is left.
    bool discard() override {
        if (m_job <= 0) return true;  // no job, or one already finished
        disconnect();
        std::atomic<http_t*> http{nullptr};
        bool cancelled = false;
        const int job = m_job;
        int stop = 0;
        run_interruptibly(
            [&] {
                http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                    kCancelJobMs, &stop);
                cancelled = http && cupsCancelJob2(http, m_queue.c_str(), job, 0) == IPP_STATUS_OK;
            },
            kCancelJobMs,
            [&] {
                stop = 1;
                if (http_t* h = http) shutdown(httpGetFd(h), SHUT_RDWR);
            },
            false);
        if (http) httpClose(http);
        m_job = 0;
        m_sending = false;
        return cancelled || m_delivered == 0;
    }

private:
    bool connect() {
        if (m_http) return true;
        int stop = 0;
        std::string error;
        const Wait w = run_interruptibly(
            [&] {
                m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                      m_options.timeouts.connect_ms, &stop);
                if (!m_http) error = "the CUPS server " + server() + " cannot be reached";
            },
            -1, [&] { stop = 1; });
        if (w == Wait::Cancelled) {
            if (m_http) httpClose(m_http);
            m_http = nullptr;
            error = "cancelled while connecting to the CUPS server " + server();
        }
        if (!m_http) fail(error);
        return m_http != nullptr;
    }

    void disconnect() {
        if (m_http) httpClose(m_http);
        m_http = nullptr;
    }

    // Runs one exchange with the server; false with the failure said when it
    // did not answer in time or the job was cancelled (`what`: what the
    // server was waited for).
    bool call(const char* what, const std::function<bool()>& exchange) {
        bool answer = false;
        WaitingFor report({"the CUPS server " + what_for(what), [this] { return m_delivered; }, m_delivered});
        const Wait w = run_interruptibly([&] { answer = exchange(); }, m_options.timeouts.write_ms,
                                         [&] { shutdown(httpGetFd(m_http), SHUT_RDWR); });
        if (w == Wait::Ready || w == Wait::Failed) return answer;
        // The connection is shut: nothing more goes over it.
        disconnect();
        if (w == Wait::TimedOut)
            fail("the CUPS server " + server() + " did not answer within " +
                 seconds_in_words(m_options.timeouts.write_ms) + " (waiting for it " + what + ")");
        else
            fail("cancelled while waiting for the CUPS server " + server() + " " + what);
        return false;
    }
    static std::string what_for(const char* what) { return std::string(server()) + " " + what; }

    std::string m_queue;
    DestinationOptions m_options;
    std::string m_title = "zplot";
    http_t* m_http = nullptr;
    int m_job = 0;
    bool m_sending = false;
};

}  // namespace

std::unique_ptr<Destination> make_cups_destination(const std::string& queue, const DestinationOptions& options) {
    return std::make_unique<CupsDestination>(queue, options);
}
