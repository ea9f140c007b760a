// Loading a sample media database and listing its media (what the dialog
// does several times per click), beside a plain read of the same file.
#include "file_read.h"
#include "mediadb_samples.h"
#include "vrix3.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The sample database the build wrote for the second model.
const std::string& sample_path() {
    static const std::string path = (bench_files::build_driver_dir() / zr::mediadb::sample_file_name(1)).string();
    return path;
}

int64_t file_size() {
    std::error_code error;
    const auto size = std::filesystem::file_size(sample_path(), error);
    return error ? 0 : int64_t(size);
}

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
    bench_files::read_whole_file_each_iteration(state, sample_path());
}
BENCHMARK(BM_PlainReadOfTheFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
