// The driver's capability loader: the host's loader of the capability file,
// which then marks the plotter I/O capabilities for this driver.
#pragma once
#include <zproputil10.h>

class RASTER_DRC_Caps_Loader : public PM_DRC_Caps_Loader {
public:
    RASTER_DRC_Caps_Loader();
    explicit RASTER_DRC_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    ~RASTER_DRC_Caps_Loader() override;
    bool Load(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy) override;
};
