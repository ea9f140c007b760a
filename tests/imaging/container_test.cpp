// Table container reader and csc2 expansion into device lookup tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "byte_edits.h"
#include "container_writer.h"
#include "csc2_writer.h"
#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
uint16_t be16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// Size query then fill into exactly that size, as the device does.
bool extract(const Bytes& container, const char* name, Bytes& out) {
    xvq_buffer in{uint32_t(container.size()), const_cast<uint8_t*>(container.data())};
    xvq_buffer r{0, nullptr};
    if (xvq_extract_table(&in, &r, name) != 1) return false;
    out.assign(r.size, 0xEE);
    r.data = out.data();
    if (xvq_extract_table(&in, &r, name) != 1) return false;
    out.resize(r.size);
    return true;
}

Bytes simple_container() {
    return zr::write_table_container({{"x_std", {1, 2, 3, 4, 5}}, {"x_cad", {9, 8}}, {"x_std", {7}}});
}

TEST(Container, EntriesComeBackByteForByteAndFirstOfTwoNamesWins) {
    Bytes c = simple_container(), out;
    ASSERT_TRUE(extract(c, "x_std", out));
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5}));
    ASSERT_TRUE(extract(c, "x_cad", out));
    EXPECT_EQ(out, (Bytes{9, 8}));
    EXPECT_FALSE(extract(c, "x_mono", out));
}

TEST(Container, NamesCompareOverThirtyOneCharacters) {
    std::string a(31, 'a');
    Bytes c = zr::write_table_container({{a + "X", {1}}});
    Bytes out;
    EXPECT_TRUE(extract(c, (a + "Y").c_str(), out));
    EXPECT_FALSE(extract(c, std::string(30, 'a').c_str(), out));
}

TEST(Container, HeaderRules) {
    imaging_test::expect_byte_edits(simple_container(),
                                    {
                                        {"first magic", 0, 'Q', false},
                                        {"second magic", 7, '3', false},
                                        {"version 0040", 10, '4', false},
                                        {"version 002z", 10, '2', false, 11, 'z'},
                                        {"version 003z", 11, 'z', true},
                                        {"version 0030", 11, '0', true},
                                        {"version 003{", 11, '{', false},
                                        {"byte 31", 31, 0x1B, false},
                                    },
                                    [](const Bytes& c) {
                                        Bytes out;
                                        return extract(c, "x_std", out);
                                    });
}

TEST(Container, TruncatedContainersFail) {
    Bytes c = simple_container(), out;
    Bytes short31(c.begin(), c.begin() + 31);
    EXPECT_FALSE(extract(short31, "x_std", out));
    // Entry table passes the end even though the wanted entry is first.
    Bytes counted = c;
    counted[33] = 200;
    EXPECT_FALSE(extract(counted, "x_std", out));
    Bytes none = c;
    none[32] = none[33] = 0;
    EXPECT_FALSE(extract(none, "x_std", out));
    // Entry data reaching past the end (data of the first entry: bytes 160 to 164).
    Bytes cut(c.begin(), c.begin() + 163);
    EXPECT_FALSE(extract(cut, "x_std", out));
}

// A container must hold its whole entry table, 40 + 40 x N bytes, before any
// entry is searched: written by hand, with the wanted entry first and its
// bytes (its own name, at offset 40) inside the table.
TEST(Container, TheWholeEntryTableMustBeThere) {
    auto container = [](uint16_t count, size_t size) {
        Bytes c = {'K', 'W', 'R', 'S', 'X', 'V', 'Q', '2', '0', '0', '3', '0'};
        c.resize(40, 0);
        c[31] = 0x1A;
        c[32] = uint8_t(count >> 8);
        c[33] = uint8_t(count);
        const uint8_t entry[40] = {'x', '_', 's', 't', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x05};
        c.insert(c.end(), entry, entry + 40);  // offset 40, length 5
        c.resize(size, 0);
        return c;
    };
    struct Case {
        uint16_t count;
        size_t size;
        bool found;
    };
    // The count is a 16-bit number: 0x0101 entries need 40 + 40 x 257 bytes.
    const Case cases[] = {{1, 80, true},         {1, 79, false},        {2, 80, false},
                          {2, 119, false},       {2, 120, true},        {0x0101, 80, false},
                          {0x0101, 10319, false}, {0x0101, 10320, true}, {0xFFFF, 2621439, false},
                          {0xFFFF, 2621440, true}};
    for (const Case& k : cases) {
        Bytes out;
        EXPECT_EQ(extract(container(k.count, k.size), "x_std", out), k.found) << int(k.count) << " " << k.size;
        if (k.found) { EXPECT_EQ(out, (Bytes{'x', '_', 's', 't', 'd'})); }
    }
}

