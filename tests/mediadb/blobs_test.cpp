// Table blobs: the LZ expander with the encoder, the chain walk, the readers
// and where they take their blob numbers from, sub-database blobs, capacity.
#include "mediadb_test_util.h"
#include "vrix3_internal.h"

#include <cstring>
#include <random>

using namespace mediadb_test;
using zr::mediadb::Blob;
using zr::mediadb::Database;
using zr::mediadb::LzBitWriter;
using zr::mediadb::Record;

namespace {

std::vector<uint8_t> expand(const std::vector<uint8_t>& stream, size_t size, int16_t* result = nullptr) {
    std::vector<uint8_t> out(size, 0);
    const int16_t r = vrix3::vrix3Expand(stream.data(), uint32_t(stream.size()), out.data(), uint32_t(size));
    if (result) *result = r;
    return out;
}

std::vector<uint8_t> bytes_of(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); }

Blob plain_blob(std::vector<uint8_t> b) {
    Blob blob;
    blob.bytes = std::move(b);
    return blob;
}

Blob packed_blob(std::vector<uint8_t> b, bool literals_only = false) {
    Blob blob = plain_blob(std::move(b));
    blob.compressed = true;
    blob.literals_only = literals_only;
    return blob;
}

std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 97 < 40 ? (i / 7) & 0xFF : rng() & 0x0F);
    return b;
}

// Reads a table with the two-call protocol; empty when the size call gives 0.
template <typename Read>
std::vector<uint8_t> read_two_calls(Read read) {
    const uint32_t size = read(nullptr, 0);
    if (size == 0) return {};
    std::vector<uint8_t> out(size, 0);
    EXPECT_EQ(read(out.data(), size), size);
    return out;
}

}  // namespace

TEST(MediaDbLz, ByteExamples) {
    EXPECT_EQ(expand({0x07, 0x00, 0x41, 0x42, 0x43}, 3), bytes_of("ABC"));
    EXPECT_EQ(expand({0x01, 0x00, 0x41, 0x01}, 3), bytes_of("AAA"));
    // The encoder writes the same bytes for the same data.
    EXPECT_EQ(zr::mediadb::lz_compress(bytes_of("ABC")), (std::vector<uint8_t>{0x07, 0x00, 0x41, 0x42, 0x43}));
    EXPECT_EQ(zr::mediadb::lz_compress(bytes_of("AAA")), (std::vector<uint8_t>{0x01, 0x00, 0x41, 0x01}));
}

TEST(MediaDbLz, EveryTokenKind) {
    // Output before the match: 300 distinct-ish bytes written as literals.
    std::vector<uint8_t> head(8500);
    for (size_t i = 0; i < head.size(); ++i) head[i] = uint8_t((i * 7 + i / 251) & 0xFF);
    struct Case {
        const char* what;
        void (*emit)(LzBitWriter&);
        uint32_t d, length;
    };
    const Case cases[] = {
        {"near pair", [](LzBitWriter& w) { w.near_pair(5); }, 5, 2},
        {"far pair", [](LzBitWriter& w) { w.far_pair(2303); }, 2303, 2},
        {"near match 3", [](LzBitWriter& w) { w.near_match(1, 3); }, 1, 3},
        {"near match 5", [](LzBitWriter& w) { w.near_match(255, 5); }, 255, 5},
        {"near match 6 to 8", [](LzBitWriter& w) { w.near_match(17, 8); }, 17, 8},
        {"near match with length byte", [](LzBitWriter& w) { w.near_match(40, 264); }, 40, 264},
        {"far match 3 to 5", [](LzBitWriter& w) { w.far_match(4351, 4); }, 4351, 4},
        {"far match 6 to 8", [](LzBitWriter& w) { w.far_match(8447, 6); }, 8447, 6},
        {"far match with length byte", [](LzBitWriter& w) { w.far_match(300, 9); }, 300, 9},
        {"overlapping match", [](LzBitWriter& w) { w.near_match(2, 100); }, 2, 100},
    };
    for (const Case& c : cases) {
        LzBitWriter w;
        for (uint8_t b : head) w.literal(b);
        c.emit(w);
        w.literal(0xEE);
        std::vector<uint8_t> expected = head;
        for (uint32_t i = 0; i < c.length; ++i) expected.push_back(expected[expected.size() - c.d]);
        expected.push_back(0xEE);
        int16_t result = 0;
        EXPECT_EQ(expand(w.bytes(), expected.size(), &result), expected) << c.what;
        EXPECT_EQ(result, 1) << c.what;
    }
}

