// PackBits codec of the printer's raster rows, both directions.
//
// A compressed row is a sequence of groups: a literal (header n - 1, then n
// bytes, 1 <= n <= 128) or a repeat (header 257 - n, then the byte repeated,
// 3 <= n <= 128). The header 0x80 is never written.
//
// The encoder is the command writer's own (ZYPRG_CompressRow is what it
// calls per plane); the decoder reads back what the encoder writes, strictly,
// for the job decoder and the tests.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    ZYPRG_GROUP_SIZE = 128,  // longest PackBits group
};

// PackBits encoder of this printer: literal groups (n - 1, then n bytes) and
// repeat groups (257 - n, then the byte, for 3 to 128 equal bytes). Two equal
// bytes stay literal, groups are cut at 128 input bytes, and a run is counted
// afresh after a cut. Encodes `count` bytes and advances both cursors past
// what it read and wrote. Writes at most count + ceil(count / 128) bytes.
void ZYPRG_PackBits(const uint8_t** source, uint8_t** destination, uint32_t count);
// Encodes `count` bytes of `source` into `destination`; returns the bytes written.
uint32_t ZYPRG_CompressRow(const uint8_t* source, uint32_t count, uint8_t* destination);
// Upper bound of ZYPRG_CompressRow's output for `count` input bytes.
constexpr uint64_t ZYPRG_CompressBound(uint64_t count) { return count + (count + 127) / 128; }

// Decodes `size` bytes of PackBits data and appends the bytes to `out`.
// Strict: refuses a group that runs past the data, the header 0x80 and a
// repeat of two bytes (header 0xFF), none of which the encoder writes. On
// failure says why, with the offset inside the data; what was decoded before
// the fault stays appended.
bool ZYPRG_UnpackBits(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error);
// What ZYPRG_UnpackBits would decode, counted without decoding it: the
// same checks, the bytes' count in `length`.
bool ZYPRG_UnpackedLength(const uint8_t* data, size_t size, size_t& length, std::string& error);
