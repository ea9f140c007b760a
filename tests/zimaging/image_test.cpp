// The tiled image against values worked out by hand: tiles and what they
// cost, pixel formats in memory, fill values of each model, unaligned 1-bit
// rows, row providers from an offset, clipping paste with transparency,
// clearing, rows given up from the top, and allocation failures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>

#include "dense_image.h"

using namespace Kepra;
using namespace zimagingtest;

namespace {

std::vector<Bytes> rows_of(Image& image) {
    std::unique_ptr<RowProviderInterface> rows(image.createRowProvider(image.size(), {0, 0}, false));
    return all_rows(*rows);
}

struct TileCase {
    int bpp, tileSize;
    int64_t tileBytes;
};

class TileCost : public testing::TestWithParam<TileCase> {};

// A tile holds 2^t x 2^t pixels and is allocated by the first write into it.
TEST_P(TileCost, TilesAreAllocatedByTheirFirstWrite) {
    const TileCase c = GetParam();
    const int64_t e = int64_t(1) << c.tileSize;
    DataModel model = model_of(c.bpp);
    // 3.5 tiles across, 2.25 down.
    Image image(Size{3 * e + e / 2, 2 * e + e / 4}, model, ImagePixel(model), c.tileSize);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    ASSERT_TRUE(image.isValid());
    ASSERT_TRUE(ctx);
    EXPECT_EQ(image.allocatedTiles(), 0);
    ctx->put32(0, 0, 1);
    ctx->put32(e - 1, e - 1, 1);
    EXPECT_EQ(image.allocatedTiles(), 1);
    EXPECT_EQ(image.allocatedBytes(), c.tileBytes);
    ctx->put32(e, 0, 1);
    EXPECT_EQ(image.allocatedTiles(), 2);
    // A row from the middle of tile column 0 to the first pixel of column 2.
    const std::vector<uint8_t> data(size_t(8 * e), 0xFF);
    ctx->putRow(e + 1, e / 2, e + e / 2 + 1, data.data());
    EXPECT_EQ(image.allocatedTiles(), 5);
    ctx->put32(3 * e + e / 2 - 1, 2 * e + e / 4 - 1, 1);  // the last pixel: the partial corner tile
    ctx->put32(3 * e + e / 2, 0, 1);                      // just outside
    ctx->put32(0, 2 * e + e / 4, 1);
    EXPECT_EQ(image.allocatedTiles(), 6);
    EXPECT_EQ(image.allocatedBytes(), 6 * c.tileBytes);
    image.clear();
    EXPECT_EQ(image.allocatedTiles(), 0);
    EXPECT_EQ(image.allocatedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, TileCost,
                         testing::Values(TileCase{32, 5, 4096}, TileCase{8, 5, 1024}, TileCase{1, 5, 128},
                                         TileCase{32, 4, 1024}, TileCase{1, 3, 8}));

TEST(ZimagingImage, PixelsLieInMemoryAsTheDeviceWritesThem) {
    DataModel m32 = model_of(32), m8 = model_of(8), m1 = model_of(1);
    Image i32(Size{3, 1}, m32, ImagePixel(m32), 5), i8(Size{3, 1}, m8, ImagePixel(m8), 5),
        i1(Size{12, 1}, m1, ImagePixel(m1), 5);
    std::unique_ptr<ImageContext> c32(i32.createContext(1, 4)), c8(i8.createContext(1, 4)), c1(i1.createContext(1, 4));
    c32->put32(1, 0, 0x11223344);
    c8->put8(2, 0, 0xAB);
    c1->put1(0, 0, 1);
    c1->put1(9, 0, 7);  // any non-zero bit is a set bit
    c1->put1(10, 0, 0);
    EXPECT_EQ(rows_of(i32), (std::vector<Bytes>{{0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}}));
    EXPECT_EQ(rows_of(i8), (std::vector<Bytes>{{0, 0, 0xAB}}));
    EXPECT_EQ(rows_of(i1), (std::vector<Bytes>{{0x80, 0x40}}));
    EXPECT_EQ(i32.pixel(1, 0), 0x11223344u);
    EXPECT_EQ(i1.pixel(9, 0), 1u);
}

struct FillCase {
    const char* name;
    int bpp;
    bool palette;
    uint32_t fill, other;
    int64_t width;
    Bytes row;        // one row of the fill value
    Bytes other_row;  // one row of the other value
};

class FillValues : public testing::TestWithParam<FillCase> {};

// A new image reads as its fill value everywhere without a tile, and 0
// outside; a new fill value shows only after clear, also in the rows of a
// provider made before; a tile allocated later starts from it.
TEST_P(FillValues, UntouchedPixelsReadAsTheFill) {
    const FillCase& c = GetParam();
    RgbColor colours[256] = {};
    std::unique_ptr<DataModel> model(c.palette ? new RgbPaletteModel(256, colours) : new DataModel(model_of(c.bpp)));
    Image image(Size{c.width, 2}, *model, pixel_of(*model, c.fill), 5);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.pixel(c.width - 1, 1), c.fill);
    EXPECT_EQ(image.pixel(c.width, 0), 0u);
    EXPECT_EQ(image.pixel(0, 2), 0u);
    EXPECT_EQ(rows_of(image), (std::vector<Bytes>{c.row, c.row}));
    EXPECT_EQ(image.allocatedTiles(), 0);

    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    ctx->put32(0, 0, 0);
    EXPECT_EQ(image.pixel(0, 0), 0u);
    EXPECT_EQ(image.pixel(1, 0), c.fill);  // the rest of the new tile is the fill
    EXPECT_EQ(rows_of(image)[1], c.row);

    std::unique_ptr<RowProviderInterface> made_before(image.createRowProvider(Size{c.width, 2}, Point{0, 0}, false));
    ASSERT_TRUE(made_before);
    image.setFillValue(pixel_of(*model, c.other));
    EXPECT_EQ(image.pixel(1, 1), c.fill);
    image.clear();
    EXPECT_EQ(image.allocatedTiles(), 0);
    const uint8_t* row = made_before->nextRowPointer();
    ASSERT_TRUE(row);
    EXPECT_EQ(Bytes(row, row + c.other_row.size()), c.other_row);
    EXPECT_EQ(image.pixel(0, 0), c.other);
    ctx->put32(0, 1, 0);
    EXPECT_EQ(image.pixel(1, 1), c.other);
}

INSTANTIATE_TEST_SUITE_P(
    Models, FillValues,
    testing::Values(FillCase{"bits", 1, false, 1, 0, 13, {0xFF, 0xF8}, {0x00, 0x00}},
                    FillCase{"bytes", 8, false, 0xAB, 0x01, 3, {0xAB, 0xAB, 0xAB}, {0x01, 0x01, 0x01}},
                    FillCase{"words", 32, false, 0xDEADBEEF, 0x00FFFFFF, 2, {0xEF, 0xBE, 0xAD, 0xDE, 0xEF, 0xBE, 0xAD, 0xDE},
                             {0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
                    FillCase{"palette", 8, true, 7, 254, 2, {7, 7}, {254, 254}}),
    [](const testing::TestParamInfo<FillCase>& i) { return std::string(i.param.name); });

struct BackgroundCase {
    int bpp;
    uint32_t background, ink;
};

class BackgroundWrites : public testing::TestWithParam<BackgroundCase> {};

// Writing the background into a tile that is not there allocates nothing; a
// segment with one pixel of ink allocates its own tile only; over ink the
// background is written as any value.
TEST_P(BackgroundWrites, LeaveTilesUnallocated) {
    const BackgroundCase c = GetParam();
    DataModel model = model_of(c.bpp);
    // 4 tiles of 8 pixels across, 2 down.
    Image image(Size{32, 16}, model, pixel_of(model, c.background), 3);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    std::vector<uint32_t> values(29, c.background);
    ctx->putRow(2, 3, 29, pack_row(values, c.bpp).data());  // from an unaligned column to the edge
    ctx->put32(9, 9, c.background);
    if (c.bpp == 8) ctx->put8(10, 9, uint8_t(c.background));  // the inline writers of the depth
    if (c.bpp == 1) ctx->put1(11, 9, int(c.background));
    EXPECT_EQ(image.allocatedTiles(), 0);

    values[20] = c.ink;  // column 23: the third tile
    ctx->putRow(5, 3, 29, pack_row(values, c.bpp).data());
    EXPECT_EQ(image.allocatedTiles(), 1);
    EXPECT_EQ(image.pixel(23, 5), c.ink);
    EXPECT_EQ(image.pixel(22, 5), c.background);

    ctx->put32(23, 5, c.background);  // over the ink, in the tile that is there
    EXPECT_EQ(image.pixel(23, 5), c.background);
    EXPECT_EQ(image.allocatedTiles(), 1);

    // A new background: the old one is ink now.
    image.setFillValue(pixel_of(model, c.ink));
    image.clear();
    ctx->put32(0, 15, c.background);
    EXPECT_EQ(image.allocatedTiles(), 1);
    EXPECT_EQ(image.pixel(0, 15), c.background);
    EXPECT_EQ(image.pixel(1, 15), c.ink);
}

INSTANTIATE_TEST_SUITE_P(Depths, BackgroundWrites,
                         testing::Values(BackgroundCase{32, 0x00FFFFFF, 0x00FF00FF}, BackgroundCase{32, 0, 0x01000000},
                                         BackgroundCase{8, 0xFE, 0x7F}, BackgroundCase{1, 1, 0},
                                         BackgroundCase{1, 0, 1}),
                         [](const testing::TestParamInfo<BackgroundCase>& i) {
                             return std::to_string(i.param.bpp) + "_" + std::to_string(i.index);
                         });

struct BitRowCase {
    int64_t x;
    uint32_t fill;
    Bytes row;
};

// 13 bits 1011010101110 written at bit columns that are not byte-aligned, into
// a 40-pixel row; the bits around them keep the fill.
TEST(ZimagingImage, UnalignedOneBitRows) {
    const uint8_t data[] = {0xB5, 0x70};
    const BitRowCase cases[] = {
        {3, 0, {0x16, 0xAE, 0x00, 0x00, 0x00}},  {-5, 0, {0xAE, 0x00, 0x00, 0x00, 0x00}},
        {35, 0, {0x00, 0x00, 0x00, 0x00, 0x16}}, {3, 1, {0xF6, 0xAE, 0xFF, 0xFF, 0xFF}},
        {-5, 1, {0xAE, 0xFF, 0xFF, 0xFF, 0xFF}}, {35, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xF6}},
        {11, 0, {0x00, 0x16, 0xAE, 0x00, 0x00}}, {28, 1, {0xFF, 0xFF, 0xFF, 0xFB, 0x57}},
    };
    DataModel model = model_of(1);
    for (int tileSize : {3, 5}) {
        for (const BitRowCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "tile size " << tileSize << ", column " << c.x << ", fill " << c.fill);
            Image image(Size{40, 1}, model, pixel_of(model, c.fill), tileSize);
            std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
            ctx->putRow(0, c.x, 13, data);
            EXPECT_EQ(rows_of(image), std::vector<Bytes>{c.row});
        }
    }
}

TEST(ZimagingImage, RowProvidersHandOutTheRectangleCutToTheImage) {
    DataModel model = model_of(32);
    Image image(Size{100, 70}, model, ImagePixel(model), 5);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    ctx->put32(30, 60, 0xA1);
    ctx->put32(29, 60, 0xC3);
    ctx->put32(99, 69, 0xB2);

    std::unique_ptr<RowProviderInterface> rows(image.createRowProvider(Size{100, 70}, Point{30, 60}, false));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size().width, 70);
    EXPECT_EQ(rows->size().height, 10);
    EXPECT_EQ(rows->bitsPerPixel(), 32);
    EXPECT_EQ(rows->rowsLeft(), 10);
    std::vector<Bytes> got;
    for (int i = 0; i < 10; ++i) {
        const uint8_t* row = rows->nextRowPointer();
        ASSERT_NE(row, nullptr);
        got.emplace_back(row, row + 280);
    }
    EXPECT_EQ(rows->rowsLeft(), 0);
    EXPECT_EQ(rows->nextRowPointer(), nullptr);
    DataBuffer buffer;
    EXPECT_FALSE(rows->nextRow(buffer));
    Bytes first(280, 0), last(280, 0);
    first[0] = 0xA1;
    last[276] = 0xB2;
    EXPECT_EQ(got.front(), first);
    EXPECT_EQ(got.back(), last);
    for (int i = 1; i < 9; ++i) EXPECT_EQ(got[size_t(i)], Bytes(280, 0));

