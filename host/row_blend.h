// The second pass of the image resampler where an output row takes two
// source rows: each sum across (weight x colour, below 2^22, 14 bits of
// fraction) of row a and row b blended down with weights w0 + w1 = 2^14.
#pragma once
#include <cstddef>
#include <cstdint>

// n sums of `a` and `b` into `out`: (w0 a + w1 b) to the nearest of its 28
// bits of fraction, at most 255.
void blend_two_rows(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out);

// The same on the instructions every x86-64 processor has: what machines
// without the wider ones run.
void blend_two_rows_sse2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out);
