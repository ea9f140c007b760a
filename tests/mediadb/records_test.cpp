// Record queries: field access, the hide filters, lookups, names, the value
// and mask lists, sub-database lookups.
#include "mediadb_test_util.h"

#include <cstring>

using namespace mediadb_test;
using zr::mediadb::Database;
using zr::mediadb::Record;

namespace {

Record plain(uint16_t id, uint32_t attributes = 0, uint32_t filter = 0) {
    Record r = record_with_modes(id, {2});
    r.attributes = attributes;
    r.filter_value = filter;
    return r;
}

uint8_t flags_of(Image& img, int16_t n) {
    uint8_t f = 0xEE;
    EXPECT_EQ(vrix3GetRecordField(img.get(), n, 2, &f, nullptr, nullptr), 1);
    return f;
}

uint32_t field32(Image& img, int16_t n, int16_t code) {
    uint32_t v = 0xEEEEEEEE;
    EXPECT_EQ(vrix3GetRecordField(img.get(), n, code, nullptr, nullptr, &v), 1);
    return v;
}

}  // namespace

TEST(MediaDbRecords, FieldAccessByCode) {
    Database db = zr::mediadb::minimal_database();
    Record r;
    r.id = 0x1234;
    r.flags = 0;
    r.code_byte = 0x56;
    r.code_word = 0x789A;
    r.attributes = 0x01020304;
    r.hiding_mask = 0x0A0B0C0D;
    r.source_a = 0x1111;
    r.source_b = 0x2222;
    r.secondary_a = 0x3333;
    r.secondary_b = 0x4444;
    r.field22 = 0x5555;
    r.table11_blob = 0x6666;
    r.filter_value = 0x77777777;
    r.field30 = 0x8888;
    r.mode_count = 0x0009;
    r.priority_mask = 0x99999999;
    r.mode_mask2 = 0xAAAAAAAA;
    r.selected_mode = 0xBBBBBBBB;
    db.records = {r};
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    struct Case {
        int16_t code;
        int width;
        uint32_t value;
    };
    const Case cases[] = {{0, 16, 0x1234},     {2, 8, 0},           {3, 8, 0x56},          {4, 16, 0x789A},
                          {6, 32, 0x01020304}, {10, 32, 0x0A0B0C0D}, {14, 16, 0x1111},      {16, 16, 0x2222},
                          {18, 16, 0x3333},    {20, 16, 0x4444},     {22, 16, 0x5555},      {24, 16, 0x6666},
                          {26, 32, 0x77777777}, {30, 16, 0x8888},    {32, 16, 9},           {34, 32, 0x99999999},
                          {38, 32, 0xAAAAAAAA}, {42, 32, 0xBBBBBBBB}};
    for (const Case& c : cases) {
        uint8_t v8 = 0;
        uint16_t v16 = 0;
        uint32_t v32 = 0;
        ASSERT_EQ(vrix3GetRecordField(img.get(), 1, c.code, &v8, &v16, &v32), 1) << c.code;
        const uint32_t got = c.width == 8 ? v8 : c.width == 16 ? v16 : v32;
        EXPECT_EQ(got, c.value) << c.code;
        // The out argument of the field's width is required.
        EXPECT_EQ(vrix3GetRecordField(img.get(), 1, c.code, c.width == 8 ? nullptr : &v8,
                                      c.width == 16 ? nullptr : &v16, c.width == 32 ? nullptr : &v32),
                  0)
            << c.code;
        // Only the fields the filters keep (flags, hiding mask, selected mode)
        // can be written, in place; every other write fails and changes nothing.
        const bool writable = c.code == 2 || c.code == 10 || c.code == 42;
        const std::vector<uint8_t> before = img.bytes;
        ASSERT_EQ(vrix3SetRecordField(img.get(), 1, c.code, 0x21, 0x4321, 0x87654321u), writable ? 1 : 0)
            << c.code;
        if (!writable) {
            EXPECT_EQ(img.bytes, before) << c.code;
            continue;
        }
        ASSERT_EQ(vrix3GetRecordField(img.get(), 1, c.code, &v8, &v16, &v32), 1);
        EXPECT_EQ(c.width == 8 ? v8 : c.width == 16 ? v16 : v32,
                  c.width == 8 ? 0x21u : c.width == 16 ? 0x4321u : 0x87654321u);
    }
    uint8_t v8;
    uint16_t v16;
    uint32_t v32;
    for (int16_t code : {1, 5, 8, 12, 28, 40, 44, 45, 47, -2})
        EXPECT_EQ(vrix3GetRecordField(img.get(), 1, code, &v8, &v16, &v32), 0) << code;
    EXPECT_EQ(vrix3SetRecordField(img.get(), 1, 46, 0, 0, 0), 0);
    for (int16_t n : {0, 2, -1})
        EXPECT_EQ(vrix3GetRecordField(img.get(), n, 0, &v8, &v16, &v32), 0) << n;
}

