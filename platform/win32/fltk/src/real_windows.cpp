// The real-window back end: one FLTK window per top-level window of the
// model, drawn from the model's state; mouse and keys become the model's
// user input; modal dialogs run the FLTK event loop until they end.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/Xrender.h>
#include <zr_real_windows.h>
#include <zr_windows.h>
#include <fontconfig/fontconfig.h>

#include <errno.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "display_connection.h"
#include "drawing.h"

namespace zr_real {
namespace {

ZR_ShownObserver g_observer = nullptr;
void* g_observer_context = nullptr;
int g_modal_depth = 0;

// The display's loss: the back end goes inert at the first moment it is back
// in its own code after the connection broke (lose_display). Nothing calls
// into X again, and the model's windows carry on headless.
ZR_DisplayLostObserver g_lost_observer = nullptr;
void* g_lost_context = nullptr;
std::string g_display_name;
bool g_lost = false;

void lose_display();

// Modeless windows the model destroys are kept on the screen
// (ZR_KeepClosedWindows).
bool g_keep_closed = false;
// What the program is waiting for (ZR_SetRealWindowsNote), and when it was
// last set.
std::u16string g_note;
std::chrono::steady_clock::time_point g_note_set{};
constexpr auto kNoteLasts = std::chrono::seconds(1);

// Runs `calls` (X calls made through FLTK) as one stretch; false, and the
// back end inert, when the display is lost, before or during them.
template <class Calls>
bool on_display(Calls&& calls) {
    if (g_lost) return false;
    begin_x_calls();
    calls();
    end_x_calls();
    if (!connection_broken()) return true;
    lose_display();
    return false;
}

bool state_of(HWND window, ZR_WindowState& s) { return window && ZR_GetWindowState(window, s); }

HWND top_level_of(HWND window) {
    ZR_WindowState s;
    while (state_of(window, s) && s.kind != ZR_WindowKind::Dialog) window = GetParent(window);
    return window;
}

// A window that knows whether it has been drawn on the screen since it was
// shown: FLTK draws a window once the server has exposed it. Nothing is
// drawn once the connection broke: what the drawing asks of the server then
// comes back empty.
class ScreenWindow : public Fl_Double_Window {
public:
    using Fl_Double_Window::Fl_Double_Window;
    void flush() override {
        if (connection_broken()) return;
        Fl_Double_Window::flush();
        on_screen_ = true;
    }
    void hide() override {
        on_screen_ = false;
        Fl_Double_Window::hide();
    }
    bool on_screen() const { return on_screen_; }

private:
    bool on_screen_ = false;
};

// FLTK's loop of an open list ends only on the person's input, which a
// broken connection no longer brings: the list is given Escape, as a person
// would close it.
void close_list_if_broken(void*) {
    if (!connection_broken() || !Fl::grab()) return;
    Fl::e_keysym = FL_Escape;
    Fl::handle(FL_KEYBOARD, Fl::grab());
}

// The lines of the note, each as a label shows it (an '&' as itself).
std::vector<std::u16string> note_lines() {
    std::vector<std::u16string> lines(1);
    for (char16_t c : g_note) {
        if (c == u'\n') lines.emplace_back();
        else if (c == u'&') lines.back() += u"&&";
        else lines.back() += c;
    }
    if (g_note.empty()) lines.clear();
    return lines;
}

class DialogWindow : public ScreenWindow {
public:
    DialogWindow(HWND window, int x, int y, int w, int h)
        : ScreenWindow(x, y, w, h), window_(window), body_height_(h) {
        callback(close_box);
        end();
    }
    void forget() { window_ = nullptr; }
    HWND model() const { return window_; }
    void set_title(const std::u16string& title) {
        model_title_ = title;
        show_title();
    }
    // A modal dialog shows no note and is never kept.
    void set_modeless(bool modeless) { modeless_ = modeless; }
    bool modeless() const { return modeless_; }

    // The model is about to destroy the window: it stays as it is now, its
    // controls drawn from a copy of their state.
    void keep() {
        kept_.clear();
        if (window_)
            for (HWND child : ZR_ChildWindows(window_)) {
                ZR_WindowState s;
                if (state_of(child, s)) kept_.push_back(s);
            }
        pressed_ = sliding_ = nullptr;
        forget();
    }

