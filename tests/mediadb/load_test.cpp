// Loading: the minimal file, header checks, the image layout, run-length
// packing, damaged files and the capacity of the filling call.
#include "mediadb_test_util.h"
#include "vrix3_internal.h"

#include <cstring>
#include <functional>

using namespace mediadb_test;
using zr::mediadb::Database;
using zr::mediadb::directory_entry;
using zr::mediadb::section_span;

namespace {

// Header, directory and sections 1, 2, 13, 15 to 19 only, no records: 336 bytes.
Database bare_database() {
    Database db;
    db.sections.raw_count[1] = 0;
    return db;
}

// A main database with one plain record and one record owning a sub-database.
Database database_with_sub() {
    Database db = zr::mediadb::minimal_database(1);
    zr::mediadb::Record r = record_with_modes(2, {2});
    r.attributes = 0x08;
    db.records.push_back(r);
    zr::mediadb::SubDatabase sub;
    sub.id = 2;
    sub.sections.languages[0] = "EN";
    sub.sections.values = {5};
    sub.sections.masks = {0x40};
    sub.sections.entries15.push_back({});
    sub.sections.entries16.push_back({});
    db.subs.push_back(sub);
    return db;
}

uint64_t main_end(const std::vector<uint8_t>& f) {
    const auto s = section_span(f, 28);
    return s.offset + s.size;
}

uint32_t dir_size(const std::vector<uint8_t>& f, size_t dir, int k) { return get32(f, dir + 8 * size_t(k - 1) + 4); }

}  // namespace

TEST(MediaDbLoad, MinimalFileLoadsAndHasNoRecords) {
    const auto file = zr::mediadb::write_database(bare_database());
    ASSERT_EQ(file.size(), 336u);
    const std::string path = write_file(file);
    Image img = load_path(path);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(img.measured, img.filled);
    EXPECT_EQ(img.filled, 341u + path.size());
    EXPECT_EQ(get32(img.bytes, 44), 8u);  // packed record table of no records
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.bytes.data()) + img.filled - path.size() - 1), path);
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), 0);
    EXPECT_EQ(vrix3FindVisibleRecord(img.get(), 1), 0);
    EXPECT_EQ(vrix3HasVisibleRecord(img.get(), 0), 0);
}

