#include "test_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "counted_rows.h"

namespace {

// ---------------------------------------------------------------------------
// A stroke font on a grid 4 wide and 6 high (0 at the baseline): each glyph is
// polylines of grid points written as two digits, x then y, separated by
// spaces; '|' starts a new polyline.
struct Glyph {
    char c;
    const char* strokes;
};
const Glyph kGlyphs[] = {
    {'0', "10 30 41 45 36 16 05 01 10|01 45"}, {'1', "15 26 20|10 30"},
    {'2', "05 16 36 45 44 00 40"},             {'3', "05 16 36 45 44 33 13|33 42 41 30 10 01"},
    {'4', "30 36 03 43"},                      {'5', "46 06 03 33 42 41 30 10 01"},
    {'6', "45 36 16 05 01 10 30 41 42 33 03"}, {'7', "06 46 10"},
    {'8', "13 04 05 16 36 45 44 33 13 02 01 10 30 41 42 33"},
    {'9', "01 10 30 41 45 36 16 05 04 13 43"}, {'A', "00 04 26 44 40|03 43"},
    {'B', "00 06 36 45 44 33 03|33 42 41 30 00"}, {'C', "45 36 16 05 01 10 30 41"},
    {'D', "00 06 26 44 42 20 00"},             {'E', "40 00 06 46|03 33"},
    {'F', "00 06 46|03 33"},                   {'G', "45 36 16 05 01 10 30 41 43 23"},
    {'H', "00 06|40 46|03 43"},                {'I', "10 30|20 26|16 36"},
    {'J', "01 10 30 41 46|26 46"},             {'K', "00 06|46 02|13 40"},
    {'L', "06 00 40"},                         {'M', "00 06 23 46 40"},
    {'N', "00 06 40 46"},                      {'O', "10 30 41 45 36 16 05 01 10"},
    {'P', "00 06 36 45 44 33 03"},             {'Q', "10 30 41 45 36 16 05 01 10|22 40"},
    {'R', "00 06 36 45 44 33 03|23 40"},       {'S', "45 36 16 05 04 13 33 42 41 30 10 01"},
    {'T', "06 46|20 26"},                      {'U', "06 01 10 30 41 46"},
    {'V', "06 20 46"},                         {'W', "06 10 23 30 46"},
    {'X', "00 46|06 40"},                      {'Y', "06 23 46|23 20"},
    {'Z', "06 46 00 40"},                      {'.', "20 21"},
    {'-', "13 33"},                            {':', "21 22|24 25"},
    {'/', "00 46"},                            {'(', "26 15 11 20"},
    {')', "16 25 21 10"},                      {'+', "13 33|22 24"},
    {'=', "02 42|04 44"},                      {'%', "00 46|05 06 16 15 05|30 31 41 40 30"},
    {'x', "02 44|04 42"},
};

const char* strokes_of(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.strokes;
    return nullptr;
}

// Positions on the sheet in millimetres from its top-left corner.
class Canvas {
public:
    Canvas(ZT_Renderer_Data* device, const SheetInfo& sheet, TestSheetReport& report)
        : m_device(device), m_sheet(sheet), m_report(report), m_mm(sheet.dots_per_mm()) {}

    double x(double mm) const { return mm * m_mm; }
    double y(double mm) const { return m_sheet.height - mm * m_mm; }
    double dots(double mm) const { return mm * m_mm; }
    const SheetInfo& sheet() const { return m_sheet; }
    ZT_Renderer_Data* device() const { return m_device; }
    TestSheetReport& report() { return m_report; }

