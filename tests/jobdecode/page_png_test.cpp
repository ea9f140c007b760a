// The preview of a decoded page: a white page is white at the width its job
// gives, a page of two resolutions keeps the sheet's proportions with square
// pixels, a lower resolution averages what each pixel covers, and every
// preview says its resolution. Expected sizes and samples are worked out by
// hand from the page's millimetres and dots.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "cmdstream_fixtures.h"
#include "page_png.h"

using namespace cmdtest;

namespace {

struct Preview {
    uint32_t width = 0, height = 0;
    Bytes samples;             // grey or red, green, blue
    uint32_t perMetre = 0;     // of the pHYs chunk, 0 without one
    int bitDepth = 0;
};

Preview read_preview(const std::string& path, bool rgb) {
    Preview p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return p;
    image.format = rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    p.samples.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, p.samples.data(), 0, nullptr)) return p;
    p.width = image.width;
    p.height = image.height;
    // The header's bit depth and the pHYs chunk, read from the bytes.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    p.bitDepth = uint8_t(bytes.at(24));
    const size_t at = bytes.find("pHYs");
    auto be32 = [&](size_t i) {
        return uint32_t(uint8_t(bytes[i])) << 24 | uint32_t(uint8_t(bytes[i + 1])) << 16 |
               uint32_t(uint8_t(bytes[i + 2])) << 8 | uint8_t(bytes[i + 3]);
    };
    if (at != std::string::npos && be32(at + 4) == be32(at + 8) && bytes.at(at + 12) == 1) p.perMetre = be32(at + 4);
    return p;
}

struct JobSettings {
    const char* paper = "ISO_A1";
    bool longEdge = false;
    int16_t left = 0, right = 0;
    int32_t resolutionX = 600, resolutionY = 600;
    int32_t customWidth = 0;
};

zr::DecodedCommandStream decoded_job(const TestPage& page, const JobSettings& j) {
    ZYPRG_FreeRowBuffer();
    ZYPRG_ResetJob();
    zr::set_writer_page_kind(page.kind);
    EXPECT_TRUE(ZYPRG_SetPaperName(j.paper));
    ZYPRG_ClearTablePaths();
    ZYPRG_State& s = ZYPRG_GetState();
    s.orientation = j.longEdge ? ZYPRG_LONGEDGE : ZYPRG_SHORTEDGE;
    s.left_margin = j.left;
    s.right_margin = j.right;
    s.job_resolution_x = s.raster_resolution_x = j.resolutionX;
    s.job_resolution_y = s.raster_resolution_y = j.resolutionY;
    MemoryStream m;
    EXPECT_EQ(zr::write_page_job(m.file(), page, j.customWidth, 1000), 0);
    ZYPRG_FreeRowBuffer();
    zr::DecodedCommandStream stream;
    std::string error;
    EXPECT_TRUE(zr::decode_command_stream(m.bytes(), stream, error)) << error;
    return stream;
}

TestPage white_page(zr::PageKind kind, size_t rows) {
    TestPage page;
    page.kind = kind;
    page.planeBytes = 4;
    page.rows.assign(rows, {});
    return page;
}

class PagePngTest : public ::testing::Test {
protected:
    jobtest::TempDir dir;
    const std::string path = dir.file("page.png");
};

// A page without a row of data: as wide as the paper less the margins at the
// page's resolution, or as the caller knows it; white all over.
TEST_F(PagePngTest, WhitePagesTakeTheirWidthFromTheJob) {
    struct Case {
        const char* what;
        JobSettings job;
        zr::PagePngOptions options;
        zr::PageKind kind;
        uint32_t width;
    };
    const Case cases[] = {
        // 210 - 3 - 3 = 204 mm at 600 dpi: 4818.9 dots.
        {"A4 upright", {"ISO_A4", false, 30, 30}, {}, zr::PageKind::Grey, 4819},
        // 297 - 3 - 3 = 291 mm at 600 dpi: 6874.02 dots.
        {"A4 across", {"ISO_A4", true, 30, 30}, {}, zr::PageKind::Colour, 6874},
        // 1117 - 3 - 35 = 1079 mm at 300 dpi: 12744.1 dots.
        {"custom banner", {"CUSTOM", false, 30, 350, 300, 300, 1117}, {}, zr::PageKind::Colour, 12744},
        // The caller's 100 dots at 50 dpi are 1200 at the page's 600.
        {"width given", {"", false, 30, 30}, {0, 100, 50}, zr::PageKind::Grey, 1200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zr::DecodedCommandStream s = decoded_job(white_page(c.kind, 3), c.job);
        std::string error;
        ASSERT_TRUE(zr::write_page_png(s, path, error, c.options)) << error;
        const bool rgb = c.kind == zr::PageKind::Colour;
        const Preview p = read_preview(path, rgb);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, 3u);
        EXPECT_EQ(p.samples, Bytes(size_t(c.width) * 3 * (rgb ? 3 : 1), 0xFF));
    }

    // Paper from the roll has no width in the job.
    const zr::DecodedCommandStream roll = decoded_job(white_page(zr::PageKind::Grey, 2), {"", false, 30, 30});
    std::string error;
    EXPECT_FALSE(zr::write_page_png(roll, path, error));
    EXPECT_NE(error.find("no row of data and the job takes the paper of the loaded roll"), std::string::npos) << error;
}

