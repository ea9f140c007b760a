// The fuzz input as a file the library can open by narrow path: an in-memory
// file reached through /proc/self/fd, rewritten for every input.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_database.h"
#include "vrix3.h"

namespace mediadb_fuzz {

inline const std::string& write_input(const uint8_t* data, size_t size) {
    static int fd = -1;
    static std::string path;
    if (fd < 0) {
        fd = memfd_create("mediadb_fuzz", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    if (ftruncate(fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += size_t(n);
    }
    return path;
}

// Parameters taken from the front of the input; the rest is the file.
struct Params {
    static constexpr size_t kSize = 64;
    const uint8_t* p;
    size_t at = 0;
    uint8_t u8() { return at < kSize ? p[at++] : 0; }
    uint16_t u16() { return uint16_t(u8() | (u8() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
};

// An input of the targets that query a loaded database: its parameters, and
// the input after them (a file, or a described database: see
// fuzz_database.h) loaded as a database image.
struct LoadedInput {
    Params params{nullptr};
    std::vector<uint8_t> image;
};

// The loaded image; null when the input is too short for its parameters or
// the library refuses its file.
inline void* load_input(const uint8_t* data, size_t size, LoadedInput& in) {
    if (size < Params::kSize) return nullptr;
    in.params = Params{data};
    const std::vector<uint8_t> file = file_of(data + Params::kSize, size - Params::kSize);
    const std::string& path = write_input(file.data(), file.size());
    const uint32_t need = vrix3LoadDatabase(path.c_str(), nullptr, 0);
    if (need == 0) return nullptr;
    in.image.assign(need, 0);
    return vrix3LoadDatabase(path.c_str(), in.image.data(), need) == need ? in.image.data() : nullptr;
}

}  // namespace mediadb_fuzz
