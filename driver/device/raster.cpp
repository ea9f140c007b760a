// The device object and its life cycle: construction, the error handler and
// the plotter I/O object, the definition handed back to the host, the cancel
// query, the current-device word and the output write.
#include "raster.h"

#include "app.h"
#include "rasterpldef.h"

const WCHAR g_DeviceRevision[] = u"raster.cpp 31";

RASTER_Driver* g_CurrentDriver = nullptr;

namespace {
const WCHAR kSourceFile[] = u".\\raster";
}

void RaiseDeviceSevere(UINT string_id, const WCHAR* expression) {
    ZT_String text = LoadResourceText(string_id);
    throw ZT_Severe_Error(GetResourceHandle(), 102, expression, text.c_str(), g_DeviceRevision);
}

extern "C" __attribute__((visibility("default"))) ZT_Plotter_Device_Data* ZD_Create_Plotter_Device() {
    return new RASTER_Driver;
}

RASTER_Driver::RASTER_Driver() {
    ZT_Renderer_Options& options = get_renderer_options();
    options.set_buffer_depth(8);
    options.set_pixel_aspect(1.0f);
    options.set_window_origin(0, 0);
    options.set_window_size(32767, 32767);
    set_standard_actions(false);
    register_action(ZT_ACTION_DCI_DOT, zt_action(&raster_plotter_draw_dci_dot));
    register_action(ZT_ACTION_DCI_POLYTRIANGLE, zt_action(&raster_plotter_draw_dci_polytriangle));
    register_action(ZT_ACTION_DC_IMAGE, zt_action(&raster_plotter_draw_dc_image_action));
    register_action(ZT_ACTION_DCI_IMAGE, zt_action(&raster_plotter_draw_dci_image_action));
    register_action(ZT_ACTION_CLEAR, zt_action(&raster_plotter_clear_drawing_buffer));
}

RASTER_Driver::~RASTER_Driver() {
    if (m_plotter_io) m_plotter_io->set_definition(nullptr);
    if (m_plotter_definition) {
        m_plotter_definition->release();
        m_plotter_definition = nullptr;
    }
    m_raster.release();
    if (g_CurrentDriver == this) g_CurrentDriver = nullptr;
}

void RASTER_Driver::register_action(int number, ZT_Action_Function function) {
    set_action(number, ZT_Action_Record{this, function, 0, 1});
}

void* RASTER_Driver::get_extension() { return nullptr; }
ZT_Renderer_Options& RASTER_Driver::get_renderer_options() { return m_renderer_options; }
const ZT_Renderer_Options& RASTER_Driver::get_renderer_options() const { return m_renderer_options; }
ZT_Option_Table* RASTER_Driver::get_option_table() { return ZT_Plotter_Device_Data::get_option_table(); }
void RASTER_Driver::update(const ZT_Int_Rect&) {}
void RASTER_Driver::host_notify() {}

void RASTER_Driver::set_error_handler(ZT_Smart_Pointer<ZT_Error_Handler> handler) {
    m_error_handler = handler;
    ZT_Std_Plotter_Class_Factory* factory = new ZT_Std_Plotter_Class_Factory;
    if (!factory) throw ZT_Error(GetResourceHandle(), 100, kSourceFile, u"pCF", g_DeviceRevision);
    factory->add_reference();
    ZT_Plotter_IO* io = factory->ZD_Create_Plotter_IO(handler);
    factory->release();
    m_plotter_io = io;
    if (!io) throw ZT_Error(GetResourceHandle(), 100, kSourceFile, u"m_plotter_io", g_DeviceRevision);
    if (m_plotter_definition) io->set_definition(m_plotter_definition);
}

ZT_Plotter_Definition* RASTER_Driver::get_plotter_definition() {
    ZT_Plotter_Definition* definition = new ZT_RASTER_Plotter_Definition(m_error_handler);
    if (!definition)
        throw ZT_Error(GetResourceHandle(), 101, u"RASTER_Driver::get_plotter_definition", kSourceFile,
                       g_DeviceRevision);
    return definition;
}

int RASTER_Driver::is_job_cancelled() { return (m_job && m_job->status(0) != 0) ? 1 : 0; }

void RASTER_Driver::set_current_driver(RASTER_Driver* device) { g_CurrentDriver = device; }

int RASTER_Driver::write_output(const void* buffer, int length) {
    // After a short write the rest of the job is dropped; the caller is
    // told that this write did not go out either.
    if (m_write_failed) return 1;
    if (m_plotter_io && m_plotter_io->write(buffer, length) == length) return 0;
    if (m_job) m_job->status(2);
    m_write_failed = 1;
    return 1;
}
