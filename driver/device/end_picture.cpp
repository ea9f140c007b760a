// Job output: the rendered sheet becomes the printer command stream, the
// stream is wrapped into the job packet envelope, and the packet file is sent
// through the plotter I/O object once per copy.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "definition/app.h"
#include "imaging/xvq.h"
#include "jobpacket/qmtxlib.h"
#include "mediadb/vrix3.h"
#include "packet_file.h"
#include "raster.h"
#include "row_pipeline.h"
#include "status_window.h"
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

// What a job holds while it is output; released on every exit.
class JobOutput {
public:
    explicit JobOutput(RASTER_Driver& d) : m_device(d) {}
    ~JobOutput() {
        if (m_csc1) xvq2_delete_csc1(m_csc1.get());
        if (m_preproc) {
            if (m_grey_toning) xvq2_delete_preproc(m_preproc.get());
            else xvq_delete_preproc3(m_preproc.get());
        }
        ZYPRG_FreeRowBuffer();
        if (m_stream) std::fclose(m_stream);
        ClosePrintStatusWindow();
        if (m_io_open) m_device.m_plotter_io->close();
        m_device.m_job = nullptr;
        m_device.m_raster.release();
    }

    RASTER_Driver& m_device;
    bool m_io_open = false;
    std::FILE* m_stream = nullptr;
    std::unique_ptr<Kepra::RowProviderInterface> m_rows;
    Block m_database, m_csc1_table, m_csc1, m_preproc;
    bool m_grey_toning = false;
};

}  // namespace

int SendPacketFile(RASTER_Driver* device, std::FILE* packets) {
    if (std::fseek(packets, 0, SEEK_END) != 0) return 0;
    const int64_t size = ftello(packets);
    const int64_t chunk = size > 65536 ? 65536 : 4096;
    const int64_t whole = size / chunk, rest = size % chunk;
    Block buffer = zeroed(size_t(chunk));
    if (size < 0 || !buffer) return 0;
    const int copies = device->m_copies;
    StartSending(whole + 1, copies);
    for (int copy = 0; copy < copies; ++copy) {
        fseeko(packets, 0, SEEK_SET);
        StartCopy(whole + 1);
        for (int64_t i = 0; i < whole; ++i) {
            const size_t got = std::fread(buffer.get(), 1, size_t(chunk), packets);
            device->write_output(buffer.get(), int(got));
            StepSending();
        }
        if (rest) {
            const size_t got = std::fread(buffer.get(), 1, size_t(rest), packets);
            device->write_output(buffer.get(), int(got));
        }
        StepSending();
        if (device->is_job_cancelled()) break;
    }
    return 1;
}

