// The preprocessors' tables entry by entry against plain models of their
// formulas: every curve, sign, rounding and comparison shows in some entry.
// A stage's table is read through rows of grey pixels that pass only that
// stage (or two stages, for the internal 14-bit scale).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "xvq.h"

namespace {

using Table = std::vector<uint32_t>;

double rnd(double v) { return std::trunc(v + 0.5); }

// ---------------------------------------------------------------------------
// Colour-adjust: plain models of the table formulas (n entries, top value M).

double exponent(int a) {
    const double g = 1 + 0.02 * std::abs(a);
    return a < 0 ? 1 / g : g;
}

Table brightness_model(uint32_t n, uint32_t M, int a) {
    const double g = exponent(a);  // y = 1 - (1 - x)^g, rounded up
    Table t(n);
    for (uint32_t i = 0; i < n; ++i) t[i] = M - uint32_t(std::trunc(M * std::pow((n - 1 - i) * (1.0 / (n - 1)), g)));
    return t;
}

Table contrast_model(uint32_t n, uint32_t M, int a) {
    const double g = exponent(a), h = 1.0 / (n - 1);
    Table t(n);
    for (uint32_t i = 0; i < n; ++i)
        t[i] = i < n / 2 ? uint32_t(std::trunc(std::pow(2 * i * h, g) * M * 0.5))
                         : uint32_t(std::trunc(M * (1 - 0.5 * std::pow(2 * (1 - i * h), g))));
    return t;
}

// Non-linear RGB of the daylight-locus colour at T kelvin.
std::array<double, 3> daylight(double T) {
    const double x = T > 7000 ? -2.0064e9 / (T * T * T) + 1.9081e6 / (T * T) + 0.24748e3 / T + 0.23704
                              : -4.6070e9 / (T * T * T) + 2.9678e6 / (T * T) + 0.09911e3 / T + 0.244063;
    const double y = 2.87 * x - 3 * x * x - 0.275;
    const double X = x / y, Y = 1, Z = (1 - x - y) / y;
    std::array<double, 3> c = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                               0.0557 * X - 0.204 * Y + 1.057 * Z};
    for (double& v : c) v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
    return c;
}

std::array<Table, 3> temperature_model(uint32_t n, uint32_t M, int a) {
    const double T = std::trunc(6500.5 + std::abs(a) * (a >= 0 ? -1500.0 : 1500.0) * 0.03333333333333333);
    const auto at = daylight(T), ref = daylight(6500);
    const double w = double(M) / (n - 1);
    const uint32_t r0 = (3 * M + 3) / 4;
    std::array<Table, 3> t;
    for (int c = 0; c < 3; ++c) {
        const double gain = at[size_t(c)] / ref[size_t(c)];
        t[size_t(c)].resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const double v = i * w;
            double e;
            if (i < 3 * n / 4) {
                e = std::trunc(v * gain);
            } else {
                const double J = (v - r0) / (double(M) - r0);
                e = std::min(double(M), std::trunc(v * (gain - J * (gain - 1))));
            }
            t[size_t(c)][i] = uint32_t(e);
        }
    }
    return t;
}

double bump(double k, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return k * (1 - std::exp(-7 * t) - std::exp(-7 * (1 - t)));
}

Table balance_model(uint32_t n, uint32_t M, int a) {
    const uint32_t m = n == 256 ? 256 : 1024;
    double k = 0;
    if (a != 0) {
        const double d = a * 0.00277296777;
        k = d * (d / bump(d, 0.09));
    }
    Table t(n, 0);
    double s = 0, threshold = 0;
    for (uint32_t j = 0, steps = 0; j < m && steps < 100 * m; ++steps, s += (1.0 / (m - 1)) * 0.03333333333333333) {
        const double G = 0.7071067812 * bump(k, s);
        if (s - G >= threshold) {
            t[uint32_t(rnd(double(n - 1) * j / (m - 1)))] = uint32_t(rnd(std::clamp(s + G, 0.0, 1.0) * M));
            threshold += 1.0 / (m - 1);
            ++j;
        }
    }
    t[0] = 0;
    t[n - 1] = M;
    if (n != m)
        for (uint32_t j = 0; j + 1 < m; ++j) {
            const uint32_t p0 = uint32_t(rnd(double(n - 1) * j / (m - 1)));
            const uint32_t p1 = uint32_t(rnd(double(n - 1) * (j + 1) / (m - 1)));
            for (uint32_t p = p0 + 1; p < p1; ++p)
                t[p] = uint32_t(rnd(t[p0] + (double(t[p1]) - t[p0]) / (p1 - p0) * (p - p0)));
        }
    return t;
}

