// Colour-adjust preprocessor: saturation matrix, then brightness, contrast,
// colour temperature, colour balance and user gamma as per-channel tables,
// optionally folded into three combined tables.
#include <cmath>
#include <cstring>

#include "bytes.h"
#include "xvq.h"

using xvq_detail::convert_row3;
using xvq_detail::load_sample;
using xvq_detail::masked;
using xvq_detail::store_sample;

namespace {

enum Stage { kNone = 0, kSat = 1, kBright = 2, kContrast = 3, kTemp = 4, kBalance = 5, kGreyGamma = 6, kRgbGamma = 7 };

struct Matrix {
    int32_t diagonal;
    int32_t off_diagonal;
};

struct Preproc3Object {
    uint32_t flags;
    uint8_t format;
    uint8_t mode;
    uint8_t first, last;
    uint32_t sw_saturation, sw_brightness, sw_contrast, sw_grey_gamma, sw_temperature, sw_balance, sw_rgb_gamma,
        sw_combined;
    Matrix* matrix;
    uint16_t* brightness;
    uint16_t* contrast;
    uint16_t* temperature[3];
    uint16_t* balance[3];
    uint16_t* grey_gamma;
    uint16_t* gamma[3];
    uint16_t* combined[3];
    // Row routines chosen for the current format and flags (codes).
    uint8_t reader1, reader4, processor, matrix_routine, writer1, writer4;
    // Levels of input, output and internal values; shift of the matrix product
    // and the top value it is clamped to.
    uint32_t in_levels, out_levels, int_levels;
    uint32_t matrix_shift;
    uint32_t matrix_top;
};

// The object is placed at the first 8-byte boundary of the block.
constexpr uint32_t kHeader = sizeof(Preproc3Object) + 7;

inline Preproc3Object* object_of(void* block) {
    auto a = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<Preproc3Object*>((a + 7) & ~uintptr_t(7));
}

bool in_range(int v) { return v >= -30 && v <= 30; }

uint8_t mode_of(uint32_t f) {
    if (f & XVQ_FLAG_IN16) return (f & XVQ_FLAG_OUT16) ? 4 : 3;
    if (f & XVQ_FLAG_OUT16) return 2;
    if (f & (XVQ_FLAG_PREC14 | XVQ_FLAG_COMBINED)) return 1;
    return 0;
}

struct Levels {
    uint32_t in, out, internal;
};
constexpr Levels kModes[5] = {{256, 256, 256}, {256, 256, 16384}, {256, 65536, 16384}, {65536, 256, 16384},
                              {65536, 65536, 16384}};

// Which stages are on and how their tables are sized.
struct Plan {
    bool on[8] = {};
    int first = 0, last = 0;
    Levels lv;
    bool combined = false;
    uint32_t stage_in(int s) const { return s == first ? lv.in : lv.internal; }
    uint32_t stage_out(int s) const { return s == last ? lv.out : lv.internal; }
    uint32_t combined_levels() const { return on[kSat] ? lv.internal : lv.in; }
};

bool plan_of(const xvq_preproc3_params& p, Plan& plan, const xvq_balance*& balance, const xvq_gamma_tables*& gamma) {
    balance = p.balance;
    if (balance && balance->red == 0 && balance->green == 0 && balance->blue == 0) balance = nullptr;
    if (balance && (!in_range(balance->red) || !in_range(balance->green) || !in_range(balance->blue))) return false;
    gamma = p.gamma;
    if (gamma && !gamma->grey && !gamma->red && !gamma->green && !gamma->blue) gamma = nullptr;
    if (!in_range(p.saturation) || !in_range(p.contrast) || !in_range(p.brightness) || !in_range(p.temperature))
        return false;
    plan.on[kSat] = p.saturation != 0;
    plan.on[kBright] = p.brightness != 0;
    plan.on[kContrast] = p.contrast != 0;
    plan.on[kTemp] = p.temperature != 0;
    plan.on[kBalance] = balance != nullptr;
    plan.on[kGreyGamma] = gamma && gamma->grey;
    plan.on[kRgbGamma] = gamma && (gamma->red || gamma->green || gamma->blue);
    for (int s = 1; s <= 7; ++s)
        if (plan.on[s]) { if (!plan.first) plan.first = s; plan.last = s; }
    plan.lv = kModes[mode_of(p.flags)];
    plan.combined = (p.flags & XVQ_FLAG_COMBINED) && plan.last != kSat;
    return true;
}

uint64_t plan_size(const Plan& plan) {
    uint64_t s = kHeader;
    for (int st = 1; st <= 7; ++st) {
        if (!plan.on[st]) continue;
        const uint64_t L = plan.stage_in(st);
        switch (st) {
            case kSat: s += 15; break;
            case kBright: case kContrast: case kGreyGamma: s += 2 * L + 7; break;
            default: s += 3 * 2 * L + 7; break;
        }
    }
    if (plan.combined) s += 3 * 2 * uint64_t(plan.combined_levels()) + 7;
    return s;
}

inline uint16_t clamp_entry(double v, uint32_t top) { return uint16_t(v < 0 ? 0 : v > top ? top : v); }
inline double rnd(double v) { return std::trunc(v + 0.5); }

void fill_brightness(uint16_t* e, uint32_t n, uint32_t M, int a) {
    double g = 1 + 0.02 * std::abs(a);
    if (a < 0) g = 1 / g;
    for (uint32_t i = 0; i < n; ++i)
        e[i] = clamp_entry(M - std::trunc(M * std::pow((n - 1 - i) * (1.0 / (n - 1)), g)), M);
}

void fill_contrast(uint16_t* e, uint32_t n, uint32_t M, int a) {
    double g = 1 + 0.02 * std::abs(a);
    if (a < 0) g = 1 / g;
    const double h = 1.0 / (n - 1);
    for (uint32_t i = 0; i < n; ++i) {
        double v = i < n / 2 ? std::trunc(std::pow(2 * i * h, g) * M * 0.5)
                             : std::trunc(M * (1 - 0.5 * std::pow(2 * (1 - i * h), g)));
        e[i] = clamp_entry(v, M);
    }
}

void locus_rgb(double T, double rgb[3]) {
    double x = T > 7000 ? -2.0064e9 / (T * T * T) + 1.9081e6 / (T * T) + 0.24748e3 / T + 0.23704
                        : -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 0.09911e3 / T + 0.244063;
    double y = 2.87 * x - 3 * x * x - 0.275;
    double X = x / y, Y = 1, Z = (1 - x - y) / y;
    double c[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                   0.0557 * X - 0.204 * Y + 1.057 * Z};
    for (int i = 0; i < 3; ++i)
        rgb[i] = c[i] <= 0.0031308 ? 12.92 * c[i] : 1.055 * std::pow(c[i], 0.4166666666666667) - 0.055;
}

void fill_temperature(uint16_t* t[3], uint32_t n, uint32_t M, int a) {
    double q = a >= 0 ? -1500 : 1500;
    double T = std::trunc(6500.5 + std::abs(a) * q * 0.03333333333333333);
    double at[3], ref[3];
    locus_rgb(T, at);
    locus_rgb(6500, ref);
    const double w = double(M) / (n - 1);
    const uint32_t r0 = (3 * M + 3) / 4;
    for (int c = 0; c < 3; ++c) {
        const double gain = at[c] / ref[c];
        for (uint32_t i = 0; i < n; ++i) {
            double v = i * w, e;
            if (i < 3 * n / 4) e = std::trunc(v * gain);
            else {
                double J = (v - r0) / (double(M) - r0);
                e = std::trunc(v * (gain - J * (gain - 1)));
            }
            t[c][i] = clamp_entry(e, M);
        }
    }
}

inline double bump(double k, double t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return k * (1 - std::exp(-7 * t) - std::exp(-7 * (1 - t)));
}

void fill_balance(uint16_t* e, uint32_t n, uint32_t M, int a) {
    const uint32_t m = n == 256 ? 256 : 1024;
    double k = 0;
    if (a != 0) {
        double d = a * 0.00277296777;
        k = d * (d / bump(d, 0.09));
    }
    const double step = (1.0 / (m - 1)) * 0.03333333333333333;
    double t = 0, threshold = 0;
    uint32_t j = 0;
    // The trace moves along the grey axis in small steps; the step count is
    // bounded so a curve that never reaches its last threshold still ends.
    const uint64_t limit = uint64_t(m) * 64;
    double last = 0;
    for (uint64_t steps = 0; j < m && steps < limit; ++steps, t += step) {
        double G = 0.7071067812 * bump(k, t);
        if (t - G >= threshold) {
            double y = t + G;
            y = y < 0 ? 0 : y > 1 ? 1 : y;
            last = y;
            e[uint32_t(rnd(double(n - 1) * j / (m - 1)))] = clamp_entry(rnd(y * M), M);
            threshold += 1.0 / (m - 1);
            ++j;
        }
    }
    for (; j < m; ++j) e[uint32_t(rnd(double(n - 1) * j / (m - 1)))] = clamp_entry(rnd(last * M), M);
    e[0] = 0;
    e[n - 1] = uint16_t(M);
    if (n != m) {
        for (uint32_t s = 0; s + 1 < m; ++s) {
            uint32_t p0 = uint32_t(rnd(double(n - 1) * s / (m - 1)));
            uint32_t p1 = uint32_t(rnd(double(n - 1) * (s + 1) / (m - 1)));
            if (p1 <= p0) continue;
            const double e0 = e[p0], e1 = e[p1];
            for (uint32_t p = p0 + 1; p < p1; ++p) e[p] = clamp_entry(rnd(e0 + (e1 - e0) / (p1 - p0) * (p - p0)), M);
        }
    }
}

void fill_gamma(uint16_t* e, uint32_t N, uint32_t M, const uint16_t* curve) {
    for (uint32_t i = 0; i < N; ++i) {
        if (curve) {
            uint32_t at = uint32_t(rnd(double(i) * 4095 / (N - 1)));
            e[i] = clamp_entry(rnd(curve[at] * double(M) / 65535), M);
        } else {
            e[i] = clamp_entry(rnd(double(i) * M / (N - 1)), M);
        }
    }
}

// Stages 2 to 7 on one channel value.
inline uint32_t table_stages(const Preproc3Object* o, int ch, uint32_t v) {
    if (o->brightness) v = o->brightness[v];
    if (o->contrast) v = o->contrast[v];
    if (o->temperature[ch]) v = o->temperature[ch][v];
    if (o->balance[ch]) v = o->balance[ch][v];
    if (o->grey_gamma) v = o->grey_gamma[v];
    if (o->gamma[ch]) v = o->gamma[ch][v];
    return v;
}

inline void apply_matrix(const Preproc3Object* o, uint32_t px[3]) {
    const int64_t d = o->matrix->diagonal, f = o->matrix->off_diagonal;
    const int64_t r = px[0], g = px[1], b = px[2];
    const int64_t top = o->matrix_top;
    const unsigned sh = o->matrix_shift;
    int64_t v[3] = {(d * r + f * (g + b)) >> sh, (d * g + f * (r + b)) >> sh, (d * b + f * (r + g)) >> sh};
    for (int c = 0; c < 3; ++c) px[c] = uint32_t(v[c] < 0 ? 0 : v[c] > top ? top : v[c]);
}

inline void process(const Preproc3Object* o, uint32_t px[3]) {
    if (o->sw_saturation) apply_matrix(o, px);
    if (o->sw_combined) {
        for (int c = 0; c < 3; ++c) px[c] = o->combined[c][px[c]];
        return;
    }
    if (o->first == kNone) {
        const bool in16 = o->flags & XVQ_FLAG_IN16, out16 = o->flags & XVQ_FLAG_OUT16;
        for (int c = 0; c < 3; ++c) {
            if (!in16 && out16) px[c] = px[c] | (px[c] << 8);
            else if (in16 && !out16) px[c] >>= 8;
        }
        return;
    }
    for (int c = 0; c < 3; ++c) px[c] = table_stages(o, c, px[c]);
}

// The stages after the matrix for every 8-bit value, one table a channel (the
// pixel processor without the matrix; the channels do not mix there).
void fold_stages(const Preproc3Object* o, uint32_t folded[3][256]) {
    if (o->sw_combined) {
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < 256; ++v) folded[c][v] = o->combined[c][v];
        return;
    }
    if (o->first == kNone) {
        const bool out16 = o->flags & XVQ_FLAG_OUT16;
        for (int c = 0; c < 3; ++c)
            for (uint32_t v = 0; v < 256; ++v) folded[c][v] = out16 ? v | (v << 8) : v;
        return;
    }
    // Stage by stage over all 256 values, in the order of table_stages.
    for (int c = 0; c < 3; ++c) {
        uint32_t* f = folded[c];
        for (uint32_t v = 0; v < 256; ++v) f[v] = v;
        const uint16_t* tables[6] = {o->brightness, o->contrast, o->temperature[c],
                                     o->balance[c], o->grey_gamma, o->gamma[c]};
        for (const uint16_t* t : tables)
            if (t)
                for (uint32_t v = 0; v < 256; ++v) f[v] = t[f[v]];
    }
}

