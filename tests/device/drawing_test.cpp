// The drawing actions: dots, triangle strips, images at a point, bitonal,
// indexed and 32-bit images, the clear action, the cancel check, and images
// delivered by an image source in strips. The real plug-in draws into a page
// raster made as begin_picture makes it; expected pixels are worked out by
// hand from the rules (row = H - y, the colour swaps, the strip heights).
#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <functional>

#include "device_fixture.h"
#include "device_session.h"

// ---------------------------------------------------------------------------
// The renderer's fallbacks, recorded on their way through (the test program
// exports these names, so the plug-in's calls reach them first).
namespace device_test {
struct FillCall {
    std::vector<ZT_DCI_Point> points;
    const ZT_DCI_Point* address;
    int count, contours, weight;
    bool wider, outline;
    bool from_plugin;  // called by the device, not by the renderer itself
};

// True when the code at `address` lies in a plug-in module.
bool in_plugin(void* address) {
    Dl_info info{};
    return dladdr(address, &info) && info.dli_fname && std::strstr(info.dli_fname, ".zdi");
}
struct Fallbacks {
    std::vector<FillCall> fills;
    int polytriangles = 0, polytriangle_count = 0;
    int images = 0;
    ZT_DCI_Point image_point;
    int bitonal_images = 0;
    void reset() { *this = Fallbacks(); }
};
Fallbacks g_fallbacks;

template <class F>
F next_definition(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace device_test

using device_test::g_fallbacks;

void ZD_Fill_2DI_Polygon(ZT_Renderer_Data* device, const ZT_Rendition& r, int count, const ZT_DCI_Point* points,
                         int contours, int weight, bool wider, bool outline) {
    g_fallbacks.fills.push_back({std::vector<ZT_DCI_Point>(points, points + count), points, count, contours, weight,
                                 wider, outline, device_test::in_plugin(__builtin_return_address(0))});
    static auto real = device_test::next_definition<decltype(&ZD_Fill_2DI_Polygon)>(
        "_Z19ZD_Fill_2DI_PolygonP16ZT_Renderer_DataRK12ZT_RenditioniPK12ZT_DCI_Pointiibb");
    real(device, r, count, points, contours, weight, wider, outline);
}

void ZD_Standard_Draw_DCI_Polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count,
                                       const ZT_DCI_Point* points) {
    g_fallbacks.polytriangles++;
    g_fallbacks.polytriangle_count = count;
    static auto real = device_test::next_definition<decltype(&ZD_Standard_Draw_DCI_Polytriangle)>(
        "_Z33ZD_Standard_Draw_DCI_PolytriangleP16ZT_Renderer_DataRK12ZT_RenditioniPK12ZT_DCI_Point");
    real(device, r, count, points);
}

void ZD_Standard_Draw_DCI_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                const ZT_Shared_Image& image) {
    g_fallbacks.images++;
    g_fallbacks.image_point = p;
    static auto real = device_test::next_definition<decltype(&ZD_Standard_Draw_DCI_Image)>(
        "_Z26ZD_Standard_Draw_DCI_ImageP16ZT_Renderer_DataRK12ZT_RenditionRK12ZT_DCI_PointRK15ZT_Shared_Image");
    real(device, r, p, image);
}

void ZD_Standard_Draw_DCI_Bitonal_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                        const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                        const ZT_Bitonal_Format& format) {
    g_fallbacks.bitonal_images++;
    static auto real = device_test::next_definition<decltype(&ZD_Standard_Draw_DCI_Bitonal_Image)>(
        "_Z34ZD_Standard_Draw_DCI_Bitonal_ImageP16ZT_Renderer_DataRK12ZT_RenditionRK12ZT_DCI_PointS6_iPKhRK17ZT_"
        "Bitonal_Format");
    real(device, r, first, second, stride, rows, format);
}

namespace device_test {
namespace {

enum Mode { INDEXED = 0, RGB = 1, BITONAL = 2 };
const uint32_t kWhitePaper = 0x00FFFFFF, kBlackPaper = 0;

// A device in one colour mode at one resolution on a small sheet, with its
// page raster made as begin_picture makes it.
class DrawingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        g_fallbacks.reset();
    }
    void TearDown() override {
        if (device.get()) device->m_job = nullptr;
        DeviceTest::TearDown();
    }
    void make_sheet(int mode, float dpi = 300, uint32_t paper = kWhitePaper) {
        edition.set_item(u"RASTER_RGB_Back_Color", long(paper));
        // 25 x 20 mm, so that whole rasters can be compared pixel by pixel.
        edition.select_media(u"Drawing", ZT_Rect_F{0.0f, 0.0f, 25.0f, 20.0f});
        edition.select_entry(mode == BITONAL ? -2 : 256, mode, dpi, dpi);
        make_device();
        std::string error;
        DeviceInterface host_interface;
        ASSERT_TRUE(host_interface.look_up(edition.module, error)) << error;
        ASSERT_TRUE(host_interface.make_page_raster(device.base(), error)) << error;
        W = device->m_raster_width;
        H = device->m_raster_height;
        ASSERT_GT(W, 0);
        ASSERT_GT(H, 0);
    }
    ZT_Renderer_Data* base() { return device.base(); }
    Kepra::Image& page() { return *device->m_raster.image(); }
    uint32_t pixel(int64_t x, int64_t y) { return page().pixel(x, y); }
    // Every pixel that is not zero, as (column, row).
    std::vector<std::pair<int64_t, int64_t>> drawn() {
        std::vector<std::pair<int64_t, int64_t>> found;
        for (int64_t y = 0; y <= H; ++y)
            for (int64_t x = 0; x <= W; ++x)
                if (pixel(x, y)) found.emplace_back(x, y);
        return found;
    }
    void dot(int x, int y, const uint32_t* colour = nullptr, const ZT_Rendition& r = ZT_Rendition()) {
        ZR_Draw_Dot(base(), r, ZT_DCI_Point{x, y, 0}, colour);
    }
    // The page's pixels, row by row.
    std::vector<uint32_t> snapshot() {
        std::vector<uint32_t> all;
        for (int64_t y = 0; y <= H; ++y)
            for (int64_t x = 0; x <= W; ++x) all.push_back(pixel(x, y));
        return all;
    }

    int64_t W = 0, H = 0;
};

using Cells = std::vector<std::pair<int64_t, int64_t>>;

