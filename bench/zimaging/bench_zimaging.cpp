// The page image on an A0 sheet at 600 dpi in 32 bits a pixel (19866 x 28087
// pixels, 2.23 GB dense):
//   - peak resident memory of a CAD sheet and of a full-bleed image, each drawn
//     in a fresh child process (this program run again), beside an empty child
//     and a child holding the dense sheet in one vector. The child reads its
//     own high-water mark (VmHWM): the rusage of a child counts the memory of
//     the parent it was forked from;
//   - the row provider's rate over an untouched sheet and over a dense one,
//     beside memcpy of the same rows from a dense buffer;
//   - single-pixel and row writes beside plain stores and memcpy.
//
// Run pinned, interleaved, with medians, for example:
//   taskset -c 2 build-rel/bin/bench_zimaging --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true (one command line)
// ZR_BENCH_QUICK=1 takes an A4 sheet in place of A0.
// ZIMAGING_BENCH_TILE=n sets the tile size of the row and write benchmarks
// (default 5, the device's).
#include <Zimaging.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Kepra;

constexpr double kDotsPerMm = 600.0 / 25.4;
// The sheet: A0, or A4 when ZR_BENCH_QUICK is set (the CI run of every
// benchmark, which must stay short and small).
const bool kQuick = std::getenv("ZR_BENCH_QUICK") != nullptr;
const double kSheetWidthMm = kQuick ? 210 : 841, kSheetHeightMm = kQuick ? 297 : 1189;
const int64_t kWidth = int64_t(kSheetWidthMm * kDotsPerMm);    // A0: 19866
const int64_t kHeight = int64_t(kSheetHeightMm * kDotsPerMm);  // A0: 28087
const int64_t kDenseBytes = kWidth * kHeight * 4;
constexpr uint32_t kInk = 0xFF000000;  // black ink as the device stores it (black and white exchanged)

int tile_size_from_environment() {
    const char* s = std::getenv("ZIMAGING_BENCH_TILE");
    return s ? std::atoi(s) : 5;
}

std::unique_ptr<Image> new_sheet(int tileSize) {
    DataModel model(3, 3, 32);
    ImagePixel zero(model);
    auto image = std::make_unique<Image>(Size{kWidth, kHeight}, model, zero, tileSize);
    image->setFillValue(zero);
    image->clear();
    return image;
}

// A CAD sheet drawn with rows of ink, as the device's fills reach the image.
class CadDrawing {
public:
    explicit CadDrawing(ImageContext& ctx) : m_ctx(ctx), m_ink(size_t(kWidth), kInk) {}

    static int64_t mm(double v) { return int64_t(std::lround(v * kDotsPerMm)); }

    void horizontal(double x0, double x1, double y, double weight) {
        const int64_t w = std::max<int64_t>(1, mm(weight)), top = mm(y) - w / 2;
        for (int64_t r = top; r < top + w; ++r) m_ctx.putRow(r, mm(x0), mm(x1) - mm(x0) + 1, m_ink.data());
    }
    void vertical(double x, double y0, double y1, double weight) {
        const int64_t w = std::max<int64_t>(1, mm(weight)), left = mm(x) - w / 2;
        for (int64_t r = mm(y0); r <= mm(y1); ++r) m_ctx.putRow(r, left, w, m_ink.data());
    }
    // A line between two points: each row gets the run the line crosses, widened by the weight.
    void diagonal(double x0, double y0, double x1, double y1, double weight) {
        if (y1 < y0) std::swap(x0, x1), std::swap(y0, y1);
        const int64_t w = std::max<int64_t>(1, mm(weight)), r0 = mm(y0), r1 = mm(y1);
        const double slope = r1 > r0 ? double(mm(x1) - mm(x0)) / double(r1 - r0) : 0.0;
        const int64_t run = int64_t(std::ceil(std::fabs(slope))) + w;
        for (int64_t r = r0; r <= r1; ++r) {
            const int64_t x = mm(x0) + int64_t(std::lround(slope * double(r - r0))) - w / 2;
            m_ctx.putRow(r, slope < 0 ? x - run + w : x, run, m_ink.data());
        }
    }
    void rectangle(double x0, double y0, double x1, double y1, double weight) {
        horizontal(x0, x1, y0, weight);
        horizontal(x0, x1, y1, weight);
        vertical(x0, y0, y1, weight);
        vertical(x1, y0, y1, weight);
    }