TEST(Container, OffsetAndLengthDoNotWrap) {
    Bytes c = simple_container(), out;
    // Entry 0: offset 0xFFFFFFFF, length 2: the 32-bit sum would wrap to 1.
    c[40 + 32] = c[40 + 33] = c[40 + 34] = c[40 + 35] = 0xFF;
    c[40 + 36] = c[40 + 37] = c[40 + 38] = 0;
    c[40 + 39] = 2;
    EXPECT_FALSE(extract(c, "x_std", out));
}

TEST(Container, FillFailsWhenResultIsSmallerThanEntry) {
    Bytes c = simple_container();
    xvq_buffer in{uint32_t(c.size()), c.data()};
    uint8_t small[4] = {0, 0, 0, 0};
    xvq_buffer r{4, small};
    EXPECT_EQ(xvq_extract_table(&in, &r, "x_std"), 0);
    EXPECT_EQ(small[0], 0);
}

TEST(Container, MissingArgumentsFail) {
    Bytes c = simple_container();
    xvq_buffer in{uint32_t(c.size()), c.data()};
    xvq_buffer r{0, nullptr};
    EXPECT_EQ(xvq_extract_table(nullptr, &r, "x_std"), 0);
    EXPECT_EQ(xvq_extract_table(&in, nullptr, "x_std"), 0);
    EXPECT_EQ(xvq_extract_table(&in, &r, nullptr), 0);
    xvq_buffer empty{0, c.data()};
    EXPECT_EQ(xvq_extract_table(&empty, &r, "x_std"), 0);
}

// ---------------------------------------------------------------------------
// csc2

zr::Csc2Table ramp_table(int outputs, uint8_t layout = 0) {
    zr::Csc2Table t;
    t.outputs = outputs;
    t.layout = layout;
    t.axis = zr::csc2_even_axis();
    t.trailer = {0xA1, 0xB2, 0xC3, 0xD4};
    t.class_char = '3';
    const size_t runs = layout ? 8 : size_t(outputs);
    t.nodes.resize(runs * 4096);
    for (size_t c = 0; c < runs; ++c)
        for (size_t i = 0; i < 4096; ++i) t.nodes[c * 4096 + i] = uint16_t((i * (c + 3) * 7 + c * 100) % 4096);
    return t;
}

size_t node_at(size_t block, size_t plane, size_t half, size_t cell) {
    return 16 + 65760 * block + 0x60 + 16384 * plane + 4 * cell + 2 * half;
}

