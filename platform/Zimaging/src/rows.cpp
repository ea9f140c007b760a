// Row providers over an image's rectangle, and pasting a provider's rows.
#include <Zimaging.h>

#include <new>

#include "pixels.h"

namespace Kepra {

class ImageRows final : public RowProviderInterface {
public:
    static constexpr int64_t kPrefetchTiles = 16;

    ImageRows(Image& image, int64_t x, int64_t y, int64_t width, int64_t height)
        : m_image(image), m_x(x), m_y(y), m_width(width), m_height(height),
          m_bytes(pixels::rowBytes(width, image.m_bitsPerPixel)) {}

    bool allocate() {
        if (m_bytes == 0) return true;
        m_row.reset(new (std::nothrow) uint8_t[m_bytes]);
        m_fillRow.reset(new (std::nothrow) uint8_t[m_bytes]);
        if (!m_row || !m_fillRow) return false;
        makeFillRow();
        return true;
    }

    Size size() const override { return {m_width, m_height}; }
    int bitsPerPixel() const override { return m_image.m_bitsPerPixel; }
    int64_t rowsLeft() const override { return m_height - m_next; }
    const DataModel* dataModel() const override { return &m_image.dataModel(); }

    bool nextRow(DataBuffer& row) override {
        if (m_next >= m_height) return false;
        if (row.size() < m_bytes) {
            try {
                row.resize(m_bytes);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        const uint8_t* got = assemble(m_y + m_next, row.data());
        if (got != row.data()) std::memcpy(row.data(), got, m_bytes);
        ++m_next;
        return true;
    }

    const uint8_t* nextRowPointer() override {
        if (m_next >= m_height) return nullptr;
        const uint8_t* got = assemble(m_y + m_next, m_row.get());
        ++m_next;
        return got;
    }

    int64_t skipRows(int64_t n) override {
        const int64_t done = std::clamp<int64_t>(n, 0, m_height - m_next);
        m_next += done;
        return done;
    }

private:
    void makeFillRow() {
        m_fillValue = m_image.m_background;
        pixels::fill(m_fillRow.get(), m_bytes, m_fillValue, m_image.m_bitsPerPixel);
        clearPadBits(m_fillRow.get());
    }

    void clearPadBits(uint8_t* row) const {
        if (m_image.m_bitsPerPixel == 1 && (m_width & 7)) row[m_bytes - 1] &= uint8_t(0xFF00u >> (m_width & 7));
    }

    // Row y of the rectangle: the fill row when no tile of its tile row is
    // allocated, else assembled in `into` one tile segment at a time.
    const uint8_t* assemble(int64_t y, uint8_t* into) {
        const Image& image = m_image;
        if (m_fillValue != image.m_background) makeFillRow();
        const int shift = image.m_tileShift;
        const int64_t edge = int64_t(1) << shift, mask = edge - 1;
        const int64_t tileRow = y >> shift;
        if (image.m_tilesInRow[tileRow] == 0) return m_fillRow.get();
        const size_t rowOffset = size_t(y & mask) * image.m_tileRowBytes;
        const uint8_t* const* tiles = image.m_tiles.get() + tileRow * image.m_tilesAcross;
        const uint8_t* fillRow = m_fillRow.get();
        const int64_t end = m_x + m_width;
        if (image.m_bitsPerPixel == 1) {
            for (int64_t x = m_x, at = 0; x < end;) {
                const int64_t column = x & mask, k = std::min(edge - column, end - x);
                const uint8_t* tile = tiles[x >> shift];
                if (tile)
                    pixels::copyBits(into, uint64_t(at), tile + rowOffset, uint64_t(column), uint64_t(k));
                else
                    pixels::copyBits(into, uint64_t(at), fillRow, uint64_t(at), uint64_t(k));
                x += k;
                at += k;
            }
            clearPadBits(into);
        } else {
            const size_t pixelBytes = size_t(image.m_bitsPerPixel / 8);
            const int64_t lastTile = (end - 1) >> shift;
            for (int64_t x = m_x, at = 0; x < end;) {
                const int64_t column = x & mask, k = std::min(edge - column, end - x);
                // Each segment lies in a page of its own, where the hardware
                // prefetcher does not follow: ask a few tiles ahead.
                if ((x >> shift) + kPrefetchTiles <= lastTile) {
                    if (const uint8_t* ahead = tiles[(x >> shift) + kPrefetchTiles])
                        for (size_t line = 0; line < image.m_tileRowBytes; line += 64)
                            __builtin_prefetch(ahead + rowOffset + line);
                }
                const uint8_t* tile = tiles[x >> shift];
                const uint8_t* src = tile ? tile + rowOffset + size_t(column) * pixelBytes : fillRow + size_t(at) * pixelBytes;
                std::memcpy(into + size_t(at) * pixelBytes, src, size_t(k) * pixelBytes);
                x += k;
                at += k;
            }
        }
        return into;
    }

    Image& m_image;
    const int64_t m_x, m_y, m_width, m_height;
    const size_t m_bytes;
    int64_t m_next = 0;
    std::unique_ptr<uint8_t[]> m_row;
    std::unique_ptr<uint8_t[]> m_fillRow;
    uint32_t m_fillValue = 0;
};

RowProviderInterface* Image::createRowProvider(const Size& size, const Point& offset, bool /*flag*/) {
    if (!m_valid) return nullptr;
    pixels::Span across, down;
    ImageRows* rows;
    if (pixels::clipSpan(offset.x, size.width, m_size.width, across) &&
        pixels::clipSpan(offset.y, size.height, m_size.height, down))
        rows = new (std::nothrow) ImageRows(*this, across.x, down.x, across.n, down.n);
    else
        rows = new (std::nothrow) ImageRows(*this, 0, 0, 0, 0);
    if (rows && !rows->allocate()) {
        delete rows;
        rows = nullptr;
    }
    return rows;
}

bool Image::paste(RowProviderInterface& source, const Point& offset, bool transparent) {
    if (!m_valid || source.bitsPerPixel() != m_bitsPerPixel) return false;
    const Size from = source.size();
    pixels::Span across, down;
    if (!pixels::clipSpan(offset.x, from.width, m_size.width, across) ||
        !pixels::clipSpan(offset.y, from.height, m_size.height, down))
        return true;

    // Which palette entries are drawn, when the paste is transparent.
    bool drawn[RgbPaletteModel::kMaxColours];
    bool anyTransparent = false;
    const DataModel* model = transparent ? source.dataModel() : nullptr;
    if (const RgbPaletteModel* palette = model ? model->paletteModel() : nullptr; palette && m_bitsPerPixel == 8) {
        for (int i = 0; i < RgbPaletteModel::kMaxColours; ++i) {
            drawn[i] = !palette->isTransparent(i);
            anyTransparent |= !drawn[i];
        }
    }

    if (source.skipRows(down.skipped) != down.skipped) return m_valid;
    for (int64_t i = 0; i < down.n; ++i) {
        const uint8_t* row = source.nextRowPointer();
        if (!row) break;
        const int64_t y = down.x + i;
        if (!anyTransparent) {
            writeSpan(y, across.x, across.n, row, across.skipped);
            continue;
        }
        const uint8_t* pixels = row + across.skipped;
        for (int64_t j = 0; j < across.n;) {
            while (j < across.n && !drawn[pixels[j]]) ++j;
            int64_t run = j;
            while (run < across.n && drawn[pixels[run]]) ++run;
            if (run > j) writeSpan(y, across.x + j, run - j, row, across.skipped + j);
            j = run;
        }
    }
    return m_valid;
}

}  // namespace Kepra
