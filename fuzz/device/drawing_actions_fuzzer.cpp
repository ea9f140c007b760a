// The device's drawing actions, inside the real plug-in, called as the host
// calls them with hostile coordinates, sizes, strides, line weights, float
// points and image sources. Every buffer handed over holds exactly what its
// arguments say (rows `stride` bytes apart, each as long as the rectangle is
// wide), so a read outside it is a fault of the device; the image source
// checks every request it gets and that every strip comes back.
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "device_session.h"
#include "loaded_driver.h"
#include "raster.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_pos >= m_size; }
    uint32_t u(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | (m_pos < m_size ? m_data[m_pos++] : 0);
        return v;
    }
    int32_t i32() { return int32_t(u(4)); }
    float f32() {
        const uint32_t bits = u(4);
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

private:
    const uint8_t* m_data;
    size_t m_size, m_pos = 0;
};

struct Sheet {
    LoadedDriver driver;
    DeviceSession session;
    RASTER_Driver* d = nullptr;
};

int discard_box(void*, LPCWSTR, LPCWSTR, UINT) { return IDOK; }

// Colour modes 0, 1 and 2 at 300 and 600 dots per inch, on white and black
// paper.
std::vector<std::unique_ptr<Sheet>>& sheets() {
    static std::vector<std::unique_ptr<Sheet>> all;
    if (!all.empty()) return all;
    ZR_SetMessageSink(discard_box, nullptr);
    const std::string plugin = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tvpde10_10.zdi").string();
    const char* const kSettings[][3] = {
        {"res_color_mem = 0", "resolution = 0", "custom.RASTER_RGB_Back_Color = 16777215"},
        {"res_color_mem = 1", "resolution = 1", "custom.RASTER_RGB_Back_Color = 16777215"},
        {"res_color_mem = 3", "resolution = 1", "custom.RASTER_RGB_Back_Color = 16777215"},
        {"res_color_mem = 3", "resolution = 0", "custom.RASTER_RGB_Back_Color = 0"},
        {"res_color_mem = 0", "resolution = 1", "custom.RASTER_RGB_Back_Color = 0"},
        {"res_color_mem = 1", "resolution = 0", "custom.RASTER_RGB_Back_Color = 255"},
    };
    for (const auto& settings : kSettings) {
        auto s = std::make_unique<Sheet>();
        std::string error;
        PlotterSettings given;
        check(parse_setting_line("media_size = ISO_A4_(210.00_x_297.00_MM)", given, error));
        for (const char* line : settings) check(parse_setting_line(line, given, error));
        check(s->driver.open(plugin, error));
        check(s->driver.configure("", given, error));
        // A small printable area (60 x 45 mm): whole pages are drawn, cut
        // and cleared quickly; hostile coordinates reach far past it anyway.
        s->driver.definition().get_plotter_configuration()->get_media_configuration()->set_printable_area(
            ZT_Rect_F{0.0f, 0.0f, 60.0f, 45.0f});
        check(s->session.open(s->driver.module(), s->driver.definition(), s->driver.handler(), error));
        s->d = static_cast<RASTER_Driver*>(s->session.base());
        check(s->d->m_raster_width < 1500 && s->d->m_raster_height < 1100);
        check(s->session.make_page_raster(error));
        all.push_back(std::move(s));
    }
    return all;
}

// A coordinate: near the page, anywhere, near the ends of int, or at the
// page's edge.
int32_t coordinate(Input& in, int edge) {
    switch (in.u(1) % 4) {
    case 0: return int32_t(in.u(2)) - 2000;
    case 1: return in.i32();
    case 2: return (in.u(1) & 1) ? INT_MAX - int32_t(in.u(1)) : INT_MIN + int32_t(in.u(1));
    default: return edge + int32_t(in.u(1)) - 128;
    }
}

ZT_DCI_Point point(Input& in, const RASTER_Driver& d) {
    const int x = coordinate(in, d.m_raster_width);
    const int y = coordinate(in, d.m_raster_height);
    return ZT_DCI_Point{x, y, int32_t(in.u(1)) - 128};
}

// The second corner of an image: at most 1024 pixels from the first either way.
ZT_DCI_Point second_corner(Input& in, const ZT_DCI_Point& first) {
    auto near = [&](int v) {
        const int64_t delta = int64_t(in.u(2) % 2049) - 1024;
        return int(std::clamp<int64_t>(int64_t(v) + delta, INT_MIN, INT_MAX));
    };
    const int x = near(first.x);
    const int y = near(first.y);
    return ZT_DCI_Point{x, y, 0};
}

ZT_Rendition rendition(Input& in) {
    ZT_Rendition r;
    const uint32_t flags = in.u(1);
    r.style = (flags & 1) ? ZT_STYLE_HOST_TESSELLATED : ZT_STYLE_SOLID;
    r.line_weight = (flags & 2) ? in.f32() : float(in.u(1)) / 16;
    r.color_index = int(in.u(1));
    r.rgb = in.u(4);
    if (flags & 4) {
        ZT_Contour_Set_Data* region = new ZT_Contour_Set_Data;
        std::vector<ZT_Point> contour;
        for (uint32_t n = in.u(1) % 6; n > 0; --n) contour.push_back({in.f32(), in.f32(), 0});
        region->add_contour(contour);
        r.visible_region = region;
    }
    return r;
}

