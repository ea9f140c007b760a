#include "csc2_writer.h"

#include <stdexcept>

#include "byte_writer.h"

namespace zr {

std::array<uint16_t, 16> csc2_even_axis() {
    std::array<uint16_t, 16> a{};
    for (int i = 0; i < 16; ++i) a[size_t(i)] = uint16_t(4369 * i);
    return a;
}

std::vector<uint8_t> write_csc2(const Csc2Table& t) {
    const size_t runs = t.layout ? 8 : size_t(t.outputs);
    if (t.nodes.size() != runs * 4096) throw std::invalid_argument("csc2: node count");
    ByteWriter w;
    w.text("csc2", 4);
    w.text("0012", 4);
    w.u8(3);
    w.u8(uint8_t(t.outputs));
    w.u8(16);
    w.u8(8);
    for (int in = 0; in < 3; ++in)
        for (uint16_t v : t.axis) w.be16(v);
    std::vector<uint8_t> bits;
    uint64_t used = 0;
    auto put = [&](uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used % 8 == 0) bits.push_back(0);
            if ((value >> i) & 1u) bits.back() |= uint8_t(0x80u >> (used % 8));
            ++used;
        }
    };
    for (size_t r = 0; r < runs; ++r) {
        uint32_t prev = 0;
        for (size_t i = 0; i < 4096; ++i) {
            uint32_t v = t.nodes[r * 4096 + i];
            if (i == 0) {
                if (v > 4095) throw std::invalid_argument("csc2: first value above 12 bits");
                put(v, 12);
            } else {
                int d = int((v - prev) & 0xFFFF);
                if (d >= 32768) d -= 65536;
                if (d == 0) put(1, 1);
                else if (d >= -128 && d <= 127) { put(0b01, 2); put(uint32_t(d + 128), 8); }
                else if (d >= -384 && d <= -129) { put(0b001, 3); put(uint32_t(d + 384), 9); }
                else if (d >= 128 && d <= 383) { put(0b001, 3); put(uint32_t(d + 128), 9); }
                else if (d >= -4096 && d <= 4095) { put(0b000, 3); put(uint32_t(d + 4096), 13); }
                else throw std::invalid_argument("csc2: step too large for the delta code");
            }
            prev = v;
        }
    }
    while (bits.size() % 4) bits.push_back(0);
    w.raw(bits);
    w.raw(t.trailer.data(), 4);
    w.u8(uint8_t(t.class_char));
    w.u8(t.layout);
    return std::move(w.bytes());
}

}  // namespace zr