void RASTER_Driver::end_picture() {
    JobOutput job(*this);
    // 1-3: a job that is not printable, or cancelled before it starts.
    if (!m_printable) return;
    const int page_bits = m_color_mode == 2 ? 1 : m_color_mode == 1 ? 24 : 8;
    const bool grey_page = page_bits != 1 && (g_IndexedGreyFlag || g_RgbGreyFlag);
    if (is_job_cancelled()) return;
    const ZT_String printer_error = SubstituteName(MessagePrinterError(), g_ModelNames[m_items.Device_ID]);
    auto printer_error_box = [&] {
        MessageBoxW(nullptr, printer_error.c_str(), CaptionPrintingFailed(), MB_OK | MB_ICONERROR);
    };
    // A job that fails once its object is had is reported to the host as
    // aborted, so the host knows that nothing was sent.
    auto abort_job = [&] {
        if (m_job) m_job->status(2);
    };
    auto printer_error_abort = [&] {
        printer_error_box();
        abort_job();
    };

    // 4: the user's output file name.
    ZT_String output_name;
    bool named_output = false;
    if (m_plotter_definition) {
        ZT_Smart_Pointer<ZT_Shoebox> shoebox = m_plotter_definition->get_shoebox();
        ZT_Job_Holder* holder = shoebox ? shoebox->get_job_holder() : nullptr;
        named_output = holder && holder->get_output_file_name(output_name);
    }

    // 5-6: the plotter I/O object and the rows.
    if (!m_plotter_io || !m_plotter_io->open())
        throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
    job.m_io_open = true;
    job.m_rows.reset(m_raster.get_row_provider(0, m_raster_offset_y));
    if (!job.m_rows) {
        abort_job();
        return;
    }

    // 7: a user-named output file takes one copy.
    if (m_copies >= 2 && named_output) {
        const std::u16string& name = output_name.str();
        const size_t cut = name.find_last_of(u"\\/");
        if (cut == std::u16string::npos ? !name.empty() : cut + 1 < name.size()) m_copies = 1;
    }

    // 8: the command-stream file.
    char stream_path[MAX_PATH], packet_path[MAX_PATH], table_dir[MAX_PATH];
    if (!temp_file_path(m_temp_dir, "Zypr.dat", stream_path) || !temp_file_path(m_temp_dir, "QMTX.dat", packet_path) ||
        !temp_file_path(m_temp_dir, "", table_dir)) {
        printer_error_abort();
        return;
    }
    job.m_stream = std::fopen(stream_path, "wb");
    if (!job.m_stream) {
        printer_error_abort();
        return;
    }

    // 9: media geometry.
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = m_plotter_definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    ZT_Smart_Pointer<ZT_Media_Capabilities> media_caps = caps ? caps->get_media_capabilities() : nullptr;
    const ZT_Rect_F area = media ? media->get_printable_area() : ZT_Rect_F{};
    float a = 0, b = 0;
    if (media && media_caps)
        if (const ZT_Media_Size* size = media_caps->get_size(media->get_size_name()))
            if (const ZT_Media_Description* d = media_caps->get_description(size->get_description_name())) {
                a = d->get_width();
                b = d->get_height();
            }
    m_custom_paper_width = int(a);
    m_custom_paper_length = int(b);
    int16_t left = margin(area.x1 - kMarginOffset), right = margin(a - area.x2 + kMarginOffset);
    int16_t bottom = margin(area.y1 - kMarginOffset), top = margin(b - area.y2 + kMarginOffset);

    // 10: the writer state of the page kind.
    ZYPRG_ResetJob();
    ZYPRG_State& state = ZYPRG_GetState();
    if (page_bits == 1) {
        state.colour_space = 5;
        state.encoding = 6;
        state.grey_bits = 1;
    } else if (grey_page) {
        state.colour_space = 2;
        state.encoding = 1;
        state.grey_bits = 8;
    } else {
        state.colour_space = 2;
        state.encoding = 3;
        state.component_bits[0] = state.component_bits[1] = state.component_bits[2] = 8;
    }
    state.compression = 2;
    state.job_resolution_x = state.job_resolution_y = m_resolution;
    state.raster_resolution_x = state.raster_resolution_y = m_resolution;
    if (page_bits == 1 && !m_color_flag) {
        state.raster_resolution_x = m_resolution_factor_x * m_resolution;
        state.raster_resolution_y = m_resolution_factor_y * m_resolution;
    }

    // 11-14: the media database.
    const uint32_t db_size = vrix3LoadDatabase(m_media_db_path, nullptr, 0);
    if (db_size) job.m_database = zeroed(db_size);
    if (!db_size || !job.m_database || !vrix3LoadDatabase(m_media_db_path, job.m_database.get(), db_size)) {
        const ZT_String install = SubstituteName(MessageInstall(), g_ModelNames[m_items.Device_ID]);
        MessageBoxW(nullptr, install.c_str(), CaptionPrintingFailed(), MB_OK | MB_ICONERROR);
        abort_job();
        return;
    }
    void* db = job.m_database.get();
    const uint16_t media_id = uint16_t(m_items.VrixID);
    vrix3HideByAttribute(db, 0x10, 1);
    uint32_t mode_mask = 0;
    if (!vrix3GetModeMask(db, media_id, 1, &mode_mask) || !mode_mask) {
        printer_error_box();
        throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
    }
    m_job_state = -1;
    int16_t selected = 1;
    if (m_items.VrixOptMode & 2) {
        selected = vrix3SelectMode(db, media_id, 2);
        m_job_state = 3;
    } else if (m_items.VrixOptMode & 4) {
        selected = vrix3SelectMode(db, media_id, 4);
        m_job_state = 2;
    }
    if (!selected) {
        printer_error_box();
        throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
    }
    uint16_t fields[2] = {0, 0};
    if (vrix3GetField3And4(db, media_id, fields) != 1) {
        printer_error_box();
        throw ZT_Error(GetResourceHandle(), 104, kOperation, u"m_plotter_io", g_DeviceRevision);
    }
    m_media_code = fields[0];
    m_media_code2 = fields[1];
    const int16_t block_code =
        vrix3GetPrintModeCount(db, media_id, int16_t(m_items.VrixPrintMethod), int16_t(m_items.VrixRes));
    if (!block_code) {
        printer_error_box();
        throw ZT_Severe_Error(GetResourceHandle(), 102, kOperation, u"", g_DeviceRevision);
    }
    const int16_t key[3] = {int16_t(m_items.VrixPrintMethod), int16_t(m_items.VrixRes), block_code};

    // 15: colour processing. The rows are 8-bit: 16-bit samples are never asked for.
    uint32_t hint = 0;
    if (vrix3PreprocHint(db, media_id, key, &hint) != 1) {
        debug_box(u"vrix3PreprocHint error");
        throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
    }
    hint &= ~uint32_t(XVQ_FLAG_IN16 | XVQ_FLAG_OUT16);
    const int8_t brightness = int8_t(g_BrightnessTable[m_brightness].code);
    job.m_grey_toning = !m_color_flag && page_bits != 1;
    if (job.m_grey_toning) {
        xvq2_preproc_params p{};
        p.brightness = brightness;
        p.flags = hint;
        const uint32_t size = xvq2_create_preproc(p);
        if (size) job.m_preproc = zeroed(size);
        if (!size || !job.m_preproc) {
            debug_box(u"xvq2_create_preproc error");
            throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
        }
        p.block = job.m_preproc.get();
        xvq2_create_preproc(p);
        xvq2_set_preproc_format(job.m_preproc.get(), 10);
    } else {
        xvq_preproc3_params p{};
        p.saturation = int8_t(page_bits != 1 && m_pale_color ? -15 : 0);
        p.brightness = brightness;
        p.flags = hint;
        const uint32_t size = xvq_create_preproc3(p);
        if (size) job.m_preproc = zeroed(size);
        if (!size || !job.m_preproc) {
            debug_box(u"xvq2_create_preproc error");
            throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
        }
        p.block = job.m_preproc.get();
        xvq_create_preproc3(p);
        xvq_set_preproc3_format(job.m_preproc.get(), 0);
    }
    vrix3Csc1Hint(db, media_id, key, &hint);
    hint &= ~uint32_t(XVQ_FLAG_IN16 | XVQ_FLAG_OUT16);
    GetTempPathW(2048, m_temp_dir);
    char csc1_path[MAX_PATH];
    std::FILE* csc1_file = temp_file_path(m_temp_dir, "csc1.tbl", csc1_path) ? std::fopen(csc1_path, "rb") : nullptr;
    if (csc1_file) {
        std::fseek(csc1_file, 0, SEEK_END);
        const long length = std::ftell(csc1_file);
        std::fseek(csc1_file, 0, SEEK_SET);
        if (length > 0 && length < INT_MAX) job.m_csc1_table = zeroed(size_t(length));
        const bool read = job.m_csc1_table &&
                          std::fread(job.m_csc1_table.get(), 1, size_t(length), csc1_file) == size_t(length);
        std::fclose(csc1_file);
        xvq2_csc1_params p{};
        p.size = read ? uint32_t(length) : 0;
        p.table = job.m_csc1_table.get();
        p.flags = hint;
        const uint32_t size = read ? xvq2_create_csc1(p) : 0;
        if (size) job.m_csc1 = zeroed(size);
        if (!size || !job.m_csc1) {
            job.m_csc1_table.reset();
            debug_box(u"xvq2_create_csc1 error");
            throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
        }
        p.block = job.m_csc1.get();
        xvq2_create_csc1(p);
    }
    if (!job.m_csc1 && page_bits != 1) {
        // An 8- or 24-bit page cannot be converted without its table.
        printer_error_abort();
        return;
    }

    // 16-17: PJL settings and tables.
    if (!ZYPRG_SetPaperName(m_paper_name)) {
        printer_error_abort();
        return;
    }
    if (m_printable_width > m_printable_height) state.orientation = ZYPRG_LONGEDGE;
    read_media_source();
    struct Minimum {
        int16_t bottom, left, top, right;
    };
    Minimum minimum{0, 0, 0, 0};
    const bool large_model = m_items.Device_ID == 2;
    if (!large_model) minimum = m_media_source == 2 ? Minimum{230, 30, 30, 30} : Minimum{30, 30, 30, 30};
    else if (m_media_source == 0) minimum = Minimum{30, 30, 30, 0};
    else if (m_media_source == 1) minimum = Minimum{230, 30, 30, 30};
    bottom = std::max(bottom, minimum.bottom);
    left = std::max(left, minimum.left);
    top = std::max(top, minimum.top);
    right = std::max(right, minimum.right);
    // The largest model's right margin on the first roll is compared with 30
    // but raised to 350, as the printer's own settings give it.
    if (large_model && m_media_source == 0 && right < 30) right = 350;
    state.top_margin = top;
    state.bottom_margin = bottom;
    state.left_margin = left;
    state.right_margin = right;
    uint8_t tables_omitted = 1;
    if (page_bits == 1) {
        ZYPRG_ClearTablePaths();
    } else {
        if (!ZYPRG_SetTablePaths(table_dir)) {
            printer_error_abort();
            return;
        }
        tables_omitted = 0;
    }

    // 18-20: the job start and the page.
    if (!ZYPRG_AllocRowBuffer(uint32_t(std::max(m_raster_width, 1)))) {
        printer_error_abort();
        return;
    }
    if (ZYPRG_SendJobStart(job.m_stream, tables_omitted, m_custom_paper_width, m_custom_paper_length) < 0) {
        debug_box(u"ZYPRG_SendJobStart() error");
        abort_job();
        return;
    }
    ZYPRG_SendPageStart(job.m_stream);
    ZYPRG_SendPosition(job.m_stream, 0, 0);
    ZYPRG_SendRasterStart(job.m_stream);

    // 21-23: the rows.
    RowJob rows;
    rows.page_bits = page_bits;
    rows.grey_page = grey_page;
    rows.color_device = m_color_flag != 0;
    rows.rgb_grey = g_RgbGreyFlag;
    rows.raster_width = m_raster_width;
    rows.printable_width = std::min(m_printable_width, m_raster_width);
    rows.factor_x = std::max(m_resolution_factor_x, 1);
    rows.factor_y = std::max(m_resolution_factor_y, 1);
    rows.palette = g_PaletteColorTable;
    RowPipeline pipeline(rows, job.m_csc1.get(), job.m_preproc.get(), job.m_grey_toning);
    if (!pipeline.allocate()) {
        printer_error_abort();
        return;
    }
    OpenPrintStatusWindow(m_raster_height);
    bool cancelled = false;
    for (int row = m_raster_offset_y; row < m_raster_height - m_raster_offset_y; ++row) {
        StepImageProcessing();
        if (is_job_cancelled()) {
            m_copies = 0;
            cancelled = true;
            break;
        }
        switch (pipeline.process_row(job.m_stream, *job.m_rows)) {
        case 1:
            debug_box(u"xvq2_xform_csc1 error");
            throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
        case 2:
            debug_box(u"xvq_xform_preproc3 error");
            throw ZT_Warning(GetResourceHandle(), 107, kOperation, u"", g_DeviceRevision);
        default:
            break;
        }
    }
    if (!cancelled) pipeline.finish(job.m_stream);

    // 24: the end of the stream.
    job.m_rows.reset();
    job.m_database.reset();
    ZYPRG_SendRasterEnd(job.m_stream);
    ZYPRG_SendPageEnd(job.m_stream);
    ZYPRG_SendJobEnd(job.m_stream);
    ZYPRG_FreeRowBuffer();
    const bool stream_whole = !ZYPRG_WriteFailed() && std::fclose(job.m_stream) == 0;
    job.m_stream = nullptr;

    // 25: nothing more for a cancelled job or no copies.
    if (m_copies <= 0) return;
    if (!stream_whole) {
        printer_error_abort();
        return;
    }

    // 26-29: the packet file.
    std::unique_ptr<QMTXLib_Attr, FreeDeleter> attr(static_cast<QMTXLib_Attr*>(std::malloc(sizeof(QMTXLib_Attr))));
    if (!attr) {
        debug_box(u"(AttrP)malloc() error");
        abort_job();
        return;
    }
    if (QMTXLib_Open(attr.get()) != QMTXLIB_OK) {
        debug_box(u"QMTXLib_Open() error");
        abort_job();
        return;
    }
    QMTXLib_Attr& r = *attr;
    r.device_id = kJobDeviceClassValue;
    r.job_info_value = 1;
    r.list_type = 2;
    r.list_count = 0;
    r.char_set = 3;
    const WCHAR* model = g_ModelNames[m_items.Device_ID];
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
    std::strncpy(reinterpret_cast<char*>(r.block + 32), computer_narrow, 16);
    std::strncpy(reinterpret_cast<char*>(r.block + 48), computer_narrow, 16);
    narrow_name(model, "", r.media_name);
    r.paper_source = int16_t(m_media_source == 0 ? 201 : m_media_source == 1 ? 101 : 20);
    r.media_code1 = int16_t(m_media_code);
    r.media_code2 = int16_t(m_media_code2);
    r.print_method = int16_t(m_items.VrixPrintMethod == 4 ? 3 : m_items.VrixPrintMethod);
    r.job_state = int16_t(m_job_state);
    r.media_flag = int16_t(m_media_flag ? 2 : 1);
    r.job_kind = 2;
    r.attr_275 = 1;
    r.class4006_1 = int16_t(g_DryPageTable[m_items.DryPage].code);
    r.class4006_2 = int16_t(g_DryScanTable[m_items.DryScan].code);
    r.class4006_3 = int16_t(g_SaftyLeadTable[m_items.SaftyLead].code);
    r.class4006_9 = int16_t(g_CutSpeedTable[m_items.CutSpeed].code);
    r.class4006_4 = int16_t(g_PaperHeadEdgeTable[m_items.PaperHeadEdge].code);
    if (MakePacketFile(attr.get(), stream_path, packet_path) != 0) {
        abort_job();
        return;
    }
    attr.reset();

    // 30: sending, once per copy.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> packets(std::fopen(packet_path, "rb"), &std::fclose);
    if (!packets || !SendPacketFile(this, packets.get())) printer_error_abort();
}
