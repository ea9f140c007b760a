// The renderer's standard drawing functions, drawn through a small device
// whose actions write into a plain dense canvas, checked against independent
// reference models; palettes, colour cubes, the action table and the host's
// calls of the actions.
#include <zcfg10.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <queue>
#include <random>
#include <set>
#include <vector>

namespace {

using i64 = int64_t;
using i128 = __int128;

struct Pixel {
    i64 x, y;
    auto operator<=>(const Pixel&) const = default;
};
using Pixels = std::set<Pixel>;

std::string describe(const Pixels& s) {
    std::string out;
    for (const Pixel& p : s) out.append("(").append(std::to_string(p.x)).append(",").append(std::to_string(p.y)).append(")");
    return out;
}

// ---------------------------------------------------------------------------
// A device whose actions write into a dense canvas of (W + 1) x (H + 1)
// pixels, device point (x, y) at column x and row H - y, as the raster device
// lays out its page. It counts the writes of every pixel and every call of an
// action, and records any write the fallbacks should have cut away instead of
// ignoring it.
constexpr uint32_t UNTOUCHED = 0xDEADBEEF;

class Canvas : public ZT_Plotter_Device_Data {
public:
    Canvas(int w, int h, int system, int bitonal_format = 3) : W(w), H(h), m_system(system) {
        current_renderer_options().set_window_size(w, h);
        current_renderer_options().set_color_system(system);
        current_renderer_options().set_bitonal_format(bitonal_format);
        m_value.assign(std::size_t(w + 1) * (h + 1), UNTOUCHED);
        m_writes.assign(m_value.size(), 0);
        use(ZT_ACTION_DCI_DOT, zt_action(&dot));
        if (system == ZT_COLOR_SYSTEM_INDEXED) use(ZT_ACTION_INDEX8_IMAGE, zt_action(&index8));
        if (system == ZT_COLOR_SYSTEM_RGB) use(ZT_ACTION_RGB32_IMAGE, zt_action(&rgb32));
        if (system == ZT_COLOR_SYSTEM_BITONAL) use(ZT_ACTION_BITONAL_IMAGE, zt_action(&bitonal));
    }

    void use(int number, ZT_Action_Function f) { set_action(number, ZT_Action_Record{this, f, 0, 1}); }
    void drop(int number) { set_action(number, ZT_Action_Record{}); }

    const int W, H;
    int calls[ZT_ACTION_COUNT] = {};
    int violations = 0;  // writes outside the page, or images whose first corner is outside
    int forwarded = 0;   // bitonal images handed back to the standard function

    uint32_t at(i64 x, i64 y) const { return m_value[index(x, y)]; }
    int writes(i64 x, i64 y) const { return m_writes[index(x, y)]; }
    int max_writes() const { return *std::max_element(m_writes.begin(), m_writes.end()); }
    Pixels painted() const {
        Pixels s;
        for (i64 y = 0; y <= H; ++y)
            for (i64 x = 0; x <= W; ++x)
                if (writes(x, y)) s.insert({x, y});
        return s;
    }
    void clear() {
        std::fill(m_value.begin(), m_value.end(), UNTOUCHED);
        std::fill(m_writes.begin(), m_writes.end(), 0);
        std::fill(std::begin(calls), std::end(calls), 0);
    }

private:
    std::size_t index(i64 x, i64 y) const { return std::size_t((H - y) * (W + 1) + x); }
    bool inside(i64 col, i64 row) const { return col >= 0 && col <= W && row >= 0 && row <= H; }
    void put(i64 col, i64 row, uint32_t v) {
        if (!inside(col, row)) {
            ++violations;
            return;
        }
        const std::size_t i = std::size_t(row * (W + 1) + col);
        m_value[i] = v;
        ++m_writes[i];
    }

    // Corners as the raster device takes them: page columns and rows, ordered.
    struct Box {
        i64 c1, c2, r1, r2;
    };
    Box box(const ZT_DCI_Point& a, const ZT_DCI_Point& b) {
        Box k{a.x, b.x, H - i64(a.y), H - i64(b.y)};
        if (k.c1 > k.c2) std::swap(k.c1, k.c2);
        if (k.r1 > k.r2) std::swap(k.r1, k.r2);
        if (!inside(a.x, H - i64(a.y))) ++violations;
        return k;
    }

    static Canvas& self(ZT_Renderer_Data* d) { return *static_cast<Canvas*>(d); }

    static void dot(ZT_Renderer_Data* d, const ZT_Rendition& r, const ZT_DCI_Point& p, const uint32_t* color) {
        Canvas& c = self(d);
        ++c.calls[ZT_ACTION_DCI_DOT];
        uint32_t v = color ? *color : c.m_system == ZT_COLOR_SYSTEM_INDEXED ? uint32_t(r.color_index) : r.rgb;
        if (c.m_system == ZT_COLOR_SYSTEM_INDEXED) v &= 0xFF;
        if (c.m_system == ZT_COLOR_SYSTEM_BITONAL) {  // the paper of format 3 is white, of format 1 black
            const bool black = (v & 0xFFFFFF) == 0;
            v = (c.current_renderer_options().bitonal_format().format == 3) == black;
        }
        c.put(p.x, c.H - i64(p.y), v);
    }
    static void index8(ZT_Renderer_Data* d, const ZT_Rendition&, const ZT_DCI_Point& a, const ZT_DCI_Point& b,
                       int stride, const uint8_t* rows) {
        Canvas& c = self(d);
        ++c.calls[ZT_ACTION_INDEX8_IMAGE];
        const Box k = c.box(a, b);
        for (i64 i = 0; i <= k.r2 - k.r1; ++i)
            for (i64 j = 0; j <= k.c2 - k.c1; ++j) c.put(k.c1 + j, k.r1 + i, rows[stride * i + j]);
    }
    static void rgb32(ZT_Renderer_Data* d, const ZT_Rendition&, const ZT_DCI_Point& a, const ZT_DCI_Point& b,
                      int stride, const uint8_t* rows) {
        Canvas& c = self(d);
        ++c.calls[ZT_ACTION_RGB32_IMAGE];
        const Box k = c.box(a, b);
        const i64 n = stride > 0 ? stride / 4 : k.c2 - k.c1 + 1;  // the device writes stride / 4 pixels a row
        for (i64 i = 0; i <= k.r2 - k.r1; ++i)
            for (i64 j = 0; j < n; ++j) {
                uint32_t w;
                std::memcpy(&w, rows + (i * n + j) * 4, 4);
                c.put(k.c1 + j, k.r1 + i, w);
            }
    }
    static void bitonal(ZT_Renderer_Data* d, const ZT_Rendition& r, const ZT_DCI_Point& a, const ZT_DCI_Point& b,
                        int stride, const uint8_t* rows, const ZT_Bitonal_Format& f) {
        Canvas& c = self(d);
        ++c.calls[ZT_ACTION_BITONAL_IMAGE];
        if (f.format != c.current_renderer_options().bitonal_format().format) {
            ++c.forwarded;
            ZD_Standard_Draw_DCI_Bitonal_Image(d, r, a, b, stride, rows, f);
            return;
        }
        const Box k = c.box(a, b);
        for (i64 i = 0; i <= k.r2 - k.r1; ++i)
            for (i64 j = 0; j <= k.c2 - k.c1; ++j)
                c.put(k.c1 + j, k.r1 + i, (rows[stride * i + j / 8] >> (7 - j % 8)) & 1);
    }

