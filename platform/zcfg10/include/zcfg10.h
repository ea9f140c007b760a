// Host plotter-configuration library stand-in: the standard plotter classes
// (definition, capability and configuration containers and their parts),
// custom items, the class factory, the plotter I/O object and the shoebox.
// What the stand-in adds of its own is in zr_zcfg10.h.
#pragma once
#include <zarnel10.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ZT_Plotter_Definition;
class ZT_Plotter_Class_Factory;

// Copies a host part with the host allocator; null when there is no memory.
template <class T>
T* zr_copy(const T& part) {
    return new T(part);
}

// ---------------------------------------------------------------------------
class ZT_Error_Handler : public ZT_Object {
public:
    ~ZT_Error_Handler() override;
    // Records a reported exception (the host shows it to the user).
    virtual void report(const ZT_Exception& e);
    int reported_count() const { return m_reported; }
    const ZT_String& last_report() const { return m_last; }

private:
    int m_reported = 0;
    ZT_String m_last;
};

// ---------------------------------------------------------------------------
// Custom data, items and capabilities.
class ZT_Custom_Data : public ZT_Object {
public:
    ~ZT_Custom_Data() override;
    virtual ZT_Custom_Data* clone() const = 0;
    virtual long get_long() const { return 0; }
};

class ZT_Std_Long_Custom_Data : public ZT_Custom_Data {
public:
    explicit ZT_Std_Long_Custom_Data(long value = 0) : m_value(value) {}
    ~ZT_Std_Long_Custom_Data() override;
    ZT_Custom_Data* clone() const override { return zr_copy(*this); }
    void set_long(long value) { m_value = value; }
    long get_long() const override { return m_value; }

private:
    long m_value;
};

class ZT_Custom_Config_Item : public ZT_Object {
public:
    explicit ZT_Custom_Config_Item(const WCHAR* name = u"") : m_name(name) {}
    ZT_Custom_Config_Item(const ZT_Custom_Config_Item& o);
    ~ZT_Custom_Config_Item() override;
    const ZT_String& get_name() const { return m_name; }
    void set_name(const WCHAR* name) { m_name = name; }
    // The item's value object, or null when it carries none.
    ZT_Custom_Data* get_data() const { return m_data.get(); }
    // Keeps a copy of the value; raises ZT_Error 100 when no copy can be made.
    void set_data(const ZT_Custom_Data* data);

private:
    ZT_String m_name;
    ZT_Smart_Pointer<ZT_Custom_Data> m_data;
};

class ZT_Custom_Configurations : public ZT_Object {
public:
    ZT_Custom_Configurations() = default;
    ZT_Custom_Configurations(const ZT_Custom_Configurations& o);
    ~ZT_Custom_Configurations() override;
    // The item of that name, or null.
    ZT_Custom_Config_Item* get_item(const WCHAR* name) const;
    // Keeps a copy; an item of the same name is replaced.
    void add_item(const ZT_Custom_Config_Item* item);
    int count() const { return int(m_items.size()); }
    ZT_Custom_Config_Item* item_at(int i) const;

private:
    std::vector<ZT_Smart_Pointer<ZT_Custom_Config_Item>> m_items;
};

class ZT_Custom_Capability : public ZT_Object {
public:
    explicit ZT_Custom_Capability(const WCHAR* name = u"") : m_name(name) {}
    ~ZT_Custom_Capability() override;
    const ZT_String& get_name() const { return m_name; }
    void set_name(const WCHAR* name) { m_name = name; }
    long get_default() const { return m_default; }
    void set_default(long v) { m_default = v; }
    // The values the item may take (empty: any long value).
    const std::vector<long>& get_values() const { return m_values; }
    void set_values(std::vector<long> v) { m_values = std::move(v); }

private:
    ZT_String m_name;
    long m_default = 0;
    std::vector<long> m_values;
};

class ZT_Custom_Capabilities : public ZT_Object {
public:
    ZT_Custom_Capabilities() = default;
    ZT_Custom_Capabilities(const ZT_Custom_Capabilities& o);
    ~ZT_Custom_Capabilities() override;
    ZT_Custom_Capability* get_capability(const WCHAR* name) const;
    void add_capability(const ZT_Custom_Capability* capability);
    int count() const { return int(m_caps.size()); }
    ZT_Custom_Capability* capability_at(int i) const;

private:
    std::vector<ZT_Smart_Pointer<ZT_Custom_Capability>> m_caps;
};

