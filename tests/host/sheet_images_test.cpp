// The placed image's resampler against a double-precision model of the same
// filter (area average where it shrinks, interpolation between the two
// nearest pixels where it grows, nearest pixel for 1-bit images, colours
// weighted by alpha), exact copies at 1:1, and windows cut from the whole;
// RGB rows widened to words, and the image source's 32-bit strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "counted_rows.h"
#include "png_io.h"
#include "rgb_words.h"
#include "row_blend.h"
#include "sheet_images.h"
#include "worker_pool.h"

namespace {

DecodedPng random_image(PngKind kind, uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    DecodedPng image;
    image.kind = kind;
    image.width = w;
    image.height = h;
    image.stride = kind == PngKind::Bitonal ? (w + 7) / 8 : size_t(w) * size_t(image.channels());
    image.pixels.resize(image.stride * h);
    for (uint8_t& b : image.pixels) b = uint8_t(rng());
    if (kind == PngKind::Rgba) {
        // Alpha: opaque, clear and in between.
        for (size_t i = 3; i < image.pixels.size(); i += 4) {
            const uint32_t pick = rng() % 4;
            image.pixels[i] = pick == 0 ? 255 : pick == 1 ? 0 : uint8_t(rng());
        }
        image.has_transparency = true;
    }
    for (uint32_t& c : image.palette) c = 0xFF000000u | (rng() & 0xFFFFFF);
    return image;
}

// Pixel (x, y) as red, green, blue, alpha, read without the code under test.
std::vector<double> pixel_of(const DecodedPng& image, uint32_t x, uint32_t y) {
    uint8_t p[4];
    image.rgba(x, y, p);
    return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
}

struct Tap {
    uint32_t index;
    double weight;
};

std::vector<Tap> reference_taps(int64_t out, int64_t out_size, uint32_t in_size, bool nearest) {
    const double scale = double(in_size) / double(out_size);
    const int64_t last = int64_t(in_size) - 1;
    std::vector<Tap> taps;
    if (scale > 1.0) {
        const double lo = double(out) * scale, hi = double(out + 1) * scale;
        for (int64_t i = int64_t(std::floor(lo)); i < int64_t(std::ceil(hi)) && i <= last; ++i) {
            const double w = std::min(hi, double(i + 1)) - std::max(lo, double(i));
            if (w > 0) taps.push_back({uint32_t(i), w / scale});
        }
    } else if (nearest) {
        taps.push_back({uint32_t(std::clamp<int64_t>(int64_t((double(out) + 0.5) * scale), 0, last)), 1.0});
    } else {
        const double c = (double(out) + 0.5) * scale - 0.5, f = c - std::floor(c);
        taps.push_back({uint32_t(std::clamp<int64_t>(int64_t(std::floor(c)), 0, last)), 1.0 - f});
        taps.push_back({uint32_t(std::clamp<int64_t>(int64_t(std::floor(c)) + 1, 0, last)), f});
    }
    return taps;
}

// The resampled pixel in doubles; alpha.size() == 0 when it is transparent
// or too close to the half-opaque cut to call.
std::vector<double> reference_pixel(const DecodedPng& image, int64_t x, int64_t y, int64_t w, int64_t h) {
    const bool nearest = image.kind == PngKind::Bitonal;
    double s[4] = {0, 0, 0, 0};
    for (const Tap& ty : reference_taps(y, h, image.height, nearest))
        for (const Tap& tx : reference_taps(x, w, image.width, nearest)) {
            const std::vector<double> p = pixel_of(image, tx.index, ty.index);
            const double wa = tx.weight * ty.weight * p[3];
            for (int c = 0; c < 3; ++c) s[c] += wa * p[c];
            s[3] += wa;
        }
    if (std::fabs(s[3] - 0.5) < 0.01) return {};
    if (s[3] < 0.5) return {0, 0, 0, 0};
    return {s[0] / s[3], s[1] / s[3], s[2] / s[3], s[3]};
}

struct ScaleCase {
    const char* name;
    PngKind kind;
    uint32_t in_w, in_h;
    int64_t out_w, out_h;
};

TEST(ScaledImage, MatchesTheDoublePrecisionFilterWithinOneLevel) {
    const ScaleCase cases[] = {
        {"rgb shrunk", PngKind::Rgb, 17, 11, 5, 4},
        {"rgb grown", PngKind::Rgb, 5, 4, 13, 11},
        {"rgb at 2x", PngKind::Rgb, 9, 6, 18, 12},
        {"rgb shrunk across, grown down", PngKind::Rgb, 23, 3, 7, 10},
        {"rgba shrunk", PngKind::Rgba, 19, 13, 6, 5},
        {"rgba grown", PngKind::Rgba, 6, 5, 17, 14},
        {"grey by 1/3", PngKind::Grey, 30, 30, 10, 10},
        {"palette grown", PngKind::Palette, 4, 7, 9, 20},
        {"1-bit grown: nearest", PngKind::Bitonal, 11, 9, 29, 23},
        {"1-bit shrunk: averaged", PngKind::Bitonal, 29, 23, 11, 9},
        {"one pixel", PngKind::Rgb, 1, 1, 4, 3},
        {"far smaller", PngKind::Grey, 300, 2, 3, 1},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPng image = random_image(c.kind, c.in_w, c.in_h, c.in_w * 31 + c.in_h);
        ScaledPngRows rows(image, c.out_w, c.out_h);
        ASSERT_EQ(rows.width(), c.out_w);
        ASSERT_EQ(rows.height(), c.out_h);
        std::vector<uint8_t> row(size_t(c.out_w) * 4);
        int called = 0;
        for (int64_t y = 0; y < c.out_h; ++y) {
            rows.rgba_row(y, 0, c.out_w, row.data());
            for (int64_t x = 0; x < c.out_w; ++x) {
                const std::vector<double> want = reference_pixel(image, x, y, c.out_w, c.out_h);
                if (want.empty()) continue;
                ++called;
                for (int k = 0; k < 4; ++k)
                    ASSERT_NEAR(double(row[size_t(4 * x + k)]), want[size_t(k)], 1.0)
                        << "pixel " << x << "," << y << " channel " << k;
            }
        }
        EXPECT_GT(called, 0);
        EXPECT_TRUE(rows.error().empty());
    }
}

TEST(ScaledImage, OneToOneIsAnExactCopyAndWindowsAreCutFromTheWhole) {
    for (PngKind kind : {PngKind::Rgb, PngKind::Rgba, PngKind::Grey, PngKind::Palette, PngKind::Bitonal}) {
        SCOPED_TRACE(png_kind_name(kind));
        const DecodedPng image = random_image(kind, 21, 13, 5);
        // At 1:1, a window from (3, 2) of 15 x 9 dots, asked from column -2
        // on: two transparent pixels, then the source's pixels.
        const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
        ScaledPngRows window(*pixels, 21, 13, 3, 2, 15, 9);
        ASSERT_EQ(window.width(), 15);
        ASSERT_EQ(window.height(), 9);
        std::vector<uint8_t> row(17 * 4);
        for (int64_t y = 0; y < 9; ++y) {
            window.rgba_row(y, -2, 17, row.data());
            EXPECT_EQ(std::vector<uint8_t>(row.begin(), row.begin() + 8), std::vector<uint8_t>(8, 0));
            for (uint32_t x = 0; x < 15; ++x) {
                const std::vector<double> p = pixel_of(image, x + 3, uint32_t(y) + 2);
                for (int k = 0; k < 4; ++k) ASSERT_EQ(double(row[8 + 4 * x + size_t(k)]), p[size_t(k)]) << x << "," << y;
            }
        }
        // A window from column -3 holds the image's first 12 columns; rows
        // outside a window have no RGB row.
        ScaledPngRows left_of(*pixels, 21, 13, -3, 2, 15, 9);
        ASSERT_EQ(left_of.width(), 12);
        left_of.rgba_row(0, 0, 12, row.data());
        for (uint32_t x = 0; x < 12; ++x) {
            const std::vector<double> p = pixel_of(image, x, 2);
            for (int k = 0; k < 4; ++k) ASSERT_EQ(double(row[4 * x + size_t(k)]), p[size_t(k)]) << x;
        }
        EXPECT_EQ(window.rgb_row(-1), nullptr);
        EXPECT_EQ(window.rgb_row(9), nullptr);
        EXPECT_EQ(window.rgb_row(0) != nullptr, kind == PngKind::Rgb);
        // Scaled, a window holds the whole image's pixels at its place; a
        // window reaching past the image is cut to it.
        ScaledPngRows whole(image, 50, 31), part(*pixels, 50, 31, 40, 20, 30, 30);
        ASSERT_EQ(part.width(), 10);
        ASSERT_EQ(part.height(), 11);
        std::vector<uint8_t> full(50 * 4), cut(10 * 4);
        for (int64_t y = 0; y < 11; ++y) {
            whole.rgba_row(y + 20, 0, 50, full.data());
            part.rgba_row(y, 0, 10, cut.data());
            EXPECT_EQ(cut, std::vector<uint8_t>(full.begin() + 160, full.end())) << "row " << y;
        }
    }
}

// The filter in its fixed point, pixel by pixel as plainly as it can be put:
// weights in 1/16384 from the taps; without alpha, sums of weight x weight x
// colour rounded off their 28 bits of fraction; with alpha, the sums across
// of weight x alpha x colour rounded off 8 bits, the alpha sums with 28 bits
// of fraction, nothing at half opaque or less. Every pixel is to match it
// to the byte, whichever loops the resampler takes.
std::vector<uint8_t> fixed_point_row(const DecodedPng& image, const ScaledPngRows::Taps& tx,
                                     const ScaledPngRows::Taps& ty, size_t y) {
    const size_t w = tx.first.size() - 1;
    std::vector<uint8_t> out(w * 4);
    for (size_t x = 0; x < w; ++x) {
        uint64_t sum[4] = {0, 0, 0, 0};
        for (uint32_t j = ty.first[y]; j < ty.first[y + 1]; ++j) {
            uint32_t across[4] = {0, 0, 0, 0};
            for (uint32_t i = tx.first[x]; i < tx.first[x + 1]; ++i) {
                uint8_t p[4];
                image.rgba(tx.index[i], ty.index[j], p);
                const uint32_t wa = tx.weight[i] * (image.has_transparency ? p[3] : 1u);
                for (int c = 0; c < 3; ++c) across[c] += wa * p[c];
                across[3] += wa;
            }
            if (image.has_transparency)
                for (int c = 0; c < 3; ++c) across[c] = (across[c] + 128) >> 8;
            for (int c = 0; c < 4; ++c) sum[c] += uint64_t(ty.weight[j]) * across[c];
        }
        uint8_t* o = &out[4 * x];
        if (!image.has_transparency) {
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min<uint64_t>(255, (sum[c] + (1u << 27)) >> 28));
            o[3] = 255;
        } else if (sum[3] > (uint64_t(1) << 27)) {
            const uint64_t a20 = sum[3] >> 8;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::min<uint64_t>(255, (sum[c] + a20 / 2) / a20));
            o[3] = uint8_t(std::min<uint64_t>(255, (sum[3] + (1u << 27)) >> 28));
        }
    }
    return out;
}

