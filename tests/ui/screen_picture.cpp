#include "screen_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "png_row_writer.h"

namespace ui_test {

namespace {

bool in_use(int number) {
    const std::string n = std::to_string(number);
    return access(("/tmp/.X" + n + "-lock").c_str(), F_OK) == 0 || access(("/tmp/.X11-unix/X" + n).c_str(), F_OK) == 0;
}

// Reads the display number the server writes once it is ready; empty when it
// ended (the number was taken) or said nothing in time.
std::string ready_number(int fd, int seconds) {
    std::string number;
    char c;
    for (int waited = 0; waited < seconds * 10;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, 100);
        if (r == 0) {
            ++waited;
            continue;
        }
        if (r < 0 || read(fd, &c, 1) != 1) return {};
        if (c == '\n') return number;
        number += c;
    }
    return {};
}

}  // namespace

// A display number of its own: one no lock file or socket claims, tried in
// turn from a number of the process's own (so that test programs started
// together do not race for the same one); the server is waited for until a
// client can connect.
bool XServer::start(std::string& error) {
    const int first = 100 + int(getpid() % 400);
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int number = first + attempt;
        if (in_use(number)) continue;
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) {
            error = "no pipe";
            return false;
        }
        const std::string display = std::string(":").append(std::to_string(number)), fd = std::to_string(pipe_fds[1]);
        // No reset when the last client goes: the answer below is such a
        // client, and a server resetting refuses the test's own connection.
        const char* argv[] = {"Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset", nullptr};
        // The server goes when the test program goes, however it ends.
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            close(pipe_fds[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            execvp("Xvfb", const_cast<char**>(argv));
            _exit(127);
        }
        close(pipe_fds[1]);
        if (pid < 0) {
            close(pipe_fds[0]);
            error = "no process for Xvfb";
            return false;
        }
        std::string said = ready_number(pipe_fds[0], 20);
        close(pipe_fds[0]);
        int status = 0;
        if (said.empty()) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 127) break;  // no Xvfb at all
            continue;                                                      // taken meanwhile: the next one
        }
        pid_ = pid;
        display_ = display;
        for (int waited = 0; waited < 200; ++waited) {
            if (Display* d = XOpenDisplay(display_.c_str())) {
                XCloseDisplay(d);
                return true;
            }
            usleep(50 * 1000);
        }
        error = "Xvfb on " + display_ + " does not answer";
        return false;
    }
    error = "Xvfb could not be started (scripts/setup.sh installs it)";
    return false;
}

std::string shared_x_display(std::string& error) {
    static XServer server;
    static std::string failure;
    if (server.display().empty() && failure.empty()) {
        if (server.start(failure)) setenv("DISPLAY", server.display().c_str(), 1);
        else if (failure.empty()) failure = "no X server";
    }
    error = failure;
    return server.display();
}

XServer::~XServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

namespace {

int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

}  // namespace

Picture photograph(const RECT& area) {
    Picture p;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return p;
    int w = int(area.right - area.left), h = int(area.bottom - area.top);
    XImage* image = XGetImage(display, DefaultRootWindow(display), int(area.left), int(area.top), unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    if (image) {
        p.width = w;
        p.height = h;
        p.rgb.resize(size_t(w) * size_t(h));
        int rs = shift_of(image->red_mask), gs = shift_of(image->green_mask), bs = shift_of(image->blue_mask);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned long v = XGetPixel(image, x, y);
                uint32_t r = uint32_t((v & image->red_mask) >> rs), g = uint32_t((v & image->green_mask) >> gs),
                         b = uint32_t((v & image->blue_mask) >> bs);
                p.rgb[size_t(y) * size_t(w) + size_t(x)] = (r << 16) | (g << 8) | b;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return p;
}

bool click_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool ok = XTestFakeMotionEvent(display, -1, x, y, 0) && XTestFakeButtonEvent(display, 1, True, 0) &&
              XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

bool press_key(const char* name, const char* held, const char* on) {
    Display* display = XOpenDisplay(on);
    if (!display) return false;
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    KeyCode held_code = held ? XKeysymToKeycode(display, XStringToKeysym(held)) : 0;
    bool ok = code && (!held || held_code);
    if (ok && held) ok = XTestFakeKeyEvent(display, held_code, True, 0);
    ok = ok && XTestFakeKeyEvent(display, code, True, 0) && XTestFakeKeyEvent(display, code, False, 0);
    if (held_code) ok = XTestFakeKeyEvent(display, held_code, False, 0) && ok;
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

namespace {
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }
}  // namespace

std::vector<ShownWindow> shown_windows(const char* on) {
    std::vector<ShownWindow> shown;
    Display* display = XOpenDisplay(on);
    if (!display) return shown;
    // A window may go between the listing and the questions about it: the
    // error that answers them then is no reason to end the program.
    XErrorHandler before = XSetErrorHandler(ignore_x_errors);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) {
                XFetchName(display, children[i], &name);
                shown.push_back({name ? name : "", {a.x, a.y, a.x + a.width, a.y + a.height}});
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XSync(display, False);
    XSetErrorHandler(before);
    XCloseDisplay(display);
    return shown;
}

bool find_shown_window(const std::string& title, RECT* area, const char* on) {
    for (const ShownWindow& w : shown_windows(on))
        if (w.title == title) {
            *area = w.area;
            return true;
        }
    return false;
}

bool save_png(const Picture& p, const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    zr::PngRowWriter png;
    std::string error;
    bool ok = png.start(f, uint32_t(p.width), uint32_t(p.height), zr::PngFormat::Rgb, 0, error);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    for (int y = 0; ok && y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = p.at(x, y);
            row[size_t(x) * 3] = uint8_t(v >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(v >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(v);
        }
        ok = png.write_row(row.data(), error);
    }
    ok = ok && png.finish(error);
    return (std::fclose(f) == 0) && ok;
}

}  // namespace ui_test
