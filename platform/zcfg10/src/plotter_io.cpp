// The plotter I/O object and the sinks it writes a job's bytes to.
#include <zcfg10.h>


namespace {

ZR_Plotter_Sink* g_sink = nullptr;

}  // namespace

ZR_Plotter_Sink::~ZR_Plotter_Sink() = default;

bool ZR_Memory_Plotter_Sink::open() {
    ++opens;
    return !fail_open;
}
int ZR_Memory_Plotter_Sink::write(const void* p, int length) {
    ++writes;
    if (length <= 0) return 0;
    long take = length;
    if (accept_limit >= 0) {
        long room = accept_limit - long(data.size());
        take = room < 0 ? 0 : (room < take ? room : take);
    }
    auto b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + take);
    return int(take);
}
void ZR_Memory_Plotter_Sink::close() { ++closes; }

void ZR_SetPlotterSink(ZR_Plotter_Sink* sink) { g_sink = sink; }

ZT_Plotter_IO::~ZT_Plotter_IO() { close(); }
void ZT_Plotter_IO::set_definition(ZT_Plotter_Definition* definition) { m_definition = definition; }
ZR_Plotter_Sink* ZT_Plotter_IO::destination() const {
    if (m_definition) {
        ZT_Smart_Pointer<ZT_Shoebox> shoebox = m_definition->get_shoebox();
        ZT_Job_Holder* holder = shoebox ? shoebox->get_job_holder() : nullptr;
        if (holder && holder->get_destination()) return holder->get_destination();
    }
    return g_sink;
}
bool ZT_Plotter_IO::begin_job(const ZT_Document_Info& info) {
    m_document = info.document_name;
    ++m_jobs_begun;
    return true;
}
bool ZT_Plotter_IO::open() {
    if (m_open) return true;
    // Without a destination there is nowhere to send the job.
    m_sink = destination();
    if (m_sink) m_sink->document_name(m_document);
    m_open = m_sink && m_sink->open();
    return m_open;
}
void ZT_Plotter_IO::close() {
    if (!m_open) return;
    m_sink->close();
    m_open = false;
}
int ZT_Plotter_IO::write(const void* buffer, int length) {
    if (!m_open || !buffer || length <= 0) return 0;
    return m_sink->write(buffer, length);
}
