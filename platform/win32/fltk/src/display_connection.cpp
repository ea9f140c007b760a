#include "display_connection.h"

#include <X11/Xlib-xcb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// The Display's request buffer, last: the header defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

// How a server that is gone is told from one that is slow.
//
// What arrives is counted, not how long anything takes. Under Xlib, xcb
// counts every byte it reads from the connection's socket (xcb_total_read):
// replies, events and errors, and each part of a long reply as it comes in;
// any of them shows the server there, however slow the link. (Xlib's
// sequence counters would not do: they move only once a whole answer has
// been read, and never for a request that has no answer, so they cannot tell
// a reply that is late from a window that the window manager has not yet
// mapped.)
//
// The connection's silence alone does not show the server gone either: the
// back end's X calls also wait for the window manager to map a window and
// for the server to expose it (as long as the window manager likes), and do
// work of their own between requests. So a connection silent for a second
// has the server asked directly, on a probe connection of the watchdog's own
// to the same display: a running server answers its GetInputFocus whatever
// the window manager does; a server that is stopped, hung or beyond a link
// that carries nothing answers neither connection. (Asking on the windows'
// own connection would take the thread that is waiting; and whether that
// thread waits for a reply or for an event is Xlib's to know, and would not
// tell a stopped server from a slow window manager anyway.) The server is
// taken for gone when it has sent nothing on either connection for
// kAnswerSeconds while X calls wait on it; then the connection's socket is
// shut, which wakes those calls as a broken connection. Outside a stretch of
// X calls nothing is timed: the model's work and a person's wait are not the
// server's.
//
// The probe's connection is made the first time it is needed and kept. The
// opening of the display is judged the same way: XOpenDisplay's connection
// is not there to be counted until it returns, and the probe's answers
// (its own setup first) stand for it meanwhile.

namespace zr_real {
namespace {

using Clock = std::chrono::steady_clock;
constexpr Clock::duration kAnswerWait = std::chrono::seconds(kAnswerSeconds);
// Silence after which the probe asks the server (and a refused probe
// connection is tried again), and how often the silence is looked at.
constexpr Clock::duration kAskAfter = std::chrono::seconds(1);
constexpr Clock::duration kLookEvery = std::chrono::milliseconds(100);

// A thread of the connection's, with every signal held back: a signal for
// the program (a cancel) goes to the threads that take it, and the SIGPIPE
// of a write to a server that has gone stays with the thread, undelivered.
template <class Work>
void start_thread(Work&& work) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread(std::forward<Work>(work)).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The watchdog's own connection to the display (see above). Its thread,
// started by the first question, makes the connection and asks; it ends
// when the probe is closed or its connection breaks.
class Probe : public std::enable_shared_from_this<Probe> {
public:
    explicit Probe(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    // The server is asked, unless a question is still out or the probe is
    // closed.
    void ask() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_ || asked_) return;
        asked_ = true;
        if (started_) {
            wake_.notify_one();
            return;
        }
        started_ = true;
        start_thread([probe = shared_from_this()] { probe->run(); });
    }

    // When the server last answered the probe; the epoch before it ever did.
    Clock::time_point last_answer() {
        std::lock_guard<std::mutex> lock(mutex_);
        return answered_;
    }

    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }

    // No more questions; a question waiting for its answer is woken.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        wake_.notify_one();
        if (connection_) shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        Clock::time_point tried{};
        for (;;) {
            wake_.wait(lock, [this] { return asked_ || closed_; });
            if (closed_) break;
            if (!connection_) {
                // A refused connection is tried again, but not at once.
                if (wake_.wait_until(lock, tried + kAskAfter, [this] { return closed_; })) break;
                tried = Clock::now();
                lock.unlock();
                xcb_connection_t* connection = xcb_connect(name_.c_str(), nullptr);
                lock.lock();
                asked_ = false;
                if (xcb_connection_has_error(connection)) {
                    xcb_disconnect(connection);
                    continue;
                }
                // The connection's setup is the server's first answer.
                connection_ = connection;
                answered_ = Clock::now();
                continue;
            }
            xcb_connection_t* connection = connection_;
            lock.unlock();
            xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
            lock.lock();
            // No reply: the connection broke, or was shut by close().
            if (!reply) break;
            std::free(reply);
            answered_ = Clock::now();
            asked_ = false;
        }
        closed_ = true;
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false, asked_ = false, closed_ = false;
    Clock::time_point answered_{};
    xcb_connection_t* connection_ = nullptr;
};

