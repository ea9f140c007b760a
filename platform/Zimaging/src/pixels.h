// Pixel helpers shared by the image, its contexts and its row providers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Kepra::pixels {

// A value as a pixel of the given depth holds it.
inline uint32_t toDepth(uint32_t value, int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return value != 0 ? 1u : 0u;
        case 8: return value & 0xFFu;
        default: return value;
    }
}

// Bytes that hold n pixels of the given depth.
inline size_t rowBytes(int64_t n, int bitsPerPixel) {
    return bitsPerPixel == 1 ? size_t((n + 7) / 8) : size_t(n) * size_t(bitsPerPixel / 8);
}

// Sets `bytes` bytes to pixels of `value` (a value already of the depth;
// a 1-bit value fills whole bytes).
inline void fill(uint8_t* dst, size_t bytes, uint32_t value, int bitsPerPixel) {
    if (bitsPerPixel == 1) {
        std::memset(dst, value ? 0xFF : 0x00, bytes);
    } else if (bitsPerPixel == 8 || value == (value & 0xFFu) * 0x01010101u) {
        std::memset(dst, int(value & 0xFFu), bytes);
    } else {
        const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
        size_t done = std::min<size_t>(bytes, 4);
        std::memcpy(dst, b, done);
        // Double the filled part until the whole is filled.
        while (done < bytes) {
            const size_t n = std::min(done, bytes - done);
            std::memcpy(dst + done, dst, n);
            done += n;
        }
    }
}

// True when the n pixels of `data` from pixel `first` on all hold `value` (a
// value already of the depth). Reads only the bytes that hold those pixels.
inline bool allValue(const uint8_t* data, uint64_t first, uint64_t n, uint32_t value, int bitsPerPixel) {
    if (bitsPerPixel == 1) {
        const uint8_t full = value ? 0xFF : 0x00;
        data += first >> 3;
        unsigned bit = unsigned(first & 7);
        if (bit) {  // the head inside the first byte
            const unsigned k = unsigned(std::min<uint64_t>(8 - bit, n));
            const unsigned mask = (0xFFu >> bit) & ~(0xFFu >> (bit + k));
            if ((*data ^ full) & mask) return false;
            ++data;
            n -= k;
        }
        for (; n >= 8; n -= 8, ++data)
            if (*data != full) return false;
        return n == 0 || (((*data ^ full) & (0xFF00u >> n)) & 0xFFu) == 0;
    }
    if (bitsPerPixel == 8) {
        const uint8_t* p = data + first;
        uint8_t differ = 0;
        for (uint64_t i = 0; i < n; ++i) differ |= uint8_t(p[i] ^ uint8_t(value));
        return differ == 0;
    }
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    uint32_t pattern;
    std::memcpy(&pattern, b, 4);
    const uint8_t* p = data + first * 4;
    // Blocks of 16 pixels without a branch each, then the rest.
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint32_t differ = 0;
        for (unsigned j = 0; j < 16; ++j) {
            uint32_t w;
            std::memcpy(&w, p + (i + j) * 4, 4);
            differ |= w ^ pattern;
        }
        if (differ) return false;
    }
    uint32_t differ = 0;
    for (; i < n; ++i) {
        uint32_t w;
        std::memcpy(&w, p + i * 4, 4);
        differ |= w ^ pattern;
    }
    return differ == 0;
}

// k bits (1..8) from bit `bit` (0..7) of src[0] on, most significant first,
// right-aligned; reads src[1] only when the bits reach into it.
inline unsigned readBits(const uint8_t* src, unsigned bit, unsigned k) {
    const unsigned mask = (1u << k) - 1u;
    if (bit + k <= 8) return (unsigned(src[0]) >> (8 - bit - k)) & mask;
    const unsigned pair = (unsigned(src[0]) << 8) | src[1];
    return (pair >> (16 - bit - k)) & mask;
}

// Copies n bits, most significant bit first, from bit `srcBit` of src to bit
// `dstBit` of dst. Reads only the source bytes that hold those bits and
// changes only those bits of dst.
inline void copyBits(uint8_t* dst, uint64_t dstBit, const uint8_t* src, uint64_t srcBit, uint64_t n) {
    dst += dstBit >> 3;
    src += srcBit >> 3;
    unsigned db = unsigned(dstBit & 7), sb = unsigned(srcBit & 7);
    if (n == 0) return;
    if (db == sb) {
        if (db) {
            const unsigned k = unsigned(std::min<uint64_t>(8 - db, n));
            const unsigned mask = (0xFFu >> db) & ~(0xFFu >> (db + k));
            *dst = uint8_t((*dst & ~mask) | (*src & mask));
            ++dst;
            ++src;
            n -= k;
        }
        std::memcpy(dst, src, size_t(n >> 3));
        dst += n >> 3;
        src += n >> 3;
        if (n & 7) {
            const unsigned mask = (0xFF00u >> (n & 7)) & 0xFFu;
            *dst = uint8_t((*dst & ~mask) | (*src & mask));
        }
        return;
    }
    while (n) {
        const unsigned k = unsigned(std::min<uint64_t>(8 - db, n));
        const unsigned shift = 8 - db - k;
        const unsigned mask = ((1u << k) - 1u) << shift;
        const unsigned v = readBits(src, sb, k);
        *dst = uint8_t((*dst & ~mask) | (v << shift));
        sb += k;
        src += sb >> 3;
        sb &= 7;
        db += k;
        if (db == 8) {
            db = 0;
            ++dst;
        }
        n -= k;
    }
}

// The part of the span [x, x + count) that lies in [0, limit): its first
// column, its length and how many pixels were cut at the left. False when
// nothing is left. Safe for any int64 values.
struct Span {
    int64_t x = 0, n = 0, skipped = 0;
};
inline bool clipSpan(int64_t x, int64_t count, int64_t limit, Span& out) {
    if (count <= 0 || limit <= 0 || x >= limit) return false;
    const __int128 end = std::min<__int128>(__int128(x) + count, limit);
    const int64_t start = std::max<int64_t>(x, 0);
    if (end <= start) return false;
    out.x = start;
    out.n = int64_t(end - start);
    out.skipped = int64_t(__int128(start) - x);
    return true;
}

}  // namespace Kepra::pixels
