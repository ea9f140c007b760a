// Hint source tables ("mpht"): grey-axis samples per channel and the channel
// factors at the ten vertices of the tint plane.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct HintSource {
    std::string version = "0010";
    int channels = 4;                   // 0 to 12
    int coding = 1;                     // 0 to 3
    char class_char = '0';
    std::array<uint8_t, 4> word{};      // copied into every block
    std::array<uint16_t, 16> axis{};    // first axis (all three are written)
    // channels x 16 stored samples: 16-bit words for codings 0 to 2, bytes for 3.
    std::vector<uint16_t> samples;
    // 10 rows x channels factors, value / 2^20 is the factor.
    std::vector<uint32_t> factors;
};

std::vector<uint8_t> write_hint_source(const HintSource& source);

}  // namespace zr
