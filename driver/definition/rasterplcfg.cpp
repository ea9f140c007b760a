#include "rasterplcfg.h"

#include "app.h"
#include "rasterplcf.h"

namespace {

const WCHAR kContext[] = u"ZT_RASTER_Plotter_Configuration::ZT_RASTER_Plotter_Configuration";
const WCHAR kRevision[] = u"rasterplcfg.cpp 5";

[[noreturn]] void missing(const WCHAR* context, const WCHAR* what) {
    throw ZT_Error(GetResourceHandle(), 100, context, what, kRevision);
}

template <class T>
ZT_Smart_Pointer<T> need(T* part, const WCHAR* what) {
    if (!part) missing(kContext, what);
    return ZT_Smart_Pointer<T>(part);
}

}  // namespace

ZT_RASTER_Plotter_Configuration::ZT_RASTER_Plotter_Configuration() {
    ZT_Smart_Pointer<ZT_RASTER_Plotter_Class_Factory> cf(new ZT_RASTER_Plotter_Class_Factory);
    if (!cf) missing(u".\\rasterplcfg", u"pCF");
    auto media = need(cf->ZD_Create_Media_Configuration(), u"pMediaCfg");
    auto io = need(cf->ZD_Create_Plotter_IO_Configuration(), u"pIOCfg");
    auto pen = need(cf->ZD_Create_Pen_Configuration(), u"pPhysPenCfg");
    auto rcm = need(cf->ZD_Create_ResColorMem_Configuration(), u"pRCMCfg");
    auto init_term = need(cf->ZD_Create_InitTerm_Configuration(), u"pInitTermCfg");
    auto custom = need(cf->ZD_Create_Custom_Configurations(), u"pCustomCfg");
    try {
        set_media_configuration(media.get());
        set_io_configuration(io.get());
        set_phys_pen_configuration(pen.get());
        set_res_color_mem_configuration(rcm.get());
        set_init_term_configuration(init_term.get());
        set_custom_configuration(custom.get());
    } catch (ZT_Exception& e) {
        e.add_context(kContext);
        throw;
    }
}

ZT_RASTER_Plotter_Configuration::~ZT_RASTER_Plotter_Configuration() = default;
