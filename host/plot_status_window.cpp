#include "plot_status_window.h"

#include <windows.h>
#include <zr_real_windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "render.h"
#include "terminal_progress.h"

// The X and font libraries keep caches for the life of the process; a leak
// check at exit (sanitizer builds) leaves them out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libxcb.so\nleak:libXrender.so\nleak:libXext.so\n";
}

namespace {

// The display lost while the job runs: the job goes on, its bars on the
// terminal from now on.
void go_on_without_the_window(void* progress, const char* what) {
    std::fprintf(stderr, "zplot: %s: the job goes on, its progress shows on the terminal\n", what);
    static_cast<std::optional<TerminalProgress>*>(progress)->emplace();
}

}  // namespace

int plot_with_status_window(int argc, char** argv) {
    std::vector<char*> rest;
    bool wanted = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-window") == 0) wanted = false;
        else rest.push_back(argv[i]);
    }
    bool shown = false;
    std::optional<TerminalProgress> progress_after_the_display;
    const char* display = std::getenv("DISPLAY");
    if (wanted && display && *display) {
        std::string failure;
        shown = ZR_UseRealWindows(&failure);
        if (shown) {
            ZR_SetMessageSink(nullptr, nullptr);
            ZR_SetDisplayLostObserver(go_on_without_the_window, &progress_after_the_display);
        } else {
            if (!failure.empty()) failure = " (" + failure + ")";
            std::fprintf(stderr, "zplot: cannot open display %s%s: the job's progress shows on the terminal\n", display,
                         failure.c_str());
        }
    }
    rest.push_back(nullptr);
    const int result = plot_command(int(rest.size()) - 1, rest.data());
    if (shown) {
        ZR_SetDisplayLostObserver(nullptr, nullptr);
        ZR_StopRealWindows();
    }
    return result;
}
