// The window tree of the control model: handles, messages, visibility,
// enabling, focus, activation, destruction, the back ends and user input.
#include <algorithm>
#include <set>

#include "window_model.h"

ZR_WindowBackend::~ZR_WindowBackend() = default;
ZR_HeadlessUser::~ZR_HeadlessUser() = default;

namespace zr_windows {
namespace {

std::set<ZR_Window*>& live_set() {
    static auto* s = new std::set<ZR_Window*>;
    return *s;
}
// Top-level windows, oldest first; activation order, most recent last.
std::vector<ZR_Window*>& top_levels() {
    static auto* v = new std::vector<ZR_Window*>;
    return *v;
}
std::vector<ZR_Window*>& activation() {
    static auto* v = new std::vector<ZR_Window*>;
    return *v;
}
std::vector<std::pair<ZR_WindowDestroyListener, void*>>& listeners() {
    static auto* v = new std::vector<std::pair<ZR_WindowDestroyListener, void*>>;
    return *v;
}

ZR_HeadlessUser* g_user = nullptr;

class HeadlessBackend : public ZR_WindowBackend {
public:
    void created(HWND) override {}
    void changed(HWND) override {}
    void destroying(HWND) override {}
    void run_modal(HWND dialog) override {
        if (g_user) g_user->run(dialog);
    }
};
HeadlessBackend g_headless;
ZR_WindowBackend* g_backend = nullptr;

void erase(std::vector<ZR_Window*>& v, ZR_Window* w) { v.erase(std::remove(v.begin(), v.end(), w), v.end()); }

bool is_top_level(const ZR_Window* w) { return w->parent == nullptr; }

// Children first; every window is forgotten by the listeners before it goes.
void destroy_tree(ZR_Window* w) {
    for (ZR_Window* child : std::vector<ZR_Window*>(w->children)) destroy_tree(child);
    for (auto& [listener, context] : listeners()) listener(context, w);
    live_set().erase(w);
    if (ZR_Window* top = top_of(w); top->focus == w) top->focus = nullptr;
    delete w;
}

std::u16string shown_text(const ZR_Window* w) {
    if (w->kind == ZR_WindowKind::ComboBox)
        return w->selection >= 0 && size_t(w->selection) < w->items.size() ? w->items[size_t(w->selection)]
                                                                          : std::u16string();
    return w->text;
}

LRESULT text_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case WM_SETTEXT:
            w->text = lparam ? reinterpret_cast<LPCWSTR>(lparam) : u"";
            changed(w);
            return TRUE;
        case WM_GETTEXT: {
            auto buffer = reinterpret_cast<LPWSTR>(lparam);
            int size = int(wparam);
            if (!buffer || size <= 0) return 0;
            std::u16string t = shown_text(w);
            int n = std::min(int(t.size()), size - 1);
            std::copy(t.begin(), t.begin() + n, buffer);
            buffer[n] = 0;
            return n;
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(shown_text(w).size());
    }
    handled = false;
    return 0;
}

// Whether a control (or window) takes input: it, its parents and its
// top-level window are visible and enabled.
bool takes_input(ZR_Window* w) {
    for (ZR_Window* p = w; p; p = p->parent)
        if (!(p->style & WS_VISIBLE) || (p->style & WS_DISABLED)) return false;
    return true;
}

HWND notify_parent(ZR_Window* control, WORD code) {
    ZR_Window* parent = control->parent;
    if (parent) dialog_message(parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
    return control;
}

bool tab_stop(const ZR_Window* c) {
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

void focus_on(ZR_Window* control) {
    ZR_Window* top = top_of(control);
    if (top != control && (control->style & WS_TABSTOP) && top->focus != control) {
        ZR_Window* before = top->focus;
        top->focus = control;
        if (before) changed(before);
        changed(control);
    }
}

ZR_Window* child_with_id(ZR_Window* dialog, int id) {
    for (ZR_Window* c : dialog->children)
        if (c->id == id) return c;
    return nullptr;
}

void scroll(ZR_Window* trackbar, WORD code, int position) {
    UINT message = (trackbar->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    if (trackbar->parent)
        dialog_message(trackbar->parent, message, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(trackbar));
}

}  // namespace

ZR_Window* live(HWND window) {
    if (window && live_set().count(window)) return window;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

ZR_Window* top_of(ZR_Window* w) {
    while (w->parent) w = w->parent;
    return w;
}

ZR_WindowBackend& backend() { return g_backend ? *g_backend : g_headless; }

void changed(ZR_Window* w) { backend().changed(w); }

void activate(ZR_Window* w) {
    erase(activation(), w);
    activation().push_back(w);
}

void register_window(ZR_Window* w) {
    live_set().insert(w);
    if (is_top_level(w)) top_levels().push_back(w);
}

LRESULT dialog_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam) {
    INT_PTR handled = w->procedure ? w->procedure(w, message, wparam, lparam) : FALSE;
    if (handled || !live_set().count(w)) return handled;
    // What the default dialog handling does with what the procedure left.
    switch (message) {
        case WM_CLOSE: {
            ZR_Window* cancel = child_with_id(w, IDCANCEL);
            if (cancel && (cancel->style & WS_DISABLED)) return 0;
            return dialog_message(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        }
        case WM_NEXTDLGCTL: {
            ZR_Window* target = nullptr;
            if (LOWORD(lparam)) {
                target = live(reinterpret_cast<HWND>(wparam));
            } else {
                // The next (or, with wparam set, the previous) control with a tab stop.
                std::vector<ZR_Window*> stops;
                for (ZR_Window* c : w->children)
                    if (tab_stop(c)) stops.push_back(c);
                if (!stops.empty()) {
                    auto at = std::find(stops.begin(), stops.end(), w->focus);
                    long i = at == stops.end() ? -1 : long(at - stops.begin());
                    long n = long(stops.size());
                    i = wparam ? (i <= 0 ? n - 1 : i - 1) : (i + 1) % n;
                    target = stops[size_t(i)];
                }
            }
            if (target && top_of(target) == w) {
                ZR_Window* before = w->focus;
                w->focus = target;
                if (before) changed(before);
                changed(target);
            }
            return 0;
        }
    }
    bool text_handled = false;
    LRESULT r = text_message(w, message, wparam, lparam, text_handled);
    return text_handled ? r : 0;
}

void run_modal(ZR_Window* dialog) {
    backend().run_modal(dialog);
    if (live_set().count(dialog) && !dialog->ended) dialog_message(dialog, WM_CLOSE, 0, 0);
    if (live_set().count(dialog) && !dialog->ended) EndDialog(dialog, IDCANCEL);
}

}  // namespace zr_windows

using namespace zr_windows;

void ZR_SetWindowBackend(ZR_WindowBackend* backend) { g_backend = backend; }
ZR_WindowBackend* ZR_GetWindowBackend() { return g_backend; }
void ZR_SetHeadlessUser(ZR_HeadlessUser* user) { g_user = user; }
void ZR_AddWindowDestroyListener(ZR_WindowDestroyListener listener, void* context) {
    if (listener) listeners().emplace_back(listener, context);
}
void ZR_RemoveWindowDestroyListener(ZR_WindowDestroyListener listener, void* context) {
    auto& all = listeners();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->first == listener && it->second == context) {
            all.erase(it);
            return;
        }
}

BOOL IsWindow(HWND window) { return window && live_set().count(window) ? TRUE : FALSE; }

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    ZR_Window* w = live(window);
    if (!w) return 0;
    if (w->kind == ZR_WindowKind::Dialog) return dialog_message(w, message, wparam, lparam);
    bool handled = false;
    LRESULT r = control_message(w, message, wparam, lparam, handled);
    if (handled) return r;
    r = text_message(w, message, wparam, lparam, handled);
    return handled ? r : 0;
}

BOOL DestroyWindow(HWND window) {
    ZR_Window* w = live(window);
    if (!w) return FALSE;
    if (is_top_level(w)) {
        // Owned windows go first, as their owner does.
        for (ZR_Window* other : std::vector<ZR_Window*>(top_levels()))
            if (other->owner == w && live_set().count(other)) DestroyWindow(other);
        if (!live_set().count(w)) return TRUE;
        if (w->kind == ZR_WindowKind::Dialog && w->procedure) {
            w->procedure(w, WM_DESTROY, 0, 0);
            if (!live_set().count(w)) return TRUE;
        }
        backend().destroying(w);
        erase(top_levels(), w);
        erase(activation(), w);
        for (ZR_Window* other : top_levels())
            if (other->owner == w) other->owner = nullptr;
    } else {
        ZR_Window* parent = w->parent;
        erase(parent->children, w);
        changed(parent);
    }
    destroy_tree(w);
    return TRUE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    ZR_Window* w = live(window);
    if (!w) return FALSE;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
    if (bool(was_disabled) != !enable) changed(w);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND window) {
    ZR_Window* w = live(window);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND window, int command) {
    ZR_Window* w = live(window);
    if (!w) return FALSE;
    BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    if (command == SW_HIDE) w->style &= ~WS_VISIBLE;
    else w->style |= WS_VISIBLE;
    if (!w->parent) {
        if (command == SW_HIDE) erase(activation(), w);
        else if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) activate(w);
    }
    changed(w);
    return was_visible;
}