// ---------------------------------------------------------------------------
// Media.
struct ZT_Rect_F {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class ZT_Media_Option : public ZT_Object {
public:
    ~ZT_Media_Option() override;
    long get_value() const { return m_value; }
    void set_value(long v) { m_value = v; }

private:
    long m_value = 1;
};

class ZT_Media_Configuration : public ZT_Object {
public:
    ZT_Media_Configuration();
    ZT_Media_Configuration(const ZT_Media_Configuration& o);
    ~ZT_Media_Configuration() override;
    const ZT_String& get_source_name() const { return m_source; }   // "P0" to "P3"
    void set_source_name(const WCHAR* s) { m_source = s; }
    const ZT_String& get_size_name() const { return m_size; }
    void set_size_name(const WCHAR* s) { m_size = s; }
    ZT_Rect_F get_printable_area() const { return m_area; }
    void set_printable_area(const ZT_Rect_F& r) { m_area = r; }
    int get_copies() const { return m_copies; }
    void set_copies(int n) { m_copies = n; }
    ZT_Media_Option* get_option() const { return m_option.get(); }

private:
    ZT_String m_source{u"P0"};
    ZT_String m_size;
    ZT_Rect_F m_area;
    int m_copies = 1;
    ZT_Smart_Pointer<ZT_Media_Option> m_option;
};

class ZT_Media_Description : public ZT_Object {
public:
    explicit ZT_Media_Description(const WCHAR* name = u"") : m_name(name) {}
    ~ZT_Media_Description() override;
    const ZT_String& get_name() const { return m_name; }
    BYTE get_units() const { return m_units; }   // 1 = millimetres
    void set_units(BYTE u) { m_units = u; }
    float get_width() const { return m_width; }
    float get_height() const { return m_height; }
    void set_size(float w, float h) { m_width = w; m_height = h; }

private:
    ZT_String m_name;
    BYTE m_units = 1;
    float m_width = 0, m_height = 0;
};

class ZT_Media_Size : public ZT_Object {
public:
    explicit ZT_Media_Size(const WCHAR* name = u"", const WCHAR* description = u"")
        : m_name(name), m_description(description) {}
    ~ZT_Media_Size() override;
    const ZT_String& get_name() const { return m_name; }
    const ZT_String& get_description_name() const { return m_description; }
    ZT_Rect_F get_printable_area() const { return m_area; }
    void set_printable_area(const ZT_Rect_F& r) { m_area = r; }
    bool is_user_defined() const { return m_user; }
    void set_user_defined(bool u) { m_user = u; }

private:
    ZT_String m_name, m_description;
    ZT_Rect_F m_area;
    bool m_user = false;
};

class ZT_Media_Capabilities : public ZT_Object {
public:
    ZT_Media_Capabilities() = default;
    ZT_Media_Capabilities(const ZT_Media_Capabilities& o);
    ~ZT_Media_Capabilities() override;
    ZT_Media_Size* get_size(const WCHAR* name) const;
    ZT_Media_Description* get_description(const WCHAR* name) const;
    void add_size(const ZT_Media_Size* size);
    void add_description(const ZT_Media_Description* description);
    int size_count() const { return int(m_sizes.size()); }
    ZT_Media_Size* size_at(int i) const;
    int description_count() const { return int(m_descriptions.size()); }
    ZT_Media_Description* description_at(int i) const;
    // Media sources by canonical name ("P0" to "P3") with a name to show.
    void add_source(const WCHAR* name, const WCHAR* display_name);
    int source_count() const { return int(m_sources.size()); }
    bool has_source(const WCHAR* name) const;
    const ZT_String& source_name_at(int i) const;
    const ZT_String& source_display_name_at(int i) const;

private:
    std::vector<ZT_Smart_Pointer<ZT_Media_Size>> m_sizes;
    std::vector<ZT_Smart_Pointer<ZT_Media_Description>> m_descriptions;
    std::vector<std::pair<ZT_String, ZT_String>> m_sources;
};

// ---------------------------------------------------------------------------
// Resolution, colour and memory.
struct ZT_Resolution {
    float x = 0, y = 0;  // dots per inch
};

class ZT_ResColorMem : public ZT_Object {
public:
    ~ZT_ResColorMem() override;
    const ZT_String& get_name() const { return m_name; }
    void set_name(const WCHAR* n) { m_name = n; }
    int get_color_type() const { return m_color_type; }   // 4, 256, -4, -256, -2 (or 2: true colours)
    void set_color_type(int t) { m_color_type = t; }
    int get_color_system() const { return m_color_system; }   // 0 indexed, 1 RGB, 2 bitonal
    void set_color_system(int s) { m_color_system = s; }
    long get_grey_value() const { return m_grey; }   // negative: the entry prints grey rows
    void set_grey_value(long v) { m_grey = v; }
    int resolution_count() const { return int(m_resolutions.size()); }
    // The resolution at an index; false when there is none.
    bool get_resolution(int i, ZT_Resolution& out) const;
    void add_resolution(ZT_Resolution r) { m_resolutions.push_back(r); }

private:
    ZT_String m_name;
    int m_color_type = 256;
    int m_color_system = 0;
    long m_grey = 0;
    std::vector<ZT_Resolution> m_resolutions;
};

class ZT_ResColorMem_Capabilities : public ZT_Object {
public:
    ZT_ResColorMem_Capabilities() = default;
    ZT_ResColorMem_Capabilities(const ZT_ResColorMem_Capabilities& o);
    ~ZT_ResColorMem_Capabilities() override;
    int count() const { return int(m_entries.size()); }
    ZT_ResColorMem* entry_at(int i) const;
    void add_entry(const ZT_ResColorMem* entry);

private:
    std::vector<ZT_Smart_Pointer<ZT_ResColorMem>> m_entries;
};

struct ZT_ResColorMem_Settings {
    int color_count = 256;     // the colour type of the current setting
    long value = 0;            // the entry's grey value (negative: grey rows)
    ZT_Resolution resolution;  // the selected resolution of the selected entry
};

class ZT_ResColorMem_Configuration : public ZT_Object {
public:
    ~ZT_ResColorMem_Configuration() override;
    int get_selected_entry() const { return m_entry; }
    void set_selected_entry(int i) { m_entry = i; }
    int get_selected_resolution() const { return m_resolution; }
    void set_selected_resolution(int i) { m_resolution = i; }
    const ZT_ResColorMem_Settings& get_current_setting() const { return m_current; }
    void set_current_setting(const ZT_ResColorMem_Settings& s) { m_current = s; }

private:
    int m_entry = 0, m_resolution = 0;
    ZT_ResColorMem_Settings m_current;
};

// ---------------------------------------------------------------------------
// Parts without content of their own here.
class ZT_Plotter_IO_Capabilities : public ZT_Object {
public:
    ~ZT_Plotter_IO_Capabilities() override;
    // The host's two-number setting.
    void set_setting(long a, long b) { m_setting = {a, b}; m_setting_made = true; }
    bool get_setting(long& a, long& b) const { a = m_setting.first; b = m_setting.second; return m_setting_made; }

private:
    std::pair<long, long> m_setting{0, 0};
    bool m_setting_made = false;
};

class ZT_Plotter_IO_Configuration : public ZT_Object {
public:
    ~ZT_Plotter_IO_Configuration() override;
    const ZT_String& get_port() const { return m_port; }
    void set_port(const WCHAR* p) { m_port = p; }

private:
    ZT_String m_port;
};

class ZT_Pen_Capabilities : public ZT_Object { public: ~ZT_Pen_Capabilities() override; };
class ZT_Pen_Configuration : public ZT_Object { public: ~ZT_Pen_Configuration() override; };
class ZT_Raster_Capabilities : public ZT_Object { public: ~ZT_Raster_Capabilities() override; };
class ZT_Linetype_Capabilities : public ZT_Object { public: ~ZT_Linetype_Capabilities() override; };
class ZT_InitTerm_Capabilities : public ZT_Object { public: ~ZT_InitTerm_Capabilities() override; };
class ZT_InitTerm_Configuration : public ZT_Object { public: ~ZT_InitTerm_Configuration() override; };

// ---------------------------------------------------------------------------
// Capability and configuration containers. Getters answer counted pointers
// (null when the part is missing); setters keep a copy of the part and raise
// ZT_Error 100 when no copy can be made.
class ZT_Plotter_Capabilities : public ZT_Object {
public:
    ~ZT_Plotter_Capabilities() override;
    virtual ZT_Smart_Pointer<ZT_Media_Capabilities> get_media_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Plotter_IO_Capabilities> get_io_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Pen_Capabilities> get_phys_pen_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Raster_Capabilities> get_raster_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Linetype_Capabilities> get_linetype_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> get_res_color_mem_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_InitTerm_Capabilities> get_init_term_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Custom_Capabilities> get_custom_capabilities() const = 0;
    virtual void set_media_capabilities(const ZT_Media_Capabilities* p) = 0;
    virtual void set_io_capabilities(const ZT_Plotter_IO_Capabilities* p) = 0;
    virtual void set_phys_pen_capabilities(const ZT_Pen_Capabilities* p) = 0;
    virtual void set_raster_capabilities(const ZT_Raster_Capabilities* p) = 0;
    virtual void set_linetype_capabilities(const ZT_Linetype_Capabilities* p) = 0;
    virtual void set_res_color_mem_capabilities(const ZT_ResColorMem_Capabilities* p) = 0;
    virtual void set_init_term_capabilities(const ZT_InitTerm_Capabilities* p) = 0;
    virtual void set_custom_capabilities(const ZT_Custom_Capabilities* p) = 0;
    // A new copy, or null.
    virtual ZT_Plotter_Capabilities* clone() const = 0;
};

class ZT_Std_Plotter_Capabilities : public ZT_Plotter_Capabilities {
public:
    ZT_Std_Plotter_Capabilities() = default;
    ZT_Std_Plotter_Capabilities(const ZT_Std_Plotter_Capabilities& o) = default;
    ~ZT_Std_Plotter_Capabilities() override;
    ZT_Smart_Pointer<ZT_Media_Capabilities> get_media_capabilities() const override { return m_media; }
    ZT_Smart_Pointer<ZT_Plotter_IO_Capabilities> get_io_capabilities() const override { return m_io; }
    ZT_Smart_Pointer<ZT_Pen_Capabilities> get_phys_pen_capabilities() const override { return m_pen; }
    ZT_Smart_Pointer<ZT_Raster_Capabilities> get_raster_capabilities() const override { return m_raster; }
    ZT_Smart_Pointer<ZT_Linetype_Capabilities> get_linetype_capabilities() const override { return m_linetype; }
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> get_res_color_mem_capabilities() const override { return m_rcm; }
    ZT_Smart_Pointer<ZT_InitTerm_Capabilities> get_init_term_capabilities() const override { return m_init_term; }
    ZT_Smart_Pointer<ZT_Custom_Capabilities> get_custom_capabilities() const override { return m_custom; }
    void set_media_capabilities(const ZT_Media_Capabilities* p) override;
    void set_io_capabilities(const ZT_Plotter_IO_Capabilities* p) override;
    void set_phys_pen_capabilities(const ZT_Pen_Capabilities* p) override;
    void set_raster_capabilities(const ZT_Raster_Capabilities* p) override;
    void set_linetype_capabilities(const ZT_Linetype_Capabilities* p) override;
    void set_res_color_mem_capabilities(const ZT_ResColorMem_Capabilities* p) override;
    void set_init_term_capabilities(const ZT_InitTerm_Capabilities* p) override;
    void set_custom_capabilities(const ZT_Custom_Capabilities* p) override;
    ZT_Plotter_Capabilities* clone() const override;

protected:
    ZT_Smart_Pointer<ZT_Media_Capabilities> m_media;
    ZT_Smart_Pointer<ZT_Plotter_IO_Capabilities> m_io;
    ZT_Smart_Pointer<ZT_Pen_Capabilities> m_pen;
    ZT_Smart_Pointer<ZT_Raster_Capabilities> m_raster;
    ZT_Smart_Pointer<ZT_Linetype_Capabilities> m_linetype;
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> m_rcm;
    ZT_Smart_Pointer<ZT_InitTerm_Capabilities> m_init_term;
    ZT_Smart_Pointer<ZT_Custom_Capabilities> m_custom;
};

class ZT_Plotter_Configuration : public ZT_Object {
public:
    ~ZT_Plotter_Configuration() override;
    virtual ZT_Smart_Pointer<ZT_Media_Configuration> get_media_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_Plotter_IO_Configuration> get_io_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_ResColorMem_Configuration> get_res_color_mem_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_InitTerm_Configuration> get_init_term_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_Pen_Configuration> get_phys_pen_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_Custom_Configurations> get_custom_configuration() const = 0;
    virtual bool get_validated() const = 0;
    virtual bool get_default() const = 0;
    virtual void set_media_configuration(const ZT_Media_Configuration* p) = 0;
    virtual void set_io_configuration(const ZT_Plotter_IO_Configuration* p) = 0;
    virtual void set_res_color_mem_configuration(const ZT_ResColorMem_Configuration* p) = 0;
    virtual void set_init_term_configuration(const ZT_InitTerm_Configuration* p) = 0;
    virtual void set_phys_pen_configuration(const ZT_Pen_Configuration* p) = 0;
    virtual void set_custom_configuration(const ZT_Custom_Configurations* p) = 0;
    virtual ZT_Plotter_Configuration* clone() const = 0;
};

class ZT_Std_Plotter_Configuration : public ZT_Plotter_Configuration {
public:
    ZT_Std_Plotter_Configuration() = default;
    ZT_Std_Plotter_Configuration(const ZT_Std_Plotter_Configuration& o) = default;
    ~ZT_Std_Plotter_Configuration() override;
    ZT_Smart_Pointer<ZT_Media_Configuration> get_media_configuration() const override { return m_media; }
    ZT_Smart_Pointer<ZT_Plotter_IO_Configuration> get_io_configuration() const override { return m_io; }
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> get_res_color_mem_configuration() const override { return m_rcm; }
    ZT_Smart_Pointer<ZT_InitTerm_Configuration> get_init_term_configuration() const override { return m_init_term; }
    ZT_Smart_Pointer<ZT_Pen_Configuration> get_phys_pen_configuration() const override { return m_pen; }
    ZT_Smart_Pointer<ZT_Custom_Configurations> get_custom_configuration() const override { return m_custom; }
    bool get_validated() const override { return true; }
    bool get_default() const override { return false; }
    void set_media_configuration(const ZT_Media_Configuration* p) override;
    void set_io_configuration(const ZT_Plotter_IO_Configuration* p) override;
    void set_res_color_mem_configuration(const ZT_ResColorMem_Configuration* p) override;
    void set_init_term_configuration(const ZT_InitTerm_Configuration* p) override;
    void set_phys_pen_configuration(const ZT_Pen_Configuration* p) override;
    void set_custom_configuration(const ZT_Custom_Configurations* p) override;
    ZT_Plotter_Configuration* clone() const override;

protected:
    ZT_Smart_Pointer<ZT_Media_Configuration> m_media;
    ZT_Smart_Pointer<ZT_Plotter_IO_Configuration> m_io;
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> m_rcm;
    ZT_Smart_Pointer<ZT_InitTerm_Configuration> m_init_term;
    ZT_Smart_Pointer<ZT_Pen_Configuration> m_pen;
    ZT_Smart_Pointer<ZT_Custom_Configurations> m_custom;
};

// ---------------------------------------------------------------------------
// Meta capabilities, model and family: the host's numbered settings, named
// here by what they receive.
class ZT_Family : public ZT_Object {
public:
    ~ZT_Family() override;
    void set_number(long v) { m_number = v; }
    long get_number() const { return m_number; }
    void set_descriptor(const WCHAR* s) { m_descriptor = s; }
    const ZT_String& get_descriptor() const { return m_descriptor; }
    void set_info(const WCHAR* s) { m_info = s; }
    const ZT_String& get_info() const { return m_info; }

private:
    long m_number = -1;
    ZT_String m_descriptor, m_info;
};

class ZT_Model : public ZT_Object {
public:
    enum { NUMBERS = 4, TEXTS = 6 };
    ZT_Model();
    ~ZT_Model() override;
    void set_number(int slot, long v);
    long get_number(int slot) const;
    void set_text(int slot, const WCHAR* s);
    const ZT_String& get_text(int slot) const;
    void set_os_version(const WCHAR* s) { m_os = s; }
    const ZT_String& get_os_version() const { return m_os; }
    void set_driver_locale(const WCHAR* s) { m_locale = s; }
    const ZT_String& get_driver_locale() const { return m_locale; }
    void add_setting(long a, long b) { m_settings.emplace_back(a, b); }
    const std::vector<std::pair<long, long>>& get_settings() const { return m_settings; }
    void set_descriptor(const WCHAR* s) { m_descriptor = s; }
    const ZT_String& get_descriptor() const { return m_descriptor; }
    void set_info(const WCHAR* s) { m_info = s; }
    const ZT_String& get_info() const { return m_info; }

private:
    long m_numbers[NUMBERS];
    ZT_String m_texts[TEXTS];
    ZT_String m_os, m_locale, m_descriptor, m_info;
    std::vector<std::pair<long, long>> m_settings;
};

class ZT_Meta_Capabilities : public ZT_Object {
public:
    ZT_Meta_Capabilities() = default;
    ZT_Meta_Capabilities(const ZT_Meta_Capabilities& o);
    ~ZT_Meta_Capabilities() override;
    void set_version(const WCHAR* s) { m_version = s; }
    const ZT_String& get_version() const { return m_version; }
    void set_number(long v) { m_number = v; }
    long get_number() const { return m_number; }
    void set_driver_path(const WCHAR* s) { m_driver_path = s; }
    const ZT_String& get_driver_path() const { return m_driver_path; }
    void set_maker(const WCHAR* s) { m_maker = s; }
    const ZT_String& get_maker() const { return m_maker; }
    // Keep copies; raise ZT_Error 100 when no copy can be made.
    void set_family(const ZT_Family* f);
    void set_model(const ZT_Model* m);
    ZT_Smart_Pointer<ZT_Family> get_family() const { return m_family; }
    ZT_Smart_Pointer<ZT_Model> get_model() const { return m_model; }
    // A new copy, or null.
    ZT_Meta_Capabilities* copy() const { return zr_copy(*this); }

private:
    ZT_String m_version, m_driver_path, m_maker;
    long m_number = -1;
    ZT_Smart_Pointer<ZT_Family> m_family;
    ZT_Smart_Pointer<ZT_Model> m_model;
};

// ---------------------------------------------------------------------------
// Jobs and shoeboxes.
class ZT_Job : public ZT_Object {
public:
    ~ZT_Job() override;
    // status(0): non-zero once the job is cancelled. status(2): report an abort.
    virtual int status(int what);
    void set_cancelled(bool c) { m_cancelled = c; }
    // Cancels once `n` further status(0) queries have answered "not cancelled".
    void cancel_after(long n) { m_cancel_after = n; }
    int abort_reports() const { return m_aborts; }
    long status_queries() const { return m_queries; }

private:
    bool m_cancelled = false;
    long m_cancel_after = -1;
    long m_queries = 0;
    int m_aborts = 0;
};

class ZR_Plotter_Sink;

class ZT_Job_Holder : public ZT_Object {
public:
    ZT_Job_Holder();
    ~ZT_Job_Holder() override;
    // The user's output file name; false when none was given.
    bool get_output_file_name(ZT_String& name) const;
    void set_output_file_name(const WCHAR* name) { m_output = name ? name : u""; }
    ZT_Job* get_job() const { return m_job.get(); }
    // The host's own job object in place of the holder's (kept counted).
    void set_job(ZT_Job* job) { m_job = job; }
    // Where this job's bytes go (not owned); null: the process default.
    void set_destination(ZR_Plotter_Sink* sink) { m_destination = sink; }
    ZR_Plotter_Sink* get_destination() const { return m_destination; }

private:
    ZT_String m_output;
    ZT_Smart_Pointer<ZT_Job> m_job;
    ZR_Plotter_Sink* m_destination = nullptr;
};

class ZT_Shoebox : public ZT_Object {
public:
    ZT_Shoebox() = default;
    ZT_Shoebox(const ZT_Shoebox& o) = default;
    ~ZT_Shoebox() override;
    // Keeps a copy of another shoebox.
    void add(const ZT_Shoebox* other);
    int child_count() const { return int(m_children.size()); }
    ZT_Shoebox* child_at(int i) const;
    // The job holder the host put in, or null. A copy of a shoebox shares
    // the holder's place with the shoebox it was copied from, so a job holder
    // the host installs later is seen through every copy.
    ZT_Job_Holder* get_job_holder() const { return m_holder->get(); }
    void set_job_holder(ZT_Job_Holder* h) { *m_holder = h; }
    virtual ZT_Shoebox* clone() const { return zr_copy(*this); }

private:
    std::vector<ZT_Smart_Pointer<ZT_Shoebox>> m_children;
    std::shared_ptr<ZT_Smart_Pointer<ZT_Job_Holder>> m_holder =
        std::make_shared<ZT_Smart_Pointer<ZT_Job_Holder>>();
};

class ZT_Dravik_Shoebox : public ZT_Shoebox {
public:
    ~ZT_Dravik_Shoebox() override;
    void set_path(const WCHAR* path) { m_path = path; }
    const ZT_String& get_path() const { return m_path; }
    ZT_Shoebox* clone() const override { return zr_copy(*this); }

private:
    ZT_String m_path;
};

// ---------------------------------------------------------------------------
// Plotter I/O: where the job's bytes go. The host chooses a sink per job
// through the job holder of the definition's shoebox; without one, the
// process default that ZR_SetPlotterSink named; without that, open() fails.
// The sinks are the stand-in's own (zr_zcfg10.h, included below).
class ZR_Plotter_Sink;

class ZT_Plotter_IO : public ZT_Object {
public:
    explicit ZT_Plotter_IO(ZT_Smart_Pointer<ZT_Error_Handler> handler = {}) : m_error_handler(handler) {}
    ~ZT_Plotter_IO() override;
    // The definition whose shoebox names the job's destination; not owned
    // (the device deletes its definition copy itself).
    virtual void set_definition(ZT_Plotter_Definition* definition);
    ZT_Plotter_Definition* get_definition() const { return m_definition; }
    // Starts a job for the document; the name and the number of jobs begun
    // are kept for the host to show.
    virtual bool begin_job(const ZT_Document_Info& info);
    virtual bool open();
    virtual bool is_open() const { return m_open; }
    virtual void close();
    virtual int write(const void* buffer, int length);
    const ZT_String& document_name() const { return m_document; }
    long jobs_begun() const { return m_jobs_begun; }
    ZT_Smart_Pointer<ZT_Error_Handler> get_error_handler() const { return m_error_handler; }

private:
    ZR_Plotter_Sink* destination() const;

