// Dialogs made from the templates a module carries: layout in dialog units,
// modal runs with a disabled owner, modeless dialogs, EndDialog.
#include <algorithm>

#include "window_model.h"

namespace zr_windows {
namespace {

// Rounded a * b / c, as the system's MulDiv.
LONG mul_div(LONG a, LONG b, LONG c) {
    long long p = (long long)a * b;
    return LONG(p >= 0 ? (p + c / 2) / c : -((-p + c / 2) / c));
}

// Dialog base units of a template font, as the platform answers them at 96
// dots per inch: "MS Sans Serif" is a bitmap face whose smallest size serves 8
// and 9 points, 13 pixels a line and 6 pixels the average character: the base
// units the templates were laid out with. A larger size scales its line
// height (two pixels of leading) and takes half of it as the width.
void base_units(WORD point_size, int& base_x, int& base_y) {
    int points = point_size ? point_size : 8;
    if (points <= 9) {
        base_x = 6;
        base_y = 13;
        return;
    }
    base_y = (points * 4 + 1) / 3 + 2;
    base_x = base_y / 2;
}

RECT to_pixels(const ZR_Window* dialog, short x, short y, short cx, short cy) {
    LONG left = mul_div(x, dialog->base_x, 4), top = mul_div(y, dialog->base_y, 8);
    return {left, top, left + mul_div(cx, dialog->base_x, 4), top + mul_div(cy, dialog->base_y, 8)};
}

ZR_Window* create_from_template(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC procedure, LPARAM param,
                                bool modal, bool* ended_sink = nullptr, INT_PTR* result_sink = nullptr) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    WORD id = WORD(reinterpret_cast<uintptr_t>(name));
    DWORD size = 0;
    auto t = static_cast<const ZR_DIALOG_TEMPLATE*>(ZR_FindResource(instance, ZR_RT_DIALOG, id, &size));
    if (!t || size < sizeof(ZR_DIALOG_TEMPLATE) || (t->item_count && !t->items)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ZR_Window* owner_window = owner ? live(owner) : nullptr;
    if (owner_window) owner_window = top_of(owner_window);

    auto d = new ZR_Window;
    d->kind = ZR_WindowKind::Dialog;
    d->class_name = u"#32770";
    d->style = t->style & ~WS_VISIBLE;  // shown once initialised
    d->ex_style = t->ex_style;
    d->text = t->caption ? t->caption : u"";
    d->owner = owner_window;
    d->instance = instance;
    d->procedure = procedure;
    d->template_id = id;
    d->modal = modal;
    d->ended_sink = ended_sink;
    d->result_sink = result_sink;
    base_units(t->point_size, d->base_x, d->base_y);
    d->template_rect = {t->x, t->y, t->x + t->cx, t->y + t->cy};
    RECT r = to_pixels(d, t->x, t->y, t->cx, t->cy);
    if (owner_window) {
        // Centred over the owner.
        LONG w = r.right - r.left, h = r.bottom - r.top;
        LONG cx = (owner_window->rect.left + owner_window->rect.right) / 2;
        LONG cy = (owner_window->rect.top + owner_window->rect.bottom) / 2;
        r = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    }
    d->rect = r;
    register_window(d);

    for (WORD i = 0; i < t->item_count; ++i) {
        const ZR_DIALOG_ITEM& item = t->items[i];
        int control_id = item.id == 0xFFFF ? -1 : int(item.id);
        ZR_Window* c = create_control(d, item.class_name ? item.class_name : u"", control_id,
                                      item.text ? item.text : u"", item.style, item.ex_style,
                                      to_pixels(d, item.x, item.y, item.cx, item.cy));
        if (c) c->template_rect = {item.x, item.y, item.x + item.cx, item.y + item.cy};
    }
    backend().created(d);

    ZR_Window* first = nullptr;
    for (ZR_Window* c : d->children)
        if (!first && (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) first = c;
    d->focus = first;
    INT_PTR r_init = TRUE;
    try {
        if (procedure) r_init = procedure(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    } catch (...) {
        if (live(d)) DestroyWindow(d);
        throw;
    }
    ZR_Window* alive = live(d);
    if (!alive) return nullptr;
    // TRUE: the focus goes to the first control; FALSE: the procedure placed it.
    if (r_init && first && live(first)) d->focus = first;
    if (!modal && (t->style & WS_VISIBLE) && !d->ended) ShowWindow(d, SW_SHOW);
    return d;
}

}  // namespace
}  // namespace zr_windows

using namespace zr_windows;

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    ZR_Window* d = live(dialog);
    if (!d || !rect || d->kind != ZR_WindowKind::Dialog) return FALSE;
    *rect = {mul_div(rect->left, d->base_x, 4), mul_div(rect->top, d->base_y, 8), mul_div(rect->right, d->base_x, 4),
             mul_div(rect->bottom, d->base_y, 8)};
    return TRUE;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND owner, DLGPROC procedure, LPARAM param) {
    return create_from_template(instance, template_name, owner, procedure, param, false);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND owner, DLGPROC procedure, LPARAM param) {
    ZR_Window* owner_window = owner ? live(owner) : nullptr;
    if (owner_window) owner_window = top_of(owner_window);
    bool ended = false;
    INT_PTR result = IDCANCEL;
    HWND dialog = nullptr;
    // The owner is disabled while the dialog runs, and enabled again however
    // the run ends (also when a dialog procedure throws).
    struct Restore {
        ZR_Window* owner;
        bool disabled_here;
        HWND& dialog;
        ~Restore() {
            if (owner && live(owner) && disabled_here) EnableWindow(owner, TRUE);
            if (dialog && live(dialog)) {
                dialog->ended_sink = nullptr;
                dialog->result_sink = nullptr;
                DestroyWindow(dialog);
            }
            if (owner && live(owner) && (owner->style & WS_VISIBLE)) activate(owner);
        }
    } restore{owner_window, owner_window && !(owner_window->style & WS_DISABLED), dialog};
    if (restore.disabled_here) EnableWindow(owner_window, FALSE);

    // The outcome is kept outside the record from the first message on.
    dialog = create_from_template(instance, template_name, owner, procedure, param, true, &ended, &result);
    if (!dialog) return ended ? result : -1;
    if (!ended) {
        ShowWindow(dialog, SW_SHOW);
        run_modal(dialog);
    }
    return ended ? result : IDCANCEL;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    ZR_Window* d = live(dialog);
    if (!d || d->kind != ZR_WindowKind::Dialog) return FALSE;
    d->ended = true;
    d->result = result;
    if (d->ended_sink) *d->ended_sink = true;
    if (d->result_sink) *d->result_sink = result;
    if (d->style & WS_VISIBLE) ShowWindow(d, SW_HIDE);
    return TRUE;
}
