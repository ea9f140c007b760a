#include "cancellable_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

volatile std::sig_atomic_t g_plot_cancelled = 0;

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_signal = 0;
// The cancel's pipe: written once a cancel comes and never read, so that it
// stays readable for every wait after it.
int g_pipe[2] = {-1, -1};
const WaitCompanion* g_companion = nullptr;
const WaitReport* g_wait = nullptr;

void make_pipe() {
    if (g_pipe[0] >= 0) return;
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
}

void on_cancel_signal(int signal) {
    if (!g_plot_cancelled) g_signal = signal;
    cancel::request();
}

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
    g_signal = 0;
    if (g_pipe[0] >= 0) {
        char drained[64];
        while (read(g_pipe[0], drained, sizeof drained) > 0) {}
    }
}
int signal_number() { return g_signal; }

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
        if (companion) timeout = timeout < 0 ? companion->period_ms : std::min<int64_t>(timeout, companion->period_ms);
        const int ready = poll(polled, 3, int(timeout));
        if (ready < 0 && errno != EINTR) return Wait::Failed;
        // What fd shows first: it decides over a cancel that came with it.
        if (ready > 0 && polled[0].revents) return Wait::Ready;
        if (cancellable && (cancel::requested() || (ready > 0 && polled[1].revents))) return Wait::Cancelled;
        if (companion && companion->serve) companion->serve(companion->context);
        if (limit_ms >= 0 && ms_since(start) >= limit_ms) return Wait::TimedOut;
    }
}

Wait run_interruptibly(const std::function<void()>& call, int limit_ms, const std::function<void()>& interrupt,
                       bool cancellable) {
    const int done = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (done < 0) {
        // Without a descriptor to wait on, the call blocks this thread.
        call();
        return Wait::Ready;
    }
    std::thread worker([&] {
        call();
        const uint64_t one = 1;
        (void)!write(done, &one, sizeof one);
    });
    Wait w = wait_on(done, POLLIN, limit_ms, cancellable);
    if (w != Wait::Ready) interrupt();
    worker.join();
    close(done);
    return w;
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