    // A line between two sheet positions, `width` mm wide (at least one dot).
    void line(const ZT_Rendition& r, double x0, double y0, double x1, double y1, double width) {
        draw_line(m_device, r, m_sheet, x(x0), y(y0), x(x1), y(y1), std::max(1.0, dots(width)));
        m_report.strips++;
        m_report.triangles += 2;
    }
    void rectangle(const ZT_Rendition& r, double x0, double y0, double x1, double y1, double width) {
        line(r, x0, y0, x1, y0, width);
        line(r, x1, y0, x1, y1, width);
        line(r, x1, y1, x0, y1, width);
        line(r, x0, y1, x0, y0, width);
    }
    // A ring (or an arc of it, angles in degrees counterclockwise from the
    // right) of `width` mm around (cx, cy) as one triangle strip.
    void ring(const ZT_Rendition& r, double cx, double cy, double radius, double width, double from = 0,
              double to = 360) {
        const double half = std::max(0.5, dots(width) / 2);
        const int n = std::clamp(int(dots(radius) * 0.8 * (to - from) / 360), 12, 720);
        std::vector<ZT_DCI_Point> points;
        for (int i = 0; i <= n; ++i) {
            const double a = (from + (to - from) * i / n) * M_PI / 180;
            for (double rr : {dots(radius) + half, dots(radius) - half})
                points.push_back({int(std::lround(x(cx) + rr * std::cos(a))), int(std::lround(y(cy) + rr * std::sin(a))), 0});
        }
        ZT_Rendition weighted = r;
        weighted.line_weight = float(2 * half / (m_sheet.dpi * 0.1));
        ZR_Draw_Polytriangle(m_device, weighted, int(points.size()), points.data());
        m_report.strips++;
        m_report.triangles += int(points.size()) - 2;
    }
    // Text in the stroke font, its baseline at y, letters `height` mm high.
    void text(const ZT_Rendition& r, double x0, double baseline, double height, const std::string& s) {
        const double unit = height / 6;
        for (size_t i = 0; i < s.size(); ++i) {
            const char* strokes = strokes_of(s[i]);
            if (!strokes) continue;
            const double left = x0 + double(i) * 6 * unit;
            double px = 0, py = 0;
            bool started = false;
            for (const char* p = strokes; *p; ++p) {
                if (*p == '|') {
                    started = false;
                } else if (*p >= '0' && *p <= '9' && p[1] >= '0' && p[1] <= '9') {
                    const double gx = left + (p[0] - '0') * unit, gy = baseline - (p[1] - '0') * unit;
                    if (started) line(r, px, py, gx, gy, unit * 0.7);
                    else if (p[2] == '|' || p[2] == 0) line(r, gx, gy, gx, gy, unit * 0.7);
                    px = gx;
                    py = gy;
                    started = true;
                    ++p;
                }
            }
        }
    }
    void dot(const ZT_Rendition& r, double dx, double dy) {
        ZR_Draw_Dot(m_device, r, ZT_DCI_Point{int(std::lround(dx)), int(std::lround(dy)), 0});
        m_report.dots++;
    }
    void image(ImageRows& rows, double left_mm, double top_mm, bool strips = false) {
        const DrawnImage drawn =
            draw_image(m_device, m_sheet, rows, int(std::lround(x(left_mm))), int(std::lround(y(top_mm))), strips);
        m_report.images++;
        m_report.image_strips += drawn.strips;
    }

private:
    ZT_Renderer_Data* m_device;
    const SheetInfo& m_sheet;
    TestSheetReport& m_report;
    double m_mm;
};

// ---------------------------------------------------------------------------
// Images of the sheet, made at device resolution as they are asked for.
class FunctionRows : public ImageRows {
public:
    FunctionRows(int64_t w, int64_t h) : m_w(std::max<int64_t>(w, 1)), m_h(std::max<int64_t>(h, 1)) {}
    int64_t width() const override { return m_w; }
    int64_t height() const override { return m_h; }
    void rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) override {
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t c = pixel(x + i, y);
            out[4 * i] = uint8_t(c >> 16);
            out[4 * i + 1] = uint8_t(c >> 8);
            out[4 * i + 2] = uint8_t(c);
            out[4 * i + 3] = 255;
        }
    }
    virtual uint32_t pixel(int64_t x, int64_t y) const = 0;
    // Every pixel is worked out from its place alone.
    bool share_rows(int64_t, int64_t, WorkerPool&) override { return true; }

protected:
    int64_t m_w, m_h;
};

// Colour bars: cyan, magenta, yellow, red, green, blue, black.
class ColourBars : public FunctionRows {
public:
    using FunctionRows::FunctionRows;
    uint32_t pixel(int64_t x, int64_t) const override {
        static const uint32_t kBars[] = {0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFF0000, 0x00FF00, 0x0000FF, 0x000000};
        return kBars[std::min<int64_t>(x * 7 / m_w, 6)];
    }
};

