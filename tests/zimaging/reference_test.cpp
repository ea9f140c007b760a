// The tiled image against a dense reference image under long random runs of
// pixels, strokes, rows (copied, or made in place one or a block at a time),
// pastes, fills and clears, in every depth and two tile sizes: every pixel,
// the rows of random rectangles and the tiles allocated must agree.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "dense_image.h"

using namespace Kepra;
using namespace zimagingtest;

namespace {

struct RunCase {
    int bpp;
    bool palette;
    int tileSize;
};

class AgainstDenseReference : public testing::TestWithParam<RunCase> {
protected:
    void SetUp() override {
        const RunCase c = GetParam();
        for (int i = 0; i < 256; ++i) colours[i].argb = (i % 5 == 0 ? 0u : 0xFF000000u) | uint32_t(i * 0x010101);
        pair = std::make_unique<ImagePair>(c.palette ? new RgbPaletteModel(256, colours) : new DataModel(model_of(c.bpp)),
                                           kWidth, kHeight, c.tileSize);
        model = pair->model.get();
        image = pair->image.get();
        context = pair->context.get();
        dense = &pair->dense;
        ASSERT_TRUE(image->isValid());
        ASSERT_TRUE(context);
    }

    uint32_t random_value() {
        switch (rng() % 4) {
            case 0: return 0;
            case 1: return 1;
            default: return uint32_t(rng());
        }
    }
    int64_t between(int64_t lo, int64_t hi) { return lo + int64_t(rng() % uint64_t(hi - lo + 1)); }

    Bytes random_row(int64_t count) {
        Bytes row(GetParam().bpp == 1 ? size_t(count + 7) / 8 : size_t(count) * size_t(GetParam().bpp / 8));
        for (uint8_t& b : row) b = uint8_t(rng() % 3 == 0 ? 0 : rng());
        return row;
    }

    void random_put() {
        const int64_t x = between(-8, kWidth + 8), y = between(-8, kHeight + 8);
        const uint32_t v = random_value();
        switch (rng() % 3) {
            case 0: context->put1(x, y, int(v)); dense->put(x, y, v != 0); break;
            case 1: context->put8(x, y, uint8_t(v)); dense->put(x, y, uint8_t(v)); break;
            default: context->put32(x, y, v); dense->put(x, y, v);
        }
    }

    // A run of single pixels along one of eight directions, as a line is
    // drawn: most of them land in the tile the previous one wrote.
    void random_stroke() {
        int64_t x = between(-20, kWidth + 20), y = between(-20, kHeight + 20);
        const int64_t dx = between(-1, 1), dy = between(-1, 1), length = between(1, 120);
        const uint32_t v = random_value();
        const uint64_t kind = rng() % 3;
        for (int64_t i = 0; i < length; ++i, x += dx, y += dy) {
            if (kind == 0) context->put1(x, y, int(v)), dense->put(x, y, v != 0);
            else if (kind == 1) context->put8(x, y, uint8_t(v)), dense->put(x, y, uint8_t(v));
            else context->put32(x, y, v), dense->put(x, y, v);
        }
    }

    // A row of the background with a few pixels of ink, as a drawing's rows
    // are: most of its tile segments hold the background only.
    Bytes sparse_row(int64_t count) {
        std::vector<uint32_t> values(size_t(count), dense->fillValue);
        for (uint32_t& v : values)
            if (rng() % 24 == 0) v = random_value();
        return pack_row(values, GetParam().bpp);
    }

    void random_row() {
        const int64_t y = between(-3, kHeight + 3), x = between(-70, kWidth + 10), count = between(0, 230);
        const Bytes data = rng() % 2 ? random_row(count) : sparse_row(count);
        // Copied from the row, or made in place piece by piece.
        if (rng() % 2)
            context->putRow(y, x, count, data.data());
        else
            context->makeRow(y, x, count, row_maker(data.data(), GetParam().bpp));
        dense->putRow(y, x, count, data.data());
    }

    // A block of rows made in place, each row its own data.
    void random_rows() {
        const int64_t y = between(-40, kHeight + 3), rows = between(1, 70), x = between(-70, kWidth + 10),
                      count = between(0, 230);
        std::vector<Bytes> data;
        for (int64_t r = 0; r < rows; ++r) data.push_back(rng() % 2 ? random_row(count) : sparse_row(count));
        context->makeRows(y, rows, x, count, [&](uint8_t* dst, int64_t row, int64_t first, int64_t n) {
            row_maker(data[size_t(row)].data(), GetParam().bpp)(dst, first, n);
        });
        for (int64_t r = 0; r < rows; ++r) dense->putRow(y + r, x, count, data[size_t(r)].data());
    }

