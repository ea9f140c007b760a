#include "rasterdrc.h"

RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader() = default;
RASTER_DRC_Caps_Loader::RASTER_DRC_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler)
    : PM_DRC_Caps_Loader(handler) {}
RASTER_DRC_Caps_Loader::~RASTER_DRC_Caps_Loader() = default;

bool RASTER_DRC_Caps_Loader::Load(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy) {
    bool loaded = PM_DRC_Caps_Loader::Load(definition, policy);
    if (loaded) {
        ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
        ZT_Smart_Pointer<ZT_Plotter_IO_Capabilities> io = caps ? caps->get_io_capabilities() : nullptr;
        if (io) io->set_setting(5, 4);
    }
    return loaded;
}
