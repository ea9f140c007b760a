// A plain reference for the tiled image: one uint32 a pixel in a dense
// vector, written pixel by pixel and packed into rows bit by bit. It clips by
// walking the image's own columns and rows, so it needs no span arithmetic.
#pragma once

#include <Zimaging.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zimagingtest {

using Bytes = std::vector<uint8_t>;

inline uint32_t as_depth(uint32_t v, int bpp) { return bpp == 1 ? (v != 0) : bpp == 8 ? (v & 0xFF) : v; }

// Pixel i of a row in the given format.
inline uint32_t row_pixel(const uint8_t* row, int64_t i, int bpp) {
    if (bpp == 1) return (row[i / 8] >> (7 - i % 8)) & 1;
    if (bpp == 8) return row[i];
    const uint8_t* p = row + i * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A row of pixel values packed into the given format (pad bits 0).
inline Bytes pack_row(const std::vector<uint32_t>& values, int bpp) {
    Bytes out(bpp == 1 ? (values.size() + 7) / 8 : values.size() * size_t(bpp / 8), 0);
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t v = values[i];
        if (bpp == 1) {
            if (v) out[i / 8] |= uint8_t(0x80 >> (i % 8));
        } else if (bpp == 8) {
            out[i] = uint8_t(v);
        } else {
            for (int b = 0; b < 4; ++b) out[i * 4 + size_t(b)] = uint8_t(v >> (8 * b));
        }
    }
    return out;
}

// What ImageContext::makeRow asks of its maker, done by hand over row data:
// pixels first to first + n - 1 of `data`, one by one, into dst from its
// first pixel (1-bit: its top bit) on.
inline auto row_maker(const uint8_t* data, int bpp) {
    return [data, bpp](uint8_t* dst, int64_t first, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t v = row_pixel(data, first + i, bpp);
            if (bpp == 1) {
                const uint8_t bit = uint8_t(0x80 >> (i % 8));
                dst[i / 8] = uint8_t(v ? dst[i / 8] | bit : dst[i / 8] & ~bit);
            } else if (bpp == 8) {
                dst[i] = uint8_t(v);
            } else {
                for (int b = 0; b < 4; ++b) dst[i * 4 + b] = uint8_t(v >> (8 * b));
            }
        }
    };
}

struct DenseImage {
    DenseImage(int64_t w, int64_t h, int bpp, uint32_t fill, int tileShift)
        : width(w), height(h), bpp(bpp), shift(tileShift), fillValue(as_depth(fill, bpp)),
          px(size_t(w * h), as_depth(fill, bpp)) {}

    bool inside(__int128 x, __int128 y) const { return x >= 0 && x < width && y >= 0 && y < height; }
    void put(__int128 x, __int128 y, uint32_t v) {
        if (!inside(x, y)) return;
        px[size_t(y * width + x)] = as_depth(v, bpp);
        // A tile is had once a pixel other than the background reaches it.
        if (as_depth(v, bpp) != fillValue) touched.insert({int64_t(x) >> shift, int64_t(y) >> shift});
    }
    uint32_t at(int64_t x, int64_t y) const { return px[size_t(y * width + x)]; }

    // Row data of `count` pixels at column x: each image column takes data
    // pixel (column - x) when that lies in 0..count-1.
    void putRow(int64_t y, int64_t x, int64_t count, const uint8_t* data) {
        if (y < 0 || y >= height) return;
        for (int64_t c = 0; c < width; ++c) {
            const __int128 i = __int128(c) - x;
            if (i >= 0 && i < count) put(c, y, row_pixel(data, int64_t(i), bpp));
        }
    }

    // Another image's pixels with its top-left at (ox, oy); `skip` tells
    // which source values leave the page as it is.
    template <class Skip>
    void paste(const DenseImage& src, int64_t ox, int64_t oy, Skip skip) {
        for (int64_t r = 0; r < height; ++r)
            for (int64_t c = 0; c < width; ++c) {
                const __int128 i = __int128(c) - ox, j = __int128(r) - oy;
                if (i < 0 || j < 0 || i >= src.width || j >= src.height) continue;
                const uint32_t v = src.at(int64_t(i), int64_t(j));
                if (!skip(v)) put(c, r, v);
            }
    }

    void clear(uint32_t fill) {
        fillValue = as_depth(fill, bpp);
        std::fill(px.begin(), px.end(), fillValue);
        touched.clear();
    }