    // The caption and the foot as the note has them (X calls).
    void show_note() {
        show_title();
        const size_t lines = modeless_ ? note_lines().size() : 0;
        use_dialog_font();
        const int needed = body_height_ + (lines ? int(lines) * fl_height() + 2 * kNotePadding : 0);
        // Grown once for the note, the window keeps its size.
        if (h() < needed) size(w(), needed);
        redraw();
    }

    void draw() override {
        draw_face(w(), h());
        // The first control of a template is on top: drawn last.
        if (window_) {
            std::vector<HWND> children = ZR_ChildWindows(window_);
            for (auto it = children.rbegin(); it != children.rend() && !connection_broken(); ++it) {
                ZR_WindowState s;
                if (state_of(*it, s)) draw_control(s, *it == pressed_ && pressed_inside_);
            }
        } else {
            for (auto it = kept_.rbegin(); it != kept_.rend() && !connection_broken(); ++it) draw_control(*it, false);
        }
        if (modeless_ && !connection_broken()) draw_note();
    }

    int handle(int event) override {
        if (!window_) return ScreenWindow::handle(event);
        switch (event) {
            case FL_FOCUS:
            case FL_UNFOCUS: return 1;
            case FL_PUSH:
            case FL_DRAG:
            case FL_RELEASE:
            case FL_KEYBOARD:
            case FL_SHORTCUT: break;
            default: return ScreenWindow::handle(event);
        }
        // The person's input, for the model to answer.
        Unwatched in_the_model;
        switch (event) {
            case FL_PUSH: return push(Fl::event_x(), Fl::event_y());
            case FL_DRAG: return drag(Fl::event_x(), Fl::event_y());
            case FL_RELEASE: return release(Fl::event_x(), Fl::event_y());
            default: return key(Fl::event_key());
        }
    }

private:
    static void close_box(Fl_Widget* widget, void*) {
        auto w = static_cast<DialogWindow*>(widget);
        Unwatched in_the_model;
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
            use_dialog_font();
            menu[i].labelfont(fl_font());
            menu[i].labelsize(fl_size());
        }
        menu.back() = Fl_Menu_Item();
        const Fl_Menu_Item* current =
            s.selection >= 0 && size_t(s.selection) < labels.size() ? &menu[size_t(s.selection)] : nullptr;
        Fl::add_check(close_list_if_broken);
        const Fl_Menu_Item* picked = menu[0].pulldown(int(s.rect.left), int(s.rect.top), int(s.rect.right - s.rect.left),
                                                      int(s.rect.bottom - s.rect.top), current);
        Fl::remove_check(close_list_if_broken);
        if (picked && !connection_broken()) ZR_UserSelect(control, int(picked - menu.data()));
    }

    // A key as the platform's dialog handling takes it. A focused list opens
    // with F4 or Alt+Down as a click opens it.
    int key(int k) {
        const int state = Fl::event_state();
        UINT modifiers = ((state & FL_SHIFT) ? UINT(ZR_KEY_SHIFT) : 0u) | ((state & FL_ALT) ? UINT(ZR_KEY_ALT) : 0u);
        UINT vk = k == FL_F + 1 ? VK_F1
                  : k == FL_F + 4 ? VK_F4
                  : k == FL_Enter || k == FL_KP_Enter ? VK_RETURN
                  : k == FL_Escape ? VK_ESCAPE
                  : k == FL_Tab ? VK_TAB
                  : k == ' ' ? VK_SPACE
                  : k == FL_Left ? VK_LEFT
                  : k == FL_Right ? VK_RIGHT
                  : k == FL_Up ? VK_UP
                  : k == FL_Down ? VK_DOWN
                  : k == FL_Home ? VK_HOME
                  : k == FL_End ? VK_END
                  : k == FL_Page_Up ? VK_PRIOR
                  : k == FL_Page_Down ? VK_NEXT
                  : (modifiers & ZR_KEY_ALT) && k >= 'a' && k <= 'z' ? UINT(k - 'a' + 'A')
                  : (modifiers & ZR_KEY_ALT) && k >= '0' && k <= '9' ? UINT(k)
                  : 0;
        if (!vk) return 0;
        if (vk == VK_F4 || (vk == VK_DOWN && (modifiers & ZR_KEY_ALT))) {
            for (HWND child : ZR_ChildWindows(window_)) {
                ZR_WindowState s;
                if (state_of(child, s) && s.focused && s.kind == ZR_WindowKind::ComboBox && s.enabled) {
                    open_list(child, s);
                    return 1;
                }
            }
        }
        ZR_UserKey(window_, vk, modifiers);
        return 1;
    }