TEST(ScaledImage, MatchesTheFixedPointFilterToTheByte) {
    const ScaleCase cases[] = {
        {"rgb at 2x", PngKind::Rgb, 23, 9, 46, 18},
        {"rgb grown by 2.6", PngKind::Rgb, 10, 7, 26, 18},
        {"rgb at 2x across, shrunk down", PngKind::Rgb, 12, 20, 24, 7},
        {"rgb shrunk", PngKind::Rgb, 40, 30, 13, 11},
        {"rgba at 2x", PngKind::Rgba, 15, 8, 30, 16},
        {"rgba shrunk", PngKind::Rgba, 31, 17, 10, 6},
        {"grey at 2x", PngKind::Grey, 17, 5, 34, 10},
        {"palette grown", PngKind::Palette, 6, 9, 19, 20},
        {"one column, grown", PngKind::Rgb, 1, 3, 5, 9},
        // A little smaller or larger than 1:1, as a drawing fitted to a
        // sheet: two taps a column, and three where a column's span of 1.03
        // pixels reaches into a third (columns 33 and 66 of 100 from 103).
        {"grey shrunk a little", PngKind::Grey, 103, 31, 100, 30},
        {"grey grown a little", PngKind::Grey, 97, 29, 100, 30},
        {"rgb shrunk a little across, 1:1 down", PngKind::Rgb, 103, 9, 100, 9},
        {"rgb 1:1 across, grown a little down", PngKind::Rgb, 41, 29, 41, 30},
        {"rgba shrunk a little", PngKind::Rgba, 103, 13, 100, 12},
        {"rgba grown a little", PngKind::Rgba, 97, 11, 100, 12},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPng image = random_image(c.kind, c.in_w, c.in_h, c.in_w * 7 + c.in_h);
        ScaledPngRows::Taps tx, ty;
        ScaledPngRows::make_taps(0, c.out_w, c.out_w, c.in_w, false, tx);
        ScaledPngRows::make_taps(0, c.out_h, c.out_h, c.in_h, false, ty);
        ScaledPngRows rows(image, c.out_w, c.out_h);
        std::vector<uint8_t> row(size_t(c.out_w) * 4);
        for (int64_t y = 0; y < c.out_h; ++y) {
            rows.rgba_row(y, 0, c.out_w, row.data());
            ASSERT_EQ(row, fixed_point_row(image, tx, ty, size_t(y))) << "row " << y;
        }
    }
}