    ZT_Smart_Pointer<ZT_Error_Handler> m_error_handler;
    ZT_Plotter_Definition* m_definition = nullptr;
    ZT_String m_document;
    long m_jobs_begun = 0;
    ZR_Plotter_Sink* m_sink = nullptr;
    bool m_open = false;
};

// ---------------------------------------------------------------------------
// Capability loader base.
class ZT_Caps_Loader : public ZT_Object {
public:
    enum Load_Policy { LOAD_ALL = 0, LOAD_CAPABILITIES = 1, LOAD_DEFAULTS = 2 };
    ~ZT_Caps_Loader() override;
    virtual bool Load(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy) = 0;
};

// ---------------------------------------------------------------------------
// Class factory: each creator answers a new object the caller owns, or null.
class ZT_Plotter_Class_Factory : public ZT_Object {
public:
    ~ZT_Plotter_Class_Factory() override;
    virtual ZT_Caps_Loader* ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler) const = 0;
    virtual ZT_Custom_Data* ZD_Create_Long_Custom_Data() const = 0;
    virtual ZT_Custom_Capability* ZD_Create_Custom_Capability() const = 0;
    virtual ZT_Custom_Capabilities* ZD_Create_Custom_Capabilities() const = 0;
    virtual ZT_Custom_Config_Item* ZD_Create_Custom_Config_Item() const = 0;
    virtual ZT_Custom_Configurations* ZD_Create_Custom_Configurations() const = 0;
    virtual ZT_InitTerm_Capabilities* ZD_Create_InitTerm_Capabilities() const = 0;
    virtual ZT_InitTerm_Configuration* ZD_Create_InitTerm_Configuration() const = 0;
    virtual ZT_Plotter_IO_Configuration* ZD_Create_Plotter_IO_Configuration() const = 0;
    virtual ZT_Plotter_IO_Capabilities* ZD_Create_Plotter_IO_Capabilities() const = 0;
    virtual ZT_Plotter_IO* ZD_Create_Plotter_IO(ZT_Smart_Pointer<ZT_Error_Handler> handler) const = 0;
    virtual ZT_Linetype_Capabilities* ZD_Create_Linetype_Capabilities() const = 0;
    virtual ZT_Media_Capabilities* ZD_Create_Media_Capabilities() const = 0;
    virtual ZT_Media_Configuration* ZD_Create_Media_Configuration() const = 0;
    virtual ZT_Media_Description* ZD_Create_Media_Description() const = 0;
    virtual ZT_Media_Size* ZD_Create_Media_Size() const = 0;
    virtual ZT_Model* ZD_Create_Model() const = 0;
    virtual ZT_Family* ZD_Create_Family() const = 0;
    virtual ZT_Meta_Capabilities* ZD_Create_Meta_Capabilities() const = 0;
    virtual ZT_Pen_Capabilities* ZD_Create_Pen_Capabilities() const = 0;
    virtual ZT_Pen_Configuration* ZD_Create_Pen_Configuration() const = 0;
    virtual ZT_Raster_Capabilities* ZD_Create_Raster_Capabilities() const = 0;
    virtual ZT_ResColorMem* ZD_Create_ResColorMem() const = 0;
    virtual ZT_ResColorMem_Capabilities* ZD_Create_ResColorMem_Capabilities() const = 0;
    virtual ZT_ResColorMem_Configuration* ZD_Create_ResColorMem_Configuration() const = 0;
    virtual ZT_Plotter_Capabilities* ZD_Create_Plotter_Capabilities(const WCHAR* a, const WCHAR* b, const WCHAR* c) const = 0;
    virtual ZT_Plotter_Configuration* ZD_Create_Plotter_Configuration(const WCHAR* a, const WCHAR* b, const WCHAR* c) const = 0;
    virtual ZT_Plotter_Definition* ZD_Create_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler) const = 0;
    virtual ZT_Shoebox* ZD_Create_Shoebox() const = 0;
    virtual ZT_Dravik_Shoebox* ZD_Create_Dravik_Shoebox() const = 0;
};

