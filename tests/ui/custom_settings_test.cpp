// The Custom Properties dialog through the real plug-in over the sample
// databases: the initial state of every control, the item exchange, and what
// Cancel and OK leave in the configuration.
#include "dialog_fixture.h"
#include "own_database.h"

#include <set>

namespace ui_test {
namespace {


// The sample media of the LX2210 that any roll lists (database order; the
// head cleaning sheet is not selectable, two media are for the larger models).
const std::vector<std::string> kSmallModelMedia = {
    "Plain Paper",        "Bright White Paper",     "Recycled Paper",    "Coated Paper", "Heavyweight Coated Paper",
    "Glossy Photo Paper", "Semi-gloss Photo Paper", "Matte Photo Paper", "Tracing Paper", "Matte Film",
    "Clear Film",         "Synthetic Paper",        "Canvas"};
const std::vector<long> kSmallModelIds = {0x101, 0x102, 0x103, 0x111, 0x112, 0x121, 0x122,
                                          0x123, 0x131, 0x141, 0x142, 0x151, 0x152};

const std::vector<std::string> kImageQualities = {"Highest", "High", "Standard"};
const std::vector<std::string> kLineQualities = {"High", "Standard", "Draft"};

// The 26 items the dialog writes, with the values it shows for the
// capability file's defaults on a colour LX2210 at 300 dots per inch: the
// first media (plain paper, 0x101), the first priority ("Image"), the stored
// quality "High" (level 2, print mode 1 at 300 dots per inch; the database's
// default quality level 2 is entry 1), "Color (CAD)" (entry 1).
std::map<std::u16string, long> colour_defaults_written() {
    return {{u"Paper_Kind", 0},      {u"VrixID", 0x101},      {u"PriorityPicture", 0}, {u"VrixOptMode", 4},
            {u"PrintQuality", 1},    {u"VrixPrintMethod", 2}, {u"VrixRes", 1},         {u"PrintQuaDefault", 1},
            {u"ColorMode", 1},       {u"SelectedColor", 1},   {u"SelectedMono", 1},    {u"ColorMatch", 1},
            {u"StrongColor", 0},     {u"StrongCAD", 0},       {u"BrightColor", 2},     {u"BrightCAD", 2},
            {u"BrightMono", 2},      {u"BrightBkink", 2},     {u"PaperHeadEdge", 0},   {u"DryScan", 0},
            {u"DryPage", 0},         {u"SaftyLead", 0},       {u"CutSpeed", 0},        {u"HeadHeight", 0},
            {u"VacumePrint", 0},     {u"HeadAdjust", 0}};
}

using DialogOpening = DialogTest;

TEST_F(DialogOpening, ColourDeviceShowsEveryControlFromTheStoredItems) {
    bool ok = configure([](Dialog& d) {
        EXPECT_EQ(d.template_id(), 101);
        EXPECT_EQ(d.caption(), "Custom Properties");
        EXPECT_EQ(d.items(MEDIA), kSmallModelMedia);
        EXPECT_EQ(d.item_data(MEDIA), kSmallModelIds);
        EXPECT_EQ(d.text(MEDIA), "Plain Paper");
        EXPECT_EQ(d.items(PRIORITY), (std::vector<std::string>{"Image", "Line Drawing/Text"}));
        EXPECT_EQ(d.item_data(PRIORITY), (std::vector<long>{4, 2}));
        EXPECT_EQ(d.text(PRIORITY), "Image");
        EXPECT_EQ(d.items(QUALITY), kImageQualities);
        EXPECT_EQ(d.text(QUALITY), "High");
        EXPECT_EQ(d.items(MODE), (std::vector<std::string>{"Color", "Color (CAD)"}));
        EXPECT_EQ(d.item_data(MODE), (std::vector<long>{0, 1}));
        EXPECT_EQ(d.text(MODE), "Color (CAD)");
        // "Color (CAD)": no colour matching.
        EXPECT_FALSE(d.enabled(MATCHING));
        EXPECT_FALSE(d.enabled(MATCHING_LABEL));
        EXPECT_TRUE(d.items(MATCHING).empty());
        ZR_WindowState slider = d.state(SLIDER);
        EXPECT_TRUE(slider.enabled);
        EXPECT_EQ(slider.range_min, 0);
        EXPECT_EQ(slider.range_max, 4);
        EXPECT_EQ(slider.tic_frequency, 1);
        EXPECT_EQ(slider.line_size, 1);
        EXPECT_EQ(slider.position, 2);
        for (int id : std::initializer_list<int>{BRIGHTNESS_LABEL, DARK, LIGHT, DARK_ICON, LIGHT_ICON, PALE, QUALITY, QUALITY_LABEL, MODE,
                       MODE_LABEL, SETTINGS, DEFAULTS, HELP, IDOK, IDCANCEL})
            EXPECT_TRUE(d.enabled(id) && d.visible(id)) << id;
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        d.ok();
    });
    EXPECT_TRUE(ok);
    for (const auto& [name, value] : colour_defaults_written()) EXPECT_EQ(item(name.c_str()), value) << utf8(name);
    EXPECT_EQ(item(u"Device_ID"), 0);
    EXPECT_TRUE(boxes.empty());
}


TEST_F(DialogOpening, MonochromeDeviceRestoresTheBlackInkMode) {
    set_entry(2);  // 256 grey levels
    set_items({{u"SelectedMono", 0}, {u"ColorMode", 1}, {u"BrightBkink", 4}, {u"BrightMono", 1}, {u"StrongCAD", 1},
               {u"ColorMatch", 2}});
    bool ok = configure([](Dialog& d) {
        EXPECT_EQ(d.items(MODE), (std::vector<std::string>{"Monochrome", "Monochrome (BK ink)"}));
        EXPECT_EQ(d.item_data(MODE), (std::vector<long>{1, 0}));
        EXPECT_EQ(d.text(MODE), "Monochrome (BK ink)");
        EXPECT_TRUE(d.enabled(MODE));
        EXPECT_EQ(d.position(SLIDER), 4);
        EXPECT_TRUE(d.enabled(SLIDER));
        EXPECT_FALSE(d.enabled(MATCHING));
        EXPECT_TRUE(d.items(MATCHING).empty());
        EXPECT_FALSE(d.enabled(PALE));
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        d.ok();
    });
    EXPECT_TRUE(ok);
    // Opening and OK keep what the user did not change.
    EXPECT_EQ(item(u"SelectedMono"), 0);
    EXPECT_EQ(item(u"ColorMode"), 1);
    EXPECT_EQ(item(u"BrightBkink"), 4);
    EXPECT_EQ(item(u"BrightMono"), 1);
    EXPECT_EQ(item(u"StrongCAD"), 1);
    EXPECT_EQ(item(u"ColorMatch"), 2);
}

TEST_F(DialogOpening, MonochromeWithoutChoicesDisablesColourModeAndBrightness) {
    set_entry(3);  // monochrome, colour type -2
    set_items({{u"ColorMode", 1}, {u"SelectedMono", 0}, {u"BrightCAD", 4}, {u"BrightMono", 0}, {u"StrongCAD", 1}});
    bool ok = configure([](Dialog& d) {
        EXPECT_TRUE(d.items(MODE).empty());
        EXPECT_FALSE(d.enabled(MODE));
        EXPECT_FALSE(d.enabled(MODE_LABEL));
        ZR_WindowState slider = d.state(SLIDER);
        EXPECT_FALSE(slider.enabled);
        EXPECT_EQ(slider.position, 2);
        EXPECT_EQ(slider.range_max, 4);
        for (int id : std::initializer_list<int>{BRIGHTNESS_LABEL, DARK, LIGHT, DARK_ICON, LIGHT_ICON, PALE, MATCHING})
            EXPECT_FALSE(d.enabled(id)) << id;
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        EXPECT_TRUE(d.enabled(QUALITY));
        EXPECT_FALSE(d.slide(SLIDER, 0)) << "a disabled slider takes no input";
        d.ok();
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(item(u"ColorMode"), 1);
    EXPECT_EQ(item(u"SelectedMono"), 0);
    EXPECT_EQ(item(u"BrightCAD"), 4);
    EXPECT_EQ(item(u"BrightMono"), 0);
}

// What a user chose comes back as it was: opening again and OK rewrites the
// same values.
TEST_F(DialogOpening, ReopeningAndOkChangesNothing) {
    struct Path {
        const char* name;
        int entry, resolution;
        Step choose;
    };
    const Path paths[] = {
        {"colour, Color", 0, 0, [](Dialog& d) { d.select(MODE, "Color"); }},
        {"colour, tracing paper", 0, 0, [](Dialog& d) { d.select(MEDIA, "Tracing Paper"); }},
        {"colour 600 dpi, highest", 1, 1, [](Dialog& d) { d.select(QUALITY, "Highest"); }},
        {"grey, black ink", 2, 0, [](Dialog& d) { d.select(MODE, "Monochrome (BK ink)"); }},
        {"grey, line drawing draft",
         2, 0,
         [](Dialog& d) {
             d.select(PRIORITY, "Line Drawing/Text");
             d.select(QUALITY, "Draft");
         }},
        {"monochrome, canvas", 3, 0, [](Dialog& d) { d.select(MEDIA, "Canvas"); }},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        make_definition();
        set_entry(p.entry, p.resolution);
        ASSERT_TRUE(configure([&](Dialog& d) {
            p.choose(d);
            d.ok();
        }));
        std::map<std::u16string, long> chosen = items();
        ASSERT_TRUE(configure([](Dialog& d) { d.ok(); }));
        EXPECT_EQ(items(), chosen);
    }
}

TEST_F(DialogOpening, MissingCapabilitiesGiveTheDialogsDefaults) {
    drop_capabilities({u"SelectedColor", u"SelectedMono", u"BrightColor", u"BrightCAD", u"BrightMono", u"BrightBkink",
                       u"ColorMatch"});
    set_items({{u"SelectedColor", 0}, {u"ColorMode", 0}, {u"BrightCAD", 4}, {u"BrightColor", 3}, {u"ColorMatch", 3}});
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_EQ(d.text(MODE), "Color (CAD)");
        EXPECT_EQ(d.position(SLIDER), 2);
        d.ok();
    }));
    // The items exist, so they receive the values the dialog used.
    EXPECT_EQ(item(u"SelectedColor"), 1);
    EXPECT_EQ(item(u"BrightCAD"), 2);
    EXPECT_EQ(item(u"BrightColor"), 2);
    EXPECT_EQ(item(u"ColorMatch"), 0);

