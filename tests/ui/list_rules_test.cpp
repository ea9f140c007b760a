// The rules of the list builders, on databases made for each rule: which
// media a model and paper source list, which colour modes a media's flag word
// offers, which quality table and print mode each quality entry stands for.
#include "dialog_fixture.h"
#include "own_database.h"

namespace ui_test {
namespace {

using ListRules = DialogTest;

// One record per paper-source bit: the media list of a model row and media
// source holds exactly the bits of that cell of the paper-source table.
TEST_F(ListRules, PaperSourceTable) {
    std::vector<zr::mediadb::Record> records;
    for (int bit = 0; bit < 16; ++bit)
        records.push_back(media_record(uint16_t(0x300 + bit), "Bit " + std::to_string(bit), uint16_t(1u << bit)));
    // Never listed: no source bit, not selectable, no English name.
    records.push_back(media_record(0x3F0, "No Source", 0));
    records.push_back(media_record(0x3F1, "Hidden", 0xFFFF));
    records.back().attributes = 0x10;
    records.push_back(media_record(0x3F2, "", 0xFFFF));
    DriverDir dir;
    for (int model = 0; model < 3; ++model) dir.write(model, database_of(records));
    use_driver_dir(dir.path());

    struct Case {
        int model;
        const char16_t* source;
        std::vector<int> bits;
    };
    const Case cases[] = {
        {0, u"P0", {8, 9, 10, 11}}, {0, u"P1", {0, 1, 2, 3}}, {0, u"P2", {7, 12, 13}}, {0, u"P3", {4}},
        {1, u"P0", {8, 9, 10, 11}}, {1, u"P1", {0, 1, 2, 3}}, {1, u"P2", {7, 12, 13}}, {1, u"P3", {4}},
        {2, u"P0", {8, 9, 10, 11}}, {2, u"P1", {7, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model) + " " + utf8(c.source));
        set_item(u"Device_ID", c.model);
        set_source(c.source);
        std::vector<std::string> expected;
        for (int bit : c.bits) expected.push_back("Bit " + std::to_string(bit));
        EXPECT_FALSE(configure([&](Dialog& d) {
            EXPECT_EQ(d.items(MEDIA), expected);
            d.cancel();
        }));
    }
}

// The colour-mode list follows the flag word of the media's selected mode.
TEST_F(ListRules, ColourModesFromTheFlagWord) {
    struct Case {
        int entry;  // 0 colour, 2 grey
        uint32_t flags;
        std::vector<std::string> modes;
        const char* selected;  // the stored mode (the capability file's) where listed
    };
    const Case cases[] = {
        {0, 0x09, {"Color", "Color (CAD)"}, "Color (CAD)"},
        {0, 0x08, {"Color (CAD)"}, "Color (CAD)"},
        {0, 0x13, {"Color"}, "Color"},
        {2, 0x12, {"Monochrome", "Monochrome (BK ink)"}, "Monochrome"},
        {2, 0x10, {"Monochrome (BK ink)"}, "Monochrome (BK ink)"},
        {2, 0x0B, {"Monochrome"}, "Monochrome"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DriverDir dir;
        dir.write(0, database_of({media_record(0x101, "Paper", 0x0F00, 2, c.flags)}));
        use_driver_dir(dir.path());
        set_entry(c.entry);
        EXPECT_FALSE(configure([&](Dialog& d) {
            EXPECT_EQ(d.items(MODE), c.modes);
            EXPECT_EQ(d.text(MODE), c.selected);
            d.cancel();
        }));
    }
}

// Bit 0x100 of the flag word picks the image quality table's names; the
// entries are the rows that received a print mode.
TEST_F(ListRules, QualityTableAndDefaultFromTheSelectedMode) {
    struct Case {
        uint32_t flags;
        uint16_t levels;
        uint16_t default_level;
        std::vector<std::string> qualities;
        const char* selected;
    };
    const Case cases[] = {
        {0x01, 7, 2, {"High", "Standard", "Draft"}, "Standard"},
        {0x101, 7, 4, {"Highest", "High", "Standard"}, "Highest"},
        // Levels 4 and 1 only; a default level the media lacks: entry 0.
        {0x01, 5, 2, {"High", "Draft"}, "High"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        zr::mediadb::Record r = media_record(0x101, "Paper", 0x0F00, 2, c.flags);
        r.entries[0].quality_mask = c.levels;
        r.entries[0].triple[0] = c.default_level;
        DriverDir dir;
        dir.write(0, database_of({r}));
        use_driver_dir(dir.path());
        set_items({{u"PrintQuality", 0}, {u"VrixPrintMethod", 0}});
        EXPECT_FALSE(configure([&](Dialog& d) {
            EXPECT_EQ(d.items(QUALITY), c.qualities);
            EXPECT_EQ(d.text(QUALITY), c.selected);
            d.cancel();
        }));
    }
}

// Several accepted print modes of one level: the line-drawing row keeps the
// last accepted in the order 4, 2, 1, 8, the image row the last in 8, 1, 2, 4.
TEST_F(ListRules, ProbeKeepsTheLastAcceptedPrintMode) {
    zr::mediadb::Record r = media_record(0x101, "Paper", 0x0F00, 6, 0x1B, 0x11B);
    for (auto& entry : r.entries) {
        entry.quality_mask = 2;
        entry.triple[0] = 2;
        auto& level = entry.levels[1];
        level.mode_mask = 1 | 2 | 4 | 8;
        for (auto& mode : level.modes) {
            mode.param.resolution = 1;  // all at 300 dots per inch
            mode.table.code = 1;
        }
    }
    DriverDir dir;
    dir.write(0, database_of({r}));
    use_driver_dir(dir.path());
    for (const char* priority : {"Line Drawing/Text", "Image"}) {
        SCOPED_TRACE(priority);
        ASSERT_TRUE(configure([&](Dialog& d) {
            d.select(PRIORITY, priority);
            EXPECT_EQ(d.items(QUALITY).size(), 1u);
            d.ok();
        }));
        EXPECT_EQ(item(u"VrixPrintMethod"), 2);
        EXPECT_EQ(item(u"VrixRes"), std::string(priority) == "Image" ? 4 : 8);
    }
}

// Only 300 and 600 dots per inch have print modes: at any other resolution
// the media offers no quality.
TEST_F(ListRules, ResolutionWithoutPrintModeDisablesTheQualityList) {
    ZT_Smart_Pointer<ZT_ResColorMem> entry(new ZT_ResColorMem);
    entry->set_color_type(256);
    entry->add_resolution({400, 400});
    caps()->get_res_color_mem_capabilities()->add_entry(entry.get());
    set_entry(4);
    ASSERT_TRUE(configure([](Dialog& d) {
        EXPECT_TRUE(d.items(QUALITY).empty());
        EXPECT_FALSE(d.enabled(QUALITY));
        EXPECT_FALSE(d.enabled(QUALITY_LABEL));
        EXPECT_EQ(d.items(MODE).size(), 2u) << "the later lists are still built";
        d.ok();
    }));
    EXPECT_EQ(item(u"VrixPrintMethod"), 0);
    EXPECT_EQ(item(u"VrixRes"), 0);
}

// A database name that fills all 64 bytes has no terminator: it is shown
// whole and nothing after it is read.
TEST_F(ListRules, FullLengthMediaNameIsShownWhole) {
    const std::string name(64, 'N');
    DriverDir dir;
    dir.write(0, database_of({media_record(0x101, name), media_record(0x102, "Short")}));
    use_driver_dir(dir.path());
    EXPECT_FALSE(configure([&](Dialog& d) {
        EXPECT_EQ(d.items(MEDIA), (std::vector<std::string>{name, "Short"}));
        d.cancel();
    }));
}

}  // namespace
}  // namespace ui_test
