// Print-mode queries: the selected mode entry, levels and print modes,
// parameter and table blocks, hint words, entry tables, the global value.
#include "mediadb_test_util.h"
#include "vrix3_internal.h"

#include <cstring>

using namespace mediadb_test;
using zr::mediadb::Database;
using zr::mediadb::Record;

namespace {

Image load_records(std::vector<Record> records) {
    Database db = zr::mediadb::minimal_database();
    db.records = std::move(records);
    return load(db);
}

}  // namespace

TEST(MediaDbModes, SingleEntryIgnoresTheSelectedKey) {
    Record r = record_with_modes(1, {4});
    r.priority_mask = 6;
    Image img = load_records({r});
    ASSERT_TRUE(img.ok());
    ASSERT_EQ(vrix3SelectMode(img.get(), 1, 2), 1);
    uint32_t flags = 0;
    EXPECT_EQ(vrix3GetModeFlags(img.get(), 1, &flags), 1);
    EXPECT_EQ(flags, 0x401u);
    EXPECT_EQ(vrix3GetQualityLevels(img.get(), 1), 7);
    uint16_t triple[3];
    EXPECT_EQ(vrix3GetModeTriple(img.get(), 1, 2, triple), 0);
    ASSERT_EQ(vrix3GetModeTriple(img.get(), 1, 4, triple), 1);
    EXPECT_EQ(triple[0], 4);
    EXPECT_EQ(triple[1], 2);
    EXPECT_EQ(triple[2], 3);
    EXPECT_EQ(vrix3GetModeTriple(img.get(), 1, 4, nullptr), 0);
}

TEST(MediaDbModes, SelectionPicksTheEntryByKey) {
    Image img = load_records({record_with_modes(1, {2, 4})});
    ASSERT_TRUE(img.ok());
    uint32_t flags = 0;
    ASSERT_EQ(vrix3GetModeFlags(img.get(), 1, &flags), 1);
    EXPECT_EQ(flags, 0x201u);  // the file's selected mode, 2
    ASSERT_EQ(vrix3SelectMode(img.get(), 1, 4), 1);
    ASSERT_EQ(vrix3GetModeFlags(img.get(), 1, &flags), 1);
    EXPECT_EQ(flags, 0x401u);
    EXPECT_EQ(vrix3GetPrintModeCount(img.get(), 1, 2, 4), 400 + 10 + 2);

    // Mask 6 is stored whole: no entry has key 6, so every selected-entry query fails.
    ASSERT_EQ(vrix3SelectMode(img.get(), 1, 6), 1);
    EXPECT_EQ(vrix3GetModeFlags(img.get(), 1, &flags), 0);
    EXPECT_EQ(vrix3GetQualityLevels(img.get(), 1), 0);
    EXPECT_EQ(vrix3GetPrintModeMask(img.get(), 1, 1), 0);
    uint16_t params[6];
    EXPECT_EQ(vrix3GetPrintModeParams(img.get(), 1, 1, 1, params), 0);

    // A mask sharing no bit with field 34 changes nothing.
    EXPECT_EQ(vrix3SelectMode(img.get(), 1, 8), 0);
    uint32_t selected = 0;
    ASSERT_EQ(vrix3GetRecordField(img.get(), 1, 42, nullptr, nullptr, &selected), 1);
    EXPECT_EQ(selected, 6u);
    EXPECT_EQ(vrix3SelectMode(img.get(), 9, 2), 0);
}

TEST(MediaDbModes, ModeMaskAndCount) {
    Record none = record_with_modes(2, {});
    none.priority_mask = 6;
    none.mode_mask2 = 0x55;
    Image img = load_records({record_with_modes(1, {2, 4}), none});
    ASSERT_TRUE(img.ok());
    uint32_t mask = 7;
    EXPECT_EQ(vrix3GetModeMask(img.get(), 1, 1, &mask), 2);
    EXPECT_EQ(mask, 6u);
    EXPECT_EQ(vrix3GetModeMask(img.get(), 2, 1, &mask), 0);
    EXPECT_EQ(mask, 6u);  // written although the count is 0
    EXPECT_EQ(vrix3GetModeMask(img.get(), 2, 0, &mask), 0);
    EXPECT_EQ(mask, 0x55u);
    EXPECT_EQ(vrix3GetModeMask(img.get(), 1, 2, &mask), 0);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(vrix3GetModeMask(img.get(), 3, 1, &mask), 0);
    // A record too short to hold a mode entry answers no mode query.
    uint32_t flags = 0;
    EXPECT_EQ(vrix3GetModeFlags(img.get(), 2, &flags), 0);
}

TEST(MediaDbModes, LevelsAndPrintModesMustBeOffered) {
    Image img = load_records({record_with_modes(1, {2}, 0x5, 0xA)});
    ASSERT_TRUE(img.ok());
    struct Case {
        int16_t level, mode;
        int16_t count;
    };
    const Case cases[] = {
        {1, 2, 200 + 0 + 1}, {4, 8, 200 + 20 + 3}, {2, 2, 0}, {3, 2, 0}, {1, 1, 0}, {1, 3, 0}, {0, 2, 0}, {8, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrix3GetPrintModeCount(img.get(), 1, c.level, c.mode), c.count) << c.level << "/" << c.mode;
    EXPECT_EQ(vrix3GetPrintModeMask(img.get(), 1, 4), 0xA);
    EXPECT_EQ(vrix3GetPrintModeMask(img.get(), 1, 2), 0);
    EXPECT_EQ(vrix3GetPrintModeMask(img.get(), 1, 3), 0);

    Image all = load_records({record_with_modes(1, {2}, 7, 0xF)});
    EXPECT_EQ(vrix3GetPrintModeMask(all.get(), 1, 3), 0);  // level 3 is no level, even with mask 7
}

TEST(MediaDbModes, ParameterBlockAtLevelFourModeEight) {
    Record r = record_with_modes(1, {2});
    Image img = load_records({r});
    ASSERT_TRUE(img.ok());
    // Check the placement against the decoded record bytes: entry 0 at 1342,
    // level block 2 at +68+1380, parameter block 3 at +180.
    std::vector<uint8_t> rec;
    ASSERT_TRUE(vrix3::vrix3DecodeRecord(static_cast<const uint8_t*>(img.get()), 1,
                                          uint32_t(zr::mediadb::encode_record(r).size()), rec));
    const size_t block = 1342 + 68 + 1380 + 180;
    uint16_t params[6] = {};
    ASSERT_EQ(vrix3GetPrintModeParams(img.get(), 1, 4, 8, params), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(params[i], vrix3::vrix3GetU16(rec.data() + block + 8 + 2 * i));
    EXPECT_EQ(params[0], 2);  // resolution code of mode index 3
    EXPECT_EQ(params[1], 200 + 20 + 3 + 1);
    uint16_t p7 = 0;
    EXPECT_EQ(vrix3GetPrintModeParam7(img.get(), 1, 4, 8, &p7), 1);
    EXPECT_EQ(p7, 200 + 23 + 7);
    EXPECT_EQ(vrix3GetPrintModeParam8(img.get(), 1, 4, 8), 200 + 23 + 8);
}

TEST(MediaDbModes, HintsTableWordsAndKeys) {
    Image img = load_records({record_with_modes(1, {2})});
    ASSERT_TRUE(img.ok());
    const int16_t key[3] = {2, 4, 0};
    const uint32_t tag = 200 + 10 + 2;
    using HintFn = int16_t (*)(const void*, uint16_t, const int16_t*, uint32_t*);
    const HintFn hints[] = {vrix3PreprocHint, vrix3Csc1Hint, vrix3GetModeHint3, vrix3GetModeHint4,
                            vrix3GetModeHint5, vrix3GetModeHint6, vrix3GetModeHint7};
    const uint32_t expected[] = {0x10000 + tag, 0x20000 + tag, 0x30000 + tag, 0x60000 + tag,
                                 0x90000 + tag, 0xC0000 + tag, 0xF0000 + tag};
    for (size_t i = 0; i < 7; ++i) {
        uint32_t v = 0;
        EXPECT_EQ(hints[i](img.get(), 1, key, &v), 1) << i;
        EXPECT_EQ(v, expected[i]) << i;
        EXPECT_EQ(hints[i](img.get(), 1, key, nullptr), 0);
        EXPECT_EQ(hints[i](img.get(), 1, nullptr, &v), 0);
        const int16_t absent[3] = {2, 16, 0};
        EXPECT_EQ(hints[i](img.get(), 1, absent, &v), 0);
    }
    EXPECT_EQ(vrix3GetTableWord(img.get(), 1, 1, key), int16_t(tag + 16));
    EXPECT_EQ(vrix3GetTableWord(img.get(), 1, 2, key), int16_t(tag + 18));
    EXPECT_EQ(vrix3GetTableWord(img.get(), 1, 3, key), 0);
    EXPECT_EQ(vrix3GetTableWord(img.get(), 1, 1, nullptr), 0);
}

TEST(MediaDbModes, EntryTablesCheckTheEntryNumber) {
    Database db = zr::mediadb::minimal_database(1);
    db.sections.entries15 = {{11, 12, {1, 2, 3}}, {21, 22, {4}}};
    db.sections.entries16 = {{31, 32, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3}}};
    auto& tb = db.records[0].entries[0].levels[0].modes[0].table;
    tb.entry15 = 2;
    tb.entry16 = 1;
    Record beyond = record_with_modes(2, {2});
    beyond.entries[0].levels[0].modes[0].table.entry15 = 3;  // the table has two
    beyond.entries[0].levels[0].modes[0].table.entry16 = 0;
    db.records.push_back(beyond);
    Record own = record_with_modes(3, {2});
    own.attributes = 0x08;
    own.entries[0].levels[0].modes[0].table.entry15 = 1;
    db.records.push_back(own);
    zr::mediadb::SubDatabase sub;
    sub.id = 3;
    sub.sections.entries15 = {{41, 42, {}}};
    sub.sections.entries16.push_back({});
    db.subs.push_back(sub);
    Image img = load(db);
    ASSERT_TRUE(img.ok());

    const int16_t key[3] = {1, 1, 1};
    uint32_t second = 0;
    uint8_t data[13];
    EXPECT_EQ(vrix3GetSection15Entry(img.get(), 1, key, &second, data), 21u);
    EXPECT_EQ(second, 22u);
    EXPECT_EQ(data[0], 4);
    EXPECT_EQ(vrix3GetSection16Entry(img.get(), 1, key, &second, data), 31u);
    EXPECT_EQ(second, 32u);
    EXPECT_EQ(std::memcmp(data, db.sections.entries16[0].data.data(), 13), 0);
    EXPECT_EQ(vrix3GetSection15Entry(img.get(), 2, key, &second, data), 0u);
    EXPECT_EQ(vrix3GetSection16Entry(img.get(), 2, key, &second, data), 0u);
    EXPECT_EQ(vrix3GetSection15Entry(img.get(), 3, key, &second, data), 41u);
    EXPECT_EQ(vrix3GetSection15Entry(img.get(), 1, key, nullptr, data), 0u);
    EXPECT_EQ(vrix3GetSection15Entry(img.get(), 1, nullptr, &second, data), 0u);
}

TEST(MediaDbModes, GlobalValue) {
    Database db = zr::mediadb::minimal_database();
    db.sections.global_value = 0xCAFE;
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    uint32_t v = 0;
    EXPECT_EQ(vrix3GetGlobalValue(img.get(), &v), 1);
    EXPECT_EQ(v, 0xCAFEu);
    EXPECT_EQ(vrix3GetGlobalValue(img.get(), nullptr), 0);
    db.sections.raw_count[13] = 0;
    Image uncounted = load(db);
    ASSERT_TRUE(uncounted.ok());
    EXPECT_EQ(vrix3GetGlobalValue(uncounted.get(), &v), 0);
}
