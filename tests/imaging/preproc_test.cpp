// Grey-toning and colour-adjust preprocessors: sizes, curves, formats, and
// every row path against per-pixel calls.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Block {
    std::vector<uint8_t> mem;
    void* at(size_t misalign = 0) { return mem.data() + misalign; }
};

// A user gamma curve of 4096 points, 65535 x (i / 4095) ^ exponent.
std::vector<uint16_t> power_curve(double exponent) {
    std::vector<uint16_t> curve(4096);
    for (size_t i = 0; i < 4096; ++i) curve[i] = uint16_t(65535 * std::pow(i / 4095.0, exponent));
    return curve;
}

// ---------------------------------------------------------------------------
// Grey-toning

xvq2_preproc_params grey_params(uint32_t flags = 0) {
    xvq2_preproc_params p{};
    p.flags = flags;
    return p;
}

bool make_grey(xvq2_preproc_params p, Block& b, size_t misalign = 0, uint8_t fill = 0xCD) {
    uint32_t size = xvq2_create_preproc(p);
    if (!size) return false;
    b.mem.assign(size + misalign, fill);
    p.block = b.at(misalign);
    return xvq2_create_preproc(p) == size;
}

TEST(GreyPreproc, SizeGrowsByOneTablePerStage) {
    const uint32_t none = xvq2_create_preproc(grey_params());
    ASSERT_NE(none, 0u);
    auto with = [](auto set, uint32_t flags = 0) { xvq2_preproc_params p = grey_params(flags); set(p); return xvq2_create_preproc(p); };
    EXPECT_EQ(with([](auto& p) { p.brightness = 5; }), none + 2048 + 7);
    EXPECT_EQ(with([](auto& p) { p.brightness = 5; }, 4), none + 32768 + 7);
    EXPECT_EQ(with([](auto& p) { p.tint_y = 3; }), none + 3 * (2048 + 7));  // tint_x 0 with tint_y set is a tint
    EXPECT_EQ(with([](auto& p) { p.contrast = 1; p.highlight = -1; p.shadow = 1; }), none + 3 * (2048 + 7));
    EXPECT_EQ(with([](auto& p) { p.reserved = 127; }), none);
    const uint16_t curve[4096] = {};
    xvq_gamma_tables no_grey{nullptr, curve, curve, curve};
    EXPECT_EQ(with([&](auto& p) { p.gamma = &no_grey; }), none);
    xvq_gamma_tables grey{curve, nullptr, nullptr, nullptr};
    EXPECT_EQ(with([&](auto& p) { p.gamma = &grey; }), none + 2048 + 7);
}

TEST(GreyPreproc, ParameterRanges) {
    struct Case {
        int8_t xvq2_preproc_params::*field;
        int8_t bad, good;
    };
    const Case cases[] = {{&xvq2_preproc_params::contrast, 31, 30},   {&xvq2_preproc_params::contrast, -31, -30},
                          {&xvq2_preproc_params::brightness, 31, 30}, {&xvq2_preproc_params::highlight, -31, -30},
                          {&xvq2_preproc_params::shadow, 31, 30},     {&xvq2_preproc_params::tint_x, 101, 100},
                          {&xvq2_preproc_params::tint_y, -41, -40}};
    for (const auto& k : cases) {
        xvq2_preproc_params p = grey_params();
        p.*k.field = k.bad;
        EXPECT_EQ(xvq2_create_preproc(p), 0u);
        Block b(Block{std::vector<uint8_t>(1 << 20)});
        p.block = b.at();
        EXPECT_EQ(xvq2_create_preproc(p), 0u);
        p.block = nullptr;
        p.*k.field = k.good;
        EXPECT_NE(xvq2_create_preproc(p), 0u);
    }
}

TEST(GreyPreproc, NoStagesGiveTheScaledLuminance) {
    Block b;
    ASSERT_TRUE(make_grey(grey_params(), b, 3));  // alignment of the block does not matter
    uint8_t src[9] = {255, 255, 255, 0, 0, 0, 10, 200, 30}, dst[9];
    xvq2_xform_preproc(b.at(3), src, 3, dst);
    EXPECT_EQ(dst[0], 255);  // luminance 1020 of 1023
    EXPECT_EQ(dst[3], 0);
    const uint32_t L = (4915 * 10 + 9831 * 200 + 1638 * 30) >> 12;
    EXPECT_EQ(dst[6], L >> 2);
    EXPECT_EQ(dst[7], L >> 2);
}