// A 1-bit page at 2400 x 1200 dpi is written at 1200 dpi: each preview pixel
// covers two bits of a row.
TEST_F(PagePngTest, BilevelPagesKeepTheSheetsProportions) {
    TestPage page;
    page.kind = zr::PageKind::Bilevel;
    page.planeBytes = 2;
    page.rows = {{{0xF0, 0x0F}}, {}, {{0x80, 0x01}}};
    const zr::DecodedCommandStream s = decoded_job(page, {"ISO_A1", false, 0, 0, 2400, 1200});
    std::string error;
    ASSERT_TRUE(zr::write_page_png(s, path, error)) << error;
    const Preview p = read_preview(path, false);
    ASSERT_EQ(p.width, 8u);
    ASSERT_EQ(p.height, 3u);
    EXPECT_EQ(p.samples, (Bytes{0, 0, 255, 255, 255, 255, 0, 0,             //
                                255, 255, 255, 255, 255, 255, 255, 255,     //
                                128, 255, 255, 255, 255, 255, 255, 128}));  // half ink rounds up
    EXPECT_EQ(p.perMetre, 47244u);  // 1200 dpi

    // At one resolution both ways the page stays 1-bit, a pixel a bit.
    const zr::DecodedCommandStream square = decoded_job(page, {"ISO_A1", false, 0, 0, 600, 600});
    ASSERT_TRUE(zr::write_page_png(square, path, error)) << error;
    const Preview q = read_preview(path, false);
    EXPECT_EQ(q.width, 16u);
    EXPECT_EQ(q.bitDepth, 1);
    EXPECT_EQ(q.perMetre, 23622u);  // 600 dpi
}

// At half the page's resolution a preview pixel averages two by two page
// pixels (white rows included); the last column covers what is left.
TEST_F(PagePngTest, LowerResolutionsAverageWhatEachPixelCovers) {
    TestPage page;
    page.kind = zr::PageKind::Colour;
    page.planeBytes = 3;
    page.rows = {{{0, 100, 200}, {10, 20, 30}, {255, 255, 0}}, {}};
    const zr::DecodedCommandStream s = decoded_job(page, {});
    std::string error;
    zr::PagePngOptions half;
    half.dpi = 300;
    ASSERT_TRUE(zr::write_page_png(s, path, error, half)) << error;
    const Preview p = read_preview(path, true);
    ASSERT_EQ(p.width, 2u);
    ASSERT_EQ(p.height, 1u);
    // Red (0 + 100 + 255 + 255) / 4 = 152.5 and (200 + 255) / 2 = 227.5;
    // green (10 + 20 + 510) / 4 = 135 and 142.5; blue 255 and 127.5.
    EXPECT_EQ(p.samples, (Bytes{153, 135, 255, 228, 143, 128}));
    EXPECT_EQ(p.perMetre, 11811u);  // 300 dpi

    // A resolution above the page's own gives the page's own.
    zr::PagePngOptions above;
    above.dpi = 1200;
    zr::PagePngFormat f;
    ASSERT_TRUE(zr::page_png_format(s, above, f, error)) << error;
    EXPECT_EQ(f.dpi, 600);
    EXPECT_EQ(f.width, 3u);
    EXPECT_EQ(f.height, 2u);

    // Rows at 1200 dpi, columns at 600: at the page's lower resolution the
    // columns stay whole and each preview row averages two page rows (a row
    // of data and a white one; grey 50 and black).
    TestPage tall;
    tall.kind = zr::PageKind::Colour;
    tall.planeBytes = 2;
    tall.rows = {{{0, 100}, {10, 20}, {255, 255}}, {}, {{50, 50}, {50, 50}, {50, 50}}, {{0, 0}, {0, 0}, {0, 0}}};
    JobSettings rows_at_1200;
    rows_at_1200.resolutionY = 1200;
    ASSERT_TRUE(zr::write_page_png(decoded_job(tall, rows_at_1200), path, error, {})) << error;
    const Preview t = read_preview(path, true);
    ASSERT_EQ(t.width, 2u);
    ASSERT_EQ(t.height, 2u);
    // Red (0 + 255) / 2 = 127.5 and (100 + 255) / 2 = 177.5; green 132.5 and
    // 137.5; (50 + 0) / 2 = 25 below.
    EXPECT_EQ(t.samples, (Bytes{128, 133, 255, 178, 138, 255, 25, 25, 25, 25, 25, 25}));
}

