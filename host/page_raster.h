// The sheet's page raster read back as the sheet will print. The device
// makes the raster (DeviceSession::make_page_raster) through the same step
// as its begin_picture, and exchanges black and white back on 32-bit pages.
#pragma once
#include <Zimaging.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host_interface.h"

// A page raster read as it will print, at `scale` (0 < scale <= 1) of its
// size, each output pixel the average of the raster pixels it covers: the
// black/white exchange of 32-bit pages undone, palette indices as their
// colours, a set bit of a 1-bit page as black ink on white paper.
struct PreviewFormat {
    int64_t width = 0, height = 0;
    bool grey = false;  // one byte a pixel (1-bit pages), else red, green, blue
};
// Calls `row` with each output row, top to bottom; false when the raster
// has no image or `row` answers false.
// `printed_rgb` is the device's reading of a 32-bit page row.
bool read_preview(Kepra::Image* image, double scale, zrhost_printed_rgb_row_function printed_rgb,
                  PreviewFormat& format, const std::function<bool(const uint8_t* row)>& row);
// The format read_preview will give.
PreviewFormat preview_format(const Kepra::Image* image, double scale);
