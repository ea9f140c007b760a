// The image resampler's two passes over opaque pixels, in fixed point with
// weights of 14 bits of fraction (2^14 is 1). Across: a source row's pixels
// into sums (weight x colour, below 2^22) of each output column. Down: where
// an output row takes two source rows, each sum of row a and row b blended
// down with weights w0 + w1 = 2^14.
#pragma once
#include <cstddef>
#include <cstdint>

// n output columns across: column o takes up to four neighbouring RGBA
// pixels from rgba + 4 first[o], weighted by its `pairs` words (1 or 2) at
// weights + pairs o, each two 16-bit weights (the nearer pixel's in the low
// half), 0 past its own pixels. Into `sums`, 4 a column: weight x colour of
// red, green and blue, then 255 x 2^14. The 16 bytes from every rgba +
// 4 first[o] are read.
void sum_across(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights, unsigned pairs, size_t n,
                uint32_t* sums);

// n sums of `a` and `b` into `out`: (w0 a + w1 b) to the nearest of its 28
// bits of fraction, at most 255.
void blend_two_rows(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out);

// The same on the instructions every x86-64 processor has: what machines
// without the wider ones run.
void sum_across_sse2(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights, unsigned pairs, size_t n,
                     uint32_t* sums);
void blend_two_rows_sse2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out);
