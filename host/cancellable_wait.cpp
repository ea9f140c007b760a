#include "cancellable_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Set once a cancel came (a signal, or the program's own request).
volatile std::sig_atomic_t g_plot_cancelled = 0;
// The cancel's pipe: written once a cancel comes and never read, so that it
// stays readable for every wait after it.
int g_pipe[2] = {-1, -1};
const WaitCompanion* g_companion = nullptr;
Clock::time_point g_served;  // when the companion was last served
const WaitReport* g_wait = nullptr;

void make_pipe() {
    if (g_pipe[0] >= 0) return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
}

void on_cancel_signal(int) { cancel::request(); }

int64_t ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

namespace cancel {

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    make_pipe();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = on_cancel_signal;
        // A call that a signal interrupts on whatever thread takes it goes
        // on: the waits here are woken by the pipe, not by EINTR.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void request() {
    const int saved = errno;
    g_plot_cancelled = 1;
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        (void)!write(g_pipe[1], &byte, 1);
    }
    errno = saved;
}

bool requested() { return g_plot_cancelled != 0; }

void reset() {
    g_plot_cancelled = 0;
    if (g_pipe[0] >= 0) {
        char drained[64];
        while (read(g_pipe[0], drained, sizeof drained) > 0) {}
    }
}

}  // namespace cancel

Wait wait_on(int fd, short events, int limit_ms, bool cancellable) {
    make_pipe();
    const auto start = Clock::now();
    for (;;) {
        pollfd polled[3] = {{fd, events, 0}, {cancellable ? g_pipe[0] : -1, POLLIN, 0}, {-1, POLLIN, 0}};
        const WaitCompanion* companion = g_companion;
        if (companion && companion->fd >= 0) polled[2].fd = companion->fd;
        int64_t timeout = -1;
        if (limit_ms >= 0) timeout = std::max<int64_t>(0, limit_ms - ms_since(start));
        if (companion) {
            const int64_t due = std::max<int64_t>(0, companion->period_ms - ms_since(g_served));
            timeout = timeout < 0 ? due : std::min(timeout, due);
        }
        const int ready = poll(polled, 3, int(timeout));
        if (ready < 0 && errno != EINTR) return Wait::Failed;
        // The companion is served on its input and at least every period,
        // counted across waits: many short waits serve it too.
        if (companion && companion->serve &&
            ((ready > 0 && polled[2].revents) || ms_since(g_served) >= companion->period_ms)) {
            g_served = Clock::now();
            companion->serve(companion->context);
        }
        // What fd shows first: it decides over a cancel that came with it.
        if (ready > 0 && polled[0].revents) return Wait::Ready;
        if (cancellable && (cancel::requested() || (ready > 0 && polled[1].revents))) return Wait::Cancelled;
        if (limit_ms >= 0 && ms_since(start) >= limit_ms) return Wait::TimedOut;
    }
}

namespace {

// The thread that makes the calls run_or_leave is given, one after another,
// started when first needed and kept: a plot makes a few such calls, and
// its threads are counted. A call left behind keeps its thread until it
// returns, and the next call gets a thread of its own.
class CallThread {
public:
    // Hands `call` to the thread; false when it is still busy with a call
    // left behind.
    bool take(std::function<void()> call) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_busy) return false;
        m_busy = true;
        m_call = std::move(call);
        m_wake.notify_one();
        return true;
    }
    // Runs the calls it is given for as long as the process lives; a
    // thread that was passed over ends after its call.
    static void run(std::shared_ptr<CallThread> self) {
        std::unique_lock<std::mutex> lock(self->m_mutex);
        for (;;) {
            self->m_wake.wait(lock, [&] { return self->m_call || self->m_passed_over; });
            if (!self->m_call) return;
            std::function<void()> call = std::move(self->m_call);
            self->m_call = nullptr;
            lock.unlock();
            call();
            lock.lock();
            self->m_busy = false;
            if (self->m_passed_over) return;
        }
    }
    void pass_over() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_passed_over = true;
        m_wake.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_call;
    bool m_busy = false, m_passed_over = false;
};

std::mutex g_call_thread_mutex;
std::shared_ptr<CallThread> g_call_thread;

// Hands `call` to the call thread, starting one where there is none or the
// one there is still busy; false when no thread could be started.
bool hand_to_call_thread(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(g_call_thread_mutex);
    if (g_call_thread && g_call_thread->take(call)) return true;
    if (g_call_thread) g_call_thread->pass_over();
    try {
        auto fresh = std::make_shared<CallThread>();
        std::thread(CallThread::run, fresh).detach();
        g_call_thread = fresh;
    } catch (const std::system_error&) {
        g_call_thread = nullptr;
        return false;
    }
    return g_call_thread->take(std::move(call));
}

}  // namespace

Wait run_or_leave(std::function<void()> call, int limit_ms, bool cancellable) {
    struct Done {
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Done() {
            if (fd >= 0) close(fd);
        }
    };
    auto done = std::make_shared<Done>();
    const auto signalled = [done, call] {
        call();
        const uint64_t one = 1;
        (void)!write(done->fd, &one, sizeof one);
    };
    // Without a descriptor to wait on, or a thread, the call is this
    // thread's own.
    if (done->fd < 0 || !hand_to_call_thread(signalled)) {
        call();
        return Wait::Ready;
    }
    return wait_on(done->fd, POLLIN, limit_ms, cancellable);
}

void set_wait_companion(const WaitCompanion* companion) { g_companion = companion; }

std::string seconds_in_words(int ms) {
    char text[32];
    if (ms % 1000 == 0) std::snprintf(text, sizeof text, "%d s", ms / 1000);
    else std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
    return text;
}

const WaitReport* current_wait() { return g_wait; }

WaitingFor::WaitingFor(WaitReport report) : m_report(std::move(report)), m_before(g_wait) { g_wait = &m_report; }
WaitingFor::~WaitingFor() { g_wait = m_before; }
