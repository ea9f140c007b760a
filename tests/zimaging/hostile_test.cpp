// Coordinates from anywhere in int64 (negative, huge, the extremes) for every
// write, paste and row provider: nothing lands outside the image, nothing is
// read beyond the data given, and what lands inside is what the dense
// reference puts there. Run under AddressSanitizer, a stray access fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "dense_image.h"

using namespace Kepra;
using namespace zimagingtest;

namespace {

constexpr int64_t W = 70, H = 45;
constexpr int64_t kMin = INT64_MIN, kMax = INT64_MAX, kFar = int64_t(1) << 40;

const int64_t kCoordinates[] = {kMin, kMin + 1, -kFar, -33, -1, 0, 1, 31, 32, W - 1, W, H - 1, H, kFar, kMax - 1, kMax};
const int64_t kExtents[] = {kMin, -1, 0, 1, 5, W, kMax};

class HostileCoordinates : public testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(pair.context); }
    void expect_same() { EXPECT_EQ(pair.difference(), ""); }
    ImagePair pair{new DataModel(model_of(GetParam())), W, H, 5};
    Image* image = pair.image.get();
    ImageContext* context = pair.context.get();
    DenseImage* dense = &pair.dense;
    DataModel* model = pair.model.get();
};

TEST_P(HostileCoordinates, SinglePixels) {
    uint32_t v = 0x01020304;
    for (int64_t y : kCoordinates)
        for (int64_t x : kCoordinates) {
            context->put32(x, y, v);
            context->put8(x, y, uint8_t(v >> 8));
            context->put1(x, y, int(v & 2));
            dense->put(x, y, v);
            dense->put(x, y, uint8_t(v >> 8));
            dense->put(x, y, (v & 2) != 0);
            EXPECT_EQ(image->pixel(x, y), dense->inside(x, y) ? dense->at(x, y) : 0u);
            v = v * 2654435761u + 1;
        }
    expect_same();
}

TEST_P(HostileCoordinates, Rows) {
    // The data holds N pixels: a count up to N may start anywhere; a larger
    // count is read only from where its first pixel lies at least 40 columns
    // left of the image, so the columns inside the image stay within N.
    constexpr int64_t N = W + 40;
    Bytes data(size_t(N) * 4);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + 11);
    const int64_t counts[] = {kMin, -1, 0, 1, 17, N, kFar, kMax - 5, kMax};
    for (int64_t y : kCoordinates)
        for (int64_t x : kCoordinates)
            for (int64_t count : counts) {
                if (count > N && x < -40) continue;
                context->putRow(y, x, count, data.data());
                dense->putRow(y, x, count, data.data());
            }
    context->putRow(0, 0, 5, nullptr);
    expect_same();
}

TEST_P(HostileCoordinates, RowsMadeInPlace) {
    // As Rows, one row or a block of them (the same data in each): the
    // maker is asked only for pixels of the data that land, on rows of the
    // block that land.
    constexpr int64_t N = W + 40;
    Bytes data(size_t(N) * 4);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 53 + 7);
    const auto copy = row_maker(data.data(), GetParam());
    const int64_t counts[] = {kMin, -1, 0, 1, 17, N, kFar, kMax - 5, kMax};
    for (int64_t rows : {int64_t(1), int64_t(3), kMax})
        for (int64_t y : kCoordinates)
            for (int64_t x : kCoordinates)
                for (int64_t count : counts) {
                    if (count > N && x < -40) continue;
                    context->makeRows(y, rows, x, count, [&](uint8_t* dst, int64_t row, int64_t first, int64_t n) {
                        ASSERT_GE(row, 0);
                        ASSERT_LT(row, rows);
                        ASSERT_GE(first, 0);
                        ASSERT_LE(first + n, N);
                        copy(dst, first, n);
                    });
                    // The rows of the block that lie in the image.
                    const __int128 from = std::max<__int128>(y, 0), to = std::min<__int128>(__int128(y) + rows, H);
                    for (__int128 r = from; r < to; ++r) dense->putRow(int64_t(r), x, count, data.data());
                }
    expect_same();
}

TEST_P(HostileCoordinates, Pastes) {
    Image strip(Size{5, 4}, *model, pixel_of(*model, 0), 5);
    DenseImage dense_strip(5, 4, GetParam(), 0, 5);
    std::unique_ptr<ImageContext> ctx(strip.createContext(1, 4));
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 5; ++x) {
            ctx->put32(x, y, uint32_t(0x10203 * (y * 5 + x + 1)));
            dense_strip.put(x, y, uint32_t(0x10203 * (y * 5 + x + 1)));
        }
    for (int64_t y : kCoordinates)
        for (int64_t x : kCoordinates) {
            std::unique_ptr<RowProviderInterface> rows(strip.createRowProvider(strip.size(), {0, 0}, false));
            EXPECT_TRUE(image->paste(*rows, Point{x, y}, true));
            dense->paste(dense_strip, x, y, [](uint32_t) { return false; });
        }
    expect_same();
}

TEST_P(HostileCoordinates, RowProviders) {
    // Some ink, so that rows are assembled from tiles as well as from the fill.
    for (int64_t i = 0; i < W; i += 3) {
        context->put32(i, i % H, uint32_t(i + 1));
        dense->put(i, i % H, uint32_t(i + 1));
    }
    for (int64_t h : kExtents)
        for (int64_t w : kExtents)
            for (int64_t y : kCoordinates)
                for (int64_t x : kCoordinates) {
                    std::unique_ptr<RowProviderInterface> rows(image->createRowProvider(Size{w, h}, Point{x, y}, false));
                    ASSERT_TRUE(rows);
                    const std::vector<Bytes> expected = dense->rows(x, y, w, h);
                    ASSERT_EQ(rows->rowsLeft(), int64_t(expected.size())) << x << ", " << y << ", " << w << " x " << h;
                    ASSERT_EQ(all_rows(*rows), expected) << x << ", " << y << ", " << w << " x " << h;
                    EXPECT_EQ(rows->skipRows(kMax), 0);
                }
}

INSTANTIATE_TEST_SUITE_P(Depths, HostileCoordinates, testing::Values(1, 8, 32),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bits"; });

}  // namespace
