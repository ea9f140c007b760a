// Configuration of the device: its own copy of the host's plotter definition,
// the custom items, the colour mode with its palette and image action, the
// resolution, printable area and raster size, and the colour type.
#include <cmath>
#include <climits>

#include "app.h"
#include "raster.h"
#include "rasterpldef.h"

int g_PaletteColorTable[256][3];

namespace {

const WCHAR kSourceFile[] = u".\\raster";

[[noreturn]] void raise_config(const WCHAR* expression) {
    throw ZT_Error(GetResourceHandle(), 101, expression, kSourceFile, g_DeviceRevision);
}

// One custom item: its key, where it goes, its default (applied before the
// look-up when `has_default`) and the values the device can use. A value
// outside them (a later stage indexes a fixed table with it) is replaced by
// the default, or by the member's starting value where the item has none.
struct ItemRule {
    const WCHAR* key;
    int RASTER_Driver::CustomItems::*member;
    bool has_default;
    int fallback;
    long low, high;
};

using CI = RASTER_Driver::CustomItems;
const ItemRule kItems[] = {
    {u"Device_ID", &CI::Device_ID, false, 0, 0, 2},
    {u"VrixID", &CI::VrixID, false, 0, INT_MIN, INT_MAX},
    {u"PaperHeadEdge", &CI::PaperHeadEdge, false, 0, 0, 1},
    {u"DryScan", &CI::DryScan, false, 0, 0, 6},
    {u"DryPage", &CI::DryPage, false, 0, 0, 8},
    {u"SaftyLead", &CI::SaftyLead, false, 0, 0, 2},
    {u"CutSpeed", &CI::CutSpeed, false, 0, 0, 3},
    {u"VrixOptMode", &CI::VrixOptMode, true, 2, INT_MIN, INT_MAX},
    {u"PrintQuality", &CI::PrintQuality, true, 1, 0, 2},
    {u"VrixPrintMethod", &CI::VrixPrintMethod, true, 2, INT_MIN, INT_MAX},
    {u"VrixRes", &CI::VrixRes, true, 2, INT_MIN, INT_MAX},
    {u"SelectedColor", &CI::SelectedColor, true, 1, 0, 1},
    {u"SelectedMono", &CI::SelectedMono, true, 1, 0, 1},
    {u"StrongColor", &CI::StrongColor, true, 0, INT_MIN, INT_MAX},
    {u"StrongCAD", &CI::StrongCAD, true, 0, INT_MIN, INT_MAX},
    {u"ColorMatch", &CI::ColorMatch, true, 1, 0, 3},
    {u"BrightColor", &CI::BrightColor, true, 2, 0, 4},
    {u"BrightCAD", &CI::BrightCAD, true, 2, 0, 4},
    {u"BrightMono", &CI::BrightMono, true, 2, 0, 4},
    {u"BrightBkink", &CI::BrightBkink, true, 2, 0, 4},
};

// The long value of an item of the configuration, or false when there is no
// such item or it carries no value.
bool item_value(const ZT_Custom_Configurations* items, const WCHAR* key, long& value) {
    const ZT_Custom_Config_Item* item = items ? items->get_item(key) : nullptr;
    const ZT_Custom_Data* data = item ? item->get_data() : nullptr;
    if (!data) return false;
    value = data->get_long();
    return true;
}

// The resolution/colour/memory capabilities entry the configuration selects.
const ZT_ResColorMem* selected_entry(ZT_Plotter_Definition* definition) {
    if (!definition) return nullptr;
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config ? config->get_res_color_mem_configuration() : nullptr;
    if (!rcm_caps || !rcm) return nullptr;
    return rcm_caps->entry_at(rcm->get_selected_entry());
}

uint32_t palette_word_of_background(uint32_t background) {
    const uint32_t red = background & 0xFF, green = (background >> 8) & 0xFF, blue = (background >> 16) & 0xFF;
    return 0xFF000000u + (red << 16) + (green << 8) + blue;
}

void set_grey_ramp(ZT_Palette& palette) {
    for (int i = 0; i <= 38; ++i) {
        const uint32_t g = 7 * i < 256 ? uint32_t(7 * i) : 255u;
        palette.set_entry(217 + i, 0xFF000000u | g << 16 | g << 8 | g);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
void RASTER_Driver::set_plotter_definition(ZT_Plotter_Definition* host) {
    const WCHAR* const kOperation = u"RASTER_Driver::set_plotter_definition";
    // The new copy is made whole before it replaces the old one, so a failure
    // leaves the device and its plotter I/O object on the old, valid copy.
    ZT_Plotter_Definition* copy = new ZT_RASTER_Plotter_Definition(m_error_handler);
    if (!copy) raise_config(kOperation);
    copy->add_reference();
    try {
        ZT_Smart_Pointer<ZT_Meta_Capabilities> meta = host ? host->get_meta_capabilities() : nullptr;
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = host ? host->get_plotter_capabilities() : nullptr;
        ZT_Smart_Pointer<ZT_Plotter_Configuration> config = host ? host->get_plotter_configuration() : nullptr;
        ZT_Meta_Capabilities* meta_copy = meta ? meta->copy() : nullptr;
        ZT_Plotter_Capabilities* caps_copy = caps ? caps->clone() : nullptr;
        ZT_Plotter_Configuration* config_copy = config ? config->clone() : nullptr;
        // The definition takes each part over (a counted part is deleted with it).
        copy->set_meta_capabilities(meta_copy);
        copy->set_plotter_capabilities(caps_copy);
        copy->set_plotter_configuration(config_copy);
        if (!meta_copy || !caps_copy || !config_copy) raise_config(kOperation);
        ZT_Smart_Pointer<ZT_Shoebox> shoebox = host->get_shoebox();
        copy->set_shoebox(shoebox.get());
    } catch (...) {
        copy->release();
        throw;
    }
    if (m_plotter_definition) m_plotter_definition->release();
    m_plotter_definition = copy;

    read_custom_items();
    if (m_plotter_io) m_plotter_io->set_definition(m_plotter_definition);
    spd_initialize_palette();
}

void RASTER_Driver::read_custom_items() {
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Custom_Configurations> items = config ? config->get_custom_configuration() : nullptr;
    long value = 0;
    m_background = 0;
    if (item_value(items.get(), u"RASTER_RGB_Back_Color", value)) m_background = uint32_t(value);
    m_background |= 0xFF000000u;
    for (const ItemRule& rule : kItems) {
        int& member = m_items.*rule.member;
        if (rule.has_default) member = rule.fallback;
        if (!item_value(items.get(), rule.key, value)) continue;
        if (value >= rule.low && value <= rule.high)
            member = int(value);
        else
            member = rule.fallback;
    }
}

// ---------------------------------------------------------------------------
void RASTER_Driver::spd_initialize_palette() {
    const WCHAR* const kOperation = u"RASTER_Driver::spd_initialize_palette";
    ZT_Color_Cube cube(ZT_Int_RGB{2, 2, 2}, 1.0, 0);
    const ZT_ResColorMem* entry = selected_entry(m_plotter_definition);
    if (!entry) RaiseDeviceSevere(116, kOperation);
    m_color_mode = entry->get_color_system();
    current_renderer_options().set_color_system(m_color_mode);
    switch (m_color_mode) {
    case 0:
        m_palette.set_entry(0, palette_word_of_background(m_background));
        cube.set_levels(ZT_Int_RGB{6, 6, 6});
        cube.revalidate();
        cube.set_first_entry(1);
        if (!m_palette.install(cube)) RaiseDeviceSevere(115, kOperation);
        set_grey_ramp(m_palette);
        for (int i = 0; i < 256; ++i) {
            const uint32_t e = m_palette.get_entry(i);
            g_PaletteColorTable[i][0] = int((e >> 16) & 0xFF);
            g_PaletteColorTable[i][1] = int((e >> 8) & 0xFF);
            g_PaletteColorTable[i][2] = int(e & 0xFF);
        }
        get_renderer_options().set_palette(m_palette);
        register_action(ZT_ACTION_INDEX8_IMAGE, zt_action(&raster_plotter_draw_index8_image));
        break;
    case 1:
        register_action(ZT_ACTION_RGB32_IMAGE, zt_action(&raster_plotter_draw_rgb32_image));
        break;
    case 2:
        m_palette.set_entry(0, palette_word_of_background(m_background));
        set_grey_ramp(m_palette);
        get_renderer_options().set_palette(m_palette);
        register_action(ZT_ACTION_BITONAL_IMAGE, zt_action(&raster_plotter_draw_dci_bitonal_image));
        break;
    default:
        RaiseDeviceSevere(116, kOperation);
    }
}

// ---------------------------------------------------------------------------
int RASTER_Driver::establish_configuration() {
    const WCHAR* const kOperation = u"RASTER_Driver::establish_configuration";
    if (!m_plotter_definition) raise_config(kOperation);
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = m_plotter_definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = m_plotter_definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Media_Capabilities> media_caps = caps ? caps->get_media_capabilities() : nullptr;
    ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;

    const ZT_Media_Size* size = (media_caps && media) ? media_caps->get_size(media->get_size_name()) : nullptr;
    if (!size) raise_config(kOperation);
    const ZT_Media_Description* description = media_caps->get_description(size->get_description_name());
    if (!description) raise_config(kOperation);
    m_media_in_mm = description->get_units();
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm_caps = caps->get_res_color_mem_capabilities();
    if (!rcm_caps) raise_config(kOperation);
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration();
    if (!rcm) raise_config(kOperation);

    const ZT_Rect_F area = media->get_printable_area();
    float x1 = area.x1, x2 = area.x2, y1 = area.y1, y2 = area.y2;
    int resolution = 100;
    if (m_media_in_mm == 1) {
        const ZT_ResColorMem* entry = rcm_caps->entry_at(rcm->get_selected_entry());
        ZT_Resolution dpi;
        if (!entry || !entry->get_resolution(rcm->get_selected_resolution(), dpi)) raise_config(kOperation);
        const float kMillimetresPerInch = 25.4f;
        resolution = int(dpi.x);
        x1 = dpi.x * (x1 / kMillimetresPerInch);
        x2 = dpi.x * (x2 / kMillimetresPerInch);
        y1 = dpi.y * (y1 / kMillimetresPerInch);
        y2 = dpi.y * (y2 / kMillimetresPerInch);
    }
    m_resolution = resolution;
    m_printable_area[0] = x1;
    m_printable_area[1] = x2;
    m_printable_area[2] = y1;
    m_printable_area[3] = y2;

    auto round_half_up = [](float v) { return int(std::floor(v + 0.5f)); };
    const int X1 = round_half_up(x1), X2 = round_half_up(x2), Y1 = round_half_up(y1), Y2 = round_half_up(y2);
    int w = X2 - X1, h = Y2 - Y1;
    if (m_media_in_mm == 1) {
        --w;
        --h;
    }
    h += 2;
    m_printable_width = w + 1;
    m_printable_height = h;
    m_raster_width = w + 10;
    m_raster_height = h;
    m_raster_offset_x = 0;
    m_raster_offset_y = 0;

    register_action(ZT_ACTION_DCI_DOT, m_resolution > 400 ? zt_action(&raster_plotter_draw_over400dpi_dci_dot)
                                                          : zt_action(&raster_plotter_draw_dci_dot));
    ZT_Renderer_Options& current = current_renderer_options();
    current.set_pattern_scale(float(m_resolution) / 2.0f);
    plotter_options().set_fat_dots_as_squares(false);
    current.set_color_system(m_color_mode);
    current.set_window_size(m_raster_width, m_raster_height);
    if (m_color_mode == 2) current.set_bitonal_format((m_background & 0xFFFFFF) ? 3 : 1);
    return 0;
}

// ---------------------------------------------------------------------------
void RASTER_Driver::read_color_type() {
    m_color_flag = 0;
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config =
        m_plotter_definition ? m_plotter_definition->get_plotter_configuration() : nullptr;
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config ? config->get_res_color_mem_configuration() : nullptr;
    if (!rcm) return;
    switch (const int count = rcm->get_current_setting().color_count) {
    case 4:
    case 256:
        m_color_flag = 1;
        m_color_type = count;
        break;
    case -4:
    case -256:
    case -2:
        m_color_type = count;
        break;
    default:
        break;
    }
}
