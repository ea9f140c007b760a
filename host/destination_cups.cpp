// A CUPS queue: the job goes to the queue as one raw document. A job that is
// not whole is cancelled in the queue, so nothing of it prints.
#include <cups/cups.h>

#include "destination.h"

namespace {

// The last CUPS error in words; a server that cannot be reached says so.
std::string cups_error(const std::string& queue) {
    const ipp_status_t status = cupsLastError();
    const std::string text = cupsLastErrorString() ? cupsLastErrorString() : "unknown error";
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL)
        return "the CUPS server " + std::string(cupsServer()) + " cannot be reached (" + text + ")";
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return "there is no CUPS queue " + queue;
    return "queue " + queue + ": " + text;
}

class CupsDestination : public Destination {
public:
    explicit CupsDestination(std::string queue) : m_queue(std::move(queue)) {}
    ~CupsDestination() override { discard(); }

    std::string name() const override { return "queue " + m_queue; }

    bool check() override {
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, m_queue.c_str(), nullptr);
        if (!dest) {
            // Without an error from the server, the queue is not there.
            fail(cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE ? cups_error(m_queue)
                                                                 : "there is no CUPS queue " + m_queue);
            return false;
        }
        cupsFreeDests(1, dest);
        return true;
    }

    bool open() override {
        m_job = cupsCreateJob(CUPS_HTTP_DEFAULT, m_queue.c_str(), "zplot", 0, nullptr);
        if (m_job <= 0) {
            m_job = 0;
            fail(cups_error(m_queue));
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_job, "zplot", CUPS_FORMAT_RAW, 1) !=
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
    void discard() override {
        if (m_job <= 0) return;
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
        if (http) {
            cupsCancelJob2(http, m_queue.c_str(), m_job, 0);
            httpClose(http);
        }
        m_job = 0;
        m_sending = false;
    }

private:
    std::string m_queue;
    int m_job = 0;
    bool m_sending = false;
};

}  // namespace

std::unique_ptr<Destination> make_cups_destination(const std::string& queue) {
    return std::make_unique<CupsDestination>(queue);
}
