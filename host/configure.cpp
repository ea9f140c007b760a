#include "configure.h"

#include <zr_real_windows.h>
#include <zr_windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dialog_script.h"
#include "plotter_config.h"

namespace {

// The script's text: a file, or standard input for "-".
bool read_script(const std::string& path, std::string& text, std::string& error) {
    if (path != "-") return read_settings_file(path, text, error);
    text.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        text.append(buffer, n);
        if (text.size() > MAX_SETTINGS_FILE_BYTES) {
            error = "the script is too large";
            return false;
        }
    }
    return true;
}

// The user's configuration file, when it exists, into the definition.
bool load_configuration(const std::string& file, ZT_Plotter_Definition& definition, std::string& error) {
    FILE* exists = std::fopen(file.c_str(), "rb");
    if (!exists) return true;
    std::fclose(exists);
    std::string text;
    PlotterSettings settings;
    return read_settings_file(file, text, error) && parse_plotter_settings(text, settings, error) &&
           apply_plotter_settings(settings, definition, error);
}

}  // namespace

int configure_command(int argc, char** argv, const WithDefinition& with_definition) {
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--script") == 0)) {
        std::fprintf(stderr, "usage: zplot configure PLUGIN FILE [--script ACTIONS]\n");
        return 2;
    }
    const std::string plugin = argv[0], file = argv[1];
    const char* script_path = argc == 4 ? argv[3] : nullptr;

    std::unique_ptr<ScriptedDialogUser> user;
    if (script_path) {
        std::string text, error;
        std::vector<DialogAction> actions;
        if (!read_script(script_path, text, error) || !parse_dialog_script(text, actions, error)) {
            std::fprintf(stderr, "zplot: %s: %s\n", script_path, error.c_str());
            return 1;
        }
        user = std::make_unique<ScriptedDialogUser>(std::move(actions), stdout);
    } else if (!ZR_UseRealWindows()) {
        const char* display = std::getenv("DISPLAY");
        if (display && *display) std::fprintf(stderr, "zplot: cannot open display %s\n", display);
        std::fprintf(stderr,
                     "zplot: no display: the Custom Properties dialog needs a window (DISPLAY is not set or cannot "
                     "be opened).\n"
                     "       Change the settings with: zplot config %s %s SETTING=VALUE...\n"
                     "       or play the dialog from a script: zplot configure %s %s --script ACTIONS\n",
                     plugin.c_str(), file.c_str(), plugin.c_str(), file.c_str());
        return 1;
    }

    return with_definition(plugin, [&](ZT_Plotter_Definition& definition) {
        std::string error;
        if (!load_configuration(file, definition, error)) {
            std::fprintf(stderr, "zplot: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        if (user) ZR_SetHeadlessUser(user.get());
        const bool ok = definition.CustomConfigure(nullptr);
        if (user) ZR_SetHeadlessUser(nullptr);
        ZR_StopRealWindows();
        if (user && user->failed()) {
            std::fprintf(stderr, "zplot: %s: %s; %s is unchanged\n", script_path, user->error().c_str(), file.c_str());
            return 1;
        }
        if (user && user->unplayed())
            std::fprintf(stderr, "zplot: %s: %zu actions were not played: the dialog had closed\n", script_path,
                         user->unplayed());
        if (!ok) {
            std::printf("the dialog was cancelled: %s is unchanged\n", file.c_str());
            return 0;
        }
        std::string text = format_plotter_settings(definition);
        if (!write_settings_file(file, text, error)) {
            std::fprintf(stderr, "zplot: %s\n", error.c_str());
            return 1;
        }
        std::printf("saved %s\n", file.c_str());
        std::fputs(text.c_str(), stdout);
        return 0;
    });
}