    int m_system;
    std::vector<uint32_t> m_value;
    std::vector<int> m_writes;
};

// ---------------------------------------------------------------------------
// Reference coverage of a convex polygon: a pixel centre (x, y) is covered
// when it is strictly inside, or on an edge that is a left edge (going down
// with the inside on its right) or a top edge (horizontal, inside below). The
// edge functions are taken with the polygon turned counter-clockwise; a
// polygon without area covers nothing.
bool reference_covers(std::vector<ZT_DCI_Point> poly, i64 x, i64 y) {
    i128 area = 0;
    const std::size_t n = poly.size();
    for (std::size_t i = 0; i < n; ++i) {
        const ZT_DCI_Point &a = poly[i], &b = poly[(i + 1) % n];
        area += i128(a.x) * b.y - i128(b.x) * a.y;
    }
    if (area == 0) return false;
    if (area < 0) std::reverse(poly.begin(), poly.end());
    for (std::size_t i = 0; i < n; ++i) {
        const ZT_DCI_Point &a = poly[i], &b = poly[(i + 1) % n];
        const i128 dx = i128(b.x) - a.x, dy = i128(b.y) - a.y;
        const i128 e = dx * (y - a.y) - dy * (x - a.x);  // > 0: left of a -> b, inside
        if (e < 0) return false;
        if (e == 0 && !(dy < 0 || (dy == 0 && dx < 0))) return false;
    }
    return true;
}

Pixels reference_pixels(const std::vector<ZT_DCI_Point>& poly, int w, int h) {
    Pixels s;
    for (i64 y = 0; y <= h; ++y)
        for (i64 x = 0; x <= w; ++x)
            if (reference_covers(poly, x, y)) s.insert({x, y});
    return s;
}

void fill(Canvas& c, const std::vector<ZT_DCI_Point>& poly, const ZT_Rendition& r = {}) {
    i64 w = 0, h = 0;
    for (const auto& p : poly)
        for (const auto& q : poly) w = std::max(w, i64(p.x) - q.x), h = std::max(h, i64(p.y) - q.y);
    ZD_Fill_2DI_Polygon(&c, r, int(poly.size()), poly.data(), 1, 1, w > h, false);
}

// The strictly convex hull of some points, counter-clockwise.
std::vector<ZT_DCI_Point> hull(std::vector<ZT_DCI_Point> pts) {
    std::sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    auto turn = [](ZT_DCI_Point o, ZT_DCI_Point a, ZT_DCI_Point b) {
        return i64(a.x - o.x) * (b.y - o.y) - i64(a.y - o.y) * (b.x - o.x);
    };
    std::vector<ZT_DCI_Point> h(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    for (std::size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && turn(h[k - 2], h[k - 1], pts[i]) <= 0) --k;
        h[k++] = pts[i];
    }
    h.resize(k - 1);
    return h;
}

// A convex polygon of up to n corners near a circle, counter-clockwise.
std::vector<ZT_DCI_Point> circle_polygon(std::mt19937& rng, double cx, double cy, double radius, int n) {
    std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
    std::vector<ZT_DCI_Point> pts;
    for (int i = 0; i < n; ++i) {
        const double u = angle(rng);
        pts.push_back({int(std::lround(cx + radius * std::cos(u))), int(std::lround(cy + radius * std::sin(u))), 0});
    }
    return hull(pts);
}

// ---------------------------------------------------------------------------
TEST(FallbackCoverage, HandWorkedTrianglesAndConcavePolygons) {
    struct Case {
        const char* name;
        std::vector<ZT_DCI_Point> poly;
        Pixels expected;
    } cases[] = {
        // Rows 1-3 from the left edge x = 0 up to the hypotenuse x = 4 - y (excluded).
        {"right angle", {{0, 0}, {4, 0}, {0, 4}}, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        {"right angle, clockwise", {{0, 4}, {4, 0}, {0, 0}}, {{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {0, 3}}},
        // Flat top: its top row is painted, its right-hand corner (5, 3) is not.
        {"flat top", {{1, 3}, {5, 3}, {3, 1}}, {{2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}},
        // Flat bottom: its bottom row is left to the neighbour below.
        {"flat bottom", {{1, 1}, {5, 1}, {3, 3}}, {{2, 2}, {3, 2}}},
        // An L: bar x 0-5 on rows 1-2, upright x 0-1 on rows 3-5; the inner corner's top edge is painted.
        {"L",
         {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 5}, {0, 5}},
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2},
          {0, 3}, {1, 3}, {0, 4}, {1, 4}, {0, 5}, {1, 5}}},
    };
    for (const auto& c : cases) {
        Canvas canvas(12, 10, ZT_COLOR_SYSTEM_RGB);
        fill(canvas, c.poly);
        EXPECT_EQ(describe(canvas.painted()), describe(c.expected)) << c.name;
        EXPECT_EQ(canvas.max_writes(), 1) << c.name;
        if (c.poly.size() == 3) { EXPECT_EQ(describe(reference_pixels(c.poly, 12, 10)), describe(c.expected)) << c.name; }
    }
    // A pentagram filled even-odd: its centre stays empty, its points are filled.
    Canvas star(40, 40, ZT_COLOR_SYSTEM_RGB);
    fill(star, {{20, 38}, {31, 4}, {2, 25}, {38, 25}, {9, 4}});
    EXPECT_EQ(star.writes(20, 18), 0);
    EXPECT_EQ(star.writes(20, 33), 1);
    EXPECT_EQ(star.writes(33, 24), 1);
}

TEST(FallbackCoverage, RandomTrianglesAndPolygonsMatchTheReference) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> xs(-6, 46), ys(-6, 36);
    int checked = 0;
    Canvas canvas(40, 30, ZT_COLOR_SYSTEM_RGB);
    for (int i = 0; i < 400; ++i) {
        std::vector<ZT_DCI_Point> t{{xs(rng), ys(rng)}, {xs(rng), ys(rng)}, {xs(rng), ys(rng)}};
        const Pixels expected = reference_pixels(t, 40, 30);
        if (expected.empty()) continue;  // no area or nothing in the window
        canvas.clear();
        fill(canvas, t);
        ASSERT_EQ(describe(canvas.painted()), describe(expected)) << "triangle " << i;
        ASSERT_EQ(canvas.max_writes(), 1);
        ++checked;
    }
    EXPECT_GT(checked, 300);
    for (int i = 0; i < 30; ++i) {
        const auto poly = circle_polygon(rng, 20, 15, 4 + i, 5 + i % 9);
        canvas.clear();
        fill(canvas, poly);
        ASSERT_EQ(describe(canvas.painted()), describe(reference_pixels(poly, 40, 30))) << "polygon " << i;
    }
    EXPECT_EQ(canvas.violations, 0);
}

// Fans of a convex polygon and strips along a band: every pixel of the whole
// shape once, its inside without a gap, nothing outside it.
TEST(FallbackCoverage, FansAndStripsPaintEveryPixelOnce) {
    // A rectangle as a strip of two triangles: x 2-29, y 4-20, the shared
    // diagonal painted once.
    Canvas rect(40, 30, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point two[] = {{2, 3}, {2, 20}, {30, 3}, {30, 20}};
    ZD_Standard_Draw_DCI_Polytriangle(&rect, ZT_Rendition{}, 4, two);
    Pixels box;
    for (i64 y = 4; y <= 20; ++y)
        for (i64 x = 2; x <= 29; ++x) box.insert({x, y});
    EXPECT_EQ(describe(rect.painted()), describe(box));
    EXPECT_EQ(rect.max_writes(), 1);

    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        Canvas canvas(100, 80, ZT_COLOR_SYSTEM_RGB);
        auto rim = circle_polygon(rng, 50, 40, 20 + round, 12 + round);
        if (round % 2) std::reverse(rim.begin(), rim.end());
        const ZT_DCI_Point centre{50 + round % 5, 40 - round % 3, 0};  // strictly inside: no triangle is flat
        for (std::size_t i = 0; i < rim.size(); ++i) fill(canvas, {centre, rim[i], rim[(i + 1) % rim.size()]});
        EXPECT_EQ(describe(canvas.painted()), describe(reference_pixels(rim, 100, 80))) << "fan " << round;
        EXPECT_EQ(canvas.max_writes(), 1) << "fan " << round;
    }
    for (int round = 0; round < 20; ++round) {
        // Lower and upper chains over the same columns; the strip runs L0 U0 L1 U1 ...
        std::uniform_int_distribution<int> step(2, 9), low(5, 30), height(4, 30);
        std::vector<ZT_DCI_Point> strip;
        std::vector<int> cols, lows, highs;
        for (int x = 1; x < 110; x += step(rng)) {
            const int l = low(rng);
            cols.push_back(x), lows.push_back(l), highs.push_back(l + height(rng));
            strip.push_back({x, l, 0});
            strip.push_back({x, highs.back(), 0});
        }
        Canvas canvas(100, 70, ZT_COLOR_SYSTEM_RGB);
        ZD_Standard_Draw_DCI_Polytriangle(&canvas, ZT_Rendition{}, int(strip.size()), strip.data());
        EXPECT_EQ(canvas.max_writes(), 1) << "strip " << round;
        EXPECT_EQ(canvas.violations, 0);
        // Strictly inside the band: painted once; outside its closure: untouched.
        for (i64 y = 0; y <= 70; ++y)
            for (i64 x = 0; x <= 100; ++x) {
                int s = -1;  // the chain segment over x
                for (std::size_t k = 0; k + 1 < cols.size(); ++k)
                    if (cols[k] <= x && x <= cols[k + 1]) s = int(k);
                bool strictly = false, closure = false;
                if (s >= 0) {
                    const i64 d = cols[s + 1] - cols[s], t = x - cols[s];
                    const i64 lo = lows[s] * d + (lows[s + 1] - lows[s]) * t;  // chain heights times d
                    const i64 hi = highs[s] * d + (highs[s + 1] - highs[s]) * t;
                    closure = lo <= y * d && y * d <= hi;
                    strictly = x > cols.front() && x < cols.back() && lo < y * d && y * d < hi;
                }
                if (strictly) { ASSERT_EQ(canvas.writes(x, y), 1) << x << "," << y << " strip " << round; }
                if (!closure) { ASSERT_EQ(canvas.writes(x, y), 0) << x << "," << y << " strip " << round; }
            }
    }
}

