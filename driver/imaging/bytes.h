// Byte-order helpers, row samples, the bit reader and the device lookup-table
// layout shared by the library's parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xvq_detail {

inline uint16_t rd_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t rd_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void wr_be16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void wr_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
// Row samples: one byte, or two bytes little-endian.
template <bool Wide>
inline uint32_t load_sample(const uint8_t* p, int i) {
    if constexpr (Wide) return uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8);
    else return p[i];
}
template <bool Wide>
inline void store_sample(uint8_t* p, int i, uint32_t v) {
    if constexpr (Wide) { p[2 * i] = uint8_t(v); p[2 * i + 1] = uint8_t(v >> 8); }
    else p[i] = uint8_t(v);
}
// Whether pixel i of a row is masked out: a set bit of the mask (most
// significant bit first); no mask masks nothing.
inline bool masked(const uint8_t* mask, uint32_t i) { return mask && (mask[i >> 3] & (0x80u >> (i & 7))); }

// Rows of 3-byte pixels (8-bit samples) with runs of equal pixels: a CAD
// sheet's row is mostly paper white and flat colours. Ahead of the conversion
// the row is searched for a pixel followed by eight equal ones; the pixels
// before it are converted in one stretch, and the run that follows takes the
// bytes written for it (eight pixels at a time). The search reads only pixels
// not yet converted, and the run's pixel is kept from the samples read: a row
// converted in place holds results behind the conversion.
inline uint32_t load_pixel3(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16); }

// The run of pixel px from src on, whose first eight pixels are known to
// equal it: each takes the OS bytes written for px just before dst. Pixels
// are compared and copied eight at a time (24 bytes in, 8 x OS bytes out),
// each group read before it is written; at most `left` pixels. Answers the
// run's length, a multiple of eight.
template <int OS>
inline uint32_t copy_run3(const uint8_t* src, uint32_t left, uint32_t px, uint8_t* dst) {
    uint8_t in[24], out[8 * OS];
    for (int p = 0; p < 8; ++p) {
        in[3 * p] = uint8_t(px);
        in[3 * p + 1] = uint8_t(px >> 8);
        in[3 * p + 2] = uint8_t(px >> 16);
        std::memcpy(out + OS * p, dst - OS, OS);
    }
    uint64_t w[3], r[OS];
    std::memcpy(w, in, sizeof w);
    std::memcpy(r, out, sizeof r);
    uint32_t n = 0;
    do {
        for (int k = 0; k < OS; ++k) std::memcpy(dst + 8 * k, &r[k], 8);
        n += 8;
        src += 24;
        dst += 8 * OS;
        if (n + 8 > left) break;
        uint64_t v[3];
        std::memcpy(v, src, 24);
        if (((v[0] ^ w[0]) | (v[1] ^ w[1]) | (v[2] ^ w[2])) != 0) break;
    } while (true);
    return n;
}

// Converts `count` pixels: convert(src, n, dst) converts a stretch of n pixels
// (each read before it is written, OS bytes written a pixel); runs are copied
// as described above.
template <int OS, class Convert>
inline void convert_row3(const uint8_t* src, uint32_t count, uint8_t* dst, Convert convert) {
    // The search looks a few hundred pixels ahead at most, so that the
    // stretch it passed is still in the nearest cache when it is converted.
    constexpr uint32_t kAhead = 256;
    // Places tested: every 16th pixel, so a run of 24 or more is always found.
    constexpr uint32_t kStep = 16;
    uint32_t i = 0;
    while (i < count) {
        // The next pixel p - 1 (from i on) that the eight pixels after it repeat.
        const uint32_t end = count - i > kAhead ? i + kAhead : count;
        uint32_t p = i + 1;
        for (; p + 8 <= end; p += kStep) {
            // Pixel p - 1 and the first byte of p against pixel p and the
            // first byte of p + 1 first: most places fail this cheap test.
            const uint8_t* at = src + 3 * size_t(p - 1);
            uint32_t a, b;
            std::memcpy(&a, at, 4);
            std::memcpy(&b, at + 3, 4);
            if (a == b && std::memcmp(at, at + 3, 24) == 0) break;
        }
        if (p + 8 > end) {
            convert(src + 3 * size_t(i), end - i, dst + OS * size_t(i));
            i = end;
            continue;
        }
        const uint32_t px = load_pixel3(src + 3 * size_t(p - 1));
        convert(src + 3 * size_t(i), p - i, dst + OS * size_t(i));
        i = p + copy_run3<OS>(src + 3 * size_t(p), count - p, px, dst + OS * size_t(p));
    }
}

// Reads bit fields most significant bit first from a stream of `bits` bits.
class BitReader {
public:
    BitReader(const uint8_t* p, uint64_t bits) : p_(p), bits_(bits) {}
    // False when the stream has fewer than `count` bits left.
    bool take(unsigned count, uint32_t& v) {
        if (pos_ + count > bits_) return false;
        uint32_t r = 0;
        for (unsigned i = 0; i < count; ++i, ++pos_) r = (r << 1) | ((p_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        v = r;
        return true;
    }

private:
    const uint8_t* p_;
    uint64_t bits_;
    uint64_t pos_ = 0;
};

constexpr uint32_t fourcc(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Device lookup table: 16-byte header, then blocks of 65760 bytes.
constexpr uint32_t kDlutHeader = 16;
constexpr uint32_t kDlutBlock = 65760;
constexpr uint32_t kDlutNodes = 0x60;
constexpr uint32_t kDlutKnots = 0x10060;
constexpr uint32_t kDlutSlopes = 0x100A0;
constexpr uint32_t kDlutPlane = 16384;
constexpr uint32_t kModeGrid = 0x05A00000;
constexpr uint32_t kModeEight = 0x27000002;

inline uint64_t dlut_size(uint32_t blocks) { return kDlutHeader + uint64_t(kDlutBlock) * blocks; }

// Knots 0..4095 and slope words from the first 16 axis values; false when the
// last value is 0 or a spacing lies outside 65..1024.
bool dlut_knots(const uint16_t axis[16], uint32_t knots[16], uint32_t slopes[15]);

// Writes the table header, every block header, knots and slope words into a
// zeroed buffer of dlut_size(blocks) bytes.
void dlut_write_frame(uint8_t* out, uint32_t total, uint8_t cls, uint32_t blocks, const uint8_t trailer[4],
                      uint32_t mode, const uint32_t knots[16], const uint32_t slopes[15]);

// Node (i, j, k) of channel c: big-endian u16 at this offset from the table start.
inline uint64_t dlut_node_offset(uint32_t channel_block, uint32_t plane, uint32_t half, uint32_t cell) {
    return kDlutHeader + uint64_t(kDlutBlock) * channel_block + kDlutNodes + uint64_t(kDlutPlane) * plane +
           4ull * cell + 2ull * half;
}

inline bool class_char_ok(uint8_t c) { return c >= '0' && c <= '6'; }

}  // namespace xvq_detail