// ---------------------------------------------------------------------------
// Dots.
TEST_F(DrawingTest, DotLandsInRowHMinusYAndOnlyInsideTheWindow) {
    make_sheet(RGB);
    struct Case {
        int x, y;
        bool drawn;
        int64_t column, row;  // when drawn; row as an offset from H
    };
    const Case cases[] = {
        {0, 0, true, 0, 0},  {10, 20, true, 10, -20}, {-1, 0, false, 0, 0}, {0, -1, false, 0, 0},
        {1, 1, true, 1, -1},
    };
    for (const Case& c : cases) {
        ZR_Clear(base());
        const uint32_t red = 0x00FF0000;
        dot(c.x, c.y, &red);
        const Cells expected = c.drawn ? Cells{{c.column, H + c.row}} : Cells{};
        EXPECT_EQ(drawn(), expected) << c.x << "," << c.y;
    }
    // The window's far corner, and one dot past each far edge.
    const uint32_t red = 0x00FF0000;
    ZR_Clear(base());
    dot(int(W), int(H), &red);
    EXPECT_EQ(drawn(), (Cells{{W, 0}}));
    ZR_Clear(base());
    dot(int(W) + 1, 0, &red);
    dot(0, int(H) + 1, &red);
    EXPECT_EQ(drawn(), Cells{});
}

TEST_F(DrawingTest, RgbDotsExchangeBlackAndWhiteAndSwapRedAndBlue) {
    make_sheet(RGB);
    struct Case {
        uint32_t colour;  // the host's word: bytes in memory are its little-endian bytes
        uint32_t stored;
    };
    const Case cases[] = {
        {0x00000000, 0x00FFFFFF},  // black is stored as white
        {0x00FFFFFF, 0x00000000},  // white as black
        {0x00112233, 0x00332211},  // bytes 33 22 11 00 become 11 22 33 00
        {0x7F000000, 0x7FFFFFFF},  // the fourth byte is kept
        {0x00FF0000, 0x000000FF},
    };
    int x = 1;
    for (const Case& c : cases) {
        dot(x, 5, &c.colour);
        EXPECT_EQ(pixel(x, H - 5), c.stored) << std::hex << c.colour;
        ++x;
    }
    // Without a colour argument the rendition's colour counts.
    ZT_Rendition r;
    r.rgb = 0x00123456;
    dot(x, 5, nullptr, r);
    EXPECT_EQ(pixel(x, H - 5), 0x00563412u);
}

TEST_F(DrawingTest, IndexedDotsWriteTheLowByte) {
    make_sheet(INDEXED);
    const uint32_t colour = 0x1234;
    dot(3, 3, &colour);
    ZT_Rendition r;
    r.color_index = 0x1C7;
    dot(4, 3, nullptr, r);
    EXPECT_EQ(pixel(3, H - 3), 0x34u);
    EXPECT_EQ(pixel(4, H - 3), 0xC7u);
}

TEST_F(DrawingTest, BitonalDotInkFollowsThePaper) {
    struct Case {
        uint32_t paper, colour, bit;
    };
    const Case cases[] = {
        {kWhitePaper, 0x000000, 1}, {kWhitePaper, 0xFF0000, 0}, {kWhitePaper, 0x7F000000, 1},
        {kBlackPaper, 0x000000, 0}, {kBlackPaper, 0xFF0000, 1}, {kBlackPaper, 0x010000, 1},
        {0x0000FF, 0x000000, 1},  // red paper is not black
    };
    for (const Case& c : cases) {
        make_sheet(BITONAL, 300, c.paper);
        dot(7, 7, &c.colour);
        EXPECT_EQ(pixel(7, H - 7), c.bit) << std::hex << c.paper << " " << c.colour;
    }
    // The rendition's colour without an argument.
    make_sheet(BITONAL, 300, kWhitePaper);
    ZT_Rendition r;
    r.rgb = 0;
    dot(8, 8, nullptr, r);
    EXPECT_EQ(pixel(8, H - 8), 1u);
}

TEST_F(DrawingTest, DotsAbove400DpiAreBlocksKeptOnThePage) {
    struct Case {
        float dpi;
        int x, y;                // the dot
        int64_t c0, c1, r0, r1;  // the block, rows as offsets from H
    };
    const Case cases[] = {
        {600, 10, 10, 10, 11, -11, -10},
        {1200, 10, 10, 9, 12, -12, -9},
        {1200, 0, 20, 0, 3, -22, -19},  // at x = 0 the block does not move left
        {1200, 30, 0, 29, 32, -3, 0},   // at y = 0 it is kept inside: rows H - 3 to H
        {601, 5, 5, 4, 7, -7, -4},      // above 600: 4 x 4
        {401, 5, 5, 5, 6, -6, -5},
    };
    for (const Case& c : cases) {
        make_sheet(RGB, c.dpi);
        const uint32_t black = 0;
        dot(c.x, c.y, &black);
        Cells expected;
        for (int64_t r = H + c.r0; r <= H + c.r1; ++r)
            for (int64_t col = c.c0; col <= c.c1; ++col) expected.emplace_back(col, r);
        EXPECT_EQ(drawn(), expected) << c.dpi << " dpi, dot " << c.x << "," << c.y;
        EXPECT_EQ(pixel(c.c0, H + c.r0), 0x00FFFFFFu);
    }
    // The far corner and beyond: the block moves back onto the page.
    make_sheet(RGB, 600);
    const uint32_t black = 0;
    dot(int(W) + 5, int(H) + 5, &black);
    EXPECT_EQ(drawn(), (Cells{{W - 1, 0}, {W, 0}, {W - 1, 1}, {W, 1}}));
}

// ---------------------------------------------------------------------------
// Colour modes the actions do not know.
TEST_F(DrawingTest, UnknownColourModeRaisesWithTheActionsName) {
    make_sheet(RGB, 600);
    struct Run {
        const char16_t* expression;
        std::function<void()> call;
    };
    ZT_Image_Source source;
    source.x1 = source.y1 = 3;
    ZT_Shared_Image image;
    image.set_image_source(&source);
    const Run runs[] = {
        {u"raster_plotter_draw_over400dpi_dci_dot", [&] { dot(1, 1); }},
        {u"raster_plotter_clear_drawing_buffer", [&] { ZR_Clear(base()); }},
        {u"raster_plotter_draw_dci_ism_image", [&] { ZR_Draw_DCI_Image(base(), ZT_Rendition(), {1, 5, 0}, image); }},
    };
    device->m_color_mode = 3;
    for (const Run& run : runs) {
        const Raised r = raised_by(run.call);
        EXPECT_TRUE(r.raised) << ZR_ToUtf8(run.expression);
        EXPECT_EQ(r.severity, 4);
        EXPECT_EQ(r.code, 102);
        EXPECT_EQ(r.expression, run.expression);
    }
    make_sheet(RGB, 300);
    device->m_color_mode = -1;
    const Raised r = raised_by([&] { dot(1, 1); });
    EXPECT_EQ(r.code, 102);
    EXPECT_EQ(r.expression, u"raster_plotter_draw_dci_dot");
}

