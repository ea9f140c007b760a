#include "csc1_writer.h"

#include <algorithm>
#include <stdexcept>

#include "byte_writer.h"

namespace zr {

namespace {

// Appends bits most significant first.
class BitSink {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if ((value >> i) & 1u) bytes_.back() |= uint8_t(0x80u >> (used_ % 8));
            ++used_;
        }
    }
    void pad_to(int unit_bytes) {
        while (bytes_.size() % size_t(unit_bytes)) bytes_.push_back(0);
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint64_t used_ = 0;
};

}  // namespace

std::vector<uint16_t> csc1_even_axis(int n) {
    std::vector<uint16_t> a(static_cast<size_t>(n));
    // Steps of 65536 / (n - 1), the last value held at 65535: 0, 4096, ..., 61440, 65535 for 17 points.
    for (int i = 0; i < n; ++i)
        a[size_t(i)] = uint16_t(std::min<uint64_t>(65535, (65536ull * uint64_t(i) + uint64_t(n - 1) / 2) / uint64_t(n - 1)));
    return a;
}

int csc1_value_bits(int storage) {
    switch (storage) {
        case 0: return 16;
        case 1: return 12;
        case 2: return 10;
        default: return 8;
    }
}

std::vector<uint8_t> write_csc1(const Csc1Table& t) {
    const size_t n = size_t(t.n), nodes = n * n * n;
    if (t.n < 1 || t.n > 255 || t.version.size() != 4) throw std::invalid_argument("csc1: bad grid or version");
    for (const auto& a : t.axes)
        if (a.size() != n) throw std::invalid_argument("csc1: axis length");
    if (t.nodes.size() != nodes * 3) throw std::invalid_argument("csc1: node count");
    ByteWriter w;
    w.text("csc1", 4);
    w.text(t.version, 4);
    w.u8(3);
    w.u8(3);
    w.u8(uint8_t(t.n));
    w.u8(uint8_t(t.storage));
    for (const auto& a : t.axes)
        for (uint16_t v : a) w.be16(v);
    switch (t.storage) {
        case 0:
            for (uint16_t v : t.nodes) w.be16(v);
            break;
        case 1:
        case 2: {
            // Groups of 2 (12-bit, 9 bytes) or 4 nodes (10-bit, 15 bytes); a last
            // short group in 6 or 4, 8, 12 bytes.
            const int bits = t.storage == 1 ? 12 : 10;
            const size_t group = t.storage == 1 ? 2 : 4;
            for (size_t g = 0; g < nodes; g += group) {
                BitSink s;
                const size_t end = std::min(nodes, g + group);
                for (size_t i = g; i < end; ++i)
                    for (int ch = 0; ch < 3; ++ch) s.put(t.nodes[i * 3 + size_t(ch)], bits);
                size_t bytes;
                if (end - g == group) bytes = t.storage == 1 ? 9 : 15;
                else bytes = t.storage == 1 ? 6 : 4 * (end - g);
                s.bytes().resize(bytes, 0);
                w.raw(s.bytes());
            }
            break;
        }
        case 3:
            for (uint16_t v : t.nodes) w.u8(uint8_t(v));
            break;
        case 7: {
            BitSink s;
            for (int ch = 0; ch < 3; ++ch) {
                int prev = 0;
                for (size_t i = 0; i < nodes; ++i) {
                    int v = t.nodes[i * 3 + size_t(ch)] & 0xFF;
                    if (i == 0) { s.put(uint32_t(v), 8); prev = v; continue; }
                    // value = previous - delta, kept within 0 to 255 at every step
                    const int d = prev - v;
                    if (d == 0) s.put(0b000, 3);
                    else if (d >= -16 && d <= 15) { s.put(1, 1); s.put(uint32_t(d + 16), 5); }
                    else if (d >= 16 && d <= 31) { s.put(0b01, 2); s.put(uint32_t(d + 32), 6); }
                    else if (d >= -64 && d <= -17) { s.put(0b01, 2); s.put(uint32_t(d + 64), 6); }
                    else { s.put(0b001, 3); s.put(uint32_t(d + 256), 9); }
                    prev = v;
                }
            }
            s.pad_to(4);
            w.raw(s.bytes());
            break;
        }
        default:
            throw std::invalid_argument("csc1: storage code");
    }
    return std::move(w.bytes());
}

std::vector<uint8_t> write_csc1_special(std::string_view kind) {
    ByteWriter w;
    w.text("csc1", 4);
    w.text(kind, 4);
    return std::move(w.bytes());
}

}  // namespace zr
