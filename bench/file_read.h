// What the benchmarks of file readers share: the build's printer-driver
// directory, where the build writes the sample media databases, and the
// reference they are measured against, the same file read whole.
#pragma once
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_files {

// build/drivers, beside the build/bin folder of the running program.
inline std::filesystem::path build_driver_dir() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    const std::filesystem::path bin =
        n > 0 ? std::filesystem::path(std::string(buf, size_t(n))).parent_path() : std::filesystem::current_path();
    return bin.parent_path() / "drivers";
}

// Reads the file whole into one buffer per iteration and counts its bytes;
// a missing file skips the benchmark with that error.
inline void read_whole_file_each_iteration(benchmark::State& state, const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        state.SkipWithError(("cannot read " + path.string()).c_str());
        return;
    }
    std::vector<uint8_t> buffer(size_t(size), 0);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}

}  // namespace bench_files