// ---------------------------------------------------------------------------
// Every action makes its device the current one; all but the clear action
// and the images at a point release the raster of a cancelled job.
TEST_F(DrawingTest, ActionsMakeTheirDeviceCurrentAndStopOnACancelledJob) {
    make_sheet(RGB);
    auto** current = reinterpret_cast<RASTER_Driver**>(GetProcAddress(edition.module, "g_CurrentDriver"));
    ASSERT_NE(current, nullptr);
    const uint8_t rows[64] = {};
    ZT_Shared_Image pixels;
    pixels.set_pixels(ZT_IMAGE_RGB32, 2, 2, 8, rows);
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"dot", [&] { dot(1, 1); }},
        {"triangle strip", [&] { ZT_DCI_Point p[3] = {{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}; ZR_Draw_Polytriangle(base(), ZT_Rendition(), 3, p); }},
        {"32-bit image", [&] { ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {1, 5, 0}, {2, 4, 0}, 8, rows); }},
        {"image at a point", [&] { ZR_Draw_DCI_Image(base(), ZT_Rendition(), {1, 5, 0}, pixels); }},
        {"image at a floating point", [&] { ZR_Draw_DC_Image(base(), ZT_Rendition(), {1, 5, 0}, pixels); }},
        {"clear", [&] { ZR_Clear(base()); }},
    };
    for (const auto& [name, call] : actions) {
        *current = nullptr;
        call();
        EXPECT_EQ(*current, device.get()) << name;
    }

    // A cancelled job: the first action that asks releases the raster and
    // draws nothing; the clear action and later actions find no raster.
    ZT_Smart_Pointer<ZT_Job_Holder> holder(new ZT_Job_Holder);
    device->m_job = holder->get_job();
    const uint32_t red = 0x00FF0000;
    dot(2, 2, &red);
    EXPECT_EQ(pixel(2, H - 2), 0x000000FFu);
    holder->get_job()->set_cancelled(true);
    ZR_Clear(base());  // does not ask
    ASSERT_NE(device->m_raster.image(), nullptr);
    ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {1, 5, 0}, {2, 4, 0}, 8, rows);
    EXPECT_EQ(device->m_raster.image(), nullptr);
    EXPECT_EQ(device->m_raster.context(), nullptr);
    device->m_job = nullptr;
    dot(3, 3, &red);
    ZR_Clear(base());
    ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {1, 5, 0}, {2, 4, 0}, 8, rows);
    EXPECT_EQ(device->m_raster.image(), nullptr);
}

// ---------------------------------------------------------------------------
// Triangle strips.
TEST_F(DrawingTest, StripTrianglesGoToThePolygonFillWithTheLineWeight) {
    struct Case {
        float dpi, line_weight;
        int weight;
    };
    const Case cases[] = {
        {600, 0.0f, 60}, {600, 0.5f, 30}, {600, -2.0f, 60}, {5, 1.0f, 1}, {300, 1.0f, 30}, {300, 0.35f, 10},
        // 300 x 0.100000001 x 0.25 = 7.50000011: truncated, not rounded.
        {300, 0.25f, 7},
    };
    for (const Case& c : cases) {
        make_sheet(RGB, c.dpi);
        g_fallbacks.reset();
        // Five points: three triangles; the first wider than tall, the
        // second taller than wide, the third square.
        const ZT_DCI_Point strip[5] = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 20, 0}, {15, 20, 0}};
        ZT_Rendition r;
        r.line_weight = c.line_weight;
        ZR_Draw_Polytriangle(base(), r, 5, strip);
        ASSERT_EQ(g_fallbacks.fills.size(), 3u) << c.dpi;
        const bool wider[3] = {true, false, false};
        for (int i = 0; i < 3; ++i) {
            const FillCall& f = g_fallbacks.fills[size_t(i)];
            EXPECT_EQ(f.address, strip + i);
            EXPECT_EQ(f.count, 3);
            EXPECT_EQ(f.contours, 1);
            EXPECT_EQ(f.weight, c.weight) << c.dpi << " dpi, weight " << c.line_weight;
            EXPECT_EQ(f.wider, wider[i]) << i;
            EXPECT_FALSE(f.outline);
            EXPECT_TRUE(f.from_plugin);
        }
        EXPECT_EQ(g_fallbacks.polytriangles, 0);
    }
}

TEST_F(DrawingTest, ShortStripsDrawNothingAndHostStripsGoToTheRenderer) {
    make_sheet(RGB);
    const ZT_DCI_Point strip[4] = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {9, 9, 0}};
    ZR_Draw_Polytriangle(base(), ZT_Rendition(), 2, strip);
    EXPECT_TRUE(g_fallbacks.fills.empty());
    EXPECT_EQ(g_fallbacks.polytriangles, 0);

    ZT_Rendition tessellated;
    tessellated.style = ZT_STYLE_HOST_TESSELLATED;
    ZR_Draw_Polytriangle(base(), tessellated, 4, strip);
    ZT_Rendition clipped;
    clipped.visible_region = new ZT_Contour_Set_Data;
    ZR_Draw_Polytriangle(base(), clipped, 4, strip);
    EXPECT_EQ(g_fallbacks.polytriangles, 2);
    EXPECT_EQ(g_fallbacks.polytriangle_count, 4);
    // Only the renderer's own fills, none of the device's.
    for (const FillCall& f : g_fallbacks.fills) EXPECT_FALSE(f.from_plugin);
}

// ---------------------------------------------------------------------------
// Images in rows.
TEST_F(DrawingTest, BitonalRowsLandTopRowFirstWhicheverCornerComesFirst) {
    make_sheet(BITONAL, 300, kWhitePaper);
    // Rows 101 and 010 (stride 2 bytes).
    const uint8_t rows[4] = {0xA0, 0xFF, 0x40, 0xFF};
    const ZT_Bitonal_Format& format = device->current_renderer_options().bitonal_format();
    ASSERT_EQ(format.format, 3);
    for (bool swapped : {false, true}) {
        ZR_Clear(base());
        const ZT_DCI_Point a{5, 10, 0}, b{7, 9, 0};
        ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), swapped ? b : a, swapped ? a : b, 2, rows, format);
        EXPECT_EQ(drawn(), (Cells{{5, H - 10}, {7, H - 10}, {6, H - 9}})) << swapped;
    }
    // Another format goes to the renderer; a first corner off the page draws nothing.
    ZT_Bitonal_Format other;
    other.format = 1;
    ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), {5, 10, 0}, {7, 9, 0}, 2, rows, other);
    EXPECT_EQ(g_fallbacks.bitonal_images, 1);
    ZR_Clear(base());
    ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), {-1, 10, 0}, {7, 9, 0}, 2, rows, format);
    ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), {5, int(H) + 1, 0}, {7, 9, 0}, 2, rows, format);
    EXPECT_EQ(drawn(), Cells{});
}