    set_entry(2);
    EXPECT_FALSE(configure([](Dialog& d) {
        EXPECT_EQ(d.text(MODE), "Monochrome");
        EXPECT_EQ(d.position(SLIDER), 2);
        d.cancel();
    }));
}

using ItemExchange = DialogTest;

// OK gives a new value to each of the 26 items the configuration holds,
// also those no control shows, and to nothing else.
TEST_F(ItemExchange, OkWritesTheTwentySixItemsAndNothingElse) {
    set_items({{u"HeadHeight", 5}, {u"VacumePrint", 7}});
    drop_items({u"CutSpeed"});
    std::map<std::u16string, const ZT_Custom_Data*> before;
    auto custom = config()->get_custom_configuration();
    for (int i = 0; i < custom->count(); ++i) before[custom->item_at(i)->get_name().str()] = custom->item_at(i)->get_data();

    ASSERT_TRUE(configure([](Dialog& d) { d.ok(); }));

    std::set<std::u16string> written;
    for (int i = 0; i < custom->count(); ++i)
        if (before[custom->item_at(i)->get_name().str()] != custom->item_at(i)->get_data())
            written.insert(custom->item_at(i)->get_name().str());
    std::set<std::u16string> expected;
    for (const auto& [name, value] : colour_defaults_written()) expected.insert(name);
    expected.erase(u"CutSpeed");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), 25u);
    EXPECT_EQ(item(u"CutSpeed"), -999999) << "an item the configuration lacks is not added";
    EXPECT_EQ(item(u"HeadHeight"), 5);
    EXPECT_EQ(item(u"VacumePrint"), 7);
}

