// Drawing actions: what the host renders lands in the page raster.
//
// Device points have y growing upward; the page raster holds columns 0 to W
// and rows 0 to H (W, H: the renderer window), and device point (x, y) lies
// in column x + ox and row H - (y + oy). Every write is cut at the raster's
// edges, whatever the host passes; all coordinate arithmetic is 64-bit.
#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "app.h"
#include "raster.h"
#include "raster_pixels.h"

namespace {

// The device of an action, made the current device. With `check_cancel`, a
// cancelled job releases the page raster and the action draws nothing.
RASTER_Driver* start_action(ZT_Renderer_Data* device, bool check_cancel) {
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!d) return nullptr;
    d->set_current_driver(d);
    if (check_cancel && d->m_job && d->is_job_cancelled()) {
        d->m_raster.release();
        return nullptr;
    }
    return d;
}

// The last column and row that may be written: the window's, and never past
// the page image itself.
struct PageLimits {
    int64_t last_column = -1, last_row = -1;
};

PageLimits page_limits(const RASTER_Driver& d) {
    PageLimits p;
    const Kepra::Image* image = d.m_raster.image();
    if (!image) return p;
    const Kepra::Size size = image->size();
    p.last_column = std::min<int64_t>(d.m_raster_width, size.width - 1);
    p.last_row = std::min<int64_t>(d.m_raster_height, size.height - 1);
    return p;
}

// True when the rendition's visible region leaves the device point out.
bool outside_region(const ZT_Rendition& r, int64_t x, int64_t y, int64_t z) {
    if (!r.visible_region) return false;
    ZT_Smart_Pointer<ZT_Contour_Set_Data> region = r.visible_region;
    return !region->point_inside(ZT_Point{float(x), float(y), float(z)});
}

// The page pixel of a dot in the device's colour mode.
uint32_t dot_value(const RASTER_Driver& d, const ZT_Rendition& r, const uint32_t* color, const WCHAR* context) {
    switch (d.m_color_mode) {
    case 0:
        return color ? (*color & 0xFFu) : (uint32_t(r.color_index) & 0xFFu);
    case 1:
        return page_pixel_of_host_color(color ? *color : r.rgb);
    case 2: {
        // The bit is ink: a black colour on non-black paper, any other
        // colour on black paper.
        const bool black = ((color ? *color : r.rgb) & 0x00FFFFFFu) == 0;
        const bool black_paper = (d.m_background & 0x00FFFFFFu) == 0;
        return (black_paper ? !black : black) ? 1u : 0u;
    }
    default:
        raise_device_severe(116, context);
    }
}

void put_value(Kepra::ImageContext& ctx, int mode, int64_t x, int64_t y, uint32_t value) {
    switch (mode) {
    case 0: ctx.put8(x, y, uint8_t(value)); break;
    case 1: ctx.put32(x, y, value); break;
    default: ctx.put1(x, y, int(value)); break;
    }
}

// A float device coordinate truncated toward zero, held inside int.
int truncate_coordinate(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return int(v);
}

int saturate_int(int64_t v) { return int(clamp64(v, INT_MIN, INT_MAX)); }

// ---------------------------------------------------------------------------
// Image rectangles: the two corners as ordered page columns and rows.
struct PageRect {
    int64_t x1, y1, x2, y2;
};

bool first_corner_on_page(const RASTER_Driver& d, const ZT_DCI_Point& p) {
    return p.y >= 0 && p.y <= d.m_raster_height && p.x >= 0 && p.x <= d.m_raster_width;
}

PageRect page_rect(const RASTER_Driver& d, const ZT_DCI_Point& first, const ZT_DCI_Point& second) {
    const int64_t H = d.m_raster_height;
    PageRect r{int64_t(first.x) + d.m_raster_offset_x, H - (int64_t(first.y) + d.m_raster_offset_y),
               int64_t(second.x) + d.m_raster_offset_x, H - (int64_t(second.y) + d.m_raster_offset_y)};
    if (r.x1 > r.x2) std::swap(r.x1, r.x2);
    if (r.y1 > r.y2) std::swap(r.y1, r.y2);
    return r;
}

