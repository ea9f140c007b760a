// What a user waits for: `zplot plot` run as a program for four sheets, the
// built-in test sheet, a grey PNG of thin anti-aliased lines placed at 1:1,
// a denser grey drawing of the same size fitted to the sheet (a little
// smaller than 1:1, so every row is resampled; ink in about three quarters
// of its 32 x 32 tiles) and a photo-like RGB PNG placed at twice its size,
// each job written to a file. Each run reports its wall time (the
// benchmark's time), its CPU time (cpu_s: user and system, all threads) and
// its peak resident memory against the sheet's dense 32-bit raster. Beside
// them, in the same run, Little CMS transforms the same pixels on one core
// through a 17-node 8-bit RGB lookup table (its time, and cpu_s: the
// transform's own CPU time); the line drawing's rows stand for the test
// sheet's too.
//
// Each sheet is plotted twice: on every core, and with `--threads 1` for its
// CPU time on one core (left out of the quick run, ZR_BENCH_QUICK). After the runs a table gives every figure the bars
// are set on as the ratio of medians beside its reference, with the spread
// (coefficient of variation) of both: wall time on every core against Little
// CMS on one, CPU time on one core against Little CMS's, and peak memory
// against the dense raster.
//
// Each run starts with no job file and an empty temporary folder, the disk
// synced; the clearing and the sync are the earlier run's, and not timed.
//
// The sheet is A4 at 600 dpi, so a run is short; ZR_JOB_SHEET=a0 makes it A0
// (19734 x 27947 dots). ZR_JOB_ARGS adds options to every plot. The PNG files
// are made in a scratch folder at the start. The jobs are measured on every
// processor, so the run is not pinned: a job held to some of them is slower
// than the machine would plot it.
//   ZR_JOB_SHEET=a0 build-rel/bin/bench_plot_job --benchmark_repetitions=5
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// (one command line).
#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lcms_link.h"
#include "png_io.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct SheetSize {
    const char* media;
    int dots_w, dots_h;            // the printable sheet
    uint32_t lines_w, lines_h;     // the line drawings: placed at 1:1, or fitted
    uint32_t photo_w, photo_h;     // the photo, placed at 2x
};

const SheetSize& sheet_size() {
    static const SheetSize a4{"ISO_A4_(210.00_x_297.00_MM)", 4760, 6776, 4759, 6775, 2379, 3387};
    static const SheetSize a0{"ISO_A0_(841.00_x_1189.00_MM)", 19734, 27947, 19733, 27946, 9866, 13973};
    const char* choice = std::getenv("ZR_JOB_SHEET");
    return choice && std::string(choice) == "a0" ? a0 : a4;
}

fs::path program_dir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Grey: white paper with a grid and two families of slanted lines, each
// about two dots wide with anti-aliased edges, `pitch` times as far apart as
// those of the 1:1 drawing, whose ink covers a few percent.
void drawing_row(uint32_t y, uint32_t width, double pitch, uint8_t* out) {
    auto ink = [](double distance, double half) {  // coverage of a line at this distance
        return std::clamp(half + 0.5 - distance, 0.0, 1.0);
    };
    const double px = 240 * pitch, py = 360 * pitch, p1 = 517 * pitch, p2 = 733 * pitch;
    for (uint32_t x = 0; x < width; ++x) {
        const double gx = std::fabs(std::fmod(double(x) + 0.3, px) - px / 2);
        const double gy = std::fabs(std::fmod(double(y) + 0.7, py) - py / 2);
        const double s1 = std::fabs(std::fmod(x * 0.8 + y * 0.6, p1) - p1 / 2);
        const double s2 = std::fabs(std::fmod(x * 0.28 - y * 0.96 + 1e6, p2) - p2 / 2);
        const double c = std::max({ink(px / 2 - gx, 0.8), ink(py / 2 - gy, 1.2), ink(p1 / 2 - s1, 0.9), ink(p2 / 2 - s2, 0.6)});
        out[x] = uint8_t(255 - std::lround(c * 255));
    }
}

void line_drawing_row(uint32_t y, uint32_t width, uint8_t* out) { drawing_row(y, width, 1, out); }
// Lines three times as close: ink in about three quarters of the 32 x 32
// tiles, as a dense CAD sheet has.
void dense_drawing_row(uint32_t y, uint32_t width, uint8_t* out) { drawing_row(y, width, 1.0 / 3, out); }

// RGB: smooth colour fields with fine texture, as a photograph has.
void photo_row(uint32_t y, uint32_t width, uint8_t* out) {
    uint32_t noise = y * 2654435761u;
    for (uint32_t x = 0; x < width; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const int n = int(noise >> 28) - 8;
        out[3 * x] = uint8_t(std::clamp(128 + int(110 * std::sin(x * 0.0041 + y * 0.0013)) + n, 0, 255));
        out[3 * x + 1] = uint8_t(std::clamp(128 + int(100 * std::sin(y * 0.0033 - x * 0.0007)) + n, 0, 255));
        out[3 * x + 2] = uint8_t(std::clamp(int((x / 7 ^ y / 5) & 0xFF) + n, 0, 255));
    }
}

