// Standard drawing functions and the visible-region test.
//
// The fallbacks draw through the device's own actions: runs of pixels on one
// device row go to the colour system's image action (101, 97 or 105) as a
// one-row image (the column runs of steep one-pixel lines as a one-column
// image), or dot by dot through action 87. Every run is cut to the
// renderer window first, so a device never sees a pixel outside it. All
// geometry is done in 64-bit integers (128-bit where two coordinate
// differences are multiplied), so any int coordinate is safe.
#include <zrender.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "strip.h"

ZT_Contour_Set_Data::~ZT_Contour_Set_Data() = default;
ZT_Shared_Image::~ZT_Shared_Image() = default;

// Even-odd rule over all contours, each closed from its last point to its
// first. An edge counts when the point's y lies in [lower end, upper end) and
// the point lies strictly left of the edge: a point on a left or bottom
// boundary is inside, one on a right or top boundary is outside.
bool ZT_Contour_Set_Data::point_inside(const ZT_Point& p) const {
    const double px = p.x, py = p.y;
    bool inside = false;
    for (const std::vector<ZT_Point>& contour : m_contours) {
        const std::size_t n = contour.size();
        for (std::size_t i = 0; i < n; ++i) {
            const ZT_Point& a = contour[i];
            const ZT_Point& b = contour[(i + 1) % n];
            double ax = a.x, ay = a.y, bx = b.x, by = b.y;
            if (ay == by) continue;
            if (ay > by) {
                std::swap(ax, bx);
                std::swap(ay, by);
            }
            if (!(py >= ay && py < by)) continue;
            // Positive: the point lies left of the upward edge.
            if ((bx - ax) * (py - ay) - (by - ay) * (px - ax) > 0) inside = !inside;
        }
    }
    return inside;
}

namespace {

using i64 = int64_t;
using i128 = __int128;

i128 floor_div(i128 n, i128 d) {  // d > 0
    i128 q = n / d;
    if (n % d != 0 && n < 0) --q;
    return q;
}

template <class F>
F registered(ZT_Renderer_Data* device, int number) {
    const ZT_Action_Record& a = device->action(number);
    return (a.enabled && a.function) ? reinterpret_cast<F>(a.function) : nullptr;
}

constexpr uint32_t BLACK = 0x000000, WHITE = 0xFFFFFF;

// Writes runs of pixels on device rows through the device's actions. A pixel
// value is what the colour system draws with: a palette index (indexed), a
// colour word 0x00RRGGBB (RGB), or a colour word whose bit the bitonal format
// decides (bitonal).
class Run_Writer {
public:
    Run_Writer(ZT_Renderer_Data* device, const ZT_Rendition& r, int z, bool test_region)
        : m_device(device), m_rendition(r), m_z(z) {
        const ZT_Renderer_Options& o = device->current_renderer_options();
        m_right = o.get_window_width();
        m_top = o.get_window_height();
        m_system = o.get_color_system();
        m_bitonal = o.bitonal_format();
        m_dot = registered<ZT_Dot_Action>(device, ZT_ACTION_DCI_DOT);
        if (test_region && r.visible_region) {
            m_region = r.visible_region.get();
            return;  // region tests go pixel by pixel, through the dot action
        }
        if (m_system == ZT_COLOR_SYSTEM_INDEXED) {
            m_image = registered<ZT_Pixel_Image_Action>(device, ZT_ACTION_INDEX8_IMAGE);
        } else if (m_system == ZT_COLOR_SYSTEM_RGB) {
            m_image = registered<ZT_Pixel_Image_Action>(device, ZT_ACTION_RGB32_IMAGE);
            m_colour_image = m_image != nullptr;
        } else if (m_system == ZT_COLOR_SYSTEM_BITONAL && (m_bitonal.format == 1 || m_bitonal.format == 3)) {
            m_bitonal_image = registered<ZT_Bitonal_Image_Action>(device, ZT_ACTION_BITONAL_IMAGE);
        }
    }

