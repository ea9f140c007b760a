// csc1 creation, then rows in every pixel type with and without a mask.
// Input: flags byte, pixel-count byte, then the table; the pixels are taken
// from the table bytes themselves.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xvq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t flags = data[0];
    const uint32_t count = data[1];
    const uint8_t* table = data + 2;
    const size_t tsize = size - 2;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
    if (tsize) std::memcpy(copy, table, tsize);
    xvq2_csc1_params p{uint32_t(tsize), copy, flags, nullptr};
    const uint32_t need = xvq2_create_csc1(p);
    if (need) {
        p.block = std::malloc(need);
        if (xvq2_create_csc1(p) != need) std::abort();
        const bool in16 = xvq2_get_csc1_flags(p.block) & 1, out16 = xvq2_get_csc1_flags(p.block) & 2;
        uint8_t mask[32];
        for (size_t i = 0; i < sizeof mask; ++i) mask[i] = uint8_t(i * 37);
        uint32_t current = 0;
        for (uint32_t type = 0; type < 5; ++type) {
            if (xvq2_set_csc1_format(p.block, type) == 1) current = type;  // a refused type keeps the previous one
            const int stride = current == 2 || current == 3 ? 4 : 3;
            // Rows of exactly their size, so a read or write past either shows.
            const size_t ib = size_t(count) * stride * (in16 ? 2 : 1);
            const size_t ob = size_t(count) * stride * (out16 ? 2 : 1);
            uint8_t* src = static_cast<uint8_t*>(std::malloc(ib ? ib : 1));
            uint8_t* dst = static_cast<uint8_t*>(std::malloc(ob ? ob : 1));
            // Pixels from the table bytes: runs, repeats and whites come with them.
            for (size_t i = 0; i < ib; ++i) src[i] = tsize ? table[(i / 5) % tsize] : uint8_t(i);
            if (xvq2_xform_csc1(p.block, src, nullptr, count, dst) != 1) std::abort();
            if (xvq2_xform_csc1(p.block, src, mask, count, dst) != 1) std::abort();
            std::free(src);
            std::free(dst);
        }
        std::free(p.block);
    }
    std::free(copy);
    return 0;
}