// The part of a rectangle that lies on the page; false when none does.
bool clip_to_page(const PageRect& r, const PageLimits& page, PageRect& visible) {
    visible = {std::max<int64_t>(r.x1, 0), std::max<int64_t>(r.y1, 0), std::min(r.x2, page.last_column),
               std::min(r.y2, page.last_row)};
    return visible.x1 <= visible.x2 && visible.y1 <= visible.y2;
}

// Images up to this wide go into a 32-bit page pixel by pixel.
constexpr int64_t kShortRun = 8;

// Row i of an image whose rows lie `stride` bytes apart.
const uint8_t* image_row(const uint8_t* rows, int64_t stride, int64_t i) { return rows + stride * i; }

}  // namespace

// ---------------------------------------------------------------------------
void raster_plotter_draw_dci_dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                 const uint32_t* color) {
    RASTER_Driver* d = start_action(device, true);
    if (!d) return;
    const int64_t W = d->m_raster_width, H = d->m_raster_height;
    if (p.y < 0 || p.y > H || p.x < 0 || p.x > W) return;
    if (outside_region(r, p.x, p.y, p.z)) return;
    const uint32_t value = dot_value(*d, r, color, u"raster_plotter_draw_dci_dot");
    Kepra::ImageContext* ctx = d->m_raster.context();
    if (!ctx) return;
    put_value(*ctx, d->m_color_mode, int64_t(p.x) + d->m_raster_offset_x, H - (int64_t(p.y) + d->m_raster_offset_y),
              value);
}

// Above 400 dots per inch a dot is a square block: 2 x 2 up to 600 dots per
// inch, 4 x 4 above, kept inside the raster by moving it, not by cutting it.
void raster_plotter_draw_over400dpi_dci_dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                            const uint32_t* color) {
    RASTER_Driver* d = start_action(device, true);
    if (!d) return;
    const int64_t W = d->m_raster_width, H = d->m_raster_height;
    const int64_t X = int64_t(p.x) + d->m_raster_offset_x, Y = int64_t(p.y) + d->m_raster_offset_y;
    const uint32_t value = dot_value(*d, r, color, u"raster_plotter_draw_over400dpi_dci_dot");
    int64_t n, c, row;
    if (d->m_resolution > 600) {
        n = 4;
        c = clamp64(X > 0 ? X - 1 : X, 0, std::max<int64_t>(W - 3, 0));
        row = clamp64(H - (Y + 2), 0, std::max<int64_t>(H - 3, 0));
    } else {
        n = 2;
        c = clamp64(X, 0, std::max<int64_t>(W - 1, 0));
        row = clamp64(H - (Y + 1), 0, std::max<int64_t>(H - 1, 0));
    }
    Kepra::ImageContext* ctx = d->m_raster.context();
    if (!ctx) return;
    const PageLimits page = page_limits(*d);
    for (int64_t j = 0; j < n; ++j) {
        for (int64_t i = 0; i < n; ++i) {
            if (c + i > page.last_column || row + j > page.last_row) continue;
            if (outside_region(r, c + i, H - (row + j), p.z)) continue;
            put_value(*ctx, d->m_color_mode, c + i, row + j, value);
        }
    }
}

// ---------------------------------------------------------------------------
// A triangle strip: each triangle is filled by the renderer's polygon fill
// with the line weight in dots, which draws back through the device.
void raster_plotter_draw_dci_polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count,
                                          const ZT_DCI_Point* points) {
    RASTER_Driver* d = start_action(device, true);
    if (!d || !d->m_raster.context()) return;
    if (r.visible_region || r.style == ZT_STYLE_HOST_TESSELLATED) {
        ZD_Standard_Draw_DCI_Polytriangle(device, r, count, points);
        return;
    }
    if (!points || count < 3) return;
    // The weight in dots: resolution x 0.1 (its single-precision value) x
    // the line weight, truncated, at least 1.
    const double w = r.line_weight > 0.0f ? double(r.line_weight) : 1.0;
    const double exact = double(d->m_resolution) * double(0.1f) * w;
    int weight = exact >= double(INT_MAX) ? INT_MAX : exact > 0.0 ? int(exact) : 0;
    if (weight < 1) weight = 1;
    for (int i = 0; i + 2 < count; ++i) {
        const ZT_DCI_Point* t = points + i;
        const int64_t min_x = std::min({int64_t(t[0].x), int64_t(t[1].x), int64_t(t[2].x)});
        const int64_t max_x = std::max({int64_t(t[0].x), int64_t(t[1].x), int64_t(t[2].x)});
        const int64_t min_y = std::min({int64_t(t[0].y), int64_t(t[1].y), int64_t(t[2].y)});
        const int64_t max_y = std::max({int64_t(t[0].y), int64_t(t[1].y), int64_t(t[2].y)});
        const bool wider = max_x - min_x > max_y - min_y;
        ZD_Fill_2DI_Polygon(device, r, 3, t, 1, weight, wider, false);
    }
}

