// A media database and an LZ stream written by hand, byte by byte from the
// file format, with no help from the project's writer: a layout mistake made
// the same way in the writer and in the library shows here. The answers are
// those the format gives for these bytes.
#include "mediadb_test_util.h"
#include "vrix3_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace mediadb_test;

namespace {

using Bytes = std::vector<uint8_t>;

// "41 42 ..." to bytes.
Bytes hex(const char* text) {
    Bytes out;
    unsigned v = 0;
    int n = 0;
    for (const char* p = text; *p; ++p) {
        if (std::sscanf(p, "%2x%n", &v, &n) != 1) continue;
        out.push_back(uint8_t(v));
        p += n - 1;
    }
    return out;
}

void append(Bytes& b, const char* text) {
    const Bytes h = hex(text);
    b.insert(b.end(), h.begin(), h.end());
}

// The stream: ten literals "0" to "9"; twice a long match of offset 10 and
// length 264 (the pattern repeated to 538 bytes); a long far match of offset
// 532 and length 8 (m = 2, h = 1); one of offset 259 with the extra length
// byte (m = 3, h = 0, e = 20: length 29); a far pair of offset 512 (h = 1);
// a short long far match of offset 522 and length 4 (n = 1, h = 1).
//
// Flag word 0xEBFF: ten literal bits 1; 0 1 (long), f 0, n 1 1 (3), and the
// first bit of m (1), whose second bit comes from the next word (m = 3).
// Flag word 0xDEF5: that bit 1; 0 1, f 0, n 1 1, m 1 1 (length 264 again);
// 0 1, f 1, n 1 1, m 0 1 (2: length 8), then the lowest bit of h (1), whose
// other four bits come from the next word.
// Flag word 0x07E0: h's bits 0 0 0 0 (h = 1); 0 1, f 1, n 1 1, m 1 1, h 0 0 0 0 0.
// Flag word 0x0B8C: 0 0 1 (far pair), h 1 0 0; 0 1, f 1, n 1 0 (1: length 4), h 1 0 0 0.
const char* const kStream =
    "ff eb 30 31 32 33 34 35 36 37 38 39"  // word, ten literals
    " f5 de 0a ff"                          // word, offset 10, extra byte 255: length 264
    " 0a ff"                                // offset 10, length 264
    " e0 07 14"                             // word, 20: offset 256 x 1 + 20 + 256 = 532
    " 03 14"                                // offset 0 + 3 + 256 = 259, extra byte 20: length 29
    " 8c 0b 00"                             // word, far pair: 256 x 1 + 0 + 256 = 512
    " 0a";                                  // 256 x 1 + 10 + 256 = 522
constexpr uint32_t kUnpacked = 10 + 264 + 264 + 8 + 29 + 2 + 4;  // 581

// What the tokens produce: each match copies byte by byte from `offset`
// bytes back.
Bytes expected_stream_output() {
    Bytes out;
    for (char c = '0'; c <= '9'; ++c) out.push_back(uint8_t(c));
    const uint32_t matches[][2] = {{10, 264}, {10, 264}, {532, 8}, {259, 29}, {512, 2}, {522, 4}};
    for (const auto& m : matches) {
        const size_t t = out.size();
        for (uint32_t i = 0; i < m[1]; ++i) out.push_back(out[t - m[0] + i]);
    }
    return out;
}

// The decoded record (3480 bytes: header, names, one mode entry), zero but
// for the fields set here at their offsets.
Bytes record_bytes() {
    Bytes r(3480, 0);
    auto put = [&r](size_t at, const char* text) {
        const Bytes h = hex(text);
        std::copy(h.begin(), h.end(), r.begin() + long(at));
    };
    put(0, "01 01");                    // media identifier 0x0101
    put(3, "33 44 44");                 // media code byte and word
    put(32, "01 00");                   // one mode entry
    put(34, "02 00 00 00");             // print priority: line drawing and text
    put(42, "02 00 00 00");             // selected mode
    put(46, "48 61 6e 64 20 50 61 70 65 72");  // "Hand Paper", language 0
    // Mode entry 0 at 1342: key 2, mode flags 0x100, quality level 2 only.
    put(1342 + 4, "02 00 00 00");
    put(1342 + 8, "00 01 00 00");
    put(1342 + 12, "02 00");
    // Level block of level 2 at 1342 + 68 + 690 = 2100: print mode 4 only.
    put(2100 + 4, "04 00");
    // Parameter block of mode 4 at 2100 + 60 x 2 = 2220.
    put(2220 + 8, "02 00");             // 600 dots per inch
    put(2220 + 30, "44 33 22 11");      // preproc hint
    put(2220 + 34, "88 77 66 55");      // csc1 hint
    // Table block of mode 4 at 2100 + 306 + 96 x 2 = 2598.
    put(2598 + 4, "01 00");             // table-block code 1
    put(2598 + 8, "01 00");             // entry 1 of entry table 15
    put(2598 + 12, "02 00");            // csc1: blob 2
    put(2598 + 14, "01 00");            // csc2: blob 1
    put(2598 + 16, "16 16");            // table word 1
    return r;
}

// The whole file: header, directory, sections 1 to 19.
Bytes hand_written_database() {
    Bytes f;
    append(f, "76 72 69 78 00 41 42 43 44"  // "vrix", zero, four bytes not interpreted
              " 33 2e 30 32 2e 35"          // "3.0", "2.5"
              " 32 30 32 36 30 31 30 31"    // version label "20260101"
              " 58 58 61 30 31 00 00 00 00");  // "XX", suffix "a01", four bytes
    // Directory: count, a word not interpreted, size.
    append(f, "01 00 00 00 04 00 00 00"    //  1: 4 bytes
              " 01 00 00 00 a0 0d 00 00"   //  2: one record, 4 + 4 + 3480 = 3488 bytes
              " 02 00 00 00 30 00 00 00"   //  3: two csc1 blobs, 48 bytes
              " 01 00 00 00 0c 00 00 00"   //  4: one csc2 blob, 12 bytes
              " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // 5 to 7
              " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"  // 8 to 10
              " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"                          // 11, 12
              " 01 00 00 00 0c 00 00 00"   // 13: 12 bytes
              " 01 00 00 00 0a 00 00 00"   // 14: one ingamma blob, 10 bytes
              " 01 00 00 00 19 00 00 00"   // 15: one entry, 25 bytes
              " 01 00 00 00 19 00 00 00"   // 16: one entry, 25 bytes
              " 02 00 00 00 0c 00 00 00"   // 17: two values
              " 01 00 00 00 08 00 00 00"   // 18: one mask
              " 14 00 00 00 2c 00 00 00"); // 19: 20 language codes, 44 bytes
    for (int k = 20; k <= 28; ++k) append(f, "00 00 00 00 00 00 00 00");
    append(f, "53 31 53 31");                       // section 1
    append(f, "00 00 00 00 98 0d 00 00");           // section 2: first word, record length 3480
    const Bytes record = record_bytes();
    f.insert(f.end(), record.begin(), record.end());
    append(f, "00 00 00 00"                         // section 3: first word
              " 03 00 00 00 41 42 43"               // blob 1, plain: "ABC"
              " 21 00 00 80 45 02 00 00 00 00");    // blob 2, compressed: 6 + 27 bytes, unpacked 581, skipped word
    append(f, kStream);
    append(f, "00 00 00 00 04 00 00 00 58 59 5a 57");   // section 4: blob 1 "XYZW"
    append(f, "00 00 00 00 00 00 00 00 be ba fe ca");   // section 13: the global value 0xCAFEBABE
    append(f, "00 00 00 00 02 00 00 00 49 47");         // section 14: blob 1 "IG"
    // Sections 15 and 16: first word, entry 1 (two words, 13 data bytes).
    append(f, "00 00 00 00 15 15 15 15 a1 a1 a1 a1 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d");
    append(f, "00 00 00 00 16 16 16 16 b1 b1 b1 b1 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d");
    append(f, "00 00 00 00 07 00 00 00 09 00 00 00");   // section 17: values 7 and 9
    append(f, "00 00 00 00 0f 00 00 00");               // section 18: mask 0x0F
    append(f, "00 00 00 00 45 4e 44 45");               // section 19: "EN", "DE", 18 empty codes
    f.resize(f.size() + 36, 0);
    return f;
}

// Stored size of a payload packed by the record rules: a run of 3 to 255
// equal bytes, or of 1 or 2 bytes 0xFF, takes 3 bytes; other runs of 1 or 2
// their own bytes.
size_t packed_payload_size(const Bytes& payload) {
    size_t n = 0;
    for (size_t i = 0; i < payload.size();) {
        size_t run = 1;
        while (run < 255 && i + run < payload.size() && payload[i + run] == payload[i]) ++run;
        n += (run >= 3 || payload[i] == 0xFF) ? 3 : run;
        i += run;
    }
    return n;
}

}  // namespace

