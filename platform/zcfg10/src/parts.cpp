// Parts of the plotter capabilities and configuration, custom items, meta
// capabilities, jobs and shoeboxes.
#include <zcfg10.h>

#include "part_copy.h"

namespace {

template <class T>
void keep_copy(ZT_Smart_Pointer<T>& slot, const T* part, const WCHAR* setter) {
    keep_part_copy(slot, part, setter);
}

template <class T>
void copy_list(std::vector<ZT_Smart_Pointer<T>>& to, const std::vector<ZT_Smart_Pointer<T>>& from,
               const WCHAR* what) {
    to.clear();
    for (const auto& p : from) {
        ZT_Smart_Pointer<T> c;
        keep_copy(c, p.get(), what);
        to.push_back(c);
    }
}

}  // namespace

ZT_Error_Handler::~ZT_Error_Handler() = default;
void ZT_Error_Handler::report(const ZT_Exception& e) {
    ++m_reported;
    m_last = e.describe();
}

ZT_Custom_Data::~ZT_Custom_Data() = default;
ZT_Std_Long_Custom_Data::~ZT_Std_Long_Custom_Data() = default;

ZT_Custom_Config_Item::ZT_Custom_Config_Item(const ZT_Custom_Config_Item& o) : ZT_Object(o), m_name(o.m_name) {
    set_data(o.m_data.get());
}
ZT_Custom_Config_Item::~ZT_Custom_Config_Item() = default;
void ZT_Custom_Config_Item::set_data(const ZT_Custom_Data* data) {
    if (!data) {
        m_data.reset();
        return;
    }
    ZT_Custom_Data* copy = data->clone();
    if (!copy) throw ZT_Error(nullptr, 100, u"ZT_Custom_Config_Item::set_data", u"copy", u"zcfg10 parts 1");
    m_data = copy;
}

ZT_Custom_Configurations::ZT_Custom_Configurations(const ZT_Custom_Configurations& o) : ZT_Object(o) {
    copy_list(m_items, o.m_items, u"ZT_Custom_Configurations");
}
ZT_Custom_Configurations::~ZT_Custom_Configurations() = default;
ZT_Custom_Config_Item* ZT_Custom_Configurations::get_item(const WCHAR* name) const {
    for (const auto& i : m_items)
        if (i->get_name() == name) return i.get();
    return nullptr;
}
void ZT_Custom_Configurations::add_item(const ZT_Custom_Config_Item* item) {
    if (!item) return;
    ZT_Smart_Pointer<ZT_Custom_Config_Item> c;
    keep_copy(c, item, u"ZT_Custom_Configurations::add_item");
    for (auto& i : m_items)
        if (i->get_name() == item->get_name()) {
            i = c;
            return;
        }
    m_items.push_back(c);
}
ZT_Custom_Config_Item* ZT_Custom_Configurations::item_at(int i) const {
    return (i >= 0 && i < count()) ? m_items[size_t(i)].get() : nullptr;
}

ZT_Custom_Capability::~ZT_Custom_Capability() = default;
ZT_Custom_Capabilities::ZT_Custom_Capabilities(const ZT_Custom_Capabilities& o) : ZT_Object(o) {
    copy_list(m_caps, o.m_caps, u"ZT_Custom_Capabilities");
}
ZT_Custom_Capabilities::~ZT_Custom_Capabilities() = default;
ZT_Custom_Capability* ZT_Custom_Capabilities::get_capability(const WCHAR* name) const {
    for (const auto& c : m_caps)
        if (c->get_name() == name) return c.get();
    return nullptr;
}
void ZT_Custom_Capabilities::add_capability(const ZT_Custom_Capability* capability) {
    if (!capability) return;
    ZT_Smart_Pointer<ZT_Custom_Capability> c;
    keep_copy(c, capability, u"ZT_Custom_Capabilities::add_capability");
    for (auto& e : m_caps)
        if (e->get_name() == capability->get_name()) {
            e = c;
            return;
        }
    m_caps.push_back(c);
}
ZT_Custom_Capability* ZT_Custom_Capabilities::capability_at(int i) const {
    return (i >= 0 && i < count()) ? m_caps[size_t(i)].get() : nullptr;
}