TEST(Csc2, SixOutputsGiveOneBlockWithHeaderKnotsSlopesAndNodes) {
    zr::Csc2Table t = ramp_table(6);
    Bytes c = zr::write_table_container({{"x_std", zr::write_csc2(t)}}), out;
    ASSERT_TRUE(extract(c, "x_std", out));
    ASSERT_EQ(out.size(), 65776u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], '3');
    EXPECT_EQ(be32(out, 4), 65776u);
    EXPECT_EQ(be32(out, 8), 1u);
    const size_t b = 16;
    EXPECT_EQ(be32(out, b + 0x00), 0x12u);
    EXPECT_EQ(be32(out, b + 0x04), 0xA1B2C3D4u);
    EXPECT_EQ(be32(out, b + 0x08), 0x000100E0u);
    EXPECT_EQ(be32(out, b + 0x10), 1u);
    EXPECT_EQ(be32(out, b + 0x14), 1u);
    EXPECT_EQ(be32(out, b + 0x18), 0xC8000000u);
    EXPECT_EQ(be32(out, b + 0x1C), 0x05A00000u);
    EXPECT_EQ(be32(out, b + 0x20), 0x8000FFFFu);
    EXPECT_EQ(be32(out, b + 0x24), 0x8000FFFFu);
    EXPECT_EQ(be32(out, b + 0x34), 0x8000FFFFu);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(be32(out, b + 0x10060 + 4 * i), uint32_t(273 * i));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(be32(out, b + 0x100A0 + 4 * i), uint32_t(7682 | 0x10000));  // round(2097152/273)
    for (size_t ch = 0; ch < 6; ++ch)
        for (size_t cell : {size_t(0), size_t(1), size_t(273), size_t(4095)})
            EXPECT_EQ(be16(out, node_at(0, ch / 2, ch % 2, cell)), t.nodes[ch * 4096 + cell]) << ch << " " << cell;
    // Plane 3 stays zero.
    for (size_t cell = 0; cell < 4096; cell += 97) EXPECT_EQ(be32(out, node_at(0, 3, 0, cell)), 0u);
}

TEST(Csc2, SevenOutputsPutChannelSixIntoTheSecondBlock) {
    zr::Csc2Table t = ramp_table(7);
    Bytes c = zr::write_table_container({{"x", zr::write_csc2(t)}}), out;
    ASSERT_TRUE(extract(c, "x", out));
    ASSERT_EQ(out.size(), 16u + 2 * 65760u);
    EXPECT_EQ(be32(out, 8), 2u);
    EXPECT_EQ(be32(out, 16 + 65760 + 0x14), 2u);  // block number
    EXPECT_EQ(be16(out, node_at(1, 0, 0, 100)), t.nodes[6 * 4096 + 100]);
    EXPECT_EQ(be16(out, node_at(1, 0, 1, 100)), 0);
}

TEST(Csc2, LayoutFlagPutsEightRunsIntoTheFirstBlock) {
    zr::Csc2Table t = ramp_table(9, 1);
    Bytes c = zr::write_table_container({{"x", zr::write_csc2(t)}}), out;
    ASSERT_TRUE(extract(c, "x", out));
    ASSERT_EQ(out.size(), 16u + 2 * 65760u);
    EXPECT_EQ(be32(out, 16 + 0x1C), 0x27000002u);
    EXPECT_EQ(be16(out, node_at(0, 3, 1, 77)), t.nodes[7 * 4096 + 77]);
    for (size_t cell = 0; cell < 4096; cell += 31) EXPECT_EQ(be32(out, node_at(1, 0, 0, cell)), 0u);
}

// A stream assembled by hand, bit by bit, independent of the writer.
TEST(Csc2, HandAssembledStreamDecodes) {
    // Each of four runs: first value 0xABC (12 bits), then node 1: "01" + 0x85
    // (+5), node 2: "001" + 0x005 (5 - 384 = -379), node 3: "001" + 0x1FF
    // (511 - 128 = +383), node 4: "000" + 0x1000 + 7 (+7), then "1" for the rest.
    std::string bits;
    auto put = [&](uint32_t v, int n) { for (int i = n - 1; i >= 0; --i) bits += ((v >> i) & 1) ? '1' : '0'; };
    for (int run = 0; run < 4; ++run) {
        put(0xABC, 12);
        put(0b01, 2); put(0x85, 8);
        put(0b001, 3); put(0x005, 9);
        put(0b001, 3); put(0x1FF, 9);
        put(0b000, 3); put(0x1007, 13);
        for (int i = 5; i < 4096; ++i) put(1, 1);
    }
    while (bits.size() % 32) bits += '0';
    Bytes e = {'c', 's', 'c', '2', '0', '0', '1', '2', 3, 4, 16, 8};
    for (int in = 0; in < 3; ++in)
        for (int i = 0; i < 16; ++i) { uint16_t v = uint16_t(4369 * i); e.push_back(uint8_t(v >> 8)); e.push_back(uint8_t(v)); }
    for (size_t i = 0; i < bits.size(); i += 8) e.push_back(uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2)));
    for (int b : {1, 2, 3, 4, int('0'), 0}) e.push_back(uint8_t(b));
    Bytes c = zr::write_table_container({{"x", e}}), out;
    ASSERT_TRUE(extract(c, "x", out));
    const uint16_t want[6] = {2748, 2748 + 5, 2748 + 5 - 379, 2748 + 5 - 379 + 383, 2757 + 7, 2764};
    for (int run = 0; run < 4; ++run)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(be16(out, node_at(0, run / 2, run % 2, size_t(i))), want[i]) << run << i;
    EXPECT_EQ(be16(out, node_at(0, 1, 1, 4095)), 2764);
    EXPECT_EQ(be32(out, 16 + 4), 0x01020304u);
}

