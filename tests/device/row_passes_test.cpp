// The pixel passes of a row against a plain model of one pixel at a time,
// for every width up to a few vectors, so that every length of the last
// pixels that do not fill a vector is met. Each output is exactly as long
// as the row, so that a write past it is caught (AddressSanitizer).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster_pixels.h"
#include "row_pipeline.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidths = 40;

// Page pixels of the kinds that matter: stored white (paper), stored black,
// greys, colours with a sample of 0 or 255, any colour; the fourth byte is
// anything.
Bytes page_row(uint32_t width, std::mt19937& random) {
    const uint32_t kinds[] = {0x000000, 0xFFFFFF, 0x808080, 0x00FF00, 0xFFFF00, 0x0000FE, 0xFEFFFF};
    Bytes row(4 * size_t(width));
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t pick = random() % 10;
        const uint32_t rgb = pick < 7 ? kinds[pick] : random() & 0xFFFFFF;
        const uint32_t pixel = rgb | (random() & 0xFF) << 24;
        for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(pixel >> (8 * i));
    }
    return row;
}

// One pixel as the printer gets it: black and white exchanged back, then
// reduced to grey when asked and its samples differ.
void model_pixel(const uint8_t* pixel, bool to_grey, uint8_t* out) {
    int r = pixel[0], g = pixel[1], b = pixel[2];
    if (r == 0 && g == 0 && b == 0) r = g = b = 255;
    else if (r == 255 && g == 255 && b == 255) r = g = b = 0;
    if (to_grey && (r != g || g != b)) r = g = b = grey_of(r, g, b);
    out[0] = uint8_t(r);
    out[1] = uint8_t(g);
    out[2] = uint8_t(b);
}

bool all_white(const Bytes& triples) {
    for (uint8_t v : triples)
        if (v != 255) return false;
    return true;
}

TEST(RowPassesTest, PageRowsBecomeTriplesWithGreyAndWhiteAsOnePixelAtATime) {
    std::mt19937 random(7);
    for (const bool to_grey : {false, true}) {
        for (uint32_t width = 0; width <= kWidths; ++width) {
            SCOPED_TRACE(testing::Message() << "width " << width << (to_grey ? " grey" : ""));
            const Bytes row = page_row(width, random);
            Bytes expected(3 * size_t(width)), got(3 * size_t(width));
            for (uint32_t x = 0; x < width; ++x) model_pixel(&row[4 * x], to_grey, &expected[3 * x]);
            EXPECT_EQ(row_passes::extract_rgb(row.data(), width, to_grey, got.data()), all_white(expected));
            EXPECT_EQ(got, expected);

            // A row of paper is white; one pixel of ink anywhere in it, even
            // the faintest, makes it not.
            Bytes paper(4 * size_t(width), 0);
            EXPECT_TRUE(row_passes::extract_rgb(paper.data(), width, to_grey, got.data()));
            EXPECT_TRUE(all_white(got));
            for (uint32_t x = 0; x < width; ++x) {
                paper[4 * x] = paper[4 * x + 1] = 0xFF;  // 255, 255, 254: kept as stored
                paper[4 * x + 2] = 0xFE;
                EXPECT_FALSE(row_passes::extract_rgb(paper.data(), width, to_grey, got.data())) << x;
                paper[4 * x] = paper[4 * x + 1] = paper[4 * x + 2] = 0;
                paper[4 * x + 3] = 0x5A;  // the fourth byte is not a colour
                EXPECT_TRUE(row_passes::extract_rgb(paper.data(), width, to_grey, got.data())) << x;
            }
        }
    }
}

TEST(RowPassesTest, PaletteRowsBecomeTheirColours) {
    int palette[256][3];
    for (int i = 0; i < 256; ++i) {
        palette[i][0] = (i * 37) & 0xFF;
        palette[i][1] = (i * 91 + 5) & 0xFF;
        palette[i][2] = 255 - i;
    }
    palette[0][0] = palette[0][1] = palette[0][2] = 255;  // white
    palette[1][0] = palette[1][1] = 255;                  // not quite: blue 254
    palette[1][2] = 254;
    const row_passes::PaletteWords words = row_passes::palette_words(palette);
    std::mt19937 random(11);
    for (uint32_t width = 0; width <= kWidths; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        Bytes row(width), expected(3 * size_t(width)), got(3 * size_t(width));
        for (uint32_t x = 0; x < width; ++x) {
            row[x] = uint8_t(random() % 3 ? random() % 2 : random());
            for (int i = 0; i < 3; ++i) expected[3 * x + i] = uint8_t(palette[row[x]][i]);
        }
        EXPECT_EQ(row_passes::extract_indexed(row.data(), width, words, got.data()), all_white(expected));
        EXPECT_EQ(got, expected);

        Bytes white(width, 0);
        EXPECT_TRUE(row_passes::extract_indexed(white.data(), width, words, got.data()));
        for (uint32_t x = 0; x < width; ++x) {
            white[x] = 1;
            EXPECT_FALSE(row_passes::extract_indexed(white.data(), width, words, got.data())) << x;
            white[x] = 0;
        }
    }
}

TEST(RowPassesTest, TriplesSplitIntoThreePlanes) {
    std::mt19937 random(3);
    for (uint32_t width = 0; width <= 2 * kWidths; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        Bytes triples(3 * size_t(width));
        for (uint8_t& v : triples) v = uint8_t(random());
        Bytes p1(width), p2(width), p3(width);
        row_passes::split_planes(triples.data(), width, p1.data(), p2.data(), p3.data());
        for (uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(p1[x], triples[3 * x]) << x;
            ASSERT_EQ(p2[x], triples[3 * x + 1]) << x;
            ASSERT_EQ(p3[x], triples[3 * x + 2]) << x;
        }
    }
}

}  // namespace
