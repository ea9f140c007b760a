// Job output: the rendered sheet becomes the printer command stream, the
// stream is wrapped into the job packet envelope, and the packet file is sent
// through the plotter I/O object once per copy.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app.h"
#include "file_cache.h"
#include "packet_file.h"
#include "qmtxlib.h"
#include "raster.h"
#include "read_ahead.h"
#include "row_pipeline.h"
#include "status_window.h"
#include "vrix3.h"
#include "xvq.h"
#include "zyprg.h"

// The job header's class 0x4011 value: the driver's own constant.
const int32_t kJobDeviceClassValue = 0x00002210;

namespace {

const WCHAR kOperation[] = u"RASTER_Driver::end_picture";
const WCHAR kDebugCaption[] = u"Debug";
const float kMarginOffset = 0.795f;

void debug_box(const WCHAR* text) { MessageBoxW(nullptr, text, kDebugCaption, MB_OK | MB_ICONERROR); }

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeDeleter>;

Block zeroed(size_t n) { return Block(static_cast<uint8_t*>(std::calloc(n ? n : 1, 1))); }

// A narrow path in the temporary directory: the directory in the thread's
// ANSI code page followed by a file name; false when it does not fit.
bool temp_file_path(const WCHAR* temp_dir, const char* name, char (&path)[MAX_PATH]) {
    const int n = WideCharToMultiByte(CP_THREAD_ACP, 0, temp_dir, -1, path, MAX_PATH, nullptr, nullptr);
    if (n <= 0) return false;
    const size_t used = std::strlen(path), more = std::strlen(name);
    if (used + more + 1 > MAX_PATH) return false;
    std::memcpy(path + used, name, more + 1);
    return true;
}

int16_t margin(float value) { return int16_t(int(value * 10.0f + 0.5f)); }

// Narrow copy (code page 1252) of a model name into a record field.
void narrow_name(const WCHAR* name, const char* suffix, char (&field)[40]) {
    char text[64] = {};
    WideCharToMultiByte(1252, 0, name, -1, text, int(sizeof text), nullptr, nullptr);
    std::snprintf(field, sizeof field, "%s%s", text, suffix);
}

// The printer-error box of the job's model.
void printer_error_box(const RASTER_Driver& d) {
    const ZT_String text = substitute_name(message_printer_error(), g_ModelNames[d.m_items.Device_ID]);
    MessageBoxW(nullptr, text.c_str(), caption_printing_failed(), MB_OK | MB_ICONERROR);
}

// A failing library call: its box with the caption "Debug", then the warning.
[[noreturn]] void raise_debug_warning(const WCHAR* text) {
    debug_box(text);
    throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
}

// A media database query that the job start had answered fails now: the
// printer-error box, then the plotter I/O error.
[[noreturn]] void raise_printer_error(const RASTER_Driver& d) {
    printer_error_box(d);
    throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
}

const WCHAR* failure_text(ColourFailure failure) {
    switch (failure) {
    case ColourFailure::PreprocessorHint: return u"vrix3PreprocHint error";
    case ColourFailure::Preprocessor: return u"xvq2_create_preproc error";
    case ColourFailure::LookupTable: return u"xvq2_create_csc1 error";
    case ColourFailure::RowLookupTable: return u"xvq2_xform_csc1 error";
    case ColourFailure::RowPreprocessor: return u"xvq_xform_preproc3 error";
    case ColourFailure::None: break;
    }
    return u"";
}

// The PJL margins in tenths of a media unit: the media's unprintable edges
// (less the printer's offset), raised to the least the model and paper
// source take.
struct Margins {
    int16_t bottom, left, top, right;
};

Margins job_margins(const ZT_Rect_F& area, float width, float length, int device_id, int media_source) {
    Margins m{margin(area.y1 - kMarginOffset), margin(area.x1 - kMarginOffset),
              margin(length - area.y2 + kMarginOffset), margin(width - area.x2 + kMarginOffset)};
    Margins least{0, 0, 0, 0};
    const bool large_model = device_id == 2;
    if (!large_model) least = media_source == 2 ? Margins{230, 30, 30, 30} : Margins{30, 30, 30, 30};
    else if (media_source == 0) least = Margins{30, 30, 30, 0};
    else if (media_source == 1) least = Margins{230, 30, 30, 30};
    m.bottom = std::max(m.bottom, least.bottom);
    m.left = std::max(m.left, least.left);
    m.top = std::max(m.top, least.top);
    m.right = std::max(m.right, least.right);
    // The largest model's right margin on the first roll is compared with 30
    // but raised to 350, as the printer's own settings give it.
    if (large_model && media_source == 0 && m.right < 30) m.right = 350;
    return m;
}

// The job attribute record of the packet file, from the device's job.
void fill_job_attributes(QMTXLib_Attr& r, const RASTER_Driver& d) {
    r.device_id = kJobDeviceClassValue;
    r.job_info_value = 1;
    r.list_type = 2;
    r.list_count = 0;
    r.char_set = 3;
    const WCHAR* model = g_ModelNames[d.m_items.Device_ID];
    narrow_name(model, "", r.job_name);
    narrow_name(model, " owner", r.owner);
    r.block_flag = 1;
    std::memset(r.block, 0, sizeof r.block);
    std::memcpy(r.block, &g_JobIdentifier.data1, 4);
    std::memcpy(r.block + 4, &g_JobIdentifier.data2, 2);
    std::memcpy(r.block + 6, &g_JobIdentifier.data3, 2);
    std::memcpy(r.block + 8, g_JobIdentifier.data4, 8);
    WCHAR computer[16] = {};
    DWORD computer_size = 16;
    char computer_narrow[17] = {};
    if (GetComputerNameW(computer, &computer_size))
        WideCharToMultiByte(1252, 0, computer, -1, computer_narrow, 16, nullptr, nullptr);
    // Two fields of 16 bytes, not ended by a zero when the name fills them.
    const size_t computer_bytes = strnlen(computer_narrow, 16);
    std::memcpy(r.block + 32, computer_narrow, computer_bytes);
    std::memcpy(r.block + 48, computer_narrow, computer_bytes);
    narrow_name(model, "", r.media_name);
    r.paper_source = int16_t(d.m_media_source == 0 ? 201 : d.m_media_source == 1 ? 101 : 20);
    r.media_code1 = int16_t(d.m_media_code);
    r.media_code2 = int16_t(d.m_media_code2);
    r.print_method = int16_t(d.m_items.VrixPrintMethod == 4 ? 3 : d.m_items.VrixPrintMethod);
    r.job_state = int16_t(d.m_job_state);
    r.media_flag = int16_t(d.m_media_flag ? 2 : 1);
    r.job_kind = 2;
    r.attr_275 = 1;
    r.class4006_1 = int16_t(g_DryPageTable[d.m_items.DryPage].code);
    r.class4006_2 = int16_t(g_DryScanTable[d.m_items.DryScan].code);
    r.class4006_3 = int16_t(g_SaftyLeadTable[d.m_items.SaftyLead].code);
    r.class4006_9 = int16_t(g_CutSpeedTable[d.m_items.CutSpeed].code);
    r.class4006_4 = int16_t(g_PaperHeadEdgeTable[d.m_items.PaperHeadEdge].code);
}

// A job while it is output: each step of the job output is one operation,
// called in order by end_picture; a step that answers false has ended the
// job (with its box and, once the job object is had, an abort report).
// Whatever the job holds is released on every exit.
class JobOutput {
public:
    explicit JobOutput(RASTER_Driver& d)
        : m_device(d), m_page_bits(d.m_color_mode == 2 ? 1 : d.m_color_mode == 1 ? 24 : 8),
          m_grey_page(m_page_bits != 1 && (g_IndexedGreyFlag || g_RgbGreyFlag)) {}
    ~JobOutput() {
        m_pipeline.reset();
        ZYPRG_FreeRowBuffer();
        if (m_stream) std::fclose(m_stream);
        close_print_status_window();
        if (m_io_open) m_device.m_plotter_io->close();
        m_device.m_job = nullptr;
        m_device.m_raster.release();
    }