BOOL IsWindowVisible(HWND window) {
    ZR_Window* w = live(window);
    if (!w) return FALSE;
    for (ZR_Window* p = w; p; p = p->parent)
        if (!(p->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    return live(window) && SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
    if (!live(window)) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return int(SendMessageW(window, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) { return live(window) ? int(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) : 0; }

BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    ZR_Window* w = live(window);
    if (!w) return FALSE;
    if (!(flags & SWP_NOZORDER) && !w->parent) {
        if (insert_after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
        else if (insert_after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
    }
    if (!(flags & SWP_NOMOVE)) {
        LONG dx = x - w->rect.left, dy = y - w->rect.top;
        w->rect = {w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
    }
    if (!(flags & SWP_NOSIZE)) {
        w->rect.right = w->rect.left + std::max(0, width);
        w->rect.bottom = w->rect.top + std::max(0, height);
    }
    changed(w);
    if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    ZR_Window* w = live(window);
    if (!w || !rect) return FALSE;
    RECT r = w->rect;
    for (ZR_Window* p = w->parent; p; p = p->parent) {
        r.left += p->rect.left;
        r.right += p->rect.left;
        r.top += p->rect.top;
        r.bottom += p->rect.top;
    }
    *rect = r;
    return TRUE;
}

HWND GetParent(HWND window) {
    ZR_Window* w = live(window);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND GetActiveWindow() {
    auto& order = activation();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (((*it)->style & WS_VISIBLE)) return *it;
    return nullptr;
}

HWND GetDlgItem(HWND dialog, int id) {
    ZR_Window* w = live(dialog);
    if (!w) return nullptr;
    ZR_Window* c = child_with_id(w, id);
    if (!c) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return c;
}

int GetDlgCtrlID(HWND window) {
    ZR_Window* w = live(window);
    return w && w->parent ? w->id : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextW(item, text) : FALSE;
}

// ---------------------------------------------------------------------------
// Reading the model.

bool ZR_GetWindowState(HWND window, ZR_WindowState& s) {
    ZR_Window* w = window && live_set().count(window) ? window : nullptr;
    if (!w) return false;
    s = ZR_WindowState();
    s.window = w;
    s.kind = w->kind;
    s.id = w->id;
    s.text = shown_text(w);
    s.style = w->style;
    s.ex_style = w->ex_style;
    s.enabled = !(w->style & WS_DISABLED);
    s.visible = IsWindowVisible(w);
    s.focused = w->parent && top_of(w)->focus == w;
    s.rect = w->rect;
    s.template_rect = w->template_rect;
    s.owner = w->owner;
    s.template_id = w->template_id;
    s.topmost = (w->ex_style & WS_EX_TOPMOST) != 0;
    s.modal = w->modal;
    s.ended = w->ended;
    s.result = w->result;
    s.base_x = w->base_x;
    s.base_y = w->base_y;
    s.items = w->items;
    s.item_data = w->item_data;
    s.selection = w->selection;
    s.dropped_height = w->dropped_height;
    s.dropped = w->dropped;
    s.check = w->check;
    s.range_min = w->range_min;
    s.range_max = w->range_max;
    s.position = w->position;
    s.tic_frequency = w->tic_frequency;
    s.line_size = w->line_size;
    s.page_size = w->page_size;
    s.step = w->step;
    s.icon = w->has_icon ? &w->icon_holder : nullptr;
    return true;
}

std::vector<HWND> ZR_ChildWindows(HWND window) {
    ZR_Window* w = window && live_set().count(window) ? window : nullptr;
    return w ? std::vector<HWND>(w->children.begin(), w->children.end()) : std::vector<HWND>();
}

std::vector<HWND> ZR_TopLevelWindows() { return std::vector<HWND>(top_levels().begin(), top_levels().end()); }

bool ZR_GetIconImage(HICON icon, ZR_IconImage& image) {
    if (!icon || !icon->image.argb) return false;
    image = icon->image;
    return true;
}

// ---------------------------------------------------------------------------
// User input.

bool ZR_UserClick(HWND control) {
    ZR_Window* w = live(control);
    if (!w || !w->parent || !takes_input(w)) return false;
    if (w->kind == ZR_WindowKind::CheckBox) {
        focus_on(w);
        if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
            w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            changed(w);
        }
        notify_parent(w, BN_CLICKED);
        return true;
    }
    if (w->kind == ZR_WindowKind::PushButton) {
        focus_on(w);
        notify_parent(w, BN_CLICKED);
        return true;
    }
    return false;
}

bool ZR_UserSelect(HWND combo_box, int index) {
    ZR_Window* w = live(combo_box);
    if (!w || w->kind != ZR_WindowKind::ComboBox || !takes_input(w)) return false;
    if (index < 0 || size_t(index) >= w->items.size()) return false;
    focus_on(w);
    if (w->selection == index) return true;
    w->selection = index;
    changed(w);
    notify_parent(w, CBN_SELCHANGE);
    return true;
}

bool ZR_UserSlide(HWND trackbar, int position) {
    ZR_Window* w = live(trackbar);
    if (!w || w->kind != ZR_WindowKind::Trackbar || !takes_input(w)) return false;
    focus_on(w);
    w->position = std::clamp(position, w->range_min, std::max(w->range_min, w->range_max));
    changed(w);
    scroll(w, TB_THUMBTRACK, w->position);
    if (!live_set().count(w)) return true;
    scroll(w, TB_THUMBPOSITION, w->position);
    if (!live_set().count(w)) return true;
    scroll(w, TB_ENDTRACK, 0);
    return true;
}

namespace zr_windows {
namespace {

// A control's mnemonic ("&M" marks M; "&&" is a plain "&"), upper case; 0 for none.
char16_t mnemonic_of(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        char16_t c = text[i + 1];
        return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
    }
    return 0;
}

// The next control with a tab stop after a control, in template order, wrapping.
ZR_Window* next_tab_stop_after(ZR_Window* top, ZR_Window* control) {
    auto& all = top->children;
    auto at = std::find(all.begin(), all.end(), control);
    if (at == all.end()) return nullptr;
    size_t from = size_t(at - all.begin());
    for (size_t k = 1; k <= all.size(); ++k) {
        ZR_Window* c = all[(from + k) % all.size()];
        if (tab_stop(c)) return c;
    }
    return nullptr;
}

// Alt with a control's marked letter: the search starts after the focus, so
// that a letter two controls share goes from one to the other.
bool go_to_mnemonic(ZR_Window* top, UINT key) {
    // Virtual keys of letters are their capitals.
    if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return false;
    auto& all = top->children;
    auto at = std::find(all.begin(), all.end(), top->focus);
    size_t from = at == all.end() ? all.size() - 1 : size_t(at - all.begin());
    for (size_t k = 1; k <= all.size(); ++k) {
        ZR_Window* c = all[(from + k) % all.size()];
        if (!takes_input(c) || mnemonic_of(c->text) != char16_t(key)) continue;
        switch (c->kind) {
            case ZR_WindowKind::PushButton:
            case ZR_WindowKind::CheckBox:
                return ZR_UserClick(c);
            case ZR_WindowKind::Label:
            case ZR_WindowKind::GroupBox:
                if (ZR_Window* target = next_tab_stop_after(top, c)) {
                    dialog_message(top, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
                    return true;
                }
                break;
            default:
                break;
        }
    }
    return false;
}

// A selection made from the keyboard: CBN_SELCHANGE when it changed.
bool select_by_key(ZR_Window* combo, int index) {
    if (combo->items.empty()) return true;
    index = std::clamp(index, 0, int(combo->items.size()) - 1);
    if (index == combo->selection) return true;
    combo->selection = index;
    changed(combo);
    notify_parent(combo, CBN_SELCHANGE);
    return true;
}

void drop(ZR_Window* combo, bool open) {
    combo->dropped = open;
    if (open) combo->selection_at_drop = combo->selection;
    changed(combo);
}

bool combo_key(ZR_Window* combo, UINT key, UINT modifiers) {
    const bool alt = modifiers & ZR_KEY_ALT;
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        drop(combo, !combo->dropped);
        return true;
    }
    if (alt) return false;
    switch (key) {
        case VK_UP:
        case VK_LEFT: return select_by_key(combo, combo->selection < 0 ? 0 : combo->selection - 1);
        case VK_DOWN:
        case VK_RIGHT: return select_by_key(combo, combo->selection + 1);
        case VK_HOME: return select_by_key(combo, 0);
        case VK_END: return select_by_key(combo, int(combo->items.size()) - 1);
    }
    if (!combo->dropped) return false;
    if (key == VK_RETURN) {
        drop(combo, false);
        return true;
    }
    if (key == VK_ESCAPE) {
        int before = combo->selection_at_drop;
        drop(combo, false);
        if (before >= 0 && live_set().count(combo)) select_by_key(combo, before);
        return true;
    }
    return false;
}

bool trackbar_key(ZR_Window* bar, UINT key) {
    int position = bar->position;
    WORD code;
    switch (key) {
        case VK_LEFT:
        case VK_UP: position -= bar->line_size, code = TB_LINEUP; break;
        case VK_RIGHT:
        case VK_DOWN: position += bar->line_size, code = TB_LINEDOWN; break;
        case VK_PRIOR: position -= bar->page_size, code = TB_PAGEUP; break;
        case VK_NEXT: position += bar->page_size, code = TB_PAGEDOWN; break;
        case VK_HOME: position = bar->range_min, code = TB_TOP; break;
        case VK_END: position = bar->range_max, code = TB_BOTTOM; break;
        default: return false;
    }
    bar->position = std::clamp(position, bar->range_min, std::max(bar->range_min, bar->range_max));
    changed(bar);
    scroll(bar, code, 0);
    if (live_set().count(bar)) scroll(bar, TB_ENDTRACK, 0);
    return true;
}

}  // namespace
}  // namespace zr_windows

bool ZR_UserKey(HWND window, UINT key, UINT modifiers) {
    ZR_Window* w = live(window);
    if (!w) return false;
    ZR_Window* top = top_of(w);
    if (!takes_input(top) || top->kind != ZR_WindowKind::Dialog) return false;
    ZR_Window* focus = top->focus && takes_input(top->focus) ? top->focus : nullptr;
    const bool alt = modifiers & ZR_KEY_ALT;

    // The focused control takes its own keys first.
    if (focus && focus->kind == ZR_WindowKind::ComboBox) {
        if (combo_key(focus, key, modifiers)) return true;
        if (focus->dropped) drop(focus, false);  // any other key closes the list
    }
    if (focus && focus->kind == ZR_WindowKind::Trackbar && !alt && trackbar_key(focus, key)) return true;
    if (alt && key == VK_F4) {
        // The system menu's Close: as the close box.
        dialog_message(top, WM_CLOSE, 0, 0);
        return true;
    }
    if (alt) return go_to_mnemonic(top, key);

    switch (key) {
        case VK_F1: {
            ZR_Window* about = focus ? focus : top;
            HELPINFO info{};
            info.cbSize = sizeof info;
            info.iContextType = HELPINFO_WINDOW;
            info.iCtrlId = about->parent ? about->id : 0;
            info.hItemHandle = about;
            dialog_message(top, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            return true;
        }
        case VK_RETURN: {
            // The focused push button, else the default one.
            ZR_Window* button = focus && focus->kind == ZR_WindowKind::PushButton ? focus : nullptr;
            if (!button)
                for (ZR_Window* c : top->children)
                    if (c->kind == ZR_WindowKind::PushButton && (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) button = c;
            if (!button) button = child_with_id(top, IDOK);
            if (button && !takes_input(button)) return false;
            int id = button ? button->id : IDOK;
            dialog_message(top, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            return true;
        }
        case VK_ESCAPE: {
            ZR_Window* cancel = child_with_id(top, IDCANCEL);
            if (cancel && (cancel->style & WS_DISABLED)) return false;
            dialog_message(top, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
            return true;
        }
        case VK_TAB:
            dialog_message(top, WM_NEXTDLGCTL, (modifiers & ZR_KEY_SHIFT) ? 1 : 0, 0);
            return true;
        case VK_SPACE:
            if (focus && (focus->kind == ZR_WindowKind::PushButton || focus->kind == ZR_WindowKind::CheckBox))
                return ZR_UserClick(focus);
            return false;
    }
    return false;
}

bool ZR_UserClose(HWND top_level) {
    ZR_Window* w = live(top_level);
    if (!w || w->parent || w->kind != ZR_WindowKind::Dialog || !takes_input(w)) return false;
    dialog_message(w, WM_CLOSE, 0, 0);
    return true;
}
