// A desktop on an X display ($DISPLAY) for zplot's window tests, one command
// at a time:
//   slow_desktop manage SECONDS LIFETIME   a window manager that maps each new
//                                          window SECONDS after it was asked to,
//                                          saying "asked TITLE" and "mapped TITLE";
//                                          it ends after LIFETIME seconds
//   slow_desktop wait TITLE SECONDS        until a window of this title is shown,
//                                          drawn and has the keyboard
//   slow_desktop keys KEY...               a person's keys (X names; "Alt_L+s"
//                                          holds the first while pressing the second)
//   slow_desktop photograph TITLE FILE     the window's pixels on the screen, as PNG
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "png_row_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::string title_of(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

// Redirects the mapping of the root's children to itself; maps each one
// `delay` after its request, and passes its other requests on at once.
bool g_refused = false;

int manage(Display* display, double delay, double lifetime) {
    XSetErrorHandler([](Display*, XErrorEvent* e) {
        g_refused = g_refused || e->error_code == BadAccess;
        return 0;
    });
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (g_refused) {
        std::fprintf(stderr, "slow_desktop: another window manager runs\n");
        return 1;
    }
    XSetErrorHandler(ignore_x_errors);
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(lifetime));
    const auto wait = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    std::multimap<Clock::time_point, Window> due;
    std::printf("managing\n");
    std::fflush(stdout);
    while (Clock::now() < end) {
        while (!due.empty() && due.begin()->first <= Clock::now()) {
            const Window window = due.begin()->second;
            due.erase(due.begin());
            std::printf("mapped %s\n", title_of(display, window).c_str());
            XMapWindow(display, window);
            XSync(display, False);
        }
        std::fflush(stdout);
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == MapRequest) {
                std::printf("asked %s\n", title_of(display, e.xmaprequest.window).c_str());
                due.emplace(Clock::now() + wait, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                XWindowChanges changes{};
                changes.x = e.xconfigurerequest.x;
                changes.y = e.xconfigurerequest.y;
                changes.width = e.xconfigurerequest.width;
                changes.height = e.xconfigurerequest.height;
                changes.border_width = e.xconfigurerequest.border_width;
                changes.sibling = e.xconfigurerequest.above;
                changes.stack_mode = e.xconfigurerequest.detail;
                XConfigureWindow(display, e.xconfigurerequest.window, unsigned(e.xconfigurerequest.value_mask),
                                 &changes);
            }
        }
        std::fflush(stdout);
        const int fd = ConnectionNumber(display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval step{0, 50 * 1000};
        select(fd + 1, &readable, nullptr, nullptr, &step);
    }
    return 0;
}

// The shown top-level window of this title; 0 when there is none.
Window find_window(Display* display, const std::string& title, XWindowAttributes* found) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window seen = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !seen; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                title_of(display, children[i]) == title) {
                *found = a;
                seen = children[i];
            }
        }
        if (children) XFree(children);
    }
    return seen;
}

bool has_keyboard(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return window && focus == window;
}

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// The window's pixels on the screen as rows of red, green and blue; empty
// when it is not shown.
std::vector<uint8_t> pixels_of(Display* display, const XWindowAttributes& a) {
    std::vector<uint8_t> rgb;
    XImage* image = XGetImage(display, DefaultRootWindow(display), a.x, a.y, unsigned(a.width), unsigned(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return rgb;
    const int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
    rgb.resize(size_t(a.width) * size_t(a.height) * 3);
    uint8_t* out = rgb.data();
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long v = XGetPixel(image, x, y);
            *out++ = uint8_t((v & image->red_mask) >> rs);
            *out++ = uint8_t((v & image->green_mask) >> gs);
            *out++ = uint8_t((v & image->blue_mask) >> bs);
        }
    XDestroyImage(image);
    return rgb;
}

// Shown and drawn: a window not yet drawn is one colour (the server's
// background).
bool drawn(const std::vector<uint8_t>& rgb) {
    for (size_t i = 3; i < rgb.size(); ++i)
        if (rgb[i] != rgb[i % 3]) return true;
    return false;
}

int wait_for(Display* display, const std::string& title, double seconds) {
    XSetErrorHandler(ignore_x_errors);
    const auto began = Clock::now();
    XWindowAttributes a;
    for (;;) {
        const Window window = find_window(display, title, &a);
        if (window && drawn(pixels_of(display, a)) && has_keyboard(display, window)) break;
        if (std::chrono::duration<double>(Clock::now() - began).count() > seconds) {
            std::fprintf(stderr, "slow_desktop: no window \"%s\" drawn with the keyboard within %g s\n", title.c_str(),
                         seconds);
            return 1;
        }
        usleep(50 * 1000);
    }
    return 0;
}

int keys(Display* display, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::string name = names[i], held;
        const size_t plus = name.find('+');
        if (plus != std::string::npos) {
            held = name.substr(0, plus);
            name = name.substr(plus + 1);
        }
        const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name.c_str()));
        const KeyCode held_code = held.empty() ? 0 : XKeysymToKeycode(display, XStringToKeysym(held.c_str()));
        if (!code || (!held.empty() && !held_code)) {
            std::fprintf(stderr, "slow_desktop: no key %s\n", names[i]);
            return 1;
        }
        if (held_code) XTestFakeKeyEvent(display, held_code, True, 0);
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        if (held_code) XTestFakeKeyEvent(display, held_code, False, 0);
        XSync(display, False);
        usleep(300 * 1000);
    }
    return 0;
}

int photograph(Display* display, const std::string& title, const char* file) {
    XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a;
    if (!find_window(display, title, &a)) {
        std::fprintf(stderr, "slow_desktop: no window \"%s\" shown\n", title.c_str());
        return 1;
    }
    const std::vector<uint8_t> rgb = pixels_of(display, a);
    std::FILE* out = rgb.empty() ? nullptr : std::fopen(file, "wb");
    if (!out) {
        std::fprintf(stderr, "slow_desktop: no picture of \"%s\" in %s\n", title.c_str(), file);
        return 1;
    }
    zr::PngRowWriter png;
    std::string error;
    bool ok = png.start(out, uint32_t(a.width), uint32_t(a.height), zr::PngFormat::Rgb, 0, error);
    for (int y = 0; ok && y < a.height; ++y) ok = png.write_row(rgb.data() + size_t(y) * size_t(a.width) * 3, error);
    ok = ok && png.finish(error);
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "slow_desktop: %s: %s\n", file, error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "slow_desktop: cannot open display\n");
        return 1;
    }
    int status = 2;
    if (command == "manage" && argc == 4) status = manage(display, std::atof(argv[2]), std::atof(argv[3]));
    else if (command == "wait" && argc == 4) status = wait_for(display, argv[2], std::atof(argv[3]));
    else if (command == "keys" && argc > 2) status = keys(display, argc - 2, argv + 2);
    else if (command == "photograph" && argc == 4) status = photograph(display, argv[2], argv[3]);
    else std::fprintf(stderr, "usage: slow_desktop manage|wait|keys|photograph ...\n");
    XCloseDisplay(display);
    return status;
}
