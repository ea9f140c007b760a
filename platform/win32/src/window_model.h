// The control model inside the stand-in: one record per window or control.
// All calls come from the user-interface thread.
#pragma once
#include <windows.h>
#include <zr_windows.h>

#include <string>
#include <vector>

struct ZR_Icon {
    ZR_IconImage image;
};

struct ZR_Window {
    ZR_WindowKind kind = ZR_WindowKind::Label;
    std::u16string class_name;
    int id = 0;
    DWORD style = 0, ex_style = 0;
    RECT rect{};
    RECT template_rect{};
    std::u16string text;
    ZR_Window* parent = nullptr;  // children only
    ZR_Window* owner = nullptr;   // top-level windows only
    std::vector<ZR_Window*> children;
    HINSTANCE instance = nullptr;

    // Dialogs.
    DLGPROC procedure = nullptr;
    WORD template_id = 0;
    int base_x = 0, base_y = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    ZR_Window* focus = nullptr;
    // Where DialogBoxParamW keeps the outcome (the record may go before it returns).
    bool* ended_sink = nullptr;
    INT_PTR* result_sink = nullptr;

    // Controls.
    std::vector<std::u16string> items;
    std::vector<LPARAM> item_data;
    int selection = -1;
    int dropped_height = 0;
    bool dropped = false;        // the list is open (from the keyboard)
    int selection_at_drop = -1;  // the entry it had when it opened
    int check = BST_UNCHECKED;
    int range_min = 0, range_max = 100, position = 0;
    int tic_frequency = 1, line_size = 1, page_size = 20;
    int step = 10;
    ZR_Icon icon_holder;
    bool has_icon = false;
};

namespace zr_windows {

// The record of a live window, or null (and ERROR_INVALID_WINDOW_HANDLE).
ZR_Window* live(HWND window);
// The top-level window a window belongs to.
ZR_Window* top_of(ZR_Window* w);
// Makes a new window known (a top-level one joins the list of top-level windows).
void register_window(ZR_Window* w);
// Tells the back end that something visible changed.
void changed(ZR_Window* w);
// A new control of a known class under parent; null for an unknown class.
ZR_Window* create_control(ZR_Window* parent, const std::u16string& class_name, int id, const std::u16string& text,
                          DWORD style, DWORD ex_style, const RECT& pixels);
// Messages a control answers itself (combo box, button, trackbar, progress
// bar, static); handled false for the rest.
LRESULT control_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam, bool& handled);
// Sends a message to a dialog's procedure, with the default dialog handling
// when the procedure leaves it.
LRESULT dialog_message(ZR_Window* w, UINT message, WPARAM wparam, LPARAM lparam);
// The back end in force.
ZR_WindowBackend& backend();
// Runs a modal dialog headless or through the back end.
void run_modal(ZR_Window* dialog);
// Activation: the top-level window that was last shown or activated.
void activate(ZR_Window* w);

}  // namespace zr_windows
