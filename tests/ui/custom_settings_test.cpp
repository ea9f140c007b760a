// The Custom Properties dialog through the real plug-in over the sample
// databases: the initial state of every control, the item exchange, and what
// Cancel and OK leave in the configuration.
#include "dialog_fixture.h"

namespace ui_test {
namespace {

enum : int {
    MEDIA = 1007, SETTINGS = 1037, PRIORITY = 141, QUALITY_LABEL = 1070, QUALITY = 142, MODE_LABEL = 1068,
    MODE = 143, MATCHING_LABEL = 1058, MATCHING = 1050, BRIGHTNESS_LABEL = 1059, DARK = 146, LIGHT = 147,
    DARK_ICON = 148, LIGHT_ICON = 149, SLIDER = 145, PALE = 1005, DEFAULTS = 136, HELP = 1009,
};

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

}  // namespace
}  // namespace ui_test
