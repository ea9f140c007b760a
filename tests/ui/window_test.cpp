// The dialogs as real windows: an X server of the test's own (Xvfb), the
// Custom Properties and Media Detailed Settings dialogs shown through the
// plug-in, and the print-status window made as the device makes it. Each is
// photographed from the screen; every control of its template must be drawn
// where the template puts it and nothing anywhere else. The pictures stay in
// the build's test-artefacts/ui folder.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "real_window_fixture.h"
#include "scratch_folder.h"

// The X libraries keep caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libxcb.so\nleak:libXrender.so\n";
}

namespace ui_test {
namespace {

// ---------------------------------------------------------------------------
// The dialog templates as the resource module lays them out: identifier,
// kind, rectangle in dialog units, visible.

enum Kind { LABEL, RIGHT_LABEL, LINE, ICON, GROUP, BUTTON, CHECK, LIST, SLIDER_BAR };
struct Item {
    int id;
    Kind kind;
    int x, y, cx, cy;
    bool visible = true;
};

const Item kCustomProperties[] = {
    {1030, LABEL, 7, 9, 65, 8},     {1007, LIST, 76, 7, 143, 115},   {1037, BUTTON, 169, 25, 50, 14},
    {-1, LINE, 7, 44, 212, 1},      {1069, LABEL, 7, 52, 67, 8},     {141, LIST, 76, 50, 143, 82},
    {1070, LABEL, 7, 69, 66, 8},    {142, LIST, 76, 67, 143, 68},    {-1, LINE, 7, 85, 211, 1},
    {1068, LABEL, 7, 93, 67, 8},    {143, LIST, 76, 91, 143, 69},    {1058, LABEL, 7, 110, 65, 8},
    {1050, LIST, 76, 108, 143, 62}, {-1, LINE, 7, 126, 212, 1},      {1059, LABEL, 7, 135, 85, 8},
    {146, LABEL, 99, 135, 48, 8},   {148, ICON, 97, 147, 20, 20},    {147, RIGHT_LABEL, 169, 135, 48, 8},
    {149, ICON, 201, 147, 20, 20},  {-1, ICON, 157, 142, 20, 20},    {145, SLIDER_BAR, 113, 144, 90, 22},
    {1005, CHECK, 7, 172, 212, 10}, {-1, LINE, 7, 186, 211, 1},      {1, BUTTON, 7, 192, 50, 14},
    {2, BUTTON, 61, 192, 50, 14},   {136, BUTTON, 115, 192, 50, 14}, {1009, BUTTON, 169, 192, 50, 14},
};

const Item kMediaDetailedSettings[] = {
    {1056, GROUP, 7, 7, 268, 49},        {1047, LABEL, 19, 22, 114, 10},       {1008, LIST, 142, 19, 127, 100},
    {1048, LABEL, 19, 39, 114, 10},      {1060, LIST, 142, 35, 127, 100},      {1071, GROUP, 7, 61, 268, 33},
    {1072, LABEL, 19, 75, 114, 10},      {1061, LIST, 142, 73, 127, 100},      {1075, LABEL, 8, 103, 125, 10},
    {1053, LIST, 142, 101, 133, 100},    {1076, LINE, 7, 121, 268, 1},         {1021, CHECK, 31, 130, 150, 10, false},
    {1078, CHECK, 30, 147, 150, 10, false}, {1077, LINE, 7, 164, 268, 1},      {1, BUTTON, 106, 170, 50, 14},
    {2, BUTTON, 160, 170, 50, 14},       {1035, BUTTON, 214, 170, 60, 14},
};

// MS Sans Serif 9 as the platform lays it out: 6 x 13 pixels for 4 x 8
// dialog units; a closed drop-down list is 12 dialog units high.
constexpr int kBaseX = 6, kBaseY = 13;
int px_x(int du) { return (du * kBaseX * 2 + 4) / 8; }
int px_y(int du) { return (du * kBaseY * 2 + 8) / 16; }

RECT pixels(const Item& item) {
    RECT r{px_x(item.x), px_y(item.y), px_x(item.x) + px_x(item.cx), px_y(item.y) + px_y(item.cy)};
    if (item.kind == LIST) r.bottom = r.top + px_y(12);
    if (item.kind == ICON) {
        // An icon control takes the size of its icon.
        r.right = r.left + 32;
        r.bottom = r.top + 32;
    }
    return r;
}

constexpr uint32_t kFaceColour = 0xF0F0F0;

bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The share of an edge's pixels that are not the face colour.
double drawn_share(const Picture& p, int x0, int y0, int x1, int y1) {
    int total = 0, drawn = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
            ++total;
            drawn += p.at(x, y) != kFaceColour;
        }
    return total ? double(drawn) / total : 0;
}

template <size_t N>
void check_layout(const Picture& p, HWND dialog, const Item (&items)[N], int width_du, int height_du) {
    ASSERT_EQ(p.width, px_x(width_du));
    ASSERT_EQ(p.height, px_y(height_du));
    std::vector<HWND> children = ZR_ChildWindows(dialog);
    ASSERT_EQ(children.size(), N) << "every control of the template is made";
    std::vector<RECT> drawn_areas;
    for (size_t i = 0; i < N; ++i) {
        const Item& item = items[i];
        SCOPED_TRACE("control " + std::to_string(item.id) + " at " + std::to_string(item.x) + "," +
                     std::to_string(item.y));
        ZR_WindowState s;
        ASSERT_TRUE(ZR_GetWindowState(children[i], s));
        EXPECT_EQ(s.id, item.id);
        EXPECT_EQ(s.template_rect.left, item.x);
        EXPECT_EQ(s.template_rect.top, item.y);
        EXPECT_EQ(s.template_rect.right - s.template_rect.left, item.cx);
        EXPECT_EQ(s.template_rect.bottom - s.template_rect.top, item.cy);
        EXPECT_EQ(s.visible, item.visible);
        const RECT r = pixels(item);
        if (!item.visible) {
            EXPECT_EQ(drawn_share(p, int(r.left), int(r.top), int(r.right) - 1, int(r.bottom) - 1), 0.0)
                << "a hidden control is not drawn";
            continue;
        }
        drawn_areas.push_back(r);
        EXPECT_GT(drawn_share(p, int(r.left), int(r.top), int(r.right) - 1, int(r.bottom) - 1), 0.0)
            << "nothing drawn in its rectangle";
        const int l = int(r.left), t = int(r.top), rr = int(r.right) - 1, b = int(r.bottom) - 1;
        switch (item.kind) {
            case BUTTON:
            case LIST:
                EXPECT_GT(drawn_share(p, l, t, rr, t), 0.9) << "top edge";
                EXPECT_GT(drawn_share(p, l, b, rr, b), 0.9) << "bottom edge";
                EXPECT_GT(drawn_share(p, l, t, l, b), 0.9) << "left edge";
                EXPECT_GT(drawn_share(p, rr, t, rr, b), 0.9) << "right edge";
                EXPECT_EQ(drawn_share(p, l - 1, t, l - 1, b), 0.0) << "left of it";
                EXPECT_EQ(drawn_share(p, l, b + 1, rr, b + 1), 0.0) << "below it";
                break;
            case GROUP:
                EXPECT_GT(drawn_share(p, l, b, rr, b), 0.9) << "bottom edge";
                EXPECT_GT(drawn_share(p, l, t + kBaseY, l, b), 0.9) << "left edge";
                EXPECT_GT(drawn_share(p, rr, t + kBaseY, rr, b), 0.9) << "right edge";
                break;
            case LINE:
                EXPECT_GT(drawn_share(p, l, t, rr, t), 0.9) << "the line";
                break;
            case LABEL:
            case CHECK:
                // Its text (and box) starts at the left of its rectangle.
                EXPECT_GT(drawn_share(p, l, t, std::min(rr, l + 12), b), 0.0) << "left part";
                break;
            case RIGHT_LABEL:
                EXPECT_GT(drawn_share(p, std::max(l, rr - 12), t, rr, b), 0.0) << "right part";
                break;
            case ICON:
            case SLIDER_BAR:
                break;
        }
    }
    // Nothing outside the controls' rectangles.
    int stray = 0, first_x = -1, first_y = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (p.at(x, y) == kFaceColour) continue;
            bool covered = false;
            for (const RECT& r : drawn_areas) covered = covered || inside(r, x, y);
            if (!covered && stray++ == 0) {
                first_x = x;
                first_y = y;
            }
        }
    EXPECT_EQ(stray, 0) << "pixels drawn outside every control, the first at " << first_x << "," << first_y;
}

