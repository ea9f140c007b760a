// The row phase of job output on its own: every row of a realistic page
// read from the page raster, converted through the sample database's csc1
// table and the colour-adjust preprocessor, split into planes, compressed
// and written to a command-stream file, on one worker against as many
// workers as the process may use. Two pages: an A1 CAD drawing (a frame, a
// grid and a fan of thin lines with anti-aliased edges, black and blue, on
// white) and an A3 photo-like page at 600 dots per inch.
//
// Beside them, the pixel passes of a row alone on one pinned processor, over
// rows cut from the same two pages: the extraction of the page's pixels into
// red, green, blue triples and the split of triples into planes, each beside
// a copy of the same rows' bytes (memcpy) as the reference.
//
// The one-worker case pins its thread to one processor (the last the process
// may use, or ZR_BENCH_CPU); the all-worker case gets them all back. Run
// interleaved, with medians of several repetitions:
//   build-rel/bin/row_pipeline_bench --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "container_writer.h"
#include "mediadb_samples.h"
#include "mediadb_writer.h"
#include "raster_buffer.h"
#include "row_pipeline.h"
#include "sample_colour_tables.h"
#include "scratch_folder.h"
#include "vrix3.h"
#include "xvq.h"
#include "zyprg.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file of the benchmark's own folder, which goes at exit.
std::string scratch_path(const char* name) {
    static const ScratchFolder folder{"zr-rowbench-"};
    return (folder / name).string();
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

// The sample database of the middle model, loaded, and the csc1 table of
// its plain paper's saturated rendering in a file, as job preparation
// leaves them.
struct ColourFiles {
    Bytes database;
    std::string csc1_path = scratch_path("csc1.tbl");
    int16_t key[3] = {2, 2, 0};
    static constexpr uint16_t kMedia = 0x0101;

    ColourFiles() {
        const std::string db_path = scratch_path("db.zqp");
        write_file(db_path, zr::mediadb::write_database(zr::mediadb::sample_database(1)));
        const uint32_t size = vrix3LoadDatabase(db_path.c_str(), nullptr, 0);
        database.resize(size);
        if (!size || !vrix3LoadDatabase(db_path.c_str(), database.data(), size))
            throw std::runtime_error("sample database");
        std::remove(db_path.c_str());
        key[2] = vrix3GetPrintModeCount(database.data(), kMedia, key[0], key[1]);
        zr::SampleTableKey table_key;
        table_key.model = 1;
        Bytes blob = zr::sample_colour_blob("csc1", table_key);
        xvq_buffer in{uint32_t(blob.size()), blob.data()}, r{0, nullptr};
        if (xvq_extract_table(&in, &r, "h_srgb_sat") != 1) throw std::runtime_error("no sample csc1 table");
        Bytes table(r.size);
        r.data = table.data();
        xvq_extract_table(&in, &r, "h_srgb_sat");
        write_file(csc1_path, table);
    }
};

enum class Page { Cad, Photo };

// A page raster as begin_picture makes it (32-bit, black and white stored
// exchanged), drawn.
struct BenchPage {
    Raster_Buffer raster;
    int width, height;

    BenchPage(Page page) {
        // A1 (594 x 841 mm) for the drawing, A3 (297 x 420 mm) for the photo.
        width = page == Page::Cad ? 14031 : 7016;
        height = page == Page::Cad ? 19866 : 9921;
        raster.create_model_image(width + 1, height + 1, 3, 3, 3);
        if (!raster.context()) throw std::runtime_error("page raster");
        if (page == Page::Photo) draw_photo();
        else draw_cad();
    }

    void draw_photo() {
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const uint32_t r = uint32_t(128 + 127 * std::sin(x * 0.0041 + y * 0.0013));
                const uint32_t g = uint32_t(128 + 120 * std::sin(y * 0.0031 + std::cos(x * 0.002)));
                const uint32_t b = uint32_t(((x / 3) ^ (y / 5)) & 0xFF);
                row[size_t(x)] = r | g << 8 | b << 16 | 0xFF000000u;
            }
            raster.context()->putRow(y, 0, width, row.data());
        }
    }

    // A pixel of ink colour (r, g, b) at coverage a (0..1) over white, stored
    // as the page raster holds it.
    void blend(int x, int y, double a, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= width || y >= height || a <= 0) return;
        auto mix = [a](int ink) { return uint32_t(std::lround(255 - a * (255 - ink))); };
        uint32_t v = mix(r) | mix(g) << 8 | mix(b) << 16;
        if (v == 0) v = 0xFFFFFF;  // black is stored as white's exchange
        raster.context()->put32(x, y, v | 0xFF000000u);
    }

    // A line one dot wide with anti-aliased edges: two pixels across the
    // line at each step, weighted by their distance from it.
    void line(double x0, double y0, double x1, double y1, int r, int g, int b) {
        const bool steep = std::fabs(y1 - y0) > std::fabs(x1 - x0);
        if (steep) std::swap(x0, y0), std::swap(x1, y1);
        if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
        const double slope = x1 == x0 ? 0 : (y1 - y0) / (x1 - x0);
        for (int x = int(x0); x <= int(x1); ++x) {
            const double y = y0 + slope * (x - x0);
            const int yi = int(std::floor(y));
            const double f = y - yi;
            if (steep) {
                blend(yi, x, 1 - f, r, g, b);
                blend(yi + 1, x, f, r, g, b);
            } else {
                blend(x, yi, 1 - f, r, g, b);
                blend(x, yi + 1, f, r, g, b);
            }
        }
    }

    void draw_cad() {
        for (int k = 0; k < 6; ++k) {  // the frame
            line(100, 100 + k, width - 100, 100 + k, 0, 0, 0);
            line(100, height - 100 - k, width - 100, height - 100 - k, 0, 0, 0);
            line(100 + k, 100, 100 + k, height - 100, 0, 0, 0);
            line(width - 100 - k, 100, width - 100 - k, height - 100, 0, 0, 0);
        }
        for (int y = 600; y < height - 600; y += 480) line(600, y + 0.4, width - 600, y + 0.4, 16, 48, 192);
        for (int x = 600; x < width - 600; x += 480) line(x + 0.6, 600, x + 0.6, height - 600, 16, 48, 192);
        for (int k = 0; k < 90; ++k) {  // a fan of thin lines at every angle
            const double t = k * 3.14159265 / 90;
            line(width / 2.0, height / 2.0, width / 2.0 + 6000 * std::cos(t), height / 2.0 + 6000 * std::sin(t),
                 0, 0, 0);
        }
        for (int y = height - 2100; y < height - 100; y += 300) line(width - 5000, y, width - 100, y, 0, 0, 0);
    }
};

