// Plotter device base.
#include <zcfg10.h>

ZT_Device_Data::~ZT_Device_Data() = default;
int ZT_Device_Data::establish_configuration() { return 0; }
int ZT_Device_Data::establish_all() { return establish_configuration(); }
void ZT_Device_Data::begin_picture(const ZT_Document_Info&) {}
void ZT_Device_Data::begin_picture_all(const ZT_Document_Info& info) { begin_picture(info); }
void ZT_Device_Data::end_picture() {}
void ZT_Device_Data::end_picture_all() { end_picture(); }
void ZT_Device_Data::update(const ZT_Int_Rect&) {}
void ZT_Device_Data::update_all() {}
void ZT_Device_Data::host_notify() {}

ZT_Plotter_Device_Data::ZT_Plotter_Device_Data() = default;
ZT_Plotter_Device_Data::~ZT_Plotter_Device_Data() = default;

void ZT_Plotter_Device_Data::set_plotter_definition(ZT_Plotter_Definition* definition) {
    m_plotter_definition = definition;
}
void ZT_Plotter_Device_Data::set_error_handler(ZT_Smart_Pointer<ZT_Error_Handler> handler) {
    m_error_handler = handler;
}
ZT_Plotter_Definition* ZT_Plotter_Device_Data::get_plotter_definition() { return m_plotter_definition; }
bool ZT_Plotter_Device_Data::get_banding_requirements(int& band_height) {
    band_height = 0;  // the whole sheet at once
    return false;
}
bool ZT_Plotter_Device_Data::get_banding_rectangle(ZT_Int_Rect& rect) {
    rect = m_viewport_bounds;
    return false;
}
bool ZT_Plotter_Device_Data::is_preplot_pass() { return false; }
bool ZT_Plotter_Device_Data::can_alpha_blend() { return false; }
bool ZT_Plotter_Device_Data::truetype_text_info(int& flags) {
    flags = 0;
    return false;
}
void ZT_Plotter_Device_Data::set_true_bounds(const ZT_Int_Rect& rect) { m_true_bounds = rect; }
void ZT_Plotter_Device_Data::set_current_viewport_bounds(const ZT_Int_Rect& rect) { m_viewport_bounds = rect; }
bool ZT_Plotter_Device_Data::get_tessellate_text_to_triangles() { return true; }
void ZT_Plotter_Device_Data::set_plot_transparency(bool on) { m_transparency = on; }
bool ZT_Plotter_Device_Data::get_plot_transparency() { return m_transparency; }