// Alpha at the cut: a pixel of alpha 1 beside a clear one, the two shrunk
// into one, make half of one level of alpha, which is nothing; alpha 2 makes
// one level, in the opaque pixel's colour.
TEST(ScaledImage, HalfALevelOfAlphaIsNothing) {
    DecodedPng image;
    image.kind = PngKind::Rgba;
    image.width = 2;
    image.height = 1;
    image.stride = 8;
    image.has_transparency = true;
    for (uint8_t alpha : {1, 2}) {
        image.pixels = {200, 100, 50, alpha, 0, 0, 0, 0};
        ScaledPngRows rows(image, 1, 1);
        std::vector<uint8_t> out(4, 0xAA);
        rows.rgba_row(0, 0, 1, out.data());
        const std::vector<uint8_t> want = alpha == 1 ? std::vector<uint8_t>{0, 0, 0, 0} : std::vector<uint8_t>{200, 100, 50, 1};
        EXPECT_EQ(out, want) << "alpha " << int(alpha);
    }
}

// Growing by a whole factor puts the source pixels' weights where the
// centres fall: at 2x, output 2i + 1 lies at source position i + 1/4 (3/4 of
// pixel i, 1/4 of i + 1) and output 2i + 2 at i + 3/4; output 0 lies before
// pixel 0 and takes it whole.
TEST(ScaledImage, TapsOfAWholeFactor) {
    ScaledPngRows::Taps taps;
    ScaledPngRows::make_taps(0, 6, 6, 3, false, taps);
    const std::vector<uint32_t> first{0, 1, 3, 5, 7, 9, 10};
    const std::vector<uint32_t> index{0, 0, 1, 0, 1, 1, 2, 1, 2, 2};
    const std::vector<uint16_t> weight{16384, 12288, 4096, 4096, 12288, 12288, 4096, 4096, 12288, 16384};
    EXPECT_EQ(taps.first, first);
    EXPECT_EQ(taps.index, index);
    EXPECT_EQ(taps.weight, weight);
    // Shrinking 3 into 2: thirds, each output taking two source pixels.
    ScaledPngRows::make_taps(0, 2, 2, 3, false, taps);
    EXPECT_EQ(taps.index, (std::vector<uint32_t>{0, 1, 1, 2}));
    EXPECT_EQ(taps.weight, (std::vector<uint16_t>{10923, 5461, 5461, 10923}));
    // Shrinking 9 into 5: output o covers source [9o, 9o + 9) in fifths of a
    // pixel, pixel i [5i, 5i + 5); each share is overlap / 9 of 16384, to the
    // nearest. Output 0: 5/9 and 4/9 (9102.2, 7281.8); output 1: 1/9, 5/9, 3/9
    // (1820.4, 9102.2, 5461.3) make 16383, and the largest takes the rest.
    ScaledPngRows::make_taps(0, 5, 5, 9, false, taps);
    EXPECT_EQ(taps.first, (std::vector<uint32_t>{0, 2, 5, 8, 11, 13}));
    EXPECT_EQ(taps.index, (std::vector<uint32_t>{0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8}));
    EXPECT_EQ(taps.weight,
              (std::vector<uint16_t>{9102, 7282, 1820, 9103, 5461, 3641, 9102, 3641, 5461, 9103, 1820, 7282, 9102}));
}

