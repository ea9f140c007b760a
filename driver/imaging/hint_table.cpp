// Hint-table builder: a device lookup table whose grey-axis nodes carry the
// source samples scaled by channel factors interpolated over the tint plane.
#include <cmath>
#include <cstring>

#include "bytes.h"
#include "xvq.h"

using namespace xvq_detail;

namespace {

constexpr uint32_t kGrid = 16;
constexpr uint32_t kSamples = 116;

struct Sector {
    double x0, y0, x1, y1;
    int i0, i1, i2;
};
constexpr Sector kSectors[16] = {
    {-100, 0, -36, 40, 3, 8, 0},   {-100, 40, -36, 0, 0, 10, 8},  {-36, 40, 0, 0, 10, 1, 8},
    {-36, 0, 0, 40, 8, 14, 1},     {0, 0, 36, 40, 14, 9, 1},      {0, 40, 36, 0, 1, 11, 9},
    {36, 40, 100, 0, 11, 2, 9},    {36, 0, 100, 40, 9, 4, 2},     {-100, 0, -36, -40, 3, 8, 5},
    {-100, -40, -36, 0, 5, 12, 8}, {-36, -40, 0, 0, 12, 6, 8},    {-36, 0, 0, -40, 8, 14, 6},
    {0, 0, 36, -40, 14, 9, 6},     {0, -40, 36, 0, 6, 13, 9},     {36, -40, 100, 0, 13, 7, 9},
    {36, 0, 100, -40, 9, 4, 7},
};

int sector_of(int tx, int ty) {
    const double x = tx, y = ty;
    if (ty > 0) {
        if (tx < -36) return (y - (40 - (x + 100) * 0.625)) < 0 ? 0 : 1;
        if (tx < 0) return (y - (x + 36) * 1.1111111111111112) < 0 ? 3 : 2;
        if (tx < 36) return (y - (40 - x * 1.1111111111111112)) < 0 ? 4 : 5;
        return (y - (x - 36) * 0.625) < 0 ? 7 : 6;
    }
    if (tx < -36) return (y - ((x + 100) * 0.625 - 40)) < 0 ? 9 : 8;
    if (tx < 0) return (y - (x + 36) * -1.1111111111111112) < 0 ? 10 : 11;
    if (tx < 36) return (y - (x * 1.1111111111111112 - 40)) < 0 ? 13 : 12;
    return (y - (x - 36) * -0.625) < 0 ? 14 : 15;
}

double channel_factor(const double v[15], int tx, int ty) {
    const int s = sector_of(tx, ty);
    const Sector& S = kSectors[s];
    const double e = (tx - S.x0) / (S.x1 - S.x0);
    const double f = v[S.i0] + e * (v[S.i1] - v[S.i0]);
    double h, l;
    const bool even = (s % 2) == 0;
    if (even) { h = v[S.i2] + e * (v[S.i1] - v[S.i2]); l = S.y1 + e * (S.y0 - S.y1); }
    else { h = v[S.i0] + e * (v[S.i2] - v[S.i0]); l = S.y0 + e * (S.y1 - S.y0); }
    if (l - S.y0 == 0) return even ? v[S.i1] : v[S.i0];
    return f + (ty - S.y0) / (l - S.y0) * (h - f);
}

uint32_t sample_at(const uint8_t* p, uint32_t coding) {
    switch (coding) {
        case 0: return (uint32_t(p[0]) << 4) | (p[1] >> 4);
        case 1: return (uint32_t(p[0]) << 8) | p[1];
        case 2: return ((((uint32_t(p[0]) << 8) | p[1]) << 2) | p[0]) & 0xFFFF;
        default: return (uint32_t(p[0]) << 4) | (p[0] >> 4);
    }
}

}  // namespace

int xvq_make_hint_table(const xvq_buffer* source, xvq_buffer* result, int8_t tint_x, int8_t tint_y) {
    if (!source || !source->data || source->size == 0 || !result) return 0;
    if (tint_x < -100 || tint_x > 100 || tint_y < -40 || tint_y > 40) return 0;
    const uint8_t* t = source->data;
    const uint64_t size = source->size;
    if (size < 4 || rd_be32(t) != fourcc("mpht")) return 0;
    if (size < 8 || rd_be32(t + 4) > 0x30303130u) return 0;
    if (size < 9 || t[8] > 12) return 0;
    const uint32_t ch = t[8];
    if (size < 10 || t[9] != kGrid) return 0;
    if (size < 11 || t[10] > 3) return 0;
    const uint32_t coding = t[10];
    if (size < 16 || !class_char_ok(t[15])) return 0;
    if (size < 20) return 0;
    // Axis tables, grey-axis samples and factor rows must all be present.
    const uint64_t factors = kSamples + 2ull * ch * kGrid;
    if (size <= 20 + 4 * kGrid || size < factors + 40ull * ch) return 0;
    uint16_t axis[16];
    for (uint32_t i = 0; i < kGrid; ++i) axis[i] = rd_be16(t + 20 + 2 * i);
    uint32_t knots[16], slopes[15];
    if (!dlut_knots(axis, knots, slopes)) return 0;

    const uint32_t blocks = (int32_t(ch) - 1) / 6 + 1;
    const uint64_t need = dlut_size(blocks);
    if (!result->data) { result->size = uint32_t(need); return 1; }
    std::memset(result->data, 0, result->size);
    if (result->size != need) return 0;
    dlut_write_frame(result->data, uint32_t(need), t[15], blocks, t + 16, kModeGrid, knots, slopes);

    for (uint32_t c = 0; c < ch; ++c) {
        double v[15];
        for (int k = 0; k < 10; ++k) v[k] = rd_be32(t + factors + 4ull * (k * ch + c)) / 1048576.0;
        v[10] = v[0] + (v[1] - v[0]) * 0.01 * 64;
        v[11] = v[1] + (v[2] - v[1]) * 0.01 * 36;
        v[12] = v[5] + (v[6] - v[5]) * 0.01 * 64;
        v[13] = v[6] + (v[7] - v[6]) * 0.01 * 36;
        v[14] = 1.0;
        const double factor = channel_factor(v, tint_x, tint_y);
        for (uint32_t j = 0; j < kGrid; ++j) {
            const uint64_t at = coding == 3 ? kSamples + uint64_t(c) * kGrid + j : kSamples + 2ull * (c * kGrid + j);
            double x = sample_at(t + at, coding) * factor;
            x = x > 4095 ? 4095 : x < 0 ? 0 : x;
            wr_be16(result->data + dlut_node_offset(c / 6, (c % 6) / 2, (c % 6) % 2, j * 273), uint16_t(std::trunc(x)));
        }
    }
    return 1;
}
