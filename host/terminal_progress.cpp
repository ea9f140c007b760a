#include "terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum { kStatusTemplate = 112, kBarWidth = 40 };

// The one installed as the window back end, for show_waiting().
TerminalProgress* g_installed = nullptr;
// A line on a wait stays this long after it was last said, so that a
// printer taking the job slowly, with a short wait for each piece, does not
// make it come and go.
constexpr auto kWaitingLasts = std::chrono::seconds(1);

// One bar line: label, bar and percentage, drawn over the line it is on.
std::string bar_line(const std::string& label, int percent) {
    const int filled = percent * kBarWidth / 100;
    char line[160];
    std::snprintf(line, sizeof line, "\r%-18.18s [%s%s] %3d%%\x1b[K", label.c_str(),
                  std::string(size_t(filled), '#').c_str(), std::string(size_t(kBarWidth - filled), '.').c_str(),
                  percent);
    return line;
}

// The bar a control is, by its place under the window (image processing,
// print pages, current page), or -1.
int bar_index(HWND top_level, HWND control) {
    int i = 0;
    for (HWND child : ZR_ChildWindows(top_level)) {
        ZR_WindowState s;
        if (!ZR_GetWindowState(child, s) || s.kind != ZR_WindowKind::ProgressBar) continue;
        if (child == control) return i;
        ++i;
    }
    return -1;
}

// A line of text drawn over the line it is on, cut to the terminal's width
// so that it stays one line.
std::string text_line(const std::string& text) {
    winsize size{};
    const size_t columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col : 80;
    size_t end = text.size();
    if (end > columns - 1) {
        end = columns - 1;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    std::string line = "\r";
    line.append(text, 0, end).append("\x1b[K");
    return line;
}

}  // namespace

TerminalProgress::TerminalProgress() {
    // Not where the window shows on a display.
    m_active = isatty(STDERR_FILENO) == 1 && !ZR_GetWindowBackend();
    if (!m_active) return;
    ZR_SetWindowBackend(this);
    g_installed = this;
    // A window already up (its display was lost) shows here from now on.
    for (HWND window : ZR_TopLevelWindows()) created(window);
}

TerminalProgress::~TerminalProgress() {
    if (!m_active) return;
    ZR_SetWindowBackend(nullptr);
    if (g_installed == this) g_installed = nullptr;
}

void TerminalProgress::created(HWND top_level) {
    ZR_WindowState s;
    if (!ZR_GetWindowState(top_level, s) || s.template_id != kStatusTemplate) return;
    m_window = top_level;
    m_lines = 0;
    m_waiting_shown.clear();
    for (int& p : m_shown) p = -1;
}

void TerminalProgress::changed(HWND window) {
    if (!m_window) return;
    if (window != m_window && bar_index(m_window, window) < 0) return;
    draw(m_window, false);
}

void TerminalProgress::destroying(HWND top_level) {
    if (top_level != m_window) return;
    draw(m_window, true);
    m_window = nullptr;
    // The bars stay above what comes next.
    m_lines = 0;
    m_waiting_shown.clear();
}

void TerminalProgress::run_modal(HWND) {}

void TerminalProgress::draw(HWND top_level, bool final) {
    std::vector<std::u16string> labels;
    std::vector<std::pair<int, int>> bars;  // position, range
    for (HWND child : ZR_ChildWindows(top_level)) {
        ZR_WindowState s;
        if (!ZR_GetWindowState(child, s)) continue;
        if (s.kind == ZR_WindowKind::Label) labels.push_back(s.text);
        if (s.kind == ZR_WindowKind::ProgressBar) bars.push_back({s.position - s.range_min, s.range_max - s.range_min});
    }
    int percent[3] = {0, 0, 0};
    // The bars move outside the waits: a wait not said for a while is over,
    // and so is any once the window goes.
    if (final || std::chrono::steady_clock::now() - m_waiting_at > kWaitingLasts) m_waiting.clear();
    bool same = !final && m_waiting == m_waiting_shown;
    for (size_t i = 0; i < 3 && i < bars.size(); ++i) {
        const auto [position, range] = bars[i];
        percent[i] = range > 0 ? int(int64_t(position) * 100 / range) : 0;
        if (percent[i] != m_shown[i]) same = false;
    }
    if (same) return;  // redraw only when a bar moved by a whole percent
    std::vector<std::string> lines;
    for (size_t i = 0; i < 3 && i < bars.size(); ++i) {
        m_shown[i] = percent[i];
        lines.push_back(bar_line(i < labels.size() ? ZR_ToUtf8(labels[i]) : std::string(), percent[i]));
    }
    if (!m_waiting.empty()) lines.push_back(text_line(m_waiting));
    m_waiting_shown = m_waiting;
    draw_block(lines);
}

void TerminalProgress::draw_block(const std::vector<std::string>& lines) {
    std::string text;
    if (m_lines) text += "\x1b[" + std::to_string(m_lines) + "A";
    for (const std::string& line : lines) text += line + "\n";
    if (lines.size() < size_t(m_lines)) text += "\x1b[J";
    m_lines = int(lines.size());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void TerminalProgress::show_waiting(const std::string& line) {
    if (g_installed) g_installed->set_waiting(line);
}

void TerminalProgress::set_waiting(const std::string& line) {
    m_waiting = line;
    m_waiting_at = std::chrono::steady_clock::now();
    if (line == m_waiting_shown) return;
    if (m_window) {
        draw(m_window, false);
        return;
    }
    draw_block({text_line(line)});
    m_waiting_shown = line;
}

TerminalBar::TerminalBar(const char* label) : m_active(isatty(STDERR_FILENO) == 1), m_label(label) {}

TerminalBar::~TerminalBar() { clear(); }

void TerminalBar::set(double fraction) {
    if (!m_active) return;
    const int percent = fraction <= 0 ? 0 : fraction >= 1 ? 100 : int(fraction * 100);
    if (percent == m_shown) return;
    m_shown = percent;
    std::fputs(bar_line(m_label, percent).c_str(), stderr);
    std::fflush(stderr);
}

void TerminalBar::clear() {
    if (!m_active || m_shown < 0) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = -1;
}