class ZT_Std_Plotter_Class_Factory : public ZT_Plotter_Class_Factory {
public:
    ~ZT_Std_Plotter_Class_Factory() override;
    ZT_Caps_Loader* ZD_Create_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler) const override;
    ZT_Custom_Data* ZD_Create_Long_Custom_Data() const override;
    ZT_Custom_Capability* ZD_Create_Custom_Capability() const override;
    ZT_Custom_Capabilities* ZD_Create_Custom_Capabilities() const override;
    ZT_Custom_Config_Item* ZD_Create_Custom_Config_Item() const override;
    ZT_Custom_Configurations* ZD_Create_Custom_Configurations() const override;
    ZT_InitTerm_Capabilities* ZD_Create_InitTerm_Capabilities() const override;
    ZT_InitTerm_Configuration* ZD_Create_InitTerm_Configuration() const override;
    ZT_Plotter_IO_Configuration* ZD_Create_Plotter_IO_Configuration() const override;
    ZT_Plotter_IO_Capabilities* ZD_Create_Plotter_IO_Capabilities() const override;
    ZT_Plotter_IO* ZD_Create_Plotter_IO(ZT_Smart_Pointer<ZT_Error_Handler> handler) const override;
    ZT_Linetype_Capabilities* ZD_Create_Linetype_Capabilities() const override;
    ZT_Media_Capabilities* ZD_Create_Media_Capabilities() const override;
    ZT_Media_Configuration* ZD_Create_Media_Configuration() const override;
    ZT_Media_Description* ZD_Create_Media_Description() const override;
    ZT_Media_Size* ZD_Create_Media_Size() const override;
    ZT_Model* ZD_Create_Model() const override;
    ZT_Family* ZD_Create_Family() const override;
    ZT_Meta_Capabilities* ZD_Create_Meta_Capabilities() const override;
    ZT_Pen_Capabilities* ZD_Create_Pen_Capabilities() const override;
    ZT_Pen_Configuration* ZD_Create_Pen_Configuration() const override;
    ZT_Raster_Capabilities* ZD_Create_Raster_Capabilities() const override;
    ZT_ResColorMem* ZD_Create_ResColorMem() const override;
    ZT_ResColorMem_Capabilities* ZD_Create_ResColorMem_Capabilities() const override;
    ZT_ResColorMem_Configuration* ZD_Create_ResColorMem_Configuration() const override;
    ZT_Plotter_Capabilities* ZD_Create_Plotter_Capabilities(const WCHAR*, const WCHAR*, const WCHAR*) const override;
    ZT_Plotter_Configuration* ZD_Create_Plotter_Configuration(const WCHAR*, const WCHAR*, const WCHAR*) const override;
    ZT_Plotter_Definition* ZD_Create_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler) const override;
    ZT_Shoebox* ZD_Create_Shoebox() const override;
    ZT_Dravik_Shoebox* ZD_Create_Dravik_Shoebox() const override;
};

