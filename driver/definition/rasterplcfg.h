// The driver's plotter configuration: the host's standard container with its
// six parts, made fresh and empty.
#pragma once
#include <zcfg10.h>

class ZT_RASTER_Plotter_Configuration : public ZT_Std_Plotter_Configuration {
public:
    // Raises ZT_Error 100 naming the part that could not be made; a host
    // exception from a part setter leaves with this constructor's name added.
    ZT_RASTER_Plotter_Configuration();
    ~ZT_RASTER_Plotter_Configuration() override;
};
