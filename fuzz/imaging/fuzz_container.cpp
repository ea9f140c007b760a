// Container reader: size query, then a fill into exactly that many bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xvq.h"

static const char* const kNames[] = {"x_std", "x_cad", "x_mono", "x_black", "x_08", "h_cad", "h_srgb_per", "h_mono"};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* name = kNames[data[0] % 8];
    // A private copy of exactly the container's size, so reads past it show.
    size_t n = size - 1;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (n) std::memcpy(copy, data + 1, n);
    xvq_buffer in{uint32_t(n), copy};
    xvq_buffer r{0, nullptr};
    if (xvq_extract_table(&in, &r, name) == 1) {
        uint32_t want = r.size;
        uint8_t* out = static_cast<uint8_t*>(std::malloc(want ? want : 1));
        r.data = out;
        if (xvq_extract_table(&in, &r, name) != 1 || r.size != want) std::abort();  // the query promised it
        if (want > 0) {
            // One byte fewer must be refused.
            xvq_buffer small{want - 1, out};
            if (xvq_extract_table(&in, &small, name) != 0) std::abort();
        }
        std::free(out);
    }
    std::free(copy);
    return 0;
}