TEST(MediaDbLoad, HeaderChecks) {
    struct Case {
        const char* what;
        size_t at;
        const char* bytes;
        size_t n;
        bool loads;
    };
    const Case cases[] = {
        {"any four bytes after the name's zero", 5, "\x01\x02\x03\x04", 4, true},
        {"fifth name byte not zero", 4, "x", 1, false},
        {"other name", 0, "vriy", 4, false},
        {"format version 3.1", 9, "3.1", 3, false},
        {"format version 2.0", 9, "2.0", 3, false},
    };
    for (const Case& c : cases) {
        auto file = zr::mediadb::write_database(zr::mediadb::minimal_database());
        std::memcpy(file.data() + c.at, c.bytes, c.n);
        Image img = load(file);
        EXPECT_EQ(img.ok(), c.loads) << c.what;
        EXPECT_EQ(img.measured != 0, c.loads) << c.what;
    }
    EXPECT_EQ(vrix3LoadDatabase(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(vrix3LoadDatabase((temp_dir() + "/missing.zqp").c_str(), nullptr, 0), 0u);
}

TEST(MediaDbLoad, HeaderInfoUnpacksTheFixedFields) {
    Database db = zr::mediadb::minimal_database();
    db.database_version = "2.0";
    db.version_label = "LABEL123";
    db.two_chars = "QZ";
    db.version_suffix = "b7";
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    vrix3Header h;
    std::memset(&h, 0x55, sizeof h);
    ASSERT_EQ(vrix3GetHeaderInfo(img.get(), &h), 1);
    EXPECT_STREQ(h.name, "vrix");
    EXPECT_STREQ(h.format_version, "3.0");
    EXPECT_STREQ(h.database_version, "2.0");
    EXPECT_STREQ(h.version_label, "LABEL123");
    EXPECT_STREQ(h.two_chars, "QZ");
    EXPECT_STREQ(h.version_suffix, "b7");
    EXPECT_EQ(sizeof h, 34u);
    EXPECT_EQ(vrix3GetHeaderInfo(img.get(), nullptr), 0);
}

TEST(MediaDbLoad, ImageLayoutAndRepeatability) {
    Database db = database_with_sub();
    const auto file = zr::mediadb::write_database(db);
    const std::string path = write_file(file);
    Image a = load_path(path);
    Image b = load_path(path);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(std::memcmp(a.bytes.data(), file.data(), 32), 0);

    // Size: header, directory, the held main sections with the packed record
    // table, one sub-database part, the path.
    const uint32_t p2 = get32(a.bytes, 44);
    uint64_t expected = 256 + p2 + path.size() + 1;
    for (int k : {1, 17, 18, 13, 15, 16, 19}) expected += dir_size(file, 32, k);
    const uint64_t sub = main_end(file);
    expected += 230;
    for (int k : {1, 17, 18, 13, 15, 16, 19}) expected += dir_size(file, sub + 6, k);
    EXPECT_EQ(a.filled, expected);

    // Packed records: S, L, header, packed payload ending in a zero byte.
    const uint32_t table = 256 + dir_size(file, 32, 1);
    EXPECT_EQ(get32(a.bytes, table), dir_size(file, 32, 2));
    const uint32_t s = get32(a.bytes, table + 8);
    const uint32_t l = get32(a.bytes, table + 12);
    EXPECT_EQ(l, zr::mediadb::encode_record(db.records[0]).size());
    EXPECT_EQ(a.bytes[table + 8 + 8 + s - 1], 0);
    EXPECT_LT(s, l / 4);  // mostly zero payloads pack small
}

TEST(MediaDbLoad, RunLengthVectors) {
    struct Case {
        std::vector<uint8_t> payload;
        std::vector<uint8_t> packed;
    };
    const std::vector<Case> cases = {
        {std::vector<uint8_t>(300, 0x00), {0xFF, 0xFF, 0x00, 0xFF, 0x2D, 0x00}},
        {{0xFF}, {0xFF, 0x01, 0xFF}},
        {{0xFF, 0xFF}, {0xFF, 0x02, 0xFF}},
        {{0xFF, 0xFF, 0xFF}, {0xFF, 0x03, 0xFF}},
        {{0x41, 0x41, 0x42}, {0x41, 0x41, 0x42}},
        {{0x07, 0x07, 0x07, 0x01}, {0xFF, 0x03, 0x07, 0x01}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.payload.size() * 3 + 1, 0xAA);
        const uint32_t n = vrix3::vrix3RlePack(c.payload.data(), uint32_t(c.payload.size()), out.data());
        ASSERT_EQ(n, c.packed.size() + 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n - 1), c.packed);
        EXPECT_EQ(out[n - 1], 0);
        std::vector<uint8_t> back(c.payload.size(), 0x55);
        EXPECT_EQ(vrix3::vrix3RleUnpack(out.data(), n, back.data(), uint32_t(back.size())),
                  int64_t(c.payload.size()));
        EXPECT_EQ(back, c.payload);
    }
    // A run token cut off by the end of the stored bytes, and output that stops
    // at the caller's size.
    const uint8_t cut[] = {0x41, 0xFF, 0x05, 0x00};
    uint8_t out[8] = {};
    EXPECT_EQ(vrix3::vrix3RleUnpack(cut, sizeof cut, out, sizeof out), -1);
    const uint8_t run[] = {0xFF, 0xFF, 0x33, 0x00};
    EXPECT_EQ(vrix3::vrix3RleUnpack(run, sizeof run, out, sizeof out), 8);
}

TEST(MediaDbLoad, DamagedFilesFail) {
    using Mutator = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* what;
        Mutator mutate;
        bool measures;  // the measuring call still succeeds
    };
    auto grow = [](std::vector<uint8_t>& f, int k, uint32_t by) {
        patch32(f, directory_entry(k) + 4, get32(f, directory_entry(k) + 4) + by);
    };
    const auto base = zr::mediadb::write_database(database_with_sub());
    const uint64_t sub = main_end(base);
    const size_t rec = size_t(section_span(base, 2).offset) + 4;
    const Case cases[] = {
        {"section 18 past the end of the file", [&](auto& f) { grow(f, 18, 100000); }, false},
        {"section sizes whose sum wraps in 32 bits",
         [&](auto& f) {
             for (int k : {3, 4, 5}) patch32(f, directory_entry(k) + 4, 0xFFFFFFF0u);
         },
         false},
        {"section 20 not empty",
         [&](auto& f) {
             grow(f, 20, 4);
             f.insert(f.begin() + long(sub), 4, 0);
         },
         false},
        {"section 28 not empty",
         [&](auto& f) {
             grow(f, 28, 4);
             f.insert(f.begin() + long(sub), 4, 0);
         },
         false},
        {"section 19 of 48 bytes",
         [&](auto& f) {
             grow(f, 19, 4);
             f.insert(f.begin() + long(sub), 4, 0);
         },
         false},
        {"sub-database section 19 of 40 bytes",
         [&](auto& f) { patch32(f, sub + 6 + 8 * 18 + 4, 40); },
         false},
        {"sub-database section 17 past the end of the file",
         [&](auto& f) { patch32(f, sub + 6 + 8 * 16 + 4, 1000000); },
         false},
        {"sub-database missing", [&](auto& f) { f.resize(sub); }, false},
        {"sub-database directory cut short", [&](auto& f) { f.resize(sub + 100); }, false},
        {"record length 0", [&](auto& f) { patch32(f, rec, 0); }, false},
        {"record length 45", [&](auto& f) { patch32(f, rec, 45); }, false},
        {"record running past the record table",
         [&](auto& f) { patch32(f, rec, get32(f, rec) + 4000); },
         false},
        {"more records counted than stored", [&](auto& f) { patch16(f, directory_entry(2), 3); }, false},
        {"record count above 32767", [&](auto& f) { patch16(f, directory_entry(2), 32768); }, false},
        {"record table shorter than its first word",
         [&](auto& f) {
             patch16(f, directory_entry(2), 0);
             patch32(f, directory_entry(2) + 4, 2);
         },
         false},
        {"file cut inside the header", [&](auto& f) { f.resize(20); }, false},
        {"file cut inside the directory", [&](auto& f) { f.resize(200); }, false},
    };
    for (const Case& c : cases) {
        auto file = base;
        c.mutate(file);
        Image img = load(file);
        EXPECT_EQ(img.measured != 0, c.measures) << c.what;
        EXPECT_FALSE(img.ok()) << c.what;
    }
    Image good = load(base);
    EXPECT_TRUE(good.ok());
}

