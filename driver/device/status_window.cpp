// The print-status window.
#include "status_window.h"

#include <commctrl.h>

#include "app.h"
#include "shared_tables.h"

PrintStatusState g_PrintStatus;

namespace {

enum { kTemplate = 112, kImageLabel = 1056, kPagesLabel = 1047, kCurrentLabel = 1048 };

// A range is a 16-bit value: above 65535 it is taken modulo 65536.
LPARAM range_of(int64_t range) { return LPARAM(MAKELONG(0, uint16_t(uint64_t(range) & 0xFFFF))); }

HWND make_bar(HWND window, int y, int range) {
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 15, y, 450, 15, window,
                               nullptr, g_PrintStatus.instance, nullptr);
    if (bar) {
        SendMessageW(bar, PBM_SETRANGE, 0, range_of(range));
        SendMessageW(bar, PBM_SETSTEP, 1, 0);
    }
    return bar;
}

void step(HWND bar) {
    if (bar) SendMessageW(bar, PBM_STEPIT, 0, 0);
}

}  // namespace

INT_PTR CALLBACK print_status_dialog_proc(HWND window, UINT message, WPARAM, LPARAM) {
    g_PrintStatus.window = window;
    if (message != WM_INITDIALOG) return FALSE;
    g_PrintStatus.image_bar = make_bar(window, 20, g_PrintStatus.image_range);
    g_PrintStatus.pages_bar = make_bar(window, 50, g_PrintStatus.pages_range);
    g_PrintStatus.current_bar = make_bar(window, 80, g_PrintStatus.current_range);
    return TRUE;
}

void OpenPrintStatusWindow(int raster_height) {
    g_PrintStatus.instance = GetResourceHandle();
    HWND owner = GetActiveWindow();
    g_PrintStatus.image_range = raster_height;
    g_PrintStatus.current_range = raster_height;
    g_PrintStatus.window = nullptr;
    CreateDialogParamW(g_PrintStatus.instance, MAKEINTRESOURCEW(kTemplate), owner, print_status_dialog_proc, 0);
    HWND window = g_PrintStatus.window;
    if (!window) return;
    g_PrintStatus.shown = true;
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOSENDCHANGING);
    SetWindowTextW(window, StatusWindowTitle());
    SetDlgItemTextW(window, kImageLabel, StatusWindowLabel(0));
    SetDlgItemTextW(window, kPagesLabel, StatusWindowLabel(1));
    SetDlgItemTextW(window, kCurrentLabel, StatusWindowLabel(2));
}

void StepImageProcessing() { step(g_PrintStatus.image_bar); }

void StartSending(int64_t steps_per_copy, int copies) {
    g_PrintStatus.pages_range = int(uint64_t(steps_per_copy) * uint64_t(copies) & 0xFFFF);
    if (!g_PrintStatus.pages_bar) return;
    SendMessageW(g_PrintStatus.pages_bar, PBM_SETRANGE, 0, range_of(steps_per_copy * copies));
    SendMessageW(g_PrintStatus.pages_bar, PBM_SETSTEP, 1, 0);
}

void StartCopy(int64_t steps_per_copy) {
    g_PrintStatus.current_range = int(uint64_t(steps_per_copy) & 0xFFFF);
    if (!g_PrintStatus.current_bar) return;
    SendMessageW(g_PrintStatus.current_bar, PBM_SETRANGE, 0, range_of(steps_per_copy));
    SendMessageW(g_PrintStatus.current_bar, PBM_SETSTEP, 1, 0);
}

void StepSending() {
    step(g_PrintStatus.pages_bar);
    step(g_PrintStatus.current_bar);
}

void ClosePrintStatusWindow() {
    if (!g_PrintStatus.shown) return;
    g_PrintStatus.shown = false;
    DestroyWindow(g_PrintStatus.window);
}