// ---------------------------------------------------------------------------
// Plotter definition.
class ZT_Plotter_Definition : public ZT_Object {
public:
    ~ZT_Plotter_Definition() override;
    virtual ZT_Smart_Pointer<ZT_Meta_Capabilities> get_meta_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Plotter_Capabilities> get_plotter_capabilities() const = 0;
    virtual ZT_Smart_Pointer<ZT_Plotter_Configuration> get_plotter_configuration() const = 0;
    virtual ZT_Smart_Pointer<ZT_Plotter_Class_Factory> get_class_factory() const = 0;
    virtual ZT_Smart_Pointer<ZT_Shoebox> get_shoebox() const = 0;
    virtual ZT_Smart_Pointer<ZT_Error_Handler> get_error_handler() const = 0;
    // Setters of the three parts take the object over; set_shoebox keeps a copy.
    virtual void set_meta_capabilities(ZT_Meta_Capabilities* p) = 0;
    virtual void set_plotter_capabilities(ZT_Plotter_Capabilities* p) = 0;
    virtual void set_plotter_configuration(ZT_Plotter_Configuration* p) = 0;
    virtual void set_shoebox(const ZT_Shoebox* p) = 0;
    virtual bool Custom_Config_UI_Available() { return false; }
    virtual bool CustomConfigure(HWND) { return false; }
    virtual bool get_driver_hints_helpfile(ZT_String&, ZT_String&) { return false; }
    virtual bool get_true_device_colors(ZT_Smart_Pointer<ZT_Palette>) const { return false; }
};

