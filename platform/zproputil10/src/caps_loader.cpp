// The capability loader: reads the capability file's media, resolution/colour/
// memory and custom nodes into plain data, checks every value, and only then
// builds the host's parts and hands them to the definition.
#include <zproputil10.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

const WCHAR kRevision[] = u"zproputil10 caps_loader 1";

enum : size_t { MAX_SIZES = 2000, MAX_SOURCES = 16, MAX_ENTRIES = 64, MAX_RESOLUTIONS = 16, MAX_CUSTOM = 512,
                MAX_VALUES = 1024 };
constexpr double kMaxLength = 100000.0;  // longest side of a media size, in its units

struct SizeData {
    std::u16string name;
    float width = 0, height = 0;
    ZT_Rect_F printable;
    BYTE units = 1;
    bool user_defined = false;
};
struct EntryData {
    std::u16string name;
    int color_type = 0;
    int color_system = 0;
    long grey_value = 0;
    std::vector<ZT_Resolution> resolutions;
};
struct CustomData {
    std::u16string name;
    long default_value = 0;
    std::vector<long> values;
};
struct CapsData {
    std::vector<std::pair<std::u16string, std::u16string>> sources;
    std::vector<SizeData> sizes;
    std::u16string default_size, default_source;
    std::vector<EntryData> entries;
    long default_entry = 0, default_resolution = 0;
    std::vector<CustomData> custom;
};

// Reads the file's nodes into CapsData; the first fault ends it with a message.
class Reader {
public:
    explicit Reader(const PM_Object& pm) : pm_(pm) {}
    bool read(CapsData& d);
    const std::u16string& error() const { return error_; }

private:
    // The fault with the file's name and the line of the entry (or, for a
    // missing entry, of the node that lacks it).
    bool fail(const std::u16string& path, const std::u16string& what) {
        int line = pm_.getLine(path.c_str());
        if (line == 0) line = pm_.getLine(path.substr(0, path.rfind(u'\\')).c_str());
        error_.clear();
        if (!pm_.fileName().empty()) error_ = pm_.fileName() + u": ";
        if (line > 0) error_ += ZR_FormatW(u"line %d: ", line);
        error_ += path + u": " + what;
        return false;
    }
    static std::u16string join(const std::u16string& a, const std::u16string& b) { return a + u"\\" + b; }
    std::vector<std::u16string> children(const std::u16string& path) {
        std::vector<std::u16string> out;
        ZT_Smart_Pointer<PM_Iterator> it(pm_.newIterator(path.c_str(), PM_Iterator::NODES));
        if (!it) return out;
        while (const WCHAR* n = it->nextNode(nullptr)) out.emplace_back(n);
        return out;
    }
    bool has(const std::u16string& path) {
        std::u16string v;
        return pm_.getText(path.c_str(), v);
    }
    bool text(const std::u16string& path, std::u16string& out, bool required) {
        if (pm_.getText(path.c_str(), out)) return true;
        if (required) return fail(path, u"missing");
        return true;
    }
    static std::string ascii(const std::u16string& s, bool& ok) {
        std::string out;
        ok = true;
        for (char16_t c : s) {
            if (c >= 0x80 || c == 0) ok = false;
            out.push_back(char(c));
        }
        return out;
    }
    bool integer(const std::u16string& path, const std::u16string& s, long lo, long hi, long& out) {
        bool ok;
        std::string a = ascii(s, ok);
        char* end = nullptr;
        errno = 0;
        long long v = ok && !a.empty() ? std::strtoll(a.c_str(), &end, 10) : 0;
        if (!ok || a.empty() || *end || errno || v < lo || v > hi)
            return fail(path, ZR_FormatW(u"not a whole number from %ld to %ld", lo, hi));
        out = long(v);
        return true;
    }
    bool integer(const std::u16string& path, long lo, long hi, long& out, bool required) {
        std::u16string s;
        if (!pm_.getText(path.c_str(), s)) return required ? fail(path, u"missing") : true;
        return integer(path, s, lo, hi, out);
    }
    bool number(const std::u16string& path, const std::string& s, double lo, double hi, float& out) {
        char* end = nullptr;
        errno = 0;
        double v = s.empty() ? 0 : std::strtod(s.c_str(), &end);
        if (s.empty() || *end || errno || !std::isfinite(v) || v < lo || v > hi)
            return fail(path, u"not a number in range");
        out = float(v);
        return true;
    }
    bool number(const std::u16string& path, double lo, double hi, float& out) {
        std::u16string s;
        if (!pm_.getText(path.c_str(), s)) return fail(path, u"missing");
        bool ok;
        std::string a = ascii(s, ok);
        if (!ok) return fail(path, u"not a number in range");
        return number(path, a, lo, hi, out);
    }
    // Blank-separated words of an ASCII text.
    bool words(const std::u16string& path, std::vector<std::string>& out, size_t max) {
        std::u16string s;
        if (!pm_.getText(path.c_str(), s)) return true;
        bool ok;
        std::string a = ascii(s, ok);
        if (!ok) return fail(path, u"not a list of numbers");
        std::string w;
        for (size_t i = 0; i <= a.size(); ++i) {
            if (i == a.size() || a[i] == ' ' || a[i] == ',') {
                if (!w.empty()) {
                    if (out.size() >= max) return fail(path, u"too many values");
                    out.push_back(w);
                }
                w.clear();
            } else {
                w.push_back(a[i]);
            }
        }
        return true;
    }

