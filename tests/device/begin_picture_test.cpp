// Job preparation and colour-table extraction, driven through the real
// plug-in over media databases written for each test: a printable job, the
// page raster and colour state, brightness and pale colour, every failure
// with its box or exception, the print-mode probe, the entry names of the
// tables and the reuse of an earlier job's files.
#include <climits>
#include <cstring>
#include <functional>
#include <map>

#include "csc2_writer.h"
#include "job_fixture.h"

namespace device_test {
namespace {

const char16_t* model_name(int model) { return model == 0 ? u"LX2210" : model == 1 ? u"LX2310" : u"LX2410"; }

// ---------------------------------------------------------------------------
TEST_F(JobTest, PrintableJobWritesEveryTableAndStartsTheJob) {
    mdb::Database db = tagged_database(1);
    mdb::Record& paper = record_of(db, kPlainPaper);
    paper.code_byte = 0xA5;
    paper.code_word = 0xBEEF;
    install(1, db);
    choose(1, kPlainPaper, 2, 2, 2, 1);  // line drawing, level 2, the 600-dpi mode, working-table row 1
    edition.config()->get_media_configuration()->set_copies(3);
    make_device();
    device->m_write_failed = 1;
    device->m_request_serial = -1;  // the next serial skips 0
    device->set_current_driver(device.get());
    start_job(u"Drawing A-101");

    ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
    EXPECT_EQ(device->m_printable, 1);
    EXPECT_EQ(device->m_job, holder->get_job());
    EXPECT_EQ(device->m_request_serial, 1);
    EXPECT_EQ(*plugin_symbol<RASTER_Driver*>("g_CurrentDriver"), nullptr);
    EXPECT_EQ(device->m_write_failed, 0);
    EXPECT_EQ(jobs_begun(), 1);
    EXPECT_EQ(device->plotter_io()->document_name().str(), u"Drawing A-101");
    EXPECT_EQ(device->m_copies, 3);  // the job queries ran
    EXPECT_EQ(device->m_media_code, 0xA5);
    EXPECT_EQ(device->m_media_code2, 0xBEEF);
    EXPECT_EQ(std::string(device->m_media_db_path), (drivers() / "VRLX231M.ZQP").string());
    EXPECT_EQ(ZR_ToUtf8(device->m_temp_dir), temp_dir().string() + "/");

    // The page raster: one dot larger than the window, 8 bits through the palette.
    ASSERT_NE(device->m_raster.image(), nullptr);
    EXPECT_EQ(device->m_raster.width(), device->m_raster_width + 1);
    EXPECT_EQ(device->m_raster.height(), device->m_raster_height + 1);
    EXPECT_EQ(device->m_raster.image()->bitsPerPixel(), 8);
    EXPECT_EQ(device->m_raster.image()->tileSize(), 5);  // tiles of 32 x 32 pixels
    EXPECT_NE(device->m_raster.context(), nullptr);

    // Each blob as the database holds it, each entry as the page needs it
    // (a colour device printing "Color (CAD)").
    const std::map<std::string, std::string> entries = {
        {"csc1", "h_cad"}, {"ingamma", "x_08"},  {"csc2", "x_cad"},  {"outgamma", "x_cad"},
        {"ed", "x_std"},   {"resoparam", "x_std"}, {"index", "x_std"}};
    for (const char* table : kTableNames) {
        const std::vector<uint8_t> blob = tagged_blob(table, zr::SampleTableKey{1, 0, 600, false});
        EXPECT_EQ(read_text(table_file(table, "dat")), std::string(blob.begin(), blob.end())) << table;
        EXPECT_EQ(read_text(table_file(table, "tbl")), entry_tag(table, entries.at(table), 0, 600)) << table;
    }
}

TEST_F(JobTest, WithoutAJobHolderTheJobHasNoJobObject) {
    install_tagged(1);
    choose(1, kPlainPaper, 2, 2, 2, 1);
    edition.definition->get_shoebox()->set_job_holder(nullptr);
    make_device();
    start_job();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(device->m_printable, 1);
    EXPECT_EQ(device->m_job, nullptr);
    EXPECT_EQ(device->is_job_cancelled(), 0);
}

// The output resolution word of the print mode over the raster resolution.
TEST_F(JobTest, ResolutionFactorsFollowTheOutputWord) {
    struct Case {
        int dpi, mode;  // device resolution and the print mode made for it
        uint16_t word;  // parameter word 2
        int x, y;
    };
    const Case cases[] = {
        {600, 2, 0, 2, 2}, {600, 2, 1, 4, 2}, {600, 2, 2, 4, 4}, {600, 2, 3, 4, 2},
        {300, 1, 0, 4, 4}, {300, 1, 1, 8, 4}, {300, 1, 2, 8, 8},
        {600, 2, 4, 1, 1},  // any other word keeps the factors, which start at 1
    };
    for (const Case& c : cases) {
        mdb::Database db = tagged_database(1);
        mode_of(record_of(db, kPlainPaper), 2, 2, c.mode).param.params[1] = c.word;
        install(1, db);
        edition.select_entry(256, 0, float(c.dpi), float(c.dpi));
        choose(1, kPlainPaper, 2, 2, c.mode, 1);
        make_device();
        start_job();
        ASSERT_EQ(device->m_printable, 1) << c.dpi << " " << c.word;
        EXPECT_EQ(device->m_resolution_factor_x, c.x) << c.dpi << " " << c.word;
        EXPECT_EQ(device->m_resolution_factor_y, c.y) << c.dpi << " " << c.word;
    }
    // A later job whose word is not known keeps what the earlier one set.
    mdb::Database db = tagged_database(1);
    mode_of(record_of(db, kPlainPaper), 2, 2, 2).param.params[1] = 2;
    install(1, db);
    edition.select_entry(256, 0, 600, 600);
    make_device();
    start_job();
    mode_of(record_of(db, kPlainPaper), 2, 2, 2).param.params[1] = 8;
    install(1, db);
    start_job();
    EXPECT_EQ(device->m_printable, 1);
    EXPECT_EQ(device->m_resolution_factor_x, 4);
    EXPECT_EQ(device->m_resolution_factor_y, 4);
}

// ---------------------------------------------------------------------------
// Page kind, grey flags, palette colour table and page raster.
TEST_F(JobTest, GreyEntriesReduceThePaletteTableButNotTheRaster) {
    install_tagged(1);
    choose(1, kPlainPaper, 2, 2, 2, 1);
    int(*table)[3] = plugin_symbol<int[3]>("g_PaletteColorTable");
    int* indexed_grey = plugin_symbol<int>("g_IndexedGreyFlag");
    int* rgb_grey = plugin_symbol<int>("g_RgbGreyFlag");
    ASSERT_TRUE(table && indexed_grey && rgb_grey);

    // Indexed, grey value negative. Cube entry 1 + 36 r + 6 g + b holds
    // levels of 51: red, green, blue and a mixed colour go to grey by
    // 30/59/11 percent; white and the grey ramp stay as they are.
    edition.select_entry(-256, 0, 600, 600, -1);
    make_device();
    for (int i = 0; i < 256; ++i) table[i][0] = table[i][1] = table[i][2] = -1;
    start_job();
    ASSERT_EQ(device->m_printable, 1);
    EXPECT_EQ(*indexed_grey, 1);
    EXPECT_EQ(*rgb_grey, 0);
    const std::pair<int, int> greys[] = {
        {1 + 5 * 36, 76},                 // 255, 0, 0
        {1 + 5 * 6, 150},                 // 0, 255, 0
        {1 + 5, 28},                      // 0, 0, 255
        {1 + 3 * 36 + 1 * 6 + 2, 87},     // 153, 51, 102
        {216, 255},                       // white
        {0, 255},                         // the white background
        {217 + 10, 70},                   // grey ramp
    };
    for (const auto& [index, grey] : greys) {
        EXPECT_EQ(table[index][0], grey) << index;
        EXPECT_EQ(table[index][1], grey) << index;
        EXPECT_EQ(table[index][2], grey) << index;
    }
    const Kepra::RgbPaletteModel* colours = device->m_raster.image()->dataModel().paletteModel();
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(colours->colour(1 + 5 * 36).argb, 0xFFFF0000u);
    EXPECT_EQ(colours->colour(1 + 3 * 36 + 1 * 6 + 2).argb, 0xFF993366u);

    // Indexed, grey value 0: the palette's own colours.
    edition.select_entry(256, 0, 600, 600, 0);
    make_device();
    start_job();
    EXPECT_EQ(*indexed_grey, 0);
    EXPECT_EQ(table[1 + 3 * 36 + 1 * 6 + 2][0], 153);
    EXPECT_EQ(table[1 + 3 * 36 + 1 * 6 + 2][1], 51);
    EXPECT_EQ(table[1 + 3 * 36 + 1 * 6 + 2][2], 102);

    // RGB: 32 bits a pixel, the RGB flag from the grey value.
    for (long grey : {-1L, 0L}) {
        edition.select_entry(256, 1, 600, 600, grey);
        make_device();
        start_job();
        EXPECT_EQ(device->m_raster.image()->bitsPerPixel(), 32);
        EXPECT_EQ(*rgb_grey, grey < 0 ? 1 : 0);
        EXPECT_EQ(*indexed_grey, 0);
    }
    // Bitonal: 1 bit a pixel, no grey flag.
    edition.select_entry(-2, 2, 600, 600, -1);
    make_device();
    start_job();
    EXPECT_EQ(device->m_raster.image()->bitsPerPixel(), 1);
    EXPECT_EQ(*rgb_grey, 0);
    EXPECT_EQ(*indexed_grey, 0);
}

TEST_F(JobTest, BrightnessAndPaleColourFollowThePageKind) {
    install_tagged(1);
    struct Case {
        int color_type, color_system, selected_color, selected_mono;
        int brightness, pale;
    };
    // Distinct values: BrightColor 1, BrightCAD 3, BrightMono 4,
    // BrightBkink 0, StrongColor 5, StrongCAD 9.
    const Case cases[] = {
        {256, 0, 1, 1, 3, 9}, {256, 0, 0, 1, 1, 5}, {4, 1, 1, 0, 3, 9},  {4, 1, 0, 0, 1, 5},
        {-2, 2, 1, 1, 2, 0},  {-2, 2, 0, 0, 2, 0},  {-256, 0, 1, 1, 4, 0}, {-256, 0, 1, 0, 0, 0},
        {-4, 1, 0, 1, 4, 0},
    };
    for (const Case& c : cases) {
        edition.select_entry(c.color_type, c.color_system, 600, 600);
        choose(1, kPlainPaper, 2, 2, 2, 1);
        edition.set_item(u"BrightColor", 1);
        edition.set_item(u"BrightCAD", 3);
        edition.set_item(u"BrightMono", 4);
        edition.set_item(u"BrightBkink", 0);
        edition.set_item(u"StrongColor", 5);
        edition.set_item(u"StrongCAD", 9);
        edition.set_item(u"SelectedColor", c.selected_color);
        edition.set_item(u"SelectedMono", c.selected_mono);
        make_device();
        start_job();
        EXPECT_EQ(device->m_printable, 1);
        EXPECT_EQ(device->m_brightness, c.brightness) << c.color_type << " " << c.selected_color << c.selected_mono;
        EXPECT_EQ(device->m_pale_color, c.pale) << c.color_type << " " << c.selected_color << c.selected_mono;
    }
}

// ---------------------------------------------------------------------------
// Every failure of the job start, in step order: the box (text and caption)
// or the exception (code and text), and a job that cannot be printed.
std::vector<uint8_t> without_entry(std::string_view table, const zr::SampleTableKey& key, std::string_view drop,
                                   std::string_view from) {
    if (table != from) return tagged_blob(table, key);
    std::vector<zr::ContainerEntry> entries;
    for (const std::string& name : entry_names_of(table)) {
        if (name == drop) continue;
        const std::string tag = entry_tag(table, name, key.media, key.dpi);
        entries.push_back({name, std::vector<uint8_t>(tag.begin(), tag.end())});
    }
    return zr::write_table_container(entries);
}

// A csc2 table whose first two knots lie 64 apart: its size is known, its
// expansion fails.
std::vector<uint8_t> csc2_with_close_knots() {
    zr::Csc2Table t;
    t.outputs = 4;
    t.axis = zr::csc2_even_axis();
    t.axis[1] = uint16_t(t.axis[0] + (64 * 65535 + 4094) / 4095);  // 64 knots from the first
    t.nodes.assign(4 * 4096, 0);
    return zr::write_csc2(t);
}

// The library's print-mode parameter query, but failing for quality level 4
// and print mode 1: a 300-dpi mode, which the probe asks after it has
// taken level 4's 600-dpi mode, so that at 600 dpi every row a job of level
// 2 and mode 2 needs is filled when the query fails.
int16_t (*g_library_params)(const void*, uint16_t, int16_t, int16_t, uint16_t[6]) = nullptr;
int16_t params_failing_for_level_4_mode_1(const void* db, uint16_t id, int16_t level, int16_t mode, uint16_t out[6]) {
    if (level == 4 && mode == 1) return 0;
    return g_library_params(db, id, level, mode, out);
}

struct FailureCase {
    const char* step;
    std::function<void(mdb::Database&)> edit_db;  // the model 1 database
    std::function<void()> arrange;                // before the device is made
    std::function<void()> after;                  // on the made device
    JobBox box;                                   // None with no exception: printable
    int box_model = 1;
    long code = 0;                                // exception 102, or 0
    const char16_t* message = nullptr;
};

TEST_F(JobTest, EveryFailureOfTheJobStart) {
    auto none = [] {};
    const std::string long_tmp = [&] {
        // TMPDIR under which the private directory, with its separator, is
        // exactly 247 characters long: "resoparam.dat" no longer fits.
        const std::string base = (scratch / "tmp").string() + "/";
        const std::string tail = "/zr-" + std::to_string(getuid()) + "/";
        return base + std::string(247 - base.size() - tail.size(), 'L');
    }();
    const std::vector<FailureCase> cases = {
        {"2: colour mode the device does not know", nullptr, none,
         [&] { device->m_color_mode = 3; }, JobBox::None, 1, 102,
         u"This pixel format or color mode is not supported."},
        {"3: page raster too large to be valid", nullptr, none,
         [&] { device->m_raster_width = device->m_raster_height = 2000000000; }, JobBox::None, 1,
         102, u"The page image is not valid."},
        {"7: printer-driver directory not found (longer than 129 characters)", nullptr, none,
         [&] { ZR_SetPrinterDriverDirectory((u"/" + std::u16string(140, u'd')).c_str()); }, JobBox::Install, 1,
         102, u""},
        {"7: printer-driver directory not found (no system version)", nullptr, none,
         [&] { ZR_SetSystemVersionFails(true); }, JobBox::Install, 1, 102, u""},
        {"8: model file missing", nullptr, [&] { edition.set_item(u"Device_ID", 2); }, none,
         JobBox::Install, 2},
        {"8: model file under the NT version folder missing", nullptr, none,
         [&] { ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 5, 1); }, JobBox::Install},
        {"10: format version 2.9", [](mdb::Database& db) { db.format_version = "2.9"; }, none, none,
         JobBox::Install},
        {"10: database version 1.9", [](mdb::Database& db) { db.database_version = "1.9"; }, none, none,
         JobBox::Install},
        {"10: database version 2.0 is enough", [](mdb::Database& db) { db.database_version = "2.0"; }, none, none,
         JobBox::None},
        {"10: database that measures but does not load",
         [](mdb::Database& db) { db.sections.raw_section[13] = std::vector<uint8_t>{}; }, none, none,
         JobBox::Install},
        {"10: file that is no database", nullptr,
         [&] { write_text(drivers() / "VRLX231M.ZQP", "not a database"); }, none, JobBox::Install},
        {"11: media the database does not hold", nullptr, [&] { edition.set_item(u"VrixID", 0x7777); },
         none, JobBox::Media},
        {"11: media that cannot be selected (attribute 0x10)", nullptr,
         [&] { edition.set_item(u"VrixID", 0x01F0); }, none, JobBox::Media},
        {"12: media without mode entries", [](mdb::Database& db) { record_of(db, kPlainPaper).mode_count = 0; }, none,
         none, JobBox::PrinterError},
        {"12: print priority the media does not offer", nullptr,
         [&] {
             edition.set_item(u"VrixID", 0x0131);  // tracing paper: line drawing only
             edition.set_item(u"VrixOptMode", 4);
         },
         none, JobBox::PrinterError},
        {"12: neither priority bit keeps the stored selection", nullptr,
         [&] { edition.set_item(u"VrixOptMode", 8); }, none, JobBox::None},
        {"13: a parameter query of the print-mode probe fails", nullptr, none,
         [&] {
             g_library_params = library_queries.probe.print_mode_params;
             job_media_queries().probe.print_mode_params = params_failing_for_level_4_mode_1;
         },
         JobBox::PrinterError},
        {"14: stored selection that names no mode entry",
         [](mdb::Database& db) { record_of(db, kPlainPaper).selected_mode = 6; },
         [&] { edition.set_item(u"VrixOptMode", 8); }, none, JobBox::PrinterError},
        {"15: no print mode at 400 dpi", nullptr, [&] { edition.select_entry(256, 0, 400, 400); }, none,
         JobBox::PrintMode},
        {"17: working-table row empty",
         [](mdb::Database& db) { entry_of(record_of(db, kPlainPaper), 2).quality_mask = 2 | 4; },
         [&] { edition.set_item(u"PrintQuality", 2); }, none, JobBox::PrintMode},
        {"17: row of another quality level", nullptr,
         [&] { edition.set_item(u"VrixPrintMethod", 4); }, none, JobBox::PrintMode},
        {"17: row of another print mode", nullptr, [&] { edition.set_item(u"VrixRes", 1); }, none,
         JobBox::PrintMode},
        {"20: table-block code 0", [](mdb::Database& db) { mode_of(record_of(db, kPlainPaper), 2, 2, 2).table.code = 0; },
         none, none, JobBox::PrinterError},
        {"21: temporary directory refused (a link in its place)", nullptr,
         [&] {
             fs::remove_all(temp_dir());
             fs::create_directories(scratch / "elsewhere");
             fs::create_directory_symlink(scratch / "elsewhere", temp_dir());
         },
         none, JobBox::PrinterError},
        {"21: temporary directory one character too long for the file names", nullptr,
         [&] {
             fs::create_directories(long_tmp);
             setenv("TMPDIR", long_tmp.c_str(), 1);
         },
         none, JobBox::PrinterError},
        {"21: temporary directory that just leaves room for the file names", nullptr,
         [&] {
             const std::string shorter = long_tmp.substr(0, long_tmp.size() - 1);
             fs::create_directories(shorter);
             setenv("TMPDIR", shorter.c_str(), 1);
         },
         none, JobBox::None},
        {"22: container without the entry the page needs", nullptr,
         [&] {
             install(1, plain_blobs(mdb::sample_database(1, [](std::string_view table, const zr::SampleTableKey& key) {
                           return without_entry(table, key, "x_cad", "csc2");
                       })));
         },
         none, JobBox::PrinterError},
        {"22: damaged container",
         [](mdb::Database& db) {
             const uint16_t n = mode_of(record_of(db, kPlainPaper), 2, 2, 2).table.csc1_blob;
             db.sections.chain(3).at(n - 1u).bytes.assign(64, 0x5A);
         },
         none, none, JobBox::PrinterError},
        {"22: blob file behind a link", nullptr,
         [&] {
             fs::create_directories(temp_dir());
             fs::create_symlink(scratch / "target", table_file("csc2", "dat"));
         },
         none, JobBox::PrinterError},
        {"22: entry file behind a link", nullptr,
         [&] {
             fs::create_directories(temp_dir());
             fs::create_symlink(scratch / "target", table_file("csc1", "tbl"));
         },
         none, JobBox::PrinterError},
        {"22: entry whose expansion fails",
         [](mdb::Database& db) {
             const uint16_t n = mode_of(record_of(db, kPlainPaper), 2, 2, 2).table.csc2_blob;
             db.sections.chain(4).at(n - 1u).bytes = zr::write_table_container({{"x_cad", csc2_with_close_knots()}});
         },
         none, none, JobBox::PrinterError},
    };

    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.step);
        // A fresh environment: the model 1 database, an empty temporary
        // directory and the configuration of a printable job.
        ZR_SetPrinterDriverDirectory(ZR_FromUtf8(drivers().string()).c_str());
        ZR_ResetSystemVersion();
        ZR_SetSystemVersionFails(false);
        job_media_queries() = library_queries;
        setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
        std::error_code ignored;
        fs::remove_all(temp_dir(), ignored);
        fs::remove_all(drivers(), ignored);
        fs::create_directories(drivers());
        mdb::Database db = tagged_database(1);
        if (c.edit_db) c.edit_db(db);
        install(1, db);
        edition.clear_items();
        edition.select_entry(256, 0, 600, 600);
        choose(1, kPlainPaper, 2, 2, 2, 1);
        c.arrange();
        make_device();
        c.after();