Table gamma_model(uint32_t N, uint32_t M, const uint16_t* curve) {
    Table t(N);
    for (uint32_t i = 0; i < N; ++i) t[i] = uint32_t(rnd(curve[uint32_t(rnd(double(i) * 4095 / (N - 1)))] * double(M) / 65535));
    return t;
}

// The colour-adjust preprocessor's result for the grey pixels (v, v, v),
// v = 0 to levels - 1, channel by channel.
std::array<Table, 3> colour_run(xvq_preproc3_params p) {
    const uint32_t size = xvq_create_preproc3(p);
    EXPECT_NE(size, 0u);
    std::vector<uint64_t> mem(size / 8 + 1);
    p.block = mem.data();
    EXPECT_NE(xvq_create_preproc3(p), 0u);
    const bool in16 = p.flags & 1, out16 = p.flags & 2;
    const uint32_t levels = in16 ? 65536 : 256;
    std::vector<uint8_t> src(size_t(levels) * 3 * (in16 ? 2 : 1)), dst(size_t(levels) * 3 * (out16 ? 2 : 1));
    for (uint32_t v = 0; v < levels; ++v)
        for (int c = 0; c < 3; ++c) {
            if (in16) {
                src[(3 * v + c) * 2] = uint8_t(v);
                src[(3 * v + c) * 2 + 1] = uint8_t(v >> 8);
            } else {
                src[3 * v + c] = uint8_t(v);
            }
        }
    xvq_xform_preproc3(mem.data(), src.data(), nullptr, levels, dst.data());
    std::array<Table, 3> out;
    for (int c = 0; c < 3; ++c)
        for (uint32_t v = 0; v < levels; ++v)
            out[size_t(c)].push_back(out16 ? dst[(3 * v + c) * 2] | (dst[(3 * v + c) * 2 + 1] << 8) : dst[3 * v + c]);
    return out;
}

// One stage alone is both the first and the last: its table runs over the
// input levels to the output levels. Flags 0 and 4: 256 entries to 255;
// 2: 256 to 65535; 1: 65536 to 255; 3: 65536 to 65535.
struct Mode {
    uint32_t flags, n, M;
};
const Mode kModes[] = {{0, 256, 255}, {4, 256, 255}, {2, 256, 65535}, {1, 65536, 255}, {3, 65536, 65535}};

TEST(ColourCurves, BrightnessAndContrastTables) {
    for (const Mode& m : kModes)
        for (int a : {30, -30, 7, -13, 26, -26}) {
            xvq_preproc3_params p{};
            p.flags = m.flags;
            p.brightness = int8_t(a);
            auto got = colour_run(p);
            const Table want = brightness_model(m.n, m.M, a);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(got[size_t(c)], want) << "brightness " << a << " flags " << m.flags;
            p.brightness = 0;
            p.contrast = int8_t(a);
            got = colour_run(p);
            const Table want_contrast = contrast_model(m.n, m.M, a);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(got[size_t(c)], want_contrast) << "contrast " << a << " flags " << m.flags;
        }
    // Entry n / 2 belongs to the upper half of the S-curve: with 256 entries
    // to 65535 its two formulas differ (32973 below, 32972 above for 30).
    EXPECT_EQ(contrast_model(256, 65535, 30)[128], 32972u);
    EXPECT_EQ(contrast_model(256, 65535, -26)[128], 32852u);
}

TEST(ColourCurves, TemperatureTables) {
    for (const Mode& m : kModes)
        for (int a : {30, -30, 1, -1, -10, -11, 17}) {
            xvq_preproc3_params p{};
            p.flags = m.flags;
            p.temperature = int8_t(a);
            const auto got = colour_run(p);
            const auto want = temperature_model(m.n, m.M, a);
            for (int c = 0; c < 3; ++c) ASSERT_EQ(got[size_t(c)], want[size_t(c)]) << a << " flags " << m.flags << " channel " << c;
        }
}

TEST(ColourCurves, BalanceTables) {
    for (const Mode& m : kModes)
        for (int a : {30, -30, 1, -7, 19}) {
            xvq_balance bal{int16_t(a), int16_t(-a), int16_t(a / 2)};
            xvq_preproc3_params p{};
            p.flags = m.flags;
            p.balance = &bal;
            const auto got = colour_run(p);
            const int values[3] = {a, -a, a / 2};
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(got[size_t(c)], balance_model(m.n, m.M, values[c])) << a << " flags " << m.flags << " channel " << c;
        }
}