// ---------------------------------------------------------------------------
// Images at a point: an image source's image goes strip by strip, the point
// being its top-left corner; every other image goes to the renderer.
namespace {
void draw_image_at(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                   const ZT_Shared_Image& image) {
    if (image.get_format() == ZT_IMAGE_SOURCE) {
        const ZT_DCI_Point top_left{p.x, saturate_int(int64_t(p.y) - image.get_row_count() + 1), p.z};
        raster_plotter_draw_dci_ism_image(device, r, top_left, image.get_image_source());
    } else {
        ZD_Standard_Draw_DCI_Image(device, r, p, image);
    }
}
}  // namespace

void raster_plotter_draw_dc_image_action(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DC_Point& p,
                                         const ZT_Shared_Image& image) {
    if (!start_action(device, false)) return;
    draw_image_at(device, r, ZT_DCI_Point{truncate_coordinate(p.x), truncate_coordinate(p.y), truncate_coordinate(p.z)},
                  image);
}

void raster_plotter_draw_dci_image_action(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                          const ZT_Shared_Image& image) {
    if (!start_action(device, false)) return;
    draw_image_at(device, r, p, image);
}

// ---------------------------------------------------------------------------
// 1-bit rows in the renderer's bitonal format, row by row.
void raster_plotter_draw_dci_bitonal_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                           const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                           const ZT_Bitonal_Format& format) {
    RASTER_Driver* d = start_action(device, true);
    if (!d) return;
    if (format.format != d->current_renderer_options().bitonal_format().format) {
        ZD_Standard_Draw_DCI_Bitonal_Image(device, r, first, second, stride, rows, format);
        return;
    }
    if (!first_corner_on_page(*d, first)) return;
    Kepra::ImageContext* ctx = d->m_raster.context();
    if (!ctx || !rows) return;
    const PageRect rect = page_rect(*d, first, second);
    PageRect visible;
    if (!clip_to_page(rect, page_limits(*d), visible)) return;
    // From the rectangle's first column (the imaging library skips the bits
    // left of the page) up to the last visible column.
    const int64_t count = visible.x2 - rect.x1 + 1;
    const bool one_bit_page = d->m_raster.image()->bitsPerPixel() == 1;
    for (int64_t y = visible.y1; y <= visible.y2; ++y) {
        const uint8_t* row = image_row(rows, stride, y - rect.y1);
        if (one_bit_page) {
            ctx->putRow(y, rect.x1, count, row);
        } else {
            for (int64_t x = visible.x1; x <= visible.x2; ++x) {
                const int64_t bit = x - rect.x1;
                ctx->put1(x, y, row[bit >> 3] >> (7 - (bit & 7)) & 1);
            }
        }
    }
}

// 8-bit palette indices, row by row.
void raster_plotter_draw_index8_image(ZT_Renderer_Data* device, const ZT_Rendition&, const ZT_DCI_Point& first,
                                      const ZT_DCI_Point& second, int stride, const uint8_t* rows) {
    RASTER_Driver* d = start_action(device, true);
    if (!d || !first_corner_on_page(*d, first)) return;
    const PageRect rect = page_rect(*d, first, second);
    if (rect.y1 < 0 || rect.y1 > d->m_raster_height || rect.x1 < 0 || rect.x1 > d->m_raster_width) return;
    Kepra::ImageContext* ctx = d->m_raster.context();
    PageRect visible;
    if (!ctx || !rows || !clip_to_page(rect, page_limits(*d), visible)) return;
    const int64_t n = visible.x2 - visible.x1 + 1;
    const bool eight_bit_page = d->m_raster.image()->bitsPerPixel() == 8;
    for (int64_t y = visible.y1; y <= visible.y2; ++y) {
        const uint8_t* row = image_row(rows, stride, y - rect.y1) + (visible.x1 - rect.x1);
        if (eight_bit_page) {
            ctx->putRow(y, visible.x1, n, row);
        } else {
            for (int64_t j = 0; j < n; ++j) ctx->put8(visible.x1 + j, y, row[j]);
        }
    }
}