    bool media(CapsData& d);
    bool res_color_mem(CapsData& d);
    bool custom(CapsData& d);

    const PM_Object& pm_;
    std::u16string error_;
};

bool Reader::media(CapsData& d) {
    const std::u16string root = u"\\media";
    std::set<std::u16string> seen;
    for (const auto& key : children(join(root, u"sources"))) {
        const std::u16string p = join(join(root, u"sources"), key);
        if (key != u"P0" && key != u"P1" && key != u"P2" && key != u"P3") return fail(p, u"not a source P0 to P3");
        if (d.sources.size() >= MAX_SOURCES) return fail(p, u"too many sources");
        std::u16string name;
        if (!text(join(p, u"name"), name, false)) return false;
        d.sources.emplace_back(key, name);
    }
    for (const auto& key : children(join(root, u"sizes"))) {
        const std::u16string p = join(join(root, u"sizes"), key);
        if (d.sizes.size() >= MAX_SIZES) return fail(p, u"too many sizes");
        SizeData s;
        if (!text(join(p, u"name"), s.name, true)) return false;
        if (s.name.empty()) return fail(join(p, u"name"), u"empty");
        if (!seen.insert(s.name).second) return fail(join(p, u"name"), u"a size of this name exists already");
        if (!number(join(p, u"width"), 0.001, kMaxLength, s.width)) return false;
        if (!number(join(p, u"height"), 0.001, kMaxLength, s.height)) return false;
        std::u16string units = u"mm";
        if (!text(join(p, u"units"), units, false)) return false;
        if (units == u"mm") s.units = 1;
        else if (units == u"dots") s.units = 0;
        else return fail(join(p, u"units"), u"not mm or dots");
        long user = 0;
        if (!integer(join(p, u"user_defined"), 0, 1, user, false)) return false;
        s.user_defined = user != 0;
        std::vector<std::string> area;
        const std::u16string ap = join(p, u"printable");
        if (!has(ap)) return fail(ap, u"missing");
        if (!words(ap, area, 4)) return false;
        if (area.size() != 4) return fail(ap, u"needs four numbers: x1 x2 y1 y2");
        float v[4];
        for (int i = 0; i < 4; ++i)
            if (!number(ap, area[size_t(i)], 0.0, kMaxLength, v[i])) return false;
        if (!(v[0] < v[1] && v[1] <= s.width && v[2] < v[3] && v[3] <= s.height))
            return fail(ap, u"does not lie inside the size");
        s.printable.x1 = v[0];
        s.printable.x2 = v[1];
        s.printable.y1 = v[2];
        s.printable.y2 = v[3];
        d.sizes.push_back(s);
    }
    if (!text(join(root, u"default_size"), d.default_size, false)) return false;
    if (!d.default_size.empty() && !seen.count(d.default_size))
        return fail(join(root, u"default_size"), u"names no size");
    if (!text(join(root, u"default_source"), d.default_source, false)) return false;
    if (!d.default_source.empty()) {
        bool found = false;
        for (const auto& s : d.sources) found = found || s.first == d.default_source;
        if (!found) return fail(join(root, u"default_source"), u"names no source");
    }
    return true;
}

