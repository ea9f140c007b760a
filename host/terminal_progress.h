// The print-status window on a terminal: its three bars drawn on standard
// error, one line each, updated in place while a job runs. Nothing is drawn
// when standard error is not a terminal.
#pragma once
#include <zr_windows.h>

class TerminalProgress : public ZR_WindowBackend {
public:
    // Installs itself as the window back end when standard error is a
    // terminal (and no other is installed), taking over a status window
    // already up; takes itself back when it goes.
    TerminalProgress();
    ~TerminalProgress() override;

    void created(HWND top_level) override;
    void changed(HWND window) override;
    void destroying(HWND top_level) override;
    void run_modal(HWND dialog) override;

private:
    void draw(HWND top_level, bool final);

    bool m_active = false;
    HWND m_window = nullptr;
    int m_lines = 0;  // lines drawn so far
    int m_shown[3] = {-1, -1, -1};  // percent shown per bar
};

// One bar of the host's own work (drawing the sheet) on standard error, in
// the look of the job's bars, redrawn in place at each whole percent; nothing
// is drawn when standard error is not a terminal.
class TerminalBar {
public:
    explicit TerminalBar(const char* label);
    ~TerminalBar();  // ends the bar's line
    TerminalBar(const TerminalBar&) = delete;
    TerminalBar& operator=(const TerminalBar&) = delete;
    // Done so far, from 0 to 1.
    void set(double fraction);
    // Takes the bar off its line, for a line of text there; the next set()
    // draws it again.
    void clear();

private:
    bool m_active = false;
    const char* m_label;
    int m_shown = -1;
};
