// Capability and configuration containers, the plotter definition and the
// standard class factory.
#include <zcfg10.h>

#include "part_copy.h"

namespace {

ZR_Part_Setter_Hook g_setter_hook = nullptr;
void* g_setter_hook_context = nullptr;

template <class T>
void keep_copy(ZT_Smart_Pointer<T>& slot, const T* part, const WCHAR* setter) {
    if (g_setter_hook) g_setter_hook(g_setter_hook_context, setter);
    keep_part_copy(slot, part, setter);
}

// A deep copy of each present part; false when one cannot be made.
template <class T>
bool deep(ZT_Smart_Pointer<T>& slot) {
    if (!slot) return true;
    T* copy = zr_copy(*slot);
    slot = copy;
    return copy != nullptr;
}

}  // namespace

void ZR_SetPartSetterHook(ZR_Part_Setter_Hook hook, void* context) {
    g_setter_hook = hook;
    g_setter_hook_context = context;
}

ZT_Plotter_Capabilities::~ZT_Plotter_Capabilities() = default;
ZT_Std_Plotter_Capabilities::~ZT_Std_Plotter_Capabilities() = default;
void ZT_Std_Plotter_Capabilities::set_media_capabilities(const ZT_Media_Capabilities* p) {
    keep_copy(m_media, p, u"set_media_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_io_capabilities(const ZT_Plotter_IO_Capabilities* p) {
    keep_copy(m_io, p, u"set_io_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_phys_pen_capabilities(const ZT_Pen_Capabilities* p) {
    keep_copy(m_pen, p, u"set_phys_pen_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_raster_capabilities(const ZT_Raster_Capabilities* p) {
    keep_copy(m_raster, p, u"set_raster_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_linetype_capabilities(const ZT_Linetype_Capabilities* p) {
    keep_copy(m_linetype, p, u"set_linetype_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_res_color_mem_capabilities(const ZT_ResColorMem_Capabilities* p) {
    keep_copy(m_rcm, p, u"set_res_color_mem_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_init_term_capabilities(const ZT_InitTerm_Capabilities* p) {
    keep_copy(m_init_term, p, u"set_init_term_capabilities");
}
void ZT_Std_Plotter_Capabilities::set_custom_capabilities(const ZT_Custom_Capabilities* p) {
    keep_copy(m_custom, p, u"set_custom_capabilities");
}
ZT_Plotter_Capabilities* ZT_Std_Plotter_Capabilities::clone() const {
    try {
        auto* c = zr_copy(*this);
        if (!c) return nullptr;
        if (deep(c->m_media) && deep(c->m_io) && deep(c->m_pen) && deep(c->m_raster) && deep(c->m_linetype) &&
            deep(c->m_rcm) && deep(c->m_init_term) && deep(c->m_custom))
            return c;
        delete c;
    } catch (ZT_Exception&) {
    }
    return nullptr;
}

ZT_Plotter_Configuration::~ZT_Plotter_Configuration() = default;
ZT_Std_Plotter_Configuration::~ZT_Std_Plotter_Configuration() = default;
void ZT_Std_Plotter_Configuration::set_media_configuration(const ZT_Media_Configuration* p) {
    keep_copy(m_media, p, u"set_media_configuration");
}
void ZT_Std_Plotter_Configuration::set_io_configuration(const ZT_Plotter_IO_Configuration* p) {
    keep_copy(m_io, p, u"set_io_configuration");
}
void ZT_Std_Plotter_Configuration::set_res_color_mem_configuration(const ZT_ResColorMem_Configuration* p) {
    keep_copy(m_rcm, p, u"set_res_color_mem_configuration");
}
void ZT_Std_Plotter_Configuration::set_init_term_configuration(const ZT_InitTerm_Configuration* p) {
    keep_copy(m_init_term, p, u"set_init_term_configuration");
}
void ZT_Std_Plotter_Configuration::set_phys_pen_configuration(const ZT_Pen_Configuration* p) {
    keep_copy(m_pen, p, u"set_phys_pen_configuration");
}
void ZT_Std_Plotter_Configuration::set_custom_configuration(const ZT_Custom_Configurations* p) {
    keep_copy(m_custom, p, u"set_custom_configuration");
}
ZT_Plotter_Configuration* ZT_Std_Plotter_Configuration::clone() const {
    try {
        auto* c = zr_copy(*this);
        if (!c) return nullptr;
        if (deep(c->m_media) && deep(c->m_io) && deep(c->m_rcm) && deep(c->m_init_term) && deep(c->m_pen) &&
            deep(c->m_custom))
            return c;
        delete c;
    } catch (ZT_Exception&) {
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
ZT_Plotter_Definition::~ZT_Plotter_Definition() = default;
ZT_Std_Plotter_Definition::ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler)
    : m_error_handler(handler) {}
ZT_Std_Plotter_Definition::~ZT_Std_Plotter_Definition() = default;
void ZT_Std_Plotter_Definition::set_shoebox(const ZT_Shoebox* p) {
    if (!p) {
        m_shoebox.reset();
        return;
    }
    ZT_Shoebox* copy = p->clone();
    if (!copy) throw ZT_Error(nullptr, 100, u"set_shoebox", u"copy", u"zcfg10 containers 1");
    m_shoebox = copy;
}

// ---------------------------------------------------------------------------
ZT_Caps_Loader::~ZT_Caps_Loader() = default;
ZT_Plotter_Class_Factory::~ZT_Plotter_Class_Factory() = default;
ZT_Std_Plotter_Class_Factory::~ZT_Std_Plotter_Class_Factory() = default;

// The standard factory has no capability loader and no definition of its
// own: a driver's factory supplies those.
ZT_Caps_Loader* ZT_Std_Plotter_Class_Factory::ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler>) const {
    return nullptr;
}
ZT_Custom_Data* ZT_Std_Plotter_Class_Factory::ZD_Create_Long_Custom_Data() const { return new ZT_Std_Long_Custom_Data; }
ZT_Custom_Capability* ZT_Std_Plotter_Class_Factory::ZD_Create_Custom_Capability() const { return new ZT_Custom_Capability; }
ZT_Custom_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Custom_Capabilities() const {
    return new ZT_Custom_Capabilities;
}
ZT_Custom_Config_Item* ZT_Std_Plotter_Class_Factory::ZD_Create_Custom_Config_Item() const {
    return new ZT_Custom_Config_Item;
}
ZT_Custom_Configurations* ZT_Std_Plotter_Class_Factory::ZD_Create_Custom_Configurations() const {
    return new ZT_Custom_Configurations;
}
ZT_InitTerm_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_InitTerm_Capabilities() const {
    return new ZT_InitTerm_Capabilities;
}
ZT_InitTerm_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_InitTerm_Configuration() const {
    return new ZT_InitTerm_Configuration;
}
ZT_Plotter_IO_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_IO_Configuration() const {
    return new ZT_Plotter_IO_Configuration;
}
ZT_Plotter_IO_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_IO_Capabilities() const {
    return new ZT_Plotter_IO_Capabilities;
}
ZT_Plotter_IO* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_IO(ZT_Smart_Pointer<ZT_Error_Handler> handler) const {
    return new ZT_Plotter_IO(handler);
}
ZT_Linetype_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Linetype_Capabilities() const {
    return new ZT_Linetype_Capabilities;
}
ZT_Media_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Media_Capabilities() const {
    return new ZT_Media_Capabilities;
}
ZT_Media_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_Media_Configuration() const {
    return new ZT_Media_Configuration;
}
ZT_Media_Description* ZT_Std_Plotter_Class_Factory::ZD_Create_Media_Description() const {
    return new ZT_Media_Description;
}
ZT_Media_Size* ZT_Std_Plotter_Class_Factory::ZD_Create_Media_Size() const { return new ZT_Media_Size; }
ZT_Model* ZT_Std_Plotter_Class_Factory::ZD_Create_Model() const { return new ZT_Model; }
ZT_Family* ZT_Std_Plotter_Class_Factory::ZD_Create_Family() const { return new ZT_Family; }
ZT_Meta_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Meta_Capabilities() const {
    return new ZT_Meta_Capabilities;
}
ZT_Pen_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Pen_Capabilities() const { return new ZT_Pen_Capabilities; }
ZT_Pen_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_Pen_Configuration() const {
    return new ZT_Pen_Configuration;
}
ZT_Raster_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Raster_Capabilities() const {
    return new ZT_Raster_Capabilities;
}
ZT_ResColorMem* ZT_Std_Plotter_Class_Factory::ZD_Create_ResColorMem() const { return new ZT_ResColorMem; }
ZT_ResColorMem_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_ResColorMem_Capabilities() const {
    return new ZT_ResColorMem_Capabilities;
}
ZT_ResColorMem_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_ResColorMem_Configuration() const {
    return new ZT_ResColorMem_Configuration;
}
ZT_Plotter_Capabilities* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_Capabilities(const WCHAR*, const WCHAR*,
                                                                                      const WCHAR*) const {
    return new ZT_Std_Plotter_Capabilities;
}
ZT_Plotter_Configuration* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_Configuration(const WCHAR*, const WCHAR*,
                                                                                        const WCHAR*) const {
    return new ZT_Std_Plotter_Configuration;
}
ZT_Plotter_Definition* ZT_Std_Plotter_Class_Factory::ZD_Create_Plotter_Definition(
    ZT_Smart_Pointer<ZT_Error_Handler> handler) const {
    return new ZT_Std_Plotter_Definition(handler);
}
ZT_Shoebox* ZT_Std_Plotter_Class_Factory::ZD_Create_Shoebox() const { return new ZT_Shoebox; }
ZT_Dravik_Shoebox* ZT_Std_Plotter_Class_Factory::ZD_Create_Dravik_Shoebox() const { return new ZT_Dravik_Shoebox; }
