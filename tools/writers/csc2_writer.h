// csc2 tables: the printer's multi-channel lookup table (3 inputs, 16 grid
// points, 4 to 12 outputs) with its nodes as a bit stream of deltas.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace zr {

struct Csc2Table {
    int outputs = 4;                  // 4 to 12
    std::array<uint16_t, 16> axis{};  // written for all three inputs
    // Channel runs of 4096 values each (first axis outermost, third innermost):
    // `outputs` runs with layout 0, exactly eight runs otherwise. The first
    // value of each run must be below 4096.
    std::vector<uint16_t> nodes;
    std::array<uint8_t, 4> trailer{};
    char class_char = '0';
    uint8_t layout = 0;
};

std::array<uint16_t, 16> csc2_even_axis();

std::vector<uint8_t> write_csc2(const Csc2Table& table);

}  // namespace zr
