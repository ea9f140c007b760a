#include "page_raster.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

bool begin_sheet_raster(RASTER_Driver& d, std::string& error) {
    const int width = d.m_raster_width + 1, height = d.m_raster_height + 1;
    switch (d.m_color_mode) {
    case 0: {
        Kepra::RgbColor colours[256];
        for (int i = 0; i < 256; ++i) colours[i].argb = 0xFF000000u | (d.m_palette.get_entry(i) & 0x00FFFFFFu);
        d.m_raster_layout[0] = d.m_raster_layout[1] = 1;
        d.m_raster_layout[2] = 3;
        d.m_raster.create_palette_image(width, height, colours);
        break;
    }
    case 1:
        d.m_raster_layout[0] = d.m_raster_layout[1] = d.m_raster_layout[2] = 3;
        d.m_raster.create_model_image(width, height, 3, 3, 3);
        break;
    case 2:
        d.m_raster_layout[0] = d.m_raster_layout[1] = 0;
        d.m_raster_layout[2] = 3;
        d.m_raster.create_model_image(width, height, 0, 0, 3);
        break;
    default:
        error = "colour mode " + std::to_string(d.m_color_mode) + " has no page raster";
        return false;
    }
    if (!d.m_raster.image() || !d.m_raster.is_valid() || !d.m_raster.context()) {
        d.m_raster.release();
        error = "no page raster of " + std::to_string(width) + " x " + std::to_string(height) + " pixels could be made";
        return false;
    }
    return true;
}

void end_sheet_raster(RASTER_Driver& d) { d.m_raster.release(); }

// ---------------------------------------------------------------------------
namespace {

int64_t scaled_extent(int64_t n, double scale) {
    if (n <= 0) return 0;
    return int64_t(std::floor(double(n - 1) * scale)) + 1;
}

// One raster row as printed: red, green, blue for 8- and 32-bit pages, a
// grey byte for 1-bit pages.
void printed_row(const Kepra::Image& image, const uint8_t* src, int64_t width, uint8_t* out) {
    switch (image.bitsPerPixel()) {
    case 32:
        for (int64_t x = 0; x < width; ++x, src += 4, out += 3) {
            const bool zero = src[0] == 0 && src[1] == 0 && src[2] == 0;
            const bool full = src[0] == 255 && src[1] == 255 && src[2] == 255;
            for (int c = 0; c < 3; ++c) out[c] = zero ? 255 : full ? 0 : src[c];
        }
        break;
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

PreviewFormat preview_format(const Raster_Buffer& raster, double scale) {
    PreviewFormat f;
    const Kepra::Image* image = raster.image();
    if (!image) return f;
    scale = std::clamp(scale, 1e-6, 1.0);
    f.width = scaled_extent(image->size().width, scale);
    f.height = scaled_extent(image->size().height, scale);
    f.grey = image->bitsPerPixel() == 1;
    return f;
}

bool read_preview(const Raster_Buffer& raster, double scale, PreviewFormat& format,
                  const std::function<bool(const uint8_t* row)>& row) {
    Kepra::Image* image = raster.image();
    if (!image) return false;
    scale = std::clamp(scale, 1e-6, 1.0);
    format = preview_format(raster, scale);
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
            printed_row(*image, src, width, printed.data());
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
        printed_row(*image, src, width, printed.data());
        for (int64_t x = 0; x < width; ++x) {
            const size_t o = size_t(column[size_t(x)]);
            for (int c = 0; c < channels; ++c) sums[o * channels + c] += printed[size_t(x) * channels + c];
            ++counts[o];
        }
    }
    return emit();
}
