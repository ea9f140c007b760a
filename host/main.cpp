// zplot: a small host that loads the driver's plug-ins as the platform would,
// reports what a plug-in's plotter definition says of itself, and keeps the
// user's plotter configuration in a file of its own. Each command is a row of
// the command table at the end, with its usage and help.
#include <windows.h>
#include <zcfg10.h>

#include <sys/stat.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "configure.h"
#include "device_session.h"
#include "editions.h"
#include "loaded_driver.h"
#include "plot_status_window.h"
#include "plotter_config.h"
#include "render.h"

namespace {

// Usage of one command on standard error; answers 2.
int usage_of(const char* name);
// Opens the Custom Properties dialog on a configuration file.
int configure(int argc, char** argv);

std::string utf8(const ZT_String& s) { return ZR_ToUtf8(s.str()); }

int load(int argc, char** argv) {
    if (argc == 0) return usage_of("load");
    int failures = 0;
    for (int i = 0; i < argc; ++i) {
        std::string path = plugin_path_of(argv[i]);
        std::string error;
        HMODULE module = load_plugin(path, error);
        if (!module) {
            std::fprintf(stderr, "zplot: %s: %s\n", path.c_str(), error.c_str());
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

// Opens a plug-in with its plotter definition; says why on standard error
// when it cannot.
bool open_driver(LoadedDriver& driver, const std::string& path) {
    std::string error;
    if (driver.open(path, error)) return true;
    std::fprintf(stderr, "zplot: %s: %s\n", path.c_str(), error.c_str());
    return false;
}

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
        // The names that media_size takes, under their count.
        std::printf("  media sizes: %d\n", media ? media->size_count() : 0);
        for (int i = 0; media && i < media->size_count(); ++i)
            if (const ZT_Media_Size* size = media->size_at(i)) std::printf("    %s\n", utf8(size->get_name()).c_str());
        std::printf("  sources: %d, resolution/colour entries: %d, custom items: %d\n",
                    media ? media->source_count() : 0, rcm ? rcm->count() : 0, custom ? custom->count() : 0);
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
    // What the job start reads, as a job would see it.
    session.device().read_job_queries(session.base());
    const zrhost_device_info d = session.describe();
    static const char* const kModes[] = {"indexed 8-bit", "RGB", "bitonal"};
    const char* mode = (d.color_mode >= 0 && d.color_mode <= 2) ? kModes[d.color_mode] : "unknown";
    std::printf("  device:\n");
    std::printf("    resolution:     %d dpi\n", d.resolution);
    std::printf("    printable area: %.2f to %.2f x %.2f to %.2f dots, %d x %d\n", d.printable_area[0],
                d.printable_area[1], d.printable_area[2], d.printable_area[3], d.printable_width,
                d.printable_height);
    std::printf("    raster:         %d x %d (window %d x %d)\n", d.raster_width + 1, d.raster_height + 1,
                d.raster_width, d.raster_height);
    std::printf("    colour mode:    %d (%s), colour type %d%s\n", d.color_mode, mode, d.color_type,
                d.color_device ? ", colour device" : "");
    std::printf("    paper name:     %s\n", d.paper_name[0] ? d.paper_name : "(none)");
    std::printf("    copies:         %d\n", d.copies);
    std::printf("    media source:   P%d, media flag %d\n", d.media_source, d.media_flag);
}

int info(int argc, char** argv) {
    std::vector<std::string> plugins;
    std::string config_file;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) config_file = argv[++i];
        else plugins.push_back(argv[i]);
    }
    if (plugins.empty()) return usage_of("info");
    // Without its printer-driver folder the driver reports only part of
    // itself (no media database): said, and failed, before any is loaded.
    std::string folder_error;
    if (!check_driver_folder(folder_error)) {
        std::fprintf(stderr, "zplot: %s\n", folder_error.c_str());
        return 1;
    }
    int failures = 0;
    for (const auto& argument : plugins) {
        const std::string path = plugin_path_of(argument);
        LoadedDriver driver;
        if (!open_driver(driver, path)) {
            ++failures;
            continue;
        }
        if (!config_file.empty()) {
            std::string error;
            PlotterSettings settings;
            if (!read_plotter_settings(config_file, settings, error) ||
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
    if (argc < 2) return usage_of("config");
    std::string plugin = plugin_path_of(argv[0]), file = argv[1];
    LoadedDriver driver;
    if (!open_driver(driver, plugin)) return 1;
    PlotterSettings settings;
    std::string error;
    if (!read_plotter_settings(file, settings, error, MissingConfiguration::New)) {
        std::fprintf(stderr, "zplot: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    // Settings on the command line replace those of the file.
    PlotterSettings given;
    for (int i = 2; i < argc; ++i) {
        if (!parse_setting_line(argv[i], given, error)) {
            std::fprintf(stderr, "zplot: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
    }
    if (!apply_plotter_settings(settings, driver.definition(), error)) {
        std::fprintf(stderr, "zplot: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    if (!apply_plotter_settings(given, driver.definition(), error)) {
        std::fprintf(stderr, "zplot: %s\n", error.c_str());
        return 1;
    }
    const std::string text = format_plotter_settings(driver.definition());
    if (!write_settings_file(file, text, error)) {
        std::fprintf(stderr, "zplot: %s\n", error.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

int list(int argc, char**) {
    if (argc > 0) return usage_of("list");
    const std::string folder = plugin_folder();
    std::printf("editions in %s:\n", folder.c_str());
    int found = 0;
    for (const auto& e : host_editions()) {
        const std::string plugin = folder + "/" + edition_file_name(e.letter);
        struct stat st;
        if (stat(plugin.c_str(), &st) != 0) continue;
        ++found;
        std::string missing;
        const std::string stem = plugin.substr(0, plugin.size() - 4);
        if (stat((stem + "Res.dll").c_str(), &st) != 0) missing += ", no resource module";
        if (stat((stem + ".DRC").c_str(), &st) != 0) missing += ", no capability file";
        std::printf("  %c  %-19s %s%s\n", e.letter, e.language, edition_file_name(e.letter).c_str(), missing.c_str());
    }
    if (found == 0) std::printf("  (none)\n");
    std::printf("printer-driver folder (media databases): %s\n", driver_folder().c_str());
    return found ? 0 : 1;
}

// The commands: name, arguments, what it does (one line) and more help.
struct Command {
    const char* name;
    const char* arguments;
    const char* summary;
    const char* details;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"list", "", "show the installed editions and their languages",
     "Lists the editions whose plug-in is in the plug-in folder, with their language, and\n"
     "names the printer-driver folder where the driver finds its media databases.\n",
     list},
    {"load", "PLUGIN...", "load each plug-in (its start-up runs), report it and unload it", "", load},
    {"info", "PLUGIN... [--config FILE]", "print what each plug-in's plotter definition reports",
     "Prints the definition's version (with the media database's version line), driver\n"
     "path, maker, descriptors, system, locale, help file, capabilities (with the names of\n"
     "its media sizes, as media_size takes them) and configuration.\n"
     "  --config FILE   apply the user's configuration FILE (as written by zplot config)\n",
     info},
    {"config", "PLUGIN FILE [SETTING=VALUE]...", "keep the user's plotter configuration in FILE",
     "Reads FILE when it exists, applies the settings given, saves FILE and prints it.\n"
     "Settings: model=LX2210|LX2310|LX2410, media_size=NAME, media_source=P0..P3,\n"
     "res_color_mem=N, resolution=N, copies=N and custom.ITEM=N (for example\n"
     "custom.ColorMatch=3); each is checked against the driver's capabilities. zplot info\n"
     "PLUGIN lists the names of the media sizes.\n"
     "\n"
     "The media type and the print quality are chosen in the driver's Custom Properties\n"
     "dialog, for the model, media size, colours and resolution FILE has then; without\n"
     "them the driver refuses to print (\"Media Type is not specified\", or the print-mode\n"
     "message). So after a new FILE, or a change of any of those four, choose them:\n"
     "  zplot configure PLUGIN FILE            in a window\n"
     "  zplot configure PLUGIN FILE --show     lists the media types, print priorities,\n"
     "                                         qualities and colour modes on offer\n"
     "  printf 'select 1007 \"Plain Paper\"\\nok\\n' | zplot configure PLUGIN FILE --script -\n"
     "                                         chooses a media type without a window\n"
     "A printable configuration, from the start:\n"
     "  zplot config e my.cfg model=LX2410 \"media_size=ISO_A1_(594.00_x_841.00_MM)\" resolution=1\n"
     "  printf 'select 1007 \"Plain Paper\"\\nok\\n' | zplot configure e my.cfg --script -\n"
     "  zplot plot e --config my.cfg --to job.prn --test-sheet\n",
     config},
    {"render", "PLUGIN (--test-sheet | IMAGE.png...) [OPTIONS]", "draw a sheet and write a PNG preview of it",
     kRenderUsage, render_command},
    {"plot", "PLUGIN --to DEST (--test-sheet | IMAGE.png...) [OPTIONS]", "print a sheet: one job to a file or a printer",
     kPlotUsage, plot_with_status_window},
    {"configure", "PLUGIN FILE [--script ACTIONS | --show]", "change FILE in the driver's Custom Properties dialog",
     "Opens the driver's Custom Properties dialog on the configuration FILE (a window on the\n"
     "X display) and saves FILE when the dialog is closed with OK. The dialog chooses the\n"
     "media type and print quality for FILE's model, media size, colours and resolution:\n"
     "run it again after changing any of them with zplot config.\n"
     "  --script ACTIONS  play the dialog from a list of user actions (a file, or - for\n"
     "                    standard input) without a display: show, select ID TEXT, click ID,\n"
     "                    slide ID N, key NAME, close, ok, cancel, expect ...\n"
     "  --show            print the dialog's controls with their choices (media types in\n"
     "                    list 1007, print priority 141, print quality 142, colour mode 143)\n"
     "                    and leave FILE as it is\n",
     configure},
};

// What PLUGIN stands for, with the letters of the editions.
std::string plugin_help() {
    std::string text = "PLUGIN is the path of a plug-in file, or the letter of an edition:\n";
    int column = 0;
    for (const auto& e : host_editions()) {
        text += (column == 0 ? "  " : "   ") + std::string(1, e.letter) + " " + e.language;
        if (++column == 4) {
            text += "\n";
            column = 0;
        }
    }
    return column ? text + "\n" : text;
}

const Command* find_command(const char* name) {
    for (const auto& c : kCommands)
        if (std::strcmp(c.name, name) == 0) return &c;
    return nullptr;
}

void print_usage(FILE* out) {
    std::fprintf(out, "usage: zplot COMMAND [ARGUMENTS]   (zplot COMMAND --help: help on one command)\n\ncommands:\n");
    for (const auto& c : kCommands) std::fprintf(out, "  %-9s %s\n", c.name, c.summary);
    std::fprintf(out, "\n%s", plugin_help().c_str());
    std::fprintf(out, "Plug-in folder: %s\nPrinter-driver folder: %s\n", plugin_folder().c_str(), driver_folder().c_str());
}

void print_command_help(const Command& c, FILE* out) {
    std::string summary = c.summary;
    summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
    std::fprintf(out, "usage: zplot %s%s%s\n\n%s.\n%s", c.name, *c.arguments ? " " : "", c.arguments,
                 summary.c_str(), c.details);
    if (std::strstr(c.arguments, "PLUGIN")) std::fprintf(out, "\n%s", plugin_help().c_str());
}

int usage() {
    print_usage(stderr);
    return 2;
}

int usage_of(const char* name) {
    print_command_help(*find_command(name), stderr);
    return 2;
}

bool asks_for_help(const char* argument) {
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0;
}

int configure(int argc, char** argv) {
    return configure_command(argc, argv, [](const std::string& plugin, const auto& use) {
        LoadedDriver driver;
        if (!open_driver(driver, plugin_path_of(plugin))) return 1;
        return use(driver.definition());
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) fails with EFBIG and is
    // reported as a full disk is, in place of ending zplot without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    use_installed_driver_folder();
    if (argc < 2) return usage();
    if (asks_for_help(argv[1]) || std::strcmp(argv[1], "help") == 0) {
        const Command* c = argc > 2 ? find_command(argv[2]) : nullptr;
        if (c) print_command_help(*c, stdout);
        else print_usage(stdout);
        return 0;
    }
    const Command* command = find_command(argv[1]);
    if (!command) {
        std::fprintf(stderr, "zplot: there is no command \"%s\"\n\n", argv[1]);
        return usage();
    }
    for (int i = 2; i < argc; ++i)
        if (asks_for_help(argv[i])) {
            print_command_help(*command, stdout);
            return 0;
        }
    return command->run(argc - 2, argv + 2);
}