TEST_F(DrawingTest, BitonalRowsAreCutAtTheRightAndBottomEdges) {
    make_sheet(BITONAL, 300, kWhitePaper);
    // Three rows of 12 pixels, every pixel ink: from column W - 3 and row H - 1.
    const uint8_t rows[6] = {0xFF, 0xF0, 0xFF, 0xF0, 0xFF, 0xF0};
    const ZT_Bitonal_Format& format = device->current_renderer_options().bitonal_format();
    ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), {int(W) - 3, 1, 0}, {int(W) + 8, -1, 0}, 2, rows, format);
    Cells expected;
    for (int64_t r = H - 1; r <= H; ++r)
        for (int64_t c = W - 3; c <= W; ++c) expected.emplace_back(c, r);
    EXPECT_EQ(drawn(), expected);
}

TEST_F(DrawingTest, IndexedImageIsCutAtTheEdgesAndSkippedWhenItsLeftEdgeIsOff) {
    make_sheet(INDEXED);
    // Four rows of four indices 1..16, stride 5; placed across the top-right
    // corner of the page: rows H - 1 to H + 2, columns W - 1 to W + 2.
    uint8_t rows[20];
    for (int i = 0; i < 20; ++i) rows[i] = uint8_t(i % 5 == 4 ? 0xEE : 1 + (i / 5) * 4 + i % 5);
    ZR_Draw_Index8_Image(base(), ZT_Rendition(), {int(W) - 1, 1, 0}, {int(W) + 2, -2, 0}, 5, rows);
    EXPECT_EQ(drawn(), (Cells{{W - 1, H - 1}, {W, H - 1}, {W - 1, H}, {W, H}}));
    EXPECT_EQ(pixel(W - 1, H - 1), 1u);
    EXPECT_EQ(pixel(W, H - 1), 2u);
    EXPECT_EQ(pixel(W - 1, H), 5u);
    EXPECT_EQ(pixel(W, H), 6u);
    // First corner on the page, but the rectangle's left edge is off it.
    ZR_Clear(base());
    ZR_Draw_Index8_Image(base(), ZT_Rendition(), {2, 10, 0}, {-1, 7, 0}, 5, rows);
    EXPECT_EQ(drawn(), Cells{});
}

// An image one column wide, its first corner in the top row and the last
// column of the page (x = W, y = H): every kind lands there whole, in rows
// 0 and 1 of column W.
TEST_F(DrawingTest, OneColumnImagesInTheTopRightCornerAreDrawn) {
    for (int mode : {BITONAL, INDEXED, RGB}) {
        SCOPED_TRACE(mode);
        make_sheet(mode);
        const ZT_DCI_Point first{int(W), int(H), 0}, second{int(W), int(H) - 1, 0};
        const uint8_t bits[2] = {0x80, 0x80}, indices[2] = {7, 9};
        const uint32_t words[2] = {0x102030, 0x405060};
        switch (mode) {
        case BITONAL:
            ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), first, second, 1, bits,
                                  device->current_renderer_options().bitonal_format());
            break;
        case INDEXED: ZR_Draw_Index8_Image(base(), ZT_Rendition(), first, second, 1, indices); break;
        default:
            ZR_Draw_RGB32_Image(base(), ZT_Rendition(), first, second, 4, reinterpret_cast<const uint8_t*>(words));
            break;
        }
        EXPECT_EQ(drawn(), (Cells{{W, 0}, {W, 1}}));
        if (mode == INDEXED) {
            EXPECT_EQ(pixel(W, 0), 7u);
            EXPECT_EQ(pixel(W, 1), 9u);
        }
        if (mode == RGB) {
            EXPECT_EQ(pixel(W, 0), 0x302010u);  // red and blue swapped on the page
            EXPECT_EQ(pixel(W, 1), 0x605040u);
        }
    }
}

TEST_F(DrawingTest, RgbImageRowsFollowTheStride) {
    make_sheet(RGB);
    // Source pixels numbered 1.. in reading order; each host word's bytes
    // swap red and blue on the page.
    std::vector<uint32_t> source(64);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint32_t(0x00010000 * (i + 1) + 0x40);
    auto stored = [](uint32_t word) { return (word & 0xFF00FF00u) | (word & 0xFF) << 16 | (word >> 16 & 0xFF); };
    struct Case {
        int stride;
        int pitch;  // source pixels from one row to the next
    };
    // A 3 x 2 image at columns 4 to 6, rows H - 8 and H - 7.
    for (const Case& c : {Case{12, 3}, Case{0, 3}, Case{-8, 3}, Case{20, 5}, Case{23, 5}, Case{3, 0}}) {
        ZR_Clear(base());
        ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {4, 8, 0}, {6, 7, 0}, c.stride,
                            reinterpret_cast<const uint8_t*>(source.data()));
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(pixel(4 + col, H - 8 + row), stored(source[size_t(row * c.pitch + col)]))
                    << "stride " << c.stride << " pixel " << col << "," << row;
        // Only the rectangle's width is written, whatever the stride.
        EXPECT_EQ(drawn().size(), 6u) << "stride " << c.stride;
    }
    // Pure black and white are exchanged.
    const uint32_t bw[2] = {0x00000000, 0x00FFFFFF};
    ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {10, 8, 0}, {11, 8, 0}, 8, reinterpret_cast<const uint8_t*>(bw));
    EXPECT_EQ(pixel(10, H - 8), 0x00FFFFFFu);
    EXPECT_EQ(pixel(11, H - 8), 0u);
}

TEST_F(DrawingTest, RgbImageCrossingTheLeftEdgeKeepsItsColumns) {
    make_sheet(RGB);
    // Five pixels a row; the first corner on the page, the second left of it.
    std::vector<uint32_t> source = {0x010101, 0x020202, 0x030303, 0x040404, 0x050505};
    ZR_Draw_RGB32_Image(base(), ZT_Rendition(), {2, 3, 0}, {-2, 3, 0}, 20,
                        reinterpret_cast<const uint8_t*>(source.data()));
    EXPECT_EQ(drawn(), (Cells{{0, H - 3}, {1, H - 3}, {2, H - 3}}));
    EXPECT_EQ(pixel(0, H - 3), 0x030303u);
    EXPECT_EQ(pixel(2, H - 3), 0x050505u);
}

TEST_F(DrawingTest, ImagesAtAPointGoToTheRendererUnlessFromAnImageSource) {
    make_sheet(RGB);
    const uint8_t rows[16] = {};
    ZT_Shared_Image image;
    image.set_pixels(ZT_IMAGE_INDEX8, 4, 4, 4, rows);
    ZR_Draw_DCI_Image(base(), ZT_Rendition(), {7, -3, 2}, image);
    EXPECT_EQ(g_fallbacks.images, 1);
    EXPECT_EQ(g_fallbacks.image_point.x, 7);
    EXPECT_EQ(g_fallbacks.image_point.y, -3);
    // Floating points are truncated toward zero.
    ZR_Draw_DC_Image(base(), ZT_Rendition(), {10.9f, -3.7f, 2.2f}, image);
    EXPECT_EQ(g_fallbacks.images, 2);
    EXPECT_EQ(g_fallbacks.image_point.x, 10);
    EXPECT_EQ(g_fallbacks.image_point.y, -3);
    EXPECT_EQ(g_fallbacks.image_point.z, 2);
}