    // A rectangle reaching out above and left starts at the image's corner.
    rows.reset(image.createRowProvider(Size{50, 50}, Point{-10, -20}, false));
    EXPECT_EQ(rows->size().width, 40);
    EXPECT_EQ(rows->size().height, 30);
    // One that misses the image has no rows.
    rows.reset(image.createRowProvider(Size{10, 10}, Point{100, 0}, false));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size().width, 0);
    EXPECT_EQ(rows->rowsLeft(), 0);
    EXPECT_EQ(rows->nextRowPointer(), nullptr);
}

TEST(ZimagingImage, OneBitRowsFromAnUnalignedColumnStartAtTheTopBit) {
    DataModel model = model_of(1);
    Image image(Size{40, 2}, model, ImagePixel(model), 3);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    const uint8_t data[] = {0x12, 0x34, 0x56, 0x78, 0x9A};
    ctx->putRow(0, 0, 40, data);
    std::unique_ptr<RowProviderInterface> rows(image.createRowProvider(image.size(), Point{5, 0}, false));
    EXPECT_EQ(rows->size().width, 35);
    // The buffer is long enough already: it keeps its length and its later bytes.
    DataBuffer buffer(64);
    std::fill(buffer.data(), buffer.data() + 64, 0xEE);
    ASSERT_TRUE(rows->nextRow(buffer));
    EXPECT_EQ(buffer.size(), 64u);
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 6), (Bytes{0x46, 0x8A, 0xCF, 0x13, 0x40, 0xEE}));
    ASSERT_TRUE(rows->nextRow(buffer));
    EXPECT_EQ(Bytes(buffer.data(), buffer.data() + 5), Bytes(5, 0));
}

