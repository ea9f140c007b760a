// A CUPS queue: the job goes to the queue as one raw document. A job that is
// not whole is cancelled in the queue, so nothing of it prints.
#include <cups/cups.h>

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <mutex>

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

// A connection to the CUPS server, shared with the calls made over it: a
// call that is left behind (run_or_leave in cancellable_wait.h) keeps it until
// it returns, and the last owner closes it.
struct CupsLink {
    http_t* http = nullptr;
    explicit CupsLink(int connect_ms) {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connect_ms, nullptr);
    }
    ~CupsLink() {
        if (http) httpClose(http);
    }
    CupsLink(const CupsLink&) = delete;
    CupsLink& operator=(const CupsLink&) = delete;
};

// What a call over the link answered, with the error libcups gave it on the
// call's own thread, where libcups keeps it.
struct CupsAnswer {
    bool ok = false;
    int job = 0;
    std::string error;
};

// libcups waits inside its own calls for as long as the server takes (and
// connects again after a failure), where the cancel's pipe cannot reach it:
// each exchange with the server runs on a thread of its own that owns what it
// uses, and a cancel or the time limit leaves it behind, its connection shut.
class CupsDestination : public Destination {
    static constexpr int kCancelJobMs = 5000;

public:
    CupsDestination(std::string queue, const DestinationOptions& options)
        : m_queue(std::move(queue)), m_options(options) {}
    ~CupsDestination() override { discard(); }

    std::string name() const override { return "queue " + m_queue; }

    bool check() override {
        const std::string queue = m_queue;
        const bool found = call("to find the queue", [queue](http_t* http, CupsAnswer& a) {
            cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr);
            if (dest) cupsFreeDests(1, dest);
            else a.error = cups_error(queue);
            a.ok = dest != nullptr;
        });
        m_link.reset();
        return found;
    }

    // The job's title in the queue: the document's name.
    void document_name(const ZT_String& name) override {
        m_title = ZR_ToUtf8(name.str());
        if (m_title.empty()) m_title = "zplot";
    }

    bool open() override {
        m_failure.clear();
        const std::string queue = m_queue, title = m_title;
        // The job first, so that it is known, and cancelled, should the
        // document not start.
        CupsAnswer made;
        const bool ok = call("to make the job", [queue, title](http_t* http, CupsAnswer& a) {
            a.job = cupsCreateJob(http, queue.c_str(), title.c_str(), 0, nullptr);
            a.ok = a.job > 0;
            if (!a.ok) {
                a.job = 0;
                a.error = cups_error(queue);
            }
        }, &made);
        m_job = made.job;
        const int job = m_job;
        if (!ok || !call("to start the document", [queue, title, job](http_t* http, CupsAnswer& a) {
                a.ok = cupsStartDocument(http, queue.c_str(), job, title.c_str(), CUPS_FORMAT_RAW, 1) ==
                       HTTP_STATUS_CONTINUE;
                if (!a.ok) a.error = cups_error(queue);
            })) {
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
        // The bytes are the call's own: a call left behind may still send.
        auto bytes = std::make_shared<std::string>(static_cast<const char*>(data), size_t(length));
        const std::string queue = m_queue;
        if (!call("to take more data", [bytes, queue](http_t* http, CupsAnswer& a) {
                a.ok = cupsWriteRequestData(http, bytes->data(), bytes->size()) == HTTP_STATUS_CONTINUE;
                if (!a.ok) a.error = cups_error(queue);
            }))
            return 0;
        m_delivered += length;
        return length;
    }

    // The driver is done; the document ends only when the host says it is
    // whole.
    void close() override {}

    bool finish() override {
        if (!m_sending && m_failure.empty()) fail(name() + ": no job was started");
        const std::string queue = m_queue;
        if (m_failure.empty())
            call("to accept the job", [queue](http_t* http, CupsAnswer& a) {
                a.ok = cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
                if (!a.ok) a.error = cups_error(queue);
            });
        m_sending = false;
        if (!m_failure.empty()) {
            discard();
            return false;
        }
        m_job = 0;
        m_link.reset();
        return true;
    }

    // Cancels the queue's job over a connection of its own: the job's own
    // may be in the middle of the document, or shut. A cancel of zplot does
    // not stop this, as it is what the cancel asks for; a server that does
    // not answer within a few seconds is left.
    bool discard() override {
        m_link.reset();
        if (m_job <= 0) return true;  // no job, or one already finished
        auto answer = std::make_shared<CupsAnswer>();
        const std::string queue = m_queue;
        const int job = m_job;
        const Wait w = run_or_leave(
            [answer, queue, job] {
                CupsLink link(kCancelJobMs);
                answer->ok = link.http && cupsCancelJob2(link.http, queue.c_str(), job, 0) == IPP_STATUS_OK;
            },
            kCancelJobMs, false);
        m_job = 0;
        m_sending = false;
        return (w == Wait::Ready && answer->ok) || m_delivered == 0;
    }

private:
    // Runs one exchange with the server over the job's connection (made
    // first); false with the failure said when it failed, did not answer in
    // time or the job was cancelled (`what`: what the server was waited
    // for). `answer`, when given, takes what the exchange answered.
    bool call(const char* what, std::function<void(http_t*, CupsAnswer&)> exchange, CupsAnswer* answer = nullptr) {
        // What the call owns, apart from this object, which it may outlive.
        struct Call {
            std::mutex mutex;
            std::shared_ptr<CupsLink> link;
            bool left = false;
            CupsAnswer answer;
        };
        auto c = std::make_shared<Call>();
        c->link = m_link;
        const int connect_ms = m_options.timeouts.connect_ms;
        const std::string where = server();
        WaitingFor report({"the CUPS server " + where + " " + what, [this] { return m_delivered; }, m_delivered});
        const Wait w = run_or_leave(
            [c, exchange = std::move(exchange), connect_ms, where] {
                std::shared_ptr<CupsLink> link = c->link;
                if (!link) {
                    link = std::make_shared<CupsLink>(connect_ms);
                    std::lock_guard<std::mutex> lock(c->mutex);
                    c->link = link;
                    if (c->left && link->http) shutdown(httpGetFd(link->http), SHUT_RDWR);
                }
                if (!link->http) c->answer.error = "the CUPS server " + where + " cannot be reached";
                else exchange(link->http, c->answer);
            },
            m_options.timeouts.answer_ms);
        if (w == Wait::Ready) {
            m_link = c->link;
            if (answer) *answer = c->answer;
            if (!c->answer.ok) fail(c->answer.error);
            return c->answer.ok;
        }
        // Left behind with its connection, which is shut so that the server
        // sees the end of it; nothing more goes over it.
        {
            std::lock_guard<std::mutex> lock(c->mutex);
            c->left = true;
            if (c->link && c->link->http) shutdown(httpGetFd(c->link->http), SHUT_RDWR);
        }
        m_link.reset();
        if (w == Wait::TimedOut)
            fail("the CUPS server " + where + " did not answer within " +
                 seconds_in_words(m_options.timeouts.answer_ms) + " (waiting for it " + what + ")");
        else
            fail("cancelled while waiting for the CUPS server " + where + " " + what);
        return false;
    }

    std::string m_queue;
    DestinationOptions m_options;
    std::string m_title = "zplot";
    std::shared_ptr<CupsLink> m_link;
    int m_job = 0;
    bool m_sending = false;
};

}  // namespace

std::unique_ptr<Destination> make_cups_destination(const std::string& queue, const DestinationOptions& options) {
    return std::make_unique<CupsDestination>(queue, options);
}