// Both ways of summing opaque pixels across against the sums worked column
// by column: up to four neighbouring pixels from each column's first (in any
// order, as far apart as the columns like), weighted by the column's pairs
// of 16-bit weights; red, green and blue, then 255 x 2^14. Lengths around
// the two-column step; weights of 0, of 1 (2^14), and between.
TEST(RowBlend, SumsAcrossOfNeighbouringPixels) {
    using Across = void (*)(const uint8_t*, const uint32_t*, const uint32_t*, unsigned, size_t, uint32_t*);
    const std::pair<const char*, Across> ways[] = {{"best", sum_across}, {"sse2", sum_across_sse2}};
    constexpr uint32_t kOne = 1u << 14;
    std::mt19937 rng(9);
    std::vector<uint8_t> rgba(4 * 40);
    for (uint8_t& b : rgba) b = uint8_t(rng());
    for (const auto& way : ways)
        for (unsigned pairs : {1u, 2u})
            for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(8), size_t(11)}) {
                SCOPED_TRACE(std::string(way.first) + " pairs=" + std::to_string(pairs) + " n=" + std::to_string(n));
                std::vector<uint32_t> first(n), weights(n * pairs);
                std::vector<uint16_t> w(4 * n, 0);  // the four weights of each column
                for (size_t o = 0; o < n; ++o) {
                    first[o] = uint32_t(rng() % 37);  // its four pixels within the 40
                    const unsigned taps = o % 3 == 0 ? 1 : 2 * pairs - (o % 2);  // 1, or up to 2 pairs
                    uint32_t left = kOne;
                    for (unsigned k = 0; k < taps; ++k) {
                        w[4 * o + k] = uint16_t(k + 1 == taps ? left : rng() % (left + 1));
                        left -= w[4 * o + k];
                    }
                    for (unsigned k = 0; k < 2 * pairs; ++k) weights[o * pairs + k / 2] |= uint32_t(w[4 * o + k]) << (16 * (k % 2));
                }
                std::vector<uint32_t> sums(4 * n + 4, 0xEEEEEEEEu);
                way.second(rgba.data(), first.data(), weights.data(), pairs, n, sums.data());
                for (size_t o = 0; o < n; ++o) {
                    uint32_t want[4] = {0, 0, 0, 255 * kOne};
                    for (unsigned k = 0; k < 4; ++k)
                        for (int c = 0; c < 3; ++c) want[c] += w[4 * o + k] * rgba[4 * (first[o] + k) + size_t(c)];
                    for (int c = 0; c < 4; ++c) ASSERT_EQ(sums[4 * o + size_t(c)], want[c]) << "column " << o << " channel " << c;
                }
                EXPECT_EQ(std::vector<uint32_t>(sums.end() - 4, sums.end()), std::vector<uint32_t>(4, 0xEEEEEEEEu));
            }
}

// Every way of widening RGB rows against the rule worked pixel by pixel:
// red, green, blue, then the fourth byte; the key colour's blue has bit 0
// flipped. Lengths around the 4- and 8-pixel steps, keys in the steps and in
// the tail, and colours one step from the key, which stay.
TEST(RgbWords, WidenedWithTheFourthByteAndTheKeyMoved) {
    const uint8_t key[3] = {0x2A, 0x4E, 0x57};
    using Widen = void (*)(const uint8_t*, int64_t, uint8_t, const uint8_t*, uint8_t*);
    const std::pair<const char*, Widen> ways[] = {
        {"best", words_of_rgb}, {"sse2", words_of_rgb_sse2}, {"plain", words_of_rgb_plain}};
    std::mt19937 rng(3);
    for (const auto& way : ways)
        for (int64_t n : {0, 1, 3, 4, 5, 8, 11, 16, 17, 37}) {
            for (bool keyed : {true, false}) {
                SCOPED_TRACE(std::string(way.first) + " n=" + std::to_string(n) + (keyed ? " keyed" : ""));
                std::vector<uint8_t> rgb(size_t(3 * n));
                for (uint8_t& b : rgb) b = uint8_t(rng());
                for (int64_t i = 0; i < n; ++i) {
                    uint8_t* p = &rgb[size_t(3 * i)];
                    if (i % 3 == 1) std::copy(key, key + 3, p);  // the key
                    if (i % 7 == 2) p[0] = key[0], p[1] = key[1], p[2] = key[2] ^ 1;  // one step off
                    if (i % 7 == 5) p[0] = key[0] ^ 1, p[1] = key[1], p[2] = key[2];
                }
                std::vector<uint8_t> out(size_t(4 * n) + 4, 0xEE);
                way.second(rgb.data(), n, 0x80, keyed ? key : nullptr, out.data());
                for (int64_t i = 0; i < n; ++i) {
                    const uint8_t* p = &rgb[size_t(3 * i)];
                    const bool is_key = keyed && p[0] == 0x2A && p[1] == 0x4E && p[2] == 0x57;
                    const std::vector<uint8_t> want{p[0], p[1], uint8_t(is_key ? 0x56 : p[2]), 0x80};
                    ASSERT_EQ(std::vector<uint8_t>(out.begin() + 4 * i, out.begin() + 4 * i + 4), want) << "pixel " << i;
                }
                EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), std::vector<uint8_t>(4, 0xEE));
            }
        }
}

// Both ways of blending two rows of sums down against (w0 a + w1 b + 2^27)
// >> 28 worked in 64 bits, at most 255: sums up to 255 x 2^14, weights from
// all on one row to even, lengths around the 8- and 16-lane steps, and sums
// whose blend lies half a level from a step, which rounds up.
TEST(RowBlend, TwoRowsToTheNearestLevel) {
    using Blend = void (*)(const uint32_t*, const uint32_t*, uint16_t, uint16_t, size_t, uint8_t*);
    const std::pair<const char*, Blend> ways[] = {{"best", blend_two_rows}, {"sse2", blend_two_rows_sse2}};
    constexpr uint32_t kOne = 1u << 14, kTop = 255 * kOne;
    const std::pair<uint16_t, uint16_t> weights[] = {{kOne, 0}, {0, kOne}, {kOne / 2, kOne / 2}, {12288, 4096}, {1, kOne - 1}};
    std::mt19937 rng(5);
    for (const auto& way : ways)
        for (const auto& [w0, w1] : weights)
            for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(31), size_t(33), size_t(100)}) {
                SCOPED_TRACE(std::string(way.first) + " w0=" + std::to_string(w0) + " n=" + std::to_string(n));
                std::vector<uint32_t> a(n), b(n);
                for (size_t k = 0; k < n; ++k) {
                    a[k] = rng() % (kTop + 1);
                    b[k] = rng() % (kTop + 1);
                    if (k % 5 == 1) a[k] = b[k] = kTop;              // full: 255
                    if (k % 5 == 2) a[k] = b[k] = (2 * 100 + 1) << 13;  // 100.5 levels: 101
                    if (k % 5 == 3) a[k] = b[k] = ((2 * 100 + 1) << 13) - 1;  // just below: 100
                }
                std::vector<uint8_t> out(n + 1, 0xEE);
                way.second(a.data(), b.data(), w0, w1, n, out.data());
                for (size_t k = 0; k < n; ++k) {
                    const uint64_t v = (uint64_t(w0) * a[k] + uint64_t(w1) * b[k] + (uint64_t(1) << 27)) >> 28;
                    ASSERT_EQ(out[k], uint8_t(std::min<uint64_t>(v, 255))) << "sum " << k << ": " << a[k] << ", " << b[k];
                }
                EXPECT_EQ(out[n], 0xEE);
            }
}

