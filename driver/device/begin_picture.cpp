// Job preparation: at the start of every sheet the page raster and the
// colour state of the page, the model's media database and the chosen media,
// the print mode for the chosen quality, the colour tables of that media and
// mode, and the start of the job on the plotter I/O object. A check that
// fails shows the user why and leaves the job not printable; only failures of
// the device itself raise.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app.h"
#include "raster.h"
#include "vrix3.h"

int g_IndexedGreyFlag = 0;
int g_RgbGreyFlag = 0;
QualityTables g_DeviceQualityTables = [] {
    QualityTables tables;
    init_quality_tables(tables);
    return tables;
}();

namespace {

const WCHAR kOperation[] = u"RASTER_Driver::begin_picture";

enum class Box { Install, PrinterError, Media, PrintMode };

void show_box(Box box, int device_id) {
    const WCHAR* model = g_ModelNames[(device_id >= 0 && device_id < MODEL_ROWS) ? device_id : MODEL_ROWS - 1];
    ZT_String text;
    const WCHAR* caption = caption_illegal_setting();
    switch (box) {
    case Box::Install:
        text = substitute_name(message_install(), model);
        caption = caption_printing_failed();
        break;
    case Box::PrinterError:
        text = substitute_name(message_printer_error(), model);
        caption = caption_printing_failed();
        break;
    case Box::Media: text = message_media(); break;
    case Box::PrintMode: text = message_print_mode(); break;
    }
    MessageBoxW(nullptr, text.c_str(), caption, MB_OK | MB_ICONERROR);
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using DatabaseImage = std::unique_ptr<void, FreeDeleter>;

// The media database of the model file, or null when it cannot be loaded
// (either call of the load, or the memory for it).
DatabaseImage load_database(const char* path) {
    const uint32_t size = vrix3LoadDatabase(path, nullptr, 0);
    if (size == 0) return nullptr;
    DatabaseImage image(std::calloc(size, 1));
    if (!image || vrix3LoadDatabase(path, image.get(), size) == 0) return nullptr;
    return image;
}

// The host job of the definition's shoebox, or null when the host installed
// no job holder.
ZT_Job* job_of(ZT_Plotter_Definition* definition) {
    ZT_Smart_Pointer<ZT_Shoebox> shoebox = definition ? definition->get_shoebox() : nullptr;
    ZT_Job_Holder* holder = shoebox ? shoebox->get_job_holder() : nullptr;
    return holder ? holder->get_job() : nullptr;
}

// The longest table file name that follows the temporary directory.
constexpr int kLongestTableFileName = 13;  // "resoparam.dat"

// The box a failed check shows, or none.
using Check = std::optional<Box>;

// 5-6. The brightness row and the pale-colour setting of the colour type.
void choose_brightness(RASTER_Driver& d) {
    const RASTER_Driver::CustomItems& items = d.m_items;
    d.m_brightness = 2;
    if (d.m_color_type > 0)
        d.m_brightness = items.SelectedColor ? items.BrightCAD : items.BrightColor;
    else if (d.m_color_type != -2)
        d.m_brightness = items.SelectedMono ? items.BrightMono : items.BrightBkink;
    d.m_pale_color = 0;
    if (d.m_color_type > 0) d.m_pale_color = items.SelectedColor ? items.StrongCAD : items.StrongColor;
}

// 7-8. The model's media database file in the printer-driver directory,
// kept in m_media_db_path; false when it is not installed.
bool find_media_database(RASTER_Driver& d) {
    const int model = d.m_items.Device_ID;
    char narrow[MAX_PATH] = {};
    WCHAR wide[MAX_PATH] = {};
    if (!GetPrinterDriverPath(narrow, wide)) {
        d.m_printable = 0;
        show_box(Box::Install, model);
        throw ZT_Severe_Error(GetResourceHandle(), 102, kOperation, u"", g_DeviceRevision);
    }
    if (!get_model_file_path(model, narrow, wide) || !RASTER_Driver::file_exists(wide)) return false;
    std::memcpy(d.m_media_db_path, narrow, sizeof d.m_media_db_path);
    return true;
}

// 10. A database of format 3.0 and version 2.0 or later.
bool usable_database(const void* db) {
    vrix3Header header{};
    return db && vrix3GetHeaderInfo(db, &header) && std::strcmp(header.format_version, "3.0") == 0 &&
           std::strtod(header.database_version, nullptr) >= 2.0;
}

// 11-12. The media record, present and selectable, and its mode entry for
// the print priority.
Check select_media(const RASTER_Driver& d, void* db) {
    const uint16_t id = uint16_t(d.m_items.VrixID);
    uint16_t codes[2] = {0, 0};
    uint32_t attributes = 0;
    if (!vrix3GetField3And4(db, id, codes) || vrix3GetAttributes(db, id, &attributes) != 1 || (attributes & 0x10))
        return Box::Media;
    vrix3HideByAttribute(db, 0x10, 1);
    uint32_t priorities = 0;
    if (vrix3GetModeMask(db, id, 1, &priorities) == 0) return Box::PrinterError;
    int16_t selected = 1;  // neither priority bit: the stored selection stands
    if (d.m_items.VrixOptMode & 2)
        selected = vrix3SelectMode(db, id, 2);
    else if (d.m_items.VrixOptMode & 4)
        selected = vrix3SelectMode(db, id, 4);
    if (!selected) return Box::PrinterError;
    return std::nullopt;
}

// 13-17. What the media offers at this resolution, the working table built
// from it, and the configured row of that table.
Check check_print_quality(RASTER_Driver& d, void* db) {
    QualityTables& tables = g_DeviceQualityTables;
    for (int r = 0; r < 3; ++r) {
        tables.line[r].quality = tables.line[r].mode = 0;
        tables.image[r].quality = tables.image[r].mode = 0;
        tables.modes[r] = PrintModeRow{0, 0};
    }
    uint32_t mode_flags = 0;
    if (d.probe_print_modes(db) != 1 || vrix3GetModeFlags(db, uint16_t(d.m_items.VrixID), &mode_flags) != 1)
        return Box::PrinterError;
    bool offered = false;
    for (int r = 0; r < 3; ++r) offered = offered || tables.line[r].quality || tables.image[r].quality;
    if (!offered) return Box::PrintMode;
    const QualityEntry* source = (mode_flags & 0x100) ? tables.image : tables.line;
    for (int r = 0, n = 0; r < 3; ++r)
        if (source[r].quality) tables.modes[n++] = PrintModeRow{source[r].quality, source[r].mode};
    const int row = d.m_items.PrintQuality;
    if (row < 0 || row > 2 || tables.modes[row].quality == 0 ||
        tables.modes[row].quality != d.m_items.VrixPrintMethod || tables.modes[row].mode != d.m_items.VrixRes)
        return Box::PrintMode;
    return std::nullopt;
}

// 18. Raster and output resolutions of the print mode: the factors from
// the one to the other.
Check set_resolution_factors(RASTER_Driver& d, void* db) {
    uint16_t params[6] = {};
    if (vrix3GetPrintModeParams(db, uint16_t(d.m_items.VrixID), int16_t(d.m_items.VrixPrintMethod),
                                int16_t(d.m_items.VrixRes), params) != 1)
        return Box::PrinterError;
    int raster = 0;
    if (d.m_resolution == 300 && params[0] == 1) raster = 300;
    if (d.m_resolution != 300 && params[0] == 2) raster = 600;
    int out_x = 0, out_y = 0;
    if (params[2] == 0)
        out_x = 1200, out_y = 1200;
    else if (params[2] & 1)
        out_x = 2400, out_y = 1200;
    else if (params[2] & 2)
        out_x = 2400, out_y = 2400;
    if (raster && out_x) {
        d.m_resolution_factor_x = out_x / raster;
        d.m_resolution_factor_y = out_y / raster;
    }
    return std::nullopt;
}

// 19-20. Media codes for the job header, and the print-mode key.
Check read_print_mode_key(RASTER_Driver& d, void* db, int16_t (&key)[3]) {
    const uint16_t id = uint16_t(d.m_items.VrixID);
    uint16_t codes[2] = {0, 0};
    if (vrix3GetField3And4(db, id, codes) != 1) return Box::PrinterError;
    d.m_media_code = codes[0];
    d.m_media_code2 = codes[1];
    const int16_t level = int16_t(d.m_items.VrixPrintMethod), mode = int16_t(d.m_items.VrixRes);
    const int16_t block = vrix3GetPrintModeCount(db, id, level, mode);
    if (block == 0) return Box::PrinterError;
    key[0] = level;
    key[1] = mode;
    key[2] = block;
    return std::nullopt;
}

// 21-22. The user's private temporary directory, with room for the table
// file names in their 260-character buffers, and the colour tables in it.
Check extract_tables(RASTER_Driver& d, void* db, const int16_t (&key)[3]) {
    const DWORD length = GetTempPathW(2048, d.m_temp_dir);
    if (length == 0 || length >= 2048 || int(length) + kLongestTableFileName >= MAX_PATH) {
        d.m_temp_dir[0] = 0;
        return Box::PrinterError;
    }
    if (!d.extract_colour_tables(db, key)) return Box::PrinterError;
    return std::nullopt;
}

// 11-22 on the loaded database: the first check that fails.
Check prepare_print_mode(RASTER_Driver& d, void* db) {
    int16_t key[3] = {0, 0, 0};
    Check failed = select_media(d, db);
    if (!failed) failed = check_print_quality(d, db);
    if (!failed) failed = set_resolution_factors(d, db);
    if (!failed) failed = read_print_mode_key(d, db, key);
    if (!failed) failed = extract_tables(d, db, key);
    return failed;
}

}  // namespace

// ---------------------------------------------------------------------------
void RASTER_Driver::begin_picture(const ZT_Document_Info& info) {
    const int model = m_items.Device_ID;
    // An exception ends the job start with a job that cannot be printed.
    try {
        // 1. The job object, a printable job, a new image-request serial.
        m_job = job_of(m_plotter_definition);
        m_printable = 1;
        g_CurrentDriver = nullptr;
        next_request_serial();

        // 2-3. Page kind, grey flags, palette colour table, and the page
        // raster, one dot larger than the window each way.
        if (const UINT failure = make_page_raster()) raise_device_severe(failure, kOperation);
        read_color_type();
        choose_brightness(*this);
        if (!find_media_database(*this)) {
            show_box(Box::Install, model);
            m_printable = 0;
            return;
        }
        Check failed = Box::Install;
        if (DatabaseImage image = load_database(m_media_db_path); usable_database(image.get()))
            failed = prepare_print_mode(*this, image.get());
        if (failed) {
            show_box(*failed, model);
            m_printable = 0;
            return;
        }

        // 23. The job starts.
        m_write_failed = 0;
        if (m_plotter_io) m_plotter_io->begin_job(info);
        read_media_source();
        read_paper_name();
        read_number_of_copies();
        read_media_flag();
    } catch (...) {
        m_printable = 0;
        throw;
    }
}

// ---------------------------------------------------------------------------
JobMediaQueries g_JobMediaQueries = {{vrix3GetQualityLevels, vrix3GetPrintModeMask, vrix3GetPrintModeParams},
                                     vrix3GetField3And4, vrix3PreprocHint};

int RASTER_Driver::probe_print_modes(const void* database) {
    return ProbePrintModes(&g_JobMediaQueries.probe, database, uint16_t(m_items.VrixID), m_resolution,
                           &g_DeviceQualityTables);
}

extern "C" __attribute__((visibility("default"))) int ProbePrintModes(const PrintModeQueries* queries,
                                                                      const void* database, uint16_t id,
                                                                      int resolution, QualityTables* tables) {
    // Quality level 1, 2, 4 fills row 2, 1, 0 of each table. A print mode is
    // taken when its resolution code names the device resolution; the last
    // one taken in the table's probe order stays.
    static const int16_t kLevels[3] = {1, 2, 4};
    static const int kRows[3] = {2, 1, 0};
    static const int16_t kLineOrder[4] = {4, 2, 1, 8};
    static const int16_t kImageOrder[4] = {8, 1, 2, 4};
    const double dpi = double(resolution);
    const int16_t levels = queries->quality_levels(database, id);
    for (int l = 0; l < 3; ++l) {
        const int16_t level = kLevels[l];
        if (!(levels & level)) continue;
        const int16_t modes = queries->print_mode_mask(database, id, level);
        for (int table = 0; table < 2; ++table) {
            QualityEntry& row = (table == 0 ? tables->line : tables->image)[kRows[l]];
            for (const int16_t bit : table == 0 ? kLineOrder : kImageOrder) {
                if (!(modes & bit)) continue;
                uint16_t params[6] = {};
                if (queries->print_mode_params(database, id, level, bit, params) != 1) return 0;
                if ((params[0] == 1 && dpi == 300.0) || (params[0] == 2 && dpi == 600.0)) {
                    row.quality = level;
                    row.mode = bit;
                }
            }
        }
    }
    return 1;
}

int RASTER_Driver::file_exists(const WCHAR* path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return 1;
}
