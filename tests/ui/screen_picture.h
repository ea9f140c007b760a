// What the real-window test needs of the X display: its own X server, and
// the screen's pixels of an area, saved as PNG.
#pragma once
#include <windows.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ui_test {

// An Xvfb server of the test's own on a free display number, answering
// clients once start() succeeds, stopped with the object.
class XServer {
public:
    XServer() = default;
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer();
    bool start(std::string& error);
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// The one X server of the test program, started by the first call and kept
// for the life of the process (the windows' display connection stays open
// that long); $DISPLAY names it. Empty, with the reason, when it could not
// be started.
std::string shared_x_display(std::string& error);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// The screen's pixels of an area (of the display in $DISPLAY).
Picture photograph(const RECT& area);

// A person's input through the X server: a left click at a point of the
// screen, a key by its X name ("Return", "Escape", "F1"), pressed while
// another one is held ("Shift_L", "Alt_L") when given; on the display
// named `on` when given, else $DISPLAY's.
bool click_at(int x, int y);
bool press_key(const char* name, const char* held = nullptr, const char* on = nullptr);
// The shown top-level windows of the screen (of the display named `on` when
// given), their titles (WM_NAME, empty for none) and where they are.
struct ShownWindow {
    std::string title;
    RECT area;
};
std::vector<ShownWindow> shown_windows(const char* on = nullptr);
// Where a shown top-level window with this title is on the screen; false
// when there is none.
bool find_shown_window(const std::string& title, RECT* area, const char* on = nullptr);
bool save_png(const Picture& picture, const std::filesystem::path& path);

}  // namespace ui_test