TEST_F(ItemExchange, CancelKeepsEveryItem) {
    set_items({{u"DryPage", 2}});
    const Step actions = [](Dialog& d) {
        d.select(MEDIA, "Coated Paper");
        d.slide(SLIDER, 4);
        d.click(PALE);
        d.click(SETTINGS);  // the detail dialog: next step
    };
    const Step detail_ok = [](Dialog& d) {
        d.select(1008, 8);
        d.ok();
    };
    struct Ending {
        const char* name;
        Step end;
    };
    const Ending endings[] = {
        {"Cancel", [](Dialog& d) { EXPECT_TRUE(d.cancel()); }},
        {"close box", [](Dialog& d) { EXPECT_TRUE(d.close()); }},
        {"Escape", [](Dialog& d) { EXPECT_TRUE(d.key(VK_ESCAPE)); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        std::map<std::u16string, long> stored = items();
        EXPECT_FALSE(configure({[&](Dialog& d) {
                                    actions(d);
                                    e.end(d);
                                },
                                detail_ok}));
        EXPECT_EQ(items(), stored);
        EXPECT_TRUE(boxes.empty());
    }
}

// The host's allocator failing while OK writes: for the temporary value
// object or for the item's copy of it, that item keeps its value; the
// others are written and the dialog ends with OK.
TEST_F(ItemExchange, FailedAllocationSkipsOnlyThatItem) {
    for (long skip : {0L, 1L}) {
        SCOPED_TRACE(skip);
        make_definition();
        ASSERT_TRUE(configure([&](Dialog& d) {
            d.select(MEDIA, "Coated Paper");
            ZR_FailObjectAllocation(skip);  // Paper_Kind is written first
            d.ok();
        }));
        ZR_ClearObjectAllocationFailure();
        EXPECT_EQ(item(u"Paper_Kind"), 0);
        EXPECT_EQ(item(u"VrixID"), 0x111);
        EXPECT_EQ(item(u"PriorityPicture"), 1);
    }
}

// The dialog refused before it was shown: one install box naming `model`,
// and no item written.
struct DialogFailure : DialogTest {
    void expect_install_box(const char16_t* model) {
        const std::map<std::u16string, long> stored = items();
        boxes.clear();
        user.runs = 0;
        EXPECT_FALSE(configure(std::vector<Step>{}));
        EXPECT_EQ(user.runs, 0) << "the dialog closed before it was shown";
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, install_message(model));
        EXPECT_EQ(boxes[0].caption, u"Printing failed.");
        EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONERROR));
        EXPECT_EQ(items(), stored);
    }
};