bool Reader::res_color_mem(CapsData& d) {
    const std::u16string root = u"\\res_color_mem";
    for (const auto& key : children(join(root, u"entries"))) {
        const std::u16string p = join(join(root, u"entries"), key);
        if (d.entries.size() >= MAX_ENTRIES) return fail(p, u"too many entries");
        EntryData e;
        if (!text(join(p, u"name"), e.name, false)) return false;
        long type = 0, system = 0;
        if (!integer(join(p, u"color_type"), -65536, 65536, type, true)) return false;
        if (!integer(join(p, u"color_system"), 0, 2, system, true)) return false;
        e.color_type = int(type);
        e.color_system = int(system);
        if (!integer(join(p, u"grey_value"), -65536, 65536, e.grey_value, false)) return false;
        std::vector<std::string> res;
        const std::u16string rp = join(p, u"resolutions");
        if (!has(rp)) return fail(rp, u"missing");
        if (!words(rp, res, MAX_RESOLUTIONS)) return false;
        if (res.empty()) return fail(rp, u"needs at least one resolution");
        for (const auto& r : res) {
            size_t x = r.find('x');
            ZT_Resolution z;
            if (x == std::string::npos) return fail(rp, u"a resolution is written XxY");
            if (!number(rp, r.substr(0, x), 1.0, 10000.0, z.x) || !number(rp, r.substr(x + 1), 1.0, 10000.0, z.y))
                return false;
            e.resolutions.push_back(z);
        }
        d.entries.push_back(e);
    }
    if (!integer(join(root, u"default_entry"), 0, long(MAX_ENTRIES), d.default_entry, false)) return false;
    if (!d.entries.empty() && size_t(d.default_entry) >= d.entries.size())
        return fail(join(root, u"default_entry"), u"names no entry");
    if (!integer(join(root, u"default_resolution"), 0, long(MAX_RESOLUTIONS), d.default_resolution, false))
        return false;
    if (!d.entries.empty() && size_t(d.default_resolution) >= d.entries[size_t(d.default_entry)].resolutions.size())
        return fail(join(root, u"default_resolution"), u"names no resolution of the default entry");
    return true;
}

bool Reader::custom(CapsData& d) {
    const std::u16string root = u"\\custom";
    for (const auto& key : children(root)) {
        const std::u16string p = join(root, key);
        if (d.custom.size() >= MAX_CUSTOM) return fail(p, u"too many custom items");
        CustomData c;
        c.name = key;
        // The driver and its dialogs keep custom items in 32-bit ints.
        if (!integer(join(p, u"default"), INT32_MIN, INT32_MAX, c.default_value, false)) return false;
        std::vector<std::string> values;
        if (!words(join(p, u"values"), values, MAX_VALUES)) return false;
        for (const auto& v : values) {
            long n = 0;
            std::u16string w(v.begin(), v.end());
            if (!integer(join(p, u"values"), w, INT32_MIN, INT32_MAX, n)) return false;
            c.values.push_back(n);
        }
        if (!c.values.empty()) {
            bool found = false;
            for (long v : c.values) found = found || v == c.default_value;
            if (!found) return fail(join(p, u"default"), u"is not one of the values");
        }
        d.custom.push_back(c);
    }
    return true;
}

bool Reader::read(CapsData& d) { return media(d) && res_color_mem(d) && custom(d); }

// Host objects, null when the allocator has no memory.
template <class T>
ZT_Smart_Pointer<T> made(T* p) {
    return ZT_Smart_Pointer<T>(p);
}

}  // namespace

