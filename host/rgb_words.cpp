#include "rgb_words.h"

#include "processor.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The key as the word of a pixel before its fourth byte is set; without a
// key, a word no pixel has then.
uint32_t key_word(const uint8_t* key) {
    return key ? uint32_t(key[0]) | uint32_t(key[1]) << 8 | uint32_t(key[2]) << 16 : 0xFF000000u;
}

void plain_from(const uint8_t* rgb, int64_t i, int64_t n, uint8_t fourth, uint32_t key, uint8_t* out) {
    for (; i < n; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        const uint32_t word = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
        out[4 * i] = r;
        out[4 * i + 1] = g;
        out[4 * i + 2] = uint8_t(b ^ uint8_t(word == key));
        out[4 * i + 3] = fourth;
    }
}

#if defined(__x86_64__)
// Four pixels a step from 16 bytes read (the last 4 belong to the next
// step): pixel j's three bytes moved j bytes up into word j. Answers the
// pixels done.
int64_t sse2_part(const uint8_t* rgb, int64_t n, uint8_t fourth, uint32_t key, uint8_t* out) {
    const __m128i lane0 = _mm_set_epi32(0, 0, 0, 0x00FFFFFF), lane1 = _mm_slli_si128(lane0, 4),
                  lane2 = _mm_slli_si128(lane0, 8), lane3 = _mm_slli_si128(lane0, 12);
    const __m128i keys = _mm_set1_epi32(int(key)), blue = _mm_set1_epi32(0x00010000),
                  top = _mm_set1_epi32(int(uint32_t(fourth) << 24));
    int64_t i = 0;
    for (; 3 * i + 16 <= 3 * n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
        __m128i w = _mm_or_si128(_mm_or_si128(_mm_and_si128(v, lane0), _mm_and_si128(_mm_slli_si128(v, 1), lane1)),
                                 _mm_or_si128(_mm_and_si128(_mm_slli_si128(v, 2), lane2),
                                              _mm_and_si128(_mm_slli_si128(v, 3), lane3)));
        w = _mm_xor_si128(w, _mm_and_si128(_mm_cmpeq_epi32(w, keys), blue));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_or_si128(w, top));
    }
    return i;
}

// Eight pixels a step from 32 bytes read: bytes 12 to 27 moved into the
// upper half, then each half's four pixels spread into words.
__attribute__((target("avx2"))) int64_t avx2_part(const uint8_t* rgb, int64_t n, uint8_t fourth, uint32_t key,
                                                  uint8_t* out) {
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i keys = _mm256_set1_epi32(int(key)), blue = _mm256_set1_epi32(0x00010000),
                  top = _mm256_set1_epi32(int(uint32_t(fourth) << 24));
    int64_t i = 0;
    for (; 3 * i + 32 <= 3 * n; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rgb + 3 * i));
        __m256i w = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, halves), spread);
        w = _mm256_xor_si256(w, _mm256_and_si256(_mm256_cmpeq_epi32(w, keys), blue));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_or_si256(w, top));
    }
    return i;
}
#endif

}  // namespace

void words_of_rgb_plain(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out) {
    plain_from(rgb, 0, n, fourth, key_word(key), out);
}

void words_of_rgb_sse2(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out) {
#if defined(__x86_64__)
    plain_from(rgb, sse2_part(rgb, n, fourth, key_word(key), out), n, fourth, key_word(key), out);
#else
    words_of_rgb_plain(rgb, n, fourth, key, out);
#endif
}

void words_of_rgb(const uint8_t* rgb, int64_t n, uint8_t fourth, const uint8_t* key, uint8_t* out) {
#if defined(__x86_64__)
    if (processor_has_avx2()) {
        const uint32_t k = key_word(key);
        plain_from(rgb, avx2_part(rgb, n, fourth, k, out), n, fourth, k, out);
        return;
    }
#endif
    words_of_rgb_sse2(rgb, n, fourth, key, out);
}