TEST(Csc2, AllOnesAfterTheFirstValueFillTheChannel) {
    zr::Csc2Table t = ramp_table(4);
    for (size_t i = 0; i < t.nodes.size(); ++i) t.nodes[i] = uint16_t(0x123 + i / 4096);
    Bytes c = zr::write_table_container({{"x", zr::write_csc2(t)}}), out;
    ASSERT_TRUE(extract(c, "x", out));
    for (size_t cell = 0; cell < 4096; cell += 111) EXPECT_EQ(be16(out, node_at(0, 1, 1, cell)), 0x126);
}

TEST(Csc2, KnotSpacingLimits) {
    struct Case {
        int spacing;  // on the 0..4095 knot scale, between knots 0 and 1
        bool ok;
    };
    for (const Case& k : {Case{65, true}, Case{64, false}, Case{1024, true}, Case{1025, false}}) {
        zr::Csc2Table t = ramp_table(4);
        // Knot 1 at `spacing`, the rest spread evenly to 4095 (axis on the same scale).
        t.axis[0] = 0;
        t.axis[1] = uint16_t(k.spacing);
        for (int i = 2; i < 16; ++i) t.axis[size_t(i)] = uint16_t(k.spacing + (4095 - k.spacing) * (i - 1) / 14);
        Bytes c = zr::write_table_container({{"x", zr::write_csc2(t)}}), out;
        xvq_buffer in{uint32_t(c.size()), c.data()}, r{0, nullptr};
        EXPECT_EQ(xvq_extract_table(&in, &r, "x"), k.ok ? 1 : 0) << k.spacing;  // the size query already decides
        if (k.ok) {
            ASSERT_TRUE(extract(c, "x", out));
            EXPECT_EQ(be32(out, 16 + 0x10064), uint32_t(k.spacing));
        }
    }
}

// Knots and slope words of every spacing class: spacings 65 to 128 (class 3),
// 129 to 256 (2), 257 to 512 (1) and 513 to 1024 (0), at both ends of each
// class and with quotients that round up and down, on axes whose last value
// is not 4095.
TEST(Csc2, SlopeWordsOfEverySpacingClass) {
    const int axes[2][15] = {{65, 128, 129, 256, 257, 512, 513, 1024, 100, 150, 200, 300, 331, 65, 65},
                             {700, 300, 150, 100, 66, 600, 400, 200, 70, 1000, 109, 100, 100, 100, 100}};
    for (const auto& spacings : axes) {
        zr::Csc2Table t = ramp_table(4);
        // Axis values on a scale of 65000: knot = trunc(a / 65000 x 4095).
        uint32_t knot_target = 0;
        t.axis[0] = 0;
        for (int i = 0; i < 15; ++i) {
            knot_target += uint32_t(spacings[i]);
            t.axis[size_t(i) + 1] = uint16_t(std::ceil(knot_target * 65000.0 / 4095));
        }
        ASSERT_EQ(t.axis[15], 65000);
        uint32_t knots[16];
        for (int i = 0; i < 16; ++i) knots[i] = uint32_t(std::trunc(double(t.axis[size_t(i)]) / 65000.0 * 4095));
        Bytes c = zr::write_table_container({{"x", zr::write_csc2(t)}}), out;
        ASSERT_TRUE(extract(c, "x", out));
        for (int i = 0; i < 16; ++i) EXPECT_EQ(be32(out, 16 + 0x10060 + 4 * size_t(i)), knots[i]) << i;
        for (int i = 0; i < 15; ++i) {
            const uint32_t d = knots[i + 1] - knots[i];
            EXPECT_EQ(d, uint32_t(spacings[i])) << i;
            uint32_t want;
            if (d <= 128) want = uint32_t(std::trunc(524288.0 / d + 0.5)) | 0x30000;
            else if (d <= 256) want = uint32_t(std::trunc(1048576.0 / d + 0.5)) | 0x20000;
            else if (d <= 512) want = uint32_t(std::trunc(2097152.0 / d + 0.5)) | 0x10000;
            else want = uint32_t(std::trunc(4194304.0 / d + 0.5));
            EXPECT_EQ(be32(out, 16 + 0x100A0 + 4 * size_t(i)), want) << "interval " << i << " spacing " << d;
        }
    }
}

