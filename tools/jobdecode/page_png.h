// PNG preview of a decoded page: what the printer would print.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "command_stream.h"

namespace zr {

struct PagePngOptions {
    // Resolution of the preview in pixels per inch; 0 for the page's own
    // (the lower of its two resolutions). Never above the page's own.
    double dpi = 0;
    // The page's width in dots at `blankDotsDpi`, for a page without any row
    // of data (whose rows say nothing of their width); 0 when the caller
    // does not know it, and the width comes from the job's paper and margins.
    uint64_t blankDots = 0;
    double blankDotsDpi = 0;
    // Threads that make a smaller preview's rows; 0 for one a processor
    // this process may run on.
    unsigned threads = 0;
};

// What the preview of a page will be.
struct PagePngFormat {
    uint64_t pageWidth = 0, pageHeight = 0;  // the page's pixels, at its own resolutions
    uint64_t width = 0, height = 0;          // the preview's pixels
    double dpi = 0;                          // both ways: the preview's pixels are square
    bool grey = false;
};
bool page_png_format(const DecodedCommandStream& stream, const PagePngOptions& options, PagePngFormat& format,
                     std::string& error);

// The width of the page in pixels at its horizontal resolution as its job
// header gives it: the paper's width (named paper, or custom) less the left
// and right margins. False, saying why, for a job whose paper has no size
// (paper from the loaded roll).
bool page_width_from_header(const DecodedCommandStream& stream, uint64_t& pixels, std::string& error);

// Writes the page as a PNG image with square pixels at the sheet's
// proportions and its resolution in a pHYs chunk: RGB from the three planes
// of a colour page, grey from a grey page and from a 1-bit page (black ink
// on white). A page whose two resolutions differ (a 1-bit page at 2400 x 1200
// dpi) is written at the lower one; each preview pixel is the average of the
// page pixels it covers. White rows are white; a page without any row of
// data is white at the width `options` or its job header gives. Fails,
// saying why, when that width is unknown or the image cannot be written.
bool write_page_png(const DecodedCommandStream& stream, std::FILE* out, std::string& error,
                    const PagePngOptions& options = {});
bool write_page_png(const DecodedCommandStream& stream, const std::string& path, std::string& error,
                    const PagePngOptions& options = {});

}  // namespace zr