    // 1-3: a job that is printable and not cancelled before it starts.
    bool wanted() { return m_device.m_printable && !m_device.is_job_cancelled(); }
    void read_output_name();
    bool open_output();
    void limit_copies();
    bool create_stream_file();
    void read_media_geometry();
    void set_writer_state();
    bool load_database();
    void select_print_mode();
    bool set_up_colour_processing();
    bool set_job_header();
    bool start_stream();
    bool write_rows();
    bool end_stream();
    bool make_packet_file();
    // Once the stream is ended nothing reads the page again: its memory is
    // given back before the packaging and the sending, which copy the whole
    // job twice more and would otherwise take that much fresh memory for it
    // (fresh memory costs the system more than the copying).
    void release_page() {
        m_rows.reset();
        m_device.m_raster.release();
    }
    void send();

private:
    // The host learns that nothing (more) was sent.
    void abort_job() {
        if (m_device.m_job) m_device.m_job->status(2);
    }
    bool fail_with_printer_error() {
        printer_error_box(m_device);
        abort_job();
        return false;
    }

    RASTER_Driver& m_device;
    const int m_page_bits;
    const bool m_grey_page;
    bool m_io_open = false;
    ZT_String m_output_name;
    bool m_named_output = false;
    std::unique_ptr<Kepra::RowProviderInterface> m_rows;
    char m_stream_path[MAX_PATH] = {}, m_packet_path[MAX_PATH] = {}, m_table_dir[MAX_PATH] = {};
    std::unique_ptr<char[]> m_stream_buffer;  // outlives the stream, closed first
    std::FILE* m_stream = nullptr;
    file_cache::WriteBehind m_stream_cache;
    ZT_Rect_F m_area{};
    float m_media_width = 0, m_media_length = 0;
    Block m_database;
    int16_t m_key[3] = {0, 0, 0};
    std::unique_ptr<RowPipeline> m_pipeline;
    bool m_tables_omitted = true;
};

// 4: the output file the user named, if any.
void JobOutput::read_output_name() {
    ZT_Plotter_Definition* definition = m_device.definition_copy();
    if (!definition) return;
    ZT_Smart_Pointer<ZT_Shoebox> shoebox = definition->get_shoebox();
    ZT_Job_Holder* holder = shoebox ? shoebox->get_job_holder() : nullptr;
    m_named_output = holder && holder->get_output_file_name(m_output_name);
}

// 5-6: the plotter I/O object and the rows.
bool JobOutput::open_output() {
    if (!m_device.m_plotter_io || !m_device.m_plotter_io->open())
        throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
    m_io_open = true;
    m_rows.reset(m_device.m_raster.get_row_provider(0, m_device.m_raster_offset_y));
    if (m_rows) return true;
    abort_job();
    return false;
}

// 7: a user-named output file takes one copy.
void JobOutput::limit_copies() {
    if (m_device.m_copies < 2 || !m_named_output) return;
    const std::u16string& name = m_output_name.str();
    const size_t cut = name.find_last_of(u"\\/");
    if (cut == std::u16string::npos ? !name.empty() : cut + 1 < name.size()) m_device.m_copies = 1;
}

// 8: the command-stream file.
bool JobOutput::create_stream_file() {
    const WCHAR* temp = m_device.m_temp_dir;
    if (!temp_file_path(temp, "Zypr.dat", m_stream_path) || !temp_file_path(temp, "QMTX.dat", m_packet_path) ||
        !temp_file_path(temp, "", m_table_dir))
        return fail_with_printer_error();
    m_stream = std::fopen(m_stream_path, "wb");
    if (!m_stream) return fail_with_printer_error();
    file_cache::g_disk_behind = false;
    // The rows come a few kilobytes at a time: gathered into writes of a
    // megabyte, the stream takes a hundredth of the calls into the system.
    constexpr size_t kStreamBuffer = size_t(1) << 20;
    m_stream_buffer.reset(new (std::nothrow) char[kStreamBuffer]);
    if (m_stream_buffer) std::setvbuf(m_stream, m_stream_buffer.get(), _IOFBF, kStreamBuffer);
    return true;
}

// 9: the printable rectangle and the media size.
void JobOutput::read_media_geometry() {
    ZT_Plotter_Definition* definition = m_device.definition_copy();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    ZT_Smart_Pointer<ZT_Media_Capabilities> media_caps = caps ? caps->get_media_capabilities() : nullptr;
    m_area = media ? media->get_printable_area() : ZT_Rect_F{};
    if (media && media_caps)
        if (const ZT_Media_Size* size = media_caps->get_size(media->get_size_name()))
            if (const ZT_Media_Description* d = media_caps->get_description(size->get_description_name())) {
                m_media_width = d->get_width();
                m_media_length = d->get_height();
            }
    m_device.m_custom_paper_width = int(m_media_width);
    m_device.m_custom_paper_length = int(m_media_length);
}

// 10: the writer state of the page kind.
void JobOutput::set_writer_state() {
    ZYPRG_ResetJob();
    ZYPRG_State& state = ZYPRG_GetState();
    if (m_page_bits == 1) {
        state.colour_space = 5;
        state.encoding = 6;
        state.grey_bits = 1;
    } else if (m_grey_page) {
        state.colour_space = 2;
        state.encoding = 1;
        state.grey_bits = 8;
    } else {
        state.colour_space = 2;
        state.encoding = 3;
        state.component_bits[0] = state.component_bits[1] = state.component_bits[2] = 8;
    }
    state.compression = 2;
    const int resolution = m_device.m_resolution;
    state.job_resolution_x = state.job_resolution_y = resolution;
    state.raster_resolution_x = state.raster_resolution_y = resolution;
    if (m_page_bits == 1 && !m_device.m_color_flag) {
        state.raster_resolution_x = m_device.m_resolution_factor_x * resolution;
        state.raster_resolution_y = m_device.m_resolution_factor_y * resolution;
    }
}

// 11: the media database, loaded again.
bool JobOutput::load_database() {
    const char* path = m_device.m_media_db_path;
    const uint32_t size = vrix3LoadDatabase(path, nullptr, 0);
    if (size) m_database = zeroed(size);
    if (size && m_database && vrix3LoadDatabase(path, m_database.get(), size)) return true;
    const ZT_String install = substitute_name(message_install(), g_ModelNames[m_device.m_items.Device_ID]);
    MessageBoxW(nullptr, install.c_str(), caption_printing_failed(), MB_OK | MB_ICONERROR);
    abort_job();
    return false;
}

// 12-14: the media's print priority, its codes and the print-mode key.
void JobOutput::select_print_mode() {
    RASTER_Driver& d = m_device;
    void* db = m_database.get();
    const uint16_t media_id = uint16_t(d.m_items.VrixID);
    vrix3HideByAttribute(db, 0x10, 1);
    uint32_t mode_mask = 0;
    if (!vrix3GetModeMask(db, media_id, 1, &mode_mask) || !mode_mask) raise_printer_error(d);
    d.m_job_state = -1;
    int16_t selected = 1;
    if (d.m_items.VrixOptMode & 2) {
        selected = vrix3SelectMode(db, media_id, 2);
        d.m_job_state = 3;
    } else if (d.m_items.VrixOptMode & 4) {
        selected = vrix3SelectMode(db, media_id, 4);
        d.m_job_state = 2;
    }
    if (!selected) raise_printer_error(d);
    uint16_t fields[2] = {0, 0};
    if (g_JobMediaQueries.field3_and_4(db, media_id, fields) != 1) raise_printer_error(d);
    d.m_media_code = fields[0];
    d.m_media_code2 = fields[1];
    const int16_t method = int16_t(d.m_items.VrixPrintMethod), mode = int16_t(d.m_items.VrixRes);
    const int16_t block_code = vrix3GetPrintModeCount(db, media_id, method, mode);
    if (!block_code) {
        printer_error_box(d);
        throw ZT_Severe_Error(GetResourceHandle(), 102, kOperation, u"", g_DeviceRevision);
    }
    m_key[0] = method;
    m_key[1] = mode;
    m_key[2] = block_code;
}

// 15: the colour processing of the rows. An 8- or 24-bit page cannot be
// converted without its csc1 table.
bool JobOutput::set_up_colour_processing() {
    RASTER_Driver& d = m_device;
    RowJob rows;
    rows.page_bits = m_page_bits;
    rows.grey_page = m_grey_page;
    rows.color_device = d.m_color_flag != 0;
    rows.rgb_grey = g_RgbGreyFlag;
    rows.raster_width = d.m_raster_width;
    rows.printable_width = std::min(d.m_printable_width, d.m_raster_width);
    rows.factor_x = std::max(d.m_resolution_factor_x, 1);
    rows.factor_y = std::max(d.m_resolution_factor_y, 1);
    rows.palette = g_PaletteColorTable;
    m_pipeline = std::make_unique<RowPipeline>(rows);

    GetTempPathW(2048, d.m_temp_dir);
    char csc1_path[MAX_PATH];
    ColourSettings colour;
    colour.database = m_database.get();
    colour.media_id = uint16_t(d.m_items.VrixID);
    colour.key = m_key;
    colour.preproc_hint = g_JobMediaQueries.preproc_hint;
    colour.brightness = int8_t(g_BrightnessTable[d.m_brightness].code);
    colour.saturation = int8_t(m_page_bits != 1 && d.m_pale_color ? -15 : 0);
    colour.grey_toning = !d.m_color_flag && m_page_bits != 1;
    colour.csc1_path = temp_file_path(d.m_temp_dir, "csc1.tbl", csc1_path) ? csc1_path : nullptr;
    if (const ColourFailure failed = m_pipeline->set_up_colour(colour); failed != ColourFailure::None)
        raise_debug_warning(failure_text(failed));
    if (!m_pipeline->has_lookup_table() && m_page_bits != 1) return fail_with_printer_error();
    return true;
}

// 16-17: the PJL paper name, orientation and margins, and the tables.
bool JobOutput::set_job_header() {
    RASTER_Driver& d = m_device;
    if (!ZYPRG_SetPaperName(d.m_paper_name)) return fail_with_printer_error();
    ZYPRG_State& state = ZYPRG_GetState();
    if (d.m_printable_width > d.m_printable_height) state.orientation = ZYPRG_LONGEDGE;
    d.read_media_source();
    const Margins m = job_margins(m_area, m_media_width, m_media_length, d.m_items.Device_ID, d.m_media_source);
    state.top_margin = m.top;
    state.bottom_margin = m.bottom;
    state.left_margin = m.left;
    state.right_margin = m.right;
    if (m_page_bits == 1) {
        ZYPRG_ClearTablePaths();
        return true;
    }
    if (!ZYPRG_SetTablePaths(m_table_dir)) return fail_with_printer_error();
    m_tables_omitted = false;
    return true;
}

// 18-20: the job start and the page.
bool JobOutput::start_stream() {
    RASTER_Driver& d = m_device;
    if (!ZYPRG_AllocRowBuffer(uint32_t(std::max(d.m_raster_width, 1)))) return fail_with_printer_error();
    if (ZYPRG_SendJobStart(m_stream, m_tables_omitted ? 1 : 0, d.m_custom_paper_width, d.m_custom_paper_length) < 0) {
        debug_box(u"ZYPRG_SendJobStart() error");
        abort_job();
        return false;
    }
    ZYPRG_SendPageStart(m_stream);
    ZYPRG_SendPosition(m_stream, 0, 0);
    ZYPRG_SendRasterStart(m_stream);
    return true;
}

// 21-23: the rows, each after a step of the image bar and a cancel query; a
// cancelled job keeps no copies.
bool JobOutput::write_rows() {
    RASTER_Driver& d = m_device;
    if (!m_pipeline->allocate()) return fail_with_printer_error();
    open_print_status_window(d.m_raster_height);
    const int rows = std::max(d.m_raster_height - 2 * d.m_raster_offset_y, 0);
    // Before each row the rows above it are written and read no more: their
    // memory is given back as the stream file grows, and the file takes it.
    int next = 0;
    auto go_on = [this, &d, &next] {
        d.m_raster.release_rows_above(d.m_raster_offset_y + next++);
        m_stream_cache.written(fileno(m_stream));
        step_image_processing();
        return !d.is_job_cancelled();
    };
    bool cancelled = false;
    auto more_rows = [&d] { return d.m_raster.get_row_provider(0, d.m_raster_offset_y); };
    const ColourFailure failed = m_pipeline->write_rows(m_stream, *m_rows, more_rows, rows, go_on, cancelled);
    if (failed != ColourFailure::None) raise_debug_warning(failure_text(failed));
    if (cancelled) d.m_copies = 0;
    return true;
}

// 24-25: the end of the stream; nothing more for a cancelled job or no copies.
bool JobOutput::end_stream() {
    m_rows.reset();
    m_database.reset();
    ZYPRG_SendRasterEnd(m_stream);
    ZYPRG_SendPageEnd(m_stream);
    ZYPRG_SendJobEnd(m_stream);
    ZYPRG_FreeRowBuffer();
    m_stream_cache.written(fileno(m_stream), true);
    const bool whole = !ZYPRG_WriteFailed() && std::fclose(m_stream) == 0;
    m_stream = nullptr;
    if (m_device.m_copies <= 0) return false;
    return whole ? true : fail_with_printer_error();
}

// 26-29: the packet file.
bool JobOutput::make_packet_file() {
    std::unique_ptr<QMTXLib_Attr, FreeDeleter> attr(static_cast<QMTXLib_Attr*>(std::malloc(sizeof(QMTXLib_Attr))));
    if (!attr) {
        debug_box(u"(AttrP)malloc() error");
        abort_job();
        return false;
    }
    if (QMTXLib_Open(attr.get()) != QMTXLIB_OK) {
        debug_box(u"QMTXLib_Open() error");
        abort_job();
        return false;
    }
    fill_job_attributes(*attr, m_device);
    if (MakePacketFile(attr.get(), m_stream_path, m_packet_path) == 0) return true;
    abort_job();
    return false;
}

// 30: sending, once per copy.
void JobOutput::send() {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> packets(std::fopen(m_packet_path, "rb"), &std::fclose);
    if (!packets || !send_packet_file(&m_device, packets.get())) fail_with_printer_error();
}

}  // namespace