TEST(GreyPreproc, CurvesMatchTheirFormulas) {
    // 16-bit grey input at 10-bit precision reaches every table entry: L = g >> 6.
    struct Case {
        const char* what;
        void (*set)(xvq2_preproc_params&);
        double (*curve)(double);
    };
    const Case cases[] = {
        {"brightness 30", [](auto& p) { p.brightness = 30; }, [](double x) { return std::pow(x, 1 / 1.6); }},
        {"brightness -30", [](auto& p) { p.brightness = -30; }, [](double x) { return std::pow(x, 1.6); }},
        {"contrast 30", [](auto& p) { p.contrast = 30; },
         [](double x) { return x <= 0.5 ? 0.5 * std::pow(2 * x, 1.6) : 1 - 0.5 * std::pow(2 * (1 - x), 1.6); }},
    };
    for (const auto& k : cases) {
        xvq2_preproc_params p = grey_params(0x03);  // 16-bit in and out, 10-bit precision
        k.set(p);
        Block b;
        ASSERT_TRUE(make_grey(p, b));
        xvq2_set_preproc_format(b.at(), 10);
        for (uint32_t L = 0; L < 1024; L += 31) {
            uint16_t g = uint16_t(L << 6 | 63), in[3] = {g, g, g}, out = 0;
            xvq2_xform_preproc(b.at(), in, 1, &out);
            uint32_t v = uint32_t(std::trunc(k.curve(L / 1023.0) * 1023 + 0.5));
            EXPECT_EQ(out, uint16_t((v << 6) | (v >> 4))) << k.what << " L " << L;
        }
    }
}

TEST(GreyPreproc, HighlightAndShadowOnlyBendTheirEnds) {
    for (int8_t a : {30, -30}) {
        xvq2_preproc_params p = grey_params(0x03);
        p.highlight = a;
        p.shadow = a;
        Block b;
        ASSERT_TRUE(make_grey(p, b));
        xvq2_set_preproc_format(b.at(), 10);
        int bent_hi = 0, bent_lo = 0;
        for (uint32_t L = 0; L < 1024; ++L) {
            uint16_t g = uint16_t(L << 6 | 63), in[3] = {g, g, g}, out = 0;
            xvq2_xform_preproc(b.at(), in, 1, &out);
            const uint32_t v = out >> 6;
            const double x = L / 1023.0;
            if (x >= 0.25 && x <= 0.75) { EXPECT_EQ(v, L) << int(a); }
            if (x > 0.8 && x < 0.95) bent_hi += a > 0 ? v > L : v < L;
            if (x > 0.05 && x < 0.2) bent_lo += a > 0 ? v > L : v < L;
        }
        EXPECT_GT(bent_hi, 100) << int(a);
        EXPECT_GT(bent_lo, 100) << int(a);
    }
}

TEST(GreyPreproc, FormatsAndInversion) {
    Block b;
    ASSERT_TRUE(make_grey(grey_params(0x10), b));
    // Format 12 reads B, G, R, x and writes one inverted sample.
    xvq2_set_preproc_format(b.at(), 12);
    uint8_t src[8] = {255, 255, 255, 0, 0, 0, 0, 9}, dst[2] = {1, 1};
    xvq2_xform_preproc(b.at(), src, 2, dst);
    EXPECT_EQ(dst[0], 0);
    EXPECT_EQ(dst[1], 255);
    // Format 2 writes three of four samples; inversion is for grey formats only.
    xvq2_set_preproc_format(b.at(), 2);
    uint8_t out4[4] = {5, 5, 5, 42};
    xvq2_xform_preproc(b.at(), src, 1, out4);
    EXPECT_EQ(Bytes(out4, out4 + 4), (Bytes{255, 255, 255, 42}));
    // Count 0 writes nothing.
    EXPECT_EQ(xvq2_xform_preproc(b.at(), src, 0, out4), 1);
    EXPECT_EQ(out4[3], 42);
}

