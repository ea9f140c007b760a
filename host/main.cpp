// zplot: a small host that loads the driver's plug-ins as the platform would,
// reports what a plug-in's plotter definition says of itself, and keeps the
// user's plotter configuration in a file of its own.
#include <windows.h>
#include <zcfg10.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_session.h"
#include "plotter_config.h"
#include "render.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zplot load PLUGIN...\n"
                 "       zplot info PLUGIN... [--config FILE]\n"
                 "       zplot config PLUGIN FILE [SETTING=VALUE]...\n"
                 "  load    load each plug-in (its start-up runs), report it and unload it\n"
                 "  info    print what each plug-in's plotter definition reports, with its\n"
                 "          capabilities and configuration (FILE: the user's configuration)\n"
                 "  config  read FILE when it exists, apply the settings given (for example\n"
                 "          media_size=..., copies=2, custom.ColorMatch=3), save FILE and\n"
                 "          print it\n"
                 "%s",
                 kRenderUsage);
    return 2;
}

// The system code page an edition runs under: its letter follows "tvpd".
UINT code_page_for(const std::string& path) {
    size_t at = path.rfind("tvpd");
    char letter = (at != std::string::npos && at + 4 < path.size()) ? path[at + 4] : 'e';
    return letter == 'k' ? 949 : letter == 'c' ? 936 : 1252;
}

std::string utf8(const ZT_String& s) { return ZR_ToUtf8(s.str()); }

int load(int argc, char** argv) {
    int failures = 0;
    for (int i = 0; i < argc; ++i) {
        std::string path = argv[i];
        ZR_SetAnsiCodePage(code_page_for(path));
        HMODULE module = LoadLibraryW(ZR_FromUtf8(path).c_str());
        if (!module) {
            std::fprintf(stderr, "zplot: %s: the plug-in did not load (error %u)\n", path.c_str(),
                         unsigned(GetLastError()));
            ++failures;
            continue;
        }
        WCHAR name[MAX_PATH] = {};
        GetModuleFileNameW(module, name, MAX_PATH);
        std::printf("loaded %s (code page %u)\n", ZR_ToUtf8(name).c_str(), GetACP());
        FreeLibrary(module);
        std::printf("unloaded %s\n", path.c_str());
    }
    return failures ? 1 : 0;
}

// A loaded plug-in with its plotter definition made as the platform makes it:
// the class factory, then through it the capability loader, the capabilities
// and configuration, and the definition, which the loader then fills from the
// driver's capability file.
class LoadedDriver {
public:
    ~LoadedDriver() {
        definition_.reset();
        factory_.reset();
        if (module_) FreeLibrary(module_);
    }

    bool open(const std::string& path) {
        path_ = path;
        ZR_SetAnsiCodePage(code_page_for(path));
        module_ = LoadLibraryW(ZR_FromUtf8(path).c_str());
        if (!module_) return fail("the plug-in did not load (error " + std::to_string(GetLastError()) + ")");
        auto create = reinterpret_cast<ZT_Plotter_Class_Factory* (*)()>(
            GetProcAddress(module_, "ZD_Create_Class_Factory"));
        if (!create) return fail("the plug-in exports no class factory");
        handler_ = new ZT_Error_Handler;
        try {
            factory_ = create();
            if (!factory_) return fail("no class factory was made");
            ZT_Smart_Pointer<ZT_Caps_Loader> loader(factory_->ZD_Create_Caps_Loader(handler_));
            ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(factory_->ZD_Create_Plotter_Capabilities(u"", u"", u""));
            ZT_Smart_Pointer<ZT_Plotter_Configuration> config(factory_->ZD_Create_Plotter_Configuration(u"", u"", u""));
            definition_ = factory_->ZD_Create_Plotter_Definition(handler_);
            if (!loader || !caps || !config || !definition_) return fail("the class factory made nothing");
            // The definition takes these over, in place of the ones it made.
            definition_->set_plotter_capabilities(caps.get());
            definition_->set_plotter_configuration(config.get());
            if (!loader->Load(definition_, ZT_Caps_Loader::LOAD_ALL))
                return fail("the capability file was not loaded: " + utf8(handler_->last_report()));
        } catch (ZT_Exception& e) {
            return fail(utf8(e.describe()));
        } catch (ZT_Exception* e) {
            std::string text = utf8(e->describe());
            delete e;
            return fail(text);
        }
        return true;
    }

    ZT_Plotter_Definition& definition() { return *definition_; }
    HMODULE module() const { return module_; }
    ZT_Smart_Pointer<ZT_Error_Handler> handler() const { return handler_; }

private:
    bool fail(const std::string& text) {
        std::fprintf(stderr, "zplot: %s: %s\n", path_.c_str(), text.c_str());
        return false;
    }
    std::string path_;
    HMODULE module_ = nullptr;
    ZT_Smart_Pointer<ZT_Error_Handler> handler_;
    ZT_Smart_Pointer<ZT_Plotter_Class_Factory> factory_;
    ZT_Smart_Pointer<ZT_Plotter_Definition> definition_;
};

