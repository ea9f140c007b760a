// Sample raster rows for the row encoder's tests, benchmark and fuzz seeds:
// one plane of a row as the printer receives it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr {

enum class SampleRowKind {
    Cad,       // 8-bit plane of a CAD sheet: white (FF) crossed by thin lines and a little text
    Halftone,  // 1-bit plane (MSB first) of shaded artwork under an 8 x 8 ordered dither
    Noise,     // random bytes
};

// Row `row` of a page of `kind`, `length` bytes long. The same arguments give
// the same bytes.
std::vector<uint8_t> sample_row(SampleRowKind kind, size_t length, uint32_t row);

}  // namespace zr
