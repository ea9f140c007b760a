// Pixel rules shared by the drawing actions and the image-source strips.
//
// A 32-bit page raster holds pure black and pure white exchanged: a cleared
// raster (all zero) is white paper, and a black pixel is stored as 255, 255,
// 255. Only the first three bytes of a pixel (in memory order) take part;
// the fourth is kept.
#pragma once
#include <cstdint>

// The grey of a colour of 8-bit samples: 30% red, 59% green, 11% blue
// (the weights add up to 100, so it stays within 0 to 255).
inline uint8_t grey_of(int red, int green, int blue) { return uint8_t((30 * red + 59 * green + 11 * blue) / 100); }

// Pure black (first three bytes 0) becomes pure white and pure white becomes
// pure black; every other colour and the fourth byte stay. Both are their
// own complement in the first three bytes, so one exclusive or does it.
inline uint32_t exchange_black_white(uint32_t pixel) {
    const uint32_t rgb = pixel & 0x00FFFFFFu;
    const uint32_t flip = (uint32_t(0) - uint32_t((rgb == 0) | (rgb == 0x00FFFFFFu))) & 0x00FFFFFFu;
    return pixel ^ flip;
}

// n 32-bit pixels (any alignment) with black and white exchanged.
inline void exchange_black_white_row(const uint8_t* source, uint8_t* out, int64_t n) {
    for (int64_t j = 0; j < n; ++j) {
        uint32_t v;
        __builtin_memcpy(&v, source + 4 * j, 4);
        v = exchange_black_white(v);
        __builtin_memcpy(out + 4 * j, &v, 4);
    }
}

// A host colour word (blue in the first byte in memory, red in the third)
// as the 32-bit page stores it: black and white exchanged, and the first and
// third bytes trade places, so the page holds red, green, blue in memory.
inline uint32_t page_pixel_of_host_color(uint32_t color) {
    const uint32_t swapped = (color & 0xFF00FF00u) | (color & 0xFFu) << 16 | (color >> 16 & 0xFFu);
    return exchange_black_white(swapped);
}

// A row of n host colour words (any alignment) as page pixels.
inline void page_pixels_of_host_row(const uint8_t* source, uint32_t* out, int64_t n) {
    for (int64_t j = 0; j < n; ++j) {
        uint32_t v;
        __builtin_memcpy(&v, source + 4 * j, 4);
        out[j] = page_pixel_of_host_color(v);
    }
}

// Clamps a 64-bit value into [low, high] (low <= high).
inline int64_t clamp64(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }
