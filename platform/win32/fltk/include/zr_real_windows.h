// The real-window back end of the control model: every top-level window of
// the model shows as a window on the X display, drawn from the model's state
// at the pixel positions the templates give, and the person's clicks and keys
// reach the dialogs as the model's user input. Message boxes then show as
// windows too.
#pragma once
#include <windows.h>

// Opens the display ($DISPLAY) and installs the back end; false, and nothing
// changed, when there is no display.
bool ZR_UseRealWindows();
// Back to the headless back end and the default message boxes.
void ZR_StopRealWindows();

// Draws every pending change and handles the waiting events, for windows
// shown while no modal dialog runs (a modeless status window).
void ZR_FlushRealWindows();

// Where the client area of a top-level window is on the screen, in pixels;
// false when it is not shown.
bool ZR_RealWindowArea(HWND top_level, RECT* screen);

// Called each time a modal dialog has been shown and drawn, before the
// person's input is awaited (a test takes its picture here and acts through
// the model's user input).
typedef void (*ZR_ShownObserver)(void* context, HWND dialog);
void ZR_SetShownObserver(ZR_ShownObserver observer, void* context);
