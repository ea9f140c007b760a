// The real windows' connection to the X display. Xlib's default for a
// connection that breaks (the server ended) ends the program, and a server
// that takes the connection and never answers keeps Xlib waiting for ever:
// here a break is noted and Xlib returns from it, and a watchdog shuts the
// connection of a server that has gone silent while it is waited on. A slow
// server, a slow link, a slow window manager and a person taking their time
// are not silence: what counts is whether the server sends anything at all.
#pragma once
#include <X11/Xlib.h>

#include <string>

namespace zr_real {

// How long a server waited on may send nothing at all before it is taken for
// gone: while the connection's setup is awaited, and within a stretch of X
// calls.
constexpr int kAnswerSeconds = 5;

// The display opened; null when it cannot be, `answered` false when the
// server sent nothing for kAnswerSeconds while its answer to the connection
// was awaited.
// `give_up`, when given, is asked as the answer is awaited: true ends the
// wait (the display is then not opened, `answered` false).
Display* open_display(const std::string& name, bool& answered, bool (*give_up)() = nullptr);

// From now on a break of this connection is noted, not the end of the
// program: Xlib then returns at once from every call on it, dropping what it
// is given. The watchdog starts.
void watch_connection(Display* display);

// The connection broke (or the watchdog shut it); why, in words ("the
// connection to it broke", or not_answering()).
bool connection_broken();
std::string why_broken();
// A server that sent nothing while waited on, in words ("it did not answer
// for 5 s").
std::string not_answering();

// A stretch of X calls: the server's silence is timed while one runs, and
// SIGPIPE is held back, so that writing to a connection whose server has gone
// fails rather than ends the program. Stretches nest.
void begin_x_calls();
void end_x_calls();

// Time within a stretch that is not the server's: the model's answer to the
// person's input (which may read a database), a person choosing from an
// open list.
class Unwatched {
public:
    Unwatched();
    ~Unwatched();
    Unwatched(const Unwatched&) = delete;
    Unwatched& operator=(const Unwatched&) = delete;

private:
    int depth_;
};

}  // namespace zr_real
