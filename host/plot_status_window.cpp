#include "plot_status_window.h"

#include <windows.h>
#include <zr_real_windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cancellable_wait.h"
#include "render.h"
#include "terminal_progress.h"

// The X and font libraries keep caches for the life of the process; a leak
// check at exit (sanitizer builds) leaves them out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libX11.so\nleak:libXft.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libfltk.so\n"
           "leak:libxcb.so\nleak:libXrender.so\nleak:libXext.so\n";
}

namespace {

// The display lost while the job runs: the job goes on, its bars on the
// terminal from now on.
void go_on_without_the_window(void* progress, const char* what) {
    std::fprintf(stderr, "zplot: %s: the job goes on, its progress shows on the terminal\n", what);
    static_cast<std::optional<TerminalProgress>*>(progress)->emplace();
}

// "5.2 of 9.0 MB": what the destination has taken of what it was handed, in
// the unit of the larger, never rounded up to more than it took.
std::string taken_of_handed(int64_t taken, int64_t handed) {
    handed = std::max<int64_t>(handed, 0);
    taken = std::clamp<int64_t>(taken, 0, handed);
    char text[64];
    if (handed >= 1000000)
        std::snprintf(text, sizeof text, "%.1f of %.1f MB", std::floor(double(taken) / 1e5) / 10,
                      std::floor(double(handed) / 1e5) / 10);
    else if (handed >= 1000)
        std::snprintf(text, sizeof text, "%lld of %lld KB", (long long)(taken / 1000), (long long)(handed / 1000));
    else
        std::snprintf(text, sizeof text, "%lld of %lld bytes", (long long)taken, (long long)handed);
    return text;
}

// While the plot waits (for a printer to take more of the job, to end its
// connection, for another plot), the windows are drawn again when uncovered
// and answer the window manager, and they and the terminal say what is
// awaited and how much of the job the destination has taken so far. Served
// on the thread that shows the windows; from the display's loss on, the
// display is left alone.
class WaitingWithTheWindows {
public:
    explicit WaitingWithTheWindows(bool windows) : m_thread(std::this_thread::get_id()) {
        m_companion.fd = windows ? ZR_RealWindowsConnection() : -1;
        m_companion.serve = serve;
        m_companion.context = this;
        set_wait_companion(&m_companion);
    }
    ~WaitingWithTheWindows() { set_wait_companion(nullptr); }
    WaitingWithTheWindows(const WaitingWithTheWindows&) = delete;
    WaitingWithTheWindows& operator=(const WaitingWithTheWindows&) = delete;

private:
    static void serve(void* context) {
        auto* self = static_cast<WaitingWithTheWindows*>(context);
        if (std::this_thread::get_id() != self->m_thread) return;
        const WaitReport* wait = current_wait();
        const int64_t taken = wait && wait->taken ? wait->taken() : 0;
        const std::string amount = wait ? taken_of_handed(taken, wait->handed) : std::string();
        if (self->m_companion.fd >= 0 && ZR_RealWindowsConnection() >= 0) {
            if (wait)
                ZR_SetRealWindowsNote(ZR_FromUtf8("Waiting for " + wait->what + "\ntaken so far: " + amount + " sent"));
            ZR_ServeRealWindows();
        }
        // Lost (now or before): no longer waited on, and the bars are on the
        // terminal from now on.
        if (ZR_RealWindowsConnection() < 0) self->m_companion.fd = -1;
        if (self->m_companion.fd < 0 && wait)
            TerminalProgress::show_waiting(amount + " taken, waiting for " + wait->what);
    }

    WaitCompanion m_companion;
    const std::thread::id m_thread;
};

}  // namespace

int plot_with_status_window(int argc, char** argv) {
    // A cancel while the display is opened ends the plot as one later does.
    cancel::install();
    std::vector<char*> rest;
    bool wanted = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-window") == 0) wanted = false;
        else rest.push_back(argv[i]);
    }
    bool shown = false;
    std::optional<TerminalProgress> progress_after_the_display;
    const char* display = std::getenv("DISPLAY");
    if (wanted && display && *display) {
        std::string failure;
        shown = ZR_UseRealWindows(&failure, [] { return cancel::requested(); });
        if (cancel::requested()) {
            if (shown) ZR_StopRealWindows();
            std::fprintf(stderr, "zplot: the job was cancelled while the display %s was opened; nothing was sent\n",
                         display);
            return 1;
        }
        if (shown) {
            ZR_SetMessageSink(nullptr, nullptr);
            ZR_SetDisplayLostObserver(go_on_without_the_window, &progress_after_the_display);
        } else {
            if (!failure.empty()) failure = " (" + failure + ")";
            std::fprintf(stderr, "zplot: cannot open display %s%s: the job's progress shows on the terminal\n", display,
                         failure.c_str());
        }
    }
    rest.push_back(nullptr);
    int result = 0;
    {
        WaitingWithTheWindows waiting(shown);
        // The print-status window stays, as the driver left it, until the job
        // is done with: the destination may wait long after the driver
        // closed it for the printer to take the rest.
        if (shown) ZR_KeepClosedWindows(true);
        result = plot_command(int(rest.size()) - 1, rest.data());
    }
    if (shown) {
        // (The kept windows go with the back end.)
        ZR_SetDisplayLostObserver(nullptr, nullptr);
        ZR_StopRealWindows();
    }
    return result;
}
