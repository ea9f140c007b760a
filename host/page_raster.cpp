#include "page_raster.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
namespace {

int64_t scaled_extent(int64_t n, double scale) {
    if (n <= 0) return 0;
    return int64_t(std::floor(double(n - 1) * scale)) + 1;
}

// One raster row as printed: red, green, blue for 8- and 32-bit pages, a
// grey byte for 1-bit pages.
void printed_row(const Kepra::Image& image, zrhost_printed_rgb_row_function printed_rgb, const uint8_t* src,
                 int64_t width, uint8_t* out) {
    switch (image.bitsPerPixel()) {
    case 32: printed_rgb(src, width, out); break;
    case 8: {
        const Kepra::RgbPaletteModel* palette = image.dataModel().paletteModel();
        for (int64_t x = 0; x < width; ++x, out += 3) {
            const Kepra::RgbColor c = palette ? palette->colour(src[x]) : Kepra::RgbColor{0xFF000000u | src[x] * 0x010101u};
            out[0] = c.red();
            out[1] = c.green();
            out[2] = c.blue();
        }
        break;
    }
    default:
        for (int64_t x = 0; x < width; ++x) out[x] = (src[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
        break;
    }
}

}  // namespace

PreviewFormat preview_format(const Kepra::Image* image, double scale) {
    PreviewFormat f;
    if (!image) return f;
    scale = std::clamp(scale, 1e-6, 1.0);
    f.width = scaled_extent(image->size().width, scale);
    f.height = scaled_extent(image->size().height, scale);
    f.grey = image->bitsPerPixel() == 1;
    return f;
}

bool read_preview(Kepra::Image* image, double scale, zrhost_printed_rgb_row_function printed_rgb,
                  PreviewFormat& format, const std::function<bool(const uint8_t* row)>& row) {
    if (!image || !printed_rgb) return false;
    scale = std::clamp(scale, 1e-6, 1.0);
    format = preview_format(image, scale);
    const int64_t width = image->size().width, height = image->size().height;
    const int channels = format.grey ? 1 : 3;
    std::unique_ptr<Kepra::RowProviderInterface> rows(
        image->createRowProvider(image->size(), Kepra::Point{0, 0}, false));
    if (!rows) return false;
    std::vector<uint8_t> printed(size_t(width) * channels);
    if (scale >= 1.0) {
        for (int64_t y = 0; y < height; ++y) {
            const uint8_t* src = rows->nextRowPointer();
            if (!src) return false;
            printed_row(*image, printed_rgb, src, width, printed.data());
            if (!row(printed.data())) return false;
        }
        return true;
    }
    // Each output pixel averages the raster pixels that fall on it.
    std::vector<int64_t> column(static_cast<size_t>(width));
    for (int64_t x = 0; x < width; ++x) column[size_t(x)] = int64_t(std::floor(double(x) * scale));
    std::vector<uint64_t> sums(size_t(format.width) * channels), counts(size_t(format.width));
    std::vector<uint8_t> out(size_t(format.width) * channels);
    int64_t current = 0;
    auto emit = [&]() {
        for (int64_t x = 0; x < format.width; ++x)
            for (int c = 0; c < channels; ++c) {
                const size_t i = size_t(x) * channels + c;
                out[i] = counts[size_t(x)] ? uint8_t((sums[i] + counts[size_t(x)] / 2) / counts[size_t(x)]) : 255;
            }
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        return row(out.data());
    };
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* src = rows->nextRowPointer();
        if (!src) return false;
        const int64_t target = int64_t(std::floor(double(y) * scale));
        if (target != current) {
            if (!emit()) return false;
            current = target;
        }
        printed_row(*image, printed_rgb, src, width, printed.data());
        for (int64_t x = 0; x < width; ++x) {
            const size_t o = size_t(column[size_t(x)]);
            for (int c = 0; c < channels; ++c) sums[o * channels + c] += printed[size_t(x) * channels + c];
            ++counts[o];
        }
    }
    return emit();
}
