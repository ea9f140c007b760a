#include "sheet_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SheetInfo sheet_info_of(DeviceSession& session) {
    SheetInfo s;
    ZT_Plotter_Device_Data& d = *session.base();
    const zrhost_device_info device = session.describe();
    const ZT_Renderer_Options& current = d.current_renderer_options();
    s.width = current.get_window_width();
    s.height = current.get_window_height();
    s.dpi = device.resolution > 0 ? device.resolution : 100;
    s.color_system = current.get_color_system();
    s.palette = d.get_renderer_options().get_palette();
    s.bitonal_format = current.bitonal_format().format;
    s.background = device.background;
    return s;
}

namespace {
const uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
}  // namespace

bool dithered_ink(uint8_t value, int64_t x, int64_t y) { return value < kBayer[y & 7][x & 7] * 4 + 2; }

// ---------------------------------------------------------------------------
ColourMatcher::ColourMatcher(const uint8_t (*rgb)[3], int excluded) : m_excluded(excluded), m_cache(1 << 18, -1) {
    std::memcpy(m_rgb, rgb, sizeof m_rgb);
}

ColourMatcher::ColourMatcher(const ZT_Palette& palette, int excluded) : m_excluded(excluded), m_cache(1 << 18, -1) {
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = palette.get_entry(i);
        m_rgb[i][0] = uint8_t(e >> 16);
        m_rgb[i][1] = uint8_t(e >> 8);
        m_rgb[i][2] = uint8_t(e);
    }
}

void ColourMatcher::search(int cell) {
    const int r = (cell >> 12) * 4 + 2, g = (cell >> 6 & 63) * 4 + 2, b = (cell & 63) * 4 + 2;
    int best = 0, best_distance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        if (i == m_excluded) continue;
        const int dr = r - m_rgb[i][0], dg = g - m_rgb[i][1], db = b - m_rgb[i][2];
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    m_cache[size_t(cell)] = int16_t(best);
}

uint8_t ColourMatcher::dithered_index_of(uint8_t r, uint8_t g, uint8_t b, int64_t x, int64_t y) {
    if (r == g && g == b) return index_of(r, g, b);
    const int threshold = kBayer[y & 7][x & 7] * 255 / 64;
    auto level = [&](uint8_t v) {
        const int scaled = v * 5;
        return uint8_t(std::min(5, scaled / 255 + (scaled % 255 > threshold ? 1 : 0)) * 51);
    };
    return index_of(level(r), level(g), level(b));
}

uint8_t ColourMatcher::index_of(uint8_t r, uint8_t g, uint8_t b) {
    const int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
    if (m_cache[size_t(cell)] < 0) search(cell);
    return uint8_t(m_cache[size_t(cell)]);
}

// ---------------------------------------------------------------------------
ScaledPngRows::ScaledPngRows(const DecodedPng& image, int64_t width, int64_t height)
    : m_image(image), m_width(std::max<int64_t>(width, 0)), m_height(std::max<int64_t>(height, 0)) {
    m_x_first.resize(size_t(m_width) + 1);
    std::vector<Tap> taps;
    for (int64_t x = 0; x < m_width; ++x) {
        m_x_first[size_t(x)] = uint32_t(m_x_taps.size());
        taps_for(x, m_width, m_image.width, taps);
        m_x_taps.insert(m_x_taps.end(), taps.begin(), taps.end());
    }
    m_x_first[size_t(m_width)] = uint32_t(m_x_taps.size());
}

void ScaledPngRows::taps_for(int64_t out, int64_t out_size, uint32_t in_size, std::vector<Tap>& taps) const {
    taps.clear();
    if (in_size == 0 || out_size <= 0) return;
    const double scale = double(in_size) / double(out_size);
    const int64_t last = int64_t(in_size) - 1;
    if (scale > 1.0) {
        // Shrinking: every source pixel under the output pixel, by its share.
        const double lo = double(out) * scale, hi = double(out + 1) * scale;
        for (int64_t i = int64_t(std::floor(lo)); i < int64_t(std::ceil(hi)) && i <= last; ++i) {
            const double w = std::min(hi, double(i + 1)) - std::max(lo, double(i));
            if (w > 0) taps.push_back({uint32_t(i), float(w / scale)});
        }
        if (taps.empty()) taps.push_back({uint32_t(std::min<int64_t>(int64_t(lo), last)), 1.0f});
    } else if (m_image.kind == PngKind::Bitonal) {
        taps.push_back({uint32_t(std::clamp<int64_t>(int64_t((double(out) + 0.5) * scale), 0, last)), 1.0f});
    } else {
        const double c = (double(out) + 0.5) * scale - 0.5;
        const double f = c - std::floor(c);
        const int64_t i0 = std::clamp<int64_t>(int64_t(std::floor(c)), 0, last);
        const int64_t i1 = std::clamp<int64_t>(int64_t(std::floor(c)) + 1, 0, last);
        taps.push_back({uint32_t(i0), float(1.0 - f)});
        if (f > 0) taps.push_back({uint32_t(i1), float(f)});
    }
}