// A 4 x 3 palette strip whose index 254 is transparent.
struct PasteFixture : testing::Test {
    void SetUp() override {
        for (int i = 0; i < 256; ++i) colours[i].argb = 0xFF000000u | uint32_t(i);
        colours[254].argb = 0x00FFFFFF;
        palette = std::make_unique<RgbPaletteModel>(256, colours);
        strip = std::make_unique<Image>(Size{4, 3}, *palette, ImagePixel(*palette), 5);
        std::unique_ptr<ImageContext> ctx(strip->createContext(1, 4));
        const uint8_t rows[3][4] = {{10, 254, 12, 13}, {20, 21, 254, 23}, {254, 31, 32, 33}};
        for (int y = 0; y < 3; ++y) ctx->putRow(y, 0, 4, rows[y]);
        page = std::make_unique<Image>(Size{10, 10}, *palette, pixel_of(*palette, 1), 5);
    }
    bool paste_at(int64_t x, int64_t y, bool transparent) {
        std::unique_ptr<RowProviderInterface> rows(strip->createRowProvider(strip->size(), {0, 0}, false));
        return page->paste(*rows, Point{x, y}, transparent);
    }
    // Every pixel of the page that is not 1, as (x, y, value).
    std::vector<std::array<uint32_t, 3>> inked() const {
        std::vector<std::array<uint32_t, 3>> out;
        for (int64_t y = 0; y < 10; ++y)
            for (int64_t x = 0; x < 10; ++x)
                if (page->pixel(x, y) != 1) out.push_back({uint32_t(x), uint32_t(y), page->pixel(x, y)});
        return out;
    }
    RgbColor colours[256];
    std::unique_ptr<RgbPaletteModel> palette;
    std::unique_ptr<Image> strip, page;
};

