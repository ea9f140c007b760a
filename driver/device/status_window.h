// The print-status window: a modeless window from template 112 of the
// resource module, on top of all others, with three progress bars (image
// processing, pages sent, current copy sent). One window at a time.
#pragma once
#include <windows.h>
#include <winuser.h>

#include <cstdint>

INT_PTR CALLBACK print_status_dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Module-wide state of the window.
struct PrintStatusState {
    HWND window = nullptr;
    HWND image_bar = nullptr, pages_bar = nullptr, current_bar = nullptr;
    HINSTANCE instance = nullptr;
    int image_range = 0;    // the raster height
    int current_range = 0;  // the raster height at creation, n + 1 while sending
    int pages_range = 0;    // (n + 1) x copies of the last send
    bool shown = false;     // a window of this job is up
};
extern PrintStatusState g_PrintStatus;

// Creates the window for a page of `raster_height` rows.
void open_print_status_window(int raster_height);
// One row converted.
void step_image_processing();
// Sending: the pages bar's range for all copies, then per copy the current
// bar's range; each chunk steps both.
void start_sending(int64_t steps_per_copy, int copies);
void start_copy(int64_t steps_per_copy);
void step_sending();
// Destroys the window (nothing when none is open).
void close_print_status_window();
