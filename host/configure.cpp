#include "configure.h"

#include <zr_real_windows.h>
#include <zr_windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "dialog_script.h"
#include "output_file.h"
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
    PlotterSettings settings;
    return read_plotter_settings(file, settings, error, MissingConfiguration::New) &&
           apply_plotter_settings(settings, definition, error);
}

// What became of the dialog in a real window: shown, or ended by the loss of
// its display (which may come while it is being shown).
struct RealDialog {
    bool shown = false, display_lost = false;
};
void note_shown(void* dialog, HWND) { static_cast<RealDialog*>(dialog)->shown = true; }
void note_display_lost(void* dialog, const char* what) {
    static_cast<RealDialog*>(dialog)->display_lost = true;
    std::fprintf(stderr, "zplot: %s: the dialog is closed\n", what);
}

}  // namespace

int configure_command(int argc, char** argv, const WithDefinition& with_definition) {
    const bool show = argc == 3 && std::strcmp(argv[2], "--show") == 0;
    if (argc != 2 && !show && !(argc == 4 && std::strcmp(argv[2], "--script") == 0)) {
        std::fprintf(stderr, "usage: zplot configure PLUGIN FILE [--script ACTIONS | --show]\n");
        return 2;
    }
    const std::string plugin = argv[0], file = argv[1];
    const char* script_path = argc == 4 ? argv[3] : nullptr;

    std::unique_ptr<ScriptedDialogUser> user;
    if (show) {
        // The dialog's controls as the configuration opens it, then cancelled.
        std::vector<DialogAction> actions(2);
        actions[0].verb = "show";
        actions[1].verb = "cancel";
        actions[0].line = 1;
        actions[1].line = 2;
        user = std::make_unique<ScriptedDialogUser>(std::move(actions), stdout);
        script_path = "--show";
    } else if (script_path) {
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
        // A file that cannot be saved is said before the user makes choices.
        if (!show && !check_output_path(file, error)) {
            std::fprintf(stderr, "zplot: %s\n", error.c_str());
            return 1;
        }
        RealDialog real;
        if (user) {
            ZR_SetHeadlessUser(user.get());
        } else {
            ZR_SetShownObserver(note_shown, &real);
            ZR_SetDisplayLostObserver(note_display_lost, &real);
        }
        const bool ok = definition.CustomConfigure(nullptr);
        if (user) {
            ZR_SetHeadlessUser(nullptr);
        } else {
            ZR_SetShownObserver(nullptr, nullptr);
            ZR_SetDisplayLostObserver(nullptr, nullptr);
        }
        ZR_StopRealWindows();
        // The driver ends its dialog before it opens when it cannot fill it
        // (a media database it cannot find or use), after a message box; a
        // dialog whose display is lost ends as cancelled.
        if (!ok && !(user ? user->handed_a_dialog() : real.shown || real.display_lost)) {
            std::fprintf(stderr,
                         "zplot: the Custom Properties dialog did not open (the driver's message said why); "
                         "%s is unchanged\n",
                         file.c_str());
            return 1;
        }
        if (user && user->failed()) {
            std::fprintf(stderr, "zplot: %s: %s; %s is unchanged\n", script_path, user->error().c_str(), file.c_str());
            return 1;
        }
        if (user && user->unplayed())
            std::fprintf(stderr, "zplot: %s: %zu %s not played: the dialog had closed\n", script_path,
                         user->unplayed(), user->unplayed() == 1 ? "action was" : "actions were");
        if (!ok) {
            if (!show) std::printf("the dialog was cancelled: %s is unchanged\n", file.c_str());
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