// Rows of 32-bit host colours as page pixels, through one row buffer: on
// the stack for rows up to 256 pixels, from the heap for longer ones.
namespace {
__attribute__((noinline)) void put_host_rows(Kepra::ImageContext& ctx, bool page32, const uint8_t* rows,
                                             int64_t pitch, const PageRect& rect, const PageRect& visible) {
    const int64_t n = visible.x2 - visible.x1 + 1;
    uint32_t short_row[256];
    std::unique_ptr<uint32_t[]> long_row;
    uint32_t* line = short_row;
    if (n > 256) {
        long_row.reset(new (std::nothrow) uint32_t[size_t(n)]);
        if (!long_row) raise_device_severe(100, u"raster_plotter_draw_rgb32_image");
        line = long_row.get();
    }
    for (int64_t y = visible.y1; y <= visible.y2; ++y) {
        page_pixels_of_host_row(rows + ((y - rect.y1) * pitch + (visible.x1 - rect.x1)) * 4, line, n);
        if (page32) {
            ctx.putRow(y, visible.x1, n, line);
        } else {
            for (int64_t j = 0; j < n; ++j) ctx.put32(visible.x1 + j, y, line[j]);
        }
    }
}
}  // namespace

// 32-bit host colours, row by row: each pixel's first and third bytes trade
// places and black and white are exchanged, as for a dot. Source rows are
// stride / 4 pixels apart (packed when the stride is 0 or less); each row
// writes the rectangle's width, cut at the page's edges.
void raster_plotter_draw_rgb32_image(ZT_Renderer_Data* device, const ZT_Rendition&, const ZT_DCI_Point& first,
                                     const ZT_DCI_Point& second, int stride, const uint8_t* rows) {
    RASTER_Driver* d = start_action(device, true);
    if (!d || !first_corner_on_page(*d, first)) return;
    Kepra::ImageContext* ctx = d->m_raster.context();
    if (!ctx || !rows) return;
    const PageRect rect = page_rect(*d, first, second);
    PageRect visible;
    if (!clip_to_page(rect, page_limits(*d), visible)) return;
    const int64_t pitch = stride > 0 ? stride / 4 : rect.x2 - rect.x1 + 1;
    const bool page32 = d->m_raster.image()->bitsPerPixel() == 32;
    // The narrow images of thin lines (a few pixels of a row, or a column):
    // pixel by pixel straight into the page through the context's last tile.
    // Kept lean (no row buffer, no call): a line's pixels mostly miss the
    // cache, and the fewer stores between them, the more of those misses
    // overlap.
    if (page32 && visible.x2 - visible.x1 < kShortRun) {
        for (int64_t y = visible.y2; y >= visible.y1; --y) {
            const uint8_t* source = rows + ((y - rect.y1) * pitch + (visible.x1 - rect.x1)) * 4;
            for (int64_t x = visible.x1; x <= visible.x2; ++x, source += 4) {
                uint32_t v;
                std::memcpy(&v, source, 4);
                ctx->put32(x, y, page_pixel_of_host_color(v));
            }
        }
        return;
    }
    put_host_rows(*ctx, page32, rows, pitch, rect, visible);
}

// ---------------------------------------------------------------------------
void raster_plotter_clear_drawing_buffer(ZT_Renderer_Data* device) {
    RASTER_Driver* d = start_action(device, false);
    if (!d) return;
    if (d->m_color_mode < 0 || d->m_color_mode > 2) raise_device_severe(116, u"raster_plotter_clear_drawing_buffer");
    if (Kepra::Image* image = d->m_raster.image()) image->clear();
}
