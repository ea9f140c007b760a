// Hint-table builder: tint from the first two bytes, the rest is the source.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xvq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int8_t tx = int8_t(data[0]), ty = int8_t(data[1]);
    const size_t n = size - 2;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, data + 2, n);
    xvq_buffer in{uint32_t(n), copy}, r{0, nullptr};
    if (xvq_make_hint_table(&in, &r, tx, ty) == 1) {
        const uint32_t want = r.size;
        uint8_t* out = static_cast<uint8_t*>(std::malloc(want));
        r.data = out;
        xvq_make_hint_table(&in, &r, tx, ty);  // may still fail on knot spacing
        std::free(out);
    }
    std::free(copy);
    return 0;
}