PM_DRC_Caps_Loader::PM_DRC_Caps_Loader() = default;
PM_DRC_Caps_Loader::PM_DRC_Caps_Loader(ZT_Smart_Pointer<ZT_Error_Handler> handler) : m_handler(handler) {}
PM_DRC_Caps_Loader::~PM_DRC_Caps_Loader() = default;

void PM_DRC_Caps_Loader::report(const WCHAR* text) {
    m_last_error = text;
    if (m_handler) m_handler->report(ZT_Error(nullptr, 103, u"PM_DRC_Caps_Loader::Load", text, kRevision));
}

ZT_String PM_DRC_Caps_Loader::capability_file_of(const WCHAR* driver_path) {
    // The file name's extension (not a "." of a folder name) is replaced;
    // the path is built whole, whatever its length.
    std::u16string path = driver_path ? driver_path : u"";
    size_t name_start = path.find_last_of(u"\\/");
    name_start = name_start == std::u16string::npos ? 0 : name_start + 1;
    size_t dot = path.rfind(u'.');
    if (dot != std::u16string::npos && dot >= name_start) path.resize(dot);
    return ZT_String(path + u".DRC");
}

bool PM_DRC_Caps_Loader::Load(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, Load_Policy policy) {
    m_last_error = ZT_String();
    if (!definition) {
        report(u"no plotter definition");
        return false;
    }
    ZT_Smart_Pointer<ZT_Meta_Capabilities> meta = definition->get_meta_capabilities();
    if (!meta || meta->get_driver_path().is_empty()) {
        report(u"the definition names no driver path");
        return false;
    }
    PM_Object file(m_handler);
    try {
        file.load(capability_file_of(meta->get_driver_path()).c_str(), PM_Object::FILE_TYPE_DRC, u"\\");
    } catch (ZT_Exception* e) {
        ZT_String text = e->message();
        delete e;
        report(text.c_str());
        return false;
    }
    return LoadFrom(file, definition, policy);
}

