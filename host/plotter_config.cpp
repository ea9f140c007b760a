#include "plotter_config.h"

#include "host_exception.h"
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

const char* const kModels[] = {"LX2210", "LX2310", "LX2410"};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool valid_utf8_text(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return ZR_ToUtf8(ZR_FromUtf8(s)) == s;
}

bool whole_number(const std::string& s, long lo, long hi, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end || errno || v < lo || v > hi) return false;
    out = long(v);
    return true;
}

bool set_int(std::optional<int>& slot, const std::string& key, const std::string& value, long lo, long hi,
             std::string& error) {
    long v;
    if (!whole_number(value, lo, hi, v)) {
        error = key + ": not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    slot = int(v);
    return true;
}

template <class T>
bool once(const std::optional<T>& slot, const std::string& key, std::string& error) {
    if (slot) {
        error = key + ": set twice";
        return false;
    }
    return true;
}

// A setting as it was given, or its key.
std::string as_given(const PlotterSettings& s, const std::string& key) {
    auto it = s.given_as.find(key);
    return it != s.given_as.end() ? it->second : key;
}

// Values in ascending order, runs of three or more as "0 to 3": "0 to 2, 4".
std::string value_list(std::vector<long> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::string out;
    for (size_t i = 0; i < values.size();) {
        size_t j = i;
        while (j + 1 < values.size() && values[j + 1] == values[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(values[i]);
        if (j >= i + 2) out += " to " + std::to_string(values[j]);
        else if (j == i + 1) out += ", " + std::to_string(values[j]);
        i = j + 1;
    }
    return out;
}

// "P0 (Roll 1), P1 (Roll 2), ...", or the four the driver knows where the
// capabilities list none.
std::string sources_offered(const ZT_Media_Capabilities* media) {
    if (!media || media->source_count() == 0) return "P0, P1, P2, P3";
    std::string out;
    for (int i = 0; i < media->source_count(); ++i) {
        out += (i ? ", " : "") + ZR_ToUtf8(media->source_name_at(i).str());
        const std::string shown = ZR_ToUtf8(media->source_display_name_at(i).str());
        if (!shown.empty()) out += " (" + shown + ")";
    }
    return out;
}

// "0 (Color, 256 colors), 1 (...)", or "none".
std::string entries_offered(const ZT_ResColorMem_Capabilities* rcm) {
    std::string out;
    for (int i = 0; rcm && i < rcm->count(); ++i)
        if (const ZT_ResColorMem* entry = rcm->entry_at(i))
            out += (out.empty() ? "" : ", ") + std::to_string(i) + " (" + ZR_ToUtf8(entry->get_name().str()) + ")";
    return out.empty() ? "none" : out;
}

std::string dpi_text(float dpi) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(dpi));
    return text;
}

// "0 (300 dpi), 1 (600 dpi)", or "none".
std::string resolutions_offered(const ZT_ResColorMem& entry) {
    std::string out;
    for (int i = 0; i < entry.resolution_count(); ++i) {
        ZT_Resolution r;
        if (!entry.get_resolution(i, r)) continue;
        out += (out.empty() ? "" : ", ") + std::to_string(i) + " (" + dpi_text(r.x) +
               (r.y == r.x ? "" : " x " + dpi_text(r.y)) + " dpi)";
    }
    return out.empty() ? "none" : out;
}

}  // namespace

const char* model_name(int row) { return kModels[std::clamp(row, 0, 2)]; }

namespace {

// Calls visit(line, last) for each line of `text` in turn ('\n' ends a
// line; what follows the last one, empty or not, is the last line) while it
// answers true; false when it answered false.
template <class Visit>
bool for_each_line(const std::string& text, Visit visit) {
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (!visit(text.substr(start, end - start), end == text.size())) return false;
        start = end + 1;
    }
    return true;
}