// ---------------------------------------------------------------------------

TEST_F(RealWindowTest, BothDialogsAreDrawnWhereTheirTemplatesPutEveryControl) {
    set_items({{u"DryPage", 8}, {u"PaperHeadEdge", 1}});
    Shots shots;
    shots.steps.push_back([](HWND dialog) {
        ZR_WindowState s;
        ZR_GetWindowState(dialog, s);
        EXPECT_EQ(s.template_id, 101);
        Picture p = photograph_window(dialog, "custom_properties_101.png");
        check_layout(p, dialog, kCustomProperties, 227, 213);
        // The detail dialog opens over it.
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, 1037)));
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, IDCANCEL)));
    });
    shots.steps.push_back([](HWND dialog) {
        ZR_WindowState s;
        ZR_GetWindowState(dialog, s);
        EXPECT_EQ(s.template_id, 152);
        Picture p = photograph_window(dialog, "media_detailed_settings_152.png");
        check_layout(p, dialog, kMediaDetailedSettings, 283, 205);
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, IDCANCEL)));
    });
    ZR_SetShownObserver(Shots::observe, &shots);
    EXPECT_FALSE(definition->CustomConfigure(nullptr));
    EXPECT_EQ(shots.next, 2u) << "both dialogs were shown";
}

// A person's clicks and keys on the real window reach the dialog: the pale
// colour check, the brightness slider's right end, then Enter for OK.
TEST_F(RealWindowTest, ClicksAndKeysReachTheDialog) {
    Shots shots;
    shots.steps.push_back([](HWND dialog) {
        RECT area;
        ASSERT_TRUE(ZR_RealWindowArea(dialog, &area));
        // Check box 1005 at (7, 172) units: its box is at its left, half its 10 units down.
        EXPECT_TRUE(click_at(int(area.left) + px_x(7) + 5, int(area.top) + px_y(172) + px_y(5)));
        // Trackbar 145 at (113, 144), 90 x 22 units: its right end is position 4.
        EXPECT_TRUE(click_at(int(area.left) + px_x(113 + 90) - 10, int(area.top) + px_y(144) + px_y(11)));
        EXPECT_TRUE(press_key("Return"));
    });
    ZR_SetShownObserver(Shots::observe, &shots);
    EXPECT_TRUE(definition->CustomConfigure(nullptr));
    EXPECT_EQ(item(u"StrongCAD"), 1);
    EXPECT_EQ(item(u"BrightCAD"), 4);
}

