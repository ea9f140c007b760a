// Table containers: a big-endian archive of named tables ("KWRS" "XVQ2").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zr {

struct ContainerEntry {
    std::string name;  // at most 31 characters are significant
    std::vector<uint8_t> bytes;
};

// The container with its entries in the given order, their bytes following
// the entry table. `version` is the last version character ('0' to 'z').
std::vector<uint8_t> write_table_container(const std::vector<ContainerEntry>& entries, char version = '0');

}  // namespace zr
