// Row conversion speed: csc1 (8/8/8 and 8/14/8, 17 and 33 nodes) on a 44-inch
// row at 600 dpi, beside the same table as a Little CMS device link and a
// memcpy of the same bytes; the two preprocessors on the same rows. Rows:
// random, a noisy gradient, an ideal CAD row (paper and flat ink) and a row
// of a scaled drawing whose line edges are anti-aliased.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "csc1_writer.h"
#include "lcms_link.h"
#include "sample_colour_tables.h"
#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kPixels = 26400;  // 44 inches at 600 dpi

enum Input { kRandom = 0, kGradient = 1, kCad = 2, kScaledDrawing = 3 };

// A row of a CAD drawing as a scaled page holds it: lines one to four dots
// wide in black and three colours at several angles, drawn at four times the
// resolution and averaged down, so that every edge is a ramp of greys or
// tints (on ideal rows every pixel is paper or full ink).
void scaled_drawing_row(uint8_t* row) {
    struct Family {
        double dx, dy, period, width;  // lines dx * x + dy * y = k * period, `width` dots wide
        uint8_t ink[3];
    };
    static const Family kLines[] = {{1.0, 0.0, 613, 1.3, {0, 0, 0}},      {0.6, 0.8, 457, 2.1, {0, 0, 0}},
                                    {0.96, -0.28, 881, 1.0, {255, 0, 0}}, {0.28, 0.96, 331, 3.7, {0, 0, 255}},
                                    {0.8, -0.6, 1201, 1.6, {0, 128, 0}}};
    const double y = 1234.5;
    for (uint32_t x = 0; x < kPixels; ++x) {
        double c[3] = {255, 255, 255};
        for (const Family& f : kLines) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double d = std::fmod(f.dx * (x + (sx + 0.5) / 4) + f.dy * (y + (sy + 0.5) / 4) + 1e6, f.period);
                    inside += d < f.width;
                }
            for (int k = 0; k < 3; ++k) c[k] += (f.ink[k] - c[k]) * inside / 16.0;
        }
        for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + size_t(k)] = uint8_t(c[k] + 0.5);
    }
}

Bytes make_row(int kind) {
    Bytes row(size_t(kPixels) * 3);
    if (kind == kScaledDrawing) {
        scaled_drawing_row(row.data());
        return row;
    }
    std::mt19937 rng(42);
    for (uint32_t x = 0; x < kPixels; ++x) {
        uint8_t* p = &row[size_t(x) * 3];
        switch (kind) {
            case kRandom:
                for (int c = 0; c < 3; ++c) p[c] = uint8_t(rng());
                break;
            case kGradient: {
                auto noisy = [&](int v) { v += int(rng() % 7) - 3; return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                p[0] = noisy(int(x * 255 / kPixels));
                p[1] = noisy(128);
                p[2] = noisy(255 - int(x * 255 / kPixels));
                break;
            }
            default: {
                // A CAD sheet: white paper crossed by a few flat-coloured lines.
                static const uint8_t colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 128, 0}};
                const uint32_t period = 997, at = x % period;
                if (at < 6) std::memcpy(p, colours[(x / period) % 4], 3);
                else if (at > 500 && at < 540) std::memcpy(p, colours[(x / period + 1) % 4], 3);
                else p[0] = p[1] = p[2] = 255;
            }
        }
    }
    return row;
}

const Bytes& row_of(int kind) {
    static std::map<int, Bytes> rows;
    auto it = rows.find(kind);
    if (it == rows.end()) it = rows.emplace(kind, make_row(kind)).first;
    return it->second;
}

// The benchmark tables: the sample database's saturation (17 nodes) and
// colorimetric (33 nodes) renderings, sampled at their grid points and stored
// as 8-bit nodes, so that Little CMS gets exactly the same grid.
struct BenchTable {
    Bytes bytes;                      // csc1 table
    std::vector<uint16_t> grid16;     // the same nodes widened to 16 bits
};

const BenchTable& table_of(int n) {
    static std::map<int, BenchTable> made;
    auto it = made.find(n);
    if (it != made.end()) return it->second;
    zr::SampleTableKey key;
    Bytes blob = zr::sample_colour_blob("csc1", key);
    const char* name = n == 17 ? "h_srgb_sat" : "h_srgb_col";
    xvq_buffer in{uint32_t(blob.size()), blob.data()}, r{0, nullptr};
    if (xvq_extract_table(&in, &r, name) != 1) throw std::runtime_error("no sample table");
    Bytes t(r.size);
    r.data = t.data();
    xvq_extract_table(&in, &r, name);
    uint32_t size = xvq2_create_csc1({uint32_t(t.size()), t.data(), 0, nullptr});
    std::vector<uint64_t> mem(size / 8 + 1);
    xvq2_create_csc1({uint32_t(t.size()), t.data(), 0, mem.data()});
    zr::Csc1Table out;
    out.n = n;
    out.storage = 3;
    for (auto& a : out.axes) a = zr::csc1_even_axis(n);
    BenchTable bt;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                uint8_t px[3] = {uint8_t(out.axes[0][size_t(i)] >> 8), uint8_t(out.axes[1][size_t(j)] >> 8),
                                 uint8_t(out.axes[2][size_t(k)] >> 8)};
                uint8_t v[3];
                xvq2_xform_csc1(mem.data(), px, nullptr, 1, v);
                for (uint8_t c : v) {
                    out.nodes.push_back(c);
                    bt.grid16.push_back(uint16_t(c * 257));
                }
            }
    bt.bytes = zr::write_csc1(out);
    return made.emplace(n, std::move(bt)).first->second;
}

