// Colour tables of the sample media databases: for one table kind and one
// model, media and print mode, the blob the media database stores (a whole
// table container holding every named variant the driver may extract).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace zr {

struct SampleTableKey {
    int model = 0;       // 0 LX2210, 1 LX2310, 2 LX2410
    int media = 0;       // index of the media in the sample database's list
    int dpi = 600;       // print mode resolution, 300 or 600
    bool glossy = false; // photo media get more saturated tables
};

// table: "csc1", "ingamma", "csc2", "outgamma", "ed", "resoparam" or "index".
// An empty result means the media has no blob of that kind.
std::vector<uint8_t> sample_colour_blob(std::string_view table, const SampleTableKey& key);

}  // namespace zr