// Enter with the keyboard focus on Cancel presses Cancel: the changes made
// (the pale colour check, from the keyboard: Alt and its marked letter) are
// not kept.
TEST_F(RealWindowTest, EnterOnCancelCancels) {
    Shots shots;
    shots.steps.push_back([](HWND dialog) {
        // Handled as they come: the state is read after each.
        auto state_after = [&](int id, auto condition) {
            ZR_WindowState s;
            for (int i = 0; i < 50; ++i) {
                ZR_FlushRealWindows();
                if (ZR_GetWindowState(GetDlgItem(dialog, id), s) && condition(s)) return true;
                usleep(20 * 1000);
            }
            return false;
        };
        EXPECT_TRUE(press_key("a", "Alt_L"));
        EXPECT_TRUE(state_after(1005, [](const ZR_WindowState& s) { return s.check == BST_CHECKED && s.focused; }));
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(press_key("Tab"));  // OK, Cancel, Defaults
        EXPECT_TRUE(state_after(136, [](const ZR_WindowState& s) { return s.focused; }));
        EXPECT_TRUE(press_key("Tab", "Shift_L"));
        EXPECT_TRUE(state_after(IDCANCEL, [](const ZR_WindowState& s) { return s.focused; }));
        Picture p = photograph_window(dialog, "custom_properties_101_focus_on_cancel.png");
        EXPECT_TRUE(press_key("Return"));
    });
    ZR_SetShownObserver(Shots::observe, &shots);
    EXPECT_FALSE(definition->CustomConfigure(nullptr)) << "Enter pressed Cancel";
    EXPECT_EQ(shots.next, 1u);
    EXPECT_EQ(item(u"StrongCAD"), 0);
}