// Eleven grey steps above, a continuous ramp below, black to white.
class GreyRamp : public FunctionRows {
public:
    using FunctionRows::FunctionRows;
    uint32_t pixel(int64_t x, int64_t y) const override {
        const uint32_t g = y < m_h / 2 ? uint32_t(std::min<int64_t>(x * 11 / m_w, 10) * 255 / 10)
                                       : uint32_t(x * 255 / std::max<int64_t>(m_w - 1, 1));
        return g * 0x010101u;
    }
};

// Line pairs of 1 to 4 dots, upright on the left half and lying on the right.
class ResolutionChart : public FunctionRows {
public:
    using FunctionRows::FunctionRows;
    bool bitonal() const override { return true; }
    uint32_t pixel(int64_t x, int64_t y) const override {
        const int64_t half = m_w / 2;
        const bool upright = x < half;
        const int64_t band = upright ? y * 4 / m_h : (x - half) * 4 / std::max<int64_t>(m_w - half, 1);
        const int64_t along = upright ? x : y;
        return (along / (std::min<int64_t>(band, 3) + 1)) % 2 == 0 ? 0x000000u : 0xFFFFFFu;
    }
};

// A plain colour.
class Plain : public FunctionRows {
public:
    Plain(int64_t w, int64_t h, uint32_t rgb) : FunctionRows(w, h), m_rgb(rgb) {}
    uint32_t pixel(int64_t, int64_t) const override { return m_rgb; }

private:
    uint32_t m_rgb;
};

// A photo-like gradient: hue across, white at the top through the full
// colour to black at the bottom, with a soft round highlight.
class Gradient : public FunctionRows {
public:
    // What depends on the column alone (the hue, and the glow's falloff
    // across) is worked out once; a row adds its lightness and the falloff
    // down. The glow is exp(-40 (dx^2 + dy^2)) taken as the product of its
    // two factors, which can differ from the single exp in the last bit.
    Gradient(int64_t w, int64_t h) : FunctionRows(w, h), m_columns(size_t(m_w)) {
        for (int64_t x = 0; x < m_w; ++x) {
            const double h6 = 6.0 * double(x) / double(m_w);
            const double f = h6 - std::floor(h6);
            Column& c = m_columns[size_t(x)];
            switch (int(h6) % 6) {
            case 0: c.rgb[0] = 1, c.rgb[1] = f, c.rgb[2] = 0; break;
            case 1: c.rgb[0] = 1 - f, c.rgb[1] = 1, c.rgb[2] = 0; break;
            case 2: c.rgb[0] = 0, c.rgb[1] = 1, c.rgb[2] = f; break;
            case 3: c.rgb[0] = 0, c.rgb[1] = 1 - f, c.rgb[2] = 1; break;
            case 4: c.rgb[0] = f, c.rgb[1] = 0, c.rgb[2] = 1; break;
            default: c.rgb[0] = 1, c.rgb[1] = 0, c.rgb[2] = 1 - f; break;
            }
            const double dx = double(x) / double(m_w) - 0.75;
            c.glow = std::exp(-dx * dx * 40) * 0.35;
        }
    }
    void rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) override { fill(y, x, n, out); }
    uint32_t pixel(int64_t x, int64_t y) const override {
        uint8_t rgba[4];
        fill(y, x, 1, rgba);
        return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
    }

private:
    void fill(int64_t y, int64_t x, int64_t n, uint8_t* out) const {
        const double l = 1.0 - double(y) / double(m_h - 1 > 0 ? m_h - 1 : 1);
        const double dy = double(y) / double(m_h) - 0.3;
        const double glow_down = std::exp(-dy * dy * 40);
        for (int64_t i = 0; i < n; ++i, out += 4) {
            const Column& c = m_columns[size_t(std::clamp<int64_t>(x + i, 0, m_w - 1))];
            const double glow = c.glow * glow_down;
            for (int k = 0; k < 3; ++k) {
                const double v = l > 0.5 ? c.rgb[k] + (1 - c.rgb[k]) * (l - 0.5) * 2 : c.rgb[k] * l * 2;
                out[k] = uint8_t(std::clamp((v + glow) * 255.0 + 0.5, 0.0, 255.0));
            }
            out[3] = 255;
        }
    }
    struct Column {
        double rgb[3];
        double glow;  // the glow's falloff across, times its strength
    };
    std::vector<Column> m_columns;
};

}  // namespace

