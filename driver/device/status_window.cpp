// The print-status window.
#include "status_window.h"

PrintStatusState g_PrintStatus;

intptr_t CALLBACK print_status_dialog_proc(HWND window, UINT, WPARAM, LPARAM) {
    g_PrintStatus.window = window;
    return FALSE;
}

void OpenPrintStatusWindow(int raster_height) {
    g_PrintStatus.image_range = raster_height;
    g_PrintStatus.current_range = raster_height;
}
void StepImageProcessing() {}
void StartSending(int64_t steps_per_copy, int copies) { g_PrintStatus.pages_range = int(steps_per_copy * copies); }
void StartCopy(int64_t steps_per_copy) { g_PrintStatus.current_range = int(steps_per_copy); }
void StepSending() {}
void ClosePrintStatusWindow() {}