// A page taller than the rows made at once, with white rows and rows of
// data mixed, at a scale that is not a whole number: every preview pixel is
// the rounded average of the page pixels it covers, worked out by a plain
// loop over the dense page, whether the writer makes the rows alone or one
// or two other threads make them. Preview pixel i covers page pixels
// floor(i * 600 / 70) up to the next one's first, the last up to the edge.
TEST_F(PagePngTest, TallPagesAtAnyScaleAverageEveryRow) {
    for (const zr::PageKind kind : {zr::PageKind::Colour, zr::PageKind::Bilevel}) {
        SCOPED_TRACE(int(kind));
        const bool colour = kind == zr::PageKind::Colour;
        const size_t planes = colour ? 3 : 1, planeBytes = 11, rows = 2300;
        const size_t width = colour ? planeBytes : planeBytes * 8;
        TestPage page;
        page.kind = kind;
        page.planeBytes = uint32_t(planeBytes);
        // Dense page: each sample's value on 0..255, 255 white (a 1-bit
        // page's set bit is ink, 0).
        std::vector<std::vector<uint8_t>> dense(planes, std::vector<uint8_t>(width * rows, 255));
        uint32_t state = 7;
        const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
        for (size_t y = 0; y < rows; ++y) {
            if (next() % 3 == 0) {
                page.rows.push_back({});
                continue;
            }
            std::vector<std::vector<uint8_t>> row(planes, std::vector<uint8_t>(planeBytes));
            for (size_t k = 0; k < planes; ++k)
                for (size_t i = 0; i < planeBytes; ++i) {
                    row[k][i] = uint8_t(next());
                    if (colour) {
                        dense[k][y * width + i] = row[k][i];
                    } else {
                        for (int bit = 0; bit < 8; ++bit)
                            if (row[k][i] & (0x80 >> bit)) dense[k][y * width + i * 8 + bit] = 0;
                    }
                }
            page.rows.push_back(row);
        }
        const zr::DecodedCommandStream s = decoded_job(page, {});
        const auto first = [](size_t i, size_t pixels) {
            return std::min(pixels, size_t(std::floor(double(i) * 600 / 70 + 1e-9)));
        };
        const size_t w = size_t(std::ceil(double(width) * 70 / 600)), h = size_t(std::ceil(double(rows) * 70 / 600));
        Bytes expected;
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                for (size_t k = 0; k < planes; ++k) {
                    const size_t y0 = first(y, rows), y1 = y + 1 < h ? first(y + 1, rows) : rows;
                    const size_t x0 = first(x, width), x1 = x + 1 < w ? first(x + 1, width) : width;
                    uint64_t sum = 0, count = (y1 - y0) * (x1 - x0);
                    for (size_t py = y0; py < y1; ++py)
                        for (size_t px = x0; px < x1; ++px) sum += dense[k][py * width + px];
                    expected.push_back(uint8_t((2 * sum + count) / (2 * count)));
                }
        for (const unsigned threads : {1u, 2u, 3u}) {  // batches of 8, 16 and 24 rows, on any machine
            SCOPED_TRACE(threads);
            std::string error;
            zr::PagePngOptions options;
            options.dpi = 70;
            options.threads = threads;
            ASSERT_TRUE(zr::write_page_png(s, path, error, options)) << error;
            const Preview p = read_preview(path, colour);
            ASSERT_EQ(p.width, w);
            ASSERT_EQ(p.height, h);
            ASSERT_EQ(p.samples.size(), expected.size());
            size_t wrong = 0;
            for (size_t i = 0; i < expected.size(); ++i) wrong += p.samples[i] != expected[i];
            EXPECT_EQ(wrong, 0u) << "of " << expected.size() << " samples";
        }
    }
}

}  // namespace