// ---------------------------------------------------------------------------
// Hairlines: polygons without an inside become one-pixel lines.
bool connected(const Pixels& s) {
    if (s.empty()) return true;
    Pixels seen{*s.begin()};
    std::queue<Pixel> todo;
    todo.push(*s.begin());
    while (!todo.empty()) {
        const Pixel p = todo.front();
        todo.pop();
        for (i64 dy = -1; dy <= 1; ++dy)
            for (i64 dx = -1; dx <= 1; ++dx) {
                const Pixel q{p.x + dx, p.y + dy};
                if (s.count(q) && seen.insert(q).second) todo.push(q);
            }
    }
    return seen.size() == s.size();
}

// Distance from a pixel centre to a segment.
double distance(Pixel p, ZT_DCI_Point a, ZT_DCI_Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
    double t = l ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

TEST(FallbackLines, ZeroWidthStripIsAOnePixelLineAlongItsLongAxis) {
    // (0,0)-(10,3): one pixel a column, y = 0.3 x rounded with halves up.
    Canvas canvas(20, 10, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point strip[] = {{0, 0}, {0, 0}, {10, 3}, {10, 3}};
    ZD_Standard_Draw_DCI_Polytriangle(&canvas, ZT_Rendition{}, 4, strip);
    const Pixels expected{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}};
    EXPECT_EQ(describe(canvas.painted()), describe(expected));
    // The same line standing up: one pixel a row.
    Canvas upright(10, 20, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point steep[] = {{0, 0}, {0, 0}, {3, 10}, {3, 10}};
    ZD_Standard_Draw_DCI_Polytriangle(&upright, ZT_Rendition{}, 4, steep);
    Pixels flipped;
    for (const Pixel& p : expected) flipped.insert({p.y, p.x});
    EXPECT_EQ(describe(upright.painted()), describe(flipped));
    // A single dot, and a dot given as a polygon of one point.
    Canvas dot(5, 5, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point same[] = {{2, 3}, {2, 3}, {2, 3}};
    ZD_Standard_Draw_DCI_Polytriangle(&dot, ZT_Rendition{}, 3, same);
    ZD_Fill_2DI_Polygon(&dot, ZT_Rendition{}, 1, same, 1, 1, false, false);
    EXPECT_EQ(describe(dot.painted()), "(2,3)");
}

TEST(FallbackLines, HairlinePolylinesStayConnectedAndOnTheirPath) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> xs(-10, 90), ys(-10, 70);
    for (int round = 0; round < 40; ++round) {
        Canvas canvas(80, 60, ZT_COLOR_SYSTEM_RGB);
        std::vector<ZT_DCI_Point> path, strip;
        for (int i = 0; i < 2 + round % 6; ++i) path.push_back({xs(rng), ys(rng), 0});
        for (const auto& p : path) strip.push_back(p), strip.push_back(p);  // zero width
        ZD_Standard_Draw_DCI_Polytriangle(&canvas, ZT_Rendition{}, int(strip.size()), strip.data());
        const Pixels s = canvas.painted();
        EXPECT_EQ(canvas.violations, 0);
        for (const Pixel& p : s) {
            double d = 1e9;
            for (std::size_t k = 0; k + 1 < path.size(); ++k) d = std::min(d, distance(p, path[k], path[k + 1]));
            ASSERT_LE(d, 0.75) << p.x << "," << p.y << " round " << round;
        }
        bool all_inside = true;
        for (const auto& p : path) all_inside &= p.x >= 0 && p.x <= 80 && p.y >= 0 && p.y <= 60;
        if (!all_inside) continue;  // a cut path may leave and re-enter the window
        EXPECT_TRUE(connected(s)) << "round " << round;
        for (const auto& p : path) EXPECT_EQ(canvas.writes(p.x, p.y) > 0, true) << "vertex of round " << round;
    }
}

// The one-pixel line of collinear points worked out position by position:
// at each position a along the axis, floor(v + 1/2) for the line's value v,
// joined to the previous position when they are more than one apart.
Pixels reference_line(const std::vector<ZT_DCI_Point>& pts, bool x_axis, i64 w, i64 h) {
    auto along = [&](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.x : p.y; };
    auto across = [&](const ZT_DCI_Point& p) -> i64 { return x_axis ? p.y : p.x; };
    const ZT_DCI_Point lo = *std::min_element(pts.begin(), pts.end(), [&](auto& a, auto& b) { return along(a) < along(b); });
    const ZT_DCI_Point hi = *std::max_element(pts.begin(), pts.end(), [&](auto& a, auto& b) { return along(a) < along(b); });
    const i128 d = i128(along(hi)) - along(lo);
    auto at = [&](i64 a) {
        const i128 num = 2 * (i128(across(lo)) * d + i128(a - along(lo)) * (i128(across(hi)) - across(lo))) + d;
        i128 q = num / (2 * d);
        if (num % (2 * d) != 0 && num < 0) --q;
        return i64(q);
    };
    Pixels s;
    auto add = [&](i64 a, i64 c) {
        const i64 x = x_axis ? a : c, y = x_axis ? c : a;
        if (x >= 0 && x <= w && y >= 0 && y <= h) s.insert({x, y});
    };
    for (i64 a = along(lo); a <= along(hi); ++a) {
        const i64 c = at(a);
        add(a, c);
        if (a == along(lo)) continue;
        const i64 previous = at(a - 1);
        for (i64 k = previous + 1; k < c; ++k) add(a, k);
        for (i64 k = c + 1; k < previous; ++k) add(a, k);
    }
    return s;
}

// Lines of several points on one line, starting and ending outside the
// window, along either axis (the short one too, where positions are joined).
TEST(FallbackLines, CollinearPolygonsStepAlongTheirLineAndAreCut) {
    std::mt19937 rng(424242);
    std::uniform_int_distribution<int> coord(-40, 100), step(-9, 9), points(2, 5);
    int checked = 0;
    for (int round = 0; round < 300; ++round) {
        const ZT_DCI_Point start{coord(rng), coord(rng), 0};
        const int dx = step(rng), dy = step(rng);
        if (dx == 0 && dy == 0) continue;
        std::vector<ZT_DCI_Point> line;
        for (int i = 0, n = points(rng); i < n; ++i) {
            const int k = std::uniform_int_distribution<int>(-12, 12)(rng);
            line.push_back({start.x + k * dx, start.y + k * dy, 0});
        }
        const bool x_axis = round % 3 == 0 ? std::abs(dx) > std::abs(dy) : round % 3 == 1;
        auto along = [&](const ZT_DCI_Point& p) { return x_axis ? p.x : p.y; };
        const auto [lo, hi] = std::minmax_element(line.begin(), line.end(), [&](auto& a, auto& b) { return along(a) < along(b); });
        if (along(*lo) == along(*hi)) continue;  // a single position: not a line along this axis
        Canvas canvas(60, 50, ZT_COLOR_SYSTEM_RGB);
        ZD_Fill_2DI_Polygon(&canvas, ZT_Rendition{}, int(line.size()), line.data(), 1, 1, x_axis, false);
        ASSERT_EQ(describe(canvas.painted()), describe(reference_line(line, x_axis, 60, 50))) << "round " << round;
        EXPECT_LE(canvas.max_writes(), 1) << "round " << round;
        EXPECT_EQ(canvas.violations, 0);
        ++checked;
    }
    EXPECT_GT(checked, 200);
}

// Points at one position along the axis: the one pixel nearest the middle of
// their extent across it, halves rounded up, and nothing when that pixel is
// off the window.
TEST(FallbackLines, OnePositionAlongTheAxisIsTheMiddlePixel) {
    struct Case {
        const char* name;
        std::vector<ZT_DCI_Point> points;
        bool x_axis;
        Pixels expected;
    } cases[] = {
        {"upright, along x", {{5, 0}, {5, 10}, {5, 4}}, true, {{5, 5}}},
        {"odd extent rounds up", {{5, 0}, {5, 9}}, true, {{5, 5}}},
        {"level, along y", {{2, 7}, {11, 7}}, false, {{7, 7}}},
        {"middle below the window", {{5, -9}, {5, 0}}, true, {}},
        {"half below row 0 rounds up to it", {{5, -1}, {5, 0}}, true, {{5, 0}}},
        {"reaching past the top", {{3, 15}, {3, 25}}, true, {{3, 20}}},
        {"middle past the top", {{3, 17}, {3, 25}}, true, {}},
    };
    for (const Case& c : cases) {
        Canvas canvas(12, 20, ZT_COLOR_SYSTEM_RGB);
        ZD_Fill_2DI_Polygon(&canvas, ZT_Rendition{}, int(c.points.size()), c.points.data(), 1, 1, c.x_axis, false);
        EXPECT_EQ(describe(canvas.painted()), describe(c.expected)) << c.name;
        EXPECT_EQ(canvas.violations, 0) << c.name;
    }
}

// A rendition in each colour system, the image action it goes through and
// the pixel value the canvas gets.
struct SystemCase {
    const char* name;
    int system, format;
    ZT_Rendition rendition;
    int action;
    uint32_t value;
};
std::vector<SystemCase> system_cases() {
    ZT_Rendition r;
    r.color_index = 0x1C7;  // the device keeps the low byte
    r.rgb = 0x00123456;
    ZT_Rendition black = r, red = r;
    black.rgb = 0xFF000000;  // only the low 24 bits tell black
    red.rgb = 0x00FF0000;
    return {
        {"indexed", ZT_COLOR_SYSTEM_INDEXED, 3, r, ZT_ACTION_INDEX8_IMAGE, 0xC7},
        {"rgb", ZT_COLOR_SYSTEM_RGB, 3, r, ZT_ACTION_RGB32_IMAGE, 0x00123456},
        {"bitonal 3, black", ZT_COLOR_SYSTEM_BITONAL, 3, black, ZT_ACTION_BITONAL_IMAGE, 1},
        {"bitonal 3, red", ZT_COLOR_SYSTEM_BITONAL, 3, red, ZT_ACTION_BITONAL_IMAGE, 0},
        {"bitonal 1, black", ZT_COLOR_SYSTEM_BITONAL, 1, black, ZT_ACTION_BITONAL_IMAGE, 0},
        {"bitonal 1, red", ZT_COLOR_SYSTEM_BITONAL, 1, red, ZT_ACTION_BITONAL_IMAGE, 1},
    };
}

// A steep one-pixel line goes down the page a column at a time: one image
// call for each column it crosses (each pixel of it through the dot action
// without an image action), in every colour system, the pixels those of the
// line worked out position by position, and cut at the window.
TEST(FallbackLines, SteepLinesGoAsOneImageAColumn) {
    // (2,1)-(5,20): x = 2 + 3 (y - 1) / 19 rounded, columns 2 to 5; the same
    // line from below the window to above it keeps rows 0 to 12 only.
    const std::vector<ZT_DCI_Point> inside{{2, 1, 0}, {2, 1, 0}, {5, 20, 0}};
    const std::vector<ZT_DCI_Point> cut{{2, -7, 0}, {2, -7, 0}, {6, 30, 0}};
    for (const SystemCase& c : system_cases()) {
        for (bool dots : {false, true}) {
            Canvas canvas(10, 25, c.system, c.format);
            if (dots) canvas.drop(c.action);
            ZD_Fill_2DI_Polygon(&canvas, c.rendition, 3, inside.data(), 1, 1, false, false);
            const Pixels expected = reference_line(inside, false, 10, 25);
            ASSERT_EQ(describe(canvas.painted()), describe(expected)) << c.name;
            for (const Pixel& p : expected) EXPECT_EQ(canvas.at(p.x, p.y), c.value) << c.name;
            EXPECT_EQ(canvas.calls[c.action], dots ? 0 : 4) << c.name;
            EXPECT_EQ(canvas.calls[ZT_ACTION_DCI_DOT], dots ? 20 : 0) << c.name;
            EXPECT_EQ(canvas.max_writes(), 1) << c.name;

            Canvas low(10, 12, c.system, c.format);
            if (dots) low.drop(c.action);
            ZD_Fill_2DI_Polygon(&low, c.rendition, 3, cut.data(), 1, 1, false, false);
            EXPECT_EQ(describe(low.painted()), describe(reference_line(cut, false, 10, 12))) << c.name;
            EXPECT_EQ(low.violations, 0) << c.name;
        }
    }
}

TEST(FallbackLines, ThinStripsKeepExactCoverageBesideTheirLines) {
    // A line one dot high: its lower triangle covers no centre and is not
    // thickened; the upper one paints row 6 once.
    Canvas flat(40, 10, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point bar[] = {{0, 5}, {0, 6}, {30, 5}, {30, 6}};
    ZD_Standard_Draw_DCI_Polytriangle(&flat, ZT_Rendition{}, 4, bar);
    Pixels row6;
    for (i64 x = 0; x < 30; ++x) row6.insert({x, 6});
    EXPECT_EQ(describe(flat.painted()), describe(row6));
    EXPECT_EQ(flat.max_writes(), 1);
    // A wedge that narrows to nothing: its collinear half draws the line, so
    // every column from 0 to 40 holds a pixel.
    Canvas wedge(50, 30, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point narrowing[] = {{0, 10}, {0, 11}, {40, 25}, {40, 25}};
    ZD_Standard_Draw_DCI_Polytriangle(&wedge, ZT_Rendition{}, 4, narrowing);
    const Pixels s = wedge.painted();
    for (i64 x = 0; x <= 40; ++x)
        EXPECT_TRUE(std::any_of(s.begin(), s.end(), [x](const Pixel& p) { return p.x == x; })) << x;
    EXPECT_TRUE(connected(s));
}

// A device strip action as the raster device has one: every triangle to the
// polygon fill, along the longer side of its bounding box.
void strip_by_triangles(ZT_Renderer_Data* d, const ZT_Rendition& r, int count, const ZT_DCI_Point* points) {
    for (int i = 0; i + 2 < count; ++i) {
        const ZT_DCI_Point* t = points + i;
        const i64 w = std::max({t[0].x, t[1].x, t[2].x}) - i64(std::min({t[0].x, t[1].x, t[2].x}));
        const i64 h = std::max({t[0].y, t[1].y, t[2].y}) - i64(std::min({t[0].y, t[1].y, t[2].y}));
        ZD_Fill_2DI_Polygon(d, r, 3, t, 1, 1, w > h, false);
    }
}

// A zero-width quad is two triangles on one line: the line is written once,
// whoever walks the strip, and a later strip on the same line draws again.
TEST(FallbackLines, ZeroWidthQuadsWriteTheirLineOnce) {
    struct Case {
        const char* name;
        ZT_DCI_Point a, b;
    } lines[] = {
        {"flat", {1, 2}, {30, 9}}, {"steep", {25, 1}, {20, 28}}, {"diagonal", {3, 27}, {27, 3}},
        {"level", {0, 5}, {31, 5}}, {"dot", {7, 7}, {7, 7}}, {"leaving the window", {-9, 12}, {40, 20}},
    };
    enum Walk { RENDERER, DEVICE_ACTION, STANDARD_FUNCTION };
    for (const Case& c : lines) {
        const std::vector<ZT_DCI_Point> strip{c.a, c.a, c.b, c.b};
        const bool x_axis = std::abs(c.b.x - c.a.x) > std::abs(c.b.y - c.a.y);
        const Pixels expected = c.a.x == c.b.x && c.a.y == c.b.y ? Pixels{{c.a.x, c.a.y}}
                                                                 : reference_line(strip, x_axis, 32, 30);
        for (Walk walk : {RENDERER, DEVICE_ACTION, STANDARD_FUNCTION}) {
            Canvas canvas(32, 30, ZT_COLOR_SYSTEM_RGB);
            if (walk == DEVICE_ACTION) canvas.use(ZT_ACTION_DCI_POLYTRIANGLE, zt_action(&strip_by_triangles));
            ZT_Rendition first, second;
            first.rgb = 0x00112233;
            second.rgb = 0x00445566;
            for (const ZT_Rendition* r : {&first, &second}) {
                if (walk == STANDARD_FUNCTION)
                    ZD_Standard_Draw_DCI_Polytriangle(&canvas, *r, 4, strip.data());
                else
                    ZR_Draw_Polytriangle(&canvas, *r, 4, strip.data());
            }
            ASSERT_EQ(describe(canvas.painted()), describe(expected)) << c.name << ", walk " << walk;
            for (const Pixel& p : expected) {
                EXPECT_EQ(canvas.writes(p.x, p.y), 2) << c.name << ", walk " << walk;
                EXPECT_EQ(canvas.at(p.x, p.y), 0x00445566u) << c.name << ", walk " << walk;
            }
            EXPECT_EQ(canvas.violations, 0);
        }
    }
    // Outside a strip every fill draws: the same line twice is written twice.
    Canvas twice(32, 30, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point half[] = {{1, 2}, {1, 2}, {30, 9}};
    for (int i = 0; i < 2; ++i) ZD_Fill_2DI_Polygon(&twice, ZT_Rendition{}, 3, half, 1, 1, true, false);
    EXPECT_EQ(twice.writes(1, 2), 2);
    EXPECT_EQ(twice.writes(30, 9), 2);
    // A strip whose triangles lie on two lines draws both; the pixel where
    // they meet belongs to both.
    Canvas bent(32, 30, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point path[] = {{2, 2}, {2, 2}, {20, 2}, {20, 2}, {20, 25}, {20, 25}};
    ZR_Draw_Polytriangle(&bent, ZT_Rendition{}, 6, path);
    EXPECT_EQ(bent.painted().size(), 19u + 24u - 1u);
    EXPECT_EQ(bent.writes(20, 2), 2);
    EXPECT_EQ(bent.writes(2, 2), 1);
    EXPECT_EQ(bent.writes(20, 25), 1);
}

TEST(FallbackLines, OutlineDrawsTheEdgesOnly) {
    Canvas canvas(20, 20, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point square[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    ZD_Fill_2DI_Polygon(&canvas, ZT_Rendition{}, 4, square, 1, 1, false, true);
    Pixels ring;
    for (i64 i = 2; i <= 8; ++i) ring.insert({i, 2}), ring.insert({i, 8}), ring.insert({2, i}), ring.insert({8, i});
    EXPECT_EQ(describe(canvas.painted()), describe(ring));
    // Two contours are not taken: nothing drawn.
    Canvas none(20, 20, ZT_COLOR_SYSTEM_RGB);
    ZD_Fill_2DI_Polygon(&none, ZT_Rendition{}, 4, square, 2, 1, false, false);
    EXPECT_TRUE(none.painted().empty());
}

// ---------------------------------------------------------------------------
TEST(FallbackWindow, HostileCoordinatesAreCutToTheWindow) {
    const int W = 50, H = 40;
    struct Case {
        const char* name;
        std::vector<ZT_DCI_Point> tri;
    } cases[] = {
        {"everything", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}}},
        {"everything, clockwise", {{0, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MIN}}},
        {"far right", {{INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MIN}, {INT_MAX, 0}}},
        {"edge through the window", {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}}},
        {"sliver along the top", {{INT_MIN, 40}, {INT_MAX, 40}, {0, 39}}},
        {"below", {{INT_MIN, -1}, {INT_MAX, -1}, {0, INT_MIN}}},
    };
    for (const auto& c : cases) {
        Canvas canvas(W, H, ZT_COLOR_SYSTEM_INDEXED);
        fill(canvas, c.tri);
        EXPECT_EQ(canvas.violations, 0) << c.name;
        EXPECT_EQ(describe(canvas.painted()), describe(reference_pixels(c.tri, W, H))) << c.name;
        EXPECT_LE(canvas.max_writes(), 1) << c.name;
    }
    // A hairline from corner to corner of the int plane: the diagonal x = y.
    Canvas diagonal(W, H, ZT_COLOR_SYSTEM_RGB);
    const ZT_DCI_Point ends[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
    ZD_Fill_2DI_Polygon(&diagonal, ZT_Rendition{}, 2, ends, 1, 1, false, false);
    Pixels expected;
    for (i64 k = 0; k <= H; ++k) expected.insert({k, k});
    EXPECT_EQ(describe(diagonal.painted()), describe(expected));
    // A long strip of hostile points: nothing outside, and it ends.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(INT_MIN, INT_MAX), near(-20, 70);
    std::vector<ZT_DCI_Point> strip;
    for (int i = 0; i < 3000; ++i) strip.push_back(i % 3 ? ZT_DCI_Point{any(rng), any(rng), 0} : ZT_DCI_Point{near(rng), near(rng), 0});
    Canvas wild(W, H, ZT_COLOR_SYSTEM_BITONAL);
    ZD_Standard_Draw_DCI_Polytriangle(&wild, ZT_Rendition{}, int(strip.size()), strip.data());
    EXPECT_EQ(wild.violations, 0);
    EXPECT_FALSE(wild.painted().empty());
    // A window the host has not sized (negative) draws nothing.
    Canvas unsized(W, H, ZT_COLOR_SYSTEM_RGB);
    unsized.current_renderer_options().set_window_size(-1, H);
    fill(unsized, cases[0].tri);
    EXPECT_TRUE(unsized.painted().empty());
}

// ---------------------------------------------------------------------------
TEST(FallbackColors, SpansGoThroughTheColourSystemsImageActionOrDots) {
    const std::vector<SystemCase> cases = system_cases();
    const ZT_Rendition& black = cases[2].rendition;
    const ZT_Rendition& r = cases[1].rendition;
    const std::vector<ZT_DCI_Point> rect{{-3, 2}, {20, 2}, {20, 9}, {-3, 9}};  // x 0-19, y 3-9 after the cut
    for (const auto& c : cases) {
        for (bool dots : {false, true}) {
            Canvas canvas(30, 12, c.system, c.format);
            if (dots) canvas.drop(c.action);
            fill(canvas, rect, c.rendition);
            const Pixels s = canvas.painted();
            ASSERT_EQ(s.size(), 20u * 7) << c.name;
            EXPECT_EQ(*s.begin(), (Pixel{0, 3})) << c.name;
            EXPECT_EQ(*s.rbegin(), (Pixel{19, 9})) << c.name;
            for (const Pixel& p : s) ASSERT_EQ(canvas.at(p.x, p.y), c.value) << c.name << " dots " << dots;
            EXPECT_EQ(canvas.calls[c.action], dots ? 0 : 7) << c.name;  // one call a row
            EXPECT_EQ(canvas.calls[ZT_ACTION_DCI_DOT], dots ? 140 : 0) << c.name;
            EXPECT_EQ(canvas.max_writes(), 1);
            EXPECT_EQ(canvas.violations, 0);
        }
    }
    // A bitonal renderer without a format draws dot by dot.
    Canvas unformatted(30, 12, ZT_COLOR_SYSTEM_BITONAL, 0);
    fill(unformatted, rect, black);
    EXPECT_EQ(unformatted.calls[ZT_ACTION_BITONAL_IMAGE], 0);
    EXPECT_EQ(unformatted.calls[ZT_ACTION_DCI_DOT], 140);
    // A run longer than 4096 pixels goes in pieces.
    Canvas wide(10000, 2, ZT_COLOR_SYSTEM_RGB);
    fill(wide, {{0, 0}, {10001, 0}, {10001, 1}, {0, 1}}, r);
    EXPECT_EQ(wide.calls[ZT_ACTION_RGB32_IMAGE], 3);
    EXPECT_EQ(wide.painted().size(), 10001u);
}

TEST(FallbackRegion, StripsDrawOnlyInsideTheVisibleRegionDotByDot) {
    // A square 4-36 x 4-26 with a square hole 12-20 x 10-18 (even-odd).
    ZT_Smart_Pointer<ZT_Contour_Set_Data> region(new ZT_Contour_Set_Data);
    region->add_contour({{4, 4, 0}, {36, 4, 0}, {36, 26, 0}, {4, 26, 0}});
    region->add_contour({{12, 10, 0}, {20, 10, 0}, {20, 18, 0}, {12, 18, 0}});
    auto in_region = [](i64 x, i64 y) {  // left and bottom boundaries inside
        const bool outer = x >= 4 && x < 36 && y >= 4 && y < 26;
        const bool hole = x >= 12 && x < 20 && y >= 10 && y < 18;
        return outer != hole;
    };
    ZT_Rendition r;
    r.visible_region = region;
    r.color_index = 9;
    const ZT_DCI_Point strip[] = {{0, 0}, {0, 30}, {30, 0}, {45, 30}};
    Canvas canvas(40, 30, ZT_COLOR_SYSTEM_INDEXED);
    ZD_Standard_Draw_DCI_Polytriangle(&canvas, r, 4, strip);
    Pixels expected;
    for (const Pixel& p : reference_pixels({strip[0], strip[1], strip[2]}, 40, 30))
        if (in_region(p.x, p.y)) expected.insert(p);
    for (const Pixel& p : reference_pixels({strip[1], strip[2], strip[3]}, 40, 30))
        if (in_region(p.x, p.y)) expected.insert(p);
    EXPECT_EQ(describe(canvas.painted()), describe(expected));
    EXPECT_EQ(canvas.calls[ZT_ACTION_INDEX8_IMAGE], 0);
    EXPECT_EQ(canvas.calls[ZT_ACTION_DCI_DOT], int(expected.size()));
    EXPECT_EQ(canvas.at(5, 5), 9u);
    EXPECT_EQ(canvas.max_writes(), 1);
}

TEST(FallbackRegion, PointInsideFollowsTheEvenOddAndBoundaryRules) {
    ZT_Contour_Set_Data set;
    set.add_contour({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    set.add_contour({{3, 3, 0}, {6, 3, 0}, {6, 6, 0}, {3, 6, 0}});
    struct Case {
        float x, y;
        bool inside;
    } cases[] = {
        {1, 1, true},   {4, 4, false},  {11, 5, false}, {-1, 5, false},
        {0, 5, true},   {10, 5, false},  // left boundary in, right out
        {5, 0, true},   {5, 10, false},  // bottom in, top out
        {3, 4, false},  {6, 4, true},    // the hole's left boundary belongs to the hole
        {0, 0, true},   {10, 10, false}, {NAN, 5, false}, {5, INFINITY, false},
    };
    for (const auto& c : cases) EXPECT_EQ(set.point_inside({c.x, c.y, 0}), c.inside) << c.x << "," << c.y;
    // Two triangles sharing a diagonal: every point of the diagonal belongs to exactly one.
    ZT_Contour_Set_Data lower, upper;
    lower.add_contour({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}});
    upper.add_contour({{0, 0, 0}, {8, 8, 0}, {0, 8, 0}});
    for (float t = 0; t <= 8; t += 0.25f) {
        const ZT_Point p{t, t, 0};
        const bool on_boundary_of_square = t == 8;  // the top and right of the square are outside both
        EXPECT_EQ(int(lower.point_inside(p)) + int(upper.point_inside(p)), on_boundary_of_square ? 0 : 1) << t;
    }
    EXPECT_FALSE(ZT_Contour_Set_Data().point_inside({0, 0, 0}));
}

// ---------------------------------------------------------------------------
TEST(FallbackImages, RowsGoDownThePageThroughTheImageAction) {
    // A 3 x 2 image: top row at y = 5, second row at y = 4, columns 2-4.
    const uint8_t index_rows[] = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE};  // stride 4
    uint32_t words[6] = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0, 0x00D0E0F0, 0x00010203};
    const uint8_t bits[] = {0xA0, 0x40};  // 1 0 1 / 0 1 0
    ZT_Shared_Image indexed, rgb, bitonal;
    indexed.set_pixels(ZT_IMAGE_INDEX8, 3, 2, 4, index_rows);
    rgb.set_pixels(ZT_IMAGE_RGB32, 3, 2, 0, reinterpret_cast<const uint8_t*>(words));
    bitonal.set_pixels(ZT_IMAGE_BITONAL, 3, 2, 1, bits);
    ZT_Palette palette;
    for (int i = 0; i < 256; ++i) palette.set_entry(i, 0xFF000000u | uint32_t(i * 0x010101));  // grey i
    palette.set_entry(200, 0xFF405060);
    ZT_Rendition r;
    r.color_index = 77;
    r.rgb = 0x00ABCDEF;
    const ZT_DCI_Point p{2, 5, 0};
    auto image_at = [](const Canvas& c) {
        std::vector<uint32_t> v;
        for (i64 y = 5; y >= 4; --y)
            for (i64 x = 2; x <= 4; ++x) v.push_back(c.at(x, y));
        return v;
    };
    const uint32_t U = UNTOUCHED;
    struct Case {
        const char* name;
        int system;
        const ZT_Shared_Image* image;
        std::vector<uint32_t> expected;
        int action;
    } cases[] = {
        {"index8 on indexed", ZT_COLOR_SYSTEM_INDEXED, &indexed, {1, 2, 3, 4, 5, 6}, ZT_ACTION_INDEX8_IMAGE},
        {"index8 on rgb", ZT_COLOR_SYSTEM_RGB, &indexed, {0x010101, 0x020202, 0x030303, 0x040404, 0x050505, 0x060606},
         ZT_ACTION_RGB32_IMAGE},
        {"rgb32 on rgb", ZT_COLOR_SYSTEM_RGB, &rgb, {words[0], words[1], words[2], words[3], words[4], words[5]},
         ZT_ACTION_RGB32_IMAGE},
        // Nearest palette entries: greys 0x20, 0x50 (the exact 200 wins), 0x80, 0xB0, 0xE0, 0x02.
        {"rgb32 on indexed", ZT_COLOR_SYSTEM_INDEXED, &rgb, {0x20, 200, 0x80, 0xB0, 0xE0, 0x02}, ZT_ACTION_INDEX8_IMAGE},
        {"bitonal on indexed", ZT_COLOR_SYSTEM_INDEXED, &bitonal, {77, U, 77, U, 77, U}, ZT_ACTION_INDEX8_IMAGE},
        {"bitonal on rgb", ZT_COLOR_SYSTEM_RGB, &bitonal, {0xABCDEF, U, 0xABCDEF, U, 0xABCDEF, U}, ZT_ACTION_RGB32_IMAGE},
        // Format 3: the rendition's non-black colour is a clear bit.
        {"index8 on bitonal", ZT_COLOR_SYSTEM_BITONAL, &indexed, {0, 0, 0, 0, 0, 0}, ZT_ACTION_BITONAL_IMAGE},
    };
    for (const auto& c : cases) {
        for (bool dots : {false, true}) {
            Canvas canvas(10, 8, c.system);
            canvas.get_renderer_options().set_palette(palette);
            if (dots) canvas.drop(c.action);
            ZD_Standard_Draw_DCI_Image(&canvas, r, p, *c.image);
            EXPECT_EQ(image_at(canvas), c.expected) << c.name << " dots " << dots;
            EXPECT_EQ(canvas.violations, 0);
            EXPECT_EQ(canvas.painted().size(), size_t(std::count_if(c.expected.begin(), c.expected.end(),
                                                                    [&](uint32_t v) { return v != U; })));
            if (!dots) { EXPECT_GT(canvas.calls[c.action], 0) << c.name; }
        }
    }
    // A colour as near to two entries (1 from each): the lower index wins.
    ZT_Palette tie = palette;
    tie.set_entry(150, 0xFF100000);
    tie.set_entry(151, 0xFF120000);
    const uint32_t between = 0x00110000;
    ZT_Shared_Image one;
    one.set_pixels(ZT_IMAGE_RGB32, 1, 1, 0, reinterpret_cast<const uint8_t*>(&between));
    Canvas tied(10, 8, ZT_COLOR_SYSTEM_INDEXED);
    tied.get_renderer_options().set_palette(tie);
    ZD_Standard_Draw_DCI_Image(&tied, r, p, one);
    EXPECT_EQ(tied.at(2, 5), 150u);
    // Through the host's call: the same as the standard function.
    Canvas host(10, 8, ZT_COLOR_SYSTEM_INDEXED);
    ZR_Draw_DC_Image(&host, r, ZT_DC_Point{2.9f, 5.7f, 0}, indexed);
    EXPECT_EQ(image_at(host), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
}

TEST(FallbackImages, ImagesAreCutAtEveryEdgeOfTheWindow) {
    // A 6 x 6 index image whose pixel (j, k) is 10 k + j, placed so that it
    // hangs over every side of a 3 x 3 window in turn.
    uint8_t px[36];
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 6; ++j) px[k * 6 + j] = uint8_t(10 * k + j);
    ZT_Shared_Image image;
    image.set_pixels(ZT_IMAGE_INDEX8, 6, 6, 6, px);
    // A 6 x 6 bitonal image whose pixel (j, k) is set when j < k, drawn in
    // the rendition's colour; a clear pixel is left alone.
    const uint8_t bits[6] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8};
    ZT_Shared_Image bitonal;
    bitonal.set_pixels(ZT_IMAGE_BITONAL, 6, 6, 1, bits);
    ZT_Rendition ink;
    ink.color_index = 77;
    for (ZT_DCI_Point p : {ZT_DCI_Point{-2, 4, 0}, ZT_DCI_Point{1, 6, 0}, ZT_DCI_Point{-4, 1, 0},
                           ZT_DCI_Point{INT_MIN, INT_MAX, 0}, ZT_DCI_Point{INT_MAX - 2, INT_MIN + 3, 0}}) {
        Canvas canvas(3, 3, ZT_COLOR_SYSTEM_INDEXED), bitonal_canvas(3, 3, ZT_COLOR_SYSTEM_INDEXED);
        ZD_Standard_Draw_DCI_Image(&canvas, ZT_Rendition{}, p, image);
        ZD_Standard_Draw_DCI_Image(&bitonal_canvas, ink, p, bitonal);
        EXPECT_EQ(canvas.violations, 0);
        EXPECT_EQ(bitonal_canvas.violations, 0);
        for (i64 y = 0; y <= 3; ++y)
            for (i64 x = 0; x <= 3; ++x) {
                const i64 j = x - p.x, k = p.y - y;
                const bool in_image = j >= 0 && j < 6 && k >= 0 && k < 6;
                EXPECT_EQ(canvas.at(x, y), in_image ? uint32_t(10 * k + j) : UNTOUCHED) << p.x << "," << p.y;
                EXPECT_EQ(bitonal_canvas.at(x, y), in_image && j < k ? 77u : UNTOUCHED)
                    << "bitonal " << p.x << "," << p.y;
            }
    }
}

TEST(FallbackImages, BitonalRowsAreTurnedIntoTheRenderersFormat) {
    // 10 x 2 pixels, stride 3: row 0 = 1100110011, row 1 = 0000011111.
    const uint8_t rows[] = {0xCC, 0xC0, 0xFF, 0x07, 0xC0, 0xFF};
    const int row0[] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1}, row1[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    auto bits_at = [&](const Canvas& c, i64 left, i64 top, i64 from) {
        std::vector<uint32_t> v;
        for (i64 y = top; y >= top - 1; --y)
            for (i64 x = left + from; x < left + 10; ++x) v.push_back(c.at(x, y));
        return v;
    };
    auto expect = [&](bool invert, i64 from) {
        std::vector<uint32_t> v;
        for (const int* row : {row0, row1})
            for (i64 j = from; j < 10; ++j) v.push_back(uint32_t(row[j] ^ invert));
        return v;
    };
    for (int image_format : {1, 3})
        for (int renderer_format : {1, 3}) {
            Canvas canvas(20, 10, ZT_COLOR_SYSTEM_BITONAL, renderer_format);
            // Corners in either order: top left (4, 6) and bottom right (13, 5).
            ZR_Draw_Bitonal_Image(&canvas, ZT_Rendition{}, {13, 5, 0}, {4, 6, 0}, 3, rows, {image_format, 0});
            EXPECT_EQ(bits_at(canvas, 4, 6, 0), expect(image_format != renderer_format, 0))
                << image_format << " on " << renderer_format;
            EXPECT_EQ(canvas.forwarded, image_format != renderer_format ? 1 : 0);
            EXPECT_EQ(canvas.max_writes(), 1);
            // Cut at the left edge: the remaining bits start mid-byte.
            Canvas cut(20, 10, ZT_COLOR_SYSTEM_BITONAL, renderer_format);
            ZD_Standard_Draw_DCI_Bitonal_Image(&cut, ZT_Rendition{}, {-3, 6, 0}, {6, 5, 0}, 3, rows, {image_format, 0});
            EXPECT_EQ(bits_at(cut, -3, 6, 3), expect(image_format != renderer_format, 3));
            EXPECT_EQ(cut.violations, 0);
            // Without a stride: rows packed, two bytes each.
            const uint8_t packed[] = {0xCC, 0xC0, 0x07, 0xC0};
            Canvas unstrided(20, 10, ZT_COLOR_SYSTEM_BITONAL, renderer_format);
            ZD_Standard_Draw_DCI_Bitonal_Image(&unstrided, ZT_Rendition{}, {4, 6, 0}, {13, 5, 0}, 0, packed,
                                               {image_format, 0});
            EXPECT_EQ(bits_at(unstrided, 4, 6, 0), expect(image_format != renderer_format, 0));
        }
    // Without a bitonal action: black and white in the colour words of an RGB
    // renderer, through its image action or dot by dot.
    for (bool dots : {false, true}) {
        Canvas rgb(20, 10, ZT_COLOR_SYSTEM_RGB);
        if (dots) rgb.drop(ZT_ACTION_RGB32_IMAGE);
        ZR_Draw_Bitonal_Image(&rgb, ZT_Rendition{}, {4, 6, 0}, {13, 5, 0}, 3, rows, {3, 0});
        EXPECT_EQ(rgb.calls[ZT_ACTION_DCI_DOT], dots ? 20 : 0);
        EXPECT_EQ(rgb.calls[ZT_ACTION_RGB32_IMAGE], dots ? 0 : 2);
        EXPECT_EQ(rgb.painted().size(), 20u);
        EXPECT_EQ(rgb.at(4, 6), 0x000000u);  // set bit, format 3: black
        EXPECT_EQ(rgb.at(6, 6), 0xFFFFFFu);  // clear bit: white paper
        ZR_Draw_Bitonal_Image(&rgb, ZT_Rendition{}, {4, 6, 0}, {13, 5, 0}, 3, rows, {1, 0});
        EXPECT_EQ(rgb.at(4, 6), 0xFFFFFFu);  // set bit, format 1: the light ink
    }
    // Corners far off the page: nothing read, nothing drawn.
    Canvas far(20, 10, ZT_COLOR_SYSTEM_BITONAL, 3);
    ZD_Standard_Draw_DCI_Bitonal_Image(&far, ZT_Rendition{}, {INT_MIN, INT_MAX, 0}, {INT_MIN + 9, INT_MAX - 1, 0}, 3,
                                       rows, {1, 0});
    ZD_Standard_Draw_DCI_Bitonal_Image(&far, ZT_Rendition{}, {INT_MAX - 9, INT_MIN + 1, 0}, {INT_MAX, INT_MIN, 0}, 3,
                                       rows, {1, 0});
    EXPECT_TRUE(far.painted().empty());
    EXPECT_EQ(far.violations, 0);
    // An unknown format draws nothing.
    Canvas unknown(20, 10, ZT_COLOR_SYSTEM_BITONAL, 3);
    ZD_Standard_Draw_DCI_Bitonal_Image(&unknown, ZT_Rendition{}, {4, 6, 0}, {13, 5, 0}, 3, rows, {2, 0});
    EXPECT_TRUE(unknown.painted().empty());
}

// ---------------------------------------------------------------------------
TEST(RendererPalette, CopiesShareEntriesUntilOneChanges) {
    ZT_Palette a;
    EXPECT_EQ(a.get_entry(0), 0u);
    a.set_entry(5, 0xFF112233);
    ZT_Palette b = a;
    EXPECT_TRUE(a.shares_entries_with(b));
    b.set_entry(5, 0xFF112233);  // the same value: still shared
    EXPECT_TRUE(a.shares_entries_with(b));
    b.set_entry(5, 0xFF445566);
    EXPECT_FALSE(a.shares_entries_with(b));
    EXPECT_EQ(a.get_entry(5), 0xFF112233u);
    EXPECT_EQ(b.get_entry(5), 0xFF445566u);
    ZT_Renderer_Options options;
    options.set_palette(a);
    a.set_entry(6, 1);
    EXPECT_EQ(options.get_palette().get_entry(6), 0u);
    a.set_entry(-1, 7), a.set_entry(256, 7);
    EXPECT_EQ(a.get_entry(-1), 0u);
    EXPECT_EQ(a.get_entry(256), 0u);
}

TEST(RendererPalette, InstallsACubeInItsOrderOrNothing) {
    ZT_Palette palette;
    palette.set_entry(0, 0xFFFFFFFF);
    ZT_Color_Cube cube(ZT_Int_RGB{2, 2, 2}, 1.0, 0);
    cube.set_levels(ZT_Int_RGB{6, 6, 6});
    ZT_Palette before = palette;
    EXPECT_FALSE(palette.install(cube));  // changed, not revalidated
    ASSERT_TRUE(cube.revalidate());
    cube.set_first_entry(1);
    ASSERT_TRUE(palette.install(cube));
    const uint32_t levels[] = {0, 51, 102, 153, 204, 255};
    int entry = 1;
    for (uint32_t r : levels)
        for (uint32_t g : levels)
            for (uint32_t b : levels) ASSERT_EQ(palette.get_entry(entry++), 0xFF000000u | r << 16 | g << 8 | b);
    EXPECT_EQ(entry, 217);
    EXPECT_EQ(palette.get_entry(0), 0xFFFFFFFFu);
    EXPECT_EQ(palette.get_entry(217), 0u);
    EXPECT_EQ(before.get_entry(1), 0u);  // the copy kept its entries

    for (auto [levels3, first] : {std::pair{ZT_Int_RGB{6, 6, 6}, 41}, std::pair{ZT_Int_RGB{7, 7, 7}, 0},
                                  std::pair{ZT_Int_RGB{6, 6, 6}, -1}, std::pair{ZT_Int_RGB{0, 6, 6}, 1}}) {
        ZT_Palette untouched = before;
        ZT_Color_Cube big(levels3, 1.0, first);
        EXPECT_FALSE(untouched.install(big)) << first;
        EXPECT_TRUE(untouched.shares_entries_with(before)) << first;  // nothing written
    }
    ZT_Palette last;  // a cube that ends exactly at entry 255 fits
    EXPECT_TRUE(last.install(ZT_Color_Cube(ZT_Int_RGB{6, 6, 6}, 1.0, 40)));
    EXPECT_EQ(last.get_entry(255), 0xFFFFFFFFu);
    // 8 x 8 x 4 levels make all 256 entries: blue steps first, then green,
    // then red; 8 levels lie 255 / 7 apart, each rounded to the nearest.
    ZT_Palette full;
    ASSERT_TRUE(full.install(ZT_Color_Cube(ZT_Int_RGB{8, 8, 4}, 1.0, 0)));
    const uint32_t eight[] = {0, 36, 73, 109, 146, 182, 219, 255}, four[] = {0, 85, 170, 255};
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(full.get_entry(i), 0xFF000000u | eight[i / 32] << 16 | eight[i / 4 % 8] << 8 | four[i % 4]) << i;
}

// ---------------------------------------------------------------------------
int seen_dots = 0;
ZT_DCI_Point seen_point;
void counting_dot(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point& p, const uint32_t*) {
    ++seen_dots;
    seen_point = p;
}
int seen_strips = 0;
void counting_strip(ZT_Renderer_Data*, const ZT_Rendition&, int, const ZT_DCI_Point*) { ++seen_strips; }
int seen_clears = 0;
void counting_clear(ZT_Renderer_Data*) { ++seen_clears; }

TEST(RendererActions, TheHostCallsWhatIsRegisteredAndFallsBackOtherwise) {
    Canvas canvas(20, 10, ZT_COLOR_SYSTEM_INDEXED);
    canvas.use(ZT_ACTION_DCI_DOT, zt_action(&counting_dot));
    EXPECT_EQ(canvas.action(ZT_ACTION_DCI_DOT).owner, &canvas);
    EXPECT_EQ(canvas.action(ZT_ACTION_DCI_DOT).enabled, 1);
    ZR_Draw_Dot(&canvas, ZT_Rendition{}, ZT_DCI_Point{3, 4, 5});
    EXPECT_EQ(seen_dots, 1);
    EXPECT_EQ(seen_point.z, 5);
    ZT_Action_Record off = canvas.action(ZT_ACTION_DCI_DOT);
    off.enabled = 0;
    canvas.set_action(ZT_ACTION_DCI_DOT, off);
    ZR_Draw_Dot(&canvas, ZT_Rendition{}, ZT_DCI_Point{3, 4, 5});
    EXPECT_EQ(seen_dots, 1);  // a disabled action is not called

    // No strip action: the standard function fills through the index action.
    const ZT_DCI_Point strip[] = {{0, 0}, {0, 4}, {4, 0}, {4, 4}};
    ZT_Rendition r;
    r.color_index = 3;
    ZR_Draw_Polytriangle(&canvas, r, 4, strip);
    EXPECT_EQ(canvas.painted().size(), 16u);
    EXPECT_EQ(canvas.at(0, 4), 3u);
    canvas.use(ZT_ACTION_DCI_POLYTRIANGLE, zt_action(&counting_strip));
    canvas.clear();
    ZR_Draw_Polytriangle(&canvas, r, 4, strip);
    EXPECT_EQ(seen_strips, 1);
    EXPECT_TRUE(canvas.painted().empty());

    // Image actions reach only what is registered; clear likewise.
    const uint8_t px[] = {7};
    ZR_Draw_Index8_Image(&canvas, r, {1, 1, 0}, {1, 1, 0}, 1, px);
    EXPECT_EQ(canvas.at(1, 1), 7u);
    ZR_Draw_RGB32_Image(&canvas, r, {1, 1, 0}, {1, 1, 0}, 4, px);  // none registered: nothing
    EXPECT_EQ(canvas.calls[ZT_ACTION_RGB32_IMAGE], 0);
    ZR_Clear(&canvas);
    canvas.use(ZT_ACTION_CLEAR, zt_action(&counting_clear));
    ZR_Clear(&canvas);
    EXPECT_EQ(seen_clears, 1);

    // Numbers outside the table are neither stored nor called.
    canvas.set_action(-1, ZT_Action_Record{&canvas, zt_action(&counting_clear), 0, 1});
    canvas.set_action(ZT_ACTION_COUNT, ZT_Action_Record{&canvas, zt_action(&counting_clear), 0, 1});
    EXPECT_EQ(canvas.action(-1).function, nullptr);
    EXPECT_EQ(canvas.action(ZT_ACTION_COUNT).function, nullptr);
    ZR_Draw_Dot(nullptr, r, ZT_DCI_Point{});  // no device: nothing

    // A floating image point far off the int range, or not a number, is no
    // undefined conversion: the image simply lands off the page.
    ZT_Shared_Image image;
    image.set_pixels(ZT_IMAGE_INDEX8, 1, 1, 1, px);
    canvas.clear();
    ZR_Draw_DC_Image(&canvas, r, ZT_DC_Point{1e20f, -1e20f, NAN}, image);
    ZR_Draw_DC_Image(&canvas, r, ZT_DC_Point{NAN, NAN, 0}, image);  // at (0, 0)
    EXPECT_EQ(describe(canvas.painted()), "(0,0)");
    EXPECT_EQ(canvas.violations, 0);
}

}  // namespace
