// The controls of the model and the messages they answer: static texts,
// lines and icons, push buttons, check boxes and group boxes, drop-down
// lists, trackbars and progress bars, with the Win32 rules the dialogs rely
// on (a selection set by a message sends no notification, an invalid index
// answers CB_ERR, a trackbar clamps, a progress range is 16-bit).
#include <algorithm>
#include <cwctype>

#include "window_model.h"

namespace zr_windows {
namespace {

bool same_class(const std::u16string& a, const char16_t* b) {
    size_t n = std::char_traits<char16_t>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The icon group's image of the system's icon size (32), else its first one.
bool load_icon(HINSTANCE instance, const std::u16string& text, ZR_Icon& icon) {
    if (text.size() < 2 || text[0] != u'#') return false;
    unsigned number = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9' || number > 0xFFFF) return false;
        number = number * 10 + unsigned(text[i] - u'0');
    }
    if (number > 0xFFFF) return false;
    DWORD size = 0;
    auto group = static_cast<const ZR_ICON_GROUP*>(ZR_FindResource(instance, ZR_RT_GROUP_ICON, WORD(number), &size));
    if (!group || size < sizeof(ZR_ICON_GROUP) || group->count == 0 || !group->images) return false;
    const ZR_ICON_IMAGE* chosen = &group->images[0];
    for (WORD i = 0; i < group->count; ++i)
        if (group->images[i].width == 32) chosen = &group->images[i];
    icon.image = {chosen->width, chosen->height, chosen->argb};
    return chosen->argb != nullptr;
}

int clamp_position(const ZR_Window* w, int position) {
    return std::clamp(position, w->range_min, std::max(w->range_min, w->range_max));
}

bool valid_item(const ZR_Window* w, WPARAM index) {
    return int(index) >= 0 && size_t(int(index)) < w->items.size();
}

LRESULT combo_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case CB_ADDSTRING:
            w->items.emplace_back(lparam ? reinterpret_cast<LPCWSTR>(lparam) : u"");
            w->item_data.push_back(0);
            changed(w);
            return LRESULT(w->items.size() - 1);
        case CB_GETCOUNT:
            return LRESULT(w->items.size());
        case CB_GETCURSEL:
            return w->selection;
        case CB_SETCURSEL: {
            // Outside the list (also -1): no selection, and CB_ERR.
            bool valid = valid_item(w, wparam);
            w->selection = valid ? int(wparam) : -1;
            changed(w);
            return valid ? LRESULT(w->selection) : LRESULT(CB_ERR);
        }
        case CB_RESETCONTENT:
            w->items.clear();
            w->item_data.clear();
            w->selection = -1;
            changed(w);
            return CB_OKAY;
        case CB_GETITEMDATA:
            return valid_item(w, wparam) ? w->item_data[size_t(wparam)] : LRESULT(CB_ERR);
        case CB_SETITEMDATA:
            if (!valid_item(w, wparam)) return CB_ERR;
            w->item_data[size_t(wparam)] = lparam;
            return CB_OKAY;
        case CB_GETLBTEXTLEN:
            return valid_item(w, wparam) ? LRESULT(w->items[size_t(wparam)].size()) : LRESULT(CB_ERR);
        case CB_GETLBTEXT: {
            if (!valid_item(w, wparam)) return CB_ERR;
            auto buffer = reinterpret_cast<LPWSTR>(lparam);
            const std::u16string& t = w->items[size_t(wparam)];
            if (buffer) {
                std::copy(t.begin(), t.end(), buffer);
                buffer[t.size()] = 0;
            }
            return LRESULT(t.size());
        }
    }
    handled = false;
    return 0;
}

LRESULT button_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM, bool& handled) {
    handled = true;
    switch (message) {
        case BM_GETCHECK:
            return w->kind == ZR_WindowKind::CheckBox ? w->check : BST_UNCHECKED;
        case BM_SETCHECK:
            if (w->kind == ZR_WindowKind::CheckBox && w->check != int(wparam)) {
                w->check = int(wparam) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
                changed(w);
            }
            return 0;
    }
    handled = false;
    return 0;
}

LRESULT trackbar_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case TBM_GETPOS:
            return w->position;
        case TBM_GETRANGEMIN:
            return w->range_min;
        case TBM_GETRANGEMAX:
            return w->range_max;
        case TBM_SETPOS:
            w->position = clamp_position(w, int(lparam));
            changed(w);
            return 0;
        case TBM_SETRANGE:
            w->range_min = LOWORD(lparam);
            w->range_max = HIWORD(lparam);
            w->position = clamp_position(w, w->position);
            changed(w);
            return 0;
        case TBM_SETTICFREQ:
            w->tic_frequency = int(wparam);
            changed(w);
            return 0;
        case TBM_SETLINESIZE: {
            int before = w->line_size;
            w->line_size = int(lparam);
            return before;
        }
        case TBM_GETLINESIZE:
            return w->line_size;
        case TBM_SETPAGESIZE: {
            int before = w->page_size;
            w->page_size = int(lparam);
            return before;
        }
        case TBM_GETPAGESIZE:
            return w->page_size;
    }
    handled = false;
    return 0;
}

