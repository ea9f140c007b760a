// Hint-table builder: header rules, block layout, tint-plane factors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "byte_edits.h"
#include "hint_writer.h"
#include "csc2_writer.h"
#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint16_t be16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }
uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
size_t grey_node(size_t channel, size_t j) {
    const size_t block = channel / 6, plane = (channel % 6) / 2, half = (channel % 6) % 2;
    return 16 + 65760 * block + 0x60 + 16384 * plane + 4 * (j * 273) + 2 * half;
}

zr::HintSource source(int channels, int coding = 1) {
    zr::HintSource s;
    s.channels = channels;
    s.coding = coding;
    s.class_char = '2';
    s.word = {0x11, 0x22, 0x33, 0x44};
    s.axis = zr::csc2_even_axis();
    for (int c = 0; c < channels; ++c)
        for (int j = 0; j < 16; ++j) s.samples.push_back(uint16_t(coding == 3 ? j * 17 : (j * 4096 + c * 16) & 0xFFFF));
    // Vertex k of channel c: 1 + (k + 1) / 16 + c / 64, as value x 2^20.
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < channels; ++c) s.factors.push_back(uint32_t((1.0 + (k + 1) / 16.0 + c / 64.0) * 1048576));
    return s;
}

int build(const Bytes& src, int8_t tx, int8_t ty, Bytes& out, long extra = 0) {
    xvq_buffer in{uint32_t(src.size()), const_cast<uint8_t*>(src.data())}, r{0, nullptr};
    if (xvq_make_hint_table(&in, &r, tx, ty) != 1) return 0;
    out.assign(size_t(long(r.size) + extra), 0xEE);
    r = {uint32_t(out.size()), out.data()};
    return xvq_make_hint_table(&in, &r, tx, ty);
}

TEST(HintTable, SixChannelsOneBlockAndNeutralTintKeepsTheSamples) {
    zr::HintSource s = source(6);
    Bytes out;
    ASSERT_EQ(build(zr::write_hint_source(s), 0, 0, out), 1);
    ASSERT_EQ(out.size(), 65776u);
    EXPECT_EQ(out[1], '2');
    EXPECT_EQ(be32(out, 4), 65776u);
    EXPECT_EQ(be32(out, 8), 1u);
    EXPECT_EQ(be32(out, 16 + 4), 0x11223344u);
    EXPECT_EQ(be32(out, 16 + 0x1C), 0x05A00000u);
    EXPECT_EQ(be32(out, 16 + 0x10060 + 4 * 15), 4095u);
    for (size_t c = 0; c < 6; ++c)
        for (size_t j = 0; j < 16; ++j) {
            uint32_t v = s.samples[c * 16 + j];
            EXPECT_EQ(be16(out, grey_node(c, j)), v > 4095 ? 4095 : v) << c << " " << j;
        }
    EXPECT_EQ(be16(out, grey_node(0, 0) + 4), 0);  // off the grey axis
}

TEST(HintTable, SevenChannelsPutChannelSixIntoBlockTwo) {
    zr::HintSource s = source(7);
    Bytes out;
    ASSERT_EQ(build(zr::write_hint_source(s), 0, 0, out), 1);
    ASSERT_EQ(out.size(), 16u + 2 * 65760);
    EXPECT_EQ(be16(out, grey_node(6, 0)), s.samples[6 * 16]);
    EXPECT_EQ(be16(out, 16 + 65760 + 0x60 + 4 * 273 * 0), s.samples[6 * 16]);
}

TEST(HintTable, TintPositionsTakeTheirVertexFactors) {
    struct Case {
        int8_t tx, ty;
        double vertex_factor;  // factor of channel 0
    };
    auto v = [](int k) { return 1.0 + (k + 1) / 16.0; };
    const double v10 = v(0) + (v(1) - v(0)) * 0.64;
    const Case cases[] = {{-100, 40, v(0)}, {100, -40, v(7)}, {-36, 40, v10}, {100, 0, v(4)}, {-36, 0, v(8)}};
    zr::HintSource s = source(2);
    for (auto& x : s.samples) x = 0x0800;  // 2048: factor x 2048 stays below 4095
    for (const auto& k : cases) {
        Bytes out;
        ASSERT_EQ(build(zr::write_hint_source(s), k.tx, k.ty, out), 1);
        EXPECT_EQ(be16(out, grey_node(0, 5)), uint16_t(std::min(4095.0, 2048 * k.vertex_factor))) << int(k.tx) << "," << int(k.ty);
    }
}