    bool can_draw() const { return m_right >= 0 && m_top >= 0 && (m_image || m_bitonal_image || m_dot); }
    int system() const { return m_system; }
    i64 right() const { return m_right; }
    i64 top() const { return m_top; }

    // The pixel value of the rendition's own colour.
    uint32_t rendition_value() const {
        return m_system == ZT_COLOR_SYSTEM_INDEXED ? uint32_t(m_rendition.color_index) : m_rendition.rgb;
    }

    // The pixel value of a colour word: indexed systems take the nearest
    // entry of the renderer options' palette (the first of equals).
    uint32_t value_of_color(uint32_t rgb) {
        if (m_system != ZT_COLOR_SYSTEM_INDEXED) return rgb;
        rgb &= 0xFFFFFF;
        if (m_nearest_valid && m_nearest_color == rgb) return m_nearest_index;
        const ZT_Palette& palette = m_device->get_renderer_options().get_palette();
        int best = 0;
        int64_t best_distance = INT64_MAX;
        for (int i = 0; i < ZT_Palette::ENTRIES && best_distance; ++i) {
            const uint32_t e = palette.get_entry(i);
            const int64_t dr = int(e >> 16 & 0xFF) - int(rgb >> 16 & 0xFF);
            const int64_t dg = int(e >> 8 & 0xFF) - int(rgb >> 8 & 0xFF);
            const int64_t db = int(e & 0xFF) - int(rgb & 0xFF);
            const int64_t d = dr * dr + dg * dg + db * db;
            if (d < best_distance) best_distance = d, best = i;
        }
        m_nearest_valid = true;
        m_nearest_color = rgb;
        m_nearest_index = uint32_t(best);
        return m_nearest_index;
    }

    // The pixel value of palette entry `index` (indexed systems keep the index).
    uint32_t value_of_index(uint8_t index) const {
        if (m_system == ZT_COLOR_SYSTEM_INDEXED) return index;
        return m_device->get_renderer_options().get_palette().get_entry(index) & 0xFFFFFF;
    }

    // Columns x0 to x1 (inclusive) of device row y in one value; cut to the
    // window here. A line's run in an RGB system is one call made from here
    // (this part is kept small enough to go inline into a line's loop).
    void solid(i64 y, i64 x0, i64 x1, uint32_t value) {
        if (y < 0 || y > m_top) return;
        x0 = std::max<i64>(x0, 0);
        x1 = std::min<i64>(x1, m_right);
        if (x0 > x1) return;
        if (m_colour_image && x1 - x0 < CHUNK) {
            const ZT_DCI_Point first{int(x0), int(y), m_z}, second{int(x1), int(y), m_z};
            m_image(m_device, m_rendition, first, second, int(x1 - x0 + 1) * 4, bytes_of(value, x1 - x0 + 1));
            return;
        }
        solid_in_pieces(y, x0, x1, value);
    }

    // Rows y0 to y1 (inclusive) of device column x in one value; cut to the
    // window here. Goes as a one-column image (a column of pixels, top row
    // first), so a steep line costs a call a column it crosses, not a row.
    void column(i64 x, i64 y0, i64 y1, uint32_t value) {
        if (x < 0 || x > m_right) return;
        y0 = std::max<i64>(y0, 0);
        y1 = std::min<i64>(y1, m_top);
        if (y0 > y1) return;
        if (m_colour_image && y1 - y0 < CHUNK) {
            const ZT_DCI_Point first{int(x), int(y1), m_z}, second{int(x), int(y0), m_z};
            m_image(m_device, m_rendition, first, second, 4, bytes_of(value, y1 - y0 + 1));
            return;
        }
        column_in_pieces(x, y0, y1, value);
    }

    // n values from column x0 on; cut to the window here.
    void run(i64 y, i64 x0, const uint32_t* values, i64 n) {
        if (y < 0 || y > m_top || n <= 0) return;
        i64 first = std::max<i64>(0, -x0);
        const i64 last = std::min<i64>(n - 1, m_right - x0);
        while (first <= last) {
            const i64 count = std::min<i64>(last - first + 1, CHUNK);
            write(y, x0 + first, values + first, count);
            first += count;
        }
    }