TEST(MediaDbLoad, EmptyHeldSectionMeasuresButDoesNotFill) {
    for (int k : {1, 13, 15, 16, 17, 18}) {
        Database db = zr::mediadb::minimal_database();
        db.sections.raw_section[size_t(k)] = std::vector<uint8_t>{};
        db.sections.raw_count[size_t(k)] = 0;
        Image img = load(db);
        EXPECT_NE(img.measured, 0u) << "section " << k;
        EXPECT_FALSE(img.ok()) << "section " << k;
    }
}

TEST(MediaDbLoad, FillingCallRespectsTheCapacity) {
    const auto small = zr::mediadb::write_database(zr::mediadb::minimal_database());
    Database bigger_db = zr::mediadb::minimal_database();
    bigger_db.records.push_back(record_with_modes(9, {2, 4}));
    const auto bigger = zr::mediadb::write_database(bigger_db);

    const std::string path = write_file(small, "changing.zqp");
    const uint32_t size = vrix3LoadDatabase(path.c_str(), nullptr, 0);
    ASSERT_NE(size, 0u);
    std::vector<uint8_t> exact(size);
    EXPECT_EQ(vrix3LoadDatabase(path.c_str(), exact.data(), size - 1), 0u);
    EXPECT_EQ(vrix3LoadDatabase(path.c_str(), exact.data(), size), size);

    // The file grows between the two calls: the fill call refuses it.
    write_file(bigger, "changing.zqp");
    std::vector<uint8_t> buffer(size);
    EXPECT_EQ(vrix3LoadDatabase(path.c_str(), buffer.data(), size), 0u);
    // It shrinks again: the image fits and the call answers the new size.
    const uint32_t big_size = vrix3LoadDatabase(path.c_str(), nullptr, 0);
    write_file(small, "changing.zqp");
    std::vector<uint8_t> roomy(big_size);
    EXPECT_EQ(vrix3LoadDatabase(path.c_str(), roomy.data(), big_size), size);
}

TEST(MediaDbLoad, EmptyRecordTableKeepsLaterSectionsInPlace) {
    // With no record table at all, the file offset of section 14 must not take
    // a word of another section for the record table's size.
    Database db;
    db.sections.raw_section[2] = std::vector<uint8_t>{};
    db.sections.values = {0x11111111};
    zr::mediadb::Blob blob;
    blob.bytes = {1, 2, 3, 4, 5};
    db.ingamma.push_back(blob);
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(get32(img.bytes, 44), 0u);
    EXPECT_EQ(vrix3CountVisibleRecords(img.get()), 0);
    std::vector<uint8_t> out(5);
    ASSERT_EQ(vrix3ReadInGammaTable(img.get(), nullptr, 0), 5u);
    ASSERT_EQ(vrix3ReadInGammaTable(img.get(), out.data(), 5), 5u);
    EXPECT_EQ(out, blob.bytes);
}
