// The built-in test sheet: what a user prints to check a printer. A frame and
// title block of triangle strips in several line weights, thin lines at every
// angle, dots, colour bars and a grey ramp as images, a bitonal resolution
// chart, a photo-like gradient delivered through an image source in strips,
// and a hatched region cleared again in its middle. Everything is laid out in
// proportion to the sheet, so it fits any media at any resolution.
#pragma once
#include <zrender.h>

#include <functional>
#include <string>
#include <vector>

#include "sheet_images.h"

// The text lines of the title block (upper case letters, digits and
// . - : / ( ) x + = %).
struct TestSheetTitle {
    std::vector<std::string> lines;
};

// What was drawn, for the host's report.
struct TestSheetReport {
    int strips = 0;          // polytriangle calls
    int triangles = 0;
    int dots = 0;
    int images = 0;          // image calls
    int image_strips = 0;    // strips the image source served
};

// `progress`, when given, is told how much of the sheet is drawn (0 to 1)
// as the drawing goes on.
TestSheetReport draw_test_sheet(ZT_Renderer_Data* device, const SheetInfo& sheet, const TestSheetTitle& title,
                                const std::function<void(double done)>& progress = {});

// A line from (x0, y0) to (x1, y1), in device dots, `width` dots wide with
// square ends, as a triangle strip of four points through the renderer (a
// line under two dots wide as a strip of no width: one dot).
void draw_line(ZT_Renderer_Data* device, const ZT_Rendition& r, const SheetInfo& sheet, double x0, double y0,
               double x1, double y1, double width);