LRESULT progress_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    handled = true;
    switch (message) {
        case PBM_SETRANGE: {
            // Both ends are 16-bit words: a larger value is taken modulo 65536.
            LRESULT before = MAKELONG(w->range_min, w->range_max);
            w->range_min = LOWORD(lparam);
            w->range_max = HIWORD(lparam);
            w->position = clamp_position(w, w->position);
            changed(w);
            return before;
        }
        case PBM_SETPOS: {
            int before = w->position;
            w->position = clamp_position(w, int(wparam));
            changed(w);
            return before;
        }
        case PBM_DELTAPOS: {
            int before = w->position;
            w->position = clamp_position(w, w->position + int(wparam));
            changed(w);
            return before;
        }
        case PBM_SETSTEP: {
            int before = w->step;
            w->step = int(wparam);
            return before;
        }
        case PBM_STEPIT: {
            // Past the end the bar starts over from the beginning.
            int before = w->position;
            int next = w->position + w->step;
            int span = w->range_max - w->range_min;
            if (next > w->range_max) next = span > 0 ? w->range_min + (next - w->range_min) % span : w->range_min;
            if (next < w->range_min) next = w->range_min;
            w->position = next;
            changed(w);
            return before;
        }
        case PBM_GETRANGE: {
            if (auto range = reinterpret_cast<PBRANGE*>(lparam)) *range = {w->range_min, w->range_max};
            return wparam ? w->range_min : w->range_max;
        }
        case PBM_GETPOS:
            return w->position;
    }
    handled = false;
    return 0;
}

}  // namespace

ZR_Window* create_control(ZR_Window* parent, const std::u16string& class_name, int id, const std::u16string& text,
                          DWORD style, DWORD ex_style, const RECT& pixels) {
    auto w = new ZR_Window;
    w->class_name = class_name;
    w->id = id;
    w->style = style;
    w->ex_style = ex_style;
    w->rect = pixels;
    w->text = text;
    w->parent = parent;
    w->instance = top_of(parent)->instance;
    if (same_class(class_name, u"STATIC")) {
        DWORD type = style & SS_TYPEMASK;
        if (type == SS_ICON) {
            w->kind = ZR_WindowKind::Icon;
            w->has_icon = load_icon(w->instance, text, w->icon_holder);
            w->text.clear();
            // An icon control takes the size of its icon.
            if (w->has_icon) {
                w->rect.right = w->rect.left + w->icon_holder.image.width;
                w->rect.bottom = w->rect.top + w->icon_holder.image.height;
            }
        } else if (type == SS_ETCHEDHORZ || ((style & SS_SUNKEN) && text.empty())) {
            w->kind = ZR_WindowKind::Line;
        } else {
            w->kind = ZR_WindowKind::Label;
        }
    } else if (same_class(class_name, u"BUTTON")) {
        DWORD type = style & BS_TYPEMASK;
        w->kind = type == BS_GROUPBOX                                ? ZR_WindowKind::GroupBox
                  : (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) ? ZR_WindowKind::CheckBox
                                                                     : ZR_WindowKind::PushButton;
    } else if (same_class(class_name, u"COMBOBOX")) {
        w->kind = ZR_WindowKind::ComboBox;
        // The closed box is one line high; the template's height is the open list's.
        w->dropped_height = pixels.bottom - pixels.top;
        int base_y = top_of(parent)->base_y ? top_of(parent)->base_y : 13;
        w->rect.bottom = w->rect.top + (12 * base_y + 4) / 8;
        w->text.clear();
    } else if (same_class(class_name, TRACKBAR_CLASSW)) {
        w->kind = ZR_WindowKind::Trackbar;
        w->range_min = 0;
        w->range_max = 100;
        w->line_size = 1;
        w->page_size = 20;
    } else if (same_class(class_name, PROGRESS_CLASSW)) {
        w->kind = ZR_WindowKind::ProgressBar;
        w->range_min = 0;
        w->range_max = 100;
        w->step = 10;
    } else {
        delete w;
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    parent->children.push_back(w);
    register_window(w);
    return w;
}

LRESULT control_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled) {
    switch (w->kind) {
        case ZR_WindowKind::ComboBox:
            return combo_message(w, message, wparam, lparam, handled);
        case ZR_WindowKind::PushButton:
        case ZR_WindowKind::CheckBox:
        case ZR_WindowKind::GroupBox:
            return button_message(w, message, wparam, lparam, handled);
        case ZR_WindowKind::Trackbar:
            return trackbar_message(w, message, wparam, lparam, handled);
        case ZR_WindowKind::ProgressBar:
            return progress_message(w, message, wparam, lparam, handled);
        case ZR_WindowKind::Icon:
        case ZR_WindowKind::Label:
        case ZR_WindowKind::Line:
        case ZR_WindowKind::Dialog:
            break;
    }
    handled = false;
    return 0;
}

}  // namespace zr_windows

using namespace zr_windows;

HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE, LPVOID) {
    // Child controls only: the stand-in makes its top-level windows from templates.
    ZR_Window* p = live(parent);
    if (!p || !(style & WS_CHILD) || !class_name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RECT r{x, y, x + std::max(0, width), y + std::max(0, height)};
    ZR_Window* w = create_control(p, class_name, int(reinterpret_cast<intptr_t>(menu)), window_name ? window_name : u"",
                                  style, ex_style, r);
    if (w) changed(w);
    return w;
}
