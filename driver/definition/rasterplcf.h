// The driver's class factory: the host's standard creators, with the driver's
// own capability loader, capability and configuration containers and
// plotter definition.
#pragma once
#include <zcfg10.h>

class ZT_RASTER_Plotter_Class_Factory : public ZT_Std_Plotter_Class_Factory {
public:
    ZT_RASTER_Plotter_Class_Factory();
    ~ZT_RASTER_Plotter_Class_Factory() override;

    // Each answers a new object the caller owns, or null when the host object
    // allocator has no memory; a constructor's exception passes through.
    ZT_Caps_Loader* ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler) const override;
    ZT_Plotter_Capabilities* ZD_Create_Plotter_Capabilities(const WCHAR* a, const WCHAR* b,
                                                            const WCHAR* c) const override;
    ZT_Plotter_Configuration* ZD_Create_Plotter_Configuration(const WCHAR* a, const WCHAR* b,
                                                              const WCHAR* c) const override;
    ZT_Plotter_Definition* ZD_Create_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler) const override;
};