        Raised r = raised_by([&] { start_job(); });
        ZR_SetSystemVersionFails(false);
        const bool printable = c.box == JobBox::None && c.code == 0;
        EXPECT_EQ(device->m_printable, printable ? 1 : 0);
        EXPECT_EQ(jobs_begun(), printable ? 1 : 0);
        EXPECT_EQ(r.raised, c.code != 0);
        if (c.code) {
            EXPECT_EQ(r.severity, 4);
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.expression, u"RASTER_Driver::begin_picture");
            EXPECT_EQ(r.message, c.message);
        }
        if (c.box == JobBox::None) {
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : ZR_ToUtf8(boxes[0].text));
        } else {
            const Box want = expected_box(c.box, model_name(c.box_model));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(ZR_ToUtf8(boxes[0].text), ZR_ToUtf8(want.text));
            EXPECT_EQ(ZR_ToUtf8(boxes[0].caption), ZR_ToUtf8(want.caption));
            EXPECT_EQ(boxes[0].type, want.type);
        }
        // After a box the host can still render into the page raster; an
        // exception over the raster leaves none.
        if (!c.code) { EXPECT_NE(device->m_raster.context(), nullptr); }
        EXPECT_FALSE(fs::exists(scratch / "target"));  // nothing written through a link
    }
    setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
}