    // Frame with a binding margin, a title block of 180 x 60 mm, and `lines`
    // lines inside the frame: 85 % axis-parallel, lengths log-uniform from 5
    // to 800 mm (157 mm on average), pen weights 0.18 to 0.7 mm.
    void draw_sheet(int lines) {
        const double W = kSheetWidthMm, H = kSheetHeightMm;
        rectangle(5, 5, W - 5, H - 5, 0.35);
        rectangle(20, 10, W - 10, H - 10, 0.7);
        const double tx = W - 10 - 180, ty = H - 10 - 60;
        rectangle(tx, ty, W - 10, H - 10, 0.5);
        for (double y = ty + 8; y < H - 10; y += 8) horizontal(tx, W - 10, y, 0.25);
        for (double x : {tx + 20, tx + 60, tx + 100, tx + 140}) vertical(x, ty, H - 10, 0.25);

        std::mt19937_64 rng(600);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const double weights[] = {0.18, 0.25, 0.35, 0.5, 0.7};
        for (int i = 0; i < lines; ++i) {
            const double length = 5.0 * std::pow(160.0, unit(rng));
            const double x = 20 + unit(rng) * (W - 30), y = 10 + unit(rng) * (H - 20);
            const double weight = weights[rng() % 5];
            const double kind = unit(rng);
            if (kind < 0.425)
                horizontal(x, std::min(x + length, W - 10), y, weight);
            else if (kind < 0.85)
                vertical(x, y, std::min(y + length, H - 10), weight);
            else {
                const double angle = unit(rng) * 3.14159265358979;
                diagonal(x, y, std::clamp(x + length * std::cos(angle), 20.0, W - 10),
                         std::min(y + length * std::sin(angle), H - 10), weight);
            }
        }
    }

private:
    ImageContext& m_ctx;
    std::vector<uint32_t> m_ink;
};

// A pixel of a photograph-like image: slow ramps and a fine pattern.
uint32_t photo_pixel(int64_t x, int64_t y) {
    return 0xFF000000u | uint32_t(((x >> 7) & 0xFF) << 16) | uint32_t(((y >> 7) & 0xFF) << 8) | uint32_t((x ^ y) & 0xFF);
}

// A full-bleed image delivered as the device receives an image source: strips
// of at most 512 KiB written pixel by pixel into a temporary image, each
// pasted into the sheet.
void draw_full_bleed(Image& sheet, int tileSize) {
    const int64_t rowsPerStrip = std::max<int64_t>(1, 524288 / (4 * kWidth));
    DataModel model(3, 3, 32);
    ImagePixel zero(model);
    for (int64_t top = 0; top < kHeight; top += rowsPerStrip) {
        const int64_t rows = std::min(rowsPerStrip, kHeight - top);
        Image strip(Size{kWidth, rows}, model, zero, tileSize);
        std::unique_ptr<ImageContext> ctx(strip.createContext(1, 4));
        for (int64_t r = 0; r < rows; ++r)
            for (int64_t c = 0; c < kWidth; ++c) ctx->put32(c, r, photo_pixel(c, top + r));
        std::unique_ptr<RowProviderInterface> provider(strip.createRowProvider(strip.size(), {0, 0}, false));
        sheet.paste(*provider, Point{0, top}, false);
    }
}

// The process's peak resident bytes.
double peak_resident_bytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atof(line + 6);
    std::fclose(status);
    return kib * 1024.0;
}