struct Format3 {
    int stride;
    int r, g, b;
    int x;  // position of the skipped sample, or -1
};
Format3 format3_of(uint8_t f) {
    switch (f) {
        case 0: return {3, 0, 1, 2, -1};
        case 1: return {3, 2, 1, 0, -1};
        case 2: return {4, 2, 1, 0, 3};
        default: return {4, 1, 2, 3, 0};
    }
}


template <bool Out16>
inline void write_pixel(const Format3& F, uint8_t* d, const uint32_t px[3]) {
    store_sample<Out16>(d, F.r, px[0]);
    store_sample<Out16>(d, F.g, px[1]);
    store_sample<Out16>(d, F.b, px[2]);
    if (F.x >= 0) store_sample<Out16>(d, F.x, 0);
}

template <bool Out16>
inline void zero_pixel(const Format3& F, uint8_t* d) {
    for (int i = 0; i < F.stride; ++i) store_sample<Out16>(d, i, 0);
}

// The fast rows below take three 8-bit samples a pixel without a mask, and
// the stages after the matrix folded into one table a channel; they go
// through convert_row3, which copies runs of equal pixels.

// No matrix: the folded tables only, three lookups a pixel.
inline void rows_by_tables(const Format3& F, const uint32_t (*folded)[256], const uint8_t* src, uint32_t count,
                           uint8_t* dst) {
    uint8_t out8[3][256];
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) out8[c][v] = uint8_t(folded[c][v]);
    convert_row3<3>(src, count, dst, [&](const uint8_t* s, uint32_t n, uint8_t* d) {
        // Tables and positions as locals, out of reach of the stores.
        const uint8_t(*t)[256] = out8;
        const uint8_t *ir = s + F.r, *ig = s + F.g, *ib = s + F.b;
        uint8_t *orr = d + F.r, *og = d + F.g, *ob = d + F.b;
        for (size_t i = 0, end = size_t(n) * 3; i < end; i += 3) {
            orr[i] = t[0][ir[i]];
            og[i] = t[1][ig[i]];
            ob[i] = t[2][ib[i]];
        }
    });
}

// A matrix at 8-bit precision (shift 10, clamped to 255) that only takes
// colour away: no value leaves 0..255, so it needs no clamp.
inline bool desaturating(const Preproc3Object* o) {
    return o->matrix_shift == 10 && o->matrix_top == 255 && o->matrix->off_diagonal >= 0 &&
           o->matrix->diagonal >= o->matrix->off_diagonal &&
           o->matrix->diagonal + 2 * o->matrix->off_diagonal <= 1024;
}

// A desaturating matrix, then the folded tables. d R + f (G + B) equals
// (d - f) R + f (R + G + B), and the three channels share one multiplication
// in 21-bit lanes (no lane exceeds 1024 x 255).
inline void rows_desaturated(const Preproc3Object* o, const Format3& F, const uint32_t (*folded)[256],
                             const uint8_t* src, uint32_t count, uint8_t* dst) {
    const uint64_t dm = uint64_t(o->matrix->diagonal - o->matrix->off_diagonal);
    const uint64_t f = uint64_t(o->matrix->off_diagonal);
    constexpr uint64_t kSpread = 1ull | (1ull << 21) | (1ull << 42);
    // Each sample's share of the three lanes, looked up per call.
    uint64_t share[3][256];
    uint8_t out8[3][256];
    for (uint64_t v = 0; v < 256; ++v) {
        for (int c = 0; c < 3; ++c) {
            share[c][v] = ((dm * v) << (21 * c)) + f * v * kSpread;
            out8[c][v] = uint8_t(folded[c][v]);
        }
    }
    convert_row3<3>(src, count, dst, [&](const uint8_t* s, uint32_t n, uint8_t* d) {
        // Tables and positions as locals, out of reach of the stores.
        const uint64_t(*share_of)[256] = share;
        const uint8_t(*out_of)[256] = out8;
        const uint8_t *ir = s + F.r, *ig = s + F.g, *ib = s + F.b;
        uint8_t *orr = d + F.r, *og = d + F.g, *ob = d + F.b;
        // Four pixels a step, all read before any is written, so the
        // loads need not wait for the stores (the rows may be one buffer).
        uint32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const size_t at = size_t(i) * 3;
            uint64_t a[4];
            for (int k = 0; k < 4; ++k)
                a[k] = share_of[0][ir[at + 3 * k]] + share_of[1][ig[at + 3 * k]] + share_of[2][ib[at + 3 * k]];
            for (int k = 0; k < 4; ++k) {
                orr[at + 3 * k] = out_of[0][uint8_t(a[k] >> 10)];
                og[at + 3 * k] = out_of[1][uint8_t(a[k] >> 31)];
                ob[at + 3 * k] = out_of[2][a[k] >> 52];
            }
        }
        for (; i < n; ++i) {
            const size_t at = size_t(i) * 3;
            const uint64_t acc = share_of[0][ir[at]] + share_of[1][ig[at]] + share_of[2][ib[at]];
            orr[at] = out_of[0][uint8_t(acc >> 10)];
            og[at] = out_of[1][uint8_t(acc >> 31)];
            ob[at] = out_of[2][acc >> 52];
        }
    });
}

// Any matrix at 8-bit precision (shift 10), clamped, then the folded tables.
inline void rows_matrix_then_tables(const Preproc3Object* o, const Format3& F, const uint32_t (*folded)[256],
                                    const uint8_t* src, uint32_t count, uint8_t* dst) {
    const int32_t d = o->matrix->diagonal, f = o->matrix->off_diagonal;
    const int32_t top = int32_t(o->matrix_top);
    // Branch-free clamp to 0..top: random pixels make the branches unpredictable.
    auto clampv = [top](int32_t v) {
        v &= ~(v >> 31);
        const int32_t over = (top - v) >> 31;
        return (v & ~over) | (top & over);
    };
    convert_row3<3>(src, count, dst, [&](const uint8_t* s, uint32_t n, uint8_t* out) {
        // Tables, coefficients and positions as locals, out of reach of the stores.
        const uint32_t(*t)[256] = folded;
        const int32_t dd = d, ff = f;
        const auto clamp = clampv;
        const uint8_t *ir = s + F.r, *ig = s + F.g, *ib = s + F.b;
        uint8_t *orr = out + F.r, *og = out + F.g, *ob = out + F.b;
        for (size_t i = 0, end = size_t(n) * 3; i < end; i += 3) {
            const int32_t r = ir[i], g = ig[i], b = ib[i];
            orr[i] = uint8_t(t[0][clamp((dd * r + ff * (g + b)) >> 10)]);
            og[i] = uint8_t(t[1][clamp((dd * g + ff * (r + b)) >> 10)]);
            ob[i] = uint8_t(t[2][clamp((dd * b + ff * (r + g)) >> 10)]);
        }
    });
}

// 8-bit input pixel by pixel, any layout, mask and output width: a pixel
// equal to the one before takes its results again; the others go through the
// matrix and the folded tables (`folded` given) or the stages one by one.
template <bool Out16>
void rows_by_pixel(const Preproc3Object* o, const Format3& F, const uint32_t (*folded)[256], const uint8_t* src,
                   const uint8_t* mask, uint32_t count, uint8_t* dst) {
    const int is = F.stride, os = F.stride * (Out16 ? 2 : 1);
    // The last computed pixel (key R << 16 | G << 8 | B) and its results.
    uint32_t key_last = 0xFF000000u;
    uint32_t res[3] = {0, 0, 0};
    auto convert = [&](const uint8_t* s, uint32_t n, uint8_t* d) {
        for (uint32_t i = 0; i < n; ++i, s += is, d += os) {
            if (masked(mask, i)) { zero_pixel<Out16>(F, d); continue; }
            const uint32_t r = s[F.r], g = s[F.g], b = s[F.b];
            const uint32_t key = (r << 16) | (g << 8) | b;
            if (key != key_last) {
                key_last = key;
                res[0] = r; res[1] = g; res[2] = b;
                if (folded) {
                    if (o->sw_saturation) apply_matrix(o, res);
                    res[0] = folded[0][res[0]]; res[1] = folded[1][res[1]]; res[2] = folded[2][res[2]];
                } else {
                    process(o, res);
                }
            }
            write_pixel<Out16>(F, d, res);
        }
    };
    if (!mask && F.stride == 3) {
        if constexpr (Out16) convert_row3<6>(src, count, dst, convert);
        else convert_row3<3>(src, count, dst, convert);
    } else {
        convert(src, count, dst);
    }
}

