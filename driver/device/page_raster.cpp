// The page raster of a sheet: its layout for the colour mode, the colour
// state of the page the row pipeline reads (grey flags, palette colour
// table), and the raster image itself, one dot larger than the renderer
// window each way.
#include <climits>

#include "raster.h"
#include "raster_pixels.h"

namespace {

// The signed grey value of the resolution/colour/memory entry the
// configuration selects (0 when there is none).
long selected_grey_value(ZT_Plotter_Definition* definition) {
    if (!definition) return 0;
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition->get_plotter_configuration();
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config ? config->get_res_color_mem_configuration() : nullptr;
    const ZT_ResColorMem* entry = (rcm_caps && rcm) ? rcm_caps->entry_at(rcm->get_selected_entry()) : nullptr;
    return entry ? entry->get_grey_value() : 0;
}

// One more than a raster side; a side the imaging library cannot take gives
// -1, which it refuses as an invalid image.
int raster_extent(int side) {
    const int64_t extent = int64_t(side) + 1;
    return extent > INT_MAX ? -1 : int(extent);
}

}  // namespace

UINT RASTER_Driver::make_page_raster() {
    // Page kind, grey flags, palette colour table.
    g_IndexedGreyFlag = 0;
    g_RgbGreyFlag = 0;
    Kepra::RgbColor colours[256];
    switch (m_color_mode) {
    case 2:
        m_raster_layout[0] = 0, m_raster_layout[1] = 0, m_raster_layout[2] = 3;
        break;
    case 1:
        m_raster_layout[0] = 3, m_raster_layout[1] = 3, m_raster_layout[2] = 3;
        g_RgbGreyFlag = selected_grey_value(m_plotter_definition) < 0 ? 1 : 0;
        break;
    case 0: {
        m_raster_layout[0] = 1, m_raster_layout[1] = 1, m_raster_layout[2] = 3;
        const bool grey = selected_grey_value(m_plotter_definition) < 0;
        for (int i = 0; i < 256; ++i) {
            const uint32_t e = m_palette.get_entry(i);
            int red = int((e >> 16) & 0xFF), green = int((e >> 8) & 0xFF), blue = int(e & 0xFF);
            if (grey && !(red == green && green == blue)) {
                red = green = blue = grey_of(red, green, blue);
            }
            g_PaletteColorTable[i][0] = red;
            g_PaletteColorTable[i][1] = green;
            g_PaletteColorTable[i][2] = blue;
            colours[i].argb = 0xFF000000u | (e & 0xFFFFFFu);
        }
        g_IndexedGreyFlag = grey ? 1 : 0;
        break;
    }
    default:
        return 116;
    }

    // The raster, one dot larger than the window each way.
    const int width = raster_extent(m_raster_width), height = raster_extent(m_raster_height);
    if (m_color_mode == 0)
        m_raster.create_palette_image(width, height, colours);
    else
        m_raster.create_model_image(width, height, m_raster_layout[0], m_raster_layout[1], m_raster_layout[2]);
    const UINT failure = !m_raster.image() ? 107 : !m_raster.is_valid() ? 108 : !m_raster.context() ? 109 : 0;
    if (failure) m_raster.release();
    return failure;
}
