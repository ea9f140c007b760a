#include "rasterplcf.h"

#include "rasterdrc.h"
#include "rasterplcaps.h"
#include "rasterplcfg.h"
#include "rasterpldef.h"

ZT_RASTER_Plotter_Class_Factory::ZT_RASTER_Plotter_Class_Factory() = default;
ZT_RASTER_Plotter_Class_Factory::~ZT_RASTER_Plotter_Class_Factory() = default;

ZT_Caps_Loader* ZT_RASTER_Plotter_Class_Factory::ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler) const {
    return new RASTER_DRC_Caps_Loader(handler);
}

// The three texts name nothing the driver distinguishes.
ZT_Plotter_Capabilities* ZT_RASTER_Plotter_Class_Factory::ZD_Create_Plotter_Capabilities(const WCHAR*, const WCHAR*,
                                                                                         const WCHAR*) const {
    return new ZT_RASTER_Plotter_Capabilities;
}

ZT_Plotter_Configuration* ZT_RASTER_Plotter_Class_Factory::ZD_Create_Plotter_Configuration(const WCHAR*, const WCHAR*,
                                                                                           const WCHAR*) const {
    return new ZT_RASTER_Plotter_Configuration;
}

ZT_Plotter_Definition* ZT_RASTER_Plotter_Class_Factory::ZD_Create_Plotter_Definition(
    ZT_Smart_Pointer<ZT_Error_Handler> handler) const {
    return new ZT_RASTER_Plotter_Definition(handler);
}
