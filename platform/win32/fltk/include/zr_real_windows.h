// The real-window back end of the control model: every top-level window of
// the model shows as a window on the X display, drawn from the model's state
// at the pixel positions the templates give, and the person's clicks and keys
// reach the dialogs as the model's user input. Message boxes then show as
// windows too.
#pragma once
#include <windows.h>

#include <string>

// Opens the display ($DISPLAY) and installs the back end; false, and nothing
// changed, when there is no display, it refuses the connection or it sends
// nothing at all for 5 s while its answer is awaited (then `failure`, when
// given, says so), or it was lost. The
// connection opened here is the one the windows use for the life of the
// process.
// `give_up`, when given, is asked while the display's answer is awaited:
// true ends the wait, and the display is not opened ("given up").
bool ZR_UseRealWindows(std::string* failure = nullptr, bool (*give_up)() = nullptr);
// Back to the headless back end and the default message boxes.
void ZR_StopRealWindows();

// The display is lost when the connection to its server breaks (the server
// ended) or when the server sends nothing at all for 5 s while X calls wait
// on it (however slow it is otherwise, and however long the window manager
// takes to map a window). Xlib
// then no longer ends the program: the back end goes inert, nothing calls
// into X again, and the model's windows carry on headless (the headless back
// end is installed; a modal dialog that was running ends as its close box
// ends it; message boxes go to the default sink). The observer is then called
// once, on the thread that used the windows, with what happened ("the display
// :1 was lost (the connection to its server broke)"); without one, that goes
// to standard error after the program's name. The display is not opened
// again: ZR_UseRealWindows answers false.
typedef void (*ZR_DisplayLostObserver)(void* context, const char* what);
void ZR_SetDisplayLostObserver(ZR_DisplayLostObserver observer, void* context);

// Draws every pending change and handles the waiting events, for windows
// shown while no modal dialog runs (a modeless status window), and waits
// until each window is on the screen and drawn there.
void ZR_FlushRealWindows();
// Handles the waiting events and draws what changed, without waiting for
// anything: a window the window manager has not mapped yet is drawn when it
// is. What a program that waits on other things does between its waits.
void ZR_ServeRealWindows();

// The descriptor of the display's connection, for a program that waits on
// other things to serve the windows (with ZR_ServeRealWindows) when it has
// input; -1 when there is no display or it was lost.
int ZR_RealWindowsConnection();

// While kept, a modeless top-level window (a status window) that the model
// destroys stays on the screen as it was last drawn: its texts and bars as
// they were, no longer answering a person's input, but drawn again when
// uncovered. For a window whose work goes on after its owner is done with it
// (the print-status window while a printer takes the rest of the job).
// Keeping no more takes the kept windows down.
void ZR_KeepClosedWindows(bool keep);

// A note on what the program is waiting for, on every modeless top-level
// window, live or kept: its lines ('\n' between them) at the window's foot,
// which grows for them once, and the lines joined by ", " in place of the
// window's caption. Empty takes it away. A note not set again within a
// second goes at the next change of a live window (the work it spoke of went
// on).
void ZR_SetRealWindowsNote(const std::u16string& note);

// Where the client area of a top-level window is on the screen, in pixels;
// false when it is not shown.
bool ZR_RealWindowArea(HWND top_level, RECT* screen);

// Called each time a modal dialog has been shown and drawn, before the
// person's input is awaited (a test takes its picture here and acts through
// the model's user input).
typedef void (*ZR_ShownObserver)(void* context, HWND dialog);
void ZR_SetShownObserver(ZR_ShownObserver observer, void* context);

// The pixels a control's text needs in the font the real windows draw it
// with (its mnemonic marks left out) and the pixels its control gives it as
// drawn (a check box's text is beside its box, a button's inside its frame);
// false for a control without a drawn text. Needs the display.
bool ZR_RealTextFit(HWND control, int* needed, int* room);

// The face the real windows draw dialog texts with under an ANSI code page,
// its size in pixels, and the font fontconfig finds for it: its family, its
// file and whether it has a glyph for each character of a text.
struct ZR_RealFont {
    std::string face;
    int pixels = 0;
    std::string found_face, file;
    void* characters = nullptr;
    bool covers(const std::u16string& text) const;
    ZR_RealFont() = default;
    ZR_RealFont(const ZR_RealFont& other);
    ZR_RealFont& operator=(const ZR_RealFont&) = delete;
    ~ZR_RealFont();
};
ZR_RealFont ZR_RealDialogFont(UINT code_page);
