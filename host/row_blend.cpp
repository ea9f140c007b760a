#include "row_blend.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "processor.h"

namespace {

constexpr uint32_t kOpaque = 255u << 14;  // the fourth sum: 255 x 1

// Columns from o on, one at a time.
void across(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights, unsigned pairs, size_t o, size_t n,
            uint32_t* sums) {
    for (; o < n; ++o) {
        const uint8_t* p = rgba + 4 * size_t(first[o]);
        const uint32_t* w = weights + size_t(pairs) * o;
        uint32_t* s = sums + 4 * o;
        for (int c = 0; c < 3; ++c) {
            uint32_t sum = 0;
            for (unsigned k = 0; k < pairs; ++k) sum += (w[k] & 0xFFFF) * p[8 * k + c] + (w[k] >> 16) * p[8 * k + 4 + c];
            s[c] = sum;
        }
        s[3] = kOpaque;
    }
}

// w0 a + w1 b takes up to 36 bits; it is worked in 32-bit halves, on 16-bit
// values, so that the loop runs on vectors of 32-bit lanes: with a = 256 ah
// + al, (w0 a + w1 b + 2^27) >> 28 is (hi + ((lo + 2^27) >> 8)) >> 20, where
// hi = w0 ah + w1 bh is below 2^28 and lo = w0 al + w1 bl below 2^22.
[[gnu::always_inline]] inline void blend(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n,
                                         uint8_t* out) {
    for (size_t k = 0; k < n; ++k) {
        const uint16_t ah = uint16_t(a[k] >> 8), bh = uint16_t(b[k] >> 8), al = uint16_t(a[k] & 255),
                       bl = uint16_t(b[k] & 255);
        const uint32_t hi = uint32_t(w0) * ah + uint32_t(w1) * bh, lo = uint32_t(w0) * al + uint32_t(w1) * bl;
        const uint32_t v = (hi + ((lo + (1u << 27)) >> 8)) >> 20;
        out[k] = uint8_t(v < 255 ? v : 255);
    }
}

#if defined(__x86_64__)
// Two columns a step, a column's four pixels in one half of a vector: each
// word of weights meets the 16-bit pairs (pixel, pixel beside it) of one
// channel in a multiply-add. Weights (at most 2^14) and bytes are both
// within a signed 16-bit lane.
__attribute__((target("avx2"))) void across_avx2(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights,
                                                 unsigned pairs, size_t n, uint32_t* sums) {
    // Per 32-bit lane c of a column: bytes c and 4 + c (pixels 0 and 1), or
    // 8 + c and 12 + c (pixels 2 and 3), each widened to 16 bits.
    const __m256i near = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1,  //
                                          0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i far = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1,  //
                                         8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i opaque = _mm256_set1_epi32(int(kOpaque));
    size_t o = 0;
    for (; o + 2 <= n; o += 2) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * size_t(first[o])));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * size_t(first[o + 1])));
        const __m256i p = _mm256_inserti128_si256(_mm256_castsi128_si256(p0), p1, 1);
        const uint32_t* w = weights + size_t(pairs) * o;
        __m256i s = _mm256_madd_epi16(_mm256_shuffle_epi8(p, near),
                                      _mm256_setr_m128i(_mm_set1_epi32(int(w[0])), _mm_set1_epi32(int(w[pairs]))));
        if (pairs == 2)
            s = _mm256_add_epi32(s, _mm256_madd_epi16(_mm256_shuffle_epi8(p, far),
                                                      _mm256_setr_m128i(_mm_set1_epi32(int(w[1])),
                                                                        _mm_set1_epi32(int(w[3])))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + 4 * o), _mm256_blend_epi32(s, opaque, 0x88));
    }
    across(rgba, first, weights, pairs, o, n, sums);
}

// Eight sums of a and b blended, before the cut at 255: the 16-bit halves of
// the blend's terms, (ah, bh) and (al, bl), side by side in each lane, each
// pair meeting (w0, w1) in one multiply-add (all below 2^15, as its signed
// lanes need).
__attribute__((target("avx2"))) inline __m256i blend_eight(const uint32_t* a, const uint32_t* b, __m256i weights) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    const __m256i high = _mm256_blend_epi16(_mm256_srli_epi32(va, 8), _mm256_slli_epi32(vb, 8), 0xAA);
    const __m256i low = _mm256_and_si256(_mm256_blend_epi16(va, _mm256_slli_epi32(vb, 16), 0xAA),
                                         _mm256_set1_epi32(0x00FF00FF));
    const __m256i hi = _mm256_madd_epi16(high, weights), lo = _mm256_madd_epi16(low, weights);
    return _mm256_srli_epi32(_mm256_add_epi32(hi, _mm256_srli_epi32(_mm256_add_epi32(lo, _mm256_set1_epi32(1 << 27)), 8)),
                             20);
}

// 32 sums a step, narrowed to bytes (at most 255) by two packs, whose
// halves of 128 bits are put back in order.
__attribute__((target("avx2"))) void blend_avx2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1,
                                                size_t n, uint8_t* out) {
    const __m256i weights = _mm256_set1_epi32(int(uint32_t(w0) | uint32_t(w1) << 16));
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        const __m256i v0 = blend_eight(a + k, b + k, weights), v1 = blend_eight(a + k + 8, b + k + 8, weights);
        const __m256i v2 = blend_eight(a + k + 16, b + k + 16, weights), v3 = blend_eight(a + k + 24, b + k + 24, weights);
        const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(v0, v1), _mm256_packus_epi32(v2, v3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_permutevar8x32_epi32(bytes, order));
    }
    blend(a + k, b + k, w0, w1, n - k, out + k);
}
#endif

}  // namespace

void sum_across_sse2(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights, unsigned pairs, size_t n,
                     uint32_t* sums) {
    across(rgba, first, weights, pairs, 0, n, sums);
}

void sum_across(const uint8_t* rgba, const uint32_t* first, const uint32_t* weights, unsigned pairs, size_t n,
                uint32_t* sums) {
#if defined(__x86_64__)
    if (processor_has_avx2()) return across_avx2(rgba, first, weights, pairs, n, sums);
#endif
    across(rgba, first, weights, pairs, 0, n, sums);
}

void blend_two_rows_sse2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out) {
    blend(a, b, w0, w1, n, out);
}

void blend_two_rows(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out) {
#if defined(__x86_64__)
    if (processor_has_avx2()) return blend_avx2(a, b, w0, w1, n, out);
#endif
    blend(a, b, w0, w1, n, out);
}
