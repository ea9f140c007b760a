// What the shell tests ask of an X display ($DISPLAY), from the outside:
//   screen_check windows             the shown top-level windows, one a line:
//                                    X Y WIDTH HEIGHT TITLE
//   screen_check photo FILE          the whole screen, as PNG
//   screen_check cover X Y W H MS    a window of pure magenta over the area for
//                                    MS milliseconds, then gone: what was
//                                    under it must draw itself again
//   screen_check count X Y W H RGB   how many pixels of the area are of the
//                                    colour RGB (six hex digits)
// Exit status 1 when the display cannot be used, 2 for bad arguments.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen_picture.h"

// The X libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libX11.so\nleak:libxcb.so\n"; }

namespace {

int usage() {
    std::fprintf(stderr, "usage: screen_check windows | photo FILE | cover X Y W H MS | count X Y W H RRGGBB\n");
    return 2;
}

bool read_area(char** argv, RECT& area) {
    int v[4];
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (!*argv[i] || *end || n < 0 || n > 100000) return false;
        v[i] = int(n);
    }
    area = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    return v[2] > 0 && v[3] > 0;
}

RECT whole_screen() {
    RECT area{0, 0, 0, 0};
    if (Display* display = XOpenDisplay(nullptr)) {
        area.right = DisplayWidth(display, DefaultScreen(display));
        area.bottom = DisplayHeight(display, DefaultScreen(display));
        XCloseDisplay(display);
    }
    return area;
}

// A window the window manager leaves alone, shown over the area and taken
// away after `ms`.
bool cover(const RECT& area, int ms) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xFF00FF;
    const Window w = XCreateWindow(display, DefaultRootWindow(display), int(area.left), int(area.top),
                                   unsigned(area.right - area.left), unsigned(area.bottom - area.top), 0, 24,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display, w);
    XSync(display, False);
    usleep(useconds_t(ms) * 1000);
    XDestroyWindow(display, w);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string what = argv[1];
    if (what == "windows" && argc == 2) {
        if (RECT screen = whole_screen(); screen.right == 0) return 1;
        for (const ui_test::ShownWindow& w : ui_test::shown_windows())
            std::printf("%ld %ld %ld %ld %s\n", long(w.area.left), long(w.area.top), long(w.area.right - w.area.left),
                        long(w.area.bottom - w.area.top), w.title.c_str());
        return 0;
    }
    if (what == "photo" && argc == 3) {
        const RECT screen = whole_screen();
        if (screen.right == 0) return 1;
        const ui_test::Picture picture = ui_test::photograph(screen);
        return picture.width > 0 && ui_test::save_png(picture, argv[2]) ? 0 : 1;
    }
    RECT area;
    if (what == "cover" && argc == 7 && read_area(argv + 2, area)) {
        const int ms = std::atoi(argv[6]);
        return ms > 0 && cover(area, ms) ? 0 : 1;
    }
    if (what == "count" && argc == 7 && read_area(argv + 2, area)) {
        char* end = nullptr;
        const unsigned long colour = std::strtoul(argv[6], &end, 16);
        if (std::strlen(argv[6]) != 6 || *end) return usage();
        const ui_test::Picture picture = ui_test::photograph(area);
        if (picture.width == 0) return 1;
        long count = 0;
        for (uint32_t pixel : picture.rgb) count += pixel == colour;
        std::printf("%ld\n", count);
        return 0;
    }
    return usage();
}