// A model row the tables do not have shows the install box and closes the
// dialog as if cancelled, before any list is read.
TEST_F(DialogFailure, ModelOutsideTheTablesShowsTheInstallBox) {
    for (long model : {3L, -1L, 99L}) {
        SCOPED_TRACE(model);
        set_item(u"Device_ID", model);
        expect_install_box(u"");
    }
}

TEST_F(DialogFailure, MissingDatabaseShowsTheInstallBoxWithTheModel) {
    DriverDir empty;
    use_driver_dir(empty.path());
    set_item(u"Device_ID", 1);
    expect_install_box(u"LX2310");
}

// Without a printer-driver folder (the system's answer does not fit its
// buffer, or no system version) there is no database path: the install box
// with the model, and the dialog closes before it is shown.
TEST_F(DialogFailure, NoPrinterDriverFolderShowsTheInstallBoxWithTheModel) {
    for (bool version_fails : {false, true}) {
        SCOPED_TRACE(version_fails);
        if (version_fails) {
            ZR_SetSystemVersionFails(true);
        } else {
            use_driver_dir(fs::path("/" + std::string(140, 'd')));
        }
        set_item(u"Device_ID", 2);
        expect_install_box(u"LX2410");
        ZR_SetSystemVersionFails(false);
        use_driver_dir(sample_driver_dir());
    }
}

