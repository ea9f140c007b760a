// Row encoder speed: the driver's PackBits on a page's worth of CAD rows
// (44 inches of 8-bit plane at 600 dpi, mostly white with thin lines),
// halftone rows (44 inches of 1-bit plane at 2400 dpi, ordered dither) and
// noise, beside two references on the same rows in the same run:
//   - memcpy of each row into the output buffer;
//   - libtiff's PackBits encoder (compression 32773): one strip holding all
//     the rows, encoded row by row by libtiff into its own buffer and written
//     to a client stream that counts the bytes and keeps none.
//
// Rates are of the process's CPU time, which a shared machine disturbs less
// than wall time. Run pinned to one core; the defaults below interleave the
// benchmarks at random over nine repetitions, and the end of the output gives
// the ratios of the medians:
//   taskset -c 2 build-rel/bin/bench_packbits
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "sample_rows.h"
#include "zyprg.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kRows = 64;

struct RowSet {
    const char* name;
    zr::SampleRowKind kind;
    size_t rowBytes;
    Bytes rows;  // kRows rows back to back
};

std::vector<RowSet>& row_sets() {
    static std::vector<RowSet> sets = [] {
        std::vector<RowSet> s = {{"cad", zr::SampleRowKind::Cad, 26400, {}},
                                 {"halftone", zr::SampleRowKind::Halftone, 13200, {}},
                                 {"noise", zr::SampleRowKind::Noise, 26400, {}}};
        for (RowSet& set : s) {
            for (uint32_t y = 0; y < kRows; ++y) {
                Bytes row = zr::sample_row(set.kind, set.rowBytes, y);
                set.rows.insert(set.rows.end(), row.begin(), row.end());
            }
        }
        return s;
    }();
    return sets;
}

void set_counters(benchmark::State& state, const RowSet& set, size_t outBytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(set.rows.size()));
    state.counters["out_per_in"] = double(outBytes) / double(set.rows.size());
}

void encode_rows(benchmark::State& state, const RowSet& set) {
    Bytes out(size_t(ZYPRG_CompressBound(set.rowBytes)));
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (uint32_t y = 0; y < kRows; ++y) {
            total += ZYPRG_CompressRow(set.rows.data() + y * set.rowBytes, uint32_t(set.rowBytes), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    set_counters(state, set, total);
}

void copy_rows(benchmark::State& state, const RowSet& set) {
    Bytes out(set.rowBytes);
    for (auto _ : state) {
        for (uint32_t y = 0; y < kRows; ++y) {
            std::memcpy(out.data(), set.rows.data() + y * set.rowBytes, set.rowBytes);
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    set_counters(state, set, set.rows.size());
}

// A client stream for libtiff that counts what is written and keeps nothing.
struct CountingSink {
    toff_t pos = 0, size = 0, written = 0;
};
tmsize_t sink_read(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t sink_write(thandle_t h, void*, tmsize_t n) {
    auto* s = static_cast<CountingSink*>(h);
    s->pos += toff_t(n);
    s->written += toff_t(n);
    if (s->pos > s->size) s->size = s->pos;
    return n;
}
toff_t sink_seek(thandle_t h, toff_t off, int whence) {
    auto* s = static_cast<CountingSink*>(h);
    s->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? s->pos + off : s->size + off;
    if (s->pos > s->size) s->size = s->pos;
    return s->pos;
}
int sink_close(thandle_t) { return 0; }
toff_t sink_size(thandle_t h) { return static_cast<CountingSink*>(h)->size; }
int sink_map(thandle_t, void**, toff_t*) { return 0; }
void sink_unmap(thandle_t, void*, toff_t) {}

void libtiff_rows(benchmark::State& state, const RowSet& set) {
    CountingSink sink;
    TIFF* tif = TIFFClientOpen("bench", "w", &sink, sink_read, sink_write, sink_seek, sink_close, sink_size, sink_map,
                               sink_unmap);
    if (!tif) {
        state.SkipWithError("TIFFClientOpen failed");
        return;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(set.rowBytes));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kRows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRows);
    // The strip is rewritten every iteration; libtiff encodes the rows one by
    // one into its buffer and hands the result to the sink.
    Bytes rows = set.rows;
    auto writeStrip = [&] {
        return TIFFWriteEncodedStrip(tif, 0, rows.data(), tmsize_t(rows.size())) >= 0;
    };
    if (!writeStrip()) {
        state.SkipWithError("TIFFWriteEncodedStrip failed");
        TIFFClose(tif);
        return;
    }
    toff_t before = sink.written;
    for (auto _ : state) {
        before = sink.written;
        if (!writeStrip()) {
            state.SkipWithError("TIFFWriteEncodedStrip failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    set_counters(state, set, size_t(sink.written - before));
    TIFFClose(tif);
}

// Ratios of the median rates, printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            auto it = r.counters.find("bytes_per_second");
            if ((median || single) && it != r.counters.end()) rates_[r.run_name.function_name] = it->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedian rates (MB/s) and ratios, same run:\n");
        for (const RowSet& set : row_sets()) {
            const std::string n = set.name;
            const double ours = rates_["packbits/" + n], tiff = rates_["libtiff/" + n], copy = rates_["memcpy/" + n];
            if (ours <= 0 || tiff <= 0 || copy <= 0) continue;
            std::printf("%-9s packbits %8.0f  libtiff %8.0f  memcpy %8.0f   packbits/libtiff %5.2f  packbits/memcpy %5.3f\n",
                        set.name, ours / 1e6, tiff / 1e6, copy / 1e6, ours / tiff, ours / copy);
        }
    }

private:
    std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    TIFFSetWarningHandler(nullptr);
    for (const RowSet& set : row_sets()) {
        const std::string n = set.name;
        benchmark::RegisterBenchmark(("packbits/" + n).c_str(), encode_rows, set);
        benchmark::RegisterBenchmark(("libtiff/" + n).c_str(), libtiff_rows, set);
        benchmark::RegisterBenchmark(("memcpy/" + n).c_str(), copy_rows, set);
    }
    // Defaults first, so that flags given on the command line win.
    std::vector<char*> args = {argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
    for (std::string& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
