// Write contexts: single pixels through the last tile looked up, and rows.
#include <Zimaging.h>

#include "pixels.h"

namespace Kepra {

ImageContext::ImageContext(Image* image, int access, int mode) : m_image(image), m_access(access), m_mode(mode) {}

ImageContext::~ImageContext() = default;

uint8_t* ImageContext::tileOf(int64_t x, int64_t y) {
    Image& image = *m_image;
    const int shift = image.m_tileShift;
    const int64_t tileRow = y >> shift;
    const int64_t index = tileRow * image.m_tilesAcross + (x >> shift);
    if (index == m_lastIndex && m_lastGeneration == image.m_generation) return m_lastTile;
    uint8_t* tile = image.writableTile(index, tileRow);
    if (tile) {
        m_lastIndex = index;
        m_lastTile = tile;
        m_lastGeneration = image.m_generation;
    }
    return tile;
}

void ImageContext::put(int64_t x, int64_t y, uint32_t value) {
    Image& image = *m_image;
    if (uint64_t(x) >= uint64_t(image.m_size.width) || uint64_t(y) >= uint64_t(image.m_size.height)) return;
    if (uint8_t* tile = tileOf(x, y)) image.writeValue(tile, x, y, pixels::toDepth(value, image.m_bitsPerPixel));
}

void ImageContext::put1(int64_t x, int64_t y, int bit) { put(x, y, bit != 0 ? 1u : 0u); }

void ImageContext::put8(int64_t x, int64_t y, uint8_t value) { put(x, y, value); }

void ImageContext::put32(int64_t x, int64_t y, uint32_t value) {
    Image& image = *m_image;
    if (image.m_bitsPerPixel != 32) return put(x, y, value);
    if (uint64_t(x) >= uint64_t(image.m_size.width) || uint64_t(y) >= uint64_t(image.m_size.height)) return;
    uint8_t* tile = tileOf(x, y);
    if (!tile) return;
    const int shift = image.m_tileShift;
    const int64_t mask = (int64_t(1) << shift) - 1;
    uint8_t* p = tile + ((size_t(y & mask) << shift) + size_t(x & mask)) * 4;
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
}

void ImageContext::putRow(int64_t y, int64_t x, int64_t count, const void* data) {
    Image& image = *m_image;
    if (!data || uint64_t(y) >= uint64_t(image.m_size.height)) return;
    pixels::Span span;
    if (!pixels::clipSpan(x, count, image.m_size.width, span)) return;
    image.writeSpan(y, span.x, span.n, static_cast<const uint8_t*>(data), span.skipped);
}

}  // namespace Kepra