TEST(MediaDbLz, LongFarMatchesWrittenByHand) {
    const Bytes stream = hex(kStream);
    ASSERT_EQ(stream.size(), 27u);
    Bytes out(kUnpacked, 0);
    ASSERT_EQ(vrix3::vrix3Expand(stream.data(), uint32_t(stream.size()), out.data(), kUnpacked), 1);
    EXPECT_EQ(out, expected_stream_output());
    EXPECT_EQ(std::string(out.begin() + 530, out.end()), "01234567" "67890123" "78901234567890123456789012345" "34" "5678");
}

TEST(MediaDbHandWritten, LoadsToTheImageTheFormatGives) {
    const Bytes file = hand_written_database();
    ASSERT_EQ(file.size(), 256u + 3688);
    const std::string path = write_file(file, "hand.zqp");
    Image img = load_path(path);
    ASSERT_TRUE(img.ok());
    // 32 + 224 + s1 + P2 + s17 + s18 + s13 + s15 + s16 + s19 + path + 1; the
    // packed record table: 8, then 8 + S with S = 46 + packed payload + 1.
    const Bytes record = record_bytes();
    const size_t S = 46 + packed_payload_size(Bytes(record.begin() + 46, record.end())) + 1;
    const size_t P2 = 8 + 8 + S;
    EXPECT_EQ(img.filled, 32 + 224 + 4 + P2 + 12 + 8 + 12 + 25 + 25 + 44 + path.size() + 1);
    EXPECT_EQ(get32(img.bytes, 44), P2);                       // directory entry 2 holds P2
    EXPECT_EQ(Bytes(img.bytes.begin() + 256, img.bytes.begin() + 260), hex("53 31 53 31"));
    EXPECT_EQ(get32(img.bytes, 260), 3488u);                   // unpacked size of the record table
    EXPECT_EQ(get32(img.bytes, 268), uint32_t(S));
    EXPECT_EQ(get32(img.bytes, 272), 3480u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(img.bytes.data()) + img.filled - path.size() - 1), path);

    vrix3Header h;
    ASSERT_EQ(vrix3GetHeaderInfo(img.get(), &h), 1);
    EXPECT_STREQ(h.name, "vrix");
    EXPECT_STREQ(h.format_version, "3.0");
    EXPECT_STREQ(h.database_version, "2.5");
    EXPECT_STREQ(h.version_label, "20260101");
    EXPECT_STREQ(h.two_chars, "XX");
    EXPECT_STREQ(h.version_suffix, "a01");
}

