// The stand-in's control model seen from outside the Win32 calls: what a back
// end draws, what a test or a script reads, and the input a user gives.
//
// One model, two back ends. Headless (the default): nothing is drawn; when a
// modal dialog runs, the headless user (a test, or a script) is handed the
// dialog and acts on it through the ZR_User... calls. Real window: a back end
// installed with ZR_SetWindowBackend draws every top-level window with its
// controls and turns the person's clicks and keys into the same ZR_User...
// calls. Either way the dialog procedures see what Windows would send them.
#pragma once
#include <commctrl.h>
#include <windows.h>

#include <string>
#include <vector>

enum class ZR_WindowKind {
    Dialog,       // a top-level window made from a dialog template
    Label,        // static text (SS_LEFT, SS_CENTER, SS_RIGHT)
    Icon,         // static icon (SS_ICON)
    Line,         // etched or sunken static line
    GroupBox,
    PushButton,   // BS_PUSHBUTTON, BS_DEFPUSHBUTTON
    CheckBox,     // BS_CHECKBOX, BS_AUTOCHECKBOX
    ComboBox,
    Trackbar,
    ProgressBar,
};

struct ZR_WindowState {
    HWND window = nullptr;
    ZR_WindowKind kind = ZR_WindowKind::Label;
    int id = 0;                 // control identifier (-1 for none)
    std::u16string text;        // a drop-down list shows its selected entry's text
    DWORD style = 0, ex_style = 0;
    bool enabled = false;       // its own state (WS_DISABLED clear)
    bool visible = false;       // WS_VISIBLE on it and every parent
    bool focused = false;       // has the keyboard focus of its top-level window
    RECT rect{};                // pixels: top-level in screen, child in parent's client area
    RECT template_rect{};       // dialog units, as the template gives them (controls and dialogs from templates)
    // Top-level windows.
    HWND owner = nullptr;
    WORD template_id = 0;
    bool topmost = false;
    bool modal = false;         // runs in DialogBoxParamW
    bool ended = false;         // EndDialog was called
    INT_PTR result = 0;         // the value given to EndDialog
    int base_x = 0, base_y = 0; // dialog base units (pixels for 4 and 8 dialog units)
    // Combo boxes.
    std::vector<std::u16string> items;
    std::vector<LPARAM> item_data;
    int selection = -1;
    int dropped_height = 0;     // pixels of the open list (the template's height)
    bool dropped = false;       // its list is open
    // Check boxes.
    int check = BST_UNCHECKED;
    // Trackbars.
    int range_min = 0, range_max = 0, position = 0, tic_frequency = 1, line_size = 1, page_size = 0;
    // Progress bars.
    int step = 10;
    // Icons.
    HICON icon = nullptr;
};

// The state of a window or control; false for a handle that is not a window.
bool ZR_GetWindowState(HWND window, ZR_WindowState& state);
// A window's children in creation (template) order.
std::vector<HWND> ZR_ChildWindows(HWND window);
// Top-level windows that exist, oldest first.
std::vector<HWND> ZR_TopLevelWindows();

// An icon's image: 32-bit pixels, alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7, rows top to bottom.
struct ZR_IconImage {
    int width = 0, height = 0;
    const uint32_t* argb = nullptr;
};
bool ZR_GetIconImage(HICON icon, ZR_IconImage& image);

