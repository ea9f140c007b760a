// The sheet's page raster as the host sees it: made for a sheet, read back as
// the sheet will print.
//
// The device's begin_picture builds the page raster for each sheet. Until it
// does, the host builds it here exactly as begin_picture will: (window width
// + 1) x (window height + 1) pixels, the device palette with alpha 255 in
// colour mode 0 (layout 1, 1, 3), 32 bits in mode 1 (3, 3, 3), 1 bit in mode
// 2 (0, 0, 3). begin_sheet_raster / end_sheet_raster are the one seam that
// begin_picture / end_picture replace.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "device/raster.h"

// Builds the device's page raster for a new sheet; false (with `error`) when
// the colour mode has no raster or the image could not be made.
bool begin_sheet_raster(RASTER_Driver& device, std::string& error);
// Lets the sheet's raster go.
void end_sheet_raster(RASTER_Driver& device);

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
bool read_preview(const Raster_Buffer& raster, double scale, PreviewFormat& format,
                  const std::function<bool(const uint8_t* row)>& row);
// The format read_preview will give.
PreviewFormat preview_format(const Raster_Buffer& raster, double scale);