TEST(ColourCurves, GammaTables) {
    // Curves whose samples fall on and beside the halves of the output steps.
    std::vector<uint16_t> grey(4096), red(4096);
    for (uint32_t i = 0; i < 4096; ++i) {
        grey[i] = uint16_t(std::lround(65535 * std::pow(i / 4095.0, 0.45)));
        red[i] = uint16_t((i * 16 + (i % 7) * 128 + 128) & 0xFFFF);
    }
    for (const Mode& m : kModes) {
        xvq_gamma_tables rgb{nullptr, red.data(), nullptr, grey.data()};
        xvq_preproc3_params p{};
        p.flags = m.flags;
        p.gamma = &rgb;
        auto got = colour_run(p);
        Table identity(m.n);
        for (uint32_t i = 0; i < m.n; ++i) identity[i] = uint32_t(rnd(double(i) * m.M / (m.n - 1)));
        EXPECT_EQ(got[0], gamma_model(m.n, m.M, red.data())) << m.flags;
        EXPECT_EQ(got[1], identity) << m.flags;  // no green curve
        EXPECT_EQ(got[2], gamma_model(m.n, m.M, grey.data())) << m.flags;
        xvq_gamma_tables only_grey{grey.data(), nullptr, nullptr, nullptr};
        p.gamma = &only_grey;
        got = colour_run(p);
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got[size_t(c)], gamma_model(m.n, m.M, grey.data())) << m.flags;
    }
}

TEST(ColourCurves, TwoStagesMeetOnTheFourteenBitScale) {
    // Brightness first (256 entries to 16383), then contrast (16384 entries
    // to 255): the internal scale in the middle.
    for (int a : {30, -21}) {
        xvq_preproc3_params p{};
        p.flags = 4;
        p.brightness = int8_t(a);
        p.contrast = int8_t(-a);
        const auto got = colour_run(p);
        const Table first = brightness_model(256, 16383, a), second = contrast_model(16384, 255, -a);
        Table want(256);
        for (uint32_t v = 0; v < 256; ++v) want[v] = second[first[v]];
        for (int c = 0; c < 3; ++c) EXPECT_EQ(got[size_t(c)], want) << a;
    }
}

// ---------------------------------------------------------------------------
// Grey-toning: the natural cubic spline and the tint colour, modelled from
// their definitions.

// Natural cubic spline through (x_i, y_i): the system for the M_i (one
// sixth of the second derivative) solved by Gaussian elimination, evaluated
// by the segment formula.
struct SplineModel {
    std::vector<double> x, y, h, s, M;
    SplineModel(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys)) {
        const size_t n = x.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            h.push_back(x[i + 1] - x[i]);
            s.push_back((y[i + 1] - y[i]) / h[i]);
        }
        // Rows i = 1 .. n - 2 of h(i-1) M(i-1) + 2 (x(i+1) - x(i-1)) M(i) + h(i) M(i+1) = s(i) - s(i-1).
        const size_t k = n - 2;
        std::vector<std::vector<double>> A(k, std::vector<double>(k + 1, 0.0));
        for (size_t r = 0; r < k; ++r) {
            const size_t i = r + 1;
            if (r > 0) A[r][r - 1] = h[i - 1];
            A[r][r] = 2 * (x[i + 1] - x[i - 1]);
            if (r + 1 < k) A[r][r + 1] = h[i];
            A[r][k] = s[i] - s[i - 1];
        }
        for (size_t c = 0; c < k; ++c)
            for (size_t r = c + 1; r < k; ++r) {
                const double f = A[r][c] / A[c][c];
                for (size_t q = c; q <= k; ++q) A[r][q] -= f * A[c][q];
            }
        M.assign(n, 0.0);
        for (size_t r = k; r-- > 0;) {
            double v = A[r][k];
            for (size_t q = r + 1; q < k; ++q) v -= A[r][q] * M[q + 1];
            M[r + 1] = v / A[r][r];
        }
    }
    double operator()(double v) const {
        const size_t n = x.size();
        size_t j = 0;
        while (j < n && x[j] < v) ++j;
        if (j == n) j = n - 1;
        const size_t k = j == 0 ? 0 : j - 1;
        const double d = v - x[k];
        return y[k] + d * (s[k] - h[k] * (2 * M[k] + M[k + 1]) + d * (3 * M[k] + d * (M[k + 1] - M[k]) / h[k]));
    }
};

template <class Curve>
Table grey_table(uint32_t N, Curve curve) {
    Table t(N);
    for (uint32_t i = 0; i < N; ++i)
        t[i] = uint32_t(std::clamp(std::trunc(curve(double(i) / (N - 1)) * (N - 1) + 0.5), 0.0, double(N - 1)));
    return t;
}

