// A PNG file made from a fuzzer's input. An input that starts with the PNG
// signature is the file. Any other input describes one chunk by chunk (a
// 4-byte type, a 2-byte big-endian length, that many data bytes), and the file
// is made from it with the lengths and CRCs a file needs, so that mutations
// reach past the CRC checks. A chunk typed "zDAT" is compressed here and
// written as IDAT, so that the rows of an image are reached without a deflate
// stream in the input.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz_png {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

inline void put_chunk(std::vector<uint8_t>& out, const uint8_t type[4], const uint8_t* body, size_t length) {
    put32(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + length);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(length + 4))));
}

inline std::vector<uint8_t> file_described_by(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    size_t at = 0;
    while (at + 6 <= size) {
        const uint8_t* type = data + at;
        size_t length = size_t(data[at + 4]) << 8 | data[at + 5];
        at += 6;
        if (length > size - at) length = size - at;
        if (std::memcmp(type, "zDAT", 4) == 0) {
            uLongf packed_size = compressBound(uLong(length));
            std::vector<uint8_t> packed(packed_size);
            if (compress2(packed.data(), &packed_size, data + at, uLong(length), 6) == Z_OK)
                put_chunk(out, reinterpret_cast<const uint8_t*>("IDAT"), packed.data(), packed_size);
        } else {
            put_chunk(out, type, data + at, length);
        }
        at += length;
    }
    return out;
}

// The file the input is: itself, or the file it describes.
inline std::vector<uint8_t> png_file_of(const uint8_t* data, size_t size) {
    if (size >= 8 && std::memcmp(data, kSignature, 8) == 0) return std::vector<uint8_t>(data, data + size);
    return file_described_by(data, size);
}

}  // namespace fuzz_png