using Inked = std::vector<std::array<uint32_t, 3>>;

TEST_F(PasteFixture, TransparentEntriesLeaveThePageAndEdgesClip) {
    EXPECT_TRUE(paste_at(-1, 8, true));
    EXPECT_EQ(inked(), (Inked{{1, 8, 12}, {2, 8, 13}, {0, 9, 21}, {2, 9, 23}}));
    EXPECT_TRUE(paste_at(8, -2, true));
    EXPECT_EQ(inked(), (Inked{{9, 0, 31}, {1, 8, 12}, {2, 8, 13}, {0, 9, 21}, {2, 9, 23}}));
}

TEST_F(PasteFixture, AnOpaquePasteWritesEveryEntry) {
    EXPECT_TRUE(paste_at(-1, 8, false));
    EXPECT_EQ(inked(), (Inked{{0, 8, 254}, {1, 8, 12}, {2, 8, 13}, {0, 9, 21}, {1, 9, 254}, {2, 9, 23}}));
}

TEST_F(PasteFixture, ASourceOfAnotherDepthPastesNothing) {
    DataModel m32 = model_of(32);
    Image wide(Size{2, 2}, m32, pixel_of(m32, 5), 5);
    std::unique_ptr<RowProviderInterface> rows(wide.createRowProvider(wide.size(), {0, 0}, false));
    EXPECT_FALSE(page->paste(*rows, Point{0, 0}, false));
    EXPECT_TRUE(inked().empty());
    EXPECT_EQ(page->allocatedTiles(), 0);
}