int send_packet_file(RASTER_Driver* device, std::FILE* packets) {
    if (std::fseek(packets, 0, SEEK_END) != 0) return 0;
    const int64_t size = ftello(packets);
    const int64_t chunk = size > 65536 ? 65536 : 4096;
    const int64_t whole = size / chunk, rest = size % chunk;
    // The file is read on a thread of its own, 4 MiB at a time, while the
    // chunks read before are sent.
    ReadAhead reader(size_t(chunk), size_t((int64_t(4) << 20) / chunk));
    if (size < 0 || !reader.ready()) return 0;
    const int fd = fileno(packets);
    const int copies = device->m_copies;
    start_sending(whole + 1, copies);
    // The last copy lets go of what it has sent: the destination, a file,
    // takes that memory.
    file_cache::DropBehind cache;
    for (int copy = 0; copy < copies; ++copy) {
        reader.start(fd, size);
        start_copy(whole + 1);
        const uint8_t* data = nullptr;
        for (int64_t i = 0; i < whole; ++i) {
            const size_t got = reader.take(data);
            device->write_output(data, int(got));
            if (copy == copies - 1) cache.read(fd, (i + 1) * chunk);
            step_sending();
        }
        if (rest) {
            const size_t got = reader.take(data);
            device->write_output(data, int(got));
        }
        step_sending();
        if (device->is_job_cancelled()) break;
    }
    reader.stop();
    cache.all_read(fd);
    return 1;
}

void RASTER_Driver::end_picture() {
    JobOutput job(*this);
    if (!job.wanted()) return;
    job.read_output_name();
    if (!job.open_output()) return;
    job.limit_copies();
    if (!job.create_stream_file()) return;
    job.read_media_geometry();
    job.set_writer_state();
    if (!job.load_database()) return;
    job.select_print_mode();
    if (!job.set_up_colour_processing() || !job.set_job_header() || !job.start_stream()) return;
    if (!job.write_rows() || !job.end_stream()) return;
    job.release_page();
    if (!job.make_packet_file()) return;
    job.send();
}
