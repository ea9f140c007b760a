#include "sample_colour_tables.h"

namespace zr {

std::vector<uint8_t> sample_colour_blob(std::string_view, const SampleTableKey&) {
    return {};
}

}  // namespace zr
