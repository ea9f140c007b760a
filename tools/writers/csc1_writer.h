// csc1 tables: a three-dimensional RGB lookup table in one of the storage
// codes (0: 16-bit, 1: 12-bit packed, 2: 10-bit packed, 3: 8-bit, 7: delta
// stream of 8-bit values), or one of the special kinds without table data.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zr {

struct Csc1Table {
    std::string version = "0010";         // four characters
    int n = 17;                            // grid points per axis
    int storage = 0;                       // 0, 1, 2, 3 or 7
    std::array<std::vector<uint16_t>, 3> axes;  // n values each, 0..65535
    // n^3 nodes x 3 outputs, node (i, j, k) at (i * n + j) * n + k, each value
    // in the storage's width (16, 12, 10 or 8 bits).
    std::vector<uint16_t> nodes;
};

// Equally spaced axis of n values from 0 to 65535 (steps of 65536 / (n - 1)).
std::vector<uint16_t> csc1_even_axis(int n);

// Bit width of node values for a storage code.
int csc1_value_bits(int storage);

std::vector<uint8_t> write_csc1(const Csc1Table& table);

// "gray", "thrh" or "blck".
std::vector<uint8_t> write_csc1_special(std::string_view kind);

}  // namespace zr
