// How `zplot plot` waits. Every step of a plot that can block (a write to a
// file, a pipe or a device, a printer's connection, a CUPS request, another
// plot's lock) waits here, and a cancel wakes it at once: SIGINT, SIGTERM and
// SIGHUP write to a pipe that every wait watches beside what it waits for,
// so no wait looks at a flag now and then, and no call is left blocked where
// a signal cannot reach it (a signal may be taken by any of the process's
// threads).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace cancel {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP, each unless it was
// ignored when zplot started (a plot started by nohup, or in the background
// of a script, keeps the choice it was given), and ignores SIGPIPE, so that
// a reader that goes away is a failed write. The handlers stay until the
// process ends: a signal after the plot's last line changes nothing.
void install();
// A cancel from within the program; safe in a signal handler.
void request();
bool requested();
// Forgets a cancel, for a program that runs several plots in one process
// (the tests).
void reset();

}  // namespace cancel

// How a wait ended.
enum class Wait { Ready, TimedOut, Cancelled, Failed };

// Waits for `events` on `fd` (-1: for nothing but the cancel and the time)
// for at most `limit_ms` from now (negative: without a limit). What the
// descriptor shows is looked at before the cancel: a printer that has ended
// its connection when the cancel comes has taken the job. Failed with errno
// set when poll itself fails. A wait that is not `cancellable` (the undoing
// of a cancelled job) is ended by its limit alone.
Wait wait_on(int fd, short events, int limit_ms, bool cancellable = true);

// Runs `call`, which blocks where the cancel's pipe cannot reach it (a
// file's sync on a slow disk, flock, libcups waiting for its server), on a
// thread of its own that a cancel, or `limit_ms` passing first (negative: no
// limit), leaves behind until it returns or the process ends: `call` owns
// whatever it uses (a descriptor of its own, shared state). Ready when it
// returned, else as the wait ended. A call that is not `cancellable` (the
// undoing of a cancelled job) is left by its limit alone.
Wait run_or_leave(std::function<void()> call, int limit_ms = -1, bool cancellable = true);

// Something served while zplot waits: the display's connection, so that a
// window keeps repainting and answering. `serve` runs when `fd` has input
// and at least every `period_ms`, on the waiting thread.
struct WaitCompanion {
    int fd = -1;
    void (*serve)(void* context) = nullptr;
    void* context = nullptr;
    int period_ms = 200;
};
// Null: none. The companion must outlive its use.
void set_wait_companion(const WaitCompanion* companion);

// "12 s", "2.5 s": a time limit in words.
std::string seconds_in_words(int ms);

// What a plot is waiting for while it waits, for a window to show: set by
// the destination for as long as a wait lasts.
struct WaitReport {
    std::string what;                  // "printer 10.0.0.5:9100 to take more data"
    std::function<int64_t()> taken;    // bytes the destination has taken so far
    int64_t handed = 0;                // bytes handed to it so far
};
// Null while nothing is awaited.
const WaitReport* current_wait();
// Sets the report for the life of the object.
class WaitingFor {
public:
    explicit WaitingFor(WaitReport report);
    ~WaitingFor();
    WaitingFor(const WaitingFor&) = delete;
    WaitingFor& operator=(const WaitingFor&) = delete;

private:
    WaitReport m_report;
    const WaitReport* m_before;
};