TEST(GreyPreproc, EqualLuminanceGivesEqualOutputAndBitThreeChangesNothing) {
    xvq2_preproc_params p = grey_params(0x00);
    p.tint_x = 50;
    p.tint_y = -20;
    p.brightness = 10;
    Block a, c;
    ASSERT_TRUE(make_grey(p, a));
    p.flags = 0x08;
    ASSERT_TRUE(make_grey(p, c));
    // Two colours of the same luminance: 4915 x 1 = 1638 x 3 (+0 elsewhere).
    uint8_t src[6] = {3, 0, 0, 0, 0, 9}, d1[6], d2[6];
    xvq2_xform_preproc(a.at(), src, 2, d1);
    xvq2_xform_preproc(c.at(), src, 2, d2);
    EXPECT_EQ(Bytes(d1, d1 + 3), Bytes(d1 + 3, d1 + 6));
    EXPECT_EQ(Bytes(d1, d1 + 6), Bytes(d2, d2 + 6));
}

TEST(GreyPreproc, RowsMatchPerPixelCalls) {
    std::mt19937 rng(5);
    const uint32_t formats[] = {0, 1, 2, 3, 7, 10, 11, 12, 13, 20};
    for (int round = 0; round < 40; ++round) {
        xvq2_preproc_params p = grey_params(rng() & 0x1F);
        p.tint_x = int8_t(int(rng() % 201) - 100);
        p.tint_y = int8_t(int(rng() % 81) - 40);
        p.contrast = int8_t(int(rng() % 61) - 30);
        p.brightness = int8_t(int(rng() % 61) - 30);
        p.highlight = int8_t(int(rng() % 61) - 30);
        p.shadow = int8_t(int(rng() % 61) - 30);
        const std::vector<uint16_t> curve = power_curve(0.8);
        xvq_gamma_tables g{curve.data(), nullptr, nullptr, nullptr};
        if (round % 2) p.gamma = &g;
        const uint32_t format = formats[round % 10];
        Block row, one;
        ASSERT_TRUE(make_grey(p, row));
        ASSERT_TRUE(make_grey(p, one, 5));
        xvq2_set_preproc_format(row.at(), format);
        xvq2_set_preproc_format(one.at(5), format);
        const bool in16 = p.flags & 1, out16 = p.flags & 2;
        const int stride = (format == 2 || format == 3 || format == 12 || format == 13) ? 4 : 3;
        const int ostride = format >= 10 && format <= 13 ? 1 : stride;
        const uint32_t count = 3000;
        Bytes src(size_t(count) * stride * (in16 ? 2 : 1));
        for (size_t i = 0; i < src.size(); ++i) src[i] = (i / 30) % 3 ? uint8_t(rng()) : src[i >= 6 ? i - 6 : 0];
        Bytes got(size_t(count) * ostride * (out16 ? 2 : 1), 0x5A), want = got;
        xvq2_xform_preproc(row.at(), src.data(), count, got.data());
        const size_t ib = size_t(stride) * (in16 ? 2 : 1), ob = size_t(ostride) * (out16 ? 2 : 1);
        for (uint32_t i = 0; i < count; ++i) xvq2_xform_preproc(one.at(5), src.data() + i * ib, 1, want.data() + i * ob);
        ASSERT_EQ(got, want) << "round " << round << " flags " << p.flags << " format " << format;
    }
}

// A CAD sheet's row of `count` pixels: runs of flat colours and paper white,
// of lengths around the run copy's steps (8 and the pixel groups), single
// pixels between them.
Bytes cad_row(std::mt19937& rng, uint32_t count, int stride, bool in16) {
    const int lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 25, 40, 333};
    const size_t ps = size_t(stride) * (in16 ? 2 : 1);
    Bytes row;
    Bytes px(ps);
    while (row.size() < count * ps) {
        for (auto& v : px) v = rng() % 3 ? uint8_t(rng()) : 0xFF;
        if (rng() % 3 == 0) std::fill(px.begin(), px.end(), 0xFF);  // paper white
        const int n = lengths[rng() % 13];
        for (int k = 0; k < n; ++k) row.insert(row.end(), px.begin(), px.end());
    }
    row.resize(count * ps);
    return row;
}

// Where results have the pixels' form, chains of nine pixels A followed by
// sixteen pixels equal to A's result: a run check that read the converted
// row would take these for more of A.
template <class Convert>
void add_result_chains(Bytes& row, size_t ps, Convert convert_one) {
    for (size_t at = 0; at + 25 * ps <= row.size(); at += 200 * ps) {
        Bytes a(row.begin() + long(at), row.begin() + long(at + ps)), b = a;
        convert_one(a.data(), b.data());
        for (size_t k = 0; k < 25; ++k) std::copy((k < 9 ? a : b).begin(), (k < 9 ? a : b).end(), row.begin() + long(at + k * ps));
    }
}

