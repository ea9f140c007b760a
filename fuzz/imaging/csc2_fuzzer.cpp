// A csc2 entry inside a valid container: the input is the entry after its
// "csc2" magic. Query, then fill into exactly the queried size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xvq.h"

static void be32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 24); b[at + 1] = uint8_t(v >> 16); b[at + 2] = uint8_t(v >> 8); b[at + 3] = uint8_t(v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const size_t entry = 4 + size;
    std::vector<uint8_t> c(80 + entry, 0);
    std::memcpy(c.data(), "KWRSXVQ20030", 12);
    c[31] = 0x1A;
    c[33] = 1;
    std::memcpy(c.data() + 40, "x_std", 5);
    be32(c, 72, 80);
    be32(c, 76, uint32_t(entry));
    std::memcpy(c.data() + 80, "csc2", 4);
    if (size) std::memcpy(c.data() + 84, data, size);
    // Exactly sized heap copy.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(c.size()));
    std::memcpy(copy, c.data(), c.size());
    xvq_buffer in{uint32_t(c.size()), copy}, r{0, nullptr};
    if (xvq_extract_table(&in, &r, "x_std") == 1) {
        const uint32_t want = r.size;
        uint8_t* out = static_cast<uint8_t*>(std::malloc(want));
        r.data = out;
        // Every check runs on the query: a table answered with a size builds.
        if (xvq_extract_table(&in, &r, "x_std") != 1 || r.size != want) std::abort();
        std::free(out);
    }
    std::free(copy);
    return 0;
}