TEST_F(DrawingTest, ClearEmptiesThePage) {
    for (int mode : {INDEXED, RGB, BITONAL}) {
        make_sheet(mode);
        const uint32_t colour = mode == BITONAL ? 0 : 5;
        dot(3, 3, &colour);
        ASSERT_FALSE(drawn().empty());
        ZR_Clear(base());
        EXPECT_EQ(drawn(), Cells{}) << mode;
    }
}

// ---------------------------------------------------------------------------
// Image-source strips.

// An image source that makes each strip from a picture, one value a pixel
// (image row 0 at the top), in the depth asked for, and records what it is
// asked.
struct Request {
    int x0, first_row, x1, last_row, format, depth, serial, strip_count, strip_number;
    uint8_t busy;
    uint8_t background[3], key[3], foreground[3];
    uint8_t palette[256][3];
    double scale;
    double transform[3][3];
    int attribute, attribute16, polygon_points;
    std::vector<int> polygon;
};

class ScriptedSource {
public:
    ScriptedSource(int x0, int y0, int width, int height, std::function<uint32_t(int col, int row)> picture)
        : m_picture(std::move(picture)) {
        source.x0 = x0;
        source.y0 = y0;
        source.x1 = x0 + width - 1;
        source.y1 = y0 + height - 1;
        source.request = &ScriptedSource::request;
        source.release = &ScriptedSource::release;
        source.user = this;
    }

    ZT_Image_Source source;
    std::vector<Request> requests;
    int releases = 0;
    int fail_at = 0;   // strip number answered with a status value
    int null_at = 0;   // strip number answered with no strip
    ZT_Smart_Pointer<ZT_Job_Holder> job;

private:
    static ZT_Image_Strip* request(const ZT_Image_Request* q, void* user, void** context) {
        auto* s = static_cast<ScriptedSource*>(user);
        EXPECT_EQ(context, &s->source.context);
        Request r{q->x0, q->first_row, q->x1, q->last_row, q->format, q->depth, q->serial, q->strip_count,
                  q->strip_number, s->source.busy, {}, {}, {}, {}, q->scale, {}, q->attribute, q->attribute16,
                  q->polygon_points, {}};
        EXPECT_EQ(q->x0_again, q->x0);
        EXPECT_EQ(q->first_row_again, q->first_row);
        EXPECT_EQ(q->last_row_again, q->last_row);
        std::memcpy(r.background, q->background, 3);
        std::memcpy(r.key, q->transparent_key, 3);
        std::memcpy(r.foreground, q->foreground, 3);
        if (q->palette) std::memcpy(r.palette, q->palette, sizeof r.palette);
        std::memcpy(r.transform, q->transform, sizeof r.transform);
        if (q->polygon) r.polygon.assign(q->polygon, q->polygon + 2 * q->polygon_points);
        s->requests.push_back(r);
        if (q->strip_number == s->null_at) return nullptr;
        const int width = q->x1 - q->x0 + 1, rows = q->last_row - q->first_row + 1;
        const int row_bytes = q->depth == 32 ? 4 * width : q->depth == 1 ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
        s->m_pixels.assign(size_t(row_bytes) * rows, 0);
        for (int k = 0; k < rows; ++k) {
            const int image_row = s->source.y1 - (q->last_row - k);
            uint8_t* out = &s->m_pixels[size_t(k) * row_bytes];
            for (int c = 0; c < width; ++c) {
                const uint32_t v = s->m_picture(c, image_row);
                if (q->depth == 32) std::memcpy(out + 4 * c, &v, 4);
                else if (q->depth == 1) out[c >> 3] |= uint8_t((v & 1) << (7 - (c & 7)));
                else out[c] = uint8_t(v);
            }
        }
        s->m_strip = ZT_Image_Strip();
        s->m_strip.rows = s->m_pixels.data();
        s->m_strip.stride = row_bytes;
        if (q->strip_number == s->fail_at) s->m_strip.status1 = 5;
        return &s->m_strip;
    }
    static void release(ZT_Image_Strip* strip, void* user, void*) {
        auto* s = static_cast<ScriptedSource*>(user);
        EXPECT_EQ(strip, &s->m_strip);
        EXPECT_EQ(s->source.busy, 0);
        s->releases++;
    }

    std::function<uint32_t(int, int)> m_picture;
    std::vector<uint8_t> m_pixels;
    ZT_Image_Strip m_strip;
};

class StripTest : public DrawingTest {
protected:
    // Draws the source's image with its top-left pixel at device point (x, y).
    void draw(ScriptedSource& s, int x, int y, const ZT_Rendition& r = ZT_Rendition()) {
        ZT_Shared_Image image;
        image.set_image_source(&s.source);
        ZR_Draw_DCI_Image(base(), r, ZT_DCI_Point{x, y, 0}, image);
    }
};

TEST_F(StripTest, StripHeightsAndOrderForTheThreeDepths) {
    struct Case {
        int mode;
        uint32_t paper;
        bool region;
        int width, height;
        int depth, format;
        std::vector<std::pair<int, int>> rows;  // first and last source row of each strip, from y0
    };
    const Case cases[] = {
        // 32 bits, 1000 wide: 524288 / 4000 = 131 rows a strip.
        {RGB, kWhitePaper, false, 1000, 300, 32, 3, {{169, 299}, {38, 168}, {0, 37}}},
        // 8 bits, 1001 wide: rows of 1004 bytes, 522 rows a strip.
        {INDEXED, kWhitePaper, false, 1001, 1100, 8, 1, {{578, 1099}, {56, 577}, {0, 55}}},
        // 1 bit, 33 wide: rows of 8 bytes, 65536 rows a strip, limited to the height.
        {BITONAL, kWhitePaper, true, 33, 1000, 1, 0, {{0, 999}}},
        // 1 bit, 4001 wide: rows of 126 x 32 bits, 504 bytes; 1040 rows a strip.
        {BITONAL, kWhitePaper, true, 4001, 1100, 1, 0, {{60, 1099}, {0, 59}}},
        // 1 bit, 4064 wide (127 x 32 bits): rows of 508 bytes, 1032 rows a strip.
        {BITONAL, kWhitePaper, true, 4064, 1100, 1, 0, {{68, 1099}, {0, 67}}},
        // 2 bits, 33 wide: rows of 36 bytes, 14563 rows a strip.
        {BITONAL, kBlackPaper, true, 33, 15000, 2, 1, {{437, 14999}, {0, 436}}},
        // An image no taller than a strip: one strip.
        {RGB, kWhitePaper, false, 10, 7, 32, 3, {{0, 6}}},
    };
    for (const Case& c : cases) {
        make_sheet(c.mode, 300, c.paper);
        ScriptedSource s(-4, 7, c.width, c.height, [](int, int) { return 0u; });
        ZT_Rendition r;
        if (c.region) r.visible_region = new ZT_Contour_Set_Data;
        draw(s, 0, 50, r);
        ASSERT_EQ(s.requests.size(), c.rows.size()) << c.width << " x " << c.height;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Request& q = s.requests[i];
            EXPECT_EQ(q.first_row, 7 + c.rows[i].first) << i;
            EXPECT_EQ(q.last_row, 7 + c.rows[i].second) << i;
            EXPECT_EQ(q.x0, -4);
            EXPECT_EQ(q.x1, -4 + c.width - 1);
            EXPECT_EQ(q.depth, c.depth);
            EXPECT_EQ(q.format, c.format);
            EXPECT_EQ(q.strip_count, int(c.rows.size()));
            EXPECT_EQ(q.strip_number, int(i) + 1);
            EXPECT_EQ(q.busy, 1);
        }
        EXPECT_EQ(s.releases, int(c.rows.size()));
        EXPECT_EQ(s.source.busy, 0);
    }
}