    enum { CHUNK = 4096 };

private:
    // solid and column inside the window, in pieces of at most CHUNK pixels.
    __attribute__((noinline)) void solid_in_pieces(i64 y, i64 x0, i64 x1, uint32_t value) {
        while (x0 <= x1) {
            const i64 n = std::min<i64>(x1 - x0 + 1, CHUNK);
            write(y, x0, values_of(value, n), n);
            x0 += n;
        }
    }
    __attribute__((noinline)) void column_in_pieces(i64 x, i64 y0, i64 y1, uint32_t value) {
        if (y0 == y1) {
            solid(y0, x, x, value);
            return;
        }
        while (y0 <= y1) {
            const i64 n = std::min<i64>(y1 - y0 + 1, CHUNK);
            write_column(x, y0, n, value);
            y0 += n;
        }
    }

    // The first n (at most CHUNK) of m_values, all `value`. They are filled
    // once for a run of a colour and only written again for a longer run or
    // another colour, so the runs of a line cost no stores of their pixels
    // before the call.
    const uint32_t* values_of(uint32_t value, i64 n) {
        if (value != m_filled_value || n > m_filled) fill_values(value, n);
        return m_values;
    }
    __attribute__((noinline)) void fill_values(uint32_t value, i64 n) {
        if (value != m_filled_value) m_filled = 0, m_filled_value = value;
        if (n > m_filled) {
            std::fill(m_values + m_filled, m_values + n, value);
            m_filled = n;
        }
    }
    const uint8_t* bytes_of(uint32_t value, i64 n) { return reinterpret_cast<const uint8_t*>(values_of(value, n)); }

    // n rows of column x from row y0 up, inside the window, n <= CHUNK. A
    // row of a one-column image is one pixel: 4 bytes, an index byte, or a
    // byte whose top bit is the pixel.
    void write_column(i64 x, i64 y0, i64 n, uint32_t value) {
        const ZT_DCI_Point first{int(x), int(y0 + n - 1), m_z};
        const ZT_DCI_Point second{int(x), int(y0), m_z};
        if (m_image && m_system == ZT_COLOR_SYSTEM_INDEXED) {
            std::fill_n(m_bytes, n, uint8_t(value));
            m_image(m_device, m_rendition, first, second, 1, m_bytes);
        } else if (m_image) {
            m_image(m_device, m_rendition, first, second, 4, bytes_of(value, n));
        } else if (m_bitonal_image) {
            const bool black = (value & 0xFFFFFF) == 0;
            std::fill_n(m_bytes, n, uint8_t(black == (m_bitonal.format == 3) ? 0x80 : 0));
            m_bitonal_image(m_device, m_rendition, first, second, 1, m_bytes, m_bitonal);
        } else {
            for (i64 i = 0; i < n; ++i) write(y0 + i, x, &value, 1);
        }
    }

    // A run inside the window, at most CHUNK pixels.
    void write(i64 y, i64 x0, const uint32_t* values, i64 n) {
        const ZT_DCI_Point first{int(x0), int(y), m_z};
        const ZT_DCI_Point second{int(x0 + n - 1), int(y), m_z};
        if (m_image && m_system == ZT_COLOR_SYSTEM_INDEXED) {
            for (i64 i = 0; i < n; ++i) m_bytes[i] = uint8_t(values[i]);
            m_image(m_device, m_rendition, first, second, int(n), m_bytes);
        } else if (m_image) {
            m_image(m_device, m_rendition, first, second, int(n * 4), reinterpret_cast<const uint8_t*>(values));
        } else if (m_bitonal_image) {
            std::fill_n(m_bytes, (n + 7) / 8, uint8_t(0));
            const bool set_for_black = m_bitonal.format == 3;
            for (i64 i = 0; i < n; ++i) {
                const bool black = (values[i] & 0xFFFFFF) == 0;
                if (black == set_for_black) m_bytes[std::size_t(i >> 3)] |= uint8_t(0x80 >> (i & 7));
            }
            m_bitonal_image(m_device, m_rendition, first, second, int((n + 7) / 8), m_bytes, m_bitonal);
        } else if (m_dot) {
            for (i64 i = 0; i < n; ++i) {
                const ZT_DCI_Point p{int(x0 + i), int(y), m_z};
                if (m_region && !m_region->point_inside(ZT_Point{float(p.x), float(p.y), float(p.z)})) continue;
                const uint32_t color = values[i];
                m_dot(m_device, m_rendition, p, &color);
            }
        }
    }