TEST(MediaDbLz, EndMarkerAndLastByte) {
    // The end marker stops decoding early; the rest keeps the buffer's zeros.
    LzBitWriter w;
    w.literal('x');
    w.literal('y');
    w.end_marker();
    w.literal('z');
    EXPECT_EQ(expand(w.bytes(), 5), (std::vector<uint8_t>{'x', 'y', 0, 0, 0}));

    // With one byte left, the prefix 0, 0 starts a long match that copies one byte.
    LzBitWriter last;
    last.literal('a');
    last.literal('b');
    last.bits(0, 1);
    last.bits(0, 1);
    last.bits(0, 1);  // f = 0
    last.bits(1, 2);  // n = 1: length 4, of which one byte is produced
    last.byte(2);     // offset 2
    int16_t result = 0;
    EXPECT_EQ(expand(last.bytes(), 3, &result), bytes_of("aba"));
    EXPECT_EQ(result, 1);
}

TEST(MediaDbLz, RoundTripsOfTheEncoder) {
    std::vector<std::vector<uint8_t>> inputs = {
        {}, {0x42}, std::vector<uint8_t>(5000, 0xAB), pattern(20000, 1), pattern(70000, 2),
        bytes_of("abcabcabcabcabcXabcabcabc the quick brown fox abcabc the quick brown fox"),
    };
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(3000);
    for (auto& b : noise) b = uint8_t(rng());
    inputs.push_back(noise);
    for (const auto& in : inputs) {
        for (bool literals_only : {false, true}) {
            const auto stream = zr::mediadb::lz_compress(in, literals_only);
            int16_t result = 0;
            EXPECT_EQ(expand(stream, in.size(), &result), in) << in.size() << " " << literals_only;
            EXPECT_EQ(result, 1);
        }
    }
    EXPECT_LT(zr::mediadb::lz_compress(pattern(70000, 2)).size(), 40000u);
}

TEST(MediaDbLz, BadStreamsFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        size_t size;
    };
    const Case cases[] = {
        {"stream ends inside a literal run", {0xFF, 0xFF, 0x41}, 4},
        {"no bytes at all", {}, 1},
        {"match before the start of the output", {0x00, 0x00, 0x01}, 2},
        {"far match before the start", {0x04, 0x00, 0x00}, 2},
    };
    for (const Case& c : cases) {
        int16_t result = 1;
        expand(c.stream, c.size, &result);
        EXPECT_EQ(result, 0) << c.what;
    }
    // The byte just past the stream reads as zero: a refill there is no failure.
    int16_t result = 0;
    EXPECT_EQ(expand({0x01}, 1, &result), std::vector<uint8_t>{0});
    EXPECT_EQ(result, 0);  // ...but the literal's byte is then past the input
    EXPECT_EQ(vrix3::vrix3Expand(nullptr, 0, nullptr, 0), 1);
}

namespace {

// One record (identifier 1) whose level-1, mode-1 blocks name blob `number`
// in every section, the given chains, and ingamma.
Database blob_database(uint16_t number) {
    Database db = zr::mediadb::minimal_database(1);
    auto& e = db.records[0].entries[0];
    auto& pm = e.levels[0].modes[0];
    pm.table.csc1_blob = pm.table.csc2_blob = pm.table.outgamma_blob = pm.table.index_blob = number;
    pm.table.table12_blob = number;
    pm.param.resoparam_blob = pm.param.ed_blob = pm.param.table10_blob = number;
    e.table7_blob[0] = number;
    db.records[0].table11_blob = number;
    return db;
}

using Reader = uint32_t (*)(const void*, uint16_t, const int16_t*, void*, uint32_t);

struct KeyedReader {
    const char* name;
    int section;
    Reader read;
    int16_t table_code;  // third key word the reader needs
};

const KeyedReader kReaders[] = {
    {"csc1", 3, vrix3ReadCsc1Table, 1},       {"csc2", 4, vrix3ReadCsc2Table, 1},
    {"outgamma", 5, vrix3ReadOutGammaTable, 1}, {"index", 6, vrix3ReadIndexTable, 1},
    {"table7", 7, vrix3ReadTable7, 1},        {"resoparam", 8, vrix3ReadResoParamTable, 1},
    {"ed", 9, vrix3ReadEdTable, 1},           {"table10", 10, vrix3ReadTable10, 16},
    {"table12", 12, vrix3ReadTable12, 1},
};

}  // namespace