// Only a palette source has transparent entries: a 32-bit source is pasted
// whole, zero pixels included.
TEST(ZimagingImage, TransparencyNeedsAPaletteSource) {
    DataModel m32 = model_of(32);
    Image page(Size{4, 4}, m32, pixel_of(m32, 0xFFFFFFFF), 5), strip(Size{2, 1}, m32, ImagePixel(m32), 5);
    std::unique_ptr<ImageContext> ctx(strip.createContext(1, 4));
    ctx->put32(1, 0, 0x00FF0000);
    std::unique_ptr<RowProviderInterface> rows(strip.createRowProvider(strip.size(), {0, 0}, false));
    EXPECT_TRUE(page.paste(*rows, Point{1, 3}, true));
    EXPECT_EQ(page.pixel(1, 3), 0u);
    EXPECT_EQ(page.pixel(2, 3), 0x00FF0000u);
    EXPECT_EQ(page.pixel(3, 3), 0xFFFFFFFFu);
}

// The context keeps the last tile it wrote; clearing frees that tile, and the
// next write must allocate a new one (a stale pointer fails under ASan).
TEST(ZimagingImage, ClearFreesTilesUnderAContext) {
    DataModel model = model_of(32);
    Image image(Size{64, 64}, model, ImagePixel(model), 5);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    ctx->put32(1, 1, 7);
    image.clear();
    EXPECT_EQ(image.allocatedTiles(), 0);
    ctx->put32(2, 2, 9);
    EXPECT_EQ(image.allocatedTiles(), 1);
    EXPECT_EQ(image.pixel(1, 1), 0u);
    EXPECT_EQ(image.pixel(2, 2), 9u);
}

// Tiles share blocks of memory, a 2 MiB block holding 512 tiles of 32 x 32
// 32-bit pixels: 1200 tiles, each with its own value in every pixel, keep
// their values apart across the blocks, and again after a clear.
TEST(ZimagingImage, TilesCutFromSharedBlocksKeepTheirOwnPixels) {
    DataModel model = model_of(32);
    Image image(Size{40 * 32, 30 * 32}, model, ImagePixel(model), 5);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    auto value = [](int64_t tx, int64_t ty, int round) { return uint32_t(round << 24 | ty << 8 | tx) + 1; };
    for (int round = 0; round < 2; ++round) {
        std::vector<uint32_t> row(40 * 32);
        for (int64_t y = 0; y < 30 * 32; ++y) {
            for (int64_t x = 0; x < 40 * 32; ++x) row[size_t(x)] = value(x / 32, y / 32, round);
            ctx->putRow(y, 0, 40 * 32, row.data());
        }
        EXPECT_EQ(image.allocatedTiles(), 1200);
        for (int64_t ty = 0; ty < 30; ++ty)
            for (int64_t tx = 0; tx < 40; ++tx)
                for (int64_t k : {0, 31})  // each tile's first and last pixel
                    ASSERT_EQ(image.pixel(tx * 32 + k, ty * 32 + k), value(tx, ty, round)) << tx << "," << ty;
        image.clear();
        EXPECT_EQ(image.allocatedTiles(), 0);
        EXPECT_EQ(image.pixel(5, 5), 0u);
    }
}