// ---------------------------------------------------------------------------
// User input, as the system delivers it to the dialog procedures. Each is
// refused (false, nothing sent) when the window is not a control of that kind,
// or it or its top-level window is hidden or disabled: a disabled control
// takes no input, nor does a window while a modal dialog it owns runs.
//
// A click on a check box: an automatic one changes its check first, then the
// dialog gets BN_CLICKED. A push button: BN_CLICKED. A selection: the entry
// becomes the current one and, when that changed it, CBN_SELCHANGE follows.
// Sliding a trackbar: the position is clamped to the range, then WM_HSCROLL
// (TB_THUMBTRACK, TB_THUMBPOSITION with the position, then TB_ENDTRACK).
bool ZR_UserClick(HWND control);
bool ZR_UserSelect(HWND combo_box, int index);
bool ZR_UserSlide(HWND trackbar, int position);
// Keys to a top-level window or one of its controls, as the system's dialog
// handling takes them (modifiers: ZR_KEY_SHIFT, ZR_KEY_ALT):
// - VK_RETURN clicks the focused push button, else the default push button
//   (else IDOK); VK_ESCAPE sends IDCANCEL; VK_F1 sends WM_HELP to the dialog
//   for the control with the focus;
// - VK_TAB moves the focus to the next control with WS_TABSTOP, Shift+VK_TAB
//   to the previous one;
// - VK_SPACE clicks the focused push button or check box;
// - Alt+VK_F4 closes the dialog as its close box does;
// - Alt and a letter ('A'..'Z', as the virtual keys of letters are) or a
//   digit go to the control whose text marks it ("&M"):
//   a button or check box is clicked, a label or group box gives the focus to
//   the next control with a tab stop after it;
// - a focused drop-down list: VK_UP and VK_LEFT select the previous entry,
//   VK_DOWN and VK_RIGHT the next, VK_HOME the first, VK_END the last (each
//   with CBN_SELCHANGE when that changed the selection); VK_F4 and Alt+VK_DOWN
//   open or close its list; while it is open VK_RETURN closes it, VK_ESCAPE
//   closes it and takes back the selection it had when it opened;
// - a focused trackbar: VK_LEFT and VK_UP move it by its line size
//   (TB_LINEUP), VK_RIGHT and VK_DOWN (TB_LINEDOWN), VK_PRIOR and VK_NEXT by
//   its page size (TB_PAGEUP, TB_PAGEDOWN), VK_HOME and VK_END to its ends
//   (TB_TOP, TB_BOTTOM); each followed by TB_ENDTRACK.
// False when the key did nothing.
enum : UINT { ZR_KEY_SHIFT = 1, ZR_KEY_ALT = 2 };
bool ZR_UserKey(HWND window, UINT virtual_key, UINT modifiers = 0);
// The close box of a top-level window: WM_CLOSE (a dialog then gets IDCANCEL).
bool ZR_UserClose(HWND top_level);

// ---------------------------------------------------------------------------
// Back ends.
class ZR_WindowBackend {
public:
    virtual ~ZR_WindowBackend();
    // A top-level window exists with all its controls (it may still be hidden).
    virtual void created(HWND top_level) = 0;
    // Something a person could see changed on a window or a control.
    virtual void changed(HWND window) = 0;
    // A top-level window is about to go, with its controls.
    virtual void destroying(HWND top_level) = 0;
    // Runs the modal dialog until EndDialog has been called on it (or it is
    // destroyed). The model closes a dialog that is still open afterwards.
    virtual void run_modal(HWND dialog) = 0;
};
// Installs a back end (not owned); null restores the headless one.
void ZR_SetWindowBackend(ZR_WindowBackend* backend);
// The back end installed, null for the headless one.
ZR_WindowBackend* ZR_GetWindowBackend();

// What the headless back end does when a modal dialog runs: the user is
// handed the dialog and acts on it; when the user returns and the dialog is
// still open, the model closes it with the close box.
class ZR_HeadlessUser {
public:
    virtual ~ZR_HeadlessUser();
    virtual void run(HWND dialog) = 0;
};
// Installs the headless user (not owned); null: every modal dialog that runs
// headless is closed at once with the close box.
void ZR_SetHeadlessUser(ZR_HeadlessUser* user);

// Called for every window just before it is destroyed (children first), so
// that a windowing layer above can forget the handle.
typedef void (*ZR_WindowDestroyListener)(void* context, HWND window);
void ZR_AddWindowDestroyListener(ZR_WindowDestroyListener listener, void* context);
// Takes a listener back (a module that goes away takes its own back).
void ZR_RemoveWindowDestroyListener(ZR_WindowDestroyListener listener, void* context);