TEST_F(StripTest, RequestsCarryTheSerialPaletteAndColourSlots) {
    make_sheet(INDEXED, 300, 0x000000FF);  // red paper: palette entry 0 is red
    ScriptedSource s(0, 0, 4, 4, [](int, int) { return 1u; });
    s.source.attribute = 77;
    s.source.attribute16 = -5;
    s.source.transform[0][2] = 12.5;
    ZT_Rendition r;
    r.color_index = 0x1C3;
    device->m_request_serial = 1;
    draw(s, 2, 10, r);
    draw(s, 2, 10, r);
    device->m_request_serial = -1;
    draw(s, 2, 10, r);
    ASSERT_EQ(s.requests.size(), 3u);
    EXPECT_EQ(s.requests[0].serial, 2);
    EXPECT_EQ(s.requests[1].serial, 3);
    EXPECT_EQ(s.requests[2].serial, 1);  // 0 is skipped
    EXPECT_EQ(device->m_request_serial, 1);
    const Request& q = s.requests[0];
    EXPECT_EQ(q.attribute, 77);
    EXPECT_EQ(q.attribute16, -5);
    EXPECT_EQ(q.transform[0][2], 12.5);
    EXPECT_EQ(q.scale, 1.0);
    EXPECT_EQ(q.key[0], 254);
    EXPECT_EQ(q.background[0], 0);
    EXPECT_EQ(q.foreground[0], 0xC3);
    // The request palette is the device palette as red, green, blue.
    const uint8_t red[3] = {255, 0, 0}, cube1[3] = {0, 0, 0}, cube216[3] = {255, 255, 255}, grey[3] = {7, 7, 7};
    EXPECT_EQ(std::memcmp(q.palette[0], red, 3), 0);
    EXPECT_EQ(std::memcmp(q.palette[1], cube1, 3), 0);
    EXPECT_EQ(std::memcmp(q.palette[216], cube216, 3), 0);
    EXPECT_EQ(std::memcmp(q.palette[218], grey, 3), 0);
    const uint8_t second_cube[3] = {0, 0, 51};  // entry 2: blue's second level
    EXPECT_EQ(std::memcmp(q.palette[2], second_cube, 3), 0);

    // RGB: the paper's bytes, the key 2A 4E 57, the source's colour.
    make_sheet(RGB, 300, 0x00332211);
    ScriptedSource rgb(0, 0, 4, 4, [](int, int) { return 0xFF000000u; });
    rgb.source.color[0] = 0x1AB;
    rgb.source.color[1] = 0xCD;
    rgb.source.color[2] = -1;
    draw(rgb, 2, 10);
    ASSERT_EQ(rgb.requests.size(), 1u);
    const Request& t = rgb.requests[0];
    EXPECT_EQ(std::vector<int>(t.background, t.background + 3), (std::vector<int>{0x11, 0x22, 0x33}));
    EXPECT_EQ(std::vector<int>(t.key, t.key + 3), (std::vector<int>{0x2A, 0x4E, 0x57}));
    EXPECT_EQ(std::vector<int>(t.foreground, t.foreground + 3), (std::vector<int>{0xAB, 0xCD, 0xFF}));
}

TEST_F(StripTest, BitonalRequestsByPaperAndRegion) {
    struct Case {
        uint32_t paper;
        bool region, directly;
        int depth, background, foreground;
        int white_rows;  // rows 0, 2, 3 white (2-bit) or only row 0 (1-bit)
    };
    const Case cases[] = {
        {kWhitePaper, true, false, 1, 0, 1, 1},  {kWhitePaper, false, false, 2, 2, 1, 3},
        {kWhitePaper, true, true, 2, 2, 1, 3},   {kBlackPaper, true, false, 2, 1, 2, 3},
        {kBlackPaper, false, false, 2, 1, 2, 3},
    };
    for (const Case& c : cases) {
        make_sheet(BITONAL, 300, c.paper);
        ScriptedSource s(0, 0, 4, 4, [](int, int) { return 0u; });
        s.source.draw_directly = c.directly;
        ZT_Rendition r;
        if (c.region) {
            ZT_Contour_Set_Data* region = new ZT_Contour_Set_Data;
            region->add_contour({{0.5f, -1.5f, 0}, {10.49f, 2.5f, 0}, {-0.5f, 7.0f, 0}});
            r.visible_region = region;
        }
        draw(s, 2, 10, r);
        ASSERT_EQ(s.requests.size(), 1u);
        const Request& q = s.requests[0];
        EXPECT_EQ(q.depth, c.depth);
        EXPECT_EQ(q.background[0], c.background);
        EXPECT_EQ(q.foreground[0], c.foreground);
        EXPECT_EQ(q.key[0], 0);
        const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
        EXPECT_EQ(std::memcmp(q.palette[0], white, 3), 0);
        EXPECT_EQ(std::memcmp(q.palette[1], black, 3), 0);
        EXPECT_EQ(std::memcmp(q.palette[2], c.white_rows == 3 ? white : black, 3), 0);
        EXPECT_EQ(std::memcmp(q.palette[3], c.white_rows == 3 ? white : black, 3), 0);
        if (c.region) {
            // Rounded to the nearest integer, halves upward.
            EXPECT_EQ(q.polygon_points, 3);
            EXPECT_EQ(q.polygon, (std::vector<int>{1, -1, 10, 3, 0, 7}));
        } else {
            EXPECT_EQ(q.polygon_points, 0);
        }
    }
}