ZT_Media_Option::~ZT_Media_Option() = default;
ZT_Media_Configuration::ZT_Media_Configuration() : m_option(new ZT_Media_Option) {}
ZT_Media_Configuration::ZT_Media_Configuration(const ZT_Media_Configuration& o)
    : ZT_Object(o), m_source(o.m_source), m_size(o.m_size), m_area(o.m_area), m_copies(o.m_copies) {
    keep_copy(m_option, o.m_option.get(), u"ZT_Media_Configuration");
}
ZT_Media_Configuration::~ZT_Media_Configuration() = default;
ZT_Media_Description::~ZT_Media_Description() = default;
ZT_Media_Size::~ZT_Media_Size() = default;
ZT_Media_Capabilities::ZT_Media_Capabilities(const ZT_Media_Capabilities& o) : ZT_Object(o), m_sources(o.m_sources) {
    copy_list(m_sizes, o.m_sizes, u"ZT_Media_Capabilities");
    copy_list(m_descriptions, o.m_descriptions, u"ZT_Media_Capabilities");
}
ZT_Media_Description* ZT_Media_Capabilities::description_at(int i) const {
    return (i >= 0 && i < description_count()) ? m_descriptions[size_t(i)].get() : nullptr;
}
void ZT_Media_Capabilities::add_source(const WCHAR* name, const WCHAR* display_name) {
    if (!name || has_source(name)) return;
    m_sources.emplace_back(ZT_String(name), ZT_String(display_name));
}
bool ZT_Media_Capabilities::has_source(const WCHAR* name) const {
    for (const auto& s : m_sources)
        if (s.first == name) return true;
    return false;
}
const ZT_String& ZT_Media_Capabilities::source_name_at(int i) const {
    static const ZT_String none;
    return (i >= 0 && i < source_count()) ? m_sources[size_t(i)].first : none;
}
const ZT_String& ZT_Media_Capabilities::source_display_name_at(int i) const {
    static const ZT_String none;
    return (i >= 0 && i < source_count()) ? m_sources[size_t(i)].second : none;
}
ZT_Media_Capabilities::~ZT_Media_Capabilities() = default;
ZT_Media_Size* ZT_Media_Capabilities::get_size(const WCHAR* name) const {
    for (const auto& s : m_sizes)
        if (s->get_name() == name) return s.get();
    return nullptr;
}
ZT_Media_Description* ZT_Media_Capabilities::get_description(const WCHAR* name) const {
    for (const auto& d : m_descriptions)
        if (d->get_name() == name) return d.get();
    return nullptr;
}
void ZT_Media_Capabilities::add_size(const ZT_Media_Size* size) {
    ZT_Smart_Pointer<ZT_Media_Size> c;
    keep_copy(c, size, u"ZT_Media_Capabilities::add_size");
    if (c) m_sizes.push_back(c);
}
void ZT_Media_Capabilities::add_description(const ZT_Media_Description* description) {
    ZT_Smart_Pointer<ZT_Media_Description> c;
    keep_copy(c, description, u"ZT_Media_Capabilities::add_description");
    if (c) m_descriptions.push_back(c);
}
ZT_Media_Size* ZT_Media_Capabilities::size_at(int i) const {
    return (i >= 0 && i < size_count()) ? m_sizes[size_t(i)].get() : nullptr;
}

ZT_ResColorMem::~ZT_ResColorMem() = default;
bool ZT_ResColorMem::get_resolution(int i, ZT_Resolution& out) const {
    if (i < 0 || i >= resolution_count()) return false;
    out = m_resolutions[size_t(i)];
    return true;
}
ZT_ResColorMem_Capabilities::ZT_ResColorMem_Capabilities(const ZT_ResColorMem_Capabilities& o) : ZT_Object(o) {
    copy_list(m_entries, o.m_entries, u"ZT_ResColorMem_Capabilities");
}
ZT_ResColorMem_Capabilities::~ZT_ResColorMem_Capabilities() = default;
ZT_ResColorMem* ZT_ResColorMem_Capabilities::entry_at(int i) const {
    return (i >= 0 && i < count()) ? m_entries[size_t(i)].get() : nullptr;
}
void ZT_ResColorMem_Capabilities::add_entry(const ZT_ResColorMem* entry) {
    ZT_Smart_Pointer<ZT_ResColorMem> c;
    keep_copy(c, entry, u"ZT_ResColorMem_Capabilities::add_entry");
    if (c) m_entries.push_back(c);
}
ZT_ResColorMem_Configuration::~ZT_ResColorMem_Configuration() = default;

