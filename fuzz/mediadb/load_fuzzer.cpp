// Loader: both calls give the same size, an exact-size buffer is never
// overrun, and a buffer one byte short is refused. Input: a file, or a
// described database (fuzz_database.h).
#include "fuzz_file.h"
#include "vrix3.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = mediadb_fuzz::file_of(data, size);
    const std::string& path = mediadb_fuzz::write_input(file.data(), file.size());
    const uint32_t need = vrix3LoadDatabase(path.c_str(), nullptr, 0);
    if (need == 0) return 0;
    std::vector<uint8_t> image(need);
    const uint32_t got = vrix3LoadDatabase(path.c_str(), image.data(), need);
    if (got != 0 && got != need) std::abort();
    std::vector<uint8_t> short_image(need - 1);
    if (vrix3LoadDatabase(path.c_str(), short_image.data(), need - 1) != 0) std::abort();
    if (got == 0) return 0;
    vrix3Header header;
    vrix3GetHeaderInfo(image.data(), &header);
    vrix3HideByAttribute(image.data(), 0x10, 1);
    const int16_t visible = vrix3CountVisibleRecords(image.data());
    for (int16_t n = 1; n <= visible && n <= 8; ++n) {
        uint16_t id = 0;
        char name[64];
        if (vrix3GetVisibleRecordId(image.data(), n, &id)) vrix3GetLocalizedName(image.data(), id, "EN", name);
    }
    return 0;
}