TEST_F(StripTest, StraightRgbSkipsTheKeyAndClearPixels) {
    for (bool directly : {true, false}) {
        make_sheet(RGB);
        // Under the image's first 20 columns (all in the page's first tile),
        // dots of a known colour (stored as 0x00563412); the rest of the
        // image lands where the page has no memory yet.
        const uint32_t known = 0x00123456;
        for (int x = 10; x < 30; ++x) dot(x, 20, &known);
        // Pixels as the strip holds them (bytes in memory order), over and
        // over along a row of 37:
        const uint32_t strip[5] = {
            0xFF574E2A,  // the key bytes 2A 4E 57 with a top byte: left alone when straight
            0x00FF0000,  // top byte 0: left alone when straight
            0xFF000000,  // black: written as white
            0xFFFFFFFF,  // white: written as black (0xFF000000)
            0x80332211,  // any other: written as it is
        };
        ScriptedSource s(0, 0, 37, 1, [&](int col, int) { return strip[col % 5]; });
        s.source.draw_directly = directly;
        draw(s, 10, 20);
        const uint32_t expected_straight[5] = {0x00563412, 0x00563412, 0xFFFFFFFF, 0xFF000000, 0x80332211};
        const uint32_t expected_pasted[5] = {0xFF574E2A, 0x00FF0000, 0xFFFFFFFF, 0xFF000000, 0x80332211};
        for (int c = 0; c < 37; ++c) {
            uint32_t want = directly ? expected_straight[c % 5] : expected_pasted[c % 5];
            if (directly && c >= 20 && c % 5 < 2) want = 0;  // left alone where nothing was
            EXPECT_EQ(pixel(10 + c, H - 20), want) << (directly ? "straight " : "pasted ") << c;
        }
        EXPECT_EQ(pixel(9, H - 20), 0u);
        EXPECT_EQ(pixel(47, H - 20), 0u);
    }
    // A visible region also draws straight.
    make_sheet(RGB);
    ScriptedSource s(0, 0, 1, 1, [](int, int) { return 0x00FF0000u; });
    ZT_Rendition r;
    r.visible_region = new ZT_Contour_Set_Data;
    draw(s, 3, 3, r);
    EXPECT_EQ(pixel(3, H - 3), 0u);
}

TEST_F(StripTest, IndexTwoFiftyFourLeavesThePage) {
    make_sheet(INDEXED);
    const uint32_t seven = 7;
    for (int x = 0; x < 4; ++x) dot(20 + x, 30, &seven);
    ScriptedSource s(0, 0, 4, 1, [](int col, int) { return col % 2 ? 254u : 40u + col; });
    draw(s, 20, 30);
    EXPECT_EQ(pixel(20, H - 30), 40u);
    EXPECT_EQ(pixel(21, H - 30), 7u);
    EXPECT_EQ(pixel(22, H - 30), 42u);
    EXPECT_EQ(pixel(23, H - 30), 7u);
}

TEST_F(StripTest, TwoBitValuesSetClearOrLeaveTheBit) {
    make_sheet(BITONAL, 300, kWhitePaper);
    const uint32_t black = 0;
    for (int x = 0; x < 6; ++x) dot(x, 5, &black);  // every bit set
    ScriptedSource s(0, 0, 6, 2, [](int col, int row) { return row == 0 ? uint32_t(col) : 0u; });
    draw(s, 0, 5);
    // Row H - 5: values 0, 1, 2, 3, 4, 5 over set bits; row H - 4: all 0 over clear bits.
    const uint32_t expected[6] = {1, 1, 0, 0, 1, 1};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(pixel(c, H - 5), expected[c]) << c;
    for (int c = 0; c < 6; ++c) EXPECT_EQ(pixel(c, H - 4), 0u) << c;
}

TEST_F(StripTest, OneBitStripsArePastedWhole) {
    make_sheet(BITONAL, 300, kWhitePaper);
    const uint32_t black = 0;
    for (int x = 0; x < 4; ++x) dot(x, 5, &black);
    ScriptedSource s(0, 0, 4, 1, [](int col, int) { return col == 2 ? 1u : 0u; });
    ZT_Rendition r;
    r.visible_region = new ZT_Contour_Set_Data;
    draw(s, 0, 5, r);
    ASSERT_EQ(s.requests.at(0).depth, 1);
    EXPECT_EQ(drawn(), (Cells{{2, H - 5}}));
}

// A 1-bit image whose rectangle starts left of the page keeps its columns:
// page column c shows image column c + 7, up to the image's right end, in
// rows that cross tiles and bytes; nothing else is drawn. Through the
// bitonal image action, whose first corner is the right end, and through an
// image source's 1-bit strips pasted onto the page.
TEST_F(StripTest, BitonalImageStartingLeftOfThePageKeepsItsRightEnd) {
    const int width = 45, height = 3, left = -7, top = 30;
    auto ink = [](int col, int row) { return col == width - 1 || (col * 5 + row * 3) % 7 < 3; };
    for (bool strips : {false, true}) {
        SCOPED_TRACE(strips ? "image source" : "bitonal image action");
        make_sheet(BITONAL, 300, kWhitePaper);
        if (strips) {
            ScriptedSource s(0, 0, width, height, [&](int col, int row) { return ink(col, row) ? 1u : 0u; });
            ZT_Rendition r;
            r.visible_region = new ZT_Contour_Set_Data;
            draw(s, left, top, r);
            ASSERT_EQ(s.requests.at(0).depth, 1);
        } else {
            const int stride = 8;
            std::vector<uint8_t> rows(size_t(stride) * height, 0);
            for (int row = 0; row < height; ++row)
                for (int col = 0; col < width; ++col)
                    if (ink(col, row)) rows[size_t(row * stride + col / 8)] |= uint8_t(0x80 >> (col % 8));
            ZR_Draw_Bitonal_Image(base(), ZT_Rendition(), {left + width - 1, top, 0}, {left, top - height + 1, 0},
                                  stride, rows.data(), device->current_renderer_options().bitonal_format());
        }
        Cells expected;
        for (int row = 0; row < height; ++row)
            for (int col = -left; col < width; ++col)
                if (ink(col, row)) expected.emplace_back(col + left, H - top + row);
        EXPECT_EQ(drawn(), expected);
    }
}

