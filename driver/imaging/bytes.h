// Byte-order helpers and the device lookup-table layout shared by the
// container reader and the hint-table builder.
#pragma once
#include <cstddef>
#include <cstdint>

namespace xvq_detail {

inline uint16_t rd_be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t rd_be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void wr_be16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
inline void wr_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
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