    ZT_Renderer_Data* m_device;
    const ZT_Rendition& m_rendition;
    int m_z;
    i64 m_right = -1, m_top = -1;
    int m_system = ZT_COLOR_SYSTEM_RGB;
    ZT_Bitonal_Format m_bitonal;
    const ZT_Contour_Set_Data* m_region = nullptr;
    ZT_Dot_Action m_dot = nullptr;
    ZT_Pixel_Image_Action m_image = nullptr;
    ZT_Bitonal_Image_Action m_bitonal_image = nullptr;
    bool m_colour_image = false;  // runs go to the RGB image action
    uint32_t m_values[CHUNK];     // one run of a single value: see values_of
    i64 m_filled = 0;
    uint32_t m_filled_value = 0;
    uint8_t m_bytes[CHUNK];       // one run of indices or bits
    bool m_nearest_valid = false;
    uint32_t m_nearest_color = 0, m_nearest_index = 0;
};

// ---------------------------------------------------------------------------
// Polygon coverage.

// A non-horizontal edge, lower end first. On row y (lower < y <= upper) it
// crosses at x0 + (y - y0) * dx / dy; the first pixel centre at or right of
// the crossing is x0 + ceil((y - y0) * dx / dy), kept as a quotient and a
// remainder that step exactly from row to row.
struct Scan_Edge {
    i64 x0, y0, y1, dx, dy;
    i64 q = 0, r = 0;     // (y - y0) * dx = q * dy + r, 0 <= r < dy
    i64 step_q = 0, step_r = 0;

    void start(i64 y) {
        const i128 num = i128(y - y0) * dx;
        const i128 q128 = floor_div(num, dy);
        q = i64(q128);
        r = i64(num - q128 * dy);
        step_q = i64(floor_div(dx, dy));
        step_r = dx - step_q * dy;
    }
    i64 crossing() const { return x0 + q + (r > 0); }
    void next() {
        q += step_q;
        r += step_r;
        if (r >= dy) r -= dy, ++q;
    }
};

// Storage for n items, on the stack while n is small (triangles and the
// quadrilaterals of strips never reach the heap).
template <class T, std::size_t N>
class Scratch {
public:
    explicit Scratch(std::size_t n) {
        if (n > N) m_heap.resize(n);
    }
    T* data() { return m_heap.empty() ? m_local : m_heap.data(); }

private:
    T m_local[N];
    std::vector<T> m_heap;
};

// Fills the polygon row by row within the window.
void fill_rows(Run_Writer& out, int count, const ZT_DCI_Point* points, uint32_t value) {
    Scratch<Scan_Edge, 8> edge_store{std::size_t(count)}, active_store{std::size_t(count)};
    Scratch<i64, 8> crossing_store{std::size_t(count)};
    Scan_Edge* const edges = edge_store.data();
    Scan_Edge* const active = active_store.data();
    i64* const xs = crossing_store.data();
    int edge_count = 0;
    i64 ymin = INT64_MAX, ymax = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        const ZT_DCI_Point& a = points[i];
        const ZT_DCI_Point& b = points[(i + 1) % count];
        ymin = std::min<i64>(ymin, a.y);
        ymax = std::max<i64>(ymax, a.y);
        if (a.y == b.y) continue;
        const ZT_DCI_Point& lo = a.y < b.y ? a : b;
        const ZT_DCI_Point& hi = a.y < b.y ? b : a;
        edges[edge_count++] = Scan_Edge{lo.x, lo.y, hi.y, i64(hi.x) - lo.x, i64(hi.y) - lo.y};
    }
    const i64 first_row = std::max<i64>(ymin + 1, 0);
    const i64 last_row = std::min<i64>(ymax, out.top());
    if (first_row > last_row) return;
    std::sort(edges, edges + edge_count, [](const Scan_Edge& a, const Scan_Edge& b) { return a.y0 < b.y0; });