void ScaledPngRows::rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) {
    taps_for(y, m_height, m_image.height, m_y_taps);
    // Premultiplied sums: red, green, blue times alpha, and alpha.
    m_sums.assign(size_t(n) * 4, 0.0f);
    for (const Tap& ty : m_y_taps) {
        for (int64_t j = 0; j < n; ++j) {
            const int64_t column = x + j;
            if (column < 0 || column >= m_width) continue;
            float* s = &m_sums[size_t(j) * 4];
            for (uint32_t t = m_x_first[size_t(column)]; t < m_x_first[size_t(column) + 1]; ++t) {
                const Tap& tx = m_x_taps[t];
                uint8_t p[4];
                m_image.rgba(tx.index, ty.index, p);
                const float w = tx.weight * ty.weight, wa = w * p[3];
                s[0] += wa * p[0];
                s[1] += wa * p[1];
                s[2] += wa * p[2];
                s[3] += wa;
            }
        }
    }
    for (int64_t j = 0; j < n; ++j) {
        const float* s = &m_sums[size_t(j) * 4];
        uint8_t* o = out + 4 * j;
        if (s[3] <= 0.5f) {
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        for (int c = 0; c < 3; ++c) o[c] = uint8_t(std::clamp(s[c] / s[3] + 0.5f, 0.0f, 255.0f));
        o[3] = uint8_t(std::clamp(s[3] + 0.5f, 0.0f, 255.0f));
    }
}

// ---------------------------------------------------------------------------
namespace {

// A pixel laid over white paper.
void over_white(const uint8_t* p, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
}

int64_t strip_row_bytes(int depth, int64_t width) {
    switch (depth) {
    case 32: return 4 * width;
    case 1: return (width + 31) / 32 * 4;
    default: return (width + 3) / 4 * 4;
    }
}

bool is_colour(const uint8_t* rgb, uint8_t r, uint8_t g, uint8_t b) { return rgb[0] == r && rgb[1] == g && rgb[2] == b; }

}  // namespace

HostImageSource::HostImageSource(ImageRows& rows) : m_rows(rows) {
    m_source.x0 = 0;
    m_source.y0 = 0;
    m_source.x1 = int(std::min<int64_t>(rows.width(), INT32_MAX) - 1);
    m_source.y1 = int(std::min<int64_t>(rows.height(), INT32_MAX) - 1);
    m_source.request = &HostImageSource::request;
    m_source.release = &HostImageSource::release;
    m_source.user = this;
}

ZT_Image_Strip* HostImageSource::request(const ZT_Image_Request* request, void* user, void**) {
    auto* self = static_cast<HostImageSource*>(user);
    return (self && request) ? self->serve(*request) : nullptr;
}

void HostImageSource::release(ZT_Image_Strip*, void* user, void*) {
    if (auto* self = static_cast<HostImageSource*>(user)) self->m_out = false;
}

ZT_Image_Strip* HostImageSource::serve(const ZT_Image_Request& q) {
    m_strip = ZT_Image_Strip();
    const bool known_depth = q.depth == 1 || q.depth == 2 || q.depth == 8 || q.depth == 32;
    if (m_out || !known_depth || q.x0 != m_source.x0 || q.x1 != m_source.x1 || q.first_row > q.last_row ||
        q.first_row < m_source.y0 || q.last_row > m_source.y1 || (q.depth != 32 && !q.palette)) {
        m_strip.status1 = 1;  // a strip the source cannot give
        return &m_strip;
    }
    const int64_t width = int64_t(q.x1) - q.x0 + 1, rows = int64_t(q.last_row) - q.first_row + 1;
    const int64_t row_bytes = strip_row_bytes(q.depth, width);
    m_pixels.assign(size_t(row_bytes * rows), 0);
    m_rgba.resize(size_t(width) * 4);
    if (q.depth == 8 && (m_matcher_palette != q.palette || !m_matcher)) {
        m_matcher = std::make_unique<ColourMatcher>(q.palette, q.transparent_key[0]);
        m_matcher_palette = q.palette;
    }
    for (int64_t k = 0; k < rows; ++k) make_row(q, int64_t(m_source.y1) - (q.last_row - k), &m_pixels[size_t(k * row_bytes)]);
    m_strip.rows = m_pixels.data();
    m_strip.stride = int(row_bytes);
    m_out = true;
    ++m_served;
    return &m_strip;
}

void HostImageSource::make_row(const ZT_Image_Request& q, int64_t y, uint8_t* out) {
    const int64_t width = int64_t(q.x1) - q.x0 + 1;
    m_rows.rgba_row(y, 0, width, m_rgba.data());
    const bool threshold = m_rows.bitonal();
    // The 2-bit values of ink and paper: the request palette's black and white rows.
    uint8_t ink = 1, paper = 2;
    if (q.depth == 2) {
        for (uint8_t v = 3; v >= 1; --v) {
            if (is_colour(q.palette[v], 0, 0, 0)) ink = v;
            else if (is_colour(q.palette[v], 255, 255, 255)) paper = v;
        }
    }
    for (int64_t x = 0; x < width; ++x) {
        const uint8_t* p = &m_rgba[size_t(x) * 4];
        const bool transparent = p[3] == 0;
        uint8_t c[3];
        over_white(p, c);
        const uint8_t grey = luminance(c[0], c[1], c[2]);
        const bool dark = threshold ? grey < 128 : dithered_ink(grey, x, y);
        switch (q.depth) {
        case 32:
            if (transparent) {
                std::memset(out + 4 * x, 0, 4);
                break;
            }
            if (is_colour(c, q.transparent_key[0], q.transparent_key[1], q.transparent_key[2])) c[2] ^= 1;
            out[4 * x] = c[0];
            out[4 * x + 1] = c[1];
            out[4 * x + 2] = c[2];
            out[4 * x + 3] = 255;
            break;
        case 8:
            out[x] = transparent ? q.transparent_key[0] : m_matcher->dithered_index_of(c[0], c[1], c[2], x, y);
            break;
        case 2:
            out[x] = transparent ? q.transparent_key[0] : dark ? ink : paper;
            break;
        case 1:
            if (!transparent && dark) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            break;
        }
    }
}

// ---------------------------------------------------------------------------
ZT_Rendition rendition_for(const SheetInfo& sheet, uint32_t rgb) {
    ZT_Rendition r;
    r.rgb = rgb & 0x00FFFFFFu;
    int best = 0, best_distance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = sheet.palette.get_entry(i);
        const int dr = int(e >> 16 & 0xFF) - int(rgb >> 16 & 0xFF), dg = int(e >> 8 & 0xFF) - int(rgb >> 8 & 0xFF),
                  db = int(e & 0xFF) - int(rgb & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    r.color_index = best;
    return r;
}

DrawnImage draw_image(ZT_Renderer_Data* device, const SheetInfo& sheet, ImageRows& rows, int left, int top,
                      bool strips) {
    DrawnImage drawn;
    const int64_t w = rows.width(), h = rows.height();
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return drawn;
    const bool bitonal = sheet.color_system == ZT_COLOR_SYSTEM_BITONAL || rows.bitonal();
    const int64_t row_bytes = bitonal ? (w + 7) / 8 : sheet.color_system == ZT_COLOR_SYSTEM_INDEXED ? w : 4 * w;
    const ZT_Rendition r = rendition_for(sheet, 0);
    if (strips || rows.has_transparency() || row_bytes * h > 0x80000) {
        HostImageSource source(rows);
        // Transparent pixels leave the page only when drawn straight into it.
        source.source().draw_directly = rows.has_transparency() ? 1 : 0;
        ZT_Shared_Image image;
        image.set_image_source(&source.source());
        ZR_Draw_DCI_Image(device, r, ZT_DCI_Point{left, top, 0}, image);
        drawn.through_strips = true;
        drawn.strips = source.strips_served();
        return drawn;
    }
    std::vector<uint8_t> pixels(size_t(row_bytes * h), 0);
    std::vector<uint8_t> rgba(size_t(w) * 4);
    std::unique_ptr<ColourMatcher> matcher;
    if (!bitonal && sheet.color_system == ZT_COLOR_SYSTEM_INDEXED)
        matcher = std::make_unique<ColourMatcher>(sheet.palette, -1);
    for (int64_t y = 0; y < h; ++y) {
        rows.rgba_row(y, 0, w, rgba.data());
        uint8_t* out = &pixels[size_t(y * row_bytes)];
        for (int64_t x = 0; x < w; ++x) {
            uint8_t c[3];
            over_white(&rgba[size_t(x) * 4], c);
            if (bitonal) {
                const uint8_t grey = luminance(c[0], c[1], c[2]);
                if (rows.bitonal() ? grey < 128 : dithered_ink(grey, x, y))
                    out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else if (matcher) {
                out[x] = matcher->dithered_index_of(c[0], c[1], c[2], x, y);
            } else {
                const uint32_t word = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                std::memcpy(out + 4 * x, &word, 4);
            }
        }
    }
    const ZT_DCI_Point first{left, top, 0};
    const ZT_DCI_Point second{int(std::clamp<int64_t>(int64_t(left) + w - 1, INT32_MIN, INT32_MAX)),
                              int(std::clamp<int64_t>(int64_t(top) - h + 1, INT32_MIN, INT32_MAX)), 0};
    if (bitonal) {
        ZT_Bitonal_Format format;
        format.format = sheet.bitonal_format ? sheet.bitonal_format : 3;
        ZR_Draw_Bitonal_Image(device, r, first, second, int(row_bytes), pixels.data(), format);
    } else if (matcher) {
        ZR_Draw_Index8_Image(device, r, first, second, int(row_bytes), pixels.data());
    } else {
        ZR_Draw_RGB32_Image(device, r, first, second, int(row_bytes), pixels.data());
    }
    return drawn;
}