// Setting the sub-database bit on a record that has no sub-database would make
// every later walk of the sub-databases (names, blobs, the stored path) run
// past the last part of the image.
TEST(MediaDbRecords, TheAttributeWordCannotBeChanged) {
    Database db = zr::mediadb::minimal_database(1);
    Record r = plain(5, 0x08);
    r.names[0] = "Own table";
    db.records.push_back(r);
    zr::mediadb::SubDatabase sub;
    sub.id = 5;
    sub.sections.languages[0] = "EN";
    sub.sections.entries15.push_back({});
    sub.sections.entries16.push_back({});
    db.subs.push_back(sub);
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    const std::vector<uint8_t> before = img.bytes;
    EXPECT_EQ(vrix3SetRecordField(img.get(), 1, 6, 0, 0, 0x08), 0);
    EXPECT_EQ(vrix3SetRecordField(img.get(), 2, 6, 0, 0, 0), 0);
    EXPECT_EQ(img.bytes, before);
    char out[64];
    EXPECT_EQ(vrix3GetLocalizedName(img.get(), 5, "EN", out), 9);
    EXPECT_EQ(vrix3GetLocalizedName(img.get(), 1, "EN", out), 11);
}

// The most records a file may hold, 32767, each a bare header: every loop over
// the records reaches the last one and stops there.
TEST(MediaDbRecords, TheLargestRecordTableIsWalkedToItsEnd) {
    constexpr uint32_t kCount = 32767;
    std::vector<uint8_t> table(4, 0);
    for (uint32_t n = 1; n <= kCount; ++n) {
        std::vector<uint8_t> rec(4 + 46, 0);
        patch32(rec, 0, 46);                     // a header without payload
        patch16(rec, 4 + 0, uint16_t(n));        // identifier = index
        patch32(rec, 4 + 6, n == kCount ? 0x10 : 0);       // the last is not selectable
        patch32(rec, 4 + 34, n == kCount - 1 ? 4 : 2);     // the one before offers image only
        patch32(rec, 4 + 26, n % 2);             // filter value
        table.insert(table.end(), rec.begin(), rec.end());
    }
    Database db = zr::mediadb::minimal_database();
    db.records.clear();
    db.sections.raw_section[2] = table;
    db.sections.raw_count[2] = uint16_t(kCount);
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    // An identifier the file lacks is looked for in every record, and no further.
    EXPECT_EQ(vrix3HasVisibleRecord(img.get(), 40000), 0);
    EXPECT_EQ(vrix3HasVisibleRecord(img.get(), 0), 0);
    uint32_t attributes = 0;
    ASSERT_EQ(vrix3GetAttributes(img.get(), uint16_t(kCount), &attributes), 1);
    EXPECT_EQ(attributes, 0x10u);
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), int16_t(kCount));
    EXPECT_EQ(vrix3FindVisibleRecord(img.get(), int16_t(kCount)), int16_t(kCount));
    uint16_t id = 0;
    ASSERT_EQ(vrix3GetVisibleRecordId(img.get(), int16_t(kCount), &id), 1);
    EXPECT_EQ(id, kCount);

    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0x10, 1), int16_t(kCount - 1));
    EXPECT_EQ(flags_of(img, int16_t(kCount)), 0x02);
    EXPECT_EQ(vrix3HideByModeMask(img.get(), 2), int16_t(kCount - 2));
    EXPECT_EQ(flags_of(img, int16_t(kCount - 1)), 0x04);
    EXPECT_EQ(field32(img, int16_t(kCount - 2), 42), 2u);
    // Records 1, 3, ..., 32765 hold filter value 1; 32767 is already hidden.
    EXPECT_EQ(vrix3HideByValue(img.get(), 1, 1), int16_t((kCount - 1) / 2));
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), int16_t((kCount - 1) / 2));
    EXPECT_EQ(vrix3GetAttributes(img.get(), uint16_t(kCount), &attributes), 0);
}