    int active_count = 0, next_edge = 0;
    for (i64 y = first_row; y <= last_row; ++y) {
        active_count = int(std::remove_if(active, active + active_count, [y](const Scan_Edge& e) { return e.y1 < y; }) -
                           active);
        for (int i = 0; i < active_count; ++i) active[i].next();
        for (; next_edge < edge_count && edges[next_edge].y0 < y; ++next_edge) {
            if (edges[next_edge].y1 < y) continue;
            active[active_count] = edges[next_edge];
            active[active_count++].start(y);
        }
        for (int i = 0; i < active_count; ++i) xs[i] = active[i].crossing();
        std::sort(xs, xs + active_count);
        for (int k = 0; k + 1 < active_count; k += 2) {
            const i64 x0 = std::max<i64>(xs[k], 0), x1 = std::min<i64>(xs[k + 1] - 1, out.right());
            if (x0 <= x1) out.solid(y, x0, x1, value);
        }
    }
}

// True when every point lies on one line (or all are one point): such a
// polygon has no inside and covers no pixel centre.
bool collinear(int count, const ZT_DCI_Point* points) {
    int k = 1;
    while (k < count && points[k].x == points[0].x && points[k].y == points[0].y) ++k;
    if (k >= count) return true;
    const i128 dx = i128(points[k].x) - points[0].x, dy = i128(points[k].y) - points[0].y;
    for (int i = k + 1; i < count; ++i) {
        const i128 ex = i128(points[i].x) - points[0].x, ey = i128(points[i].y) - points[0].y;
        if (dx * ey - dy * ex != 0) return false;
    }
    return true;
}

// The pixel across of a straight line at successive positions along the
// axis: floor(v + 1/2) for the line's exact value v there, kept as a quotient
// and a remainder that step exactly in 64-bit integers.
struct Line_Stepper {
    i64 q = 0, r = 0;          // 2 * v * d + d = q * (2 * d) + r, 0 <= r < 2 * d
    i64 step_q = 0, step_r = 0;
    i64 den = 1;               // 2 * d

    // The line through (pa, pc) and (qa, qc), pa < qa, at position a.
    Line_Stepper(i64 pa, i64 pc, i64 qa, i64 qc, i64 a) {
        const i128 d = i128(qa) - pa, rise = i128(qc) - pc;
        den = i64(2 * d);
        const i128 num = 2 * (i128(pc) * d + i128(a - pa) * rise) + d;
        const i128 q128 = floor_div(num, den);
        q = i64(q128);
        r = i64(num - q128 * den);
        step_q = i64(floor_div(2 * rise, den));
        step_r = i64(2 * rise - i128(step_q) * den);
    }
    i64 value() const { return q; }
    void next() {  // without a branch: whether r wraps is the line's own pattern
        q += step_q;
        r += step_r;
        const bool wrap = r >= den;
        q += wrap;
        r -= wrap ? den : 0;
    }
};