// Rows with runs of equal pixels come out as the same pixels one call each,
// for long rows (the folded tables) and short ones, and the same again when a
// row is converted in place (where the results are no wider than the pixels).
TEST(GreyPreproc, RunsOfEqualPixelsMatchPerPixelCalls) {
    std::mt19937 rng(17);
    const uint32_t formats[] = {0, 1, 10, 11, 2, 12};
    for (int round = 0; round < 48; ++round) {
        xvq2_preproc_params p = grey_params(round < 24 ? (round % 2 ? 0x04 : 0) : rng() & 0x17);
        p.brightness = int8_t(int(rng() % 61) - 30);
        if (round % 3 == 0) p.brightness = 0;  // no table: the luminance alone
        if (round % 4 == 1) { p.tint_x = 30; p.tint_y = -10; }
        if (round % 5 == 2) p.contrast = 12;
        const uint32_t format = formats[round % 6];
        Block row, one;
        ASSERT_TRUE(make_grey(p, row));
        ASSERT_TRUE(make_grey(p, one));
        xvq2_set_preproc_format(row.at(), format);
        xvq2_set_preproc_format(one.at(), format);
        const bool in16 = p.flags & 1, out16 = p.flags & 2;
        const int stride = format == 2 || format == 12 ? 4 : 3;
        const int ostride = format >= 10 ? 1 : stride;
        const size_t ib = size_t(stride) * (in16 ? 2 : 1), ob = size_t(ostride) * (out16 ? 2 : 1);
        for (uint32_t count : {3001u, 700u}) {
            Bytes src = cad_row(rng, count, stride, in16);
            if (ob == ib)
                add_result_chains(src, ib, [&](const uint8_t* a, uint8_t* b) { xvq2_xform_preproc(one.at(), a, 1, b); });
            Bytes got(count * ob, 0x5A), want = got;
            xvq2_xform_preproc(row.at(), src.data(), count, got.data());
            for (uint32_t i = 0; i < count; ++i) xvq2_xform_preproc(one.at(), src.data() + i * ib, 1, want.data() + i * ob);
            ASSERT_EQ(got, want) << "flags " << p.flags << " format " << format << " count " << count;
            if (ob > ib) continue;
            // In place the samples a format leaves alone keep the row's bytes.
            Bytes in_place = src, want_in_place = src;
            xvq2_xform_preproc(row.at(), in_place.data(), count, in_place.data());
            for (uint32_t i = 0; i < count; ++i)
                xvq2_xform_preproc(one.at(), src.data() + i * ib, 1, want_in_place.data() + i * ob);
            ASSERT_EQ(in_place, want_in_place) << "in place: flags " << p.flags << " format " << format << " count " << count;
        }
    }
}

// ---------------------------------------------------------------------------
// Colour-adjust

xvq_preproc3_params colour_params(uint32_t flags = 0) {
    xvq_preproc3_params p{};
    p.flags = flags;
    return p;
}

bool make_colour(xvq_preproc3_params p, Block& b, uint8_t fill = 0xCD) {
    uint32_t size = xvq_create_preproc3(p);
    if (!size) return false;
    b.mem.assign(size, fill);
    p.block = b.at();
    uint32_t used = xvq_create_preproc3(p);
    return used != 0 && used <= size;
}

