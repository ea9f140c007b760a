#include "container_writer.h"

#include <stdexcept>

#include "byte_writer.h"

namespace zr {

std::vector<uint8_t> write_table_container(const std::vector<ContainerEntry>& entries, char version) {
    if (entries.size() > 0xFFFF) throw std::invalid_argument("too many container entries");
    ByteWriter w;
    w.text("KWRS", 4);
    w.text("XVQ2", 4);
    w.text("003", 3);
    w.u8(uint8_t(version));
    w.be32(0);
    w.zeros(8);
    w.zeros(7);
    w.u8(0x1A);
    w.be16(uint16_t(entries.size()));
    w.zeros(6);
    uint64_t offset = 40 + 40ull * entries.size();
    for (const auto& e : entries) {
        w.text(e.name, 31);
        w.u8(0);
        w.be32(uint32_t(offset));
        w.be32(uint32_t(e.bytes.size()));
        offset += e.bytes.size();
    }
    if (offset > 0xFFFFFFFFull) throw std::invalid_argument("container too large");
    for (const auto& e : entries) w.raw(e.bytes);
    return std::move(w.bytes());
}

}  // namespace zr
