// Growing byte buffer with explicit byte-order appenders, used by every writer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zr {

class ByteWriter {
public:
    std::vector<uint8_t>& bytes() { return buf_; }
    const std::vector<uint8_t>& bytes() const { return buf_; }
    size_t size() const { return buf_.size(); }

    void u8(uint8_t v) { buf_.push_back(v); }
    void le16(uint16_t v) { u8(uint8_t(v)); u8(uint8_t(v >> 8)); }
    void le32(uint32_t v) { le16(uint16_t(v)); le16(uint16_t(v >> 16)); }
    void be16(uint16_t v) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
    void be32(uint32_t v) { be16(uint16_t(v >> 16)); be16(uint16_t(v)); }
    void raw(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        buf_.insert(buf_.end(), b, b + n);
    }
    void raw(const std::vector<uint8_t>& v) { buf_.insert(buf_.end(), v.begin(), v.end()); }
    // A fixed-width text field: the text cut or padded with `pad` to `width` bytes.
    void text(std::string_view s, size_t width, uint8_t pad = 0) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : pad);
    }
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

private:
    std::vector<uint8_t> buf_;
};

}  // namespace zr
