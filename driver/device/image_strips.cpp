// Image-source strips: an image whose pixels the host's image source hands
// out strip by strip. Each strip holds at most 512 KiB of pixels in the
// depth the device asks for; strips are asked for from the image's highest
// source rows down, placed into the page raster (through a temporary raster
// that is pasted, or straight into the page's rows) and given back at once.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "app.h"
#include "processor.h"
#include "raster.h"
#include "raster_pixels.h"

namespace {

const WCHAR kContext[] = u"raster_plotter_draw_dci_ism_image";
constexpr int64_t kStripBytes = 0x80000;
const uint8_t kTransparentKey[3] = {0x2A, 0x4E, 0x57};

enum class StripPath {
    Paste8,    // palette indices through a temporary raster, index 254 transparent
    Copy32,    // 32-bit pixels converted straight into the page's rows, every pixel drawn
    Paste1,    // 1-bit rows through a temporary raster
    Direct32,  // 32-bit pixels straight into the page, key colour and top byte 0 skipped
    Direct2,   // 2-bit values (a byte each) straight into the page's bits
};

struct StripPlan {
    StripPath path;
    int format, depth;
    bool pasted() const { return path == StripPath::Paste8 || path == StripPath::Paste1; }
};

void set_slot(uint8_t (&slot)[3], uint8_t a, uint8_t b, uint8_t c) {
    slot[0] = a;
    slot[1] = b;
    slot[2] = c;
}

// The path by colour mode, with the request's palette, colour slots and the
// temporary raster's palette.
StripPlan plan_strips(const RASTER_Driver& d, const ZT_Rendition& r, const ZT_Image_Source& source,
                      ZT_Image_Request& request, uint8_t (&palette)[256][3], Kepra::RgbColor (&strip_palette)[256]) {
    const bool region = bool(r.visible_region);
    const bool black_paper = (d.m_background & 0x00FFFFFFu) == 0;
    switch (d.m_color_mode) {
    case 0:
        for (int i = 0; i < 256; ++i) {
            const uint32_t e = d.m_palette.get_entry(i);
            const uint8_t b0 = uint8_t(e), b1 = uint8_t(e >> 8), b2 = uint8_t(e >> 16);
            strip_palette[i].argb = 0xFF000000u + (uint32_t(b0) << 16) + (uint32_t(b1) << 8) + b2;
            set_slot(palette[i], b2, b1, b0);
        }
        strip_palette[254].argb &= 0x00FFFFFFu;
        set_slot(request.background, 0, 0, 0);
        set_slot(request.transparent_key, 254, 0, 0);
        set_slot(request.foreground, uint8_t(r.color_index), 0, 0);
        return {StripPath::Paste8, 1, 8};
    case 1:
        set_slot(request.background, uint8_t(d.m_background), uint8_t(d.m_background >> 8),
                 uint8_t(d.m_background >> 16));
        set_slot(request.transparent_key, kTransparentKey[0], kTransparentKey[1], kTransparentKey[2]);
        set_slot(request.foreground, uint8_t(source.color[0]), uint8_t(source.color[1]), uint8_t(source.color[2]));
        if (source.draw_directly == 1 || region) return {StripPath::Direct32, 3, 32};
        return {StripPath::Copy32, 3, 32};
    case 2:
        if (!black_paper && source.draw_directly == 0 && region) {
            set_slot(palette[0], 255, 255, 255);
            set_slot(palette[1], 0, 0, 0);
            set_slot(request.background, 0, 0, 0);
            set_slot(request.transparent_key, 0, 0, 0);
            set_slot(request.foreground, 1, 0, 0);
            return {StripPath::Paste1, 0, 1};
        }
        for (int i : {0, 2, 3}) set_slot(palette[i], 255, 255, 255);
        set_slot(palette[1], 0, 0, 0);
        set_slot(request.transparent_key, 0, 0, 0);
        set_slot(request.background, black_paper ? 1 : 2, 0, 0);
        set_slot(request.foreground, black_paper ? 2 : 1, 0, 0);
        return {StripPath::Direct2, 1, 2};
    default:
        raise_device_severe(116, kContext);
    }
}

// Bytes of one strip row in the asked depth.
int64_t strip_row_bytes(int depth, int64_t width) {
    switch (depth) {
    case 32: return 4 * width;
    case 1: return (width + 31) / 32 * 32 / 8;
    default: return (width + 3) / 4 * 4;
    }
}

// Memory for the region polygon or a row could not be had.
[[noreturn]] void raise_no_memory() {
    const ZT_String text = load_resource_text(100);
    throw ZT_Error(GetResourceHandle(), 100, kContext, text.c_str(), g_DeviceRevision);
}

// floor(v + 0.5), held inside int.
int round_half_up(float v) {
    const double r = std::floor(double(v) + 0.5);
    if (std::isnan(r)) return 0;
    return int(std::clamp(r, double(INT_MIN), double(INT_MAX)));
}

// The source's strip while it is out: the busy byte is 1 from the request
// until the strip goes back, and every strip goes back, on every path.
class StripLoan {
public:
    explicit StripLoan(ZT_Image_Source& source) : m_source(source) {}
    ~StripLoan() { give_back(); }
    StripLoan(const StripLoan&) = delete;
    StripLoan& operator=(const StripLoan&) = delete;