TEST(MediaDbHandWritten, QueriesAnswerFromTheRightOffsets) {
    Image img = load(hand_written_database(), "hand.zqp");
    ASSERT_TRUE(img.ok());
    void* db = img.get();
    const uint16_t id = 0x0101;
    uint16_t visible = 0;
    ASSERT_EQ(vrix3CountVisibleRecords(db), 1);
    ASSERT_EQ(vrix3GetVisibleRecordId(db, 1, &visible), 1);
    EXPECT_EQ(visible, id);
    uint16_t codes[2] = {0, 0};
    ASSERT_EQ(vrix3GetField3And4(db, id, codes), 1);
    EXPECT_EQ(codes[0], 0x33);
    EXPECT_EQ(codes[1], 0x4444);
    char name[64];
    EXPECT_EQ(vrix3GetLocalizedName(db, id, "EN", name), 10);
    EXPECT_EQ(std::string(name, 10), "Hand Paper");
    EXPECT_EQ(vrix3GetLocalizedName(db, id, "DE", name), 0);
    EXPECT_EQ(vrix3GetLocalizedName(db, id, "FR", name), -1);

    uint32_t u32 = 0;
    EXPECT_EQ(vrix3GetModeMask(db, id, 1, &u32), 1);  // one mode entry
    EXPECT_EQ(u32, 2u);
    EXPECT_EQ(vrix3GetModeFlags(db, id, &u32), 1);
    EXPECT_EQ(u32, 0x100u);
    EXPECT_EQ(vrix3GetQualityLevels(db, id), 2);
    EXPECT_EQ(vrix3GetPrintModeMask(db, id, 2), 4);
    EXPECT_EQ(vrix3GetPrintModeMask(db, id, 1), 0);
    EXPECT_EQ(vrix3GetPrintModeCount(db, id, 2, 4), 1);
    uint16_t params[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(vrix3GetPrintModeParams(db, id, 2, 4, params), 1);
    EXPECT_EQ(params[0], 2);
    EXPECT_EQ(params[1], 0);
    const int16_t key[3] = {2, 4, 1};
    ASSERT_EQ(vrix3PreprocHint(db, id, key, &u32), 1);
    EXPECT_EQ(u32, 0x11223344u);
    ASSERT_EQ(vrix3Csc1Hint(db, id, key, &u32), 1);
    EXPECT_EQ(u32, 0x55667788u);
    EXPECT_EQ(uint16_t(vrix3GetTableWord(db, id, 1, key)), 0x1616);
    uint8_t data[13];
    EXPECT_EQ(vrix3GetSection15Entry(db, id, key, &u32, data), 0x15151515u);
    EXPECT_EQ(u32, 0xA1A1A1A1u);
    EXPECT_EQ(Bytes(data, data + 13), hex("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d"));
    ASSERT_EQ(vrix3GetGlobalValue(db, &u32), 1);
    EXPECT_EQ(u32, 0xCAFEBABEu);
    uint32_t values[2] = {0, 0};
    EXPECT_EQ(vrix3GetValueList(db, values, 2), 2);
    EXPECT_EQ(values[0], 7u);
    EXPECT_EQ(values[1], 9u);
    EXPECT_EQ(vrix3GetMaskUnion(db, &u32), 4);
    EXPECT_EQ(u32, 0x0Fu);
}

TEST(MediaDbHandWritten, BlobsComeFromTheirChains) {
    Image img = load(hand_written_database(), "hand.zqp");
    ASSERT_TRUE(img.ok());
    const int16_t key[3] = {2, 4, 1};
    auto read = [&](uint32_t (*reader)(const void*, uint16_t, const int16_t*, void*, uint32_t)) {
        const uint32_t size = reader(img.get(), 0x0101, key, nullptr, 0);
        Bytes out(size, 0);
        if (size) { EXPECT_EQ(reader(img.get(), 0x0101, key, out.data(), size), size); }
        return out;
    };
    // csc1: blob 2 of section 3, behind the 3-byte plain blob 1, compressed.
    EXPECT_EQ(read(vrix3ReadCsc1Table), expected_stream_output());
    EXPECT_EQ(read(vrix3ReadCsc2Table), hex("58 59 5a 57"));
    EXPECT_TRUE(read(vrix3ReadOutGammaTable).empty());  // section 5 is empty
    Bytes ingamma(2, 0);
    ASSERT_EQ(vrix3ReadInGammaTable(img.get(), ingamma.data(), 2), 2u);
    EXPECT_EQ(ingamma, hex("49 47"));
}
