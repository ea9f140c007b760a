#include "row_blend.h"

#include "processor.h"

namespace {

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
// The same loop with eight lanes a step.
__attribute__((target("avx2"))) void blend_avx2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1,
                                                size_t n, uint8_t* out) {
    blend(a, b, w0, w1, n, out);
}
#endif

}  // namespace

void blend_two_rows_sse2(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out) {
    blend(a, b, w0, w1, n, out);
}

void blend_two_rows(const uint32_t* a, const uint32_t* b, uint16_t w0, uint16_t w1, size_t n, uint8_t* out) {
#if defined(__x86_64__)
    if (processor_has_avx2()) return blend_avx2(a, b, w0, w1, n, out);
#endif
    blend(a, b, w0, w1, n, out);
}