// One setting's key and value into the settings.
bool parse_setting(const std::string& key, const std::string& value, PlotterSettings& s, std::string& error) {
    if (key == "model") {
        if (!once(s.model, key, error)) return false;
        for (int i = 0; i < 3; ++i)
            if (value == kModels[i]) {
                s.model = i;
                return true;
            }
        error = "model: not LX2210, LX2310 or LX2410";
        return false;
    }
    if (key == "media_size" || key == "media_source") {
        auto& slot = key == "media_size" ? s.media_size : s.media_source;
        if (!once(slot, key, error)) return false;
        if (value.empty()) {
            error = key + ": empty";
            return false;
        }
        slot = ZR_FromUtf8(value);
        return true;
    }
    if (key == "res_color_mem") return once(s.res_color_mem, key, error) && set_int(s.res_color_mem, key, value, 0, 1000, error);
    if (key == "resolution") return once(s.resolution, key, error) && set_int(s.resolution, key, value, 0, 1000, error);
    if (key == "copies") return once(s.copies, key, error) && set_int(s.copies, key, value, 1, 9999, error);
    if (key.rfind("custom.", 0) == 0) {
        std::u16string name = ZR_FromUtf8(key.substr(7));
        if (name.empty()) {
            error = "custom.: no item name";
            return false;
        }
        if (name == u"Device_ID") {
            error = "custom.Device_ID: the printer is chosen by model";
            return false;
        }
        for (const auto& c : s.custom)
            if (c.first == name) {
                error = key + ": set twice";
                return false;
            }
        if (s.custom.size() >= MAX_CUSTOM_SETTINGS) {
            error = "too many custom items";
            return false;
        }
        // The driver and its dialogs keep custom items in 32-bit ints.
        long v;
        if (!whole_number(value, INT32_MIN, INT32_MAX, v)) {
            error = key + ": not a whole number from " + std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX);
            return false;
        }
        s.custom.emplace_back(name, v);
        return true;
    }
    error = "unknown setting \"" + key + "\"";
    return false;
}

}  // namespace

bool parse_setting_line(const std::string& raw, PlotterSettings& s, std::string& error, const std::string& place) {
    if (raw.size() > MAX_SETTINGS_LINE) {
        error = "the line is too long";
        return false;
    }
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') return true;
    size_t eq = line.find('=');
    if (eq == std::string::npos) {
        error = "expected key = value";
        return false;
    }
    std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    if (!valid_utf8_text(value) || !valid_utf8_text(key)) {
        error = "the text is not printable UTF-8";
        return false;
    }
    if (!parse_setting(key, value, s, error)) return false;
    s.given_as[key] = place + line;
    return true;
}

bool parse_plotter_settings(const std::string& text, PlotterSettings& s, std::string& error) {
    if (text.size() > MAX_SETTINGS_FILE_BYTES) {
        error = "the file is too large";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        error = "the file holds a NUL byte";
        return false;
    }
    PlotterSettings parsed;
    int number = 0;
    if (!for_each_line(text, [&](const std::string& line, bool) {
            std::string line_error;
            const std::string place = "line " + std::to_string(++number) + ": ";
            if (parse_setting_line(line, parsed, line_error, place)) return true;
            error = place + line_error;
            return false;
        }))
        return false;
    s = std::move(parsed);
    return true;
}