class ZT_Std_Plotter_Definition : public ZT_Plotter_Definition {
public:
    explicit ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    ~ZT_Std_Plotter_Definition() override;
    ZT_Smart_Pointer<ZT_Meta_Capabilities> get_meta_capabilities() const override { return m_meta; }
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> get_plotter_capabilities() const override { return m_caps; }
    ZT_Smart_Pointer<ZT_Plotter_Configuration> get_plotter_configuration() const override { return m_config; }
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> get_class_factory() const override { return m_cf; }
    ZT_Smart_Pointer<ZT_Shoebox> get_shoebox() const override { return m_shoebox; }
    ZT_Smart_Pointer<ZT_Error_Handler> get_error_handler() const override { return m_error_handler; }
    void set_meta_capabilities(ZT_Meta_Capabilities* p) override { m_meta = p; }
    void set_plotter_capabilities(ZT_Plotter_Capabilities* p) override { m_caps = p; }
    void set_plotter_configuration(ZT_Plotter_Configuration* p) override { m_config = p; }
    void set_shoebox(const ZT_Shoebox* p) override;

protected:
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> m_cf;

private:
    ZT_Smart_Pointer<ZT_Error_Handler> m_error_handler;
    ZT_Smart_Pointer<ZT_Meta_Capabilities> m_meta;
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> m_caps;
    ZT_Smart_Pointer<ZT_Plotter_Configuration> m_config;
    ZT_Smart_Pointer<ZT_Shoebox> m_shoebox;
};

// The plotter device base.
#include <zdevice.h>
// Stand-in specifics: the plotter I/O sinks and the containers' test seam.
#include <zr_zcfg10.h>
