// Grey-toning preprocessor: luminance through a chain of one-dimensional
// tables built once at creation, written as grey or tinted RGB.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "bytes.h"
#include "xvq.h"

using xvq_detail::convert_row3;
using xvq_detail::load_sample;
using xvq_detail::store_sample;

namespace {

struct Lut {
    uint16_t* entries;  // null: stage off
    uint16_t count;
    uint16_t levels;
};

enum Stage { kBrightness, kContrast, kHighlight, kShadow, kGamma, kTintR, kTintG, kTintB, kStages };

struct PreprocObject {
    uint32_t flags;
    int8_t tint_x, tint_y, reserved, contrast, brightness, highlight, shadow;
    uint8_t channels;
    uint32_t format;
    Lut luts[kStages];
    uint8_t reader, step, writer;  // installed row routines (format-derived codes)
    uint16_t lum, grey, red, green, blue;
    uint32_t cache_valid;
    uint16_t cache_lum;
};

constexpr uint32_t kHeader = sizeof(PreprocObject);

inline PreprocObject* object_of(void* block) {
    auto a = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<PreprocObject*>((a + 7) & ~uintptr_t(7));
}

// Natural cubic spline through up to five knots.
struct Spline {
    int n;
    double x[5], y[5], h[5], s[5], m[5];

    Spline(int count, const double* xs, const double* ys) : n(count) {
        for (int i = 0; i < n; ++i) { x[i] = xs[i]; y[i] = ys[i]; m[i] = 0; }
        for (int i = 0; i + 1 < n; ++i) { h[i] = x[i + 1] - x[i]; s[i] = (y[i + 1] - y[i]) / h[i]; }
        // Tridiagonal system for m[1..n-2], m[0] = m[n-1] = 0.
        double diag[5], rhs[5];
        for (int i = 1; i + 1 < n; ++i) {
            diag[i] = 2 * (x[i + 1] - x[i - 1]);
            rhs[i] = s[i] - s[i - 1];
        }
        for (int i = 2; i + 1 < n; ++i) {
            double f = h[i - 1] / diag[i - 1];
            diag[i] -= f * h[i - 1];
            rhs[i] -= f * rhs[i - 1];
        }
        for (int i = n - 2; i >= 1; --i) m[i] = (rhs[i] - h[i] * m[i + 1]) / diag[i];
    }

    double operator()(double v) const {
        int lo = 0, hi = n;  // smallest j with x[j] >= v, or n
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (x[mid] >= v) hi = mid; else lo = mid + 1;
        }
        int j = lo == n ? n - 1 : lo;
        int k = j == 0 ? 0 : j - 1;
        double d = v - x[k];
        return y[k] + d * (s[k] - h[k] * (2 * m[k] + m[k + 1]) + d * (3 * m[k] + d * (m[k + 1] - m[k]) / h[k]));
    }
};

template <class Curve>
void fill(uint16_t* e, uint32_t n, Curve curve) {
    const double top = double(n - 1);
    for (uint32_t i = 0; i < n; ++i) {
        double y = curve(double(i) / top);
        double v = std::trunc(y * top + 0.5);
        e[i] = uint16_t(v < 0 ? 0 : v > top ? top : v);
    }
}

void tint_colour(int tx, int ty, double rgb[3]) {
    double u = 0.055 * tx - 1.5;
    double v = tx > 0 ? 0.5 - ty * 0.0625 : (u + 4.9375) * 0.14545454545454545 - ty * 0.0625;
    const double L = 53.2, a = v - 0.5, b = u + 1.5;
    const double f = (L + 16) * 0.008620689655172414, p = 0.1284191601386927;
    double X = 34.481 - 4.3103 * L < a ? std::pow(f + 0.002 * a, 3) : (0.002 * a + 0.008620689655172414 * L) * p;
    X *= 0.9504;
    double Y = L > 8 ? f * f * f : L * 0.0011070519207350825;
    double Z = 1.7241 * L - 13.79235 > b ? std::pow(f - 0.005 * b, 3) : (0.008620689655172414 * L - 0.005 * b) * p;
    Z *= 1.0889;
    double c[3] = {3.241 * X - 1.5374 * Y - 0.4989 * Z, -0.9692 * X + 1.876 * Y + 0.0416 * Z,
                   0.0556 * X - 0.204 * Y + 1.057 * Z};
    for (int i = 0; i < 3; ++i)
        rgb[i] = c[i] <= 0.00304 ? 12.92 * c[i] : 1.055 * std::pow(c[i], 0.4166666666666667) - 0.055;
}