// Channel values of the tint colour (the spline's middle knot).
std::array<double, 3> tint_model(int tx, int ty) {
    const double u = 0.055 * tx - 1.5;
    const double v = tx > 0 ? 0.5 - ty * 0.0625 : (u + 4.9375) * 0.14545454545454545 - ty * 0.0625;
    const double L = 53.2, a = v - 0.5, b = u + 1.5;
    const double f = (L + 16) * 0.008620689655172414, p = 0.1284191601386927;
    const double X = (34.481 - 4.3103 * L < a ? std::pow(f + 0.002 * a, 3) : (0.002 * a + 0.008620689655172414 * L) * p) * 0.9504;
    const double Y = L > 8 ? std::pow(f, 3) : L * 0.0011070519207350825;
    const double Z = (1.7241 * L - 13.79235 > b ? std::pow(f - 0.005 * b, 3) : (0.008620689655172414 * L - 0.005 * b) * p) * 1.0889;
    std::array<double, 3> c = {3.241 * X - 1.5374 * Y - 0.4989 * Z, -0.9692 * X + 1.876 * Y + 0.0416 * Z,
                               0.0556 * X - 0.204 * Y + 1.057 * Z};
    for (double& w : c) w = w <= 0.00304 ? 12.92 * w : 1.055 * std::pow(w, 0.4166666666666667) - 0.055;
    return c;
}

// The grey-toning result for every table index: 16-bit grey input L << 6
// (10-bit) or L << 2 (14-bit) reaches index L; 16-bit output is read back to
// the table's scale. Format 10 gives the grey result, format 0 the tinted RGB.
std::array<Table, 3> grey_run(xvq2_preproc_params p, bool rgb) {
    const bool p14 = p.flags & 4;
    const uint32_t N = p14 ? 16384 : 1024;
    const uint32_t size = xvq2_create_preproc(p);
    EXPECT_NE(size, 0u);
    std::vector<uint8_t> mem(size);
    p.block = mem.data();
    EXPECT_EQ(xvq2_create_preproc(p), size);
    xvq2_set_preproc_format(mem.data(), rgb ? 0 : 10);
    std::vector<uint16_t> src(3 * N), dst(3 * N);
    for (uint32_t L = 0; L < N; ++L)
        for (int c = 0; c < 3; ++c) src[3 * L + c] = uint16_t(p14 ? (L << 2) | 3 : (L << 6) | 63);
    xvq2_xform_preproc(mem.data(), src.data(), N, dst.data());
    std::array<Table, 3> out;
    for (int c = 0; c < (rgb ? 3 : 1); ++c)
        for (uint32_t L = 0; L < N; ++L) out[size_t(c)].push_back(dst[rgb ? 3 * L + c : L] >> (p14 ? 2 : 6));
    return out;
}

TEST(GreyCurves, HighlightAndShadowSplines) {
    for (uint32_t flags : {0x03u, 0x07u})
        for (int a : {30, -30, 11, -4}) {
            const uint32_t N = flags & 4 ? 16384 : 1024;
            const double d = a * 0.03333333333333333 * 0.0625;
            xvq2_preproc_params p{};
            p.flags = flags;
            p.highlight = int8_t(a);
            const SplineModel high({0, 0.5, 0.75, 0.875, 1}, {0, 0.5, 0.75, 0.875 + d, 1});
            EXPECT_EQ(grey_run(p, false)[0], grey_table(N, [&](double x) { return x > 0.75 ? high(x) : x; }))
                << "highlight " << a << " flags " << flags;
            p.highlight = 0;
            p.shadow = int8_t(a);
            const SplineModel low({0, 0.125, 0.25, 0.5, 1}, {0, 0.125 + d, 0.25, 0.5, 1});
            EXPECT_EQ(grey_run(p, false)[0], grey_table(N, [&](double x) { return x < 0.25 ? low(x) : x; }))
                << "shadow " << a << " flags " << flags;
        }
}

TEST(GreyCurves, TintTables) {
    // Both sides of the blue-yellow axis, each alone, and the green-magenta
    // axis alone (tint_x 0 with tint_y set is a tint). The smallest positive
    // tint_x values already take the green-magenta formula of the yellow side.
    const int tints[][2] = {{100, 40}, {-100, -40}, {55, -13}, {-37, 29}, {0, 17}, {0, -40},
                            {64, 0},   {-1, 0},     {1, 0},    {1, -40},  {10, 27}};
    for (uint32_t flags : {0x03u, 0x07u})
        for (const auto& t : tints) {
            const uint32_t N = flags & 4 ? 16384 : 1024;
            xvq2_preproc_params p{};
            p.flags = flags;
            p.tint_x = int8_t(t[0]);
            p.tint_y = int8_t(t[1]);
            const auto got = grey_run(p, true);
            const auto mid = tint_model(t[0], t[1]);
            for (int c = 0; c < 3; ++c) {
                const SplineModel s({0, 0.5, 1}, {0, mid[size_t(c)], 1});
                EXPECT_EQ(got[size_t(c)], grey_table(N, s)) << t[0] << "," << t[1] << " flags " << flags << " channel " << c;
            }
        }
}

}  // namespace