TEST(ColourPreproc, ChecksAndNullEquivalents) {
    const uint32_t none = xvq_create_preproc3(colour_params());
    ASSERT_NE(none, 0u);
    xvq_balance zero{0, 0, 0}, bad{0, 31, 0}, good{0, 30, 0};
    xvq_preproc3_params p = colour_params();
    p.balance = &zero;
    EXPECT_EQ(xvq_create_preproc3(p), none);
    p.balance = &bad;
    EXPECT_EQ(xvq_create_preproc3(p), 0u);
    p.balance = &good;
    EXPECT_EQ(xvq_create_preproc3(p), none + 3 * 2 * 256 + 7);
    xvq_gamma_tables nulls{nullptr, nullptr, nullptr, nullptr};
    p = colour_params();
    p.gamma = &nulls;
    EXPECT_EQ(xvq_create_preproc3(p), none);
    for (int8_t xvq_preproc3_params::*f : {&xvq_preproc3_params::saturation, &xvq_preproc3_params::contrast,
                                            &xvq_preproc3_params::brightness, &xvq_preproc3_params::temperature}) {
        p = colour_params();
        p.*f = 31;
        EXPECT_EQ(xvq_create_preproc3(p), 0u);
        p.*f = -30;
        EXPECT_NE(xvq_create_preproc3(p), 0u);
    }
    // Saturation alone with bit 3: no combined tables.
    p = colour_params(0x08);
    p.saturation = 10;
    EXPECT_EQ(xvq_create_preproc3(p), none + 15);
    p.brightness = 5;  // mode 1: brightness table of 16384 entries after the matrix, combined of 16384 x 3
    EXPECT_EQ(xvq_create_preproc3(p), none + 15 + 2 * 16384 + 7 + 6 * 16384 + 7);
}

TEST(ColourPreproc, NoStagesConvertOnlyTheWidth) {
    struct Case {
        uint32_t flags;
        std::vector<uint8_t> in, out;
    };
    const Case cases[] = {
        {0x00, {1, 2, 3}, {1, 2, 3}},
        {0x01, {0x34, 0x12, 0xFF, 0xAB, 0, 0}, {0x12, 0xAB, 0}},
        {0x02, {1, 2, 255}, {1, 1, 2, 2, 255, 255}},
    };
    for (const auto& k : cases) {
        Block b;
        ASSERT_TRUE(make_colour(colour_params(k.flags), b));
        Bytes out(k.out.size(), 0xEE);
        xvq_xform_preproc3(b.at(), k.in.data(), nullptr, 1, out.data());
        EXPECT_EQ(out, k.out) << k.flags;
    }
}

TEST(ColourPreproc, SaturationMatrixOfTheEightBitPath) {
    xvq_preproc3_params p = colour_params();
    p.saturation = 30;  // diagonal 1331, off-diagonal -153
    Block b;
    ASSERT_TRUE(make_colour(p, b));
    uint8_t in[6] = {100, 50, 50, 255, 255, 255}, out[6];
    xvq_xform_preproc3(b.at(), in, nullptr, 2, out);
    EXPECT_EQ(out[0], (1331 * 100 - 153 * 100) >> 10);
    EXPECT_EQ(out[1], (1331 * 50 - 153 * 150) >> 10);
    EXPECT_EQ(out[3], 255);  // clamped
    p.saturation = -15;  // the device's pale colour: 890 and 66, white comes out as 254
    ASSERT_TRUE(make_colour(p, b));
    xvq_xform_preproc3(b.at(), in, nullptr, 2, out);
    EXPECT_EQ(out[3], (1022 * 255) >> 10);
}

TEST(ColourPreproc, SaturationKeepsNeutralsNeutralInEveryMode) {
    for (uint32_t flags : {0x00u, 0x04u, 0x02u, 0x01u, 0x03u}) {
        for (int8_t sat : {-15, -30, 30}) {
            xvq_preproc3_params p = colour_params(flags);
            p.saturation = sat;
            Block b;
            ASSERT_TRUE(make_colour(p, b));
            const bool in16 = flags & 1, out16 = flags & 2;
            for (double x : {1.0, 0.5, 0.2}) {
                uint32_t v = uint32_t(std::lround(x * (in16 ? 65535 : 255)));
                uint8_t in[6], out[6] = {0, 0, 0, 0, 0, 0};
                for (int c = 0; c < 3; ++c) {
                    if (in16) { in[2 * c] = uint8_t(v); in[2 * c + 1] = uint8_t(v >> 8); } else in[c] = uint8_t(v);
                }
                xvq_xform_preproc3(b.at(), in, nullptr, 1, out);
                const double top = out16 ? 65535 : 255;
                double got = out16 ? out[0] | (out[1] << 8) : out[0];
                // Within 1% of the neutral (the 8-bit matrix of -15 keeps 1022 of 1024).
                EXPECT_NEAR(got, x * top, top * 0.01 + 1) << "flags " << flags << " sat " << int(sat) << " x " << x;
            }
        }
    }
}

