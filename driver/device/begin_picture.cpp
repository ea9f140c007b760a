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

#include "definition/app.h"
#include "raster.h"
#include "vrix3.h"

int g_IndexedGreyFlag = 0;
int g_RgbGreyFlag = 0;
QualityTables g_DeviceQualityTables = [] {
    QualityTables tables;
    InitQualityTables(tables);
    return tables;
}();

namespace {

const WCHAR kOperation[] = u"RASTER_Driver::begin_picture";

enum class Box { Install, PrinterError, Media, PrintMode };

void show_box(Box box, int device_id) {
    const WCHAR* model = g_ModelNames[(device_id >= 0 && device_id < MODEL_ROWS) ? device_id : MODEL_ROWS - 1];
    ZT_String text;
    const WCHAR* caption = CaptionIllegalSetting();
    switch (box) {
    case Box::Install:
        text = SubstituteName(MessageInstall(), model);
        caption = CaptionPrintingFailed();
        break;
    case Box::PrinterError:
        text = SubstituteName(MessagePrinterError(), model);
        caption = CaptionPrintingFailed();
        break;
    case Box::Media: text = MessageMedia(); break;
    case Box::PrintMode: text = MessagePrintMode(); break;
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

const PrintModeQueries kLibraryQueries = {vrix3GetQualityLevels, vrix3GetPrintModeMask, vrix3GetPrintModeParams};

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
        if (const UINT failure = make_page_raster()) RaiseDeviceSevere(failure, kOperation);

        // 4-6. Colour type, brightness row and pale-colour setting.
        read_color_type();
        m_brightness = 2;
        if (m_color_type > 0)
            m_brightness = m_items.SelectedColor ? m_items.BrightCAD : m_items.BrightColor;
        else if (m_color_type != -2)
            m_brightness = m_items.SelectedMono ? m_items.BrightMono : m_items.BrightBkink;
        m_pale_color = 0;
        if (m_color_type > 0) m_pale_color = m_items.SelectedColor ? m_items.StrongCAD : m_items.StrongColor;

        // 7-8. The printer-driver directory and the model's media database file.
        char narrow[MAX_PATH] = {};
        WCHAR wide[MAX_PATH] = {};
        if (!GetPrinterDriverPath(narrow, wide)) {
            m_printable = 0;
            show_box(Box::Install, model);
            throw ZT_Severe_Error(GetResourceHandle(), 102, kOperation, u"", g_DeviceRevision);
        }
        if (!GetModelFilePath(model, narrow, wide) || !file_exists(wide)) {
            show_box(Box::Install, model);
            m_printable = 0;
            return;
        }
        std::memcpy(m_media_db_path, narrow, sizeof m_media_db_path);

        // 10. The database, its format and its version.
        DatabaseImage image = load_database(m_media_db_path);
        vrix3Header header{};
        if (!image || !vrix3GetHeaderInfo(image.get(), &header) || std::strcmp(header.format_version, "3.0") != 0 ||
            std::strtod(header.database_version, nullptr) < 2.0) {
            image.reset();
            show_box(Box::Install, model);
            m_printable = 0;
            return;
        }
        void* const db = image.get();
        const uint16_t id = uint16_t(m_items.VrixID);
        auto fail = [&](Box box) {
            image.reset();
            show_box(box, model);
            m_printable = 0;
        };

        // 11. The media record: present and selectable.
        uint16_t codes[2] = {0, 0};
        uint32_t attributes = 0;
        if (!vrix3GetField3And4(db, id, codes) || vrix3GetAttributes(db, id, &attributes) != 1 ||
            (attributes & 0x10)) {
            fail(Box::Media);
            return;
        }

        // 12. The media's mode entry for the print priority.
        vrix3HideByAttribute(db, 0x10, 1);
        uint32_t priorities = 0;
        if (vrix3GetModeMask(db, id, 1, &priorities) == 0) {
            fail(Box::PrinterError);
            return;
        }
        int16_t selected = 1;  // neither priority bit: the stored selection stands
        if (m_items.VrixOptMode & 2)
            selected = vrix3SelectMode(db, id, 2);
        else if (m_items.VrixOptMode & 4)
            selected = vrix3SelectMode(db, id, 4);
        if (!selected) {
            fail(Box::PrinterError);
            return;
        }

        // 13-14. What the media offers at this resolution, and its mode flags.
        QualityTables& tables = g_DeviceQualityTables;
        for (int r = 0; r < 3; ++r) {
            tables.line[r].quality = tables.line[r].mode = 0;
            tables.image[r].quality = tables.image[r].mode = 0;
            tables.modes[r] = PrintModeRow{0, 0};
        }
        uint32_t mode_flags = 0;
        if (probe_print_modes(db) != 1 || vrix3GetModeFlags(db, id, &mode_flags) != 1) {
            fail(Box::PrinterError);
            return;
        }

        // 15-17. The working table and the configured row of it.
        bool offered = false;
        for (int r = 0; r < 3; ++r) offered = offered || tables.line[r].quality || tables.image[r].quality;
        if (!offered) {
            fail(Box::PrintMode);
            return;
        }
        const QualityEntry* source = (mode_flags & 0x100) ? tables.image : tables.line;
        for (int r = 0, n = 0; r < 3; ++r)
            if (source[r].quality) tables.modes[n++] = PrintModeRow{source[r].quality, source[r].mode};
        const int row = m_items.PrintQuality;
        if (row < 0 || row > 2 || tables.modes[row].quality == 0 ||
            tables.modes[row].quality != m_items.VrixPrintMethod || tables.modes[row].mode != m_items.VrixRes) {
            fail(Box::PrintMode);
            return;
        }
        const int16_t level = int16_t(m_items.VrixPrintMethod), mode = int16_t(m_items.VrixRes);

        // 18. Raster and output resolutions of the print mode.
        uint16_t params[6] = {};
        if (vrix3GetPrintModeParams(db, id, level, mode, params) != 1) {
            fail(Box::PrinterError);
            return;
        }
        int raster = 0;
        if (m_resolution == 300 && params[0] == 1) raster = 300;
        if (m_resolution != 300 && params[0] == 2) raster = 600;
        int out_x = 0, out_y = 0;
        if (params[2] == 0)
            out_x = 1200, out_y = 1200;
        else if (params[2] & 1)
            out_x = 2400, out_y = 1200;
        else if (params[2] & 2)
            out_x = 2400, out_y = 2400;
        if (raster && out_x) {
            m_resolution_factor_x = out_x / raster;
            m_resolution_factor_y = out_y / raster;
        }

        // 19-20. Media codes for the job header, and the print-mode key.
        codes[0] = codes[1] = 0;
        if (vrix3GetField3And4(db, id, codes) != 1) {
            fail(Box::PrinterError);
            return;
        }
        m_media_code = codes[0];
        m_media_code2 = codes[1];
        const int16_t block = vrix3GetPrintModeCount(db, id, level, mode);
        if (block == 0) {
            fail(Box::PrinterError);
            return;
        }
        const int16_t key[3] = {level, mode, block};

        // 21. The user's private temporary directory, with room for the
        // table file names in their 260-character buffers.
        const DWORD length = GetTempPathW(2048, m_temp_dir);
        if (length == 0 || length >= 2048 || int(length) + kLongestTableFileName >= MAX_PATH) {
            m_temp_dir[0] = 0;
            fail(Box::PrinterError);
            return;
        }

        // 22. The colour tables.
        if (!extract_colour_tables(db, key)) {
            fail(Box::PrinterError);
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
int RASTER_Driver::probe_print_modes(const void* database) {
    return ProbePrintModes(&kLibraryQueries, database, uint16_t(m_items.VrixID), m_resolution,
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