bool PM_DRC_Caps_Loader::LoadFrom(const PM_Object& file, ZT_Smart_Pointer<ZT_Plotter_Definition> definition,
                                  Load_Policy policy) {
    m_last_error = ZT_String();
    if (policy != LOAD_ALL && policy != LOAD_CAPABILITIES && policy != LOAD_DEFAULTS) {
        report(u"unknown load policy");
        return false;
    }
    if (!definition) {
        report(u"no plotter definition");
        return false;
    }
    const bool caps_wanted = policy != LOAD_DEFAULTS;
    const bool defaults_wanted = policy != LOAD_CAPABILITIES;
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition->get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition->get_plotter_configuration();
    if ((caps_wanted && !caps) || (defaults_wanted && !config)) {
        report(u"the definition has no capabilities or configuration");
        return false;
    }

    CapsData d;
    Reader reader(file);
    try {
        if (!reader.read(d)) {
            report(reader.error().c_str());
            return false;
        }
    } catch (const std::bad_alloc&) {
        report(u"out of memory");
        return false;
    }

    try {
        // Build every part first; hand them over only when all exist.
        ZT_Smart_Pointer<ZT_Media_Capabilities> media;
        ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm;
        ZT_Smart_Pointer<ZT_Custom_Capabilities> custom;
        ZT_Smart_Pointer<ZT_Media_Configuration> media_cfg;
        ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm_cfg;
        ZT_Smart_Pointer<ZT_Custom_Configurations> custom_cfg;
        if (caps_wanted) {
            media = made(new ZT_Media_Capabilities);
            rcm = made(new ZT_ResColorMem_Capabilities);
            custom = made(new ZT_Custom_Capabilities);
            if (!media || !rcm || !custom) {
                report(u"out of memory");
                return false;
            }
            for (const auto& s : d.sources) media->add_source(s.first.c_str(), s.second.c_str());
            for (const auto& s : d.sizes) {
                ZT_Smart_Pointer<ZT_Media_Description> desc = made(new ZT_Media_Description(s.name.c_str()));
                ZT_Smart_Pointer<ZT_Media_Size> size = made(new ZT_Media_Size(s.name.c_str(), s.name.c_str()));
                if (!desc || !size) {
                    report(u"out of memory");
                    return false;
                }
                desc->set_units(s.units);
                desc->set_size(s.width, s.height);
                size->set_printable_area(s.printable);
                size->set_user_defined(s.user_defined);
                media->add_description(desc.get());
                media->add_size(size.get());
            }
            for (const auto& e : d.entries) {
                ZT_Smart_Pointer<ZT_ResColorMem> entry = made(new ZT_ResColorMem);
                if (!entry) {
                    report(u"out of memory");
                    return false;
                }
                entry->set_name(e.name.c_str());
                entry->set_color_type(e.color_type);
                entry->set_color_system(e.color_system);
                entry->set_grey_value(e.grey_value);
                for (const auto& r : e.resolutions) entry->add_resolution(r);
                rcm->add_entry(entry.get());
            }
            for (const auto& c : d.custom) {
                ZT_Smart_Pointer<ZT_Custom_Capability> cap = made(new ZT_Custom_Capability(c.name.c_str()));
                if (!cap) {
                    report(u"out of memory");
                    return false;
                }
                cap->set_default(c.default_value);
                cap->set_values(c.values);
                custom->add_capability(cap.get());
            }
        }
        if (defaults_wanted) {
            ZT_Smart_Pointer<ZT_Media_Configuration> old_media = config->get_media_configuration();
            ZT_Smart_Pointer<ZT_ResColorMem_Configuration> old_rcm = config->get_res_color_mem_configuration();
            media_cfg = made(old_media ? zr_copy(*old_media) : new ZT_Media_Configuration);
            rcm_cfg = made(old_rcm ? zr_copy(*old_rcm) : new ZT_ResColorMem_Configuration);
            custom_cfg = made(new ZT_Custom_Configurations);
            if (!media_cfg || !rcm_cfg || !custom_cfg) {
                report(u"out of memory");
                return false;
            }
            const SizeData* size = nullptr;
            for (const auto& s : d.sizes)
                if (!size && (d.default_size.empty() || s.name == d.default_size)) size = &s;
            if (size) {
                media_cfg->set_size_name(size->name.c_str());
                media_cfg->set_printable_area(size->printable);
            }
            std::u16string source = d.default_source;
            if (source.empty()) source = d.sources.empty() ? u"P0" : d.sources.front().first;
            media_cfg->set_source_name(source.c_str());
            media_cfg->set_copies(1);
            if (!d.entries.empty()) {
                rcm_cfg->set_selected_entry(int(d.default_entry));
                rcm_cfg->set_selected_resolution(int(d.default_resolution));
                ZT_ResColorMem_Settings setting = rcm_cfg->get_current_setting();
                const EntryData& entry = d.entries[size_t(d.default_entry)];
                setting.color_count = entry.color_type;
                setting.value = entry.grey_value;
                setting.resolution = entry.resolutions[size_t(d.default_resolution)];
                rcm_cfg->set_current_setting(setting);
            }
            ZT_Std_Long_Custom_Data value;
            for (const auto& c : d.custom) {
                ZT_Smart_Pointer<ZT_Custom_Config_Item> item = made(new ZT_Custom_Config_Item(c.name.c_str()));
                if (!item) {
                    report(u"out of memory");
                    return false;
                }
                value.set_long(c.default_value);
                item->set_data(&value);
                custom_cfg->add_item(item.get());
            }
        }
        if (caps_wanted) {
            caps->set_media_capabilities(media.get());
            caps->set_res_color_mem_capabilities(rcm.get());
            caps->set_custom_capabilities(custom.get());
        }
        if (defaults_wanted) {
            config->set_media_configuration(media_cfg.get());
            config->set_res_color_mem_configuration(rcm_cfg.get());
            config->set_custom_configuration(custom_cfg.get());
        }
    } catch (ZT_Exception& e) {
        report(e.message().c_str());
        return false;
    }
    return true;
}