void print_info(ZT_Plotter_Definition& d) {
    auto meta = d.get_meta_capabilities();
    if (meta) {
        std::printf("  version:       %s\n", utf8(meta->get_version()).c_str());
        std::printf("  driver path:   %s\n", utf8(meta->get_driver_path()).c_str());
        std::printf("  maker:         %s\n", utf8(meta->get_maker()).c_str());
        if (auto family = meta->get_family()) {
            std::printf("  family:        %s\n", utf8(family->get_descriptor()).c_str());
            std::printf("  family info:   %s\n", utf8(family->get_info()).c_str());
        }
        if (auto model = meta->get_model()) {
            std::printf("  model:         %s\n", utf8(model->get_descriptor()).c_str());
            std::printf("  model info:    %s\n", utf8(model->get_info()).c_str());
            std::printf("  system:        %s\n", utf8(model->get_os_version()).c_str());
            std::printf("  driver locale: %s\n", utf8(model->get_driver_locale()).c_str());
        }
    }
    ZT_String file, topic;
    if (d.get_driver_hints_helpfile(file, topic))
        std::printf("  help file:     %s (topic %s)\n", utf8(file).c_str(), utf8(topic).c_str());
    std::printf("  custom properties: %s\n", d.Custom_Config_UI_Available() ? "yes" : "no");
    ZT_Smart_Pointer<ZT_Palette> palette(new ZT_Palette);
    std::printf("  true device colors: %s\n", d.get_true_device_colors(palette) ? "yes" : "no");
    if (auto caps = d.get_plotter_capabilities()) {
        auto media = caps->get_media_capabilities();
        auto rcm = caps->get_res_color_mem_capabilities();
        auto custom = caps->get_custom_capabilities();
        std::printf("  media sizes: %d, sources: %d, resolution/colour entries: %d, custom items: %d\n",
                    media ? media->size_count() : 0, media ? media->source_count() : 0, rcm ? rcm->count() : 0,
                    custom ? custom->count() : 0);
    }
}

// What the device derives from the configuration, as a job would see it.
void print_device(LoadedDriver& loaded) {
    DeviceSession session;
    std::string error;
    if (!session.open(loaded.module(), loaded.definition(), loaded.handler(), error)) {
        std::printf("  device: not made: %s\n", error.c_str());
        return;
    }
    RASTER_Driver* d = session.driver();
    d->read_color_type();
    d->read_media_source();
    d->read_paper_name();
    d->read_number_of_copies();
    d->read_media_flag();
    static const char* const kModes[] = {"indexed 8-bit", "RGB", "bitonal"};
    const char* mode = (d->m_color_mode >= 0 && d->m_color_mode <= 2) ? kModes[d->m_color_mode] : "unknown";
    std::printf("  device:\n");
    std::printf("    resolution:     %d dpi\n", d->m_resolution);
    std::printf("    printable area: %.2f to %.2f x %.2f to %.2f dots, %d x %d\n", d->m_printable_area[0],
                d->m_printable_area[1], d->m_printable_area[2], d->m_printable_area[3], d->m_printable_width,
                d->m_printable_height);
    std::printf("    raster:         %d x %d (window %d x %d)\n", d->m_raster_width + 1, d->m_raster_height + 1,
                d->m_raster_width, d->m_raster_height);
    std::printf("    colour mode:    %d (%s), colour type %d%s\n", d->m_color_mode, mode, d->m_color_type,
                d->m_color_flag ? ", colour device" : "");
    std::printf("    paper name:     %s\n", d->m_paper_name[0] ? d->m_paper_name : "(none)");
    std::printf("    copies:         %d\n", d->m_copies);
    std::printf("    media source:   P%d, media flag %d\n", d->m_media_source, d->m_media_flag);
}

int info(int argc, char** argv) {
    std::vector<std::string> plugins;
    std::string config_file;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) config_file = argv[++i];
        else plugins.push_back(argv[i]);
    }
    if (plugins.empty()) return usage();
    int failures = 0;
    for (const auto& path : plugins) {
        LoadedDriver driver;
        if (!driver.open(path)) {
            ++failures;
            continue;
        }
        if (!config_file.empty()) {
            std::string text, error;
            PlotterSettings settings;
            if (!read_settings_file(config_file, text, error) || !parse_plotter_settings(text, settings, error) ||
                !apply_plotter_settings(settings, driver.definition(), error)) {
                std::fprintf(stderr, "zplot: %s: %s\n", config_file.c_str(), error.c_str());
                ++failures;
                continue;
            }
        }
        std::printf("%s\n", path.c_str());
        print_info(driver.definition());
        print_device(driver);
        std::printf("  configuration:\n");
        std::string settings = format_plotter_settings(driver.definition());
        size_t start = 0;
        while (start < settings.size()) {
            size_t end = settings.find('\n', start);
            if (settings[start] != '#') std::printf("    %s\n", settings.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    return failures ? 1 : 0;
}

int config(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string plugin = argv[0], file = argv[1];
    LoadedDriver driver;
    if (!driver.open(plugin)) return 1;
    PlotterSettings settings;
    std::string text, error;
    FILE* exists = std::fopen(file.c_str(), "rb");
    if (exists) {
        std::fclose(exists);
        if (!read_settings_file(file, text, error) || !parse_plotter_settings(text, settings, error)) {
            std::fprintf(stderr, "zplot: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
    }
    // Settings on the command line replace those of the file.
    PlotterSettings given;
    for (int i = 2; i < argc; ++i) {
        if (!parse_setting_line(argv[i], given, error)) {
            std::fprintf(stderr, "zplot: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    if (!apply_plotter_settings(settings, driver.definition(), error) ||
        !apply_plotter_settings(given, driver.definition(), error)) {
        std::fprintf(stderr, "zplot: %s\n", error.c_str());
        return 1;
    }
    text = format_plotter_settings(driver.definition());
    if (!write_settings_file(file, text, error)) {
        std::fprintf(stderr, "zplot: %s\n", error.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    if (std::strcmp(argv[1], "load") == 0) return load(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "info") == 0) return info(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "config") == 0) return config(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "render") == 0) return render_command(argc - 2, argv + 2);
    return usage();
}
