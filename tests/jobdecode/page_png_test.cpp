// The preview of a decoded page: a white page is white at the width its job
// gives, a page of two resolutions keeps the sheet's proportions with square
// pixels, a lower resolution averages what each pixel covers, and every
// preview says its resolution. Expected sizes and samples are worked out by
// hand from the page's millimetres and dots.
#include <gtest/gtest.h>
#include <png.h>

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

Preview readPreview(const std::string& path, bool rgb) {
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

zr::DecodedCommandStream decodedJob(const TestPage& page, const JobSettings& j) {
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
    EXPECT_TRUE(zr::decodeCommandStream(m.bytes(), stream, error)) << error;
    return stream;
}

TestPage whitePage(zr::PageKind kind, size_t rows) {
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
        const zr::DecodedCommandStream s = decodedJob(whitePage(c.kind, 3), c.job);
        std::string error;
        ASSERT_TRUE(zr::writePagePng(s, path, error, c.options)) << error;
        const bool rgb = c.kind == zr::PageKind::Colour;
        const Preview p = readPreview(path, rgb);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, 3u);
        EXPECT_EQ(p.samples, Bytes(size_t(c.width) * 3 * (rgb ? 3 : 1), 0xFF));
    }

    // Paper from the roll has no width in the job.
    const zr::DecodedCommandStream roll = decodedJob(whitePage(zr::PageKind::Grey, 2), {"", false, 30, 30});
    std::string error;
    EXPECT_FALSE(zr::writePagePng(roll, path, error));
    EXPECT_NE(error.find("no row of data and the job takes the paper of the loaded roll"), std::string::npos) << error;
}

// A 1-bit page at 2400 x 1200 dpi is written at 1200 dpi: each preview pixel
// covers two bits of a row.
TEST_F(PagePngTest, BilevelPagesKeepTheSheetsProportions) {
    TestPage page;
    page.kind = zr::PageKind::Bilevel;
    page.planeBytes = 2;
    page.rows = {{{0xF0, 0x0F}}, {}, {{0x80, 0x01}}};
    const zr::DecodedCommandStream s = decodedJob(page, {"ISO_A1", false, 0, 0, 2400, 1200});
    std::string error;
    ASSERT_TRUE(zr::writePagePng(s, path, error)) << error;
    const Preview p = readPreview(path, false);
    ASSERT_EQ(p.width, 8u);
    ASSERT_EQ(p.height, 3u);
    EXPECT_EQ(p.samples, (Bytes{0, 0, 255, 255, 255, 255, 0, 0,             //
                                255, 255, 255, 255, 255, 255, 255, 255,     //
                                128, 255, 255, 255, 255, 255, 255, 128}));  // half ink rounds up
    EXPECT_EQ(p.perMetre, 47244u);  // 1200 dpi

    // At one resolution both ways the page stays 1-bit, a pixel a bit.
    const zr::DecodedCommandStream square = decodedJob(page, {"ISO_A1", false, 0, 0, 600, 600});
    ASSERT_TRUE(zr::writePagePng(square, path, error)) << error;
    const Preview q = readPreview(path, false);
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
    const zr::DecodedCommandStream s = decodedJob(page, {});
    std::string error;
    zr::PagePngOptions half;
    half.dpi = 300;
    ASSERT_TRUE(zr::writePagePng(s, path, error, half)) << error;
    const Preview p = readPreview(path, true);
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
    ASSERT_TRUE(zr::pagePngFormat(s, above, f, error)) << error;
    EXPECT_EQ(f.dpi, 600);
    EXPECT_EQ(f.width, 3u);
    EXPECT_EQ(f.height, 2u);
}

}  // namespace