TEST_F(JobTest, FailedExtractionKeepsTheLaterTablesOfTheEarlierJob) {
    install(1, plain_blobs(mdb::sample_database(1, [](std::string_view table, const zr::SampleTableKey& key) {
                return without_entry(table, key, "x_cad", "csc2");
            })));
    choose(1, kPlainPaper, 2, 2, 2, 1);
    fs::create_directories(temp_dir());
    for (const char* table : {"outgamma", "ed", "resoparam", "index"})
        for (const char* ext : {"dat", "tbl"}) write_text(table_file(table, ext), "earlier");
    write_text(table_file("csc2", "tbl"), "earlier");
    make_device();
    start_job();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(device->m_printable, 0);
    // Tables before the failing one are written, its blob too, but no entry.
    EXPECT_EQ(read_text(table_file("csc1", "tbl")), entry_tag("csc1", "h_cad", 0, 600));
    EXPECT_EQ(read_text(table_file("ingamma", "tbl")), entry_tag("ingamma", "x_08", 0, 600));
    EXPECT_TRUE(fs::exists(table_file("csc2", "dat")));
    EXPECT_EQ(read_text(table_file("csc2", "tbl")), "earlier");
    for (const char* table : {"outgamma", "ed", "resoparam", "index"})
        for (const char* ext : {"dat", "tbl"}) EXPECT_EQ(read_text(table_file(table, ext)), "earlier") << table << ext;
}

