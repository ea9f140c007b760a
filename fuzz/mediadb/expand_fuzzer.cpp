// The LZ expander on its own: input = 3 bytes of unpacked size, then the
// stream. The output buffer has exactly that size.
#include "vrix3_internal.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t unpacked = (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16) & 0x3FFFF;
    std::vector<uint8_t> stream(data + 3, data + size);  // own allocation: reads past it are caught
    std::vector<uint8_t> out(unpacked);
    vrix3::vrix3Expand(stream.data(), uint32_t(stream.size()), out.data(), unpacked);
    return 0;
}