// 16-bit input, pixel by pixel through the stages.
template <bool Out16>
void rows_16bit(const Preproc3Object* o, const Format3& F, const uint8_t* src, const uint8_t* mask, uint32_t count,
                uint8_t* dst) {
    const int is = F.stride * 2, os = F.stride * (Out16 ? 2 : 1);
    for (uint32_t i = 0; i < count; ++i, src += is, dst += os) {
        if (masked(mask, i)) { zero_pixel<Out16>(F, dst); continue; }
        uint32_t px[3] = {load_sample<true>(src, F.r), load_sample<true>(src, F.g), load_sample<true>(src, F.b)};
        process(o, px);
        write_pixel<Out16>(F, dst, px);
    }
}

template <bool In16, bool Out16>
void run(Preproc3Object* o, const uint8_t* src, const uint8_t* mask, uint32_t count, uint8_t* dst) {
    const Format3 F = format3_of(o->format);
    if constexpr (In16) {
        rows_16bit<Out16>(o, F, src, mask, count, dst);
    } else {
        // 8-bit input: the stages after the matrix are folded per call into one
        // table per channel of written values, when the values entering them
        // have 256 levels (no matrix, or a matrix at 8-bit precision).
        const bool fold = count >= 1024 && (!o->sw_saturation || o->matrix_top <= 255);
        uint32_t folded[3][256];
        if (fold) fold_stages(o, folded);
        if (fold && !mask && F.stride == 3 && !Out16) {
            if (!o->sw_saturation) return rows_by_tables(F, folded, src, count, dst);
            if (desaturating(o)) return rows_desaturated(o, F, folded, src, count, dst);
            if (o->matrix_shift == 10) return rows_matrix_then_tables(o, F, folded, src, count, dst);
        }
        rows_by_pixel<Out16>(o, F, fold ? folded : nullptr, src, mask, count, dst);
    }
}

}  // namespace