// ---------------------------------------------------------------------------
// The print-mode probe, on stand-in queries that record what is asked.
struct FakeModes {
    int16_t levels = 0;
    std::map<int16_t, int16_t> masks;                        // level -> print-mode mask
    std::map<std::pair<int, int>, uint16_t> codes;           // (level, mode) -> resolution code
    std::pair<int, int> failing{0, 0};                       // a query that fails
    std::vector<std::pair<int, int>> asked;
};
int16_t fake_levels(const void* db, uint16_t) { return static_cast<const FakeModes*>(db)->levels; }
int16_t fake_mask(const void* db, uint16_t, int16_t level) {
    const auto& m = static_cast<const FakeModes*>(db)->masks;
    auto it = m.find(level);
    return it == m.end() ? 0 : it->second;
}
int16_t fake_params(const void* db, uint16_t, int16_t level, int16_t mode, uint16_t out[6]) {
    auto* f = const_cast<FakeModes*>(static_cast<const FakeModes*>(db));
    f->asked.push_back({level, mode});
    if (f->failing == std::pair<int, int>{level, mode}) return 0;
    auto it = f->codes.find({level, mode});
    out[0] = it == f->codes.end() ? 0 : it->second;
    return 1;
}
const PrintModeQueries kFakeQueries = {fake_levels, fake_mask, fake_params};

