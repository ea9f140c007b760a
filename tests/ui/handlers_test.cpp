// The Custom Properties dialog's handlers and the Media Detailed Settings
// dialog, driven as a user drives them: which lists a choice rebuilds and
// where they land, brightness and pale colours per colour mode, Defaults in
// both dialogs, and the detail values' way back.
#include "dialog_fixture.h"
#include "own_database.h"

namespace ui_test {
namespace {

using Handlers = DialogTest;

// A media change selects "Line Drawing/Text" where the media offers it, the
// database's default quality, and on a colour device "Color (CAD)" (entry 1)
// after a line-drawing priority, else the first colour mode.
TEST_F(Handlers, MediaChangeRebuildsTheListsBelowIt) {
    struct Case {
        const char* media;
        std::vector<std::string> priorities;
        const char* priority;
        std::vector<std::string> qualities;
        const char* quality;
        std::vector<std::string> modes;
        const char* mode;
        long level, print_mode;
    };
    const std::vector<std::string> image = {"Highest", "High", "Standard"}, line = {"High", "Standard", "Draft"};
    const std::vector<std::string> both = {"Color", "Color (CAD)"};
    const Case cases[] = {
        // Glossy photo paper: image only, default level 4, no CAD colour mode.
        {"Glossy Photo Paper", {"Image"}, "Image", image, "Highest", {"Color"}, "Color", 4, 1},
        {"Matte Photo Paper", {"Image"}, "Image", image, "High", {"Color"}, "Color", 2, 1},
        {"Tracing Paper", {"Line Drawing/Text"}, "Line Drawing/Text", line, "Standard", both, "Color (CAD)", 2, 1},
        {"Coated Paper", {"Image", "Line Drawing/Text"}, "Line Drawing/Text", line, "Standard", both, "Color (CAD)", 2, 1},
        // Canvas keeps its tables in a sub-database: image only, glossy.
        {"Canvas", {"Image"}, "Image", image, "Highest", both, "Color", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        make_definition();
        ASSERT_TRUE(configure([&](Dialog& d) {
            ASSERT_TRUE(d.select(MEDIA, c.media));
            EXPECT_EQ(d.items(PRIORITY), c.priorities);
            EXPECT_EQ(d.text(PRIORITY), c.priority);
            EXPECT_EQ(d.items(QUALITY), c.qualities);
            EXPECT_EQ(d.text(QUALITY), c.quality);
            EXPECT_EQ(d.items(MODE), c.modes);
            EXPECT_EQ(d.text(MODE), c.mode);
            const bool color = std::string(c.mode) == "Color";
            EXPECT_EQ(d.enabled(MATCHING), color);
            EXPECT_EQ(d.items(MATCHING).size(), color ? 4u : 0u);
            if (color) { EXPECT_EQ(d.text(MATCHING), "Colorimetric"); }
            d.ok();
        }));
        EXPECT_EQ(item(u"VrixOptMode"), std::string(c.priority) == "Image" ? 4 : 2);
        EXPECT_EQ(item(u"VrixPrintMethod"), c.level);
        EXPECT_EQ(item(u"VrixRes"), c.print_mode);
        EXPECT_EQ(item(u"SelectedColor"), std::string(c.mode) == "Color" ? 0 : 1);
    }
}

TEST_F(Handlers, PriorityChangeResetsTheColourModeToTheFirstEntry) {
    ASSERT_TRUE(configure([](Dialog& d) {
        d.select(MEDIA, "Coated Paper");
        EXPECT_EQ(d.text(MODE), "Color (CAD)");
        ASSERT_TRUE(d.select(PRIORITY, "Image"));
        EXPECT_EQ(d.items(QUALITY), (std::vector<std::string>{"Highest", "High", "Standard"}));
        EXPECT_EQ(d.text(QUALITY), "High");
        EXPECT_EQ(d.text(MODE), "Color");
        EXPECT_TRUE(d.enabled(MATCHING));
        d.ok();
    }));
    EXPECT_EQ(item(u"PriorityPicture"), 0);
    EXPECT_EQ(item(u"VrixOptMode"), 4);
    EXPECT_EQ(item(u"ColorMode"), 0);
    EXPECT_EQ(item(u"SelectedColor"), 0);
}

TEST_F(Handlers, QualityChangeKeepsTheColourMode) {
    for (const char* mode : {"Color (CAD)", "Color"}) {
        SCOPED_TRACE(mode);
        make_definition();
        set_entry(1, 1);  // 600 dots per inch: print mode 2
        ASSERT_TRUE(configure([&](Dialog& d) {
            d.select(MODE, mode);
            ASSERT_TRUE(d.select(QUALITY, "Standard"));
            EXPECT_EQ(d.text(MODE), mode);
            d.ok();
        }));
        EXPECT_EQ(item(u"PrintQuality"), 2);
        EXPECT_EQ(item(u"VrixPrintMethod"), 1);
        EXPECT_EQ(item(u"VrixRes"), 2);
        EXPECT_EQ(item(u"SelectedColor"), std::string(mode) == "Color" ? 0 : 1);
    }
}

// The slider shows and sets the brightness of the selected colour mode only.
TEST_F(Handlers, SliderFollowsTheColourMode) {
    struct Case {
        const char* name;
        int entry;
        const char *first, *second;
        const char16_t *first_item, *second_item;
    };
    const Case cases[] = {
        {"colour", 0, "Color (CAD)", "Color", u"BrightCAD", u"BrightColor"},
        {"grey", 2, "Monochrome", "Monochrome (BK ink)", u"BrightMono", u"BrightBkink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_definition();
        set_entry(c.entry);
        ASSERT_TRUE(configure([&](Dialog& d) {
            d.select(MODE, c.first);
            EXPECT_TRUE(d.slide(SLIDER, 9));  // past the end: clamped to 4
            EXPECT_EQ(d.position(SLIDER), 4);
            d.select(MODE, c.second);
            EXPECT_EQ(d.position(SLIDER), 2);
            EXPECT_TRUE(d.slide(SLIDER, 0));
            EXPECT_TRUE(d.key(VK_RIGHT));  // the slider has the focus: one line to the right
            EXPECT_EQ(d.position(SLIDER), 1);
            d.select(MODE, c.first);
            EXPECT_EQ(d.position(SLIDER), 4);
            d.ok();
        }));
        std::map<std::u16string, long> bright = {
            {u"BrightCAD", 2}, {u"BrightColor", 2}, {u"BrightMono", 2}, {u"BrightBkink", 2}};
        bright[c.first_item] = 4;
        bright[c.second_item] = 1;
        for (const auto& [name, value] : bright) EXPECT_EQ(item(name.c_str()), value) << utf8(name);
    }
}

TEST_F(Handlers, PaleColourCheckFollowsTheColourMode) {
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_TRUE(d.click(PALE));
        EXPECT_EQ(d.check(PALE), BST_CHECKED);
        d.select(MODE, "Color");
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        d.click(PALE);
        d.click(PALE);
        d.click(PALE);
        EXPECT_EQ(d.check(PALE), BST_CHECKED);
        d.ok();
    }));
    EXPECT_EQ(item(u"StrongCAD"), 1);
    EXPECT_EQ(item(u"StrongColor"), 1);

