// The real-window back end: one FLTK window per top-level window of the
// model, drawn from the model's state; mouse and keys become the model's
// user input; modal dialogs run the FLTK event loop until they end.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <zr_real_windows.h>
#include <zr_windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "drawing.h"

namespace zr_real {
namespace {

ZR_ShownObserver g_observer = nullptr;
void* g_observer_context = nullptr;
int g_modal_depth = 0;

bool state_of(HWND window, ZR_WindowState& s) { return window && ZR_GetWindowState(window, s); }

HWND top_level_of(HWND window) {
    ZR_WindowState s;
    while (state_of(window, s) && s.kind != ZR_WindowKind::Dialog) window = GetParent(window);
    return window;
}

class DialogWindow : public Fl_Double_Window {
public:
    DialogWindow(HWND window, int x, int y, int w, int h) : Fl_Double_Window(x, y, w, h), window_(window) {
        callback(close_box);
        end();
    }
    void forget() { window_ = nullptr; }
    HWND model() const { return window_; }
    void set_title(const std::u16string& title) {
        title_ = ZR_ToUtf8(title);
        label(title_.c_str());
    }

    void draw() override {
        draw_face(w(), h());
        if (!window_) return;
        // The first control of a template is on top: drawn last.
        std::vector<HWND> children = ZR_ChildWindows(window_);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            ZR_WindowState s;
            if (state_of(*it, s)) draw_control(s, *it == pressed_ && pressed_inside_);
        }
    }

    int handle(int event) override {
        if (!window_) return Fl_Double_Window::handle(event);
        switch (event) {
            case FL_PUSH: return push(Fl::event_x(), Fl::event_y());
            case FL_DRAG: return drag(Fl::event_x(), Fl::event_y());
            case FL_RELEASE: return release(Fl::event_x(), Fl::event_y());
            case FL_FOCUS:
            case FL_UNFOCUS: return 1;
            case FL_KEYBOARD:
            case FL_SHORTCUT: return key(Fl::event_key());
        }
        return Fl_Double_Window::handle(event);
    }

private:
    static void close_box(Fl_Widget* widget, void*) {
        auto w = static_cast<DialogWindow*>(widget);
        // Escape comes here too; the model sends what Windows sends for each.
        if (w->window_) {
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) ZR_UserKey(w->window_, VK_ESCAPE);
            else ZR_UserClose(w->window_);
        }
    }

    HWND control_at(int x, int y, ZR_WindowState& found) {
        for (HWND child : ZR_ChildWindows(window_)) {
            ZR_WindowState s;
            if (!state_of(child, s) || !s.visible) continue;
            if (s.kind == ZR_WindowKind::Label || s.kind == ZR_WindowKind::Line || s.kind == ZR_WindowKind::Icon ||
                s.kind == ZR_WindowKind::GroupBox || s.kind == ZR_WindowKind::ProgressBar)
                continue;
            if (x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom) {
                found = s;
                return child;
            }
        }
        return nullptr;
    }

    int push(int x, int y) {
        ZR_WindowState s;
        HWND control = control_at(x, y, s);
        if (!control || !s.enabled) return 1;
        switch (s.kind) {
            case ZR_WindowKind::PushButton:
            case ZR_WindowKind::CheckBox:
                pressed_ = control;
                pressed_inside_ = true;
                redraw();
                break;
            case ZR_WindowKind::ComboBox:
                open_list(control, s);
                break;
            case ZR_WindowKind::Trackbar:
                sliding_ = control;
                ZR_UserSlide(control, trackbar_position_at(s, x));
                break;
            default:
                break;
        }
        return 1;
    }

    int drag(int x, int y) {
        ZR_WindowState s;
        if (sliding_ && state_of(sliding_, s)) {
            int position = trackbar_position_at(s, x);
            if (position != s.position) ZR_UserSlide(sliding_, position);
        } else if (pressed_ && state_of(pressed_, s)) {
            bool inside = x >= s.rect.left && x < s.rect.right && y >= s.rect.top && y < s.rect.bottom;
            if (inside != pressed_inside_) {
                pressed_inside_ = inside;
                redraw();
            }
        }
        return 1;
    }

    int release(int, int) {
        HWND clicked = pressed_inside_ ? pressed_ : nullptr;
        pressed_ = nullptr;
        pressed_inside_ = false;
        sliding_ = nullptr;
        redraw();
        if (clicked) ZR_UserClick(clicked);
        return 1;
    }

    void open_list(HWND control, const ZR_WindowState& s) {
        if (s.items.empty()) return;
        // Menu labels treat '&' and '@' as marks: doubled, they show as themselves.
        std::vector<std::string> labels;
        for (const auto& item : s.items) {
            std::string text = ZR_ToUtf8(item), escaped;
            for (char c : text) {
                if (c == '&' || c == '@') escaped += c;
                escaped += c;
            }
            labels.push_back(escaped);
        }
        std::vector<Fl_Menu_Item> menu(labels.size() + 1);
        for (size_t i = 0; i < labels.size(); ++i) {
            menu[i] = Fl_Menu_Item();
            menu[i].label(labels[i].c_str());
            menu[i].labelsize(12);
        }
        menu.back() = Fl_Menu_Item();
        const Fl_Menu_Item* current =
            s.selection >= 0 && size_t(s.selection) < labels.size() ? &menu[size_t(s.selection)] : nullptr;
        const Fl_Menu_Item* picked = menu[0].pulldown(int(s.rect.left), int(s.rect.top), int(s.rect.right - s.rect.left),
                                                      int(s.rect.bottom - s.rect.top), current);
        if (picked) ZR_UserSelect(control, int(picked - menu.data()));
    }

    int key(int k) {
        UINT vk = k == FL_F + 1 ? VK_F1
                  : k == FL_Enter || k == FL_KP_Enter ? VK_RETURN
                  : k == FL_Escape ? VK_ESCAPE
                  : k == FL_Tab ? VK_TAB
                  : k == FL_Left ? VK_LEFT
                  : k == FL_Right ? VK_RIGHT
                  : 0;
        if (!vk) return 0;
        ZR_UserKey(window_, vk);
        return 1;
    }

    HWND window_;
    std::string title_;
    HWND pressed_ = nullptr;
    bool pressed_inside_ = false;
    HWND sliding_ = nullptr;
};

