// Loading a sample media database and listing its media (what the dialog
// does several times per click), beside a plain read of the same file.
#include "mediadb_samples.h"
#include "vrix3.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string& sample_path() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / "mediadb_bench";
        std::filesystem::create_directories(dir);
        std::string error;
        if (!zr::mediadb::write_sample_databases(dir.string(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return (dir / zr::mediadb::sample_file_name(1)).string();
    }();
    return path;
}

int64_t file_size() { return int64_t(std::filesystem::file_size(sample_path())); }

void BM_LoadAndListMedia(benchmark::State& state) {
    const std::string& path = sample_path();
    int listed = 0;
    for (auto _ : state) {
        const uint32_t size = vrix3LoadDatabase(path.c_str(), nullptr, 0);
        std::vector<uint8_t> image(size);
        if (size == 0 || vrix3LoadDatabase(path.c_str(), image.data(), size) != size) {
            state.SkipWithError("load failed");
            break;
        }
        vrix3HideByAttribute(image.data(), 0x10, 1);
        const int16_t count = vrix3CountVisibleRecords(image.data());
        listed = 0;
        for (int16_t n = 1; n <= count; ++n) {
            uint16_t id = 0;
            char name[64];
            vrix3GetVisibleRecordId(image.data(), n, &id);
            benchmark::DoNotOptimize(vrix3GetSourceMask(image.data(), id, 1));
            listed += vrix3GetLocalizedName(image.data(), id, "EN", name) > 0;
        }
        benchmark::DoNotOptimize(listed);
    }
    state.counters["media"] = listed;
    state.SetBytesProcessed(state.iterations() * file_size());
}
BENCHMARK(BM_LoadAndListMedia)->Unit(benchmark::kMicrosecond);

// Reference: reading the same file whole into memory.
void BM_PlainReadOfTheFile(benchmark::State& state) {
    const std::string& path = sample_path();
    const int64_t size = file_size();
    std::vector<uint8_t> buffer(size_t(size), 0);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        const size_t n = f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
        if (f) std::fclose(f);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
