// Renderer base, options, palettes and colour cubes, and the host's calls of
// a device's drawing actions.
#include <zrender.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "strip.h"

// ---------------------------------------------------------------------------
// Palette.
ZT_Palette::ZT_Palette() : m_entries(new uint32_t[ENTRIES]()) {}
ZT_Palette::ZT_Palette(const ZT_Palette& o) : ZT_Object(o), m_entries(o.m_entries) {}
ZT_Palette& ZT_Palette::operator=(const ZT_Palette& o) {
    m_entries = o.m_entries;
    return *this;
}
ZT_Palette::~ZT_Palette() = default;

void ZT_Palette::make_own() {
    if (m_entries.use_count() <= 1) return;
    std::shared_ptr<uint32_t[]> own(new uint32_t[ENTRIES]);
    std::memcpy(own.get(), m_entries.get(), ENTRIES * sizeof(uint32_t));
    m_entries = std::move(own);
}

void ZT_Palette::set_entry(int index, uint32_t argb) {
    if (index < 0 || index >= ENTRIES) return;
    if (m_entries[index] == argb) return;
    make_own();
    m_entries[index] = argb;
}

uint32_t ZT_Palette::get_entry(int index) const {
    return (index >= 0 && index < ENTRIES) ? m_entries[index] : 0;
}

bool ZT_Palette::install(const ZT_Color_Cube& cube) {
    if (!cube.is_valid()) return false;
    const int first = cube.get_first_entry();
    const int n = cube.entry_count();
    if (first < 0 || n <= 0 || first > ENTRIES - n) return false;
    make_own();
    for (int i = 0; i < n; ++i) m_entries[first + i] = cube.color(i);
    return true;
}

// ---------------------------------------------------------------------------
// Colour cube.
ZT_Color_Cube::ZT_Color_Cube(ZT_Int_RGB levels, double gamma, int first_entry)
    : m_levels(levels), m_gamma(gamma), m_first(first_entry) {
    revalidate();
}

bool ZT_Color_Cube::revalidate() {
    auto ok = [](int n) { return n >= 1 && n <= 256; };
    m_valid = ok(m_levels.red) && ok(m_levels.green) && ok(m_levels.blue) &&
              int64_t(m_levels.red) * m_levels.green * m_levels.blue <= 256;
    return m_valid;
}

namespace {
uint32_t cube_level(int i, int n) {
    if (n <= 1) return 0;
    return uint32_t((255 * i * 2 + (n - 1)) / (2 * (n - 1)));  // nearest, halves up
}
}  // namespace

uint32_t ZT_Color_Cube::color(int i) const {
    const int b = i % m_levels.blue;
    const int g = (i / m_levels.blue) % m_levels.green;
    const int r = i / (m_levels.blue * m_levels.green);
    return 0xFF000000u | cube_level(r, m_levels.red) << 16 | cube_level(g, m_levels.green) << 8 |
           cube_level(b, m_levels.blue);
}

// ---------------------------------------------------------------------------
// Renderer base.
ZT_Counted::~ZT_Counted() = default;

ZT_Renderer_Data::ZT_Renderer_Data() = default;
ZT_Renderer_Data::~ZT_Renderer_Data() = default;

void* ZT_Renderer_Data::get_extension() { return nullptr; }
ZT_Renderer_Options& ZT_Renderer_Data::get_renderer_options() { return m_renderer_options; }
const ZT_Renderer_Options& ZT_Renderer_Data::get_renderer_options() const { return m_renderer_options; }
void ZT_Renderer_Data::optimize_current_options() {}
void ZT_Renderer_Data::optimize_current_renderer_options() {
    // The current options follow the requested ones where the device has not
    // set its own.
    m_current_options.set_buffer_depth(m_renderer_options.get_buffer_depth());
    m_current_options.set_pixel_aspect(m_renderer_options.get_pixel_aspect());
}
ZT_Option_Table* ZT_Renderer_Data::get_option_table() { return &m_option_table; }

const ZT_Action_Record& ZT_Renderer_Data::action(int number) const {
    static const ZT_Action_Record none;
    return (number >= 0 && number < ZT_ACTION_COUNT) ? m_actions[number] : none;
}

void ZT_Renderer_Data::set_action(int number, const ZT_Action_Record& record) {
    if (number >= 0 && number < ZT_ACTION_COUNT) m_actions[number] = record;
}

void ZT_Renderer_Data::set_standard_actions(bool on) { m_standard_actions = on; }

// ---------------------------------------------------------------------------
// The host's calls of the actions.
namespace {
// Truncation toward zero, limited to the int range (NaN: 0), so a point far
// off the page stays far off the page instead of being undefined.
int to_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT_MAX;
    if (v < -2147483648.0f) return INT_MIN;
    return int(v);
}

template <class F>
F registered(ZT_Renderer_Data* device, int number) {
    if (!device) return nullptr;
    const ZT_Action_Record& a = device->action(number);
    if (!a.enabled || !a.function) return nullptr;
    return reinterpret_cast<F>(a.function);
}
}  // namespace

void ZR_Draw_Dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p, const uint32_t* color) {
    if (auto f = registered<ZT_Dot_Action>(device, ZT_ACTION_DCI_DOT)) f(device, r, p, color);
}

void ZR_Draw_Polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count, const ZT_DCI_Point* points) {
    const zarnel::Strip_Scope strip(device);
    if (auto f = registered<ZT_Polytriangle_Action>(device, ZT_ACTION_DCI_POLYTRIANGLE))
        f(device, r, count, points);
    else
        ZD_Standard_Draw_DCI_Polytriangle(device, r, count, points);
}

void ZR_Draw_DC_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DC_Point& p,
                      const ZT_Shared_Image& image) {
    if (auto f = registered<ZT_DC_Image_Action>(device, ZT_ACTION_DC_IMAGE))
        f(device, r, p, image);
    else
        ZD_Standard_Draw_DCI_Image(device, r, ZT_DCI_Point{to_int(p.x), to_int(p.y), to_int(p.z)}, image);
}

void ZR_Draw_DCI_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                       const ZT_Shared_Image& image) {
    if (auto f = registered<ZT_DCI_Image_Action>(device, ZT_ACTION_DCI_IMAGE))
        f(device, r, p, image);
    else
        ZD_Standard_Draw_DCI_Image(device, r, p, image);
}

void ZR_Draw_Bitonal_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                           const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                           const ZT_Bitonal_Format& format) {
    if (auto f = registered<ZT_Bitonal_Image_Action>(device, ZT_ACTION_BITONAL_IMAGE))
        f(device, r, first, second, stride, rows, format);
    else
        ZD_Standard_Draw_DCI_Bitonal_Image(device, r, first, second, stride, rows, format);
}

void ZR_Draw_Index8_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                          const ZT_DCI_Point& second, int stride, const uint8_t* rows) {
    if (auto f = registered<ZT_Pixel_Image_Action>(device, ZT_ACTION_INDEX8_IMAGE))
        f(device, r, first, second, stride, rows);
}

void ZR_Draw_RGB32_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                         const ZT_DCI_Point& second, int stride, const uint8_t* rows) {
    if (auto f = registered<ZT_Pixel_Image_Action>(device, ZT_ACTION_RGB32_IMAGE))
        f(device, r, first, second, stride, rows);
}

void ZR_Clear(ZT_Renderer_Data* device) {
    if (auto f = registered<ZT_Clear_Action>(device, ZT_ACTION_CLEAR)) f(device);
}
