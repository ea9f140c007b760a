#include "terminal_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum { kStatusTemplate = 112, kBarWidth = 40 };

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

}  // namespace

TerminalProgress::TerminalProgress() {
    // Not where the window shows on a display.
    m_active = isatty(STDERR_FILENO) == 1 && !ZR_GetWindowBackend();
    if (!m_active) return;
    ZR_SetWindowBackend(this);
    // A window already up (its display was lost) shows here from now on.
    for (HWND window : ZR_TopLevelWindows()) created(window);
}

TerminalProgress::~TerminalProgress() {
    if (m_active) ZR_SetWindowBackend(nullptr);
}

void TerminalProgress::created(HWND top_level) {
    ZR_WindowState s;
    if (!ZR_GetWindowState(top_level, s) || s.template_id != kStatusTemplate) return;
    m_window = top_level;
    m_lines = 0;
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
    bool same = !final;
    for (size_t i = 0; i < 3 && i < bars.size(); ++i) {
        const auto [position, range] = bars[i];
        percent[i] = range > 0 ? int(int64_t(position) * 100 / range) : 0;
        if (percent[i] != m_shown[i]) same = false;
    }
    if (same) return;  // redraw only when a bar moved by a whole percent
    std::string text;
    if (m_lines) text += "\x1b[" + std::to_string(m_lines) + "A";
    for (size_t i = 0; i < 3 && i < bars.size(); ++i) {
        m_shown[i] = percent[i];
        text += bar_line(i < labels.size() ? ZR_ToUtf8(labels[i]) : std::string(), percent[i]) + "\n";
    }
    m_lines = int(std::min<size_t>(bars.size(), 3));
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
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
