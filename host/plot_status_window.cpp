#include "plot_status_window.h"

#include <windows.h>
#include <zr_real_windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render.h"

// The X and font libraries keep caches for the life of the process; a leak
// check at exit (sanitizer builds) leaves them out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libxcb.so\nleak:libXrender.so\n";
}

int plot_with_status_window(int argc, char** argv) {
    std::vector<char*> rest;
    bool wanted = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-window") == 0) wanted = false;
        else rest.push_back(argv[i]);
    }
    bool shown = false;
    const char* display = std::getenv("DISPLAY");
    if (wanted && display && *display) {
        shown = ZR_UseRealWindows();
        if (shown) ZR_SetMessageSink(nullptr, nullptr);
        else std::fprintf(stderr, "zplot: cannot open display %s: the job's progress shows on the terminal\n", display);
    }
    rest.push_back(nullptr);
    const int result = plot_command(int(rest.size()) - 1, rest.data());
    if (shown) ZR_StopRealWindows();
    return result;
}
