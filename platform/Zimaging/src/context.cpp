// Write contexts: single pixels through the last tile written, and rows.
#include <Zimaging.h>

#include <algorithm>

#include "pixels.h"

namespace Kepra {

ImageContext::ImageContext(Image* image, int access, int mode)
    : m_image(image), m_access(access), m_mode(mode), m_bitsPerPixel(image->m_bitsPerPixel),
      m_tileShift(image->m_tileShift) {}

ImageContext::~ImageContext() = default;

void ImageContext::put(int64_t x, int64_t y, uint32_t value) {
    Image& image = *m_image;
    if (uint64_t(x) >= uint64_t(image.m_size.width) || uint64_t(y) >= uint64_t(image.m_size.height)) return;
    const int shift = m_tileShift;
    const int64_t tileRow = y >> shift, tileColumn = x >> shift, index = tileRow * image.m_tilesAcross + tileColumn;
    value = pixels::toDepth(value, m_bitsPerPixel);
    uint8_t* tile = image.m_tiles[index];
    if (!tile) {
        // The background into a tile that is not there: nothing to allocate.
        if (value == image.m_background) return;
        tile = image.writableTile(index, tileRow);
        if (!tile) return;
    }
    if (m_bitsPerPixel == 32) {  // lines crossing tiles: no further call
        const int64_t mask = (int64_t(1) << shift) - 1;
        uint8_t* p = tile + size_t(y & mask) * image.m_tileRowBytes + size_t(x & mask) * 4;
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        p[3] = uint8_t(value >> 24);
    } else {
        image.writeValue(tile, x, y, value);
    }
    // Keep this tile for the next pixels, cut to the image.
    const int64_t edge = int64_t(1) << shift;
    m_tile = tile;
    m_tileX = uint64_t(tileColumn << shift);
    m_tileY = uint64_t(tileRow << shift);
    m_tileWidth = uint64_t(std::min(edge, image.m_size.width - int64_t(m_tileX)));
    m_tileHeight = uint64_t(std::min(edge, image.m_size.height - int64_t(m_tileY)));
    m_tileGeneration = image.m_generation;
}

void ImageContext::putRow(int64_t y, int64_t x, int64_t count, const void* data) {
    Image& image = *m_image;
    if (!data || uint64_t(y) >= uint64_t(image.m_size.height)) return;
    pixels::Span span;
    if (!pixels::clipSpan(x, count, image.m_size.width, span)) return;
    image.writeSpan(y, span.x, span.n, static_cast<const uint8_t*>(data), span.skipped);
}

}  // namespace Kepra