// The probe of the display opened last.
std::shared_ptr<Probe> g_probe;

std::shared_ptr<Probe> probe_of(const std::string& name) {
    if (!g_probe || g_probe->name() != name || g_probe->closed()) g_probe = std::make_shared<Probe>(name);
    return g_probe;
}

// The server's silence while it is waited on: since the later of `since`
// (when the wait began) and its last answer to the probe. At a second the
// probe asks it; at kAnswerWait it has not answered.
enum class Silence { Short, Ask, NotAnswering };
Silence judge(Clock::time_point since, Probe& probe) {
    const Clock::duration silent = Clock::now() - std::max(since, probe.last_answer());
    return silent >= kAnswerWait ? Silence::NotAnswering : silent >= kAskAfter ? Silence::Ask : Silence::Short;
}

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

// Times the server's silence while a stretch of X calls runs: the bytes
// xcb has read from the connection, and the probe's answers.
class Watchdog {
public:
    Watchdog(Display* display, std::shared_ptr<Probe> probe)
        : connection_(XGetXCBConnection(display)), socket_(ConnectionNumber(display)), probe_(std::move(probe)) {}
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = true;
        heard_ = Clock::now();
        wake_.notify_one();
    }
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
        wake_.notify_one();
    }
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        uint64_t read = xcb_total_read(connection_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_; });
            if (wake_.wait_for(lock, kLookEvery, [this] { return !busy_; })) continue;
            // A broken connection is Xlib's to note.
            if (xcb_connection_has_error(connection_)) return;
            const uint64_t now_read = xcb_total_read(connection_);
            if (now_read != read) {
                read = now_read;
                heard_ = Clock::now();
            }
            switch (judge(heard_, *probe_)) {
                case Silence::Short: break;
                case Silence::Ask: probe_->ask(); break;
                case Silence::NotAnswering:
                    g_not_answering = true;
                    shutdown(socket_, SHUT_RDWR);
                    probe_->close();
                    return;
            }
        }
    }

private:
    xcb_connection_t* const connection_;
    const int socket_;
    const std::shared_ptr<Probe> probe_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool busy_ = false;
    Clock::time_point heard_{};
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
// it takes: it runs on a thread of its own, and a display whose server has
// sent nothing for kAnswerSeconds is left to that thread, which closes the
// connection should the answer still come.
Display* open_display(const std::string& name, bool& answered, bool (*give_up)()) {
    struct Opening {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false, given_up = false;
        Display* display = nullptr;
    };
    auto opening = std::make_shared<Opening>();
    start_thread([opening, name] {
        Display* display = XOpenDisplay(name.c_str());
        std::lock_guard<std::mutex> lock(opening->mutex);
        if (opening->given_up) {
            if (display) XCloseDisplay(display);
            return;
        }
        opening->display = display;
        opening->finished = true;
        opening->done.notify_one();
    });
    const std::shared_ptr<Probe> probe = probe_of(name);
    const Clock::time_point began = Clock::now();
    std::unique_lock<std::mutex> lock(opening->mutex);
    for (Silence silence = Silence::Short; silence != Silence::NotAnswering;) {
        if (opening->done.wait_for(lock, kLookEvery, [&] { return opening->finished; })) break;
        if (give_up && give_up()) break;
        silence = judge(began, *probe);
        if (silence == Silence::Ask) probe->ask();
    }
    answered = opening->finished;
    opening->given_up = !answered;
    if (!answered) probe->close();
    return opening->display;
}

void watch_connection(Display* display) {
    g_watched = display;
    g_other_io_errors = XSetIOErrorHandler(on_io_error);
    XSetIOErrorExitHandler(display, on_connection_broken, nullptr);
    g_watchdog = new Watchdog(display, g_probe ? g_probe : probe_of(DisplayString(display)));
    start_thread([watchdog = g_watchdog] { watchdog->watch(); });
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