// Format version "3.0" and a database version from 2.0 are needed.
TEST_F(DialogFailure, DatabaseVersions) {
    struct Case {
        const char* format;
        const char* version;
        bool opens;
    };
    const Case cases[] = {{"3.0", "2.0", true}, {"3.0", "1.9", false}, {"3.1", "2.3", false}, {"2.0", "2.3", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.version);
        DriverDir dir;
        zr::mediadb::Database db = database_of({media_record(0x101, "Plain Paper")});
        db.format_version = c.format;
        db.database_version = c.version;
        dir.write(0, db);
        use_driver_dir(dir.path());
        boxes.clear();
        user.runs = 0;
        bool ok = configure(c.opens ? std::vector<Step>{[](Dialog& d) { d.ok(); }} : std::vector<Step>{});
        EXPECT_EQ(ok, c.opens);
        EXPECT_EQ(user.runs, c.opens ? 1 : 0);
        ASSERT_EQ(boxes.size(), c.opens ? 0u : 1u);
        if (!c.opens) { EXPECT_EQ(boxes[0].text, install_message(u"LX2210")); }
    }
}

// A database without a visible record: no box, the dialog stays open with
// its lists empty and the other controls as the template made them.
TEST_F(DialogFailure, DatabaseWithoutRecordsLeavesTheDialogOpenAndEmpty) {
    DriverDir dir;
    dir.write(0, database_of({}));
    use_driver_dir(dir.path());
    EXPECT_FALSE(configure([](Dialog& d) {
        for (int id : std::initializer_list<int>{MEDIA, PRIORITY, QUALITY, MODE, MATCHING}) {
            EXPECT_TRUE(d.items(id).empty()) << id;
            EXPECT_TRUE(d.enabled(id)) << id;
        }
        EXPECT_TRUE(d.enabled(SLIDER));
        EXPECT_TRUE(d.enabled(PALE));
        EXPECT_TRUE(d.visible(IDOK));
        d.cancel();
    }));
    EXPECT_TRUE(boxes.empty());
}

// The LX2410 has no manual feeds: its media list for them is empty, the
// priority list then looks for no record, and the dialog closes.
TEST_F(DialogFailure, EmptyMediaListClosesTheDialog) {
    for (const char16_t* source : {u"P2", u"P3"}) {
        set_item(u"Device_ID", 2);
        set_source(source);
        expect_install_box(u"LX2410");
    }
}

// Stored list indexes count only while their entry still holds the stored
// media or quality.
TEST_F(DialogOpening, StoredIndexesAreCheckedAgainstTheirEntries) {
    struct Case {
        const char* name;
        std::map<std::u16string, long> stored;
        const char* media;
        const char* quality;
    };
    const Case cases[] = {
        {"media kept", {{u"Paper_Kind", 3}, {u"VrixID", 0x111}}, "Coated Paper", "High"},
        {"media moved", {{u"Paper_Kind", 3}, {u"VrixID", 0x999}}, "Plain Paper", "High"},
        {"quality kept", {{u"PrintQuality", 2}, {u"VrixPrintMethod", 1}}, "Plain Paper", "Standard"},
        {"quality moved", {{u"PrintQuality", 0}, {u"VrixPrintMethod", 2}}, "Plain Paper", "High"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_definition();
        set_items(c.stored);
        EXPECT_FALSE(configure([&](Dialog& d) {
            EXPECT_EQ(d.text(MEDIA), c.media);
            EXPECT_EQ(d.text(QUALITY), c.quality);
            d.cancel();
        }));
    }
}

// The host's window owns the dialog while it runs (and takes no input then),
// even when another window is the active one, and is the host's again
// afterwards: still there and enabled.
INT_PTR CALLBACK host_window_procedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(DialogOpening, HostWindowOwnsTheDialogAndOutlivesIt) {
    HMODULE resources = LoadLibraryW(ZR_FromUtf8((binary_dir() / "bin" / "tvpde10_10Res.dll").string()).c_str());
    ASSERT_NE(resources, nullptr);
    HWND host = CreateDialogParamW(resources, MAKEINTRESOURCEW(112), nullptr, host_window_procedure, 0);
    HWND other = CreateDialogParamW(resources, MAKEINTRESOURCEW(112), nullptr, host_window_procedure, 0);
    ASSERT_TRUE(host && other);
    ShowWindow(host, SW_SHOW);
    ShowWindow(other, SW_SHOW);
    ASSERT_EQ(GetActiveWindow(), other);
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        HWND owner = nullptr;
        bool host_enabled = true;
        user.add([&](Dialog& d) {
            ZR_WindowState s;
            ZR_GetWindowState(d.window(), s);
            owner = s.owner;
            host_enabled = IsWindowEnabled(host);
            if (ok) d.ok(); else d.cancel();
        });
        EXPECT_EQ(definition->CustomConfigure(host), ok);
        EXPECT_EQ(owner, host);
        EXPECT_FALSE(host_enabled);
        EXPECT_TRUE(IsWindow(host));
        EXPECT_TRUE(IsWindowEnabled(host));
    }
    EXPECT_TRUE(DestroyWindow(other));
    EXPECT_TRUE(DestroyWindow(host));
    FreeLibrary(resources);
}