TEST(ColourPreproc, TemperatureGainsAndBrightnessEnds) {
    xvq_preproc3_params p = colour_params();
    p.temperature = 30;  // 5000 K: gains about 1.074, 0.989, 0.866
    Block b;
    ASSERT_TRUE(make_colour(p, b));
    uint8_t in[6] = {100, 100, 100, 255, 255, 255}, out[6];
    xvq_xform_preproc3(b.at(), in, nullptr, 2, out);
    EXPECT_NEAR(out[0], 107, 1);
    EXPECT_NEAR(out[1], 98, 1);
    EXPECT_NEAR(out[2], 86, 1);
    EXPECT_EQ(Bytes(out + 3, out + 6), (Bytes{255, 255, 255}));
    p = colour_params();
    p.brightness = 30;
    ASSERT_TRUE(make_colour(p, b));
    uint8_t ends[6] = {0, 0, 0, 255, 255, 255};
    xvq_xform_preproc3(b.at(), ends, nullptr, 2, out);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{0, 0, 0, 255, 255, 255}));
}

TEST(ColourPreproc, MaskGroupsAndFormats) {
    Block b;
    ASSERT_TRUE(make_colour(colour_params(), b));
    Bytes src(5 * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(10 + i);
    Bytes out(src.size(), 0xEE);
    const uint8_t first = 0x80;
    xvq_xform_preproc3(b.at(), src.data(), &first, 5, out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), Bytes(3, 0));
    EXPECT_EQ(Bytes(out.begin() + 3, out.end()), Bytes(src.begin() + 3, src.end()));
    Bytes src8(8 * 3, 50), out8(8 * 3, 0xEE);
    const uint8_t last = 0x01;
    xvq_xform_preproc3(b.at(), src8.data(), &last, 8, out8.data());
    EXPECT_EQ(Bytes(out8.begin() + 21, out8.end()), Bytes(3, 0));
    EXPECT_EQ(out8[20], 50);
    // Format 7 behaves as format 3: x, R, G, B with x written as 0.
    xvq_set_preproc3_format(b.at(), 7);
    uint8_t px[4] = {9, 1, 2, 3}, o4[4] = {0xEE, 0, 0, 0};
    xvq_xform_preproc3(b.at(), px, nullptr, 1, o4);
    EXPECT_EQ(Bytes(o4, o4 + 4), (Bytes{0, 1, 2, 3}));
    EXPECT_EQ(xvq_xform_preproc3(b.at(), px, nullptr, 0, o4), 1);
}

xvq_preproc3_params random_colour(std::mt19937& rng, xvq_balance& bal, xvq_gamma_tables& gam,
                                   const std::vector<uint16_t>& curve) {
    xvq_preproc3_params p = colour_params(rng() & 0x0F);
    auto pick = [&] { return int8_t(rng() % 3 ? int(rng() % 61) - 30 : 0); };
    p.saturation = pick();
    p.contrast = pick();
    p.brightness = pick();
    p.temperature = pick();
    bal = {int16_t(int(rng() % 61) - 30), int16_t(int(rng() % 61) - 30), int16_t(int(rng() % 61) - 30)};
    if (rng() % 2) p.balance = &bal;
    gam = {rng() % 2 ? curve.data() : nullptr, rng() % 2 ? curve.data() : nullptr, nullptr, rng() % 2 ? curve.data() : nullptr};
    if (rng() % 2) p.gamma = &gam;
    return p;
}

TEST(ColourPreproc, RowsMatchPerPixelCalls) {
    std::mt19937 rng(11);
    const std::vector<uint16_t> curve = power_curve(1.3);
    for (int round = 0; round < 40; ++round) {
        xvq_balance bal;
        xvq_gamma_tables gam;
        xvq_preproc3_params p = random_colour(rng, bal, gam, curve);
        const uint32_t format = uint32_t(round % 5);
        Block row, one;
        ASSERT_TRUE(make_colour(p, row));
        ASSERT_TRUE(make_colour(p, one));
        xvq_set_preproc3_format(row.at(), format);
        xvq_set_preproc3_format(one.at(), format);
        const bool in16 = p.flags & 1, out16 = p.flags & 2;
        const int stride = format < 2 ? 3 : 4;
        const uint32_t count = 2003;
        Bytes src(size_t(count) * stride * (in16 ? 2 : 1));
        for (size_t i = 0; i < src.size(); ++i) src[i] = (i / 40) % 2 ? uint8_t(rng()) : src[i >= 12 ? i - 12 : 0];
        Bytes mask((count + 7) / 8);
        for (auto& m : mask) m = uint8_t(rng() & rng());
        const bool masked = round % 3 == 0;
        Bytes got(size_t(count) * stride * (out16 ? 2 : 1), 0x5A), want = got;
        xvq_xform_preproc3(row.at(), src.data(), masked ? mask.data() : nullptr, count, got.data());
        const size_t ib = size_t(stride) * (in16 ? 2 : 1), ob = size_t(stride) * (out16 ? 2 : 1);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t m = (mask[i / 8] << (i % 8)) & 0x80;
            xvq_xform_preproc3(one.at(), src.data() + i * ib, masked ? &m : nullptr, 1, want.data() + i * ob);
        }
        ASSERT_EQ(got, want) << "round " << round << " flags " << p.flags << " format " << format;
    }
}

