// The driver's plotter capabilities: the host's standard container with its
// eight parts, made fresh and empty (the capability loader fills them).
#pragma once
#include <zcfg10.h>

class ZT_RASTER_Plotter_Capabilities : public ZT_Std_Plotter_Capabilities {
public:
    // Raises ZT_Error 100 naming the part that could not be made; a host
    // exception from a part setter leaves with this constructor's name added.
    ZT_RASTER_Plotter_Capabilities();
    ~ZT_RASTER_Plotter_Capabilities() override;
};
