#include "rasterplcaps.h"

#include "app.h"
#include "rasterplcf.h"

namespace {

const WCHAR kContext[] = u"ZT_RASTER_Plotter_Capabilities::ZT_RASTER_Plotter_Capabilities";
const WCHAR kRevision[] = u"rasterplcaps.cpp 5";

[[noreturn]] void missing(const WCHAR* what) {
    throw ZT_Error(GetResourceHandle(), 100, kContext, what, kRevision);
}

template <class T>
ZT_Smart_Pointer<T> need(T* part, const WCHAR* what) {
    if (!part) missing(what);
    return ZT_Smart_Pointer<T>(part);
}

}  // namespace

ZT_RASTER_Plotter_Capabilities::ZT_RASTER_Plotter_Capabilities() {
    // The temporary factory and the parts are released when this scope ends,
    // on every path; the setters keep copies of their own.
    ZT_Smart_Pointer<ZT_RASTER_Plotter_Class_Factory> cf(new ZT_RASTER_Plotter_Class_Factory);
    if (!cf) missing(u"pCF");
    auto media = need(cf->ZD_Create_Media_Capabilities(), u"pMediaCaps");
    auto io = need(cf->ZD_Create_Plotter_IO_Capabilities(), u"pIOCaps");
    auto pen = need(cf->ZD_Create_Pen_Capabilities(), u"pPhysPenCaps");
    auto raster = need(cf->ZD_Create_Raster_Capabilities(), u"pRasterCaps");
    auto linetype = need(cf->ZD_Create_Linetype_Capabilities(), u"pLinetypeCaps");
    auto rcm = need(cf->ZD_Create_ResColorMem_Capabilities(), u"pRCMCaps");
    auto init_term = need(cf->ZD_Create_InitTerm_Capabilities(), u"pInitTermCaps");
    auto custom = need(cf->ZD_Create_Custom_Capabilities(), u"pCustomCaps");
    try {
        set_media_capabilities(media.get());
        set_io_capabilities(io.get());
        set_phys_pen_capabilities(pen.get());
        set_raster_capabilities(raster.get());
        set_linetype_capabilities(linetype.get());
        set_res_color_mem_capabilities(rcm.get());
        set_init_term_capabilities(init_term.get());
        set_custom_capabilities(custom.get());
    } catch (ZT_Exception& e) {
        e.add_context(kContext);  // keeps the list at its limit of 32
        throw;
    }
}

ZT_RASTER_Plotter_Capabilities::~ZT_RASTER_Plotter_Capabilities() = default;
