#include "terminal_progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum { kStatusTemplate = 112, kBarWidth = 40 };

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
    if (m_active) ZR_SetWindowBackend(this);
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
        const int filled = percent[i] * kBarWidth / 100;
        const std::string label = i < labels.size() ? ZR_ToUtf8(labels[i]) : std::string();
        char line[160];
        std::snprintf(line, sizeof line, "\r%-18.18s [%s%s] %3d%%\x1b[K\n", label.c_str(),
                      std::string(size_t(filled), '#').c_str(), std::string(size_t(kBarWidth - filled), '.').c_str(),
                      percent[i]);
        text += line;
    }
    m_lines = int(std::min<size_t>(bars.size(), 3));
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