    static constexpr int kNotePadding = 5;

    // The model's caption, or the note on one line.
    void show_title() {
        std::u16string shown = model_title_;
        if (modeless_ && !g_note.empty()) {
            shown.clear();
            for (char16_t c : g_note) shown += c == u'\n' ? std::u16string(u", ") : std::u16string(1, c);
        }
        const std::string title = ZR_ToUtf8(shown);
        if (title == title_) return;
        title_ = title;
        label(title_.c_str());
    }

    // Below the template's area, under an etched line: the note's lines,
    // where the template's labels begin.
    void draw_note() {
        const std::vector<std::u16string> lines = note_lines();
        if (lines.empty() || h() <= body_height_) return;
        use_dialog_font();
        const int line_height = fl_height();
        ZR_WindowState line;
        line.kind = ZR_WindowKind::Line;
        line.enabled = line.visible = true;
        line.rect = {0, body_height_, w(), body_height_ + 2};
        draw_control(line, false);
        ZR_WindowState label = line;
        label.kind = ZR_WindowKind::Label;
        // The templates' labels begin 10 dialog units in: 15 pixels.
        for (size_t i = 0; i < lines.size(); ++i) {
            const int top = body_height_ + kNotePadding + int(i) * line_height;
            label.text = lines[i];
            label.rect = {15, top, w() - 15, top + line_height};
            draw_control(label, false);
        }
    }

    HWND window_;
    const int body_height_;  // the template's client area
    bool modeless_ = false;
    std::u16string model_title_;
    std::string title_;
    std::vector<ZR_WindowState> kept_;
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

void drawn(ScreenWindow* w);
void take_keyboard(Fl_Window* w);

// A message box as the platform shows it: the icon the style asks for, the
// text beside it, the buttons of the style with the platform's texts (the
// first is the default), centred over its owner (else the active window,
// else the screen).
class MessageBoxWindow : public ScreenWindow {
public:
    MessageBoxWindow(const std::string& text, UINT type)
        : ScreenWindow(0, 0, 100, 100), text_(text), icon_(type & 0xF0) {
        switch (type & 0xF) {
            case MB_OKCANCEL: buttons_ = {{"OK", IDOK}, {"Cancel", IDCANCEL}}; break;
            case MB_YESNO: buttons_ = {{"Yes", IDYES}, {"No", IDNO}}; break;
            default: buttons_ = {{"OK", IDOK}}; break;
        }
        // Escape and the close box give the cancelling answer where there is one.
        for (const auto& b : buttons_)
            if (b.second == IDCANCEL || (buttons_.size() == 1)) escape_ = b.second;
        use_dialog_font();
        int text_w = 0, text_h = 0;
        fl_measure(text_.c_str(), text_w = 360, text_h, 0);
        const int icon_w = icon_ ? 32 + 12 : 0;
        const int buttons_w = int(buttons_.size()) * 81 - 6;
        const int width = std::max(icon_w + text_w, buttons_w) + 2 * 12;
        const int body = std::max(icon_ ? 32 : 0, text_h);
        size(width, 12 + body + 12 + 23 + 12);
        end();
    }
    int answer() const { return answer_; }