// A pixel buffer for rows of `row_bytes` that lie `stride` bytes apart
// (stride may be negative or smaller than a row): the rows pointer. A
// stride of 0 or less may also be read as packed rows (the renderer's
// bitonal fallback reads it so), so such a buffer holds those too.
struct Rows {
    const uint8_t* first = nullptr;
};
bool make_rows(Input& in, int64_t rows, int64_t stride, int64_t row_bytes, Rows& out) {
    // One buffer for every call, exactly as long as the rows need (so that a
    // read past it is caught), filled with a byte of the input.
    static std::vector<uint8_t> bytes;
    const int64_t before = stride < 0 ? -stride * (rows - 1) : 0;
    const int64_t after = stride > 0 ? stride * (rows - 1) + row_bytes : rows * row_bytes;
    if (rows < 1 || row_bytes < 1 || before + after > (int64_t(1) << 20)) return false;
    bytes.resize(size_t(before + after));
    bytes.shrink_to_fit();
    std::memset(bytes.data(), int(in.u(1)), bytes.size());
    out.first = bytes.data() + before;
    return true;
}

int32_t stride_for(Input& in, int64_t row_bytes) {
    switch (in.u(1) % 5) {
    case 0: return int32_t(row_bytes);
    case 1: return int32_t(row_bytes + in.u(1));
    case 2: return -int32_t(row_bytes + in.u(1));
    case 3: return 0;
    default: return int32_t(in.u(1) % (row_bytes + 1));
    }
}

// ---------------------------------------------------------------------------
// An image source that checks what the device asks.
struct CheckedSource {
    ZT_Image_Source source;
    ZT_Image_Strip strip;
    std::vector<uint8_t> pixels;
    int next_number = 1;
    int64_t next_last_row = 0;
    int fail_at = 0, null_at = 0;  // strip numbers that fail or are missing (0: none)
    int stride_mode = 0;
    int out = 0;
    uint8_t seed = 0;
};

int64_t row_bytes_of(int depth, int64_t width) {
    switch (depth) {
    case 32: return 4 * width;
    case 1: return (width + 31) / 32 * 4;
    default: return (width + 3) / 4 * 4;
    }
}

ZT_Image_Strip* checked_request(const ZT_Image_Request* q, void* user, void** context) {
    auto* s = static_cast<CheckedSource*>(user);
    check(q && s && context == &s->source.context);
    check(s->source.busy == 1 && s->out == 0);
    check(q->depth == 1 || q->depth == 2 || q->depth == 8 || q->depth == 32);
    check(q->serial != 0 && q->palette != nullptr);
    check(q->x0 == s->source.x0 && q->x1 == s->source.x1 && q->x0_again == q->x0 && q->x1_again == q->x1);
    check(q->first_row_again == q->first_row && q->last_row_again == q->last_row);
    check(q->first_row <= q->last_row && q->first_row >= s->source.y0 && q->last_row == s->next_last_row);
    check(q->strip_number == int16_t(s->next_number));
    const int64_t width = int64_t(q->x1) - q->x0 + 1, rows = int64_t(q->last_row) - q->first_row + 1;
    const int64_t row_bytes = row_bytes_of(q->depth, width);
    check(rows == 1 || rows * row_bytes <= 0x80000);
    s->next_number++;
    s->next_last_row = int64_t(q->first_row) - 1;
    if (s->null_at == q->strip_number) return nullptr;
    int64_t stride = row_bytes;
    if (s->stride_mode == 1) stride = row_bytes + 3;
    if (s->stride_mode == 2) stride = -row_bytes;
    const int64_t span = std::abs(stride) * (rows - 1) + row_bytes;
    if (span > (int64_t(64) << 20)) return nullptr;
    s->pixels.assign(size_t(span), s->seed);
    s->strip = ZT_Image_Strip();
    s->strip.rows = s->pixels.data() + (stride < 0 ? -stride * (rows - 1) : 0);
    s->strip.stride = int(stride);
    if (s->fail_at == q->strip_number) s->strip.status2 = 3;
    if (s->source.release) s->out++;  // without a release function nothing comes back
    return &s->strip;
}

void checked_release(ZT_Image_Strip* strip, void* user, void*) {
    auto* s = static_cast<CheckedSource*>(user);
    check(strip == &s->strip && s->out == 1 && s->source.busy == 0);
    s->out--;
}