// draw_axis_line for points that all lie on one line reaching over more than
// one position along the axis: the extent across is that line's single
// value, so the pixel across steps from position to position without a
// search; pixels next to each other on a device row go as one run.
void draw_straight_axis_line(Run_Writer& out, int count, const ZT_DCI_Point* points, bool x_axis, uint32_t value,
                             i64 a_first, i64 a_last) {
    auto along = [x_axis](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.x : p.y; };
    auto across = [x_axis](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.y : p.x; };
    const ZT_DCI_Point *lo = &points[0], *hi = &points[0];
    for (int i = 1; i < count; ++i) {
        if (along(points[i]) < along(*lo)) lo = &points[i];
        if (along(points[i]) > along(*hi)) hi = &points[i];
    }
    const i64 amin = along(*lo);
    const i64 across_limit = x_axis ? out.top() : out.right();
    Line_Stepper line(amin, across(*lo), along(*hi), across(*hi), a_first > amin ? a_first - 1 : a_first);
    i64 previous = line.value();
    if (a_first > amin) line.next();
    const i128 rise = i128(across(*hi)) - across(*lo);
    if ((rise < 0 ? -rise : rise) <= i128(along(*hi)) - amin) {
        // The pixel across moves by at most one from position to position
        // (the axis is the line's longer one), so no position is joined to
        // the previous one and the line is runs of one pixel across: row
        // runs for a line along x, column runs for one along y. The runs are
        // found in a tight loop and written a call each.
        auto put = [&](i64 c, i64 a0, i64 a1) {
            if (c < 0 || c > across_limit) return;
            if (x_axis)
                out.solid(c, a0, a1, value);
            else
                out.column(c, a0, a1, value);
        };
        i64 start = a_first, c = line.value();
        for (i64 a = a_first + 1; a <= a_last; ++a) {
            line.next();
            if (line.value() != c) {
                put(c, start, a - 1);
                start = a;
                c = line.value();
            }
        }
        put(c, start, a_last);
        return;
    }
    // The pixel across moves by more than one from position to position, so
    // each position is its own run across the axis: a column for a line
    // along x, a row for one along y.
    for (i64 a = a_first; a <= a_last; line.next(), ++a) {
        const i64 c = line.value();
        i64 c0 = c, c1 = c;
        if (a > amin && c > previous + 1) c0 = previous + 1;
        if (a > amin && c < previous - 1) c1 = previous - 1;
        previous = c;
        c0 = std::max<i64>(c0, 0);
        c1 = std::min(c1, across_limit);
        if (c0 > c1) continue;
        if (x_axis)
            out.column(a, c0, c1, value);
        else
            out.solid(a, c0, c1, value);
    }
}

// The one-pixel line of a polygon along an axis: at every integer position a
// along it (from the polygon's least to its greatest a), the pixel nearest
// the middle of the polygon's extent across the axis (halves rounded up);
// where two neighbouring positions differ by more than one pixel across, the
// later one is extended towards the earlier, so the line stays connected.
void draw_axis_line(Run_Writer& out, int count, const ZT_DCI_Point* points, bool x_axis, uint32_t value) {
    auto along = [x_axis](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.x : p.y; };
    auto across = [x_axis](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.y : p.x; };
    i64 amin = INT64_MAX, amax = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        amin = std::min(amin, along(points[i]));
        amax = std::max(amax, along(points[i]));
    }
    const i64 along_limit = x_axis ? out.right() : out.top();
    const i64 across_limit = x_axis ? out.top() : out.right();
    const i64 a_first = std::max<i64>(amin, 0), a_last = std::min(amax, along_limit);
    if (a_first > a_last) return;

    if (amax > amin) {
        draw_straight_axis_line(out, count, points, x_axis, value, a_first, a_last);
        return;
    }
    // A single position: the pixel nearest the middle of the extent across.
    i64 cmin = INT64_MAX, cmax = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        cmin = std::min(cmin, across(points[i]));
        cmax = std::max(cmax, across(points[i]));
    }
    const i64 c = i64(floor_div(i128(cmin) + cmax + 1, 2));
    if (c < 0 || c > across_limit) return;
    if (x_axis)
        out.solid(c, a_first, a_first, value);
    else
        out.solid(a_first, c, c, value);
}

bool valid_points(ZT_Renderer_Data* device, int count, const ZT_DCI_Point* points) {
    return device && points && count > 0;
}

thread_local zarnel::Strip_State* t_strip = nullptr;