// The image source's 32-bit strips over an opaque image: each pixel's red,
// green, blue and 255 when drawn straight into the page, else 0; the key
// colour's blue moved by one; the strip's rows from the highest requested
// down. RGB rows at 1:1 (whole, in a window, counted for the progress bar)
// and grey rows alike, made on the drawing thread alone and by a pool.
TEST(ImageSource, ThirtyTwoBitStripsOfOpaqueImages) {
    const uint8_t key[3] = {0x2A, 0x4E, 0x57};
    struct Case {
        const char* name;
        PngKind kind;
        int64_t left;  // the window's first column (width 37 from it)
        bool counted;
        uint8_t directly;
    };
    const Case cases[] = {
        {"rgb", PngKind::Rgb, 0, false, 0},        {"rgb drawn straight", PngKind::Rgb, 0, false, 1},
        {"rgb window", PngKind::Rgb, 5, false, 0}, {"rgb counted", PngKind::Rgb, 0, true, 1},
        {"grey", PngKind::Grey, 3, false, 0},
    };
    for (int workers : {1, 3})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", workers " + std::to_string(workers));
            set_image_workers(workers);
            DecodedPng image = random_image(c.kind, 45, 6, 9);
            // Key pixels in the first 8 columns of the window and in its last 5.
            if (c.kind == PngKind::Rgb)
                for (uint32_t y = 0; y < 6; ++y)
                    for (int64_t x : {c.left + 2 + y, c.left + 33})
                        std::copy(key, key + 3, &image.pixels[image.stride * y + size_t(3 * x)]);
            const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
            ScaledPngRows scaled(*pixels, 45, 6, c.left, 0, 37, 6);
            double taken = 0;
            CountedRows counted(scaled, [&](double rows) { taken += rows; });
            HostImageSource source(c.counted ? static_cast<ImageRows&>(counted) : scaled);
            source.source().draw_directly = c.directly;
            ZT_Image_Request q;
            q.depth = 32;
            q.format = 3;
            q.x1 = 36;
            q.last_row = 5;  // the whole image: image rows 0 (source row 5) to 5
            std::copy(key, key + 3, q.transparent_key);
            void* context = nullptr;
            const ZT_Image_Strip* strip = source.source().request(&q, source.source().user, &context);
            ASSERT_TRUE(strip && strip->rows);
            ASSERT_EQ(strip->status1, 0);
            ASSERT_EQ(strip->stride, 37 * 4);
            for (int k = 0; k < 6; ++k)
                for (int x = 0; x < 37; ++x) {
                    uint8_t p[4];
                    image.rgba(uint32_t(c.left + x), uint32_t(k), p);
                    const bool is_key = p[0] == 0x2A && p[1] == 0x4E && p[2] == 0x57;
                    const std::vector<uint8_t> want{p[0], p[1], uint8_t(is_key ? 0x56 : p[2]),
                                                    uint8_t(c.directly ? 255 : 0)};
                    const uint8_t* got = strip->rows + k * strip->stride + 4 * x;
                    ASSERT_EQ(std::vector<uint8_t>(got, got + 4), want) << "row " << k << " column " << x;
                }
            source.source().release(const_cast<ZT_Image_Strip*>(strip), source.source().user, context);
            if (c.counted) {
                EXPECT_EQ(taken, 6.0);
            }
        }
    set_image_workers(0);
}