void draw_through_source(Input& in, RASTER_Driver& d, bool floating) {
    CheckedSource s;
    const int64_t x0 = coordinate(in, 0), y0 = coordinate(in, 0);
    const int64_t L = int64_t(in.u(2) % 1500) - 2, T = int64_t(in.u(2) % 1500) - 2;
    s.source.x0 = int(x0);
    s.source.y0 = int(y0);
    s.source.x1 = int(std::clamp<int64_t>(x0 + L - 1, INT_MIN, INT_MAX));
    s.source.y1 = int(std::clamp<int64_t>(y0 + T - 1, INT_MIN, INT_MAX));
    const uint32_t flags = in.u(1);
    s.source.request = (flags & 1) ? nullptr : checked_request;
    s.source.release = (flags & 2) ? nullptr : checked_release;
    s.source.user = &s;
    s.source.draw_directly = (flags >> 2) & 1;
    s.stride_mode = int(flags >> 3) % 3;
    s.fail_at = int(in.u(1) % 8);
    s.null_at = int(in.u(1) % 8);
    s.seed = uint8_t(in.u(1));
    s.next_last_row = s.source.y1;
    for (int& c : s.source.color) c = int(in.u(1));
    const ZT_Rendition r = rendition(in);
    ZT_Shared_Image image;
    image.set_image_source(&s.source);
    if (floating) {
        const ZT_DC_Point p{in.f32(), in.f32(), in.f32()};
        ZR_Draw_DC_Image(&d, r, p, image);
    } else {
        ZR_Draw_DCI_Image(&d, r, point(in, d), image);
    }
    // Every strip handed out came back (a missing release function cannot
    // be called), and the source is not left busy.
    check(s.source.busy == 0 && s.out == 0);
}

void draw_pixels(Input& in, RASTER_Driver& d, int kind) {
    const ZT_DCI_Point first = point(in, d), second = second_corner(in, first);
    const int64_t w = std::abs(int64_t(second.x) - first.x) + 1, h = std::abs(int64_t(second.y) - first.y) + 1;
    const ZT_Rendition r = rendition(in);
    Rows rows;
    if (kind == 0) {  // bitonal
        const int64_t row_bytes = (w + 7) / 8;
        const int32_t stride = stride_for(in, row_bytes);
        if (!make_rows(in, h, stride, row_bytes, rows)) return;
        ZT_Bitonal_Format format;
        format.format = (in.u(1) & 1) ? d.current_renderer_options().bitonal_format().format : int(in.u(1) % 4);
        ZR_Draw_Bitonal_Image(&d, r, first, second, stride, rows.first, format);
    } else if (kind == 1) {  // indexed
        const int32_t stride = stride_for(in, w);
        if (!make_rows(in, h, stride, w, rows)) return;
        ZR_Draw_Index8_Image(&d, r, first, second, stride, rows.first);
    } else {  // 32-bit: rows stride / 4 pixels apart, packed for a stride of 0 or less
        const int32_t stride = stride_for(in, 4 * w);
        const int64_t pitch = stride > 0 ? stride / 4 : w;
        const int64_t span = (pitch * (h - 1) + w) * 4;
        if (span > (int64_t(1) << 20)) return;
        if (!make_rows(in, 1, 0, span, rows)) return;
        ZR_Draw_RGB32_Image(&d, r, first, second, stride, rows.first);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& all = sheets();
    Input in(data, size);
    Sheet& sheet = *all[in.u(1) % all.size()];
    RASTER_Driver& d = *sheet.d;
    ZT_Smart_Pointer<ZT_Job_Holder> holder(new ZT_Job_Holder);
    try {
        for (int ops = 0; ops < 64 && !in.done(); ++ops) {
            switch (in.u(1) % 10) {
            case 0: {
                const ZT_DCI_Point p = point(in, d);
                const uint32_t colour = in.u(4);
                const ZT_Rendition r = rendition(in);
                ZR_Draw_Dot(&d, r, p, (in.u(1) & 1) ? &colour : nullptr);
                break;
            }
            case 1: {
                std::vector<ZT_DCI_Point> points(in.u(1) % 12);
                for (ZT_DCI_Point& p : points) p = point(in, d);
                const ZT_Rendition r = rendition(in);
                ZR_Draw_Polytriangle(&d, r, int(points.size()), points.empty() ? nullptr : points.data());
                break;
            }
            case 2: draw_pixels(in, d, 0); break;
            case 3: draw_pixels(in, d, 1); break;
            case 4: draw_pixels(in, d, 2); break;
            case 5: draw_through_source(in, d, false); break;
            case 6: draw_through_source(in, d, true); break;
            case 7: ZR_Clear(&d); break;
            case 8:
                holder->get_job()->set_cancelled(false);
                holder->get_job()->cancel_after(long(in.u(1) % 16));
                d.m_job = holder->get_job();
                break;
            default: d.m_request_serial = in.i32(); break;
            }
        }
    } catch (ZT_Exception&) {
        // A refusal the device raises on purpose (an allocation it could not make).
    }
    d.m_job = nullptr;
    std::string error;
    if (!d.m_raster.image()) check(sheet.session.make_page_raster(error));
    ZR_Clear(&d);
    return 0;
}
