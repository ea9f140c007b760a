// A whole A0 sheet at 600 dots per inch in 32-bit colour, from end_picture
// to the last byte sent to a sink that only counts: the row extraction, the
// csc1 table, the colour-adjust preprocessor, the planes, PackBits, the
// command stream, the packet file and the sending. Two sheets: a CAD drawing
// (frame, title block, a grid of thin lines, mostly white) and a full-bleed
// photo. Beside each, Little CMS transforming the same pixels alone through a
// lookup table of the same grid (17 points a side, 8-bit in and out), and
// the peak resident memory against the dense raster's size.
//
// ZR_BENCH_QUICK=1 takes an A4 sheet in place of A0.
//
// Run pinned, interleaved, with medians of several repetitions:
//   taskset -c 2 build-rel/bin/end_picture_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true (one command line)
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "bench_host.h"
#include "lcms_link.h"

namespace {

using namespace bench_device;

class CountingSink : public ZR_Plotter_Sink {
public:
    bool open() override { return true; }
    int write(const void*, int length) override {
        bytes += length;
        return length;
    }
    void close() override {}
    int64_t bytes = 0;
};

enum class Sheet { Cad, Photo };

CountingSink g_sink;

// The sheet's media size: A0, or A4 when ZR_BENCH_QUICK is set (the CI run of
// every benchmark, which must stay short and small).
std::u16string sheet_media_size() {
    return std::getenv("ZR_BENCH_QUICK") ? u"ISO_A4_(210.00_x_297.00_MM)" : u"ISO_A0_(841.00_x_1189.00_MM)";
}

Host& a0_host() {
    static Host h(SheetChoice{sheet_media_size(), 1, 1, 256}, &g_sink);
    return h;
}

// Draws the sheet into the page raster the job start made.
void draw(RASTER_Driver& d, Sheet sheet) {
    Kepra::ImageContext& c = *d.m_raster.context();
    const int W = d.m_printable_width, H = d.m_raster_height;
    if (sheet == Sheet::Photo) {
        std::vector<uint32_t> row(static_cast<size_t>(W));
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const uint32_t r = uint32_t(128 + 127 * std::sin(x * 0.0021 + y * 0.0007));
                const uint32_t g = uint32_t(128 + 127 * std::sin(y * 0.0017));
                const uint32_t b = uint32_t((x ^ y) & 0xFF);
                row[size_t(x)] = r | g << 8 | b << 16 | 0xFF000000u;
            }
            c.putRow(y, 0, W, row.data());
        }
        return;
    }
    // Stored black is the raster's white exchanged: black ink is 0xFFFFFFFF.
    const uint32_t ink = 0xFFFFFFFFu, blue = 0xFFC03010u;
    auto hline = [&](int y, int x0, int x1, uint32_t v) {
        for (int x = x0; x <= x1; ++x) c.put32(x, y, v);
    };
    auto vline = [&](int x, int y0, int y1, uint32_t v) {
        for (int y = y0; y <= y1; ++y) c.put32(x, y, v);
    };
    for (int k = 0; k < 6; ++k) {  // the frame, six dots thick
        hline(100 + k, 100, W - 100, ink);
        hline(H - 100 - k, 100, W - 100, ink);
        vline(100 + k, 100, H - 100, ink);
        vline(W - 100 - k, 100, H - 100, ink);
    }
    for (int y = 600; y < H - 600; y += 480) hline(y, 600, W - 600, y % 960 ? blue : ink);  // grid
    for (int x = 600; x < W - 600; x += 480) vline(x, 600, H - 600, x % 960 ? blue : ink);
    for (int y = H - 2100; y < H - 100; y += 300) hline(y, W - 5000, W - 100, ink);  // title block
}

// Starts a job on the A0 sheet and draws it; false (the benchmark skipped)
// when the job does not start printable.
bool start_sheet(benchmark::State& state, Sheet sheet) {
    Host& h = a0_host();
    if (!h.ready) {
        state.SkipWithError("the plug-in or its capability file did not load");
        return false;
    }
    ZT_Document_Info info;
    info.document_name = u"bench";
    g_boxes = 0;
    h.device->begin_picture(info);
    if (g_boxes || h.driver()->m_printable != 1) {
        state.SkipWithError("the job did not start printable");
        return false;
    }
    draw(*h.driver(), sheet);
    return true;
}

void run_job(benchmark::State& state, Sheet sheet) {
    Host& h = a0_host();
    int64_t pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!start_sheet(state, sheet)) return;
        RASTER_Driver& d = *h.driver();
        g_sink.bytes = 0;
        pixels = int64_t(d.m_printable_width) * d.m_raster_height;
        state.ResumeTiming();
        h.device->end_picture();
        if (g_boxes || g_sink.bytes == 0) {
            state.SkipWithError("the job sent nothing");
            break;
        }
    }
    RASTER_Driver& d = *h.driver();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["job_MB"] = double(g_sink.bytes) / 1e6;
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["dense_raster_MB"] = double(d.m_raster_width + 1) * (d.m_raster_height + 1) * 4 / 1e6;
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_JobCadSheet(benchmark::State& state) { run_job(state, Sheet::Cad); }
void BM_JobPhotoSheet(benchmark::State& state) { run_job(state, Sheet::Photo); }

// Little CMS alone: the same number of pixels, the same two pictures, RGB to
// RGB through a 17-point lookup table, 8 bits in and out.
cmsHTRANSFORM lcms_transform() { return lcms_sheet_transform(TYPE_RGBA_8); }

void run_lcms(benchmark::State& state, Sheet sheet) {
    if (!start_sheet(state, sheet)) return;
    Host& h = a0_host();
    RASTER_Driver& d = *h.driver();
    cmsHTRANSFORM x = lcms_transform();
    const int W = d.m_printable_width, H = d.m_raster_height;
    std::vector<uint8_t> out(size_t(W) * 3);
    for (auto _ : state) {
        std::unique_ptr<Kepra::RowProviderInterface> rows(d.m_raster.image()->createRowProvider(
            Kepra::Size{d.m_raster.width(), d.m_raster.height()}, Kepra::Point{0, 0}, false));
        for (int y = 0; y < H; ++y) {
            const uint8_t* row = rows->nextRowPointer();
            cmsDoTransform(x, row, out.data(), cmsUInt32Number(W));
        }
        benchmark::DoNotOptimize(out.data());
    }
    cmsDeleteTransform(x);
    d.m_printable = 0;
    h.device->end_picture();
    state.SetItemsProcessed(state.iterations() * int64_t(W) * H);
}

void BM_LittleCmsCadSheet(benchmark::State& state) { run_lcms(state, Sheet::Cad); }
void BM_LittleCmsPhotoSheet(benchmark::State& state) { run_lcms(state, Sheet::Photo); }

BENCHMARK(BM_JobCadSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LittleCmsCadSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobPhotoSheet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LittleCmsPhotoSheet)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