// The image source's 32-bit strips of pixels worked out by hand: with alpha,
// a clear pixel is 0 (nothing drawn), another is put over white, rounded to
// the nearest ((127 x 1 + 255 x 254) / 255 = 254.498 gives 254), the key
// colour's blue moved by one; an opaque palette image's key colour moved
// alike.
TEST(ImageSource, ThirtyTwoBitStripsOverWhiteAndWithTheKeyMoved) {
    const uint8_t key[3] = {0x2A, 0x4E, 0x57};
    struct Case {
        const char* name;
        DecodedPng image;
        uint8_t directly;
        std::vector<uint8_t> want;
    };
    DecodedPng alpha;
    alpha.kind = PngKind::Rgba;
    alpha.width = 5;
    alpha.height = 1;
    alpha.stride = 20;
    alpha.pixels = {10, 20, 30, 0, 127, 127, 127, 1, 0, 0, 0, 128, 0x2A, 0x4E, 0x57, 255, 200, 100, 50, 255};
    alpha.has_transparency = true;
    DecodedPng palette;
    palette.kind = PngKind::Palette;
    palette.width = 2;
    palette.height = 1;
    palette.stride = 2;
    palette.pixels = {0, 1};
    palette.palette[0] = 0xFF2A4E57u;
    palette.palette[1] = 0xFF102030u;
    const Case cases[] = {
        {"alpha", alpha, 1, {0, 0, 0, 0, 254, 254, 254, 255, 127, 127, 127, 255, 0x2A, 0x4E, 0x56, 255, 200, 100, 50, 255}},
        {"palette", palette, 0, {0x2A, 0x4E, 0x56, 0, 0x10, 0x20, 0x30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScaledPngRows scaled(c.image, c.image.width, 1);
        HostImageSource source(scaled);
        source.source().draw_directly = c.directly;
        ZT_Image_Request q;
        q.depth = 32;
        q.format = 3;
        q.x1 = int(c.image.width) - 1;
        q.last_row = 0;
        std::copy(key, key + 3, q.transparent_key);
        void* context = nullptr;
        const ZT_Image_Strip* strip = source.source().request(&q, source.source().user, &context);
        ASSERT_TRUE(strip && strip->rows);
        ASSERT_EQ(strip->status1, 0);
        EXPECT_EQ(std::vector<uint8_t>(strip->rows, strip->rows + c.want.size()), c.want);
        source.source().release(const_cast<ZT_Image_Strip*>(strip), source.source().user, context);
    }
}

// One strip of `depth` bits of all `height` rows of `rows`, a row a vector.
std::vector<std::vector<uint8_t>> strip_of(ImageRows& rows, int depth, const uint8_t (*palette)[3]) {
    HostImageSource source(rows);
    ZT_Image_Request q;
    q.depth = depth;
    q.format = depth == 1 ? 0 : 1;
    q.x1 = int(rows.width()) - 1;
    q.last_row = int(rows.height()) - 1;
    q.palette = palette;
    void* context = nullptr;
    const ZT_Image_Strip* strip = source.source().request(&q, source.source().user, &context);
    std::vector<std::vector<uint8_t>> out;
    if (!strip || !strip->rows || strip->status1 != 0) return out;
    for (int64_t k = 0; k < rows.height(); ++k)
        out.emplace_back(strip->rows + k * strip->stride, strip->rows + (k + 1) * strip->stride);
    source.source().release(const_cast<ZT_Image_Strip*>(strip), source.source().user, context);
    return out;
}

// Strips of 8, 2 and 1 bits. On a 2-bit strip, ink and paper are the
// palette's black and white entries wherever they stand: entry 3 for the
// black pixels, entry 1 for the white ones. The dither's phase follows the
// whole image: a window's strip is the whole image's strip at its place.
TEST(ImageSource, NarrowStripsTakeThePalettesInkAndTheWholeImagesDither) {
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i);
    const uint8_t white[3] = {255, 255, 255}, red[3] = {255, 0, 0}, black[3] = {0, 0, 0};
    std::copy(white, white + 3, palette[1]);
    std::copy(red, red + 3, palette[2]);
    std::copy(black, black + 3, palette[3]);
    DecodedPng greys;
    greys.kind = PngKind::Grey;
    greys.width = 4;
    greys.height = 1;
    greys.stride = 4;
    greys.pixels = {0, 255, 0, 255};
    ScaledPngRows grey_rows(greys, 4, 1);
    EXPECT_EQ(strip_of(grey_rows, 2, palette), (std::vector<std::vector<uint8_t>>{{3, 1, 3, 1}}));

    const DecodedPng image = random_image(PngKind::Rgb, 20, 6, 4);
    const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
    ScaledPngRows whole(*pixels, 20, 6), window(*pixels, 20, 6, 3, 1, 12, 4);
    for (int depth : {8, 2, 1}) {
        SCOPED_TRACE(depth);
        const std::vector<std::vector<uint8_t>> all = strip_of(whole, depth, palette), part = strip_of(window, depth, palette);
        ASSERT_EQ(all.size(), 6u);
        ASSERT_EQ(part.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
            for (size_t x = 0; x < 12; ++x) {
                const size_t at = x + 3;
                const int got = depth == 1 ? part[k][x / 8] >> (7 - x % 8) & 1 : part[k][x];
                const int want = depth == 1 ? all[k + 1][at / 8] >> (7 - at % 8) & 1 : all[k + 1][at];
                ASSERT_EQ(got, want) << "row " << k << " column " << x;
            }
    }
}

// A renderer that keeps the rows of the index or bitonal image it is given,
// each as wide as the image's corners say (a byte a pixel, or a bit).
class KeptImages : public ZT_Renderer_Data {
public:
    KeptImages() {
        set_action(ZT_ACTION_INDEX8_IMAGE, ZT_Action_Record{this, zt_action(&index8), 0, 1});
        set_action(ZT_ACTION_BITONAL_IMAGE, ZT_Action_Record{this, zt_action(&bitonal), 0, 1});
    }
    std::vector<std::vector<uint8_t>> rows;
    int64_t width = 0;

private:
    static void keep(ZT_Renderer_Data* device, const ZT_DCI_Point& first, const ZT_DCI_Point& second, int stride,
                     const uint8_t* data, bool bits) {
        auto& self = *static_cast<KeptImages*>(device);
        self.width = int64_t(second.x) - first.x + 1;
        const int64_t h = int64_t(first.y) - second.y + 1, bytes = bits ? (self.width + 7) / 8 : self.width;
        self.rows.clear();
        for (int64_t k = 0; k < h; ++k) self.rows.emplace_back(data + k * stride, data + k * stride + bytes);
    }
    static void index8(ZT_Renderer_Data* device, const ZT_Rendition&, const ZT_DCI_Point& first,
                       const ZT_DCI_Point& second, int stride, const uint8_t* data) {
        keep(device, first, second, stride, data, false);
    }
    static void bitonal(ZT_Renderer_Data* device, const ZT_Rendition&, const ZT_DCI_Point& first,
                        const ZT_DCI_Point& second, int stride, const uint8_t* data, const ZT_Bitonal_Format&) {
        keep(device, first, second, stride, data, true);
    }
};

// Drawn straight as an index or a bitonal image, a window of an image is
// the whole image's image at its place, the dither's phase included: its
// corners span the window, left to right and top to bottom.
TEST(DrawnImage, AWindowIsTheWholeImagesImageAtItsPlace) {
    for (int system : {ZT_COLOR_SYSTEM_INDEXED, ZT_COLOR_SYSTEM_BITONAL}) {
        SCOPED_TRACE(system);
        SheetInfo sheet;
        sheet.color_system = system;
        for (int i = 0; i < 216; ++i)  // a colour cube
            sheet.palette.set_entry(i, 0xFF000000u | uint32_t(i % 6 * 51) << 16 | uint32_t(i / 6 % 6 * 51) << 8 |
                                           uint32_t(i / 36 * 51));
        const DecodedPng image = random_image(PngKind::Rgb, 20, 6, 8);
        const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
        ScaledPngRows whole(*pixels, 20, 6), window(*pixels, 20, 6, 3, 1, 12, 4);
        KeptImages all, part;
        EXPECT_FALSE(draw_image(&all, sheet, whole, 100, 50, false).through_strips);
        EXPECT_FALSE(draw_image(&part, sheet, window, 103, 49, false).through_strips);
        ASSERT_EQ(all.width, 20);
        ASSERT_EQ(part.width, 12);
        ASSERT_EQ(all.rows.size(), 6u);
        ASSERT_EQ(part.rows.size(), 4u);
        const bool bits = system == ZT_COLOR_SYSTEM_BITONAL;
        for (size_t k = 0; k < 4; ++k)
            for (size_t x = 0; x < 12; ++x) {
                const size_t at = x + 3;
                const int got = bits ? part.rows[k][x / 8] >> (7 - x % 8) & 1 : part.rows[k][x];
                const int want = bits ? all.rows[k + 1][at / 8] >> (7 - at % 8) & 1 : all.rows[k + 1][at];
                ASSERT_EQ(got, want) << "row " << k << " column " << x;
            }
    }
}

// A file read forward as the streamed reader reads it: a row more than one
// above the last read is refused (the reader would start the file again),
// and one row cannot be read at all.
class ForwardRows : public PngRowSource {
public:
    ForwardRows(const DecodedPng& image, uint32_t broken, uint32_t throws_from = UINT32_MAX)
        : m_image(image), m_broken(broken), m_throws_from(throws_from) {}
    const DecodedPng& info() const override { return m_image; }
    const uint8_t* row(uint32_t y) override {
        if (y >= m_throws_from) throw std::bad_alloc();
        if (y + 1 < m_next) ++went_back;
        m_next = std::max(m_next, y + 1);
        if (y == m_broken || y >= m_image.height) return nullptr;
        return m_image.pixels.data() + m_image.stride * y;
    }
    const std::string& error() const override { return m_error; }
    int went_back = 0;

private:
    const DecodedPng& m_image;
    uint32_t m_broken, m_throws_from, m_next = 0;
    std::string m_error = "broken row";
};

// Rows shared in bands and made on several threads, each band's rows in
// the reverse order, are the rows asked for one by one: resampled, at 1:1,
// with alpha and cut to a window, a row that cannot be read included; the
// source is read forward only.
TEST(ScaledImage, SharedRowsAreTheRowsAskedOneByOne) {
    struct Case {
        const char* name;
        PngKind kind;
        uint32_t in_w, in_h;
        int64_t out_w, out_h, left, top, window_w, window_h, band;
    };
    const Case cases[] = {
        {"rgb at 2x", PngKind::Rgb, 23, 17, 46, 34, 0, 0, 46, 34, 5},
        {"rgba grown, a window", PngKind::Rgba, 13, 11, 40, 37, 3, 4, 30, 30, 7},
        {"grey shrunk", PngKind::Grey, 61, 53, 20, 17, 0, 0, 20, 17, 3},
        {"palette at 1:1, a window", PngKind::Palette, 19, 23, 19, 23, 2, 3, 15, 18, 4},
        {"1-bit grown", PngKind::Bitonal, 9, 8, 27, 25, 0, 0, 27, 25, 6},
    };
    WorkerPool pool(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPng image = random_image(c.kind, c.in_w, c.in_h, c.in_w * 7 + c.in_h);
        const uint32_t broken = c.in_h / 2;
        ForwardRows one_source(image, broken), shared_source(image, broken);
        ScaledPngRows one(one_source, c.out_w, c.out_h, c.left, c.top, c.window_w, c.window_h);
        ScaledPngRows shared(shared_source, c.out_w, c.out_h, c.left, c.top, c.window_w, c.window_h);
        const int64_t w = one.width(), h = one.height(), n = w + 4;
        std::vector<uint8_t> want(size_t(n * 4 * h)), got(want.size(), 0xAA);
        for (int64_t y = 0; y < h; ++y) one.rgba_row(y, -2, n, &want[size_t(y * n * 4)]);
        for (int64_t first = 0; first < h; first += c.band) {
            const int64_t last = std::min(h, first + c.band);
            ASSERT_TRUE(shared.share_rows(first, last, pool));
            pool.run(last - first, [&](int64_t begin, int64_t end) {
                for (int64_t y = last - 1 - begin; y > last - 1 - end; --y) shared.rgba_row(y, -2, n, &got[size_t(y * n * 4)]);
            });
        }
        EXPECT_EQ(got, want);
        EXPECT_EQ(shared_source.went_back, 0);
        EXPECT_EQ(shared.error(), "broken row");
    }
}

// A source that fails for good while it is read ahead (out of memory):
// the rows before come out whole, the rest blank, and the reason is said.
TEST(ScaledImage, SharedRowsAfterASourceThatFailsForGoodAreBlank) {
    const DecodedPng image = random_image(PngKind::Rgb, 30, 40, 11);
    const uint32_t fails_at = 23;
    ForwardRows whole_source(image, UINT32_MAX), failing_source(image, UINT32_MAX, fails_at);
    ScaledPngRows whole(whole_source, 30, 40), failing(failing_source, 30, 40);
    WorkerPool pool(3);
    std::vector<uint8_t> want(30 * 4 * 40, 0), got(want.size(), 0xAA);
    for (int64_t y = 0; y < int64_t(fails_at); ++y) whole.rgba_row(y, 0, 30, &want[size_t(y) * 120]);
    for (int64_t first = 0; first < 40; first += 6) {
        const int64_t last = std::min<int64_t>(40, first + 6);
        ASSERT_TRUE(failing.share_rows(first, last, pool));
        for (int64_t y = first; y < last; ++y) failing.rgba_row(y, 0, 30, &got[size_t(y) * 120]);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(failing.error(), "out of memory reading the image");
}

// Counting the rows taken keeps what the device is told of a cut image: the
// whole image's size and the window's place in it (the dither's phase and
// the way it is drawn follow them), and shared rows count once, when shared.
TEST(CountedImage, KeepsTheWindowAndCountsSharedRowsOnce) {
    const DecodedPng image = random_image(PngKind::Rgb, 20, 16, 3);
    const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
    ScaledPngRows cut(*pixels, 40, 32, 5, 7, 30, 20);
    double taken = 0;
    CountedRows counted(cut, [&](double rows) { taken += rows; });
    EXPECT_EQ(counted.whole_width(), 40);
    EXPECT_EQ(counted.whole_height(), 32);
    EXPECT_EQ(counted.left(), 5);
    EXPECT_EQ(counted.top(), 7);
    std::vector<uint8_t> row(30 * 4);
    counted.rgba_row(0, 0, 15, row.data());
    EXPECT_DOUBLE_EQ(taken, 0.5);
    WorkerPool pool(2);
    ASSERT_TRUE(counted.share_rows(1, 9, pool));
    EXPECT_DOUBLE_EQ(taken, 8.5);
    for (int64_t y = 1; y < 9; ++y) counted.rgba_row(y, 0, 30, row.data());
    counted.rgba_row(9, 0, 30, row.data());
    EXPECT_DOUBLE_EQ(taken, 9.5);
}

// The pool calls every item once, whatever the count against its threads,
// and hands on what a call throws once all calls have ended.
TEST(WorkerPool, EveryItemOnceAndFailuresHandedOn) {
    WorkerPool pool(3);
    for (int64_t count : {1, 2, 3, 7, 100, 1001}) {
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        pool.run(count, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) ++seen[size_t(i)];
        });
        for (int64_t i = 0; i < count; ++i) ASSERT_EQ(seen[size_t(i)].load(), 1) << count << " items, item " << i;
    }
    std::atomic<int> calls{0};
    EXPECT_THROW(pool.run(50,
                          [&](int64_t begin, int64_t) {
                              ++calls;
                              if (begin == 0) throw std::runtime_error("row 0");
                          }),
                 std::runtime_error);
    EXPECT_GE(calls.load(), 1);
    std::atomic<int> after{0};
    pool.run(5, [&](int64_t begin, int64_t end) { after += int(end - begin); });  // still usable
    EXPECT_EQ(after.load(), 5);
    // Alone (no thread, chunks of 10), the chunks after a failing one are not
    // started.
    WorkerPool alone(1);
    calls = 0;
    EXPECT_THROW(alone.run(40,
                           [&](int64_t, int64_t) {
                               ++calls;
                               throw std::runtime_error("first chunk");
                           }),
                 std::runtime_error);
    EXPECT_EQ(calls.load(), 1);
    // Work started and not waited for ends whole before the next work runs.
    std::vector<std::atomic<int>> started(64), next(64);
    pool.start(64, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++started[size_t(i)];
        }
    });
    pool.run(64, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) ++next[size_t(i)];
    });
    for (size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(started[i].load(), 1) << "started work, item " << i;
        EXPECT_EQ(next[i].load(), 1) << "next work, item " << i;
    }
}