// The print-status window as the device makes it and drives it: the
// plug-in's own functions open it from template 112 of the resource module
// with the plug-in's dialog procedure, which makes the three bars, and step
// the bars as a job's rows and sending do.
template <class F>
F* plugin_function(HMODULE module, const char* name) {
    auto f = reinterpret_cast<F*>(GetProcAddress(module, name));
    if (!f) ADD_FAILURE() << "the plug-in has no " << name;
    return f;
}

TEST_F(RealWindowTest, PrintStatusWindowShowsItsBars) {
    auto open = plugin_function<void(int)>(module, "_Z24open_print_status_windowi");
    auto step_row = plugin_function<void()>(module, "_Z21step_image_processingv");
    auto start_sending = plugin_function<void(int64_t, int)>(module, "_Z13start_sendingli");
    auto start_copy = plugin_function<void(int64_t)>(module, "_Z10start_copyl");
    auto step_sending = plugin_function<void()>(module, "_Z12step_sendingv");
    auto close = plugin_function<void()>(module, "_Z25close_print_status_windowv");
    ASSERT_TRUE(open && step_row && start_sending && start_copy && step_sending && close);
    // A page of 400 rows, a quarter done; three steps of a copy of two:
    // the pages bar half full, the current-page bar full.
    open(400);
    for (int k = 0; k < 100; ++k) step_row();
    start_sending(3, 2);
    start_copy(3);
    for (int k = 0; k < 3; ++k) step_sending();
    const int steps[3][2] = {{400, 100}, {6, 3}, {3, 3}};

    HWND window = nullptr;
    for (HWND top : ZR_TopLevelWindows()) {
        ZR_WindowState s;
        if (ZR_GetWindowState(top, s) && s.template_id == 112) window = top;
    }
    ASSERT_NE(window, nullptr);
    std::vector<HWND> children = ZR_ChildWindows(window);
    ASSERT_EQ(children.size(), 6u);
    ZR_FlushRealWindows();
    ZR_WindowState s;
    ZR_GetWindowState(window, s);
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(s.topmost);
    EXPECT_EQ(utf8(s.text), "Tavrin Print Status");
    Picture p = photograph_window(window, "print_status_112.png");
    ASSERT_EQ(p.width, px_x(320));
    ASSERT_EQ(p.height, px_y(65));
    // 320 x 65 units are 480 x 106 pixels: the 450 pixels of the bars from
    // x 15 leave 15 on either side, and the last bar ends 11 above the bottom.
    EXPECT_EQ(p.width, 480);
    EXPECT_EQ(p.height, 106);
    const int labels[3] = {3, 22, 41};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The label at (10, y) dialog units, 100 x 8, ends above its bar.
        ZR_WindowState label;
        ASSERT_TRUE(ZR_GetWindowState(children[size_t(i)], label));
        const int y = 20 + 30 * i, filled = (448 * steps[i][1]) / steps[i][0];
        EXPECT_EQ(label.rect.top, px_y(labels[i]));
        EXPECT_LE(label.rect.bottom, y) << "the label overlaps its bar";
        EXPECT_GT(drawn_share(p, px_x(10), px_y(labels[i]), px_x(10) + 12, px_y(labels[i]) + px_y(8) - 1), 0.0);
        // The bar in pixels: frame on its rectangle, filled to its share.
        EXPECT_GT(drawn_share(p, 15, y, 464, y), 0.9) << "top edge";
        EXPECT_GT(drawn_share(p, 15, y, 15, y + 14), 0.9) << "left edge";
        EXPECT_EQ(drawn_share(p, 15, y + 15, 464, y + 15), 0.0) << "below it";
        EXPECT_EQ(drawn_share(p, 0, y, 14, y + 14), 0.0) << "left margin";
        EXPECT_EQ(drawn_share(p, 465, y, 479, y + 14), 0.0) << "right margin";
        const uint32_t fill = p.at(16, y + 7), empty = p.at(463, y + 7);
        if (filled < 448) { EXPECT_NE(fill, empty); }
        EXPECT_EQ(p.at(16 + filled - 1, y + 7), fill) << "filled up to " << filled;
        if (filled < 448) { EXPECT_EQ(p.at(16 + filled, y + 7), empty) << "and no further"; }
    }
    close();
    EXPECT_FALSE(IsWindow(window));
    for (HWND child : children) EXPECT_FALSE(IsWindow(child));
}

// A message box in a real window: the icon its style asks for, the
// platform's button texts, the first button the default; Enter, or Tab to
// the next button and Enter, answers.
TEST_F(RealWindowTest, MessageBoxesShowTheirStylesIconAndButtons) {
    struct Case {
        UINT type;
        const char* keys[3];
        int answer;
        uint32_t icon_colour;  // in the icon, below left of its mark
    };
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, {"Return"}, IDOK, 0xE81123},
        {MB_OKCANCEL | MB_ICONWARNING, {"Tab", "Return"}, IDCANCEL, 0xFCC800},
        {MB_YESNO | MB_ICONQUESTION, {"Tab", "Return"}, IDNO, 0x0066CC},
        {MB_YESNO | MB_ICONINFORMATION, {"Return"}, IDYES, 0x0066CC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::thread user([&] {
            RECT area{};
            for (int i = 0; i < 500 && !find_shown_window("Box test", &area); ++i) usleep(10 * 1000);
            usleep(100 * 1000);
            Picture p = photograph(area);
            if (c.type == (MB_OK | MB_ICONERROR)) save_png(p, artefact("message_box_error.png"));
            if (p.width > 30 && p.height > 30) {
                EXPECT_EQ(p.at(12 + 7, 12 + 22), c.icon_colour);
            } else {
                ADD_FAILURE() << "no box on the screen";
            }
            for (const char* key : c.keys)
                if (key) press_key(key);
        });
        EXPECT_EQ(MessageBoxW(nullptr, u"Something to say.", u"Box test", c.type), c.answer);
        user.join();
    }
}

// zplot plot on a display shows the driver's print-status window while the
// job runs, with its bars moving: an A2 test sheet at 600 dots per inch, so
// that even on many cores the window stays up for many looks (an A4 sheet
// can be done before the window is seen).
TEST_F(RealWindowTest, PlotShowsThePrintStatusWindowWhileTheJobRuns) {
    const fs::path zplot = binary_dir() / "bin" / "zplot";
    const ScratchFolder dir{"zr_plot_status_"};
    const std::string config = (dir / "plot.cfg").string(), job = (dir / "job.prn").string();
    const std::string make_config = std::string("'").append(zplot.string()) + "' config e '" + config +
                                    "' model=LX2310 'media_size=ISO_A2_(420.00_x_594.00_MM)' resolution=1 "
                                    "custom.VrixID=257 >/dev/null";
    ASSERT_EQ(std::system(make_config.c_str()), 0);
    RECT area{};
    ASSERT_FALSE(find_shown_window("Tavrin Print Status", &area)) << "a status window before the plot";
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(zplot.c_str(), "zplot", "plot", "e", "--config", config.c_str(), "--to", job.c_str(), "--test-sheet",
              nullptr);
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Photographed once it has been up a moment; the job then runs to its end.
    int seen = 0, status = 0;
    Picture p;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (find_shown_window("Tavrin Print Status", &area) && ++seen == 10) {
            p = photograph(area);
            EXPECT_TRUE(save_png(p, artefact("print_status_during_plot.png")));
        }
        usleep(10 * 1000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the job was sent";
    ASSERT_GE(seen, 10) << "the print-status window was not shown while the job ran";
    EXPECT_EQ(p.width, 480);
    EXPECT_EQ(p.height, 106);
    // The three bars' frames where the window's procedure puts them.
    for (int y : {20, 50, 80}) EXPECT_GT(drawn_share(p, 15, y, 464, y), 0.9) << "bar at " << y;
    EXPECT_FALSE(find_shown_window("Tavrin Print Status", &area)) << "the window went with the job";
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// zplot configure whose X server ends while the Custom Properties dialog is
// open (alone, with a list open, under Media Detailed Settings): the dialog
// ends as cancelled, the file is kept, and zplot says the display was lost.
TEST(DisplayLost, ConfigureEndsAsACancelledDialog) {
    struct Case {
        const char* what;
        const char* key;
        const char* held;
        size_t windows;  // shown once the key has done its work
    };
    const Case cases[] = {
        {"the dialog alone", nullptr, nullptr, 1},
        {"a list open", "F4", nullptr, 2},
        {"Media Detailed Settings over it", "s", "Alt_L", 2},
    };
    const fs::path zplot = binary_dir() / "bin" / "zplot";
    const fs::path dir = fs::path(testing::TempDir()) / "zr_configure_display_lost";
    fs::create_directories(dir);
    const fs::path config = dir / "plot.cfg", out = dir / "out.txt", err = dir / "err.txt";
    const std::string make_config =
        std::string("'").append(zplot.string()) + "' config e '" + config.string() + "' model=LX2310 >/dev/null";
    ASSERT_EQ(std::system(make_config.c_str()), 0);
    const std::string before = file_text(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto server = std::make_unique<XServer>();
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        const std::string display = server->display();
        pid_t child = fork();
        if (child == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            execl(zplot.c_str(), "zplot", "configure", "e", config.c_str(), nullptr);
            _exit(127);
        }
        ASSERT_GT(child, 0);
        // Looked for often: the server may end while the dialog is first drawn.
        RECT area{};
        for (int i = 0; i < 30000 && !find_shown_window("Custom Properties", &area, display.c_str()); ++i)
            usleep(1000);
        if (c.key) {
            EXPECT_TRUE(press_key(c.key, c.held, display.c_str()));
        }
        for (int i = 0; i < 500 && shown_windows(display.c_str()).size() < c.windows; ++i) usleep(10 * 1000);
        EXPECT_EQ(shown_windows(display.c_str()).size(), c.windows) << "the windows before the server ends";
        server.reset();
        int status = 0;
        for (int i = 0; i < 3000 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10 * 1000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            ADD_FAILURE() << "zplot configure still runs 30 s after its display went";
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << file_text(err);
        EXPECT_NE(file_text(out).find("the dialog was cancelled: " + config.string() + " is unchanged"),
                  std::string::npos)
            << file_text(out);
        EXPECT_NE(file_text(err).find("zplot: the display " + display + " was lost (the connection to it broke)"),
                  std::string::npos)
            << file_text(err);
        EXPECT_EQ(file_text(config), before);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ui_test