class ProbeTest : public DeviceTest {
protected:
    int probe(FakeModes& f, int resolution, QualityTables& tables) {
        auto fn = reinterpret_cast<decltype(&ProbePrintModes)>(GetProcAddress(edition.module, "ProbePrintModes"));
        EXPECT_NE(fn, nullptr);
        std::memset(&tables, 0, sizeof tables);
        return fn ? fn(&kFakeQueries, &f, 0x0101, resolution, &tables) : -1;
    }
    static std::pair<int, int> row(const QualityEntry& e) { return {e.quality, e.mode}; }
};

TEST_F(ProbeTest, LevelsAndModesAreAskedInTheirOrders) {
    FakeModes f;
    f.levels = 1 | 2 | 4 | 8;  // 8 is no level
    for (int16_t level : {1, 2, 4}) f.masks[level] = 1 | 2 | 4 | 8 | 16;  // 16 is no print mode
    QualityTables t;
    EXPECT_EQ(probe(f, 300, t), 1);
    std::vector<std::pair<int, int>> expected;
    for (int level : {1, 2, 4}) {
        for (int mode : {4, 2, 1, 8}) expected.push_back({level, mode});  // line drawing
        for (int mode : {8, 1, 2, 4}) expected.push_back({level, mode});  // image
    }
    EXPECT_EQ(f.asked, expected);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(row(t.line[r]), std::make_pair(0, 0));  // resolution code 0 is never taken
        EXPECT_EQ(row(t.image[r]), std::make_pair(0, 0));
    }
}