// Keeps a window above all others through the window manager.
void keep_on_top(Fl_Window* w, bool topmost) {
    if (!w->shown() || !fl_display) return;
    Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
    Atom above = XInternAtom(fl_display, "_NET_WM_STATE_ABOVE", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = fl_xid(w);
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = topmost ? 1 : 0;
    e.xclient.data.l[1] = long(above);
    e.xclient.data.l[3] = 1;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

int message_box(void*, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::string t = text ? ZR_ToUtf8(text) : std::string(), c = caption ? ZR_ToUtf8(caption) : std::string();
    fl_message_title(c.c_str());
    switch (type & 0xF) {
        case MB_OKCANCEL: return fl_choice("%s", "Cancel", "OK", nullptr, t.c_str()) == 1 ? IDOK : IDCANCEL;
        case MB_YESNO: return fl_choice("%s", "No", "Yes", nullptr, t.c_str()) == 1 ? IDYES : IDNO;
    }
    if ((type & 0xF0) == MB_ICONERROR || (type & 0xF0) == MB_ICONWARNING) fl_alert("%s", t.c_str());
    else fl_message("%s", t.c_str());
    return IDOK;
}

void drawn(Fl_Window* w);

class RealWindows : public ZR_WindowBackend {
public:
    void created(HWND top) override {
        ZR_WindowState s;
        if (!state_of(top, s)) return;
        int w = int(s.rect.right - s.rect.left), h = int(s.rect.bottom - s.rect.top);
        // Centred over the owner's window, else on the screen.
        int x = (Fl::w() - w) / 2, y = (Fl::h() - h) / 2;
        if (DialogWindow* owner = find(s.owner); owner && owner->shown()) {
            x = owner->x() + (owner->w() - w) / 2;
            y = owner->y() + (owner->h() - h) / 2;
        }
        auto window = new DialogWindow(top, std::max(0, x), std::max(0, y), w, h);
        window->set_title(s.text);
        windows_[top] = window;
        changed(top);
    }

    void changed(HWND window) override {
        HWND top = top_level_of(window);
        DialogWindow* w = find(top);
        ZR_WindowState s;
        if (!w || !state_of(top, s)) return;
        if (top == window) {
            w->set_title(s.text);
            if (s.visible && !w->shown()) {
                if (s.modal) w->set_modal();
                else if (s.owner) w->set_non_modal();
                w->show();
                keep_on_top(w, s.topmost);
            } else if (!s.visible && w->shown()) {
                w->hide();
            } else if (w->shown() && s.topmost != topmost_[top]) {
                keep_on_top(w, s.topmost);
            }
            topmost_[top] = s.topmost;
        }
        w->redraw();
        // Windows shown while no modal dialog runs (a status window) are
        // drawn now and then as they change.
        if (g_modal_depth == 0) {
            auto now = std::chrono::steady_clock::now();
            if (now - last_check_ > std::chrono::milliseconds(40)) {
                last_check_ = now;
                Fl::check();
            }
        }
    }

    void destroying(HWND top) override {
        DialogWindow* w = find(top);
        if (!w) return;
        windows_.erase(top);
        topmost_.erase(top);
        w->forget();
        w->hide();
        Fl::delete_widget(w);
    }

    void run_modal(HWND dialog) override {
        DialogWindow* w = find(dialog);
        if (!w) return;
        ++g_modal_depth;
        struct Depth {
            ~Depth() { --g_modal_depth; }
        } depth;
        (void)depth;
        if (!w->shown()) w->show();
        drawn(w);
        if (g_observer) g_observer(g_observer_context, dialog);
        ZR_WindowState s;
        while (state_of(dialog, s) && !s.ended) {
            if (find(dialog) && !find(dialog)->shown()) {
                ZR_UserClose(dialog);
                if (state_of(dialog, s) && !s.ended) break;
            }
            Fl::wait(0.1);
        }
    }

    DialogWindow* find(HWND top) {
        auto it = windows_.find(top);
        return it == windows_.end() ? nullptr : it->second;
    }

private:
    std::map<HWND, DialogWindow*> windows_;
    std::map<HWND, bool> topmost_;
    std::chrono::steady_clock::time_point last_check_{};
};

RealWindows* g_backend = nullptr;

// On the screen and drawn before anyone looks at it.
void drawn(Fl_Window* w) {
    if (!w->shown()) return;
    w->wait_for_expose();
    Fl::flush();
    XSync(fl_display, False);
}

}  // namespace
}  // namespace zr_real

using namespace zr_real;

bool ZR_UseRealWindows() {
    if (g_backend) return true;
    if (!Fl::first_window()) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        Display* probe = XOpenDisplay(display);
        if (!probe) return false;
        XCloseDisplay(probe);
    }
    fl_open_display();
    Fl::scheme("none");
    Fl::visual(FL_DOUBLE | FL_RGB);
    g_backend = new RealWindows;
    ZR_SetWindowBackend(g_backend);
    ZR_SetMessageSink(message_box, nullptr);
    return true;
}

void ZR_StopRealWindows() {
    if (!g_backend) return;
    ZR_SetWindowBackend(nullptr);
    ZR_SetMessageSink(nullptr, nullptr);
    delete g_backend;
    g_backend = nullptr;
}

void ZR_FlushRealWindows() {
    if (!g_backend) return;
    Fl::check();
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) drawn(w);
}

bool ZR_RealWindowArea(HWND top_level, RECT* screen) {
    if (!g_backend || !screen) return false;
    DialogWindow* w = g_backend->find(top_level);
    if (!w || !w->shown()) return false;
    *screen = {w->x_root(), w->y_root(), w->x_root() + w->w(), w->y_root() + w->h()};
    return true;
}

void ZR_SetShownObserver(ZR_ShownObserver observer, void* context) {
    g_observer = observer;
    g_observer_context = context;
}
