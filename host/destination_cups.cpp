// A CUPS queue: the job goes to the queue as one raw document. A job that is
// not whole is cancelled in the queue, so nothing of it prints.
#include <cups/cups.h>

#include "destination.h"

namespace {

// The CUPS server in words: a socket path or a host name.
std::string server() { return cupsServer() ? cupsServer() : "(none)"; }

// The last CUPS error in words.
std::string cups_error(const std::string& queue) {
    const ipp_status_t status = cupsLastError();
    const std::string text = cupsLastErrorString() ? cupsLastErrorString() : "unknown error";
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        return "the CUPS server " + server() + " cannot be reached (" + text + ")";
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return "there is no CUPS queue " + queue + " on " + server();
    return "queue " + queue + ": " + text;
}

// A connection of its own to the CUPS server, or null when it cannot be
// reached.
http_t* connect_to_server() {
    return httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
}

class CupsDestination : public Destination {
public:
    explicit CupsDestination(std::string queue) : m_queue(std::move(queue)) {}
    ~CupsDestination() override { discard(); }

    std::string name() const override { return "queue " + m_queue; }

    bool check() override {
        http_t* http = connect_to_server();
        if (!http) {
            fail("the CUPS server " + server() + " cannot be reached");
            return false;
        }
        cups_dest_t* dest = cupsGetNamedDest(http, m_queue.c_str(), nullptr);
        if (dest) cupsFreeDests(1, dest);
        else fail(cups_error(m_queue));
        httpClose(http);
        return dest != nullptr;
    }

    // The job's title in the queue: the document's name.
    void document_name(const ZT_String& name) override {
        m_title = ZR_ToUtf8(name.str());
        if (m_title.empty()) m_title = "zplot";
    }

    bool open() override {
        m_failure.clear();
        m_job = cupsCreateJob(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_title.c_str(), 0, nullptr);
        if (m_job <= 0) {
            m_job = 0;
            fail(cups_error(m_queue));
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_job, m_title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            fail(cups_error(m_queue));
            discard();
            return false;
        }
        m_sending = true;
        return true;
    }

    int write(const void* data, int length) override {
        if (!m_sending || length <= 0 || !m_failure.empty()) return 0;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size_t(length)) !=
            HTTP_STATUS_CONTINUE) {
            fail(cups_error(m_queue));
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
        if (!m_failure.empty()) {
            discard();
            return false;
        }
        m_sending = false;
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, m_queue.c_str()) != IPP_STATUS_OK) {
            fail(cups_error(m_queue));
            discard();
            return false;
        }
        m_job = 0;
        return true;
    }

    // Cancels the queue's job over a connection of its own: the default
    // connection may be in the middle of the document.
    bool discard() override {
        if (m_job <= 0) return true;  // no job, or one already finished
        http_t* http = connect_to_server();
        const bool cancelled = http && cupsCancelJob2(http, m_queue.c_str(), m_job, 0) == IPP_STATUS_OK;
        if (http) httpClose(http);
        m_job = 0;
        m_sending = false;
        return cancelled || m_delivered == 0;
    }

private:
    std::string m_queue;
    std::string m_title = "zplot";
    int m_job = 0;
    bool m_sending = false;
};

}  // namespace

std::unique_ptr<Destination> make_cups_destination(const std::string& queue) {
    return std::make_unique<CupsDestination>(queue);
}