// The channel factor over the tint plane, modelled from the vertex and
// sector tables: vertex values, the sector of a point, and the linear
// interpolation over the sector's triangle.
double factor_model(const double rows[10], int tx, int ty) {
    double v[15];
    for (int k = 0; k < 10; ++k) v[k] = rows[k];
    v[10] = v[0] + (v[1] - v[0]) * 0.01 * 64;
    v[11] = v[1] + (v[2] - v[1]) * 0.01 * 36;
    v[12] = v[5] + (v[6] - v[5]) * 0.01 * 64;
    v[13] = v[6] + (v[7] - v[6]) * 0.01 * 36;
    v[14] = 1.0;
    struct Sector {
        double x0, y0, x1, y1;
        int i0, i1, i2;
    };
    static const Sector sectors[16] = {
        {-100, 0, -36, 40, 3, 8, 0}, {-100, 40, -36, 0, 0, 10, 8}, {-36, 40, 0, 0, 10, 1, 8},
        {-36, 0, 0, 40, 8, 14, 1},   {0, 0, 36, 40, 14, 9, 1},     {0, 40, 36, 0, 1, 11, 9},
        {36, 40, 100, 0, 11, 2, 9},  {36, 0, 100, 40, 9, 4, 2},    {-100, 0, -36, -40, 3, 8, 5},
        {-100, -40, -36, 0, 5, 12, 8}, {-36, -40, 0, 0, 12, 6, 8}, {-36, 0, 0, -40, 8, 14, 6},
        {0, 0, 36, -40, 14, 9, 6},   {0, -40, 36, 0, 6, 13, 9},    {36, -40, 100, 0, 13, 7, 9},
        {36, 0, 100, -40, 9, 4, 7}};
    const double x = tx, y = ty;
    // The column of the point, the line of that column, and which side of it.
    int column = tx < -36 ? 0 : tx < 0 ? 1 : tx < 36 ? 2 : 3;
    double line;
    if (ty > 0) {
        const double lines[4] = {40 - (x + 100) * 0.625, (x + 36) * 1.1111111111111112, 40 - x * 1.1111111111111112,
                                 (x - 36) * 0.625};
        line = lines[column];
    } else {
        const double lines[4] = {(x + 100) * 0.625 - 40, (x + 36) * -1.1111111111111112, x * 1.1111111111111112 - 40,
                                 (x - 36) * -0.625};
        line = lines[column];
    }
    const bool below = y - line < 0;
    // Per column: the sector below the line and the one on or above it.
    static const int upper_half[4][2] = {{0, 1}, {3, 2}, {4, 5}, {7, 6}};
    static const int lower_half[4][2] = {{9, 8}, {10, 11}, {13, 12}, {14, 15}};
    const int sector = ty > 0 ? upper_half[column][below ? 0 : 1] : lower_half[column][below ? 0 : 1];
    const Sector& S = sectors[sector];
    const double e = (x - S.x0) / (S.x1 - S.x0);
    const double f = v[S.i0] + e * (v[S.i1] - v[S.i0]);
    double h, l;
    if (sector % 2 == 0) {
        h = v[S.i2] + e * (v[S.i1] - v[S.i2]);
        l = S.y1 + e * (S.y0 - S.y1);
    } else {
        h = v[S.i0] + e * (v[S.i2] - v[S.i0]);
        l = S.y0 + e * (S.y1 - S.y0);
    }
    if (l - S.y0 == 0) return sector % 2 == 0 ? v[S.i1] : v[S.i0];
    return f + (y - S.y0) / (l - S.y0) * (h - f);
}