    void draw() override {
        fl_color(255, 255, 255);
        fl_rectf(0, 0, w(), h() - 47);
        fl_color(kFace[0], kFace[1], kFace[2]);
        fl_rectf(0, h() - 47, w(), 47);
        int x = 12;
        if (icon_) {
            draw_box_icon(x, 12);
            x += 44;
        }
        if (connection_broken()) return;
        use_dialog_font();
        fl_color(0, 0, 0);
        int text_w = 360, text_h = 0;
        fl_measure(text_.c_str(), text_w, text_h, 0);
        int body = std::max(icon_ ? 32 : 0, text_h);
        fl_draw(text_.c_str(), x, 12 + (body - text_h) / 2, text_w, text_h, FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP, nullptr, 0);
        for (size_t i = 0; i < buttons_.size(); ++i) {
            Area b = button_area(i);
            fl_color(225, 225, 225);
            fl_rectf(b.x, b.y, b.w, b.h);
            if (i == focus_) fl_color(0, 120, 215);
            else fl_color(173, 173, 173);
            fl_rect(b.x, b.y, b.w, b.h);
            if (i == focus_) fl_rect(b.x + 1, b.y + 1, b.w - 2, b.h - 2);
            fl_color(0, 0, 0);
            fl_draw(buttons_[i].first, b.x, b.y, b.w, b.h, FL_ALIGN_CENTER, nullptr, 0);
        }
    }

    int handle(int event) override {
        switch (event) {
            case FL_PUSH:
                for (size_t i = 0; i < buttons_.size(); ++i) {
                    Area b = button_area(i);
                    if (Fl::event_x() >= b.x && Fl::event_x() < b.x + b.w && Fl::event_y() >= b.y &&
                        Fl::event_y() < b.y + b.h)
                        finish(buttons_[i].second);
                }
                return 1;
            case FL_FOCUS:
            case FL_UNFOCUS: return 1;
            case FL_KEYBOARD:
            case FL_SHORTCUT:
                switch (Fl::event_key()) {
                    case FL_Enter:
                    case FL_KP_Enter:
                    case ' ': finish(buttons_[focus_].second); return 1;
                    case FL_Escape:
                        if (escape_) finish(escape_);
                        return 1;
                    case FL_Tab:
                    case FL_Right:
                        focus_ = (focus_ + 1) % buttons_.size();
                        redraw();
                        return 1;
                    case FL_Left:
                        focus_ = (focus_ + buttons_.size() - 1) % buttons_.size();
                        redraw();
                        return 1;
                }
                return 0;
        }
        return ScreenWindow::handle(event);
    }
    void close_box() {
        if (escape_) finish(escape_);
    }

private:
    struct Area {
        int x, y, w, h;
    };
    Area button_area(size_t i) const {
        const int n = int(buttons_.size());
        return {w() - 12 - (n - int(i)) * 81 + 6, h() - 35, 75, 23};
    }
    void finish(int answer) {
        answer_ = answer;
        hide();
    }
    // Error: a red disc with a white cross; warning: a yellow triangle with
    // "!"; question: a blue disc with "?"; information: a blue disc with "i".
    void draw_box_icon(int x, int y) const {
        if (icon_ == MB_ICONWARNING) {
            fl_color(252, 200, 0);
            fl_polygon(x + 16, y + 1, x + 31, y + 30, x, y + 30);
            fl_color(0, 0, 0);
        } else {
            if (icon_ == MB_ICONERROR) fl_color(232, 17, 35);
            else fl_color(0, 102, 204);
            fl_pie(x, y, 32, 32, 0, 360);
            fl_color(255, 255, 255);
        }
        if (icon_ == MB_ICONERROR) {
            fl_line_style(FL_SOLID, 3);
            fl_line(x + 10, y + 10, x + 21, y + 21);
            fl_line(x + 21, y + 10, x + 10, y + 21);
            fl_line_style(0);
            return;
        }
        const char* mark = icon_ == MB_ICONWARNING ? "!" : icon_ == MB_ICONQUESTION ? "?" : "i";
        fl_font(FL_HELVETICA_BOLD, 20);
        fl_draw(mark, x, y + (icon_ == MB_ICONWARNING ? 6 : 2), 32, 28, FL_ALIGN_CENTER, nullptr, 0);
    }