// Child scenarios; each prints the bytes of tile storage it ended with and
// its peak resident bytes.
int run_child(const std::string& scenario, int tileSize, int lines) {
    int64_t tileBytes = 0;
    if (scenario == "dense") {
        std::vector<uint32_t> dense(size_t(kWidth * kHeight));
        for (int64_t y = 0; y < kHeight; ++y)
            for (int64_t x = 0; x < kWidth; ++x) dense[size_t(y * kWidth + x)] = photo_pixel(x, y);
        benchmark::DoNotOptimize(dense.data());
        tileBytes = int64_t(dense.size() * 4);
    } else if (scenario == "cad" || scenario == "fullbleed") {
        auto sheet = new_sheet(tileSize);
        if (!sheet->isValid()) return 2;
        if (scenario == "cad") {
            std::unique_ptr<ImageContext> ctx(sheet->createContext(1, 4));
            CadDrawing(*ctx).draw_sheet(lines);
        } else {
            draw_full_bleed(*sheet, tileSize);
        }
        if (!sheet->isValid()) return 3;
        tileBytes = sheet->allocatedBytes();
    }
    std::printf("%lld %.0f\n", static_cast<long long>(tileBytes), peak_resident_bytes());
    return 0;
}

struct ChildResult {
    bool ok = false;
    double peakBytes = 0, tileBytes = 0, seconds = 0;
};

ChildResult run_in_child(const char* scenario, int tileSize, int lines) {
    ChildResult result;
    int out[2];
    if (pipe(out) != 0) return result;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string tile = std::to_string(tileSize), count = std::to_string(lines);
        execl("/proc/self/exe", "bench_zimaging", "--zimaging-child", scenario, tile.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        return result;
    }
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.ok = std::sscanf(text.c_str(), "%lf %lf", &result.tileBytes, &result.peakBytes) == 2;
    return result;
}

const char* const kScenarios[] = {"empty", "dense", "cad", "fullbleed"};

// Peak resident memory of one scenario in a fresh process; the ratio is the
// whole process's peak over the dense sheet's bytes.
void BM_PeakResident(benchmark::State& state) {
    const char* scenario = kScenarios[state.range(0)];
    const int tileSize = int(state.range(1)), lines = int(state.range(2));
    ChildResult r;
    for (auto _ : state) {
        r = run_in_child(scenario, tileSize, lines);
        if (!r.ok) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(r.seconds);
    }
    state.counters["peak_MB"] = r.peakBytes / 1e6;
    state.counters["tiles_MB"] = r.tileBytes / 1e6;
    state.counters["peak_per_dense"] = r.peakBytes / double(kDenseBytes);
    state.SetLabel(scenario);
}

// The sheets of the rate benchmarks, made once.
Image& untouched_sheet() {
    static std::unique_ptr<Image> sheet = new_sheet(tile_size_from_environment());
    return *sheet;
}

Image& dense_sheet() {
    static std::unique_ptr<Image> sheet = [] {
        auto image = new_sheet(tile_size_from_environment());
        std::unique_ptr<ImageContext> ctx(image->createContext(1, 4));
        std::vector<uint32_t> row(static_cast<size_t>(kWidth));
        for (int64_t y = 0; y < kHeight; ++y) {
            for (int64_t x = 0; x < kWidth; ++x) row[size_t(x)] = photo_pixel(x, y);
            ctx->putRow(y, 0, kWidth, row.data());
        }
        return image;
    }();
    return *sheet;
}

const std::vector<uint32_t>& dense_vector() {
    static const std::vector<uint32_t> dense = [] {
        std::vector<uint32_t> v(size_t(kWidth * kHeight));
        for (int64_t y = 0; y < kHeight; ++y)
            for (int64_t x = 0; x < kWidth; ++x) v[size_t(y * kWidth + x)] = photo_pixel(x, y);
        return v;
    }();
    return dense;
}