TEST(MediaDbRecords, HideByAttributeAndVisibleIteration) {
    Database db = zr::mediadb::minimal_database();
    db.records = {plain(1), plain(2, 0x18), plain(3, 0x10), plain(4, 0x01)};
    zr::mediadb::SubDatabase sub;
    sub.id = 2;
    sub.sections.entries15.push_back({});
    sub.sections.entries16.push_back({});
    db.subs.push_back(sub);
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), 4);

    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0x10, 1), 2);
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), 2);
    EXPECT_EQ(flags_of(img, 2), 0x02);
    EXPECT_EQ(field32(img, 2, 10), 0x10u);
    EXPECT_EQ(field32(img, 1, 10), 0u);
    uint32_t attributes = 0;
    EXPECT_EQ(vrix3GetAttributes(img.get(), 2, &attributes), 0);
    EXPECT_EQ(vrix3GetAttributes(img.get(), 4, &attributes), 1);
    EXPECT_EQ(attributes, 0x01u);

    uint16_t id = 0;
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 1, &id), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 2, &id), 1);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 3, &id), 0);
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 0, &id), 0);
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 1, nullptr), 0);
    EXPECT_EQ(vrix3FindVisibleRecord(img.get(), 2), 4);

    // Mode 2 keeps the records that share a bit; mask 0 with mode 1 shows all again.
    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0x01, 2), 1);
    EXPECT_EQ(vrix3GetVisibleRecordId(img.get(), 1, &id), 1);
    EXPECT_EQ(id, 4);
    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0, 1), 4);
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), 4);
    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0x10, 3), 0);  // other modes neither hide nor count

    // A record hidden by the mode-mask filter stays hidden and uncounted.
    ASSERT_EQ(vrix3SetRecordField(img.get(), 3, 2, 0x04, 0, 0), 1);
    EXPECT_EQ(vrix3HideByAttribute(img.get(), 0x10, 1), 2);
    EXPECT_EQ(flags_of(img, 3), 0x04);
    EXPECT_EQ(field32(img, 3, 10), 0u);
}

TEST(MediaDbRecords, HideByModeMaskSelectsTheMode) {
    Database db = zr::mediadb::minimal_database();
    db.records = {record_with_modes(1, {2}), record_with_modes(2, {4}), record_with_modes(3, {2, 4})};
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(vrix3HideByModeMask(img.get(), 4), 2);
    EXPECT_EQ(flags_of(img, 1), 0x04);
    EXPECT_EQ(field32(img, 2, 42), 4u);
    EXPECT_EQ(field32(img, 3, 42), 4u);
    EXPECT_EQ(vrix3HideByModeMask(img.get(), 2), 2);
    EXPECT_EQ(flags_of(img, 1), 0);
    EXPECT_EQ(flags_of(img, 2), 0x04);
}