ZT_Plotter_IO_Capabilities::~ZT_Plotter_IO_Capabilities() = default;
ZT_Plotter_IO_Configuration::~ZT_Plotter_IO_Configuration() = default;
ZT_Pen_Capabilities::~ZT_Pen_Capabilities() = default;
ZT_Pen_Configuration::~ZT_Pen_Configuration() = default;
ZT_Raster_Capabilities::~ZT_Raster_Capabilities() = default;
ZT_Linetype_Capabilities::~ZT_Linetype_Capabilities() = default;
ZT_InitTerm_Capabilities::~ZT_InitTerm_Capabilities() = default;
ZT_InitTerm_Configuration::~ZT_InitTerm_Configuration() = default;

// ---------------------------------------------------------------------------
ZT_Family::~ZT_Family() = default;
ZT_Model::ZT_Model() {
    for (long& n : m_numbers) n = -1;
}
ZT_Model::~ZT_Model() = default;
void ZT_Model::set_number(int slot, long v) {
    if (slot >= 0 && slot < NUMBERS) m_numbers[slot] = v;
}
long ZT_Model::get_number(int slot) const { return (slot >= 0 && slot < NUMBERS) ? m_numbers[slot] : -1; }
void ZT_Model::set_text(int slot, const WCHAR* s) {
    if (slot >= 0 && slot < TEXTS) m_texts[slot] = s;
}
const ZT_String& ZT_Model::get_text(int slot) const {
    static const ZT_String none;
    return (slot >= 0 && slot < TEXTS) ? m_texts[slot] : none;
}

ZT_Meta_Capabilities::ZT_Meta_Capabilities(const ZT_Meta_Capabilities& o)
    : ZT_Object(o), m_version(o.m_version), m_driver_path(o.m_driver_path), m_maker(o.m_maker),
      m_number(o.m_number) {
    keep_copy(m_family, o.m_family.get(), u"ZT_Meta_Capabilities");
    keep_copy(m_model, o.m_model.get(), u"ZT_Meta_Capabilities");
}
ZT_Meta_Capabilities::~ZT_Meta_Capabilities() = default;
void ZT_Meta_Capabilities::set_family(const ZT_Family* f) {
    keep_copy(m_family, f, u"ZT_Meta_Capabilities::set_family");
}
void ZT_Meta_Capabilities::set_model(const ZT_Model* m) { keep_copy(m_model, m, u"ZT_Meta_Capabilities::set_model"); }

// ---------------------------------------------------------------------------
ZT_Job::~ZT_Job() = default;
int ZT_Job::status(int what) {
    if (what == 2) {
        ++m_aborts;
        return 0;
    }
    if (what != 0) return 0;
    ++m_queries;
    if (m_cancel_after >= 0) {
        if (m_cancel_after == 0) m_cancelled = true;
        else --m_cancel_after;
    }
    return m_cancelled ? 1 : 0;
}

ZT_Job_Holder::ZT_Job_Holder() : m_job(new ZT_Job) {}
ZT_Job_Holder::~ZT_Job_Holder() = default;
bool ZT_Job_Holder::get_output_file_name(ZT_String& name) const {
    name = m_output;
    return !m_output.is_empty();
}

ZT_Shoebox::~ZT_Shoebox() = default;
void ZT_Shoebox::add(const ZT_Shoebox* other) {
    if (!other) return;
    ZT_Shoebox* copy = other->clone();
    if (!copy) throw ZT_Error(nullptr, 100, u"ZT_Shoebox::add", u"copy", u"zcfg10 parts 1");
    m_children.emplace_back(copy);
}
ZT_Shoebox* ZT_Shoebox::child_at(int i) const {
    return (i >= 0 && i < child_count()) ? m_children[size_t(i)].get() : nullptr;
}
ZT_Dravik_Shoebox::~ZT_Dravik_Shoebox() = default;