// Grey-axis nodes at every tint position against the model: every sector,
// the points next to each diagonal on both sides (where a line misplaced by
// a fraction of a unit puts a point into the wrong triangle), the lines and
// axes between the sectors, and the corners.
TEST(HintTable, FactorsOfEverySector) {
    zr::HintSource s = source(3);
    double rows[3][10];
    s.factors.clear();
    for (int k = 0; k < 10; ++k)
        for (int c = 0; c < 3; ++c) {
            rows[c][k] = 0.55 + ((k * 7 + c * 3) % 10) * 0.11;  // 0.55 to 1.54, no two neighbours alike
            s.factors.push_back(uint32_t(rows[c][k] * 1048576));
            rows[c][k] = s.factors.back() / 1048576.0;
        }
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 16; ++j) s.samples[size_t(c) * 16 + size_t(j)] = uint16_t(1000 + 97 * j + 31 * c);
    const Bytes src = zr::write_hint_source(s);
    Bytes out;
    for (int tx = -100; tx <= 100; ++tx)
        for (int ty = -40; ty <= 40; ++ty) {
            ASSERT_EQ(build(src, int8_t(tx), int8_t(ty), out), 1);
            for (int c = 0; c < 3; ++c) {
                const double f = factor_model(rows[c], tx, ty);
                for (int j = 0; j < 16; ++j) {
                    const double v = std::trunc(std::min(4095.0, s.samples[size_t(c) * 16 + size_t(j)] * f));
                    ASSERT_EQ(be16(out, grey_node(size_t(c), size_t(j))), uint16_t(v))
                        << "tint " << tx << "," << ty << " channel " << c << " node " << j;
                }
            }
        }
}

TEST(HintTable, SampleCodings) {
    struct Case {
        int coding;
        uint16_t stored;
        uint16_t node;
    };
    const Case cases[] = {{0, 0xABCD, 0xABC}, {1, 65535, 4095}, {1, 0x0123, 0x123}, {2, 0x0155, 0x0554 | 0x01}, {3, 0xAB, 0xABA}};
    for (const auto& k : cases) {
        zr::HintSource s = source(1, k.coding);
        s.samples[3] = k.stored;
        Bytes out;
        ASSERT_EQ(build(zr::write_hint_source(s), 0, 0, out), 1) << k.coding;
        EXPECT_EQ(be16(out, grey_node(0, 3)), k.node) << k.coding;
    }
}

TEST(HintTable, HeaderRulesAndArguments) {
    imaging_test::expect_byte_edits(zr::write_hint_source(source(4)),
                                    {
                                        {"magic", 0, 'n', false},
                                        {"version 0011", 7, '1', false},
                                        {"version 0000", 6, '0', true},
                                        {"grid 15", 9, 15, false},
                                        {"coding 4", 10, 4, false},
                                        {"class 7", 15, '7', false},
                                    },
                                    [](const Bytes& src) {
                                        Bytes out;
                                        return build(src, 0, 0, out) == 1;
                                    });
    Bytes src = zr::write_hint_source(source(4)), out;
    Bytes thirteen = src;
    thirteen[8] = 13;
    EXPECT_EQ(build(thirteen, 0, 0, out), 0);
    EXPECT_EQ(build(src, 101, 0, out), 0);
    EXPECT_EQ(build(src, 0, -41, out), 0);
    EXPECT_EQ(build(src, 0, 0, out, 1), 0);  // result one byte larger
    EXPECT_EQ(build(src, 0, 0, out, -1), 0);
    xvq_buffer in{uint32_t(src.size()), src.data()}, r{0, nullptr};
    EXPECT_EQ(xvq_make_hint_table(&in, nullptr, 0, 0), 0);
    xvq_buffer empty{0, src.data()};
    EXPECT_EQ(xvq_make_hint_table(&empty, &r, 0, 0), 0);
}

TEST(HintTable, SamplesAndFactorRowsMustLieInsideTheSource) {
    Bytes src = zr::write_hint_source(source(4)), out;
    for (size_t cut : {size_t(1), size_t(40), size_t(4 * 40), size_t(4 * 40 + 64)}) {
        Bytes shorter(src.begin(), src.end() - long(cut));
        EXPECT_EQ(build(shorter, 0, 0, out), 0) << cut;
    }
    Bytes zero_axis = src;
    zero_axis[20 + 30] = zero_axis[20 + 31] = 0;
    EXPECT_EQ(build(zero_axis, 0, 0, out), 0);
}

}  // namespace