    // The part of the rectangle (ox, oy, w, h) that lies in the image, as an
    // image of its own (0 x 0 when it misses).
    DenseImage crop(int64_t ox, int64_t oy, int64_t w, int64_t h) const {
        std::vector<int64_t> columns, rowsIn;
        for (int64_t c = 0; c < width; ++c)
            if (__int128(c) - ox >= 0 && __int128(c) - ox < w) columns.push_back(c);
        for (int64_t r = 0; r < height; ++r)
            if (__int128(r) - oy >= 0 && __int128(r) - oy < h) rowsIn.push_back(r);
        if (columns.empty() || rowsIn.empty()) columns.clear(), rowsIn.clear();
        DenseImage out(int64_t(columns.size()), int64_t(rowsIn.size()), bpp, 0, shift);
        for (size_t j = 0; j < rowsIn.size(); ++j)
            for (size_t i = 0; i < columns.size(); ++i)
                out.px[j * columns.size() + i] = at(columns[i], rowsIn[j]);
        return out;
    }

    // The rows of the rectangle (ox, oy, w, h) that lie in the image.
    std::vector<Bytes> rows(int64_t ox, int64_t oy, int64_t w, int64_t h) const {
        std::vector<int64_t> columns;
        for (int64_t c = 0; c < width; ++c) {
            const __int128 i = __int128(c) - ox;
            if (i >= 0 && i < w) columns.push_back(c);
        }
        std::vector<Bytes> out;
        for (int64_t r = 0; r < height && !columns.empty(); ++r) {
            const __int128 j = __int128(r) - oy;
            if (j < 0 || j >= h) continue;
            std::vector<uint32_t> values;
            for (int64_t c : columns) values.push_back(at(c, r));
            out.push_back(pack_row(values, bpp));
        }
        return out;
    }

    int64_t width, height;
    int bpp, shift;
    uint32_t fillValue;
    std::vector<uint32_t> px;
    std::set<std::pair<int64_t, int64_t>> touched;  // tiles that a pixel other than the fill reached
};

// A tiled image with fill 0 and its dense reference, written side by side.
struct ImagePair {
    ImagePair(Kepra::DataModel* m, int64_t w, int64_t h, int tileSize)
        : model(m),
          image(std::make_unique<Kepra::Image>(Kepra::Size{w, h}, *model, Kepra::ImagePixel(*model), tileSize)),
          context(image->createContext(1, 4)),
          dense(w, h, model->bitsPerPixel(), 0, tileSize) {}

    // Where the two differ (the first pixel, or the tiles allocated against
    // the tiles the reference's writes reached); empty when they agree.
    std::string difference() const {
        for (int64_t y = 0; y < dense.height; ++y)
            for (int64_t x = 0; x < dense.width; ++x)
                if (image->pixel(x, y) != dense.at(x, y))
                    return "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                           std::to_string(image->pixel(x, y)) + " against " + std::to_string(dense.at(x, y));
        if (image->allocatedTiles() != int64_t(dense.touched.size()))
            return std::to_string(image->allocatedTiles()) + " tiles against " + std::to_string(dense.touched.size());
        return {};
    }

    std::unique_ptr<Kepra::DataModel> model;
    std::unique_ptr<Kepra::Image> image;
    std::unique_ptr<Kepra::ImageContext> context;
    DenseImage dense;
};

// Test helpers.
inline Kepra::DataModel model_of(int bpp) { return Kepra::DataModel(3, bpp == 1 ? 0 : bpp == 8 ? 1 : 3, bpp); }

inline Kepra::ImagePixel pixel_of(const Kepra::DataModel& model, uint32_t value) {
    Kepra::ImagePixel p(model);
    p.setValue(value);
    return p;
}

// Every row of a provider, as its row bytes.
inline std::vector<Bytes> all_rows(Kepra::RowProviderInterface& rows) {
    std::vector<Bytes> out;
    Kepra::DataBuffer buffer;
    while (rows.nextRow(buffer)) {
        const int64_t w = rows.size().width;
        const size_t n = rows.bitsPerPixel() == 1 ? size_t(w + 7) / 8 : size_t(w) * size_t(rows.bitsPerPixel() / 8);
        out.emplace_back(buffer.data(), buffer.data() + n);
    }
    return out;
}

}  // namespace zimagingtest
