// Pixel rules shared by the drawing actions and the image-source strips.
//
// A 32-bit page raster holds pure black and pure white exchanged: a cleared
// raster (all zero) is white paper, and a black pixel is stored as 255, 255,
// 255. Only the first three bytes of a pixel (in memory order) take part;
// the fourth is kept.
#pragma once
#include <cstdint>

// Pure black (first three bytes 0) becomes pure white and pure white becomes
// pure black; every other colour and the fourth byte stay.
inline uint32_t exchange_black_white(uint32_t pixel) {
    const uint32_t rgb = pixel & 0x00FFFFFFu;
    if (rgb == 0) return pixel | 0x00FFFFFFu;
    if (rgb == 0x00FFFFFFu) return pixel & 0xFF000000u;
    return pixel;
}

// A host colour word (blue in the first byte in memory, red in the third)
// as the 32-bit page stores it: black and white exchanged, then the first and
// third bytes trade places, so the page holds red, green, blue in memory.
inline uint32_t page_pixel_of_host_color(uint32_t color) {
    const uint32_t v = exchange_black_white(color);
    return (v & 0xFF00FF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
}

// Clamps a 64-bit value into [low, high] (low <= high).
inline int64_t clamp64(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }
