#include "screen_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <png.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace ui_test {

bool XServer::start(std::string& error) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        error = "no pipe";
        return false;
    }
    // -displayfd: the server takes a free display number and writes it there.
    std::string fd = std::to_string(pipe_fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                          nullptr};
    // The server goes when the test program goes, however it ends.
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        close(pipe_fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        execvp("Xvfb", const_cast<char**>(argv));
        _exit(127);
    }
    close(pipe_fds[1]);
    if (pid_ < 0) {
        close(pipe_fds[0]);
        pid_ = 0;
        error = "no process for Xvfb";
        return false;
    }
    std::string number;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    if (number.empty()) {
        error = "Xvfb could not be started (scripts/setup.sh installs it)";
        return false;
    }
    display_ = ":" + number;
    return true;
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

bool press_key(const char* name) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    bool ok = code && XTestFakeKeyEvent(display, code, True, 0) && XTestFakeKeyEvent(display, code, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
    return ok;
}

bool save_png(const Picture& p, const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte> row(size_t(p.width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint32_t v = p.at(x, y);
            row[size_t(x) * 3] = png_byte(v >> 16);
            row[size_t(x) * 3 + 1] = png_byte(v >> 8);
            row[size_t(x) * 3 + 2] = png_byte(v);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace ui_test
