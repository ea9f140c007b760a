// The plug-in's entry for the host: the exported class factory. The host
// finds it by name and creates everything else of the driver through it.
#include "exports.h"

#include "rasterplcf.h"

extern "C" __attribute__((visibility("default"))) ZT_Plotter_Class_Factory* ZD_Create_Class_Factory() {
    return new ZT_RASTER_Plotter_Class_Factory;
}
