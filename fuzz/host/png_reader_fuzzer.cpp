// zplot render's PNG reader with the limits the command uses, then the image
// resampled and handed out as strips in every depth the device asks for.
//
// An input that starts with the PNG signature is read as a file. Any other
// input describes one chunk by chunk (a 4-byte type, a 2-byte big-endian
// length, that many data bytes), and the file is made from it with the
// lengths and CRCs a file needs, so that mutations reach past the CRC checks.
// A chunk typed "zDAT" is compressed here and written as IDAT, so that the
// rows of an image are reached without a deflate stream in the input.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "png_io.h"
#include "sheet_images.h"
#include "worker_pool.h"

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const uint8_t type[4], const uint8_t* body, size_t length) {
    put32(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body, body + length);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(length + 4))));
}

std::vector<uint8_t> file_described_by(const uint8_t* data, size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> made;
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        made = file_described_by(data, size);
        data = made.data();
        size = made.size();
    }
    DecodedPng image;
    std::string error;
    if (!decode_png(data, size, PngLimits(), image, error)) return 0;
    if (image.width == 0 || image.height == 0 || image.pixels.size() != image.stride * image.height) __builtin_trap();
    // A small placement, shrinking or growing by the image's own shape.
    const int64_t w = 1 + (image.width * 7 + image.height) % 61, h = 1 + (image.height * 5 + image.width) % 47;
    const std::unique_ptr<PngRowSource> pixels = png_rows_of(image);
    ScaledPngRows rows(*pixels, w, h);
    HostImageSource source(rows);
    uint8_t palette[256][3];
    for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i);
    for (int depth : {32, 8, 2, 1}) {
        ZT_Image_Request q;
        q.x0 = q.x0_again = 0;
        q.x1 = q.x1_again = int(w - 1);
        q.first_row = q.first_row_again = 0;
        q.last_row = q.last_row_again = int(h - 1);
        q.depth = depth;
        q.palette = palette;
        q.transparent_key[0] = depth == 8 ? 254 : 0;
        ZT_Image_Source& s = source.source();
        ZT_Image_Strip* strip = s.request(&q, s.user, &s.context);
        if (!strip || strip->status1 || !strip->rows) __builtin_trap();
        s.release(strip, s.user, s.context);
    }
    return 0;
}
