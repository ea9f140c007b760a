// Sample raster rows: CAD lines, ordered-dither halftone, noise.
#include "sample_rows.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace zr {
namespace {

std::vector<uint8_t> cad_row(size_t length, uint32_t row, std::mt19937& rng) {
    std::vector<uint8_t> out(length, 0xFF);
    static const uint8_t inks[] = {0x00, 0x00, 0x00, 0x40, 0x80, 0xC0, 0x1E};
    size_t x = rng() % 200;
    while (x < length) {
        const uint32_t pick = rng() % 16;
        size_t width;
        if (pick < 12) width = 1 + rng() % 3;            // a line crossing the row
        else if (pick < 15) width = 20 + rng() % 40;      // a line along the row, or a fill
        else width = 0;                                    // a word of text: short strokes
        const uint8_t ink = inks[rng() % std::size(inks)];
        if (width) {
            std::fill_n(out.begin() + long(x), std::min(width, length - x), ink);
            x += width;
        } else {
            for (int stroke = 0; stroke < 12 && x < length; ++stroke) {
                out[x] = ink;
                if (rng() % 2 && x + 1 < length) out[x + 1] = ink;
                x += 2 + rng() % 4;
            }
        }
        // Lines are sparse: most of a CAD sheet is paper.
        x += 40 + rng() % 400 + (row % 7) * 10;
    }
    return out;
}

// A shaded drawing: a slow diagonal gradient under two soft round shapes,
// values 0 (no ink) to 255 (full ink).
double artwork(double x, double y) {
    double v = 0.5 + 0.45 * std::sin(x / 700.0 + y / 900.0);
    v -= 0.4 * std::exp(-((x - 3000) * (x - 3000) + (y - 400) * (y - 400)) / 2.0e6);
    v += 0.5 * std::exp(-((x - 9000) * (x - 9000) + (y - 200) * (y - 200)) / 4.0e6);
    return std::clamp(v, 0.0, 1.0) * 255.0;
}

std::vector<uint8_t> halftone_row(size_t length, uint32_t row) {
    static const uint8_t bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    std::vector<uint8_t> out(length);
    for (size_t b = 0; b < length; ++b) {
        uint8_t bits = 0;
        for (unsigned k = 0; k < 8; ++k) {
            const size_t x = b * 8 + k;
            const double threshold = (bayer[row % 8][x % 8] + 0.5) * 4.0;
            if (artwork(double(x), double(row)) > threshold) bits |= uint8_t(0x80 >> k);
        }
        out[b] = bits;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> sample_row(SampleRowKind kind, size_t length, uint32_t row) {
    std::mt19937 rng(0x5EED0000u + row * 2654435761u);
    switch (kind) {
    case SampleRowKind::Cad: return cad_row(length, row, rng);
    case SampleRowKind::Halftone: return halftone_row(length, row);
    case SampleRowKind::Noise: break;
    }
    std::vector<uint8_t> out(length);
    for (auto& b : out) b = uint8_t(rng() >> 24);
    return out;
}

}  // namespace zr
