// The blob readers over a loaded image: the size call, then a fill into an
// exact-size buffer, which either fails or gives the same size.
// Input: 64 bytes of parameters, then the file.
#include "fuzz_file.h"
#include "vrix3.h"

#include <vector>

namespace {

using Reader = uint32_t (*)(const void*, uint16_t, const int16_t*, void*, uint32_t);

template <typename Read>
void two_calls(Read read) {
    const uint32_t size = read(nullptr, 0);
    if (size == 0) return;
    std::vector<uint8_t> out(size);
    const uint32_t got = read(out.data(), size);
    if (got != 0 && got != size) std::abort();
    if (read(out.data(), size - 1) != 0) std::abort();
}

void read_all(const void* img, uint16_t id, const int16_t key[3]) {
    static const Reader readers[] = {vrix3ReadCsc1Table, vrix3ReadCsc2Table, vrix3ReadOutGammaTable,
                                     vrix3ReadIndexTable, vrix3ReadTable7,   vrix3ReadResoParamTable,
                                     vrix3ReadEdTable,   vrix3ReadTable10,   vrix3ReadTable12};
    for (Reader r : readers) two_calls([&](void* b, uint32_t c) { return r(img, id, key, b, c); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mediadb_fuzz::LoadedInput in;
    void* img = mediadb_fuzz::load_input(data, size, in);
    if (!img) return 0;

    two_calls([&](void* b, uint32_t c) { return vrix3ReadInGammaTable(img, b, c); });
    const int16_t visible = vrix3CountVisibleRecords(img);
    for (int16_t n = 0; n <= visible && n <= 4; ++n) {
        uint16_t id = in.params.u16();
        if (n > 0 && !vrix3GetVisibleRecordId(img, n, &id)) continue;
        two_calls([&](void* b, uint32_t c) { return vrix3ReadTable11(img, id, b, c); });
        uint32_t priorities = 0;
        vrix3GetModeMask(img, id, 1, &priorities);
        if (in.params.u8() & 1) vrix3SelectMode(img, id, priorities & 4 ? 4 : 2);
        for (int16_t level : {int16_t(1), int16_t(2), int16_t(4)}) {
            const int16_t modes = vrix3GetPrintModeMask(img, id, level);
            for (int16_t mode : {int16_t(1), int16_t(2), int16_t(4), int16_t(8)}) {
                if (!(modes & mode)) continue;
                const int16_t key[3] = {level, mode, vrix3GetPrintModeCount(img, id, level, mode)};
                read_all(img, id, key);
            }
        }
        const int16_t random_key[3] = {int16_t(in.params.u8() & 7), int16_t(in.params.u8() & 15), int16_t(in.params.u8() & 17)};
        read_all(img, id, random_key);
    }
    return 0;
}