TEST_F(DialogOpening, HelpButtonOpensTheTopicAndF1OpensNothing) {
    EXPECT_FALSE(configure([&](Dialog& d) {
        EXPECT_TRUE(d.key(VK_F1));
        EXPECT_TRUE(helps.empty());
        EXPECT_TRUE(d.click(HELP));
        ASSERT_EQ(helps.size(), 1u);
        EXPECT_EQ(helps[0].file, u"drv_tv4e.chm");
        EXPECT_EQ(helps[0].topic, u"html/RXT010000100");
        EXPECT_EQ(helps[0].data, 0u);
        EXPECT_TRUE(d.visible(IDOK)) << "the dialog stays open";
        d.cancel();
    }));
}

// Record identifiers are signed 16-bit values in the list and the item.
TEST_F(ItemExchange, LargeMediaIdentifiersAreStoredNegative) {
    DriverDir dir;
    dir.write(0, database_of({media_record(0x8000, "First"), media_record(0xFFFE, "Second")}));
    use_driver_dir(dir.path());
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_EQ(d.item_data(MEDIA), (std::vector<long>{-32768, -2}));
        d.ok();
    }));
    EXPECT_EQ(item(u"VrixID"), -32768);
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_EQ(d.text(MEDIA), "First");
        d.select(MEDIA, "Second");
        EXPECT_EQ(d.text(PRIORITY), "Line Drawing/Text") << "the media was found by its identifier";
        d.ok();
    }));
    EXPECT_EQ(item(u"VrixID"), -2);
    EXPECT_EQ(item(u"Paper_Kind"), 1);
}
// The Korean edition: names in code page 949 from its own tables and from the
// database's Korean names, its help file.
class KoreanEdition : public DialogTest {
protected:
    KoreanEdition() {
        edition = "k";
        code_page = 949;
    }
};

TEST_F(KoreanEdition, ShowsItsOwnNamesAndHelp) {
    EXPECT_FALSE(configure([&](Dialog& d) {
        EXPECT_EQ(d.caption(), "사용자 지정 속성");
        EXPECT_EQ(d.text(MEDIA), "보통 용지");
        EXPECT_EQ(d.items(PRIORITY), (std::vector<std::string>{"이미지", "선화/텍스트"}));
        EXPECT_EQ(d.items(QUALITY), (std::vector<std::string>{"최고 품질", "고품질", "표준"}));
        EXPECT_EQ(d.items(MODE), (std::vector<std::string>{"컬러", "컬러(CAD)"}));
        d.click(HELP);
        d.cancel();
    }));
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0].file, u"drv_tv4k.chm");
}

}  // namespace
}  // namespace ui_test