    set_entry(2);
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_FALSE(d.enabled(PALE));
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        EXPECT_FALSE(d.click(PALE)) << "a disabled check box takes no click";
        d.ok();
    }));
    EXPECT_EQ(item(u"StrongCAD"), 1);
    EXPECT_EQ(item(u"StrongColor"), 1);
}

// Defaults: first media, "Line Drawing/Text" where two priorities are listed,
// the default quality, "Color (CAD)", brightness 2 and pale colours off; the
// detail values, HeadHeight, VacumePrint and a hidden ColorMatch stay.
TEST_F(Handlers, DefaultsOnAColourDevice) {
    set_items({{u"DryPage", 5}, {u"HeadHeight", 3}, {u"VacumePrint", 1}});
    ASSERT_TRUE(configure([](Dialog& d) {
        d.select(MEDIA, "Glossy Photo Paper");
        d.select(MATCHING, "None");
        d.slide(SLIDER, 0);
        d.click(PALE);
        ASSERT_TRUE(d.click(DEFAULTS));
        EXPECT_EQ(d.text(MEDIA), "Plain Paper");
        EXPECT_EQ(d.text(PRIORITY), "Line Drawing/Text");
        EXPECT_EQ(d.items(QUALITY), (std::vector<std::string>{"High", "Standard", "Draft"}));
        EXPECT_EQ(d.text(QUALITY), "Standard");
        EXPECT_EQ(d.text(MODE), "Color (CAD)");
        EXPECT_FALSE(d.enabled(MATCHING));
        EXPECT_TRUE(d.items(MATCHING).empty());
        EXPECT_EQ(d.position(SLIDER), 2);
        EXPECT_EQ(d.check(PALE), BST_UNCHECKED);
        EXPECT_TRUE(d.focused(MEDIA));
        d.ok();
    }));
    const std::map<std::u16string, long> expected = {
        {u"Paper_Kind", 0},  {u"VrixID", 0x101},   {u"PriorityPicture", 1}, {u"VrixOptMode", 2},
        {u"PrintQuality", 1}, {u"VrixPrintMethod", 2}, {u"VrixRes", 1},     {u"ColorMode", 1},
        {u"SelectedColor", 1}, {u"ColorMatch", 3}, {u"BrightColor", 2},     {u"BrightCAD", 2},
        {u"BrightMono", 2},  {u"BrightBkink", 2},  {u"StrongColor", 0},    {u"StrongCAD", 0},
        {u"DryPage", 5},     {u"HeadHeight", 3},   {u"VacumePrint", 1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(item(name.c_str()), value) << utf8(name);
}

TEST_F(Handlers, DefaultsOnMonochromeDevices) {
    // Grey: "Monochrome", all brightness 2, pale colours untouched.
    set_entry(2);
    set_items({{u"SelectedMono", 0}, {u"BrightMono", 0}, {u"BrightCAD", 4}, {u"StrongCAD", 1}});
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_EQ(d.text(MODE), "Monochrome (BK ink)");
        d.click(DEFAULTS);
        EXPECT_EQ(d.text(MODE), "Monochrome");
        EXPECT_EQ(d.position(SLIDER), 2);
        d.ok();
    }));
    EXPECT_EQ(item(u"SelectedMono"), 1);
    EXPECT_EQ(item(u"ColorMode"), 0);
    EXPECT_EQ(item(u"BrightMono"), 2);
    EXPECT_EQ(item(u"BrightCAD"), 2);
    EXPECT_EQ(item(u"StrongCAD"), 1);

    // Colour type -2: no brightness is touched.
    make_definition();
    set_entry(3);
    set_items({{u"BrightMono", 0}, {u"BrightCAD", 4}, {u"SelectedMono", 0}});
    ASSERT_TRUE(configure([](Dialog& d) {
        d.click(DEFAULTS);
        EXPECT_EQ(d.position(SLIDER), 2);
        EXPECT_FALSE(d.enabled(SLIDER));
        d.ok();
    }));
    EXPECT_EQ(item(u"BrightMono"), 0);
    EXPECT_EQ(item(u"BrightCAD"), 4);
    EXPECT_EQ(item(u"SelectedMono"), 0);
}