void fill_stage(int stage, uint16_t* e, uint32_t n, const xvq2_preproc_params& p, const double tint[3]) {
    switch (stage) {
        case kBrightness: {
            double g = 1 + 0.02 * std::abs(p.brightness);
            if (p.brightness > 0) g = 1 / g;
            fill(e, n, [g](double x) { return std::pow(x, g); });
            break;
        }
        case kContrast: {
            double g = 1 + 0.02 * std::abs(p.contrast);
            if (p.contrast < 0) g = 1 / g;
            fill(e, n, [g](double x) {
                return x <= 0.5 ? 0.5 * std::pow(2 * x, g) : 1 - 0.5 * std::pow(2 * (1 - x), g);
            });
            break;
        }
        case kHighlight: {
            double d = p.highlight * 0.03333333333333333 * 0.0625;
            const double xs[5] = {0, 0.5, 0.75, 0.875, 1}, ys[5] = {0, 0.5, 0.75, 0.875 + d, 1};
            Spline sp(5, xs, ys);
            fill(e, n, [&sp](double x) { return x > 0.75 ? sp(x) : x; });
            break;
        }
        case kShadow: {
            double d = p.shadow * 0.03333333333333333 * 0.0625;
            const double xs[5] = {0, 0.125, 0.25, 0.5, 1}, ys[5] = {0, 0.125 + d, 0.25, 0.5, 1};
            Spline sp(5, xs, ys);
            fill(e, n, [&sp](double x) { return x < 0.25 ? sp(x) : x; });
            break;
        }
        case kGamma: {
            const uint16_t* g = p.gamma->grey;
            const double c = 1.5259021896696422e-05;
            fill(e, n, [g, c](double x) {
                double t = x * 4095;
                int j = int(std::trunc(t));
                if (j > 4095) j = 4095;
                int j1 = j + 1 > 4095 ? 4095 : j + 1;
                return g[j] * c + (g[j1] * c - g[j] * c) * (t - j);
            });
            break;
        }
        default: {
            const double xs[3] = {0, 0.5, 1}, ys[3] = {0, tint[stage - kTintR], 1};
            Spline sp(3, xs, ys);
            fill(e, n, [&sp](double x) { return sp(x); });
            break;
        }
    }
}