bool apply_plotter_settings(const PlotterSettings& s, ZT_Plotter_Definition& definition, std::string& error) {
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition.get_plotter_capabilities();
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!caps || !config) {
        error = "the definition has no capabilities or configuration";
        return false;
    }
    auto media_caps = caps->get_media_capabilities();
    auto rcm_caps = caps->get_res_color_mem_capabilities();
    auto custom_caps = caps->get_custom_capabilities();
    auto old_media = config->get_media_configuration();
    auto old_rcm = config->get_res_color_mem_configuration();
    auto old_custom = config->get_custom_configuration();
    ZT_Smart_Pointer<ZT_Media_Configuration> media(old_media ? zr_copy(*old_media) : new ZT_Media_Configuration);
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm(old_rcm ? zr_copy(*old_rcm) : new ZT_ResColorMem_Configuration);
    ZT_Smart_Pointer<ZT_Custom_Configurations> custom(old_custom ? zr_copy(*old_custom) : new ZT_Custom_Configurations);
    if (!media || !rcm || !custom) {
        error = "out of memory";
        return false;
    }
    try {
        if (s.media_size) {
            const ZT_Media_Size* size = media_caps ? media_caps->get_size(s.media_size->c_str()) : nullptr;
            if (!size) {
                error = as_given(s, "media_size") + ": the driver offers no size \"" + ZR_ToUtf8(*s.media_size) +
                        "\" (zplot info PLUGIN lists the " + std::to_string(media_caps ? media_caps->size_count() : 0) +
                        " sizes it offers)";
                return false;
            }
            media->set_size_name(size->get_name().c_str());
            media->set_printable_area(size->get_printable_area());
        }
        if (s.media_source) {
            bool known = media_caps && media_caps->source_count() > 0
                             ? media_caps->has_source(s.media_source->c_str())
                             : (*s.media_source == u"P0" || *s.media_source == u"P1" || *s.media_source == u"P2" ||
                                *s.media_source == u"P3");
            if (!known) {
                error = as_given(s, "media_source") + ": the driver offers the sources " +
                        sources_offered(media_caps.get());
                return false;
            }
            media->set_source_name(s.media_source->c_str());
        }
        if (s.copies) media->set_copies(*s.copies);
        int entry_index = s.res_color_mem ? *s.res_color_mem : rcm->get_selected_entry();
        const ZT_ResColorMem* entry = rcm_caps ? rcm_caps->entry_at(entry_index) : nullptr;
        if (s.res_color_mem || s.resolution) {
            if (!entry) {
                error = as_given(s, "res_color_mem") + ": the driver offers res_color_mem " +
                        entries_offered(rcm_caps.get());
                return false;
            }
            int resolution = s.resolution ? *s.resolution : rcm->get_selected_resolution();
            if (resolution >= entry->resolution_count()) {
                error = as_given(s, "resolution") + ": the driver offers resolution " + resolutions_offered(*entry) +
                        " with res_color_mem " + std::to_string(entry_index) + " (" +
                        ZR_ToUtf8(entry->get_name().str()) + ")";
                return false;
            }
            rcm->set_selected_entry(entry_index);
            rcm->set_selected_resolution(resolution);
            ZT_ResColorMem_Settings current = rcm->get_current_setting();
            current.color_count = entry->get_color_type();
            current.value = entry->get_grey_value();
            entry->get_resolution(resolution, current.resolution);
            rcm->set_current_setting(current);
        }
        ZT_Std_Long_Custom_Data value;
        auto put_item = [&](const std::u16string& name, long v) -> bool {
            const ZT_Custom_Capability* cap = custom_caps ? custom_caps->get_capability(name.c_str()) : nullptr;
            const std::string key = name == u"Device_ID" ? "model" : "custom." + ZR_ToUtf8(name);
            if (!cap) {
                error = as_given(s, key) +
                        ": the driver has no such item (zplot info PLUGIN lists its items, as custom.NAME = VALUE)";
                return false;
            }
            const auto& values = cap->get_values();
            bool allowed = values.empty();
            for (long a : values) allowed = allowed || a == v;
            if (!allowed) {
                error = as_given(s, key) + ": " + std::to_string(v) + " is not a value the driver takes (it takes " +
                        value_list(values) + ")";
                return false;
            }
            ZT_Smart_Pointer<ZT_Custom_Config_Item> item(new ZT_Custom_Config_Item(name.c_str()));
            if (!item) {
                error = "out of memory";
                return false;
            }
            value.set_long(v);
            item->set_data(&value);
            custom->add_item(item.get());
            return true;
        };
        if (s.model && !put_item(u"Device_ID", *s.model)) return false;
        for (const auto& c : s.custom)
            if (!put_item(c.first, c.second)) return false;

        config->set_media_configuration(media.get());
        config->set_res_color_mem_configuration(rcm.get());
        config->set_custom_configuration(custom.get());
    } catch (ZT_Exception& e) {
        error = describe_exception(e);
        return false;
    }
    return true;
}