// A reader going down the image gives up the rows above the one it reads
// next: the rows it reads are whole, the tiles above are freed a tile row at
// a time (a block shared with a later row stays until that row goes, which a
// stale pointer shows under ASan), and the memory comes back to the system.
TEST(ZimagingImage, RowsGivenUpFromTheTopFreeTheirTiles) {
    DataModel model = model_of(32);
    // 65 x 64 tiles of 4 KiB, most in 2 MiB blocks, the last block part-used.
    const int64_t width = 2080, side = 2048;
    Image image(Size{width, side}, model, pixel_of(model, 0xFFFFFF), 5);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    auto value = [](int64_t x, int64_t y) { return uint32_t(y << 12 | x); };
    std::vector<uint32_t> row(width);
    for (int64_t y = 0; y < side; ++y) {
        for (int64_t x = 0; x < width; ++x) row[size_t(x)] = value(x, y);
        ctx->putRow(y, 0, width, row.data());
    }
    ASSERT_EQ(image.allocatedTiles(), 65 * 64);
    auto resident = [] {
        long pages = 0, rss = 0;
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f || std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = -1;
        if (f) std::fclose(f);
        return int64_t(rss) * 4096;
    };
    // The blocks mapped ahead on the platform's helper thread are done
    // first: the count is taken once it has held for 100 ms.
    int64_t before = resident();
    for (int i = 0, held = 0; i < 200 && held < 5; ++i) {
        usleep(20 * 1000);
        const int64_t now = resident();
        held = now == before ? held + 1 : 0;
        before = now;
    }
    std::unique_ptr<RowProviderInterface> rows(image.createRowProvider(image.size(), {0, 0}, false));
    for (int64_t y = 0; y < 1536; ++y) {
        image.releaseRowsAbove(y);
        ASSERT_EQ(image.allocatedTiles(), (64 - y / 32) * 65) << y;
        const uint32_t* got = reinterpret_cast<const uint32_t*>(rows->nextRowPointer());
        ASSERT_TRUE(got);
        for (int64_t x : {int64_t(0), int64_t(31), int64_t(32), width - 1}) ASSERT_EQ(got[x], value(x, y)) << x << "," << y;
    }
    image.releaseRowsAbove(1536);
    EXPECT_EQ(image.allocatedTiles(), 16 * 65);
    // 10 MiB of it in blocks of their own (a block mapped ahead late on a
    // busy machine may take back 2 MiB or so).
    EXPECT_LE(resident(), before - 6 * 1024 * 1024);
    // Given-up rows read as the background; the rows below keep their pixels.
    EXPECT_EQ(image.pixel(5, 5), 0xFFFFFFu);
    EXPECT_EQ(image.pixel(width - 1, 1535), 0xFFFFFFu);
    EXPECT_EQ(image.pixel(7, 1536), value(7, 1536));
    // Asking again, or for less, changes nothing; a row inside a tile row
    // gives up only the tile rows wholly above it.
    image.releaseRowsAbove(100);
    image.releaseRowsAbove(1536 + 31);
    EXPECT_EQ(image.allocatedTiles(), 16 * 65);
    // All of it, past the bottom: the block being cut goes too, and a later
    // write takes new memory.
    image.releaseRowsAbove(side + 1000);
    EXPECT_EQ(image.allocatedTiles(), 0);
    ctx->put32(3, 2040, 77);
    ctx->putRow(2041, 0, width, row.data());
    EXPECT_EQ(image.allocatedTiles(), 65);
    EXPECT_EQ(image.pixel(3, 2040), 77u);
    EXPECT_EQ(image.pixel(width - 1, 2041), value(width - 1, side - 1));
    EXPECT_EQ(image.pixel(3, 2039), 0xFFFFFFu);
}

TEST(ZimagingImage, ATileThatCannotBeHadDropsItsWriteAndInvalidatesTheImage) {
    DataModel model = model_of(8);
    Image image(Size{96, 32}, model, pixel_of(model, 3), 5);
    std::unique_ptr<ImageContext> ctx(image.createContext(1, 4));
    image.setTileLimit(2);
    ctx->put8(0, 0, 1);
    ctx->put8(40, 0, 2);
    EXPECT_TRUE(image.isValid());
    const uint8_t row[96] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                             9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                             9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ctx->putRow(5, 0, 96, row);  // the third tile is refused, the first two are written
    EXPECT_FALSE(image.isValid());
    EXPECT_EQ(image.allocatedTiles(), 2);
    EXPECT_EQ(image.pixel(31, 5), 9u);
    EXPECT_EQ(image.pixel(63, 5), 9u);
    EXPECT_EQ(image.pixel(64, 5), 3u);
    EXPECT_EQ(image.createRowProvider(image.size(), {0, 0}, false), nullptr);
    EXPECT_EQ(image.createContext(1, 4), nullptr);
}