    std::string text_;
    UINT icon_;
    std::vector<std::pair<const char*, int>> buttons_;
    size_t focus_ = 0;
    int escape_ = 0;
    int answer_ = 0;
};

Fl_Window* fltk_window_of(HWND top);

// Windows left as they were when the display was lost: never touched again
// (taking them down would call into X), and kept.
std::vector<Fl_Window*>& left_with_the_display() {
    static auto* windows = new std::vector<Fl_Window*>;
    return *windows;
}

int message_box(void*, LPCWSTR text, LPCWSTR caption, UINT type) {
    std::string t = text ? ZR_ToUtf8(text) : std::string(), c = caption ? ZR_ToUtf8(caption) : std::string();
    MessageBoxWindow* box = nullptr;
    bool up = on_display([&] {
        box = new MessageBoxWindow(t, type);
        box->copy_label(c.c_str());
        box->callback([](Fl_Widget* w, void*) { static_cast<MessageBoxWindow*>(w)->close_box(); });
        HWND owner = ZR_MessageBoxOwner();
        if (!owner) owner = GetActiveWindow();
        Fl_Window* over = owner ? fltk_window_of(top_level_of(owner)) : nullptr;
        if (over && over->shown())
            box->position(over->x() + (over->w() - box->w()) / 2, over->y() + (over->h() - box->h()) / 2);
        else
            box->position((Fl::w() - box->w()) / 2, (Fl::h() - box->h()) / 2);
        box->set_modal();
        box->show();
        drawn(box);
        take_keyboard(box);
    });
    while (up && box->shown()) up = on_display([] { Fl::wait(0.1); });
    if (!up) {
        // The box goes where boxes go without a display, from now on.
        if (box) left_with_the_display().push_back(box);
        ZR_SetMessageSink(nullptr, nullptr);
        return MessageBoxW(ZR_MessageBoxOwner(), text, caption, type);
    }
    const int answer = box->answer() ? box->answer() : (type & 0xF) == MB_YESNO ? IDNO : (type & 0xF) ? IDCANCEL : IDOK;
    on_display([box] { delete box; });
    return answer;
}

class RealWindows : public ZR_WindowBackend {
public:
    void created(HWND top) override {
        ZR_WindowState s;
        if (!state_of(top, s)) return;
        int w = int(s.rect.right - s.rect.left), h = int(s.rect.bottom - s.rect.top);
        // Centred over the owner's window, else on the screen.
        int x = 0, y = 0;
        if (!on_display([&] {
                x = (Fl::w() - w) / 2;
                y = (Fl::h() - h) / 2;
            }))
            return;
        if (DialogWindow* owner = find(s.owner); owner && owner->shown()) {
            x = owner->x() + (owner->w() - w) / 2;
            y = owner->y() + (owner->h() - h) / 2;
        }
        auto window = new DialogWindow(top, std::max(0, x), std::max(0, y), w, h);
        window->set_modeless(!s.modal);
        window->set_title(s.text);
        windows_[top] = window;
        changed(top);
    }

    void changed(HWND window) override {
        HWND top = top_level_of(window);
        DialogWindow* w = find(top);
        ZR_WindowState s;
        if (g_lost || !w || !state_of(top, s)) return;
        // The work a note spoke of went on.
        if (!g_note.empty() && std::chrono::steady_clock::now() - g_note_set > kNoteLasts) set_note({});
        if (top == window) {
            if (!on_display([&] {
                    w->set_modeless(!s.modal);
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
                }))
                return;
            topmost_[top] = s.topmost;
        }
        w->redraw();
        // Windows shown while no modal dialog runs (a status window) are
        // drawn now and then as they change.
        if (g_modal_depth == 0) {
            auto now = std::chrono::steady_clock::now();
            if (now - last_check_ > std::chrono::milliseconds(40)) {
                last_check_ = now;
                on_display([] { Fl::check(); });
            }
        }
    }

    void destroying(HWND top) override {
        DialogWindow* w = find(top);
        if (g_lost || !w) return;
        windows_.erase(top);
        topmost_.erase(top);
        if (g_keep_closed && w->modeless() && w->shown()) {
            w->keep();
            kept_.push_back(w);
            return;
        }
        w->forget();
        // Gone from the screen now, also where no event loop runs afterwards.
        if (!on_display([w] {
                w->hide();
                Fl::delete_widget(w);
                Fl::flush();
            }))
            left_with_the_display().push_back(w);
    }