bool in_range(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Pixel layout of a format: stride in samples, positions of R, G, B, grey output.
struct Format {
    int stride;
    int r, g, b;
    bool grey;
};

Format format_of(uint32_t f) {
    switch (f) {
        case 1: return {3, 2, 1, 0, false};
        case 2: return {4, 2, 1, 0, false};
        case 3: return {4, 1, 2, 3, false};
        case 10: return {3, 0, 1, 2, true};
        case 11: return {3, 2, 1, 0, true};
        case 12: return {4, 2, 1, 0, true};
        case 13: return {4, 1, 2, 3, true};
        default: return {3, 0, 1, 2, false};
    }
}


template <bool P14, bool Out16>
inline uint32_t out_scale(uint32_t v) {
    if constexpr (Out16) return (P14 ? ((v << 2) | (v >> 12)) : ((v << 6) | (v >> 4))) & 0xFFFF;
    else return P14 ? v >> 6 : v >> 2;
}

template <bool In16, bool P14, bool Out16>
void run(PreprocObject* o, const uint8_t* src, uint32_t count, uint8_t* dst) {
    const Format F = format_of(o->format);
    constexpr int IB = In16 ? 2 : 1, OB = Out16 ? 2 : 1;
    constexpr unsigned shift = In16 ? (P14 ? 16 : 20) : (P14 ? 8 : 12);
    constexpr uint32_t N = P14 ? 16384 : 1024;
    const bool grey = F.grey;
    const int istride = F.stride * IB;
    const int ostride = grey ? OB : F.stride * OB;
    const uint32_t inv = (grey && (o->flags & XVQ_FLAG_INVERT)) ? (Out16 ? 0xFFFFu : 0xFFu) : 0u;
    const uint16_t* chain[5];
    int links = 0;
    for (int s = kBrightness; s <= kGamma; ++s)
        if (o->luts[s].entries) chain[links++] = o->luts[s].entries;
    const uint16_t* tint[3] = {o->luts[kTintR].entries, o->luts[kTintG].entries, o->luts[kTintB].entries};

    auto compute = [&](uint32_t L, uint32_t out[3]) {
        uint32_t v = L;
        for (int i = 0; i < links; ++i) v = chain[i][v];
        if (grey) {
            out[0] = out_scale<P14, Out16>(v) ^ inv;
        } else {
            for (int c = 0; c < 3; ++c) out[c] = out_scale<P14, Out16>(tint[c] ? tint[c][v] : v);
        }
    };
    // Runs `pixel(s, d)` over the row; 8-bit pixels of three samples go
    // through convert_row3, which copies runs of equal pixels.
    auto each = [&](auto pixel) {
        if constexpr (!In16) {
            if (F.stride == 3) {
                // A stretch of pixels; the pixel routine's values are copied
                // to locals, which the stores to the row cannot reach.
                auto stretch = [pixel](auto os) {
                    return [pixel](const uint8_t* s, uint32_t n, uint8_t* d) {
                        auto one = pixel;
                        for (size_t i = 0; i < n; ++i) one(s + 3 * i, d + decltype(os)::value * i);
                    };
                };
                if (grey) convert_row3<OB>(src, count, dst, stretch(std::integral_constant<int, OB>()));
                else convert_row3<3 * OB>(src, count, dst, stretch(std::integral_constant<int, 3 * OB>()));
                return;
            }
        }
        auto one = pixel;
        const uint8_t* s = src;
        uint8_t* d = dst;
        for (uint32_t i = 0; i < count; ++i, s += istride, d += ostride) one(s, d);
    };
    const int pr = F.r, pg = F.g, pb = F.b;
    auto luminance = [pr, pg, pb](const uint8_t* s) {
        return (4915 * load_sample<In16>(s, pr) + 9831 * load_sample<In16>(s, pg) + 1638 * load_sample<In16>(s, pb)) >> shift;
    };
    // The luminance of the last pixel, read before the row is converted (it
    // may be converted in place): the cache keeps it for the next call.
    uint32_t L = o->cache_valid ? o->cache_lum : 0xFFFFFFFFu;
    const uint32_t last = count ? luminance(src + size_t(count - 1) * istride) : L;
    // Long rows: the whole chain folded into one table of written samples.
    constexpr uint32_t kFoldMin = P14 ? 65536 : 2048;
    static_assert(N <= 16384);
    if (!In16 && !P14 && count >= kFoldMin) {
        // 8-bit input at 10-bit precision: luminance below 1021.
        uint32_t fold[1024][3];
        for (uint32_t k = 0; k < 1024; ++k) compute(k, fold[k]);
        if (grey && !Out16) {
            uint8_t fold8[1024];
            for (uint32_t k = 0; k < 1024; ++k) fold8[k] = uint8_t(fold[k][0]);
            each([&fold8, luminance](const uint8_t* s, uint8_t* d) { d[0] = fold8[luminance(s)]; });
        } else if (grey) {
            each([&fold, luminance](const uint8_t* s, uint8_t* d) { store_sample<Out16>(d, 0, fold[luminance(s)][0]); });
        } else {
            each([&fold, luminance, pr, pg, pb](const uint8_t* s, uint8_t* d) {
                const uint32_t* r = fold[luminance(s)];
                store_sample<Out16>(d, pr, r[0]);
                store_sample<Out16>(d, pg, r[1]);
                store_sample<Out16>(d, pb, r[2]);
            });
        }
    } else if (grey && !Out16 && !In16 && links <= 1) {
        // Grey output through at most one table: no cache needed, the lookup
        // costs less than the comparison would.
        const uint16_t* t = links ? chain[0] : nullptr;
        each([t, inv, luminance](const uint8_t* s, uint8_t* d) {
            const uint32_t lum = luminance(s);
            d[0] = uint8_t(out_scale<P14, false>(t ? t[lum] : lum) ^ inv);
        });
    } else {
        // A pixel whose luminance equals the last one computed keeps its results.
        uint32_t res[3] = {0, 0, 0};
        if (o->cache_valid) compute(L, res);
        each([&](const uint8_t* s, uint8_t* d) {
            const uint32_t lum = luminance(s);
            if (lum != L) {
                compute(lum, res);
                L = lum;
            }
            if (grey) store_sample<Out16>(d, 0, res[0]);
            else { store_sample<Out16>(d, pr, res[0]); store_sample<Out16>(d, pg, res[1]); store_sample<Out16>(d, pb, res[2]); }
        });
    }
    if (count) {
        o->cache_valid = 1;
        o->cache_lum = uint16_t(last);
    }
}

}  // namespace