TEST_F(StripTest, StraightPathsAreCutAtThePageEdges) {
    // A 6 x 4 image whose top-left pixel lies at column -2, row -1: the page
    // shows image columns 2 to 5 in page columns 0 to 3, image rows 1 to 3
    // in page rows 0 to 2.
    const std::pair<int, uint8_t> cases[] = {{RGB, 1}, {RGB, 0}, {BITONAL, 1}};  // mode, drawn directly
    for (const auto& c : cases) {
        const int mode = c.first;
        make_sheet(mode);
        auto picture = [&](int col, int row) -> uint32_t {
            return mode == RGB ? 0xFF000000u | uint32_t(row * 16 + col + 1) : uint32_t(1 + (col + row) % 2);
        };
        ScriptedSource s(0, 0, 6, 4, picture);
        s.source.draw_directly = c.second;
        draw(s, -2, int(H) + 1);
        ASSERT_EQ(s.requests.at(0).depth, mode == RGB ? 32 : 2);
        Cells expected;
        for (int64_t r = 0; r <= 2; ++r)
            for (int64_t c = 0; c <= 3; ++c) {
                const uint32_t v = picture(int(c) + 2, int(r) + 1);
                const uint32_t stored = mode == RGB ? v : (v == 1 ? 1u : 0u);
                EXPECT_EQ(pixel(c, r), stored) << mode << " " << c << "," << r;
                if (stored) expected.emplace_back(c, r);
            }
        EXPECT_EQ(drawn(), expected) << mode;
    }
}

// The same picture drawn through an image source and through the image
// action gives the same page, clipped alike where it leaves the page.
TEST_F(StripTest, ImageSourceAndImageActionGiveTheSamePage) {
    struct Case {
        int mode;
        int width, height, x, y;
    };
    // Several strips each, and hanging over the page's edges.
    const Case cases[] = {{RGB, 1000, 300, 3, 200}, {INDEXED, 1001, 1100, 30, 230}, {RGB, 20, 9, 5, 30}};
    for (const Case& c : cases) {
        auto picture = [&](int col, int row) -> uint32_t {
            const uint32_t v = uint32_t(col * 7 + row * 13 + (col * row) % 5);
            return c.mode == RGB ? 0xFF000000u | (v * 2654435761u >> 8) : (v % 250) + 1;
        };
        make_sheet(c.mode);
        ScriptedSource s(3, -40, c.width, c.height, picture);
        draw(s, c.x, c.y);
        EXPECT_GT(s.requests.size(), c.width > 100 ? 1u : 0u);
        const std::vector<uint32_t> through_strips = snapshot();

        ZR_Clear(base());
        const ZT_DCI_Point first{c.x, c.y, 0}, second{c.x + c.width - 1, c.y - c.height + 1, 0};
        if (c.mode == RGB) {
            // Host words: bytes blue, green, red, then the fourth.
            std::vector<uint32_t> words(size_t(c.width) * c.height);
            for (int row = 0; row < c.height; ++row)
                for (int col = 0; col < c.width; ++col) {
                    const uint32_t p = picture(col, row);
                    words[size_t(row) * c.width + col] =
                        (p & 0xFF00FF00u) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
                }
            ZR_Draw_RGB32_Image(base(), ZT_Rendition(), first, second, 4 * c.width,
                                reinterpret_cast<const uint8_t*>(words.data()));
        } else {
            std::vector<uint8_t> indices(size_t(c.width) * c.height);
            for (int row = 0; row < c.height; ++row)
                for (int col = 0; col < c.width; ++col) indices[size_t(row) * c.width + col] = uint8_t(picture(col, row));
            ZR_Draw_Index8_Image(base(), ZT_Rendition(), first, second, c.width, indices.data());
        }
        const std::vector<uint32_t> through_action = snapshot();
        EXPECT_EQ(through_strips, through_action) << c.width << " x " << c.height;
        EXPECT_NE(std::count(through_action.begin(), through_action.end(), 0u), std::ptrdiff_t(through_action.size()));
    }
}

TEST_F(StripTest, FloatingPointImagesTruncateAndPlaceTheTopRowAtY) {
    make_sheet(RGB);
    ScriptedSource s(0, 0, 2, 3, [](int col, int row) { return 0xFF000000u | uint32_t(row * 16 + col + 1); });
    ZT_Shared_Image image;
    image.set_image_source(&s.source);
    ZR_Draw_DC_Image(base(), ZT_Rendition(), ZT_DC_Point{10.9f, 40.7f, 0.0f}, image);
    EXPECT_EQ(pixel(10, H - 40), 0xFF000001u);
    EXPECT_EQ(pixel(11, H - 40), 0xFF000002u);
    EXPECT_EQ(pixel(10, H - 38), 0xFF000021u);
    EXPECT_EQ(pixel(10, H - 41), 0u);
    EXPECT_EQ(pixel(10, H - 37), 0u);
}

TEST_F(StripTest, EveryStripGoesBackAndTheImageStopsQuietly) {
    struct Case {
        const char* what;
        int fail_at, null_at, cancel_after;
        size_t requests;
        int releases;
        bool first_drawn, second_drawn;
    };
    // 1000 x 300 at 32 bits: strips of 131, 131 and 38 rows from the image's
    // top; the page shows the first and part of the second.
    const Case cases[] = {
        {"all strips", 0, 0, -1, 3, 3, true, true},
        {"a status value on the second", 2, 0, -1, 2, 2, true, false},
        {"a status value on the first", 1, 0, -1, 1, 1, false, false},
        {"no second strip", 0, 2, -1, 2, 1, true, false},
        {"cancelled before the second", 0, 0, 1, 1, 1, true, false},
        {"cancelled before the first", 0, 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        make_sheet(RGB);
        ASSERT_GT(H, 140);
        ScriptedSource s(0, 0, 1000, 300, [](int, int) { return 0xFF102030u; });
        s.fail_at = c.fail_at;
        s.null_at = c.null_at;
        ZT_Smart_Pointer<ZT_Job_Holder> holder(new ZT_Job_Holder);
        if (c.cancel_after >= 0) {
            holder->get_job()->cancel_after(c.cancel_after);
            device->m_job = holder->get_job();
        }
        draw(s, 0, int(H));
        EXPECT_EQ(s.requests.size(), c.requests) << c.what;
        EXPECT_EQ(s.releases, c.releases) << c.what;
        EXPECT_EQ(s.source.busy, 0) << c.what;
        EXPECT_EQ(pixel(0, 130), c.first_drawn ? 0xFF102030u : 0u) << c.what;
        EXPECT_EQ(pixel(0, 131), c.second_drawn ? 0xFF102030u : 0u) << c.what;
        // A cancel between strips does not release the page raster.
        EXPECT_NE(device->m_raster.image(), nullptr);
        device->m_job = nullptr;
    }
    // No request function, an empty image: nothing is asked or drawn.
    make_sheet(RGB);
    ScriptedSource none(0, 0, 5, 5, [](int, int) { return 0xFF102030u; });
    none.source.request = nullptr;
    draw(none, 0, 10);
    EXPECT_EQ(drawn(), Cells{});
    ScriptedSource empty(0, 0, 0, 5, [](int, int) { return 0xFF102030u; });
    const int serial = device->m_request_serial;
    draw(empty, 0, 10);
    EXPECT_TRUE(empty.requests.empty());
    EXPECT_EQ(device->m_request_serial, serial);
}

}  // namespace
}  // namespace device_test