// The one-pixel line a collinear polygon draws, as a strip remembers it: its
// pixels follow from its two ends (the least and the greatest point in (x, y)
// order), the axis and the rendition.
zarnel::Strip_Line line_of(const ZT_Rendition& r, int count, const ZT_DCI_Point* points, bool x_axis) {
    auto before = [](const ZT_DCI_Point& a, const ZT_DCI_Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; };
    zarnel::Strip_Line line;
    line.drawn = true;
    line.first = line.last = points[0];
    for (int i = 1; i < count; ++i) {
        if (before(points[i], line.first)) line.first = points[i];
        if (before(line.last, points[i])) line.last = points[i];
    }
    line.first.z = line.last.z = 0;
    line.x_axis = x_axis;
    line.z = points[0].z;
    line.color_index = r.color_index;
    line.rgb = r.rgb;
    line.region = r.visible_region.get();
    return line;
}

}  // namespace

namespace zarnel {

Strip_Scope::Strip_Scope(const ZT_Renderer_Data* device) : m_outer(t_strip) {
    m_state.device = device;
    t_strip = &m_state;
}

Strip_Scope::~Strip_Scope() { t_strip = m_outer; }

Strip_State* current_strip(const ZT_Renderer_Data* device) {
    return t_strip && t_strip->device == device ? t_strip : nullptr;
}

}  // namespace zarnel

void ZD_Fill_2DI_Polygon(ZT_Renderer_Data* device, const ZT_Rendition& r, int count, const ZT_DCI_Point* points,
                         int contours, int /*weight*/, bool wider, bool outline) {
    if (!valid_points(device, count, points) || contours != 1) return;
    // Within a strip, a line the triangle before has drawn is not drawn again.
    const bool line = !outline && collinear(count, points);
    if (zarnel::Strip_State* strip = zarnel::current_strip(device)) {
        if (!line) {
            strip->line.drawn = false;
        } else {
            const zarnel::Strip_Line drawn = line_of(r, count, points, wider);
            if (drawn.same(strip->line)) return;
            strip->line = drawn;
        }
    }
    Run_Writer out(device, r, points[0].z, true);
    if (!out.can_draw()) return;
    const uint32_t value = out.rendition_value();
    if (outline) {
        for (int i = 0; i < count; ++i) {
            const ZT_DCI_Point edge[2] = {points[i], points[(i + 1) % count]};
            const bool x_axis = std::abs(i64(edge[1].x) - edge[0].x) > std::abs(i64(edge[1].y) - edge[0].y);
            draw_axis_line(out, 2, edge, x_axis, value);
        }
        return;
    }
    if (line) {
        draw_axis_line(out, count, points, wider, value);
    } else {
        fill_rows(out, count, points, value);
    }
}

void ZD_Standard_Draw_DCI_Polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count,
                                       const ZT_DCI_Point* points) {
    if (!valid_points(device, count, points)) return;
    const zarnel::Strip_Scope strip(device);
    for (int i = 0; i + 2 < count; ++i) {
        const ZT_DCI_Point* t = points + i;
        const i64 w = i64(std::max({t[0].x, t[1].x, t[2].x})) - std::min({t[0].x, t[1].x, t[2].x});
        const i64 h = i64(std::max({t[0].y, t[1].y, t[2].y})) - std::min({t[0].y, t[1].y, t[2].y});
        ZD_Fill_2DI_Polygon(device, r, 3, t, 1, 1, w > h, false);
    }
}