TEST(MediaDbBlobs, EveryReaderFindsItsSection) {
    Database db = blob_database(2);
    for (int k = 3; k <= 12; ++k) {
        auto& chain = db.sections.chain(k);
        chain.push_back(plain_blob({uint8_t(k), 0}));
        chain.push_back(k % 2 ? packed_blob(pattern(3000 + size_t(k), uint32_t(k))) : plain_blob(pattern(100, uint32_t(k))));
    }
    db.ingamma.push_back(packed_blob(pattern(777, 99)));
    db.ingamma.push_back(plain_blob({1}));
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    for (const KeyedReader& r : kReaders) {
        const int16_t key[3] = {1, 1, r.table_code};
        const auto got = read_two_calls([&](void* b, uint32_t cap) { return r.read(img.get(), 1, key, b, cap); });
        EXPECT_EQ(got, db.sections.chain(r.section)[1].bytes) << r.name;
    }
    EXPECT_EQ(read_two_calls([&](void* b, uint32_t cap) { return vrix3ReadTable11(img.get(), 1, b, cap); }),
              db.sections.chain(11)[1].bytes);
    EXPECT_EQ(read_two_calls([&](void* b, uint32_t cap) { return vrix3ReadInGammaTable(img.get(), b, cap); }),
              db.ingamma[0].bytes);

    // The ed and section-10 readers test the key's third word before anything else.
    const int16_t ed_key[3] = {1, 1, 16};
    const int16_t t10_key[3] = {1, 1, 1};
    EXPECT_EQ(vrix3ReadEdTable(img.get(), 1, ed_key, nullptr, 0), 0u);
    EXPECT_EQ(vrix3ReadTable10(img.get(), 1, t10_key, nullptr, 0), 0u);
    const int16_t absent_level[3] = {2, 1, 1};
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, absent_level, nullptr, 0), 0u);
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, nullptr, nullptr, 0), 0u);
    const int16_t key[3] = {1, 1, 1};
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 7, key, nullptr, 0), 0u);
    EXPECT_EQ(vrix3ReadCsc1Table(nullptr, 1, key, nullptr, 0), 0u);
}

TEST(MediaDbBlobs, ChainWalk) {
    const int16_t key[3] = {1, 1, 1};
    auto csc1 = [&](Image& img, void* b, uint32_t cap) { return vrix3ReadCsc1Table(img.get(), 1, key, b, cap); };
    // Plain blobs of lengths 10, 0 and 5; a compressed one after them.
    Database db = blob_database(3);
    auto& chain = db.sections.chain(3);
    chain = {plain_blob(pattern(10, 1)), plain_blob({}), plain_blob(pattern(5, 2)), packed_blob(pattern(500, 3))};
    {
        Image img = load(db);
        ASSERT_TRUE(img.ok());
        EXPECT_EQ(read_two_calls([&](void* b, uint32_t c) { return csc1(img, b, c); }), chain[2].bytes);
    }
    struct Case {
        uint16_t number;
        size_t expected_size;
    };
    for (const Case& c : {Case{1, 10}, Case{2, 0}, Case{3, 5}, Case{4, 500}, Case{5, 0}, Case{0, 0}}) {
        Database d = blob_database(c.number);
        d.sections.chain(3) = chain;
        Image img = load(d);
        ASSERT_TRUE(img.ok());
        EXPECT_EQ(csc1(img, nullptr, 0), c.expected_size) << c.number;
    }
}

TEST(MediaDbBlobs, DamagedBlobsFail) {
    const int16_t key[3] = {1, 1, 1};
    struct Case {
        const char* what;
        Blob blob;
        bool sizes;  // the size call still answers
    };
    auto raw = [](uint32_t word, std::vector<uint8_t> bytes) {
        Blob b;
        b.raw = std::move(bytes);
        b.raw_length_word = word;
        return b;
    };
    const Case cases[] = {
        {"compressed blob shorter than 6 bytes", raw(0x80000005u, {3, 0, 0, 0, 0}), false},
        {"unpacked size beyond the cap", raw(0x80000008u, {0, 0, 0, 0x10, 0, 0, 0xFF, 0xFF}), false},
        {"stream that runs out", raw(0x80000007u, {8, 0, 0, 0, 0, 0, 0xFF}), true},
        {"match before the start", raw(0x80000009u, {4, 0, 0, 0, 0, 0, 0, 0, 5}), true},
        {"plain blob longer than the file", raw(0x00001000u, {1, 2, 3}), false},
        {"compressed blob longer than the file", raw(0x80001000u, {1, 0, 0, 0, 0, 0}), false},
    };
    for (const Case& c : cases) {
        Database db = blob_database(1);
        db.sections.chain(3) = {c.blob};
        Image img = load(db);
        ASSERT_TRUE(img.ok()) << c.what;
        const uint32_t size = vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0);
        EXPECT_EQ(size != 0, c.sizes) << c.what;
        if (size) {
            std::vector<uint8_t> out(size);
            EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, out.data(), size), 0u) << c.what;
        }
    }
}

