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
    // The background into a tile that is not there: nothing to allocate.
    if (!image.m_tiles[index] && value == image.m_background) return;
    uint8_t* tile = image.writableTile(index, tileRow);
    if (!tile) return;
    image.writeValue(tile, x, y, value);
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