// ---------------------------------------------------------------------------
// Images.
namespace {

// Rows of `row_count` rows from device row `top` downwards, each of `width`
// pixels from column `left`; `row_pixels`(row, first, count, values, opaque)
// gives the pixel values of a row's columns first to first + count - 1 and
// marks the transparent ones. Only the window's part is read and drawn.
template <class Row_Pixels>
void draw_rows(Run_Writer& out, i64 left, i64 top, i64 width, i64 row_count, Row_Pixels row_pixels) {
    if (width <= 0 || row_count <= 0) return;
    const i64 k_first = std::max<i64>(0, top - out.top()), k_last = std::min<i64>(row_count - 1, top);
    const i64 j_first = std::max<i64>(0, -left), j_last = std::min<i64>(width - 1, out.right() - left);
    if (k_first > k_last || j_first > j_last) return;
    std::vector<uint32_t> values(std::size_t(std::min<i64>(j_last - j_first + 1, Run_Writer::CHUNK)));
    std::vector<uint8_t> opaque(values.size());
    for (i64 k = k_first; k <= k_last; ++k) {
        for (i64 j = j_first; j <= j_last; j += i64(values.size())) {
            const i64 n = std::min<i64>(j_last - j + 1, i64(values.size()));
            row_pixels(k, j, n, values.data(), opaque.data());
            for (i64 s = 0; s < n;) {  // runs of opaque pixels
                if (!opaque[std::size_t(s)]) {
                    ++s;
                    continue;
                }
                i64 e = s;
                while (e < n && opaque[std::size_t(e)]) ++e;
                out.run(top - k, left + j + s, values.data() + s, e - s);
                s = e;
            }
        }
    }
}

bool bit_at(const uint8_t* row, i64 j) { return row[j >> 3] & (0x80 >> (j & 7)); }

}  // namespace

void ZD_Standard_Draw_DCI_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                const ZT_Shared_Image& image) {
    const int format = image.get_format();
    const uint8_t* pixels = image.get_pixels();
    if (!device || !pixels) return;
    if (format != ZT_IMAGE_BITONAL && format != ZT_IMAGE_INDEX8 && format != ZT_IMAGE_RGB32) return;
    const i64 width = image.get_width();
    const i64 packed = format == ZT_IMAGE_BITONAL ? (width + 7) / 8 : format == ZT_IMAGE_INDEX8 ? width : width * 4;
    const i64 stride = image.get_stride() > 0 ? image.get_stride() : packed;
    Run_Writer out(device, r, p.z, false);
    if (!out.can_draw()) return;
    const uint32_t ink = out.rendition_value();
    draw_rows(out, p.x, p.y, width, image.get_row_count(),
              [&](i64 k, i64 j, i64 n, uint32_t* values, uint8_t* opaque) {
                  const uint8_t* row = pixels + k * stride;
                  for (i64 i = 0; i < n; ++i) {
                      opaque[i] = 1;
                      if (format == ZT_IMAGE_BITONAL) {
                          opaque[i] = bit_at(row, j + i);
                          values[i] = ink;
                      } else if (format == ZT_IMAGE_INDEX8) {
                          values[i] = out.value_of_index(row[j + i]);
                      } else {
                          uint32_t word;
                          std::memcpy(&word, row + (j + i) * 4, 4);
                          values[i] = out.value_of_color(word);
                      }
                  }
              });
}

void ZD_Standard_Draw_DCI_Bitonal_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                        const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                        const ZT_Bitonal_Format& format) {
    if (!device || !rows || (format.format != 1 && format.format != 3)) return;
    const i64 left = std::min(first.x, second.x), right = std::max(first.x, second.x);
    const i64 top = std::max(first.y, second.y), bottom = std::min(first.y, second.y);
    const i64 width = right - left + 1;
    const i64 step = stride > 0 ? stride : (width + 7) / 8;
    Run_Writer out(device, r, first.z, false);
    if (!out.can_draw()) return;
    // A set bit is black in format 3 and a non-black colour (drawn white) in
    // format 1; both senses of bit are drawn.
    const bool set_is_black = format.format == 3;
    const uint32_t set_value = out.value_of_color(set_is_black ? BLACK : WHITE);
    const uint32_t clear_value = out.value_of_color(set_is_black ? WHITE : BLACK);
    draw_rows(out, left, top, width, top - bottom + 1, [&](i64 k, i64 j, i64 n, uint32_t* values, uint8_t* opaque) {
        const uint8_t* row = rows + k * step;
        for (i64 i = 0; i < n; ++i) {
            values[i] = bit_at(row, j + i) ? set_value : clear_value;
            opaque[i] = 1;
        }
    });
}
