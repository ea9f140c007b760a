// Drawing speed inside the real plug-in, each beside a reference measured in
// the same run on the same bytes:
//   - a 32-bit RGB image into a 32-bit page (action 97) and 8-bit indices into
//     an 8-bit page (action 101), beside memcpy of the image's bytes;
//   - an RGB PNG image placed at 1:1 and at twice its size as zplot places
//     it (resampler, image source, strips pasted into the page), beside the
//     same memcpy;
//   - thin CAD lines as triangle strips (action 13 through the renderer's
//     polygon fill), beside writing the same lines' pixels one by one
//     through the imaging context.
// Run pinned, interleaved and repeated, and read the medians:
//   taskset -c 3 bench_drawing --benchmark_repetitions=9
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "counted_rows.h"
#include "device_session.h"
#include "loaded_driver.h"
#include "png_io.h"
#include "raster.h"
#include "sheet_images.h"
#include "test_sheet.h"

namespace {

int discard_box(void*, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

// A device with its page raster on an A1 sheet at 600 dots per inch.
struct Sheet {
    explicit Sheet(int res_color_mem) {
        ZR_SetMessageSink(discard_box, nullptr);
        const std::string plugin =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tvpde10_10.zdi").string();
        std::string error;
        PlotterSettings given;
        const std::string lines[] = {"res_color_mem = " + std::to_string(res_color_mem), "resolution = 1",
                                     "media_size = ISO_A1_(594.00_x_841.00_MM)"};
        for (const std::string& line : lines)
            if (!parse_setting_line(line, given, error)) throw std::runtime_error(error);
        if (!driver.open(plugin, error) || !driver.configure("", given, error) ||
            !session.open(driver.module(), driver.definition(), driver.handler(), error) ||
            !session.make_page_raster(error))
            throw std::runtime_error(error);
        d = static_cast<RASTER_Driver*>(session.base());
        info = sheet_info_of(session);
    }
    LoadedDriver driver;
    DeviceSession session;
    RASTER_Driver* d = nullptr;
    SheetInfo info;
};

Sheet& sheet(int res_color_mem) {
    static std::unique_ptr<Sheet> sheets[4];
    if (!sheets[res_color_mem]) sheets[res_color_mem] = std::make_unique<Sheet>(res_color_mem);
    return *sheets[res_color_mem];
}

constexpr int kWidth = 4096, kHeight = 1024;  // one image: 4 Mpixels

std::vector<uint8_t> noise(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    std::mt19937 rng(7);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

void report(benchmark::State& state, int64_t pixels, int64_t bytes) {
    state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

void BM_RGB32ImageAction(benchmark::State& state) {
    Sheet& s = sheet(1);
    const std::vector<uint8_t> image = noise(size_t(kWidth) * kHeight * 4);
    const ZT_DCI_Point first{100, s.info.height - 100, 0}, second{100 + kWidth - 1, s.info.height - 100 - kHeight + 1, 0};
    for (auto _ : state) {
        ZR_Draw_RGB32_Image(s.d, ZT_Rendition(), first, second, kWidth * 4, image.data());
        benchmark::ClobberMemory();
    }
    report(state, int64_t(kWidth) * kHeight, int64_t(kWidth) * kHeight * 4);
}

void BM_Index8ImageAction(benchmark::State& state) {
    Sheet& s = sheet(0);
    const std::vector<uint8_t> image = noise(size_t(kWidth) * kHeight);
    const ZT_DCI_Point first{100, s.info.height - 100, 0}, second{100 + kWidth - 1, s.info.height - 100 - kHeight + 1, 0};
    for (auto _ : state) {
        ZR_Draw_Index8_Image(s.d, ZT_Rendition(), first, second, kWidth, image.data());
        benchmark::ClobberMemory();
    }
    report(state, int64_t(kWidth) * kHeight, int64_t(kWidth) * kHeight);
}

// An RGB PNG image (decoded) placed as zplot places it: rows made by the
// resampler (at 1:1 the PNG rows themselves; grown, each from the two
// source rows and columns around it), counted for the progress bar, handed
// to the device strip by strip through the image source, converted into the
// page. Drawn once before the clock starts, so the page's tiles are there.
// Grown or not, the page takes the same 4 Mpixels.
void place_rgb_png(benchmark::State& state, int factor) {
    Sheet& s = sheet(1);
    DecodedPng png;
    png.kind = PngKind::Rgb;
    png.width = uint32_t(kWidth / factor);
    png.height = uint32_t(kHeight / factor);
    png.stride = size_t(png.width) * 3;
    png.pixels = noise(png.stride * png.height);
    const int left = 100, top = s.info.height - 100;
    {
        ScaledPngRows rows(png, kWidth, kHeight);
        draw_image(s.d, s.info, rows, left, top);
    }
    double taken = 0;
    for (auto _ : state) {
        ScaledPngRows scaled(png, kWidth, kHeight);
        CountedRows rows(scaled, [&](double rows_taken) { taken += rows_taken; });
        const DrawnImage drawn = draw_image(s.d, s.info, rows, left, top);
        if (!drawn.through_strips) state.SkipWithError("the image did not go through an image source");
        benchmark::DoNotOptimize(taken);
        benchmark::ClobberMemory();
    }
    report(state, int64_t(kWidth) * kHeight, int64_t(kWidth) * kHeight * 4);
}

void BM_PlaceRgbPngAtOneToOne(benchmark::State& state) { place_rgb_png(state, 1); }
void BM_PlaceRgbPngAtTwice(benchmark::State& state) { place_rgb_png(state, 2); }

// The reference: the image's bytes copied row by row into a page-sized buffer.
void BM_MemcpyOfTheImageBytes(benchmark::State& state) {
    const int bytes_per_pixel = int(state.range(0));
    const std::vector<uint8_t> image = noise(size_t(kWidth) * kHeight * bytes_per_pixel);
    std::vector<uint8_t> page(size_t(kWidth + 200) * (kHeight + 200) * bytes_per_pixel, 1);
    const size_t row = size_t(kWidth) * bytes_per_pixel, page_row = size_t(kWidth + 200) * bytes_per_pixel;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) std::memcpy(&page[(y + 100) * page_row + 100 * bytes_per_pixel], &image[y * row], row);
        benchmark::ClobberMemory();
    }
    report(state, int64_t(kWidth) * kHeight, int64_t(kWidth) * kHeight * bytes_per_pixel);
}

// Thin CAD lines: 2000 one-dot lines 50 to 1500 dots long at every angle.
struct Line {
    double x0, y0, x1, y1;
};
const std::vector<Line>& cad_lines(const SheetInfo& info) {
    static std::vector<Line> lines;
    if (!lines.empty()) return lines;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> at_x(2000, info.width - 2000), at_y(2000, info.height - 2000),
        angle(0, 2 * M_PI), length(50, 1500);
    for (int i = 0; i < 2000; ++i) {
        const double x = at_x(rng), y = at_y(rng), a = angle(rng), l = length(rng);
        lines.push_back({x, y, x + l * std::cos(a), y + l * std::sin(a)});
    }
    return lines;
}

int64_t line_pixels(const std::vector<Line>& lines) {
    int64_t n = 0;
    for (const Line& l : lines) n += int64_t(std::max(std::fabs(l.x1 - l.x0), std::fabs(l.y1 - l.y0))) + 1;
    return n;
}

// Both ways time the drawing into tiles that are there already: the lines
// are drawn once (in grey) before the clock starts, so neither pays for the
// page's first allocation of their tiles.
void warm_up_tiles(Sheet& s, const std::vector<Line>& lines) {
    const ZT_Rendition grey = rendition_for(s.info, 0x808080);
    for (const Line& l : lines) draw_line(s.d, grey, s.info, l.x0, l.y0, l.x1, l.y1, 1.0);
}

void BM_ThinLinesAsTriangleStrips(benchmark::State& state) {
    Sheet& s = sheet(1);
    const std::vector<Line>& lines = cad_lines(s.info);
    const ZT_Rendition r = rendition_for(s.info, 0x000000);
    warm_up_tiles(s, lines);
    for (auto _ : state) {
        for (const Line& l : lines) draw_line(s.d, r, s.info, l.x0, l.y0, l.x1, l.y1, 1.0);
        benchmark::ClobberMemory();
    }
    state.counters["strips/s"] = benchmark::Counter(double(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels/s"] = benchmark::Counter(double(line_pixels(lines)), benchmark::Counter::kIsIterationInvariantRate);
}

// The reference: the same lines' pixels (one a step along the longer axis)
// written one by one through the page's imaging context.
void BM_ThinLinesPixelByPixel(benchmark::State& state) {
    Sheet& s = sheet(1);
    const std::vector<Line>& lines = cad_lines(s.info);
    Kepra::ImageContext& ctx = *s.d->m_raster.context();
    const int64_t H = s.d->m_raster_height;
    warm_up_tiles(s, lines);
    for (auto _ : state) {
        for (const Line& l : lines) {
            const int64_t n = int64_t(std::max(std::fabs(l.x1 - l.x0), std::fabs(l.y1 - l.y0)));
            const double dx = (l.x1 - l.x0) / double(n ? n : 1), dy = (l.y1 - l.y0) / double(n ? n : 1);
            for (int64_t i = 0; i <= n; ++i)
                ctx.put32(std::llround(l.x0 + dx * double(i)), H - std::llround(l.y0 + dy * double(i)), 0x00FFFFFF);
        }
        benchmark::ClobberMemory();
    }
    state.counters["strips/s"] = benchmark::Counter(double(lines.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pixels/s"] = benchmark::Counter(double(line_pixels(lines)), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_RGB32ImageAction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfTheImageBytes)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceRgbPngAtOneToOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceRgbPngAtTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Index8ImageAction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOfTheImageBytes)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinLinesAsTriangleStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThinLinesPixelByPixel)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