TEST(Csc2, FieldRulesFailOnTheQuery) {
    struct Case {
        const char* what;
        size_t at;  // from the entry start; SIZE_MAX-1: class byte, SIZE_MAX: axis 15 zero
        uint8_t value;
    };
    const Case cases[] = {{"version", 7, '3'}, {"inputs", 8, 4},   {"outputs 3", 9, 3}, {"outputs 13", 9, 13},
                          {"grid 15", 10, 15}, {"grid 17", 10, 17}, {"coding 4", 11, 4}};
    for (const auto& k : cases) {
        Bytes e = zr::write_csc2(ramp_table(4));
        e[k.at] = k.value;
        Bytes c = zr::write_table_container({{"x", e}});
        xvq_buffer in{uint32_t(c.size()), c.data()}, r{0, nullptr};
        EXPECT_EQ(xvq_extract_table(&in, &r, "x"), 0) << k.what;
    }
    Bytes e = zr::write_csc2(ramp_table(4));
    e[e.size() - 2] = '7';
    Bytes c = zr::write_table_container({{"x", e}});
    xvq_buffer in{uint32_t(c.size()), c.data()}, r{0, nullptr};
    EXPECT_EQ(xvq_extract_table(&in, &r, "x"), 0) << "class 7";
    Bytes zero_axis = zr::write_csc2(ramp_table(4));
    zero_axis[12 + 30] = zero_axis[12 + 31] = 0;
    c = zr::write_table_container({{"x", zero_axis}});
    in = {uint32_t(c.size()), c.data()};
    EXPECT_EQ(xvq_extract_table(&in, &r, "x"), 0) << "last axis value 0";
}

TEST(Csc2, ShortEntriesAndStreamsFailOnTheQuery) {
    Bytes full = zr::write_csc2(ramp_table(4));
    for (size_t len : {size_t(5), size_t(12), size_t(13), size_t(60), size_t(116), size_t(200), full.size() - 40}) {
        Bytes e(full.begin(), full.begin() + long(len));
        // Keep a valid tail so only the length is wrong.
        if (len > 20) { e[len - 2] = '0'; e[len - 1] = 0; }
        Bytes c = zr::write_table_container({{"x", e}});
        xvq_buffer in{uint32_t(c.size()), c.data()}, r{0, nullptr};
        EXPECT_EQ(xvq_extract_table(&in, &r, "x"), 0) << len;
    }
}

TEST(Csc2, FillIntoASmallerResultFails) {
    Bytes c = zr::write_table_container({{"x", zr::write_csc2(ramp_table(4))}});
    xvq_buffer in{uint32_t(c.size()), c.data()};
    Bytes buf(65775, 0);
    xvq_buffer r{uint32_t(buf.size()), buf.data()};
    EXPECT_EQ(xvq_extract_table(&in, &r, "x"), 0);
}

}  // namespace
