#include "hint_writer.h"

#include <stdexcept>

#include "byte_writer.h"

namespace zr {

std::vector<uint8_t> write_hint_source(const HintSource& s) {
    const size_t ch = size_t(s.channels);
    if (s.samples.size() != ch * 16 || s.factors.size() != ch * 10 || s.version.size() != 4)
        throw std::invalid_argument("hint source: sizes");
    ByteWriter w;
    w.text("mpht", 4);
    w.text(s.version, 4);
    w.u8(uint8_t(s.channels));
    w.u8(16);
    w.u8(uint8_t(s.coding));
    w.zeros(4);
    w.u8(uint8_t(s.class_char));
    w.raw(s.word.data(), 4);
    for (int a = 0; a < 3; ++a)
        for (uint16_t v : s.axis) w.be16(v);
    // Grey-axis sample area: 2 bytes a sample whatever the coding.
    std::vector<uint8_t> area(ch * 16 * 2, 0);
    for (size_t i = 0; i < ch * 16; ++i) {
        if (s.coding == 3) area[i] = uint8_t(s.samples[i]);
        else { area[2 * i] = uint8_t(s.samples[i] >> 8); area[2 * i + 1] = uint8_t(s.samples[i]); }
    }
    w.raw(area);
    for (uint32_t f : s.factors) w.be32(f);
    return std::move(w.bytes());
}

}  // namespace zr