TEST(MediaDbBlobs, SizeCallOfACompressedBlobReadsNoStream) {
    // A compressed blob whose stream is garbage: the size is its stored U.
    Database db = blob_database(1);
    Blob b;
    b.raw = std::vector<uint8_t>{0x40, 0, 0, 0, 0, 0, 0xAA, 0xBB};
    b.raw_length_word = 0x80000008u;
    db.sections.chain(3) = {b};
    Image img = load(db);
    const int16_t key[3] = {1, 1, 1};
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0), 0x40u);
}

TEST(MediaDbBlobs, FillCallRespectsTheCapacity) {
    const int16_t key[3] = {1, 1, 1};
    Database db = blob_database(1);
    db.sections.chain(3) = {plain_blob(pattern(100, 5))};
    const std::string path = write_file(zr::mediadb::write_database(db), "blob.zqp");
    Image img = load_path(path);
    ASSERT_TRUE(img.ok());
    const uint32_t size = vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0);
    ASSERT_EQ(size, 100u);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, out.data(), size - 1), 0u);

    // The file is replaced by one with a larger blob between the two calls.
    db.sections.chain(3) = {packed_blob(pattern(5000, 6))};
    write_file(zr::mediadb::write_database(db), "blob.zqp");
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, out.data(), size), 0u);
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0), 5000u);
}

TEST(MediaDbBlobs, SubDatabaseBlobs) {
    Database db = blob_database(1);
    db.sections.chain(3) = {plain_blob(bytes_of("main"))};
    db.ingamma = {plain_blob(bytes_of("gamma"))};
    for (uint16_t id : {5, 6}) {
        Record r = db.records[0];
        r.id = id;
        r.attributes = 0x08;
        db.records.push_back(r);
        zr::mediadb::SubDatabase sub;
        sub.id = id;
        sub.sections.entries15.push_back({});
        sub.sections.entries16.push_back({});
        sub.sections.chain(3) = {packed_blob(pattern(2000, id))};
        sub.sections.chain(9) = {plain_blob({uint8_t(id)})};
        db.subs.push_back(sub);
    }
    Image img = load(db);
    ASSERT_TRUE(img.ok());
    const int16_t key[3] = {1, 1, 1};
    for (uint16_t id : {5, 6}) {
        EXPECT_EQ(read_two_calls([&](void* b, uint32_t c) { return vrix3ReadCsc1Table(img.get(), id, key, b, c); }),
                  pattern(2000, id));
        EXPECT_EQ(read_two_calls([&](void* b, uint32_t c) { return vrix3ReadEdTable(img.get(), id, key, b, c); }),
                  std::vector<uint8_t>{uint8_t(id)});
    }
    EXPECT_EQ(read_two_calls([&](void* b, uint32_t c) { return vrix3ReadCsc1Table(img.get(), 1, key, b, c); }),
              bytes_of("main"));
    // Ingamma always comes from the main database.
    EXPECT_EQ(read_two_calls([&](void* b, uint32_t c) { return vrix3ReadInGammaTable(img.get(), b, c); }),
              bytes_of("gamma"));

    // A record whose sub-database is missing reads nothing.
    db.subs[1].id = 7;
    Image missing = load(db);
    ASSERT_TRUE(missing.ok());
    EXPECT_EQ(vrix3ReadCsc1Table(missing.get(), 6, key, nullptr, 0), 0u);
    EXPECT_EQ(vrix3ReadCsc1Table(missing.get(), 5, key, nullptr, 0), 2000u);
}

TEST(MediaDbBlobs, MissingFileOrEmptyChain) {
    Database db = blob_database(1);
    const int16_t key[3] = {1, 1, 1};
    const std::string path = write_file(zr::mediadb::write_database(db), "gone.zqp");
    Image img = load_path(path);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0), 0u);  // empty chain
    EXPECT_EQ(vrix3ReadInGammaTable(img.get(), nullptr, 0), 0u);
    std::remove(path.c_str());
    db.sections.chain(3) = {plain_blob({1})};
    EXPECT_EQ(vrix3ReadCsc1Table(img.get(), 1, key, nullptr, 0), 0u);
}