struct Csc1Object {
    std::vector<uint64_t> mem;
    Csc1Object(const Bytes& t, uint32_t flags) {
        uint32_t size = xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, nullptr});
        mem.resize(size / 8 + 1);
        if (xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, mem.data()}) != size)
            throw std::runtime_error("csc1 create");
    }
    void* obj() { return mem.data(); }
};

void BM_csc1(benchmark::State& state) {
    const int n = int(state.range(0)), kind = int(state.range(1));
    const uint32_t flags = uint32_t(state.range(2));
    Csc1Object o(table_of(n).bytes, flags);
    const Bytes& src = row_of(kind);
    Bytes dst(src.size());
    for (auto _ : state) {
        xvq2_xform_csc1(o.obj(), src.data(), nullptr, kPixels, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// The same table as a device link: the same nodes widened to 16 bits on the
// same even grid, run through Little CMS's optimised 8-bit transform.
cmsHTRANSFORM lcms_transform(int n) {
    std::vector<cmsUInt16Number> grid(table_of(n).grid16.begin(), table_of(n).grid16.end());
    return lcms_link_transform(std::move(grid), n, TYPE_RGB_8);
}

void BM_lcms(benchmark::State& state) {
    const int n = int(state.range(0)), kind = int(state.range(1));
    cmsHTRANSFORM x = lcms_transform(n);
    const Bytes& src = row_of(kind);
    Bytes dst(src.size());
    for (auto _ : state) {
        cmsDoTransform(x, src.data(), dst.data(), kPixels);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
    cmsDeleteTransform(x);
}

void BM_memcpy(benchmark::State& state) {
    const Bytes& src = row_of(int(state.range(0)));
    Bytes dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// The device's grey-toning set-up: the user's brightness, grey output (format 10).
void BM_grey_preproc(benchmark::State& state) {
    xvq2_preproc_params p{};
    p.brightness = 5;
    p.flags = uint32_t(state.range(1));
    uint32_t size = xvq2_create_preproc(p);
    std::vector<uint64_t> mem(size / 8 + 1);
    p.block = mem.data();
    xvq2_create_preproc(p);
    xvq2_set_preproc_format(mem.data(), 10);
    const Bytes& src = row_of(int(state.range(0)));
    Bytes dst(src.size());
    for (auto _ : state) {
        xvq2_xform_preproc(mem.data(), src.data(), kPixels, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

// The device's colour-adjust set-up: brightness, and saturation -15 for pale colour.
void BM_colour_preproc(benchmark::State& state) {
    xvq_preproc3_params p{};
    p.brightness = 5;
    p.saturation = int8_t(state.range(1));
    p.flags = uint32_t(state.range(2));
    uint32_t size = xvq_create_preproc3(p);
    std::vector<uint64_t> mem(size / 8 + 1);
    p.block = mem.data();
    xvq_create_preproc3(p);
    const Bytes& src = row_of(int(state.range(0)));
    Bytes dst(src.size());
    for (auto _ : state) {
        xvq_xform_preproc3(mem.data(), src.data(), nullptr, kPixels, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

}  // namespace

// Arguments: nodes, input (0 random, 1 noisy gradient, 2 flat CAD row, 3 a
// row of a scaled drawing with anti-aliased edges), flags (0: 8/8/8, 4: 8/14/8).
BENCHMARK(BM_csc1)->ArgsProduct({{17, 33}, {kRandom, kGradient, kCad, kScaledDrawing}, {0, 4}});
BENCHMARK(BM_lcms)->ArgsProduct({{17, 33}, {kRandom, kGradient, kCad, kScaledDrawing}});
BENCHMARK(BM_memcpy)->Arg(kRandom);
// Arguments: input, flags.
BENCHMARK(BM_grey_preproc)->ArgsProduct({{kRandom, kGradient, kCad, kScaledDrawing}, {0, 4}});
// Arguments: input, saturation, flags.
BENCHMARK(BM_colour_preproc)->ArgsProduct({{kRandom, kGradient, kCad, kScaledDrawing}, {0, -15}, {0}});
BENCHMARK_MAIN();