struct Scratch {
    Scratch() {
        fs::create_directories(dir / "tmp");
        const SheetSize& s = sheet_size();
        write_png(dir / "lines.png", s.lines_w, s.lines_h, true, line_drawing_row);
        write_png(dir / "dense.png", s.lines_w, s.lines_h, true, dense_drawing_row);
        write_png(dir / "photo.png", s.photo_w, s.photo_h, false, photo_row);
        const std::string zplot = (program_dir() / "zplot").string();
        const std::string config = "TMPDIR=" + (dir / "tmp").string() + " " + zplot + " config e " + (dir / "sheet.cfg").string() + " \"media_size=" + s.media +
                                   "\" model=LX2410 resolution=1 res_color_mem=1 custom.VrixID=257 > /dev/null";
        if (std::system(config.c_str()) != 0) throw std::runtime_error("zplot config failed: " + config);
    }
    template <class Row>
    static void write_png(const fs::path& path, uint32_t w, uint32_t h, bool grey, Row row) {
        PngWriter writer;
        std::string error;
        if (!writer.open(path.string(), w, h, grey, 0, error)) throw std::runtime_error(error);
        std::vector<uint8_t> pixels(size_t(w) * (grey ? 1 : 3));
        for (uint32_t y = 0; y < h; ++y) {
            row(y, w, pixels.data());
            if (!writer.write_row(pixels.data())) throw std::runtime_error(writer.error());
        }
        if (!writer.finish(error)) throw std::runtime_error(error);
    }
    const ScratchFolder folder{"zr_plot_job_"};
    const fs::path dir = folder.path();
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// Runs zplot plot with these arguments; its CPU seconds and peak resident
// memory in MiB.
struct RunResult {
    bool ok = false;
    double cpu = 0, peak_mib = 0;
};

// Every run starts from the same disk, as a first plot would: no earlier
// job to free when this one is put in its place, no earlier command stream
// and packet file in the temporary folder for the driver to free as it writes
// its own (freeing the 1.3 GB of each that an A0 photo leaves takes the file
// system long enough to show in a plot's time), and nothing of the earlier
// runs' files still being written out. Not timed: it is the earlier run's.
void clear_earlier_run() {
    Scratch& s = scratch();
    std::error_code ignored;
    fs::remove(s.dir / "job.prn", ignored);
    fs::remove_all(s.dir / "tmp", ignored);
    fs::create_directories(s.dir / "tmp");
    sync();
}

RunResult run_plot(const std::vector<std::string>& sheet_args, bool one_thread) {
    Scratch& s = scratch();
    std::vector<std::string> args{(program_dir() / "zplot").string(), "plot", "e", "--config", (s.dir / "sheet.cfg").string(),
                                  "--to", (s.dir / "job.prn").string()};
    if (one_thread) args.insert(args.end(), {"--threads", "1"});
    if (const char* extra = std::getenv("ZR_JOB_ARGS")) {
        std::istringstream words(extra);
        for (std::string w; words >> w;) args.push_back(w);
    }
    args.insert(args.end(), sheet_args.begin(), sheet_args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // A temporary folder of its own: a plot of the same user elsewhere
        // on the machine would hold the job lock and count in the time.
        setenv("TMPDIR", (s.dir / "tmp").c_str(), 1);
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    RunResult r;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return r;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peak_mib = double(usage.ru_maxrss) / 1024.0;
    return r;
}

void run_job(benchmark::State& state, const std::vector<std::string>& sheet_args, bool one_thread = false) {
    scratch();
    RunResult last;
    double cpu = 0;
    for (auto _ : state) {
        clear_earlier_run();
        const auto start = std::chrono::steady_clock::now();
        last = run_plot(sheet_args, one_thread);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!last.ok) {
            state.SkipWithError("zplot plot failed");
            return;
        }
        cpu += last.cpu;
    }
    const SheetSize& s = sheet_size();
    const double dense_mib = double(s.dots_w) * s.dots_h * 4 / (1 << 20);
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["peak_MiB"] = last.peak_mib;
    state.counters["peak_per_dense"] = last.peak_mib / dense_mib;
}

std::vector<std::string> test_sheet() { return {"--test-sheet"}; }
std::vector<std::string> line_drawing() { return {"--ppi", "600", (scratch().dir / "lines.png").string()}; }
std::vector<std::string> fitted_drawing() { return {(scratch().dir / "dense.png").string()}; }  // fitting is the default
std::vector<std::string> photo_at_2x() { return {"--ppi", "300", (scratch().dir / "photo.png").string()}; }

void BM_JobTestSheet(benchmark::State& state) { run_job(state, test_sheet()); }
void BM_JobLineDrawingPng(benchmark::State& state) { run_job(state, line_drawing()); }
void BM_JobFittedDrawingPng(benchmark::State& state) { run_job(state, fitted_drawing()); }
void BM_JobPhotoPngAt2x(benchmark::State& state) { run_job(state, photo_at_2x()); }
void BM_JobTestSheetOneThread(benchmark::State& state) { run_job(state, test_sheet(), true); }
void BM_JobLineDrawingPngOneThread(benchmark::State& state) { run_job(state, line_drawing(), true); }
void BM_JobFittedDrawingPngOneThread(benchmark::State& state) { run_job(state, fitted_drawing(), true); }
void BM_JobPhotoPngAt2xOneThread(benchmark::State& state) { run_job(state, photo_at_2x(), true); }

// Little CMS alone on one core: a 17-node 8-bit RGB lookup table over as
// many rows as the sheet has, cut from the same pictures (the photo's
// pixels doubled as the placement doubles them; a grey picture's rows are
// `grey_row`'s, null for the photo).
void run_lcms(benchmark::State& state, void (*grey_row)(uint32_t, uint32_t, uint8_t*)) {
    const SheetSize& s = sheet_size();
    cmsHTRANSFORM x = lcms_sheet_transform(TYPE_RGB_8);
    const uint32_t w = uint32_t(s.dots_w);
    std::vector<uint8_t> grey(w), source(size_t(w) * 3), rgb(size_t(w) * 3), out(size_t(w) * 3);
    double cpu = 0;
    for (auto _ : state) {
        double elapsed = 0;
        for (int y = 0; y < s.dots_h; ++y) {
            // Making the row is not timed: only the transform is.
            if (!grey_row) {
                if (y % 2 == 0) photo_row(uint32_t(y / 2), s.photo_w, source.data());
                for (uint32_t i = 0; i < w; ++i) std::memcpy(&rgb[3 * i], &source[3 * std::min(i / 2, s.photo_w - 1)], 3);
            } else {
                grey_row(uint32_t(y), w, grey.data());
                for (uint32_t i = 0; i < w; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
            }
            timespec cpu0{}, cpu1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
            const auto start = std::chrono::steady_clock::now();
            cmsDoTransform(x, rgb.data(), out.data(), w);
            benchmark::DoNotOptimize(out.data());
            elapsed += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
            cpu += double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
        }
        state.SetIterationTime(elapsed);
    }
    // The transform's own CPU time: on a shared machine, wall time counts
    // the waits for a core too.
    state.counters["cpu_s"] = cpu / double(state.iterations());
    cmsDeleteTransform(x);
    state.SetItemsProcessed(state.iterations() * int64_t(s.dots_w) * s.dots_h);
}

void BM_LittleCmsLineDrawingRows(benchmark::State& state) { run_lcms(state, line_drawing_row); }
void BM_LittleCmsFittedDrawingRows(benchmark::State& state) { run_lcms(state, dense_drawing_row); }
void BM_LittleCmsPhotoRows(benchmark::State& state) { run_lcms(state, nullptr); }

// ---------------------------------------------------------------------------
// The table of figures. The console reporter prints every run as usual; this
// one also keeps, for each benchmark, its repetitions' wall times (ms), CPU
// seconds and peak memory per dense raster, or their aggregates when only
// those are reported.
struct Measure {
    double wall = 0, cpu = 0, peak = 0;
};

struct Series {
    std::vector<Measure> runs;
    std::map<std::string, Measure> aggregates;  // by aggregate name: mean, median, stddev, ...

    // The median and the coefficient of variation of one quantity.
    std::pair<double, double> stats(double Measure::*field) const {
        if (!runs.empty()) {
            std::vector<double> v;
            for (const Measure& m : runs) v.push_back(m.*field);
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
            double mean = 0, square = 0;
            for (double x : v) mean += x / double(n);
            for (double x : v) square += (x - mean) * (x - mean);
            const double sd = n > 1 ? std::sqrt(square / double(n - 1)) : 0;
            return {median, mean > 0 ? sd / mean : 0};
        }
        const auto at = [&](const char* name) {
            const auto it = aggregates.find(name);
            return it == aggregates.end() ? 0.0 : it->second.*field;
        };
        const double mean = at("mean");
        return {at("median"), mean > 0 ? at("stddev") / mean : 0};
    }
};

class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const auto counter = [&](const char* name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second);
            };
            const Measure m{run.GetAdjustedRealTime(), counter("cpu_s"), counter("peak_per_dense")};
            Series& series = m_series[run.run_name.function_name];
            if (run.run_type == Run::RT_Aggregate)
                series.aggregates[run.aggregate_name] = m;
            else
                series.runs.push_back(m);
        }
    }

    // One line a figure: the measure's median and spread, the reference's,
    // their ratio and the bar it is held to.
    void print_figures() const {
        struct Figure {
            const char* what;
            const char* measured;
            const char* reference;  // null: the figure is a ratio already (peak memory per dense raster)
            double Measure::*field;
            double bar;
        };
        const Figure figures[] = {
            {"wall all cores / LCMS one core: photo", "BM_JobPhotoPngAt2x", "BM_LittleCmsPhotoRows", &Measure::wall, 0.5},
            {"wall all cores / LCMS one core: line drawing", "BM_JobLineDrawingPng", "BM_LittleCmsLineDrawingRows",
             &Measure::wall, 0.5},
            {"wall all cores / LCMS one core: fitted drawing", "BM_JobFittedDrawingPng", "BM_LittleCmsFittedDrawingRows",
             &Measure::wall, 0.5},
            {"wall all cores / LCMS one core: test sheet", "BM_JobTestSheet", "BM_LittleCmsLineDrawingRows",
             &Measure::wall, 0.3},
            {"CPU one thread / LCMS CPU: photo", "BM_JobPhotoPngAt2xOneThread", "BM_LittleCmsPhotoRows", &Measure::cpu,
             1.2},
            {"CPU one thread / LCMS CPU: line drawing", "BM_JobLineDrawingPngOneThread", "BM_LittleCmsLineDrawingRows",
             &Measure::cpu, 1.2},
            {"CPU one thread / LCMS CPU: fitted drawing", "BM_JobFittedDrawingPngOneThread",
             "BM_LittleCmsFittedDrawingRows", &Measure::cpu, 1.2},
            {"CPU one thread / LCMS CPU: test sheet", "BM_JobTestSheetOneThread", "BM_LittleCmsLineDrawingRows",
             &Measure::cpu, 1.2},
            {"peak memory / dense raster: line drawing", "BM_JobLineDrawingPng", nullptr, &Measure::peak, 0.5},
            {"peak memory / dense raster: photo", "BM_JobPhotoPngAt2x", nullptr, &Measure::peak, 1.1},
        };
        std::printf("\n%-46s %22s %22s %7s %6s\n", "figure (ratio of medians)", "measured (cv)", "reference (cv)", "ratio",
                    "bar");
        for (const Figure& f : figures) {
            const auto measured = m_series.find(f.measured);
            const auto reference = f.reference ? m_series.find(f.reference) : m_series.end();
            if (measured == m_series.end() || (f.reference && reference == m_series.end())) {
                std::printf("%-46s %22s\n", f.what, "not run");
                continue;
            }
            const auto [value, value_cv] = measured->second.stats(f.field);
            char left[64], right[64];
            std::snprintf(left, sizeof left, "%.3f (%.1f%%)", value, 100 * value_cv);
            double ratio = value;
            if (f.reference) {
                const auto [base, base_cv] = reference->second.stats(f.field);
                std::snprintf(right, sizeof right, "%.3f (%.1f%%)", base, 100 * base_cv);
                ratio = base > 0 ? value / base : 0;
            } else {
                std::snprintf(right, sizeof right, "dense raster");
            }
            std::printf("%-46s %22s %22s %7.3f %s%5.2f %s\n", f.what, left, right, ratio, "<=", f.bar,
                        ratio <= f.bar ? "met" : "NOT MET");
        }
        std::printf("(wall in ms, CPU in s; the sheet: %s)\n", sheet_size().media);
    }

private:
    std::map<std::string, Series> m_series;
};

}  // namespace

BENCHMARK(BM_JobTestSheet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobLineDrawingPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LittleCmsLineDrawingRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobFittedDrawingPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LittleCmsFittedDrawingRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_JobPhotoPngAt2x)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LittleCmsPhotoRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
int main(int argc, char** argv) {
    // The one-thread plots only measure the same path again: the quick run
    // (ZR_BENCH_QUICK, CI's) leaves them out.
    if (!std::getenv("ZR_BENCH_QUICK")) {
        const std::pair<const char*, void (*)(benchmark::State&)> one_thread[] = {
            {"BM_JobTestSheetOneThread", BM_JobTestSheetOneThread},
            {"BM_JobLineDrawingPngOneThread", BM_JobLineDrawingPngOneThread},
            {"BM_JobFittedDrawingPngOneThread", BM_JobFittedDrawingPngOneThread},
            {"BM_JobPhotoPngAt2xOneThread", BM_JobPhotoPngAt2xOneThread}};
        for (const auto& [name, function] : one_thread)
            benchmark::RegisterBenchmark(name, function)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_figures();
    benchmark::Shutdown();
    return 0;
}