TEST_F(ProbeTest, LevelsFillTheirRowsAndTheLastAcceptedModeWins) {
    FakeModes f;
    f.levels = 1 | 2 | 4;
    f.masks = {{1, 1 | 4}, {2, 2}, {4, 8 | 2}};
    f.codes = {{{1, 1}, 1}, {{1, 4}, 1}, {{2, 2}, 1}, {{4, 8}, 1}, {{4, 2}, 2}};
    QualityTables t;
    EXPECT_EQ(probe(f, 300, t), 1);
    // Level 1 -> row 2: line order 4, 2, 1, 8 keeps 1; image order 8, 1, 2, 4 keeps 4.
    EXPECT_EQ(row(t.line[2]), std::make_pair(1, 1));
    EXPECT_EQ(row(t.image[2]), std::make_pair(1, 4));
    EXPECT_EQ(row(t.line[1]), std::make_pair(2, 2));
    EXPECT_EQ(row(t.image[1]), std::make_pair(2, 2));
    // Level 4 -> row 0: mode 2 is a 600-dpi mode.
    EXPECT_EQ(row(t.line[0]), std::make_pair(4, 8));
    EXPECT_EQ(row(t.image[0]), std::make_pair(4, 8));
}

TEST_F(ProbeTest, OnlyExactly300And600DpiMatchTheirCodes) {
    const std::pair<int, int> cases[] = {{300, 1}, {600, 2}, {299, 0}, {301, 0}, {599, 0}, {400, 0}, {0, 0}};
    for (const auto& [resolution, mode] : cases) {
        FakeModes f;
        f.levels = 4;
        f.masks = {{4, 1 | 2}};
        f.codes = {{{4, 1}, 1}, {{4, 2}, 2}};
        QualityTables t;
        EXPECT_EQ(probe(f, resolution, t), 1);
        EXPECT_EQ(row(t.line[0]), std::make_pair(mode ? 4 : 0, mode)) << resolution;
        EXPECT_EQ(row(t.image[0]), std::make_pair(mode ? 4 : 0, mode)) << resolution;
    }
}

TEST_F(ProbeTest, FailingQueryEndsTheProbeWithTheRowsFilledSoFar) {
    FakeModes f;
    f.levels = 1 | 2 | 4;
    f.masks = {{1, 1 | 2}, {2, 1 | 2}, {4, 1 | 2}};
    f.codes = {{{1, 1}, 1}, {{1, 2}, 1}, {{2, 1}, 1}, {{2, 2}, 1}, {{4, 1}, 1}, {{4, 2}, 1}};
    f.failing = {2, 1};  // the second line-drawing probe of level 2
    QualityTables t;
    EXPECT_EQ(probe(f, 300, t), 0);
    EXPECT_EQ(row(t.line[2]), std::make_pair(1, 1));
    EXPECT_EQ(row(t.image[2]), std::make_pair(1, 2));
    EXPECT_EQ(row(t.line[1]), std::make_pair(2, 2));  // taken before the failure
    EXPECT_EQ(row(t.image[1]), std::make_pair(0, 0));
    EXPECT_EQ(row(t.line[0]), std::make_pair(0, 0));
    EXPECT_EQ(row(t.image[0]), std::make_pair(0, 0));
    EXPECT_EQ(f.asked.back(), std::make_pair(2, 1));
}

