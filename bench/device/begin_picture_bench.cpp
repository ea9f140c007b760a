// The job start of one sheet (media database load, print-mode probe, the
// seven colour-table extractions and their files, the page raster) through
// the real plug-in, beside reading the same media database file once.
//
// Run pinned, interleaved, with medians of several repetitions:
//   taskset -c 2 build-rel/bin/device_bench --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true (one command line)
#include <windows.h>
#include <zcfg10.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_host.h"
#include "file_read.h"

namespace {

using namespace bench_device;

void BM_BeginPicture(benchmark::State& state) {
    Host& h = host();
    if (!h.ready) {
        state.SkipWithError("the plug-in or its capability file did not load");
        return;
    }
    ZT_Document_Info info;
    info.document_name = u"bench";
    for (auto _ : state) {
        g_boxes = 0;
        h.device->begin_picture(info);
        if (g_boxes || h.driver()->m_printable != 1) {
            state.SkipWithError("the job did not start printable (are the sample databases in the build?)");
            break;
        }
        // The next job start releases this job's page raster first.
    }
    state.SetBytesProcessed(state.iterations() * int64_t(fs::file_size(h.driver()->m_media_db_path)));
}
BENCHMARK(BM_BeginPicture)->Unit(benchmark::kMillisecond);

// Reference: the same media database file read whole, once.
void BM_ReadDatabaseFileOnce(benchmark::State& state) {
    bench_files::read_whole_file_each_iteration(state, bench_files::build_driver_dir() / "VRLX231M.ZQP");
}
BENCHMARK(BM_ReadDatabaseFileOnce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
