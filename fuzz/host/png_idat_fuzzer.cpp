// Large 8-bit images are read past libpng (png_idat.h): wherever libpng reads
// a file's rows, that reader must give the same rows. A file libpng refuses
// is read too, for the damage it must come through; it may give rows libpng
// does not (libpng also wants the stream's end after the last row).
// The input is a file or describes one (png_described.h).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "png_described.h"
#include "png_idat.h"
#include "png_io.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = fuzz_png::png_file_of(data, size);
    // The header as libpng left it: IHDR first, then the chunks up to the
    // first IDAT (a see-through entry among them).
    if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return 0;
    const uint32_t width = be32(file.data() + 16), height = be32(file.data() + 20);
    const int depth = file[24], type = file[25];
    const bool interlaced = file[28] != 0;
    bool see_through = false;
    size_t at = 8;
    while (at + 12 <= file.size() && std::memcmp(file.data() + at + 4, "IDAT", 4) != 0) {
        see_through |= std::memcmp(file.data() + at + 4, "tRNS", 4) == 0;
        const uint64_t next = at + 12 + uint64_t(be32(file.data() + at));
        if (next > file.size()) return 0;
        at = size_t(next);
    }
    if (at + 12 > file.size() || !IdatRows::applies(type, depth, interlaced, see_through)) return 0;
    DecodedPng image;
    std::string error;
    const bool libpng_read = decode_png(file.data(), file.size(), PngLimits(), image, error);
    if (!libpng_read) {
        // Refused before its rows (a header libpng does not take), it is not
        // read past libpng either.
        if (width == 0 || height == 0 || width > 4096 || height > 4096) return 0;
    }
    const unsigned bpp = IdatRows::pixel_bytes(type);
    const size_t row_bytes = size_t(width) * bpp;
    std::FILE* source = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
    if (!source) return 0;
    std::fseek(source, long(at), SEEK_SET);
    IdatRows rows(IdatRows::read_file, source, height, row_bytes, bpp, size % 3 == 0 ? 1 : size % 3 == 1 ? 300 : 1 << 20);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.next();
        if (!libpng_read) {
            if (!row) break;
            continue;
        }
        if (!row || std::memcmp(row, image.pixels.data() + image.stride * y, row_bytes) != 0) __builtin_trap();
    }
    std::fclose(source);
    return 0;
}