TEST(ColourPreproc, TheDevicesEightBitRowsMatchPerPixelCalls) {
    // The device's set-ups: brightness, saturation 0 or -15 (and +30 for the
    // clamped matrix), 8-bit samples, long rows of formats 0 and 1.
    std::mt19937 rng(21);
    for (int8_t sat : {0, -15, -30, 30})
        for (uint32_t flags : {0u, 4u})
            for (uint32_t format : {0u, 1u}) {
                xvq_preproc3_params p = colour_params(flags);
                p.brightness = 10;
                p.saturation = sat;
                Block row, one;
                ASSERT_TRUE(make_colour(p, row));
                ASSERT_TRUE(make_colour(p, one));
                xvq_set_preproc3_format(row.at(), format);
                xvq_set_preproc3_format(one.at(), format);
                const uint32_t count = 3001;
                Bytes src(size_t(count) * 3);
                for (auto& v : src) v = uint8_t(rng());
                Bytes got(src.size()), want(src.size());
                xvq_xform_preproc3(row.at(), src.data(), nullptr, count, got.data());
                for (uint32_t i = 0; i < count; ++i) xvq_xform_preproc3(one.at(), src.data() + 3 * i, nullptr, 1, want.data() + 3 * i);
                ASSERT_EQ(got, want) << int(sat) << " " << flags << " " << format;
                // A row converted in place gives the same bytes.
                Bytes in_place = src;
                xvq_xform_preproc3(row.at(), in_place.data(), nullptr, count, in_place.data());
                ASSERT_EQ(in_place, want) << int(sat) << " " << flags << " " << format;
            }
}

TEST(ColourPreproc, RunsOfEqualPixelsMatchPerPixelCalls) {
    // The device's set-ups (brightness, saturation 0 or -15, 8-bit samples),
    // a clamped matrix, combined tables, 16-bit output; with and without mask.
    struct Setup {
        int8_t saturation, brightness;
        uint32_t flags;
    };
    const Setup setups[] = {{0, 10, 0}, {-15, 10, 0}, {0, 0, 0}, {-15, 0, 0}, {30, 5, 0},
                            {-15, 10, 4}, {0, 10, 8}, {-15, 10, 0x0C}, {0, 10, 2}, {-15, 10, 2}};
    std::mt19937 rng(23);
    int round = 0;
    for (const Setup& k : setups)
        for (uint32_t format : {0u, 1u, 2u})
            for (bool masked : {false, true}) {
                xvq_preproc3_params p = colour_params(k.flags);
                p.saturation = k.saturation;
                p.brightness = k.brightness;
                Block row, one;
                ASSERT_TRUE(make_colour(p, row));
                ASSERT_TRUE(make_colour(p, one));
                xvq_set_preproc3_format(row.at(), format);
                xvq_set_preproc3_format(one.at(), format);
                const int stride = format < 2 ? 3 : 4;
                const bool out16 = k.flags & 2;
                const size_t ib = size_t(stride), ob = size_t(stride) * (out16 ? 2 : 1);
                for (uint32_t count : {3001u, 700u}) {
                    Bytes src = cad_row(rng, count, stride, false);
                    if (ob == ib)
                        add_result_chains(src, ib, [&](const uint8_t* a, uint8_t* b) {
                            xvq_xform_preproc3(one.at(), a, nullptr, 1, b);
                        });
                    Bytes mask((count + 7) / 8);
                    for (auto& m : mask) m = uint8_t(rng() & rng() & rng());
                    const uint8_t* mk = masked ? mask.data() : nullptr;
                    Bytes got(count * ob, 0x5A), want = got;
                    xvq_xform_preproc3(row.at(), src.data(), mk, count, got.data());
                    for (uint32_t i = 0; i < count; ++i) {
                        const uint8_t bit = uint8_t((mask[i / 8] << (i % 8)) & 0x80);
                        xvq_xform_preproc3(one.at(), src.data() + i * ib, masked ? &bit : nullptr, 1, want.data() + i * ob);
                    }
                    ASSERT_EQ(got, want) << "round " << round << " format " << format << " count " << count;
                    if (ob > ib) continue;
                    Bytes in_place = src;
                    xvq_xform_preproc3(row.at(), in_place.data(), mk, count, in_place.data());
                    ASSERT_EQ(in_place, want) << "in place: round " << round << " format " << format << " count " << count;
                }
                ++round;
            }
}

