// Where `zplot plot` sends a job: a file, standard output, a network
// printer's raw port or a CUPS queue. Each kind lives in a file of its own.
//
// The driver opens, writes and closes a destination through its plotter I/O;
// only the host knows afterwards whether the job was whole, and tells the
// destination: finish() makes a whole job final (the file put in place, the
// CUPS document ended, the printer's end of the connection seen), discard()
// undoes what can be undone (the new file removed, the CUPS job cancelled).
#pragma once
#include <zcfg10.h>
#include <zr_zcfg10.h>

#include "output_file.h"

#include <cstdint>
#include <memory>
#include <string>

class Destination : public ZR_Plotter_Sink {
public:
    // Bytes the destination has taken so far.
    int64_t delivered() const { return m_delivered; }
    // Whether those bytes are known to be there (a file, a device, standard
    // output took them), or were handed to a connection whose other end may
    // have had fewer when it failed (a printer's port, a CUPS server).
    virtual bool holds_delivered() const { return false; }
    // Of the bytes delivered, those the other end acknowledged (a printer's
    // TCP stack), as last known; -1 where nothing acknowledges them.
    virtual int64_t acknowledged() const { return -1; }
    // Why the destination failed, for the user; empty when it has not.
    const std::string& failure() const { return m_failure; }
    // The destination in words ("job.prn", "printer 10.0.0.5:9100").
    virtual std::string name() const = 0;
    // The file the destination writes, for same-file checks; empty for none.
    virtual std::string file() const { return {}; }
    // What can be checked before the sheet is drawn (the folder of a file,
    // the printer's address, the CUPS queue); false with failure() set. The
    // connection itself is made when the job starts.
    virtual bool check() = 0;
    // The job was whole: make it final. False with failure() set when the
    // destination did not take all of it, or a cancel came while it could
    // still drop the job (a new file not yet in place).
    virtual bool finish() = 0;
    // The job was not whole: undo what can be undone. True when nothing of
    // the job is left at the destination.
    virtual bool discard() = 0;
    // Once opened: whether the job, once finish() made it final, can be read
    // back from where it went (a file can; standard output, a device, a
    // printer cannot), so that the host need not keep a copy of it.
    virtual bool reads_back() const { return false; }
    // After finish(): the job as the destination holds it; false with
    // `error` set.
    virtual bool read_back(MappedFile& /*job*/, std::string& error) const {
        error = name() + " cannot be read back";
        return false;
    }

protected:
    void fail(const std::string& why) {
        if (m_failure.empty()) m_failure = why;
    }
    int64_t m_delivered = 0;
    std::string m_failure;
};

// How long the network destinations wait, in milliseconds: for the
// connection, for the printer to take more data, after the last byte for the
// printer's end of the connection, and for the CUPS server's answer to each
// request (within the minute libcups gives it itself). Each limit counts
// from the start of its wait. Every wait ends at once when the job is
// cancelled (cancellable_wait.h).
struct SocketTimeouts {
    int connect_ms = 10000;
    int write_ms = 60000;
    int finish_ms = 30000;
    int answer_ms = 30000;
};

struct DestinationOptions {
    SocketTimeouts timeouts;
};

// A destination as the user names it:
//   FILE                  a file (replaced when the job is whole)
//   -                     standard output
//   socket://HOST[:PORT]  the raw port of a network printer (9100 unless
//                         given; an IPv6 address in brackets)
//   cups://QUEUE          a CUPS queue, as a raw job
// Null with `error` set when the text names nothing usable.
std::unique_ptr<Destination> make_destination(const std::string& text, const DestinationOptions& options,
                                              std::string& error);

std::unique_ptr<Destination> make_file_destination(const std::string& path);

// Standard output as a stream whose writes wait for its reader through the
// cancellable wait (cancellable_wait.h): a cancel fails them. Null when it
// cannot be made; std::fclose ends the stream, not standard output.
std::FILE* cancellable_standard_output();
std::unique_ptr<Destination> make_socket_destination(const std::string& host, int port,
                                                     const DestinationOptions& options);
std::unique_ptr<Destination> make_cups_destination(const std::string& queue, const DestinationOptions& options);
