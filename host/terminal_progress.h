// The print-status window on a terminal: its three bars drawn on standard
// error, one line each, updated in place while a job runs. Nothing is drawn
// when standard error is not a terminal.
#pragma once
#include <zr_windows.h>

#include <chrono>
#include <string>
#include <vector>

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

    // What the plot is waiting for ("5.2 of 9.0 MB taken, waiting for printer
    // 10.0.0.5:9100 to take more data"), said while the wait lasts: a line
    // under the bars (once the window has gone, under what is above), drawn
    // in place as it changes. The bars' first move a second after it was
    // last said takes it away; after the window it stays when the plot ends.
    // Nothing is drawn unless a TerminalProgress is installed.
    static void show_waiting(const std::string& line);

private:
    void draw(HWND top_level, bool final);
    void set_waiting(const std::string& line);
    // Draws `lines` over the block drawn before, clearing what is left below.
    void draw_block(const std::vector<std::string>& lines);

    bool m_active = false;
    HWND m_window = nullptr;
    int m_lines = 0;  // lines of the block drawn so far
    int m_shown[3] = {-1, -1, -1};  // percent shown per bar
    std::string m_waiting, m_waiting_shown;  // the line on a wait, and as drawn
    std::chrono::steady_clock::time_point m_waiting_at{};  // when it was last said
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