// Defaults asks for entry 1 of the priority and colour-mode lists: where a
// list holds a single entry, that entry is taken, never "no selection".
TEST_F(Handlers, DefaultsTakesTheOnlyEntryOfAShortList) {
    DriverDir dir;
    // Image only, colour modes "Color" and the monochrome ones.
    dir.write(0, database_of({media_record(0x101, "Photo", 0x0F00, 4, 0, 0x113)}));
    use_driver_dir(dir.path());
    ASSERT_TRUE(configure([](Dialog& d) {
        d.click(DEFAULTS);
        EXPECT_EQ(d.items(PRIORITY), (std::vector<std::string>{"Image"}));
        EXPECT_EQ(d.text(PRIORITY), "Image");
        EXPECT_EQ(d.items(MODE), (std::vector<std::string>{"Color"}));
        EXPECT_EQ(d.text(MODE), "Color");
        d.ok();
    }));
    EXPECT_EQ(item(u"PriorityPicture"), 0);
    EXPECT_EQ(item(u"VrixOptMode"), 4);
    EXPECT_EQ(item(u"ColorMode"), 0);
    EXPECT_EQ(item(u"SelectedColor"), 0);
}

using DetailSettings = DialogTest;

const std::vector<std::string> kDryPage = {"Printer Default", "None",   "30sec.", "1min.", "3min.",
                                           "5min.",           "10min.", "30min.", "60min."};
const std::vector<std::string> kDryScan = {"Printer Default", "None", "1sec.", "3sec.", "5sec.", "7sec.", "9sec."};