std::string format_plotter_settings(const ZT_Plotter_Definition& definition) {
    std::string out = "# zplot plotter configuration\n";
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition.get_plotter_configuration();
    if (!config) return out;
    auto custom = config->get_custom_configuration();
    if (custom) {
        const ZT_Custom_Config_Item* id = custom->get_item(u"Device_ID");
        long model = id && id->get_data() ? id->get_data()->get_long() : -1;
        if (model >= 0 && model < 3) out += std::string("model = ") + kModels[model] + "\n";
    }
    if (auto media = config->get_media_configuration()) {
        if (!media->get_size_name().is_empty()) out += "media_size = " + ZR_ToUtf8(media->get_size_name().str()) + "\n";
        if (!media->get_source_name().is_empty())
            out += "media_source = " + ZR_ToUtf8(media->get_source_name().str()) + "\n";
        out += "copies = " + std::to_string(media->get_copies()) + "\n";
    }
    if (auto rcm = config->get_res_color_mem_configuration()) {
        out += "res_color_mem = " + std::to_string(rcm->get_selected_entry()) + "\n";
        out += "resolution = " + std::to_string(rcm->get_selected_resolution()) + "\n";
    }
    if (custom) {
        for (int i = 0; i < custom->count(); ++i) {
            const ZT_Custom_Config_Item* item = custom->item_at(i);
            if (!item || !item->get_data() || item->get_name() == u"Device_ID") continue;
            out += "custom." + ZR_ToUtf8(item->get_name().str()) + " = " +
                   std::to_string(item->get_data()->get_long()) + "\n";
        }
    }
    return out;
}

bool read_settings_file(const std::string& path, std::string& text, std::string& error) {
    // Only a regular file: a FIFO or device in its place is refused at once
    // instead of waiting for a writer.
    FILE* f = ZR_OpenFile(path.c_str(), "rb");
    if (!f) {
        error = errno == EINVAL || errno == EISDIR ? "not a regular file" : std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
        if (text.size() > MAX_SETTINGS_FILE_BYTES) {
            std::fclose(f);
            error = "the file is too large";
            return false;
        }
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) error = "cannot be read";
    return !failed;
}

bool read_plotter_settings(const std::string& path, PlotterSettings& settings, std::string& error,
                           MissingConfiguration missing) {
    struct stat st{};
    if (missing == MissingConfiguration::New && stat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    std::string text;
    return read_settings_file(path, text, error) && parse_plotter_settings(text, settings, error);
}

namespace {

// A line's setting, when it holds one: its key, and where its value starts
// and ends in the line (the spaces around it, and a carriage return, are
// the line's own).
bool setting_in_line(const std::string& line, std::string& key, size_t& value_at, size_t& value_end) {
    const std::string text = trim(line);
    const size_t eq = line.find('=');
    if (text.empty() || text[0] == '#' || eq == std::string::npos) return false;
    key = trim(line.substr(0, eq));
    value_end = line.find_last_not_of(" \t\r") + 1;
    value_at = std::min(line.find_first_not_of(" \t", eq + 1), value_end);
    return true;
}

}  // namespace

std::string merge_settings_text(const std::string& kept, const std::string& text) {
    if (kept.find_first_not_of(" \t\r\n") == std::string::npos) return text;
    // The settings to save, in their order, by key.
    std::vector<std::pair<std::string, std::string>> settings;
    std::map<std::string, size_t> index;
    for_each_line(text, [&](const std::string& line, bool) {
        std::string key;
        size_t at = 0, stop = 0;
        if (setting_in_line(line, key, at, stop) && index.emplace(key, settings.size()).second)
            settings.emplace_back(key, line.substr(at, stop - at));
        return true;
    });
    std::vector<bool> placed(settings.size(), false);
    std::string out;
    for_each_line(kept, [&](std::string line, bool last) {
        std::string key;
        size_t at = 0, stop = 0;
        bool keep = true;
        if (setting_in_line(line, key, at, stop)) {
            const auto found = index.find(key);
            keep = found != index.end() && !placed[found->second];
            if (keep) {
                placed[found->second] = true;
                const std::string& value = settings[found->second].second;
                if (line.compare(at, stop - at, value) != 0) line = line.substr(0, at) + value + line.substr(stop);
            }
        }
        if (keep) out += line + (last ? "" : "\n");
        return true;
    });
    for (size_t i = 0; i < settings.size(); ++i) {
        if (placed[i]) continue;
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += settings[i].first + " = " + settings[i].second + "\n";
    }
    return out;
}

bool write_settings_file(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    if (!out.open(path, error)) return false;
    // The lines of the file that is there stay.
    std::string kept;
    struct stat st{};
    if (!out.in_place() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !read_settings_file(path, kept, error)) {
        error = path + ": " + error;
        return false;
    }
    const std::string merged = merge_settings_text(kept, text);
    return out.write(merged.data(), merged.size(), error) && out.commit(error);
}
