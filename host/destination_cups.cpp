// A CUPS queue: the job goes to the queue as one raw document.
#include <cups/cups.h>

#include "destination.h"

namespace {

class CupsDestination : public ZR_Reporting_Sink {
public:
    explicit CupsDestination(std::string queue) : m_queue(std::move(queue)) {}
    ~CupsDestination() override { close(); }

    // The job's title in the queue: the document's name.
    void document_name(const ZT_String& name) override {
        m_title = ZR_ToUtf8(name.str());
        if (m_title.empty()) m_title = "zplot";
    }

    bool open() override {
        m_failure.clear();
        m_job = cupsCreateJob(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_title.c_str(), 0, nullptr);
        if (m_job <= 0) {
            m_failure = "queue " + m_queue + ": " + cupsLastErrorString();
            return false;
        }
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_job, m_title.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            m_failure = "queue " + m_queue + ": " + cupsLastErrorString();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, m_queue.c_str(), m_job, 0);
            m_job = 0;
            return false;
        }
        m_started = true;
        return true;
    }

    int write(const void* data, int length) override {
        if (!m_started || length <= 0) return 0;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, static_cast<const char*>(data), size_t(length)) !=
            HTTP_STATUS_CONTINUE) {
            m_failure = "queue " + m_queue + ": " + cupsLastErrorString();
            return 0;
        }
        return length;
    }

    void close() override {
        if (!m_started) return;
        m_started = false;
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, m_queue.c_str()) != IPP_STATUS_OK && m_failure.empty())
            m_failure = "queue " + m_queue + ": " + cupsLastErrorString();
        m_job = 0;
    }

private:
    std::string m_queue;
    std::string m_title = "zplot";
    int m_job = 0;
    bool m_started = false;
};

}  // namespace

std::unique_ptr<ZR_Plotter_Sink> make_cups_destination(const std::string& queue, std::string&) {
    return std::make_unique<CupsDestination>(queue);
}