// The palette entry nearest the middle of a colour's cell (the top six bits
// of each sample: 8 to 11 have the middle 10), red, green and blue weighing
// 3, 4 and 2, the lower index on a tie, the excluded entry never; and the
// ordered dither's 64 thresholds 2, 6, ..., 254, each once in every 8 x 8
// block.
TEST(ColourMatcher, NearestEntryToTheCellsMiddleAndTheDithersThresholds) {
    uint8_t rgb[256][3];
    for (auto& e : rgb) {  // far from every colour asked
        e[0] = 255;
        e[1] = 0;
        e[2] = 255;
    }
    const uint8_t entries[6][3] = {{8, 0, 0}, {11, 0, 0}, {132, 130, 130}, {130, 130, 132}, {0, 64, 0}, {0, 64, 0}};
    for (int i = 0; i < 6; ++i) std::copy(entries[i], entries[i] + 3, rgb[10 + i]);
    struct Case {
        uint8_t r, g, b;
        int excluded, want;
    };
    const Case cases[] = {
        {8, 0, 0, -1, 11},       // middle 10: entry 11 weighs 3 x 1, entry 10 (the colour itself) 3 x 4
        {7, 0, 0, -1, 10},       // middle 6: entry 10 weighs 3 x 4, entry 11 3 x 25
        {129, 131, 128, -1, 13},  // middle (130, 130, 130): blue 2 off (2 x 4) beats red 2 off (3 x 4)
        {129, 131, 128, 13, 12},
        {1, 66, 3, -1, 14},  // entries 14 and 15 alike
    };
    for (const Case& c : cases) {
        ColourMatcher matcher(rgb, c.excluded);
        EXPECT_EQ(matcher.index_of(c.r, c.g, c.b), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        EXPECT_EQ(matcher.index_of(c.r, c.g, c.b), c.want) << "asked again";
    }
    for (int v : {0, 1, 2, 3, 6, 7, 127, 128, 253, 254, 255}) {
        int thresholds_above = 0, ink = 0;
        for (int k = 0; k < 64; ++k) thresholds_above += v < 4 * k + 2;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                ink += dithered_ink(uint8_t(v), x, y);
                EXPECT_EQ(dithered_ink(uint8_t(v), x + 8, y + 16), dithered_ink(uint8_t(v), x, y));
            }
        EXPECT_EQ(ink, thresholds_above) << "value " << v;
    }
}

}  // namespace