    void run_modal(HWND dialog) override {
        DialogWindow* w = find(dialog);
        if (!w) return;
        ++g_modal_depth;
        struct Depth {
            ~Depth() { --g_modal_depth; }
        } depth;
        (void)depth;
        // A dialog whose display is lost ends here, still open: the model
        // closes it as its close box does.
        if (!on_display([w] {
                if (!w->shown()) w->show();
                drawn(w);
                take_keyboard(w);
            }))
            return;
        if (g_observer) g_observer(g_observer_context, dialog);
        ZR_WindowState s;
        while (!g_lost && state_of(dialog, s) && !s.ended) {
            if (find(dialog) && !find(dialog)->shown()) {
                ZR_UserClose(dialog);
                if (state_of(dialog, s) && !s.ended) break;
            }
            on_display([] { Fl::wait(0.1); });
        }
    }

    DialogWindow* find(HWND top) {
        auto it = windows_.find(top);
        return it == windows_.end() ? nullptr : it->second;
    }

    // The display is lost: the windows stay as they are, and no input of
    // theirs reaches the model again.
    void forget_windows() {
        for (auto& entry : windows_) entry.second->forget();
    }

    // Takes the kept windows down.
    void release_kept() {
        std::vector<DialogWindow*> kept;
        kept.swap(kept_);
        if (kept.empty() || g_lost) {
            for (DialogWindow* w : kept) left_with_the_display().push_back(w);
            return;
        }
        if (!on_display([&kept] {
                for (DialogWindow* w : kept) {
                    w->hide();
                    Fl::delete_widget(w);
                }
                Fl::flush();
            }))
            for (DialogWindow* w : kept) left_with_the_display().push_back(w);
    }

    // Shows the note on every modeless window, live or kept.
    void set_note(const std::u16string& note) {
        g_note = note;
        g_note_set = std::chrono::steady_clock::now();
        std::vector<DialogWindow*> all = kept_;
        for (auto& entry : windows_) all.push_back(entry.second);
        on_display([&all] {
            for (DialogWindow* w : all)
                if (w->modeless()) w->show_note();
        });
    }

private:
    std::vector<DialogWindow*> kept_;
    std::map<HWND, DialogWindow*> windows_;
    std::map<HWND, bool> topmost_;
    std::chrono::steady_clock::time_point last_check_{};
};

RealWindows* g_backend = nullptr;

Fl_Window* fltk_window_of(HWND top) { return g_backend ? g_backend->find(top) : nullptr; }

// On the screen and drawn before anyone looks at it. (FLTK's own wait for
// the first expose would wait for ever on a broken connection.)
void drawn(ScreenWindow* w) {
    while (w->shown() && !w->on_screen() && !connection_broken()) {
        Fl::wait(0.1);
        Fl::flush();
    }
    if (!w->shown() || connection_broken()) return;
    Fl::flush();
    XSync(fl_display, False);
}

// A window that waits for a person's answer takes the keyboard, as the
// platform makes it the active window (also where no window manager runs).
void take_keyboard(Fl_Window* w) {
    if (!w->shown() || connection_broken()) return;
    XSetInputFocus(fl_display, fl_xid(w), RevertToParent, CurrentTime);
    XSync(fl_display, False);
}

// What drawing asks of the server once and keeps (the picture formats,
// the dialog font), asked while the connection is new: a connection that
// breaks while a window is drawn then leaves nothing of it unanswered.
void ask_once_what_drawing_needs() {
    XRenderQueryFormats(fl_display);
    use_dialog_font();
    fl_width("M");
}

void lose_display() {
    if (g_lost) return;
    g_lost = true;
    // Lost while it was being opened: ZR_UseRealWindows says so.
    if (!g_backend) return;
    g_backend->forget_windows();
    if (ZR_GetWindowBackend() == g_backend) ZR_SetWindowBackend(nullptr);
    const std::string what = "the display " + g_display_name + " was lost (" + why_broken() + ")";
    if (g_lost_observer) g_lost_observer(g_lost_context, what.c_str());
    else std::fprintf(stderr, "%s: %s: its windows are closed\n", program_invocation_short_name, what.c_str());
}

}  // namespace
}  // namespace zr_real

using namespace zr_real;