// The probe on the library's queries: two 600-dpi modes at level 2, and the
// working table from the line-drawing or the image table by the mode flags.
TEST_F(JobTest, WorkingTableComesFromTheProbedTableOfThePriority) {
    mdb::Database db = tagged_database(1);
    mdb::Record& paper = record_of(db, kPlainPaper);
    for (uint32_t key : {2u, 4u}) {
        mdb::LevelBlock& level2 = entry_of(paper, key).levels[1];
        level2.mode_mask = 1 | 4;
        level2.modes[0] = level2.modes[1];  // mode 1: a copy of the 600-dpi mode
        level2.modes[2] = level2.modes[1];  // mode 4: the same
    }
    install(1, db);
    const QualityTables& t = quality_tables();
    struct Case {
        int priority, mode;
        std::pair<int, int> working1;
    };
    // Line drawing keeps mode 1 (order 4, 2, 1, 8), image keeps mode 4
    // (order 8, 1, 2, 4); the sample's image entry has flag 0x100.
    for (const Case& c : {Case{2, 1, {2, 1}}, Case{4, 4, {2, 4}}}) {
        choose(1, kPlainPaper, c.priority, 2, c.mode, 1);
        make_device();
        start_job();
        EXPECT_EQ(device->m_printable, 1) << c.priority;
        EXPECT_EQ(std::make_pair(int(t.line[1].quality), int(t.line[1].mode)), std::make_pair(2, 1));
        EXPECT_EQ(std::make_pair(int(t.image[1].quality), int(t.image[1].mode)), std::make_pair(2, 4));
        EXPECT_EQ(std::make_pair(int(t.modes[0].quality), int(t.modes[0].mode)), std::make_pair(4, 2));
        EXPECT_EQ(std::make_pair(int(t.modes[1].quality), int(t.modes[1].mode)), c.working1);
        EXPECT_EQ(std::make_pair(int(t.modes[2].quality), int(t.modes[2].mode)), std::make_pair(1, 2));
        // The mode the other table kept is not offered for this priority.
        choose(1, kPlainPaper, c.priority, 2, c.mode == 1 ? 4 : 1, 1);
        make_device();
        start_job();
        EXPECT_EQ(device->m_printable, 0) << c.priority;
    }
}

// The working table holds the offered levels in the order of the quality
// list, without gaps: a media offering levels 4 and 1 (not 2) has level 1 in
// row 1. Rows an earlier job filled are cleared, so a later media with two
// levels leaves row 2 empty.
TEST_F(JobTest, WorkingTableIsCompactedAndClearedForEveryJob) {
    const QualityTables& t = quality_tables();
    auto working = [&](int r) { return std::make_pair(int(t.modes[r].quality), int(t.modes[r].mode)); };
    // Three levels: rows (4, 2), (2, 2), (1, 2).
    install_tagged(1);
    choose(1, kPlainPaper, 2, 1, 2, 2);
    make_device();
    start_job();
    ASSERT_EQ(device->m_printable, 1);
    EXPECT_EQ(working(2), std::make_pair(1, 2));

    mdb::Database db = tagged_database(1);
    entry_of(record_of(db, kPlainPaper), 2).quality_mask = 1 | 4;
    install(1, db);
    struct Case {
        int row;
        bool printable;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.row);
        choose(1, kPlainPaper, 2, 1, 2, c.row);
        make_device();
        start_job();
        EXPECT_EQ(device->m_printable, c.printable ? 1 : 0);
        EXPECT_EQ(working(0), std::make_pair(4, 2));
        EXPECT_EQ(working(1), std::make_pair(1, 2));
        EXPECT_EQ(working(2), std::make_pair(0, 0));
        if (c.printable) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, expected_box(JobBox::PrintMode, u"LX2310").text);
        }
    }
}