ColourFiles& colour_files() {
    static ColourFiles files;
    return files;
}
BenchPage& page_of(Page page) {
    static BenchPage cad(Page::Cad), photo(Page::Photo);
    return page == Page::Cad ? cad : photo;
}

// The processors the process may use, as it started.
const cpu_set_t& all_processors() {
    static cpu_set_t set = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        sched_getaffinity(0, sizeof s, &s);
        return s;
    }();
    return set;
}

void pin_to_one_processor() {
    int cpu = -1;
    if (const char* named = std::getenv("ZR_BENCH_CPU")) cpu = std::atoi(named);
    for (int i = 0; cpu < 0 && i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &all_processors())) cpu = i;  // the last one
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void run_rows(benchmark::State& state, Page kind) {
    const bool one = state.range(0) == 1;
    const cpu_set_t all = all_processors();
    if (one) pin_to_one_processor();
    else pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    set_row_worker_count(one ? 1 : CPU_COUNT(&all));
    ColourFiles& files = colour_files();
    BenchPage& page = page_of(kind);
    RowJob job;
    job.page_bits = 24;
    job.raster_width = job.printable_width = page.width;
    const std::string stream_path = scratch_path("Zypr.dat");
    int64_t bytes = 0;
    double cpu_seconds = 0;
    auto process_cpu = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    for (auto _ : state) {
        state.PauseTiming();
        RowPipeline pipeline(job);
        ColourSettings colour;
        colour.database = files.database.data();
        colour.media_id = ColourFiles::kMedia;
        colour.key = files.key;
        colour.csc1_path = files.csc1_path.c_str();
        if (pipeline.set_up_colour(colour) != ColourFailure::None || !pipeline.has_lookup_table() ||
            !pipeline.allocate()) {
            state.SkipWithError("colour set-up");
            break;
        }
        std::FILE* stream = std::fopen(stream_path.c_str(), "wb");
        ZYPRG_ResetJob();
        ZYPRG_State& s = ZYPRG_GetState();
        s.colour_space = 2;
        s.encoding = 3;
        s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = 8;
        ZYPRG_AllocRowBuffer(uint32_t(page.width));
        ZYPRG_SendPageStart(stream);
        std::unique_ptr<Kepra::RowProviderInterface> rows(page.raster.get_row_provider(0, 0));
        auto more = [&page] { return page.raster.get_row_provider(0, 0); };
        bool stopped = false;
        const double cpu_before = process_cpu();
        state.ResumeTiming();
        const ColourFailure failed =
            pipeline.write_rows(stream, *rows, more, page.height, [] { return true; }, stopped);
        state.PauseTiming();
        cpu_seconds += process_cpu() - cpu_before;
        bytes = ftello(stream);
        std::fclose(stream);
        ZYPRG_FreeRowBuffer();
        if (failed != ColourFailure::None || ZYPRG_WriteFailed()) {
            state.SkipWithError("the rows failed");
            break;
        }
        state.ResumeTiming();
    }
    std::remove(stream_path.c_str());
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    state.counters["workers"] = one ? 1 : CPU_COUNT(&all);
    state.counters["stream_MB"] = double(bytes) / 1e6;
    // The processor time of every thread of the row phase.
    state.counters["all_threads_cpu_s"] = cpu_seconds / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(page.width) * page.height);
}