// Every row of the sheet: 0 through nextRow into a DataBuffer, 1 through nextRowPointer.
void read_sheet(benchmark::State& state, Image& sheet) {
    const bool pointer = state.range(0) == 1;
    DataBuffer buffer(size_t(kWidth) * 4);
    for (auto _ : state) {
        std::unique_ptr<RowProviderInterface> rows(sheet.createRowProvider(sheet.size(), {0, 0}, false));
        uint64_t sum = 0;
        if (pointer) {
            while (const uint8_t* row = rows->nextRowPointer()) sum += row[kWidth * 2];
        } else {
            while (rows->nextRow(buffer)) sum += buffer.data()[kWidth * 2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDenseBytes);
}

void BM_RowsUntouched(benchmark::State& state) { read_sheet(state, untouched_sheet()); }
void BM_RowsDense(benchmark::State& state) { read_sheet(state, dense_sheet()); }

// The reference: each row copied with memcpy into a row buffer, from the dense
// sheet in one vector (0) or from one row over and over (1, cache-resident).
void BM_MemcpyRows(benchmark::State& state) {
    const std::vector<uint32_t>& dense = dense_vector();
    const bool oneRow = state.range(0) == 1;
    std::vector<uint8_t> row(size_t(kWidth) * 4);
    const size_t bytes = row.size();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (int64_t y = 0; y < kHeight; ++y) {
            std::memcpy(row.data(), dense.data() + (oneRow ? 0 : size_t(y * kWidth)), bytes);
            benchmark::ClobberMemory();
            sum += row[size_t(kWidth) * 2];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kDenseBytes);
}

// Writes into a 4096 x 4096 part of an already allocated image.
constexpr int64_t kPatch = 4096;

Image& write_patch() {
    static std::unique_ptr<Image> image = [] {
        DataModel model(3, 3, 32);
        auto im = std::make_unique<Image>(Size{kPatch, kPatch}, model, ImagePixel(model), tile_size_from_environment());
        std::unique_ptr<ImageContext> ctx(im->createContext(1, 4));
        for (int64_t y = 0; y < kPatch; ++y)
            for (int64_t x = 0; x < kPatch; ++x) ctx->put32(x, y, 1);
        return im;
    }();
    return *image;
}

void BM_Put32(benchmark::State& state) {
    std::unique_ptr<ImageContext> ctx(write_patch().createContext(1, 4));
    uint32_t v = 0;
    for (auto _ : state) {
        for (int64_t y = 0; y < kPatch; ++y)
            for (int64_t x = 0; x < kPatch; ++x) ctx->put32(x, y, v++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPatch * kPatch);
}

void BM_StorePixels(benchmark::State& state) {
    std::vector<uint32_t> dense(size_t(kPatch * kPatch));
    benchmark::DoNotOptimize(dense.data());
    uint32_t v = 0;
    for (auto _ : state) {
        for (int64_t y = 0; y < kPatch; ++y)
            for (int64_t x = 0; x < kPatch; ++x) {
                dense[size_t(y * kPatch + x)] = v++;
                benchmark::ClobberMemory();
            }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPatch * kPatch);
}

void BM_PutRow(benchmark::State& state) {
    std::unique_ptr<ImageContext> ctx(write_patch().createContext(1, 4));
    std::vector<uint32_t> row(size_t(kPatch), 0x01020304);
    for (auto _ : state) {
        for (int64_t y = 0; y < kPatch; ++y) ctx->putRow(y, 0, kPatch, row.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPatch * kPatch * 4);
}

void BM_MemcpyPatchRows(benchmark::State& state) {
    std::vector<uint32_t> dense(size_t(kPatch * kPatch));
    std::vector<uint32_t> row(size_t(kPatch), 0x01020304);
    benchmark::DoNotOptimize(dense.data());
    for (auto _ : state) {
        for (int64_t y = 0; y < kPatch; ++y) std::memcpy(dense.data() + y * kPatch, row.data(), size_t(kPatch) * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPatch * kPatch * 4);
}

}  // namespace

// Scenario (0 empty process, 1 dense vector, 2 CAD sheet, 3 full-bleed image),
// tile size, lines of the CAD sheet.
BENCHMARK(BM_PeakResident)
    ->Args({0, 5, 0})->Args({1, 5, 0})
    ->Args({2, 4, 300})->Args({2, 5, 300})->Args({2, 6, 300})->Args({2, 5, 800})->Args({2, 6, 800})
    ->Args({3, 5, 0})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// 0: nextRow into a buffer, 1: nextRowPointer.
BENCHMARK(BM_RowsUntouched)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowsDense)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Put32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorePixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PutRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPatchRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--zimaging-child") == 0)
        return run_child(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