void draw_line(ZT_Renderer_Data* device, const ZT_Rendition& r, const SheetInfo& sheet, double x0, double y0,
               double x1, double y1, double width) {
    double dx = x1 - x0, dy = y1 - y0;
    const double length = std::hypot(dx, dy);
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    // A line under two dots wide would round to slivers that miss pixels:
    // it goes as a strip of no width, which the renderer draws as a line
    // one dot wide.
    const double half = width < 2 ? 0 : width / 2;
    const double nx = -dy * half, ny = dx * half;
    const double ax = x0 - dx * half, ay = y0 - dy * half, bx = x1 + dx * half, by = y1 + dy * half;
    auto at = [](double px, double py) { return ZT_DCI_Point{int(std::lround(px)), int(std::lround(py)), 0}; };
    const ZT_DCI_Point strip[4] = {at(ax + nx, ay + ny), at(ax - nx, ay - ny), at(bx + nx, by + ny),
                                   at(bx - nx, by - ny)};
    ZT_Rendition weighted = r;
    weighted.line_weight = float(width / (sheet.dpi * 0.1));
    ZR_Draw_Polytriangle(device, weighted, 4, strip);
}

// The tallest text height at which `text` fits `width` (any unit).
static double title_text_height(const std::string& text, double width) {
    // A glyph is four units wide on a six-unit advance: n glyphs take
    // n - 1/3 advances.
    return text.empty() ? width : width / (double(text.size()) - 1.0 / 3);
}