uint32_t xvq2_create_preproc(xvq2_preproc_params p) {
    if (!in_range(p.tint_x, -100, 100) || !in_range(p.tint_y, -40, 40) || !in_range(p.contrast, -30, 30) ||
        !in_range(p.brightness, -30, 30) || !in_range(p.highlight, -30, 30) || !in_range(p.shadow, -30, 30))
        return 0;
    const uint32_t flags = p.flags & ~uint32_t(XVQ_FLAG_COMBINED);
    const uint32_t N = (flags & XVQ_FLAG_PREC14) ? 16384 : 1024;
    bool on[kStages] = {};
    on[kBrightness] = p.brightness != 0;
    on[kContrast] = p.contrast != 0;
    on[kHighlight] = p.highlight != 0;
    on[kShadow] = p.shadow != 0;
    on[kGamma] = p.gamma && p.gamma->grey;
    on[kTintR] = on[kTintG] = on[kTintB] = p.tint_x != 0 || p.tint_y != 0;
    uint32_t k = 0;
    for (bool b : on) k += b;
    const uint32_t size = kHeader + 7 + k * (2 * N + 7);
    if (!p.block) return size;

    std::memset(p.block, 0, size);
    PreprocObject* o = object_of(p.block);
    o->flags = flags;
    o->tint_x = p.tint_x; o->tint_y = p.tint_y; o->reserved = p.reserved;
    o->contrast = p.contrast; o->brightness = p.brightness; o->highlight = p.highlight; o->shadow = p.shadow;
    o->channels = 3;
    o->format = 0;
    o->cache_valid = 0;
    double tint[3] = {0, 0, 0};
    if (on[kTintR]) tint_colour(p.tint_x, p.tint_y, tint);
    auto* cursor = reinterpret_cast<uint8_t*>(o) + kHeader;
    for (int s = 0; s < kStages; ++s) {
        if (!on[s]) continue;
        auto a = reinterpret_cast<uintptr_t>(cursor);
        cursor += ((a + 7) & ~uintptr_t(7)) - a;
        o->luts[s] = {reinterpret_cast<uint16_t*>(cursor), uint16_t(N), uint16_t(N)};
        cursor += 2 * N;
        fill_stage(s, o->luts[s].entries, N, p, tint);
    }
    if (uint64_t(cursor - static_cast<uint8_t*>(p.block)) > size) return 0;
    xvq2_set_preproc_format(p.block, 0);
    return size;
}

void* xvq2_set_preproc_format(void* object, uint32_t format) {
    if (!object) return object;
    PreprocObject* o = object_of(object);
    o->format = format;
    o->cache_valid = 0;
    o->channels = (format >= 10 && format <= 13) ? 1 : 3;
    o->reader = uint8_t(format_of(format).stride);
    o->step = o->writer = o->channels;
    return object;
}

int xvq2_xform_preproc(void* object, const void* src, uint32_t count, void* dst) {
    if (!object) return 0;
    PreprocObject* o = object_of(object);
    auto s = static_cast<const uint8_t*>(src);
    auto d = static_cast<uint8_t*>(dst);
    const uint32_t f = o->flags;
    const bool in16 = f & XVQ_FLAG_IN16, out16 = f & XVQ_FLAG_OUT16, p14 = f & XVQ_FLAG_PREC14;
    if (in16) {
        if (p14) out16 ? run<true, true, true>(o, s, count, d) : run<true, true, false>(o, s, count, d);
        else out16 ? run<true, false, true>(o, s, count, d) : run<true, false, false>(o, s, count, d);
    } else {
        if (p14) out16 ? run<false, true, true>(o, s, count, d) : run<false, true, false>(o, s, count, d);
        else out16 ? run<false, false, true>(o, s, count, d) : run<false, false, false>(o, s, count, d);
    }
    return 1;
}

void xvq2_delete_preproc(void*) {}