    // A random strip of the same model, pasted through a provider over a
    // random part of it.
    void random_paste() {
        const RunCase c = GetParam();
        const int64_t w = between(1, 70), h = between(1, 45);
        Image strip(Size{w, h}, *model, pixel_of(*model, random_value()), c.tileSize);
        DenseImage dense_strip(w, h, c.bpp, strip.pixel(0, 0), c.tileSize);
        std::unique_ptr<ImageContext> ctx(strip.createContext(1, 4));
        for (int64_t y = 0; y < h; ++y) {
            if (rng() % 4 == 0) continue;  // some rows stay the fill
            const Bytes data = random_row(w);
            ctx->putRow(y, 0, w, data.data());
            dense_strip.putRow(y, 0, w, data.data());
        }
        const int64_t sx = between(-5, w), sy = between(-5, h), sw = between(0, w + 5), sh = between(0, h + 5);
        const int64_t ox = between(-80, kWidth + 5), oy = between(-50, kHeight + 5);
        const bool transparent = rng() % 2;
        std::unique_ptr<RowProviderInterface> rows(strip.createRowProvider(Size{sw, sh}, Point{sx, sy}, false));
        ASSERT_TRUE(rows);
        EXPECT_TRUE(image->paste(*rows, Point{ox, oy}, transparent));
        const DenseImage part = dense_strip.crop(sx, sy, sw, sh);
        const RgbPaletteModel* palette = model->paletteModel();
        dense->paste(part, ox, oy, [&](uint32_t v) { return transparent && palette && palette->isTransparent(int(v)); });
    }

    void check(const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(pair->difference(), "");
        // Rows of a random rectangle, read both ways.
        const int64_t x = between(-40, kWidth), y = between(-40, kHeight);
        const int64_t w = between(0, kWidth + 40), h = between(0, kHeight + 40);
        std::unique_ptr<RowProviderInterface> rows(image->createRowProvider(Size{w, h}, Point{x, y}, false));
        ASSERT_TRUE(rows);
        const std::vector<Bytes> expected = dense->rows(x, y, w, h);
        EXPECT_EQ(rows->rowsLeft(), int64_t(expected.size()));
        if (rng() % 2) {
            EXPECT_EQ(all_rows(*rows), expected);
        } else {
            const size_t bytes = expected.empty() ? 0 : expected[0].size();
            std::vector<Bytes> got;
            while (const uint8_t* row = rows->nextRowPointer()) got.emplace_back(row, row + bytes);
            EXPECT_EQ(got, expected);
        }
    }

    static constexpr int64_t kWidth = 150, kHeight = 90;  // not whole tiles either way
    std::mt19937_64 rng{20240611};
    RgbColor colours[256];
    std::unique_ptr<ImagePair> pair;
    DataModel* model = nullptr;
    Image* image = nullptr;
    ImageContext* context = nullptr;
    DenseImage* dense = nullptr;
};

TEST_P(AgainstDenseReference, RandomWritesPastesAndClears) {
    uint32_t pendingFill = 0;
    for (int step = 1; step <= 1500; ++step) {
        const uint64_t op = rng() % 100;
        if (op < 30) {
            random_put();
        } else if (op < 50) {
            random_stroke();
        } else if (op < 75) {
            random_row();
        } else if (op < 80) {
            random_rows();
        } else if (op < 96) {
            random_paste();
        } else if (op < 98) {
            pendingFill = random_value();
            image->setFillValue(pixel_of(*model, pendingFill));
        } else {
            image->clear();
            dense->clear(pendingFill);
            EXPECT_EQ(image->allocatedTiles(), 0);
        }
        if (step % 75 == 0) check(("after step " + std::to_string(step)).c_str());
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, AgainstDenseReference,
                         testing::Values(RunCase{1, false, 3}, RunCase{1, false, 5}, RunCase{8, false, 3},
                                         RunCase{8, true, 5}, RunCase{32, false, 3}, RunCase{32, false, 5}),
                         [](const testing::TestParamInfo<RunCase>& i) {
                             return std::to_string(i.param.bpp) + (i.param.palette ? "palette" : "bits") + "_tile" +
                                    std::to_string(i.param.tileSize);
                         });

}  // namespace
