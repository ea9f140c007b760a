// Rows of red, green and blue bytes (three a pixel, as an RGB PNG stores
// them) widened to four bytes a pixel, as RGBA rows and 32-bit strips hold
// them.
#pragma once
#include <cstdint>

// n pixels of `rgb` into `out` (4 n bytes): each pixel's red, green and blue,
// then `fourth`; with a `key` (red, green, blue), a pixel of that colour has
// its blue moved by one (bit 0 flipped), so that it cannot read as the key.
void words_of_rgb(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out);

// The same on the instructions every x86-64 processor has, and pixel by
// pixel: what machines without the wider ones run.
void words_of_rgb_sse2(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out);
void words_of_rgb_plain(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out);