TEST(MediaDbRecords, LookupsSkipHiddenRecords) {
    Database db = zr::mediadb::minimal_database();
    db.records = {plain(7), plain(7), plain(8)};
    db.records[0].flags = 0x01;  // stored hidden
    db.records[0].code_byte = 1;
    db.records[1].code_byte = 2;
    db.records[1].code_word = 0x0202;
    db.records[1].source_a = 0xA0A0;
    db.records[1].source_b = 0xB0B0;
    db.records[1].secondary_a = 0x0C0C;
    db.records[1].secondary_b = 0x0D0D;
    db.records[1].field22 = 22;
    db.records[1].field30 = 30;
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    uint16_t pair[2] = {9, 9};
    ASSERT_EQ(vrix3GetField3And4(img.get(), 7, pair), 1);
    EXPECT_EQ(pair[0], 2);
    EXPECT_EQ(pair[1], 0x0202);
    EXPECT_EQ(uint16_t(vrix3GetSourceMask(img.get(), 7, 0)), 0xA0A0);
    EXPECT_EQ(uint16_t(vrix3GetSourceMask(img.get(), 7, 1)), 0xB0B0);
    EXPECT_EQ(vrix3GetSourceMask(img.get(), 7, 2), 0);
    EXPECT_EQ(vrix3GetSecondaryMask(img.get(), 7, 0), 0x0C0C);
    EXPECT_EQ(vrix3GetSecondaryMask(img.get(), 7, 1), 0x0D0D);
    EXPECT_EQ(vrix3GetField22(img.get(), 7), 22);
    uint16_t f30 = 0;
    EXPECT_EQ(vrix3GetField30(img.get(), 7, &f30), 1);
    EXPECT_EQ(f30, 30);
    EXPECT_EQ(vrix3HasVisibleRecord(img.get(), 7), 1);
    EXPECT_EQ(vrix3HasVisibleRecord(img.get(), 9), 0);
    pair[0] = 5;
    EXPECT_EQ(vrix3GetField3And4(img.get(), 9, pair), 0);
    EXPECT_EQ(pair[0], 0);  // cleared even when the lookup fails
    EXPECT_EQ(vrix3GetField3And4(nullptr, 7, pair), 0);
    EXPECT_EQ(vrix3GetAttributes(nullptr, 7, nullptr), 0);
}

TEST(MediaDbRecords, HideByValue) {
    Database db = zr::mediadb::minimal_database();
    // Identifier 1: values 5, 9, 5; identifier 2: 3, 4 (neither matches); identifier 3: 9.
    db.records = {plain(1, 0, 5), plain(1, 0, 9), plain(1, 0, 5), plain(2, 0, 3), plain(2, 0, 4), plain(3, 0, 9)};
    {
        Image img = load(db);
        ASSERT_TRUE(img.ok());
        EXPECT_EQ(vrix3HideByValue(img.get(), 9, 2), 3);
        const uint8_t expected[] = {0x01, 0, 0x01, 0, 0x01, 0};
        for (int16_t n = 1; n <= 6; ++n) EXPECT_EQ(flags_of(img, n), expected[n - 1]) << n;
    }
    {
        Image img = load(db);
        EXPECT_EQ(vrix3HideByValue(img.get(), 9, 1), 2);
        const uint8_t expected[] = {0x01, 0, 0x01, 0x01, 0x01, 0};
        for (int16_t n = 1; n <= 6; ++n) EXPECT_EQ(flags_of(img, n), expected[n - 1]) << n;
        // The bit stays: the attribute filter does not clear it.
        EXPECT_EQ(vrix3HideByAttribute(img.get(), 0, 1), 2);
        EXPECT_EQ(vrix3HideByValue(img.get(), 9, 7), 0);
    }
}

TEST(MediaDbRecords, LocalizedNames) {
    Database db = zr::mediadb::minimal_database(1);
    db.sections.languages = {"EN", "DE", "IT", "ES", "FR", "SC"};
    Record full = plain(2);
    full.names[0] = std::string(64, 'N');
    full.names[1] = "";
    full.names[5] = "\xC6\xD5\xCD\xA8";
    db.records.push_back(full);
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    struct Case {
        uint16_t id;
        const char* language;
        int16_t result;
        std::string name;
    };
    const Case cases[] = {
        {1, "EN", 11, "Plain Paper"},
        {1, "DE", 12, "Normalpapier"},
        {2, "EN", 64, std::string(64, 'N')},
        {2, "DE", 0, ""},
        {2, "SC", 4, "\xC6\xD5\xCD\xA8"},
        {1, "KO", -1, ""},
        {1, "E", -1, ""},
        {1, "ENG", -1, ""},
        {3, "EN", 0, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        std::memset(out, 0x7F, sizeof out);
        EXPECT_EQ(vrix3GetLocalizedName(img.get(), c.id, c.language, out), c.result) << c.language;
        if (c.result > 0) { EXPECT_EQ(std::string(out, size_t(c.result)), c.name); }
    }
    char out[64];
    EXPECT_EQ(vrix3GetLocalizedName(img.get(), 1, nullptr, out), 0);
    EXPECT_EQ(vrix3GetLocalizedName(img.get(), 1, "EN", nullptr), 0);
}

TEST(MediaDbRecords, NamesOfARecordWithItsOwnSubDatabase) {
    Database db = zr::mediadb::minimal_database(1);
    Record r = plain(5, 0x08);
    r.names[0] = "Slot zero";
    r.names[3] = "Slot three";
    db.records.push_back(r);
    zr::mediadb::SubDatabase sub;
    sub.id = 5;
    sub.sections.languages[3] = "EN";  // the sub-database lists English fourth
    sub.sections.entries15.push_back({});
    sub.sections.entries16.push_back({});
    db.subs.push_back(sub);
    {
        Image img = load(db);
        ASSERT_TRUE(img.ok());
        char out[64];
        EXPECT_EQ(vrix3GetLocalizedName(img.get(), 5, "EN", out), 10);
        EXPECT_EQ(std::string(out, 10), "Slot three");
        EXPECT_EQ(vrix3GetLocalizedName(img.get(), 5, "DE", out), -1);
        EXPECT_EQ(vrix3GetLocalizedName(img.get(), 1, "DE", out), 12);
    }
    // A record that claims a sub-database the file does not hold for its
    // identifier: the name query fails instead of reading past the last sub-database.
    db.subs[0].id = 6;
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    char out[64];
    EXPECT_EQ(vrix3GetLocalizedName(img.get(), 5, "EN", out), 0);
}

TEST(MediaDbRecords, ValueAndMaskListsMergeSubDatabases) {
    Database db = zr::mediadb::minimal_database(1);
    db.sections.values = {4, 1, 1};
    db.sections.masks = {0x3};
    for (uint16_t id : {2, 3}) {
        db.records.push_back(plain(id, 0x08));
        zr::mediadb::SubDatabase sub;
        sub.id = id;
        sub.sections.entries15.push_back({});
        sub.sections.entries16.push_back({});
        sub.sections.masks = {id == 2 ? 0x6u : 0x100u};
        db.subs.push_back(sub);
    }
    // More than twenty values in all: the list grows past any fixed size.
    for (uint32_t v = 0; v < 27; ++v) db.subs[0].sections.values.push_back(v + 1);
    db.subs[1].sections.values = {1, 99, 4};
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    const int16_t n = vrix3GetValueList(img.get(), nullptr, 0);
    std::vector<uint32_t> expected = {4, 1, 1};
    for (uint32_t v = 2; v <= 27; ++v)
        if (v != 4) expected.push_back(v);
    expected.push_back(99);
    ASSERT_EQ(n, int16_t(expected.size()));
    std::vector<uint32_t> values(size_t(n) + 1, 0xEEEEEEEE);
    EXPECT_EQ(vrix3GetValueList(img.get(), values.data(), uint32_t(n)), n);
    values.pop_back();
    EXPECT_EQ(values, expected);
    EXPECT_EQ(vrix3GetValueList(img.get(), values.data(), uint32_t(n - 1)), 0);

    uint32_t mask = 0;
    EXPECT_EQ(vrix3GetMaskUnion(img.get(), &mask), 4);
    EXPECT_EQ(mask, 0x107u);
    EXPECT_EQ(vrix3GetMaskUnion(img.get(), nullptr), 0);

    Database no_values = zr::mediadb::minimal_database();
    no_values.sections.values.clear();
    Image other = load(no_values);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(vrix3GetValueList(other.get(), nullptr, 0), 0);
}

TEST(MediaDbRecords, MaskUnionCountsBits) {
    Database db = zr::mediadb::minimal_database();
    db.sections.masks = {0x3, 0x6};
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    uint32_t mask = 0;
    EXPECT_EQ(vrix3GetMaskUnion(img.get(), &mask), 3);
    EXPECT_EQ(mask, 0x7u);
}