// Rows spread evenly down a page, one after the other, as the row provider
// gives them, with room for their triples and planes.
struct SampleRows {
    static constexpr int kRows = 64;
    uint32_t width = 0;
    Bytes pixels, triples, planes;

    explicit SampleRows(BenchPage& page) : width(uint32_t(page.width)) {
        const size_t row_bytes = 4 * size_t(width);
        pixels.resize(kRows * row_bytes);
        for (int i = 0; i < kRows; ++i) {
            std::unique_ptr<Kepra::RowProviderInterface> rows(
                page.raster.get_row_provider(0, int64_t(i) * page.height / kRows));
            if (!rows || rows->rowsLeft() < 1) throw std::runtime_error("sample rows");
            std::memcpy(pixels.data() + size_t(i) * row_bytes, rows->nextRowPointer(), row_bytes);
        }
        triples.resize(kRows * 3 * size_t(width));
        for (int i = 0; i < kRows; ++i)
            row_passes::extract_rgb(pixels.data() + size_t(i) * row_bytes, width, false,
                                    triples.data() + size_t(i) * 3 * width);
        planes.resize(3 * size_t(width));
    }
};

SampleRows& sample_rows(Page kind) {
    static SampleRows cad(page_of(Page::Cad)), photo(page_of(Page::Photo));
    return kind == Page::Cad ? cad : photo;
}

enum class Pass { Extract, ExtractCopy, Split, SplitCopy };

// Argument: 0 for the drawing's rows, 1 for the photo's.
void run_pass(benchmark::State& state, Pass pass) {
    const cpu_set_t all = all_processors();
    pin_to_one_processor();
    SampleRows& rows = sample_rows(state.range(0) == 0 ? Page::Cad : Page::Photo);
    const uint32_t W = rows.width;
    uint8_t* out = rows.planes.data();
    int white = 0;
    for (auto _ : state) {
        for (int i = 0; i < SampleRows::kRows; ++i) {
            const uint8_t* pixels = rows.pixels.data() + size_t(i) * 4 * W;
            const uint8_t* triples = rows.triples.data() + size_t(i) * 3 * W;
            switch (pass) {
            case Pass::Extract: white += row_passes::extract_rgb(pixels, W, false, out); break;
            case Pass::ExtractCopy: std::memcpy(out, pixels, 3 * size_t(W)); break;
            case Pass::Split: row_passes::split_planes(triples, W, out, out + W, out + 2 * size_t(W)); break;
            case Pass::SplitCopy: std::memcpy(out, triples, 3 * size_t(W)); break;
            }
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }
    pthread_setaffinity_np(pthread_self(), sizeof all, &all);
    benchmark::DoNotOptimize(white);
    state.SetItemsProcessed(state.iterations() * int64_t(SampleRows::kRows) * W);
}

void BM_ExtractRgb(benchmark::State& state) { run_pass(state, Pass::Extract); }
// The reference: the triples' bytes copied from the page row.
void BM_ExtractRgbMemcpy(benchmark::State& state) { run_pass(state, Pass::ExtractCopy); }
void BM_SplitPlanes(benchmark::State& state) { run_pass(state, Pass::Split); }
// The reference: the planes' bytes copied from the triples.
void BM_SplitPlanesMemcpy(benchmark::State& state) { run_pass(state, Pass::SplitCopy); }

BENCHMARK(BM_ExtractRgb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExtractRgbMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitPlanes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitPlanesMemcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RowsCadA1(benchmark::State& state) { run_rows(state, Page::Cad); }
void BM_RowsPhotoA3(benchmark::State& state) { run_rows(state, Page::Photo); }

// Argument: 1 for one worker (pinned), 0 for every processor.
BENCHMARK(BM_RowsCadA1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_RowsPhotoA3)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