    ZT_Image_Strip* request(const ZT_Image_Request& request) {
        m_source.busy = 1;
        m_strip = m_source.request ? m_source.request(&request, m_source.user, &m_source.context) : nullptr;
        if (!m_strip) m_source.busy = 0;  // nothing is out
        return m_strip;
    }
    void give_back() {
        ZT_Image_Strip* strip = m_strip;
        if (!strip) return;
        m_strip = nullptr;
        m_source.busy = 0;
        if (m_source.release) m_source.release(strip, m_source.user, m_source.context);
    }

private:
    ZT_Image_Source& m_source;
    ZT_Image_Strip* m_strip = nullptr;
};

// Writes n 32-bit pixels of a page row.
void put_pixels32(Kepra::ImageContext& ctx, bool page32, int64_t y, int64_t x, int64_t n, const uint32_t* pixels) {
    if (page32) {
        ctx.putRow(y, x, n, pixels);
        return;
    }
    for (int64_t i = 0; i < n; ++i) ctx.put32(x + i, y, pixels[i]);
}

// Where the image lands: source column c at page column px + c; strip row k
// of the strip that leaves R rows to draw at page row top(R) + k.
struct Placement {
    int64_t px, py, H;
    int64_t first_column, last_column;  // strip columns that land on the page
    int64_t last_row;                   // the page's last row
    int64_t top(int64_t rows_left) const { return H - (rows_left + py - 1); }
};

// Where the image lands on the page.
Placement place_image(const RASTER_Driver& d, const ZT_DCI_Point& top_left, int64_t L) {
    const Kepra::Size page_size = d.m_raster.image()->size();
    Placement at;
    at.px = int64_t(top_left.x) + d.m_raster_offset_x;
    at.py = int64_t(top_left.y) + d.m_raster_offset_y;
    at.H = d.m_raster_height;
    const int64_t last_page_column = std::min<int64_t>(d.m_raster_width, page_size.width - 1);
    at.last_row = std::min<int64_t>(d.m_raster_height, page_size.height - 1);
    at.first_column = std::max<int64_t>(0, -at.px);
    at.last_column = std::min(L - 1, last_page_column - at.px);
    return at;
}

// The request: everything but the rows and the strip number stays.
void fill_request(ZT_Image_Request& request, const ZT_Image_Source& source, const StripPlan& plan, int serial,
                  uint8_t (&palette)[256][3], int64_t strips) {
    request.attribute = source.attribute;
    request.attribute16 = source.attribute16;
    request.format = plan.format;
    request.depth = plan.depth;
    request.serial = serial;
    request.palette = palette;
    request.reserved = 0;
    request.scale = 1.0;
    std::memcpy(request.transform, source.transform, sizeof request.transform);
    request.strip_count = int16_t(strips);
    request.x0 = request.x0_again = source.x0;
    request.x1 = request.x1_again = source.x1;
}

// The visible region's first contour as the request's polygon, its points
// rounded to whole dots; `polygon` holds them while the image is drawn.
void set_region_polygon(ZT_Image_Request& request, const ZT_Rendition& r, std::unique_ptr<int[]>& polygon) {
    if (!r.visible_region) return;
    ZT_Smart_Pointer<ZT_Contour_Set_Data> region = r.visible_region;
    const std::vector<ZT_Point> none;
    const std::vector<ZT_Point>& contour = region->contour_count() > 0 ? region->contour(0) : none;
    polygon.reset(new (std::nothrow) int[contour.size() * 2 + 1]);
    if (!polygon) raise_no_memory();
    for (size_t i = 0; i < contour.size(); ++i) {
        polygon[2 * i] = round_half_up(contour[i].x);
        polygon[2 * i + 1] = round_half_up(contour[i].y);
    }
    request.polygon_points = int(contour.size());
    request.polygon = polygon.get();
    request.polygon_fill_rule = region->get_fill_rule();
    request.polygon_flags = region->get_flags();
}

// The temporary raster of a pasted strip of L x F pixels, made again when
// the strip's height changes; false when it cannot be made.
bool make_strip_raster(Raster_Buffer& strip_raster, int64_t& rows, const StripPlan& plan, int64_t L, int64_t F,
                       const Kepra::RgbColor (&strip_palette)[256]) {
    if (rows == F && strip_raster.image()) return true;
    if (L > INT_MAX) return false;
    if (plan.path == StripPath::Paste8)
        strip_raster.create_palette_image(int(L), int(F), strip_palette);
    else
        strip_raster.create_model_image(int(L), int(F), 0, 0, 3);
    rows = F;
    if (strip_raster.image() && strip_raster.is_valid() && strip_raster.context()) return true;
    strip_raster.release();
    return false;
}

// A 32-bit strip row straight into the page: runs of drawn pixels; a pixel
// with top byte 0 or the transparent key leaves the page as it was.
void draw_row_direct32(Kepra::ImageContext& page, bool page32, const Placement& at, int64_t page_row,
                       const uint8_t* row, uint32_t* line) {
    const int64_t visible = at.last_column - at.first_column + 1;
    int64_t run = 0;
    auto flush = [&](int64_t end) {
        if (run > 0) put_pixels32(page, page32, page_row, at.px + at.first_column + end - run, run, &line[end - run]);
        run = 0;
    };
    for (int64_t c = at.first_column; c <= at.last_column; ++c) {
        const uint8_t* p = row + 4 * c;
        const size_t i = size_t(c - at.first_column);
        if (p[3] == 0 || std::memcmp(p, kTransparentKey, 3) == 0) {
            flush(int64_t(i));
            continue;
        }
        uint32_t v;
        std::memcpy(&v, p, 4);
        line[i] = exchange_black_white(v);
        ++run;
    }
    flush(visible);
}

// Row k of a strip into the temporary raster (pasted paths) or the page.
void draw_strip_row(const StripPlan& plan, Raster_Buffer& strip_raster, Kepra::ImageContext& page, bool page32,
                    const Placement& at, int64_t k, int64_t page_row, const uint8_t* row, uint32_t* line) {
    const int64_t visible = at.last_column - at.first_column + 1;
    switch (plan.path) {
    case StripPath::Paste1:
        strip_raster.context()->putRow(k, 0, at.last_column + 1, row);
        break;
    case StripPath::Paste8:
        strip_raster.context()->putRow(k, at.first_column, visible, row + at.first_column);
        break;
    case StripPath::Copy32:  // the whole strip at once (draw_strip32)
        break;
    case StripPath::Direct32:
        if (page_row >= 0 && page_row <= at.last_row) draw_row_direct32(page, page32, at, page_row, row, line);
        break;
    case StripPath::Direct2:
        if (page_row < 0 || page_row > at.last_row) break;
        for (int64_t c = at.first_column; c <= at.last_column; ++c) {
            const uint8_t v = row[c];
            if (v == 1)
                page.put1(at.px + c, page_row, 1);
            else if (v == 2 || v == 3)
                page.put1(at.px + c, page_row, 0);
        }
        break;
    }
}

// n 32-bit pixels with black and white exchanged: into page memory that is
// not read again soon, aligned parts are written past the caches; a piece
// that is read again at once is written as any row.
#if defined(__x86_64__)
__attribute__((target("avx2"))) int64_t exchange_avx2(const uint8_t* source, uint8_t* out, int64_t n, bool past_caches) {
    int64_t j = 0;
    const __m256i low3 = _mm256_set1_epi32(0x00FFFFFF), zero = _mm256_setzero_si256();
    for (; j + 8 <= n; j += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4 * j));
        const __m256i rgb = _mm256_and_si256(v, low3);
        const __m256i flip = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi32(rgb, zero), _mm256_cmpeq_epi32(rgb, low3)), low3);
        if (past_caches)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + 4 * j), _mm256_xor_si256(v, flip));
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * j), _mm256_xor_si256(v, flip));
    }
    return j;
}
#endif