struct ConstructionCase {
    int64_t width, height;
    int bpp;
    bool valid;
};

TEST(ZimagingImage, ImagesThatCannotBeMadeAreInvalid) {
    const int64_t huge = int64_t(1) << 40, max = INT64_MAX, min = INT64_MIN;
    const ConstructionCase cases[] = {
        {0, 0, 32, true},        {1, 1, 1, true},        {-1, 5, 8, false},        {5, -1, 8, false},
        {min, min, 8, false},    {max, max, 32, false},  {1, max, 1, false},       {max, 1, 1, false},
        {huge, huge, 8, false},  {10, 10, 24, false},    {10, 10, 2, false},       {10, 10, 0, false},
    };
    for (const ConstructionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.bpp);
        DataModel model(3, 3, c.bpp);
        Image image(Size{c.width, c.height}, model, ImagePixel(model), 5);
        EXPECT_EQ(image.isValid(), c.valid);
        if (c.valid) continue;
        EXPECT_EQ(image.createContext(1, 4), nullptr);
        EXPECT_EQ(image.createRowProvider(Size{1, 1}, {0, 0}, false), nullptr);
        EXPECT_EQ(image.pixel(0, 0), 0u);
        DataModel m8 = model_of(8);
        Image other(Size{2, 2}, m8, ImagePixel(m8), 5);
        std::unique_ptr<RowProviderInterface> rows(other.createRowProvider(other.size(), {0, 0}, false));
        EXPECT_FALSE(image.paste(*rows, Point{0, 0}, false));
    }
}

TEST(ZimagingModels, PalettesPixelsAndColours) {
    const RgbColor c{0x80FF4020};
    EXPECT_EQ(c.alpha(), 0x80);
    EXPECT_EQ(c.red(), 0xFF);
    EXPECT_EQ(c.green(), 0x40);
    EXPECT_EQ(c.blue(), 0x20);

    RgbColor colours[300];
    for (int i = 0; i < 300; ++i) colours[i].argb = i % 3 ? 0xFF000000u + uint32_t(i) : uint32_t(i);
    EXPECT_EQ(RgbPaletteModel(300, colours).count(), 256);
    EXPECT_EQ(RgbPaletteModel(-1, colours).count(), 0);
    EXPECT_EQ(RgbPaletteModel(5, nullptr).count(), 0);

    RgbPaletteModel five(5, colours);
    EXPECT_EQ(five.bitsPerPixel(), 8);
    EXPECT_TRUE(five.isTransparent(0));
    EXPECT_TRUE(five.isTransparent(3));
    EXPECT_FALSE(five.isTransparent(4));
    EXPECT_FALSE(five.isTransparent(6));  // beyond the palette's entries
    EXPECT_FALSE(five.isTransparent(-1));
    EXPECT_EQ(five.colour(6).argb, 0u);
    EXPECT_EQ(five.colour(256).argb, 0u);

    // An image keeps its own copy of the model, palette included.
    Image image(Size{1, 1}, five, ImagePixel(five), 5);
    const RgbPaletteModel* kept = image.dataModel().paletteModel();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &five);
    EXPECT_EQ(kept->colour(4).argb, 0xFF000004u);
    EXPECT_TRUE(kept->isTransparent(3));
    EXPECT_EQ(std::unique_ptr<DataModel>(model_of(1).clone())->paletteModel(), nullptr);

    struct {
        int bpp;
        uint32_t in, out;
    } const values[] = {{1, 6, 1}, {1, 0, 0}, {8, 0x1234, 0x34}, {32, 0xDEADBEEF, 0xDEADBEEF}};
    for (const auto& v : values) {
        DataModel model = model_of(v.bpp);
        ImagePixel p(model);
        EXPECT_EQ(p.value(), 0u);
        p.setValue(v.in);
        EXPECT_EQ(p.value(), v.out) << v.bpp;
        p.setToZero();
        EXPECT_EQ(p.value(), 0u);
    }
}

}  // namespace