TEST(ColourPreproc, CombinedTablesGiveTheSameResultsAsTheStages) {
    std::mt19937 rng(3);
    const std::vector<uint16_t> curve = power_curve(0.7);
    for (int round = 0; round < 12; ++round) {
        xvq_balance bal;
        xvq_gamma_tables gam;
        xvq_preproc3_params p = random_colour(rng, bal, gam, curve);
        p.brightness = 7;
        p.flags = (p.flags & 3) | 0x04;
        Block staged, combined;
        ASSERT_TRUE(make_colour(p, staged));
        p.flags |= 0x08;
        ASSERT_TRUE(make_colour(p, combined));
        const bool in16 = p.flags & 1, out16 = p.flags & 2;
        const uint32_t count = 4000;
        Bytes src(size_t(count) * 3 * (in16 ? 2 : 1));
        for (auto& s : src) s = uint8_t(rng());
        Bytes a(size_t(count) * 3 * (out16 ? 2 : 1)), b(a.size());
        xvq_xform_preproc3(staged.at(), src.data(), nullptr, count, a.data());
        xvq_xform_preproc3(combined.at(), src.data(), nullptr, count, b.data());
        ASSERT_EQ(a, b) << round;
    }
}

TEST(ColourPreproc, EveryFieldIsSetWhateverTheBlockHeld) {
    std::mt19937 rng(8);
    std::vector<uint16_t> curve(4096, 30000);
    for (int round = 0; round < 10; ++round) {
        xvq_balance bal;
        xvq_gamma_tables gam;
        xvq_preproc3_params p = random_colour(rng, bal, gam, curve);
        Block zeros, ones;
        ASSERT_TRUE(make_colour(p, zeros, 0x00));
        ASSERT_TRUE(make_colour(p, ones, 0xFF));
        Bytes src(600 * 3 * 2);
        for (auto& s : src) s = uint8_t(rng());
        Bytes a(600 * 4 * 2), b(a.size());
        xvq_xform_preproc3(zeros.at(), src.data(), nullptr, 600, a.data());
        xvq_xform_preproc3(ones.at(), src.data(), nullptr, 600, b.data());
        ASSERT_EQ(a, b) << round;
    }
}

TEST(ColourPreproc, BalanceTablesEndAtTheirLimitsInEveryMode) {
    for (uint32_t flags : {0x00u, 0x04u, 0x02u, 0x01u, 0x03u}) {
        for (int16_t v : {int16_t(-30), int16_t(30), int16_t(1)}) {
            xvq_balance bal{v, int16_t(-v), 0};
            xvq_preproc3_params p = colour_params(flags);
            p.balance = &bal;
            Block b;
            ASSERT_TRUE(make_colour(p, b));
            const bool in16 = flags & 1, out16 = flags & 2;
            uint8_t in[12] = {}, out[12] = {};
            for (int i = 6; i < 12; ++i) in[i] = 0xFF;  // pixel 0 black, pixel 1 white (16-bit) ...
            if (!in16) { std::fill(in, in + 3, 0); std::fill(in + 3, in + 6, 255); }
            xvq_xform_preproc3(b.at(), in, nullptr, 2, out);
            const uint32_t top = out16 ? 65535 : 255;
            auto at = [&](int s) { return out16 ? uint32_t(out[2 * s] | (out[2 * s + 1] << 8)) : uint32_t(out[s]); };
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(at(c), 0u) << flags;
                EXPECT_EQ(at(3 + c), top) << flags;
            }
        }
    }
}

}  // namespace