TestSheetReport draw_test_sheet(ZT_Renderer_Data* device, const SheetInfo& sheet, const TestSheetTitle& title,
                                const std::function<void(double)>& progress) {
    TestSheetReport report;
    Canvas c(device, sheet, report);
    const double W = sheet.width / sheet.dots_per_mm(), H = sheet.height / sheet.dots_per_mm();
    const double u = std::min(W, H) / 100;  // the layout unit
    // Black ink, but light lines where the paper is black and the page
    // prints the paper (indexed and bitonal pages).
    const bool light = sheet.black_paper() && sheet.color_system != ZT_COLOR_SYSTEM_RGB;
    const ZT_Rendition ink = rendition_for(sheet, light ? 0xFFFFFF : 0x000000);
    // Accents in colour, but in ink where only ink prints (bitonal pages).
    const bool bitonal = sheet.color_system == ZT_COLOR_SYSTEM_BITONAL;
    const ZT_Rendition red = bitonal ? ink : rendition_for(sheet, 0xFF0000);
    const ZT_Rendition blue = bitonal ? ink : rendition_for(sheet, 0x0000FF);

    ZR_Clear(device);

    // Frames and corner targets.
    c.rectangle(ink, 2 * u, 2 * u, W - 2 * u, H - 2 * u, 0.7);
    c.rectangle(ink, 4 * u, 4 * u, W - 4 * u, H - 4 * u, 0.35);
    // Targets in three corners (the title block takes the fourth).
    const double corners[3][2] = {{6.5 * u, 6.5 * u}, {W - 6.5 * u, 6.5 * u}, {6.5 * u, H - 6.5 * u}};
    for (const auto& [cx, cy] : corners) {
        c.ring(red, cx, cy, 1.5 * u, 0.25);
        c.line(ink, cx - 2 * u, cy, cx + 2 * u, cy, 0);
        c.line(ink, cx, cy - 2 * u, cx, cy + 2 * u, 0);
    }

    // Colour bars, and the grey steps and ramp.
    const double mm = sheet.dots_per_mm();
    ColourBars bars(int64_t(49 * u * mm), int64_t(8 * u * mm));
    c.image(bars, 10 * u, 10 * u);
    GreyRamp ramp(int64_t(30 * u * mm), int64_t(8 * u * mm));
    c.image(ramp, 62 * u, 10 * u);
    c.text(ink, 10 * u, 20.5 * u, 1.4 * u, "C M Y R G B K");
    c.text(ink, 62 * u, 20.5 * u, 1.4 * u, "GREY 0-100%");

    // Line weights with their labels, and thin lines at every angle.
    const double weights[] = {0.13, 0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0};
    for (int i = 0; i < 9; ++i) {
        const double y = 25 * u + i * 2.2 * u;
        c.line(ink, 10 * u, y, 36 * u, y, weights[i]);
        char label[16];
        std::snprintf(label, sizeof label, "%.2f", weights[i]);
        c.text(ink, 38 * u, y + 0.6 * u, 1.2 * u, label);
    }
    const double fan_x = 72 * u, fan_y = 41 * u, fan_r = 17 * u;
    for (int a = 0; a <= 180; a += 5) {
        const double rad = a * M_PI / 180;
        c.line(a % 45 == 0 ? blue : ink, fan_x, fan_y, fan_x + fan_r * std::cos(rad), fan_y - fan_r * std::sin(rad),
               0);
    }
    for (double radius : {5.5, 11.0, 16.5}) c.ring(ink, fan_x, fan_y, radius * u, 0.18, 0, 180);

    // Dots at spacings of 1 to 8 dots, one row of blocks.
    for (int s = 1; s <= 8; ++s) {
        const double left = c.x(10 * u + (s - 1) * 3.2 * u), top = c.y(49 * u);
        const int n = std::max(1, int(2.6 * u * mm / s));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) c.dot(ink, left + i * s, top - j * s);
    }
    c.text(ink, 10 * u, 54 * u, 1.2 * u, "DOTS 1-8");

    // A bitonal resolution chart.
    ResolutionChart chart(int64_t(16 * u * mm), int64_t(8 * u * mm));
    c.image(chart, 40 * u, 46 * u);

    // A hatched square cleared again in its middle: paper pixels over it.
    for (int i = 0; i <= 16; ++i) {
        const double t = i * u;
        c.line(ink, 60 * u + t, 46 * u, 60 * u, 46 * u + t, 0.25);
        c.line(ink, 76 * u, 46 * u + t, 60 * u + t, 62 * u, 0.25);
    }
    c.rectangle(ink, 60 * u, 46 * u, 76 * u, 62 * u, 0.35);
    const uint32_t paper = sheet.color_system == ZT_COLOR_SYSTEM_INDEXED
                               ? (sheet.palette.get_entry(0) & 0x00FFFFFFu)
                               : 0xFFFFFFu;
    Plain cleared(int64_t(8 * u * mm), int64_t(8 * u * mm), paper);
    c.image(cleared, 64 * u, 50 * u);

    // The gradient through an image source, up to the title block.
    const double gradient_top = 66 * u, gradient_bottom = H - 22 * u;
    if (gradient_bottom - gradient_top > 4 * u) {
        // Most of the drawing's time: its rows are the drawing's progress.
        Gradient gradient(int64_t((W - 20 * u) * mm), int64_t((gradient_bottom - gradient_top) * mm));
        double taken = 0;
        CountedRows counted(gradient, [&](double rows) {
            taken += rows;
            if (progress) progress(0.95 * taken / double(std::max<int64_t>(1, gradient.height())));
        });
        c.image(counted, 10 * u, gradient_top, true);
    }

    // Title block.
    const double tx = W - 50 * u, ty = H - 19 * u;
    c.rectangle(ink, tx, ty, W - 4 * u, H - 4 * u, 0.5);
    double baseline = ty;
    for (size_t i = 0; i < title.lines.size(); ++i) {
        const double height = i == 0 ? 2.6 * u : 1.4 * u;
        baseline += height + 1.6 * u;
        if (i > 0) c.line(ink, tx, baseline - height - 0.8 * u, W - 4 * u, baseline - height - 0.8 * u, 0.18);
        // A line too long for the block (a long media name) is written
        // smaller, on the same baseline.
        const double fitting = title_text_height(title.lines[i], W - 4 * u - tx - 3 * u);
        c.text(ink, tx + 1.5 * u, baseline, std::min(height, fitting), title.lines[i]);
    }
    if (progress) progress(1);
    return report;
}