TEST_F(DetailSettings, OpensOnTheStoredValuesOverTheDisabledCustomProperties) {
    set_items({{u"DryPage", 8}, {u"DryScan", 6}, {u"SaftyLead", 2}, {u"CutSpeed", 3}, {u"PaperHeadEdge", 1},
               {u"HeadAdjust", 1}});
    HWND custom = nullptr;
    EXPECT_FALSE(configure({[&](Dialog& d) {
                                custom = d.window();
                                ASSERT_TRUE(d.click(SETTINGS));
                                EXPECT_TRUE(IsWindowEnabled(d.window())) << "enabled again after the detail dialog";
                                d.cancel();
                            },
                            [&](Dialog& d) {
                                EXPECT_EQ(d.template_id(), 152);
                                EXPECT_EQ(d.caption(), "Media Detailed Settings");
                                ZR_WindowState top;
                                ZR_GetWindowState(d.window(), top);
                                EXPECT_EQ(top.owner, custom) << "owned by the active window";
                                EXPECT_FALSE(IsWindowEnabled(custom));
                                EXPECT_FALSE(ZR_UserClick(GetDlgItem(custom, IDOK)));
                                EXPECT_EQ(d.items(DRY_PAGE), kDryPage);
                                EXPECT_EQ(d.text(DRY_PAGE), "60min.");
                                EXPECT_EQ(d.items(DRY_SCAN), kDryScan);
                                EXPECT_EQ(d.text(DRY_SCAN), "9sec.");
                                EXPECT_EQ(d.items(SAFTY_LEAD), (std::vector<std::string>{"Printer Default", "3mm", "20mm"}));
                                EXPECT_EQ(d.text(SAFTY_LEAD), "20mm");
                                EXPECT_EQ(d.items(CUT_SPEED),
                                          (std::vector<std::string>{"Printer Default", "Fast", "Standard", "Slow"}));
                                EXPECT_EQ(d.text(CUT_SPEED), "Slow");
                                // The two switches are never shown and cannot be changed.
                                for (int id : {int(KEEP_MEDIA_SIZE), int(NO_HEAD_ADJUST)}) {
                                    EXPECT_FALSE(d.visible(id)) << id;
                                    EXPECT_EQ(d.check(id), BST_CHECKED) << id;
                                    EXPECT_FALSE(d.click(id)) << id;
                                }
                                d.cancel();
                            }}));
}

TEST_F(DetailSettings, OkTakesTheValuesOverAndCancelLeavesThem) {
    set_items({{u"DryPage", 8}, {u"DryScan", 6}, {u"SaftyLead", 2}, {u"CutSpeed", 3}, {u"PaperHeadEdge", 1},
               {u"HeadAdjust", 1}});
    // Changed, then cancelled: the exchange held the new rows, the Custom
    // Properties dialog keeps its own; a second run shows those again.
    ASSERT_TRUE(configure({[](Dialog& d) {
                               d.click(SETTINGS);
                               d.click(SETTINGS);
                               d.ok();
                           },
                           [](Dialog& d) {
                               d.select(DRY_PAGE, "1min.");
                               d.select(CUT_SPEED, "Fast");
                               d.cancel();
                           },
                           [](Dialog& d) {
                               EXPECT_EQ(d.text(DRY_PAGE), "60min.");
                               EXPECT_EQ(d.text(CUT_SPEED), "Slow");
                               d.select(DRY_PAGE, "1min.");
                               d.select(SAFTY_LEAD, "3mm");
                               d.ok();
                           }}));
    const std::map<std::u16string, long> expected = {{u"DryPage", 3},       {u"DryScan", 6},    {u"SaftyLead", 1},
                                                     {u"CutSpeed", 3},      {u"PaperHeadEdge", 1}, {u"HeadAdjust", 1}};
    for (const auto& [name, value] : expected) EXPECT_EQ(item(name.c_str()), value) << utf8(name);
}

TEST_F(DetailSettings, DefaultsResetEveryValueIncludingTheHiddenSwitches) {
    set_items({{u"DryPage", 8}, {u"DryScan", 6}, {u"SaftyLead", 2}, {u"CutSpeed", 3}, {u"PaperHeadEdge", 1},
               {u"HeadAdjust", 1}});
    ASSERT_TRUE(configure({[](Dialog& d) {
                               d.click(SETTINGS);
                               d.ok();
                           },
                           [](Dialog& d) {
                               ASSERT_TRUE(d.click(DETAIL_DEFAULTS));
                               for (int id : {int(DRY_PAGE), int(DRY_SCAN), int(SAFTY_LEAD), int(CUT_SPEED)})
                                   EXPECT_EQ(d.text(id), "Printer Default") << id;
                               EXPECT_EQ(d.check(KEEP_MEDIA_SIZE), BST_UNCHECKED);
                               EXPECT_EQ(d.check(NO_HEAD_ADJUST), BST_UNCHECKED);
                               d.ok();
                           }}));
    for (const char16_t* name : {u"DryPage", u"DryScan", u"SaftyLead", u"CutSpeed", u"PaperHeadEdge", u"HeadAdjust"})
        EXPECT_EQ(item(name), 0) << utf8(name);
}

}  // namespace
}  // namespace ui_test