void exchange_black_white_into(const uint8_t* source, uint8_t* out, int64_t n, bool in_page) {
    int64_t j = 0;
    const bool aligned = (reinterpret_cast<uintptr_t>(out) & 31) == 0;
#if defined(__x86_64__)
    // Into the page only where the stores can stream; a piece takes any.
    if (processor_has_avx2() && (aligned || !in_page)) j = exchange_avx2(source, out, n, in_page && aligned);
#endif
#if defined(__SSE2__)
    if (in_page && (reinterpret_cast<uintptr_t>(out) & 15) == 0) {
        const __m128i low3 = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
        for (; j + 4 <= n; j += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 4 * j));
            const __m128i rgb = _mm_and_si128(v, low3);
            const __m128i flip = _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi32(rgb, zero), _mm_cmpeq_epi32(rgb, low3)), low3);
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm_xor_si128(v, flip));
        }
    }
#endif
    exchange_black_white_row(source + 4 * j, out + 4 * j, n - j);
}

// A 32-bit strip of F rows whose first row lands on page row `top`,
// converted straight into the page: what a paste of it would leave, the
// rows that land on a 32-bit page, whole; a page of another depth takes none.
void draw_strip32(Kepra::ImageContext& page, bool page32, const Placement& at, int64_t top, int64_t F,
                  const ZT_Image_Strip& strip) {
    const int64_t first_row = std::max<int64_t>(0, -top), last_row = std::min(F - 1, at.last_row - top);
    if (!page32 || first_row > last_row) return;
    const uint8_t* rows = strip.rows + 4 * at.first_column;
    page.makeRows(top + first_row, last_row - first_row + 1, at.px + at.first_column, at.last_column - at.first_column + 1,
                  [&](uint8_t* dst, int64_t k, int64_t first, int64_t n, bool in_page) {
                      exchange_black_white_into(rows + int64_t(strip.stride) * (first_row + k) + 4 * first, dst, n,
                                                in_page);
                  });
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Pastes the part of a strip of F rows whose first row lands on page row
// `top` that lies on the page.
void paste_strip(RASTER_Driver& d, const StripPlan& plan, Raster_Buffer& strip_raster, const Placement& at,
                 int64_t top, int64_t F) {
    const int64_t visible = at.last_column - at.first_column + 1;
    const int64_t first_row = std::max<int64_t>(0, -top);
    const int64_t last_row = std::min(F - 1, at.last_row - top);
    if (first_row > last_row) return;
    std::unique_ptr<Kepra::RowProviderInterface> rows(strip_raster.image()->createRowProvider(
        Kepra::Size{visible, last_row - first_row + 1}, Kepra::Point{at.first_column, first_row}, false));
    if (rows)
        d.m_raster.image()->paste(*rows, Kepra::Point{at.px + at.first_column, top + first_row},
                                  plan.path == StripPath::Paste8);
}

}  // namespace