// ---------------------------------------------------------------------------
// Entry names of the tables by page kind.
TEST_F(JobTest, EntryNamesFollowThePageKind) {
    install_tagged(1);
    struct Case {
        const char* what;
        int color_type, color_system, selected_color, selected_mono, color_match;
        const char* csc1;  // null: not extracted, the earlier file stays
        const char* csc2;
        const char* outgamma;
    };
    const Case cases[] = {
        {"colour, CAD", 256, 0, 1, 1, 3, "h_cad", "x_cad", "x_cad"},
        {"colour, perceptual", 256, 0, 0, 1, 0, "h_srgb_per", "x_std", "x_std"},
        {"colour, colorimetric", 256, 0, 0, 1, 1, "h_srgb_col", "x_std", "x_std"},
        {"colour, saturation", 256, 0, 0, 1, 2, "h_srgb_sat", "x_std", "x_std"},
        {"colour, no matching", 256, 0, 0, 0, 3, "h_through", "x_std", "x_std"},
        {"colour, matching row outside its table", 256, 0, 0, 1, 7, "h_srgb_col", "x_std", "x_std"},
        {"four colours, RGB", 4, 1, 0, 1, 3, "h_through", "x_std", "x_std"},
        {"grey, monochrome", -256, 0, 0, 1, 3, "h_mono", "x_mono", "x_std"},
        {"grey, black ink", -256, 0, 1, 0, 3, "h_black", "x_black", "x_black"},
        {"four greys RGB, black ink", -4, 1, 0, 0, 0, "h_black", "x_black", "x_black"},
        {"1-bit page", -2, 2, 1, 1, 1, nullptr, "x_std", "x_std"},
        {"1-bit page, black ink", -2, 2, 0, 0, 1, nullptr, "x_std", "x_std"},
        {"colour device, 1-bit page", 256, 2, 1, 1, 1, nullptr, "x_cad", "x_cad"},
    };
    for (const Case& c : cases) {
        edition.clear_items();
        edition.select_entry(c.color_type, c.color_system, 600, 600);
        choose(1, kPlainPaper, 2, 2, 2, 1);
        edition.set_item(u"SelectedColor", c.selected_color);
        edition.set_item(u"SelectedMono", c.selected_mono);
        edition.set_item(u"ColorMatch", c.color_match);
        make_device();
        fs::create_directories(temp_dir());
        write_text(table_file("csc1", "tbl"), "earlier");
        start_job();
        ASSERT_EQ(device->m_printable, 1) << c.what;
        EXPECT_EQ(read_text(table_file("csc1", "tbl")), c.csc1 ? entry_tag("csc1", c.csc1, 0, 600) : "earlier")
            << c.what;
        EXPECT_EQ(read_text(table_file("csc2", "tbl")), entry_tag("csc2", c.csc2, 0, 600)) << c.what;
        EXPECT_EQ(read_text(table_file("outgamma", "tbl")), entry_tag("outgamma", c.outgamma, 0, 600)) << c.what;
        EXPECT_EQ(read_text(table_file("ingamma", "tbl")), entry_tag("ingamma", "x_08", 0, 600)) << c.what;
        for (const char* table : {"ed", "resoparam", "index"})
            EXPECT_EQ(read_text(table_file(table, "tbl")), entry_tag(table, "x_std", 0, 600)) << c.what;
    }
}

// A media without a csc2 blob takes the earlier job's ".dat"; once that is
// gone its ".tbl" stays as it was, and neither is a failure.
TEST_F(JobTest, MediaWithoutABlobReusesTheEarlierFiles) {
    constexpr uint16_t kWhite = 0x0102;  // index 1 in the sample list
    mdb::Database db = tagged_database(1);
    mode_of(record_of(db, kWhite), 2, 2, 2).table.csc2_blob = 0;
    install(1, db);

    choose(1, kPlainPaper, 2, 2, 2, 1);
    make_device();
    start_job();
    ASSERT_EQ(device->m_printable, 1);
    EXPECT_EQ(read_text(table_file("csc2", "tbl")), entry_tag("csc2", "x_cad", 0, 600));
    const std::string plain_blob = read_text(table_file("csc2", "dat"));

    // "Color": the entry x_std of the plain paper's container.
    choose(1, kWhite, 2, 2, 2, 1);
    edition.set_item(u"SelectedColor", 0);
    make_device();
    start_job();
    ASSERT_EQ(device->m_printable, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(read_text(table_file("csc2", "dat")), plain_blob);
    EXPECT_EQ(read_text(table_file("csc2", "tbl")), entry_tag("csc2", "x_std", 0, 600));
    EXPECT_EQ(read_text(table_file("csc1", "tbl")), entry_tag("csc1", "h_srgb_col", 1, 600));

    fs::remove(table_file("csc2", "dat"));
    edition.set_item(u"SelectedColor", 1);
    make_device();
    start_job();
    EXPECT_EQ(device->m_printable, 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(table_file("csc2", "dat")));
    EXPECT_EQ(read_text(table_file("csc2", "tbl")), entry_tag("csc2", "x_std", 0, 600));
    EXPECT_EQ(read_text(table_file("csc1", "tbl")), entry_tag("csc1", "h_cad", 1, 600));
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

// The request serial that every job start advances wraps from the largest
// int to the smallest, and still skips 0.
TEST_F(JobTest, RequestSerialWrapsWithoutOverflow) {
    make_device();
    const std::pair<int, int> cases[] = {{INT_MAX, INT_MIN}, {-1, 1}, {41, 42}};
    for (const auto& [before, after] : cases) {
        device->m_request_serial = before;
        start_job();
        EXPECT_EQ(device->m_request_serial, after) << before;
    }
}

}  // namespace
}  // namespace device_test
