// Where `zplot plot` sends a job: a file, standard output, a network
// printer's raw port or a CUPS queue. Each kind lives in a file of its own.
#pragma once
#include <zcfg10.h>

#include <memory>
#include <string>

// A destination as the user names it:
//   FILE             a file (created or replaced)
//   -                standard output
//   socket://HOST[:PORT]  the raw port of a network printer (9100 by default)
//   cups://QUEUE     a CUPS queue, as a raw job
// Null with `error` set when the text names nothing usable.
std::unique_ptr<ZR_Plotter_Sink> make_destination(const std::string& text, std::string& error);

// The reason the last open or write of a destination failed, for the user
// (empty when none did).
class ZR_Reporting_Sink : public ZR_Plotter_Sink {
public:
    const std::string& failure() const { return m_failure; }

protected:
    std::string m_failure;
};

std::unique_ptr<ZR_Plotter_Sink> make_socket_destination(const std::string& host, const std::string& port,
                                                         std::string& error);
std::unique_ptr<ZR_Plotter_Sink> make_cups_destination(const std::string& queue, std::string& error);

// Timeouts of the network destination, in milliseconds.
struct SocketTimeouts {
    int connect_ms = 10000;
    int write_ms = 60000;
};
void set_socket_timeouts(const SocketTimeouts& timeouts);