void raster_plotter_draw_dci_ism_image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& top_left,
                                       ZT_Image_Source* source) {
    auto* d = static_cast<RASTER_Driver*>(device);
    if (!d) return;
    d->set_current_driver(d);
    if (!source) return;

    ZT_Image_Request request;
    uint8_t palette[256][3] = {};
    Kepra::RgbColor strip_palette[256] = {};
    const StripPlan plan = plan_strips(*d, r, *source, request, palette, strip_palette);

    // Nothing to draw: an empty image, or no page raster (never made, or
    // released by a cancelled job).
    const int64_t L = int64_t(source->x1) - source->x0 + 1, T = int64_t(source->y1) - source->y0 + 1;
    Kepra::ImageContext* page = d->m_raster.context();
    if (L <= 0 || T <= 0 || !page) return;
    const bool page32 = d->m_raster.image()->bitsPerPixel() == 32;

    const int64_t E = std::max<int64_t>(1, std::min(kStripBytes / strip_row_bytes(plan.depth, L), T));
    const int64_t strips = (T + E - 1) / E;
    const Placement at = place_image(*d, top_left, L);
    fill_request(request, *source, plan, d->next_request_serial(), palette, strips);
    std::unique_ptr<int[]> polygon;
    set_region_polygon(request, r, polygon);

    // A row of pixels drawn straight in, converted, as wide as the part on
    // the page.
    const int64_t visible = at.last_column - at.first_column + 1;
    std::vector<uint32_t> line;
    if (plan.path == StripPath::Direct32 && visible > 0) {
        try {
            line.resize(size_t(visible));
        } catch (const std::bad_alloc&) {
            raise_no_memory();
        }
    }

    Raster_Buffer strip_raster;
    int64_t strip_raster_rows = 0;
    StripLoan loan(*source);
    int strip_number = 1;
    for (int64_t R = T; R >= 1;) {
        const int64_t F = R >= E ? E : R;
        request.first_row = request.first_row_again = int(source->y0 + R - F);
        request.last_row = request.last_row_again = int(source->y0 + R - 1);
        if (plan.pasted() && !make_strip_raster(strip_raster, strip_raster_rows, plan, L, F, strip_palette)) break;
        if (d->is_job_cancelled()) break;

        request.strip_number = int16_t(strip_number++);
        const ZT_Image_Strip* strip = loan.request(request);
        if (!strip || strip->status1 != 0 || strip->status2 != 0 || !strip->rows) break;

        const int64_t top = at.top(R);
        if (plan.path == StripPath::Copy32 && visible > 0) draw_strip32(*page, page32, at, top, F, *strip);
        for (int64_t k = 0; k < F && visible > 0; ++k)
            draw_strip_row(plan, strip_raster, *page, page32, at, k, top + k,
                           strip->rows + int64_t(strip->stride) * k, line.data());
        if (plan.pasted() && visible > 0) paste_strip(*d, plan, strip_raster, at, top, F);
        loan.give_back();
        R -= F;
    }
}