uint32_t xvq_create_preproc3(xvq_preproc3_params p) {
    Plan plan;
    const xvq_balance* balance;
    const xvq_gamma_tables* gamma;
    if (!plan_of(p, plan, balance, gamma)) return 0;
    const uint64_t size = plan_size(plan);
    if (size > 0xFFFFFFFFull) return 0;
    if (!p.block) return uint32_t(size);

    // Every byte of the block is set, the object's fields, the tables and the
    // alignment gaps between them, whatever the block held before.
    std::memset(p.block, 0, size_t(size));
    Preproc3Object* o = object_of(p.block);
    uint32_t flags = p.flags;
    if (plan.last == kSat) flags &= ~uint32_t(XVQ_FLAG_COMBINED);
    o->flags = flags;
    o->format = 0;
    o->mode = mode_of(p.flags);
    o->first = uint8_t(plan.first);
    o->last = uint8_t(plan.last);
    o->in_levels = plan.lv.in;
    o->out_levels = plan.lv.out;
    o->int_levels = plan.lv.internal;
    o->sw_saturation = plan.on[kSat];
    o->sw_brightness = plan.on[kBright];
    o->sw_contrast = plan.on[kContrast];
    o->sw_grey_gamma = plan.on[kGreyGamma];
    o->sw_temperature = plan.on[kTemp];
    o->sw_balance = plan.on[kBalance];
    o->sw_rgb_gamma = plan.on[kRgbGamma];
    o->sw_combined = 0;  // switched on once the combined tables exist

    uint8_t* cursor = reinterpret_cast<uint8_t*>(o) + sizeof(Preproc3Object);
    auto place = [&](uint64_t bytes) -> uint8_t* {
        auto a = reinterpret_cast<uintptr_t>(cursor);
        cursor += ((a + 7) & ~uintptr_t(7)) - a;
        uint8_t* at = cursor;
        cursor += bytes;
        return at;
    };
    for (int s = 1; s <= 7; ++s) {
        if (!plan.on[s]) continue;
        const uint32_t n = plan.stage_in(s), M = plan.stage_out(s) - 1;
        switch (s) {
            case kSat: {
                o->matrix = reinterpret_cast<Matrix*>(place(sizeof(Matrix)));
                const double sat = p.saturation >= 0 ? 1 + p.saturation * 0.01 : 1 / (1 - p.saturation * 0.01);
                const double b = n - 1, c = M;
                // Narrowing the samples (16-bit input to a smaller scale) leaves
                // coefficients of a few units at 10 fraction bits, which pulls
                // neutrals far down; such matrices keep 26 fraction bits.
                const unsigned shift = c < b ? 26 : 10;
                const double one = double(1u << shift);
                o->matrix->diagonal = int32_t(std::trunc(one * sat * c / b));
                o->matrix->off_diagonal = int32_t(std::trunc(one * c * (1 - sat) / (2 * b)));
                o->matrix_shift = shift;
                o->matrix_top = M;
                break;
            }
            case kBright:
                o->brightness = reinterpret_cast<uint16_t*>(place(2ull * n));
                fill_brightness(o->brightness, n, M, p.brightness);
                break;
            case kContrast:
                o->contrast = reinterpret_cast<uint16_t*>(place(2ull * n));
                fill_contrast(o->contrast, n, M, p.contrast);
                break;
            case kTemp: {
                auto* t = reinterpret_cast<uint16_t*>(place(6ull * n));
                for (int c = 0; c < 3; ++c) o->temperature[c] = t + c * n;
                fill_temperature(o->temperature, n, M, p.temperature);
                break;
            }
            case kBalance: {
                auto* t = reinterpret_cast<uint16_t*>(place(6ull * n));
                const int v[3] = {balance->red, balance->green, balance->blue};
                for (int c = 0; c < 3; ++c) {
                    o->balance[c] = t + c * n;
                    fill_balance(o->balance[c], n, M, v[c]);
                }
                break;
            }
            case kGreyGamma:
                o->grey_gamma = reinterpret_cast<uint16_t*>(place(2ull * n));
                fill_gamma(o->grey_gamma, n, M, gamma->grey);
                break;
            case kRgbGamma: {
                auto* t = reinterpret_cast<uint16_t*>(place(6ull * n));
                const uint16_t* curves[3] = {gamma->red, gamma->green, gamma->blue};
                for (int c = 0; c < 3; ++c) {
                    o->gamma[c] = t + c * n;
                    fill_gamma(o->gamma[c], n, M, curves[c]);
                }
                break;
            }
        }
    }
    if (plan.combined) {
        const uint32_t L0 = plan.combined_levels();
        auto* t = reinterpret_cast<uint16_t*>(place(6ull * L0));
        uint16_t* comb[3] = {t, t + L0, t + 2 * L0};
        // Built with the per-stage path, then switched on.
        const uint32_t sat = o->sw_saturation;
        o->sw_saturation = 0;
        for (uint32_t i = 0; i < L0; ++i) {
            uint32_t px[3] = {i, i, i};
            process(o, px);
            for (int c = 0; c < 3; ++c) comb[c][i] = uint16_t(px[c]);
        }
        o->sw_saturation = sat;
        for (int c = 0; c < 3; ++c) o->combined[c] = comb[c];
        o->sw_combined = 1;
    }
    const uint64_t used = uint64_t(cursor - static_cast<uint8_t*>(p.block));
    if (used > size) return 0;
    return uint32_t(used);
}

void xvq_set_preproc3_format(void* object, uint32_t format) {
    if (object) object_of(object)->format = uint8_t(format);
}

int xvq_xform_preproc3(void* object, const void* src, const uint8_t* mask, uint32_t count, void* dst) {
    if (!object) return 0;
    Preproc3Object* o = object_of(object);
    const bool in16 = o->flags & XVQ_FLAG_IN16, out16 = o->flags & XVQ_FLAG_OUT16;
    auto s = static_cast<const uint8_t*>(src);
    auto d = static_cast<uint8_t*>(dst);
    o->reader1 = o->reader4 = uint8_t(o->format < 3 ? o->format : 3);
    o->writer1 = o->writer4 = o->reader1;
    if (in16) out16 ? run<true, true>(o, s, mask, count, d) : run<true, false>(o, s, mask, count, d);
    else out16 ? run<false, true>(o, s, mask, count, d) : run<false, false>(o, s, mask, count, d);
    return 1;
}

void xvq_delete_preproc3(void*) {}