bool ZR_UseRealWindows(std::string* failure, bool (*give_up)()) {
    if (g_lost) {
        if (failure) *failure = why_broken();
        return false;
    }
    if (g_backend) return true;
    if (!fl_display) {
        // The connection that answers is the one FLTK keeps: a display that
        // takes one connection and refuses the next does not end the program.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        bool answered = false;
        Display* connection = open_display(display, answered, give_up);
        if (!connection) {
            if (!answered && failure) *failure = give_up && give_up() ? "given up" : not_answering();
            return false;
        }
        g_display_name = display;
        watch_connection(connection);
        if (!on_display([connection] {
                fl_open_display(connection);
                Fl::visual(FL_DOUBLE | FL_RGB);
                ask_once_what_drawing_needs();
            })) {
            if (failure) *failure = why_broken();
            return false;
        }
    }
    Fl::scheme("none");
    g_backend = new RealWindows;
    ZR_SetWindowBackend(g_backend);
    ZR_SetMessageSink(message_box, nullptr);
    return true;
}

void ZR_StopRealWindows() {
    if (!g_backend) return;
    g_keep_closed = false;
    g_backend->release_kept();
    g_note.clear();
    ZR_SetMessageSink(nullptr, nullptr);
    // The windows of a lost display stay with it, and the back end that
    // replaced this one stays.
    if (g_lost) return;
    ZR_SetWindowBackend(nullptr);
    delete g_backend;
    g_backend = nullptr;
}

void ZR_SetDisplayLostObserver(ZR_DisplayLostObserver observer, void* context) {
    g_lost_observer = observer;
    g_lost_context = context;
}

void ZR_FlushRealWindows() {
    if (!g_backend) return;
    on_display([] {
        Fl::check();
        for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
            if (auto screen_window = dynamic_cast<ScreenWindow*>(w)) drawn(screen_window);
    });
}

void ZR_ServeRealWindows() {
    if (!g_backend || g_lost) return;
    on_display([] {
        Fl::check();
        Fl::flush();
    });
}

int ZR_RealWindowsConnection() {
    if (!g_backend || g_lost || !fl_display || connection_broken()) return -1;
    return ConnectionNumber(fl_display);
}

void ZR_KeepClosedWindows(bool keep) {
    g_keep_closed = keep;
    if (!keep && g_backend) g_backend->release_kept();
}

void ZR_SetRealWindowsNote(const std::u16string& note) {
    if (!g_backend || g_lost || note == g_note) {
        // Renewed: it stays.
        g_note_set = std::chrono::steady_clock::now();
        return;
    }
    g_backend->set_note(note);
}

bool ZR_RealWindowArea(HWND top_level, RECT* screen) {
    if (!g_backend || g_lost || !screen) return false;
    DialogWindow* w = g_backend->find(top_level);
    if (!w || !w->shown()) return false;
    *screen = {w->x_root(), w->y_root(), w->x_root() + w->w(), w->y_root() + w->h()};
    return true;
}

void ZR_SetShownObserver(ZR_ShownObserver observer, void* context) {
    g_observer = observer;
    g_observer_context = context;
}

bool ZR_RealTextFit(HWND control, int* needed, int* room) {
    ZR_WindowState s;
    if (!fl_display || g_lost || !state_of(control, s)) return false;
    int n = 0, r = 0;
    text_fit(s, n, r);
    if (needed) *needed = n;
    if (room) *room = r;
    return n > 0;
}

ZR_RealFont ZR_RealDialogFont(UINT code_page) {
    DialogFont f = dialog_font(code_page);
    ZR_RealFont out;
    out.face = f.face;
    out.pixels = f.pixels;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(f.face));
    if (!pattern) return out;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return out;
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) out.found_face = reinterpret_cast<char*>(family);
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) out.file = reinterpret_cast<char*>(file);
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch && characters)
        out.characters = FcCharSetCopy(characters);
    FcPatternDestroy(match);
    return out;
}

ZR_RealFont::~ZR_RealFont() {
    if (characters) FcCharSetDestroy(static_cast<FcCharSet*>(characters));
}
ZR_RealFont::ZR_RealFont(const ZR_RealFont& other)
    : face(other.face), pixels(other.pixels), found_face(other.found_face), file(other.file),
      characters(other.characters ? FcCharSetCopy(static_cast<FcCharSet*>(other.characters)) : nullptr) {}

bool ZR_RealFont::covers(const std::u16string& text) const {
    if (!characters) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x20) continue;
        if (!FcCharSetHasChar(static_cast<FcCharSet*>(characters), FcChar32(c))) return false;
    }
    return true;
}
