#include "display_connection.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// The Display's request buffer, last: the header defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace zr_real {
namespace {

constexpr std::chrono::seconds kAnswerWait{kAnswerSeconds};

Display* g_watched = nullptr;
std::atomic<bool> g_broken{false};
std::atomic<bool> g_not_answering{false};  // the watchdog shut the connection
XIOErrorHandler g_other_io_errors = nullptr;

int on_io_error(Display* display) {
    // Other connections of the process (a test's own) keep Xlib's way.
    if (display != g_watched && g_other_io_errors) return g_other_io_errors(display);
    return 0;
}

// After a break Xlib sends nothing, but keeps each request it is given in
// its buffer, and one that no longer fits makes it write through a null
// pointer: each is dropped as soon as it is made.
int drop_request(Display* display) {
    display->bufptr = display->buffer;
    return 0;
}

void on_connection_broken(Display* display, void*) {
    g_broken = true;
    // Xlib took the display's user lock for an exit that does not come.
    XUnlockDisplay(display);
    XSetAfterFunction(display, drop_request);
}

// Times the stretches of X calls; one that takes longer than kAnswerWait has
// the connection's socket shut, which wakes the calls waiting on it as a
// broken connection.
class Watchdog {
public:
    explicit Watchdog(int socket) : socket_(socket) {}
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = true;
        ++stretch_;
        wake_.notify_one();
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        wake_.notify_one();
    }
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_; });
            const uint64_t stretch = stretch_;
            if (wake_.wait_for(lock, kAnswerWait, [&] { return !busy_ || stretch_ != stretch; })) continue;
            g_not_answering = true;
            shutdown(socket_, SHUT_RDWR);
            return;
        }
    }

private:
    const int socket_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool busy_ = false;
    uint64_t stretch_ = 0;
};

// Lives as long as its thread, which is the process.
Watchdog* g_watchdog = nullptr;
int g_depth = 0;
sigset_t g_mask_before;

sigset_t sigpipe_only() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

// XOpenDisplay waits for the answer to the connection's setup for as long as
// it takes: it runs on a thread of its own, and a display that has not
// answered in time is left to that thread, which closes the connection should
// the answer still come.
Display* open_display(const std::string& name, bool& answered) {
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, given_up = false;
        Display* display = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    std::thread([opening, name] {
        Display* display = XOpenDisplay(name.c_str());
        std::lock_guard<std::mutex> lock(opening->mutex);
        if (opening->given_up) {
            if (display) XCloseDisplay(display);
            return;
        }
        opening->display = display;
        opening->finished = true;
        opening->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(opening->mutex);
    answered = opening->done.wait_for(lock, kAnswerWait, [&] { return opening->finished; });
    opening->given_up = !answered;
    return opening->display;
}

void watch_connection(Display* display) {
    g_watched = display;
    g_other_io_errors = XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(display, on_connection_broken, nullptr);
    g_watchdog = new Watchdog(ConnectionNumber(display));
    std::thread([watchdog = g_watchdog] { watchdog->watch(); }).detach();
}

bool connection_broken() { return g_broken; }

std::string not_answering() { return "it did not answer for " + std::to_string(kAnswerSeconds) + " s"; }

std::string why_broken() { return g_not_answering ? not_answering() : "the connection to it broke"; }

void begin_x_calls() {
    if (g_depth++ > 0) return;
    const sigset_t pipe = sigpipe_only();
    pthread_sigmask(SIG_BLOCK, &pipe, &g_mask_before);
    if (g_watchdog) g_watchdog->begin();
}

void end_x_calls() {
    if (--g_depth > 0) return;
    if (g_watchdog) g_watchdog->end();
    // The SIGPIPE a write raised, taken back before it would be delivered.
    const sigset_t pipe = sigpipe_only();
    sigset_t pending;
    if (!sigismember(&g_mask_before, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        const timespec now{};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &g_mask_before, nullptr);
}

Unwatched::Unwatched() : depth_(g_depth) {
    if (depth_ == 0) return;
    g_depth = 1;
    end_x_calls();
}

Unwatched::~Unwatched() {
    if (depth_ == 0) return;
    begin_x_calls();
    g_depth = depth_;
}

}  // namespace zr_real
