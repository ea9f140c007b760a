// The job of `zplot plot`: its destination, its job object (which SIGINT,
// SIGTERM and SIGHUP cancel), the lock that keeps a second plot of the same user from
// overwriting the driver's fixed temporary files, and the account of what was
// sent, from which zplot says what became of the job and answers its exit
// status:
//   0  every byte of every copy was delivered (even when a cancel came too
//      late to stop it)
//   1  nothing of the job was delivered: it failed or was cancelled before
//      sending, or what was sent was undone (a file left as it was, a CUPS
//      job cancelled)
//   3  part of the job was delivered (a printer's port, standard output or a
//      device took some bytes and cannot give them back)
//   4  the job was delivered whole, but the preview asked for was not written
#pragma once
#include <zcfg10.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "destination.h"
#include "job_decoder.h"

class LoadedDriver;

// Checks before anything is drawn that the driver's temporary folder can be
// used: it is a folder this user can write, its path fits the driver's
// buffers and the code page it uses, and no link or folder stands where the
// driver writes its files. False with `error` set.
bool check_temporary_folder(std::string& error);

// Bytes appended one piece after another, in memory mapped for them: the
// mapping grows in place or moves without its pages being copied, so a job
// of gigabytes is written into memory once.
class AppendedBytes {
public:
    AppendedBytes() = default;
    AppendedBytes(const AppendedBytes&) = delete;
    AppendedBytes& operator=(const AppendedBytes&) = delete;
    ~AppendedBytes();
    // False, with what was there kept, when no memory could be had.
    bool append(const void* data, size_t length);
    std::span<const uint8_t> bytes() const { return {m_data, m_size}; }

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0, m_capacity = 0;
};

// The bytes as the driver hands them to the destination, counted per copy:
// the driver asks whether the job is cancelled after each copy it sends, and
// nowhere else while sending. The first copy is kept when asked, for the
// preview, unless the destination can give it back.
class SentJob : public ZR_Plotter_Sink {
public:
    SentJob(Destination& destination, bool keep_first_copy)
        : m_destination(destination), m_keep(keep_first_copy) {}
    void document_name(const ZT_String& name) override { m_destination.document_name(name); }
    bool open() override { return m_destination.open(); }
    int write(const void* data, int length) override;
    void close() override { m_destination.close(); }
    // The driver asked whether the job is cancelled.
    void queried();

    int copies() const { return m_copies; }
    int64_t copy_size() const { return m_copy_size; }
    std::span<const uint8_t> first_copy() const { return m_first.bytes(); }
    // The first copy was to be kept and could not be, for want of memory.
    bool not_kept() const { return m_not_kept; }

private:
    Destination& m_destination;
    bool m_keep;
    bool m_not_kept = false;
    int m_copies = 0;
    int64_t m_copy_size = 0, m_counted = 0;
    AppendedBytes m_first;
};

// Decodes the packets of a job read back where it lies, `bytes` mapped from
// its file. A program that cuts the file short meanwhile would stop zplot
// with SIGBUS: for this read, SIGBUS ends the plot as a preview that cannot
// be written ends it, saying so, with status 4.
bool decode_read_back_job(std::span<const uint8_t> bytes, zr::DecodedJob& job, std::string& error);

// What the host knows when the driver is done with a job.
struct JobEnd {
    int copies = 0;        // the copies the driver was to send
    bool aborted = false;  // the driver reported the job aborted
    bool cancelled = false;
    std::string raised;    // the exception the driver raised, in words
};

// Ends a job the driver is done with: a whole job is made final at its
// destination, any other is undone where it can be. A cancel undoes a job
// until the destination holds it whole (a file put in place, every byte
// taken by standard output or a device, every byte acknowledged by a
// printer, a CUPS queue's document ended); after that it came too late. Says
// what became of it (the success line on `info`, with `seconds()`, the time
// until the destination had the whole job; anything else on `errors`) and
// answers the exit status.
int conclude_job(Destination& destination, const SentJob& sent, const JobEnd& end,
                 const std::function<double()>& seconds, std::FILE* info, std::FILE* errors);

class PlotJob {
public:
    PlotJob() = default;
    PlotJob(const PlotJob&) = delete;
    PlotJob& operator=(const PlotJob&) = delete;
    ~PlotJob();

    // Makes the destination and checks what can be checked before drawing.
    bool prepare(const std::string& destination, bool keep_first_copy, std::string& error);
    // The destination, for same-file checks; null before prepare().
    Destination* destination() const { return m_destination.get(); }
    // Puts the job holder into the driver's definition and takes the lock (the
    // wait for another plot ends at a cancel: false with `error` set).
    bool start(LoadedDriver& driver, const std::string& destination, std::string& error);
    ZT_Job& job();
    int abort_reports() const;
    // Seconds spent waiting for another plot's lock.
    double waited() const { return m_waited; }

    // conclude_job() of this job, its messages on `info` and standard error.
    int conclude(const JobEnd& end, const std::function<double()>& seconds, std::FILE* info) {
        return conclude_job(*m_destination, *m_sent, end, seconds, info, stderr);
    }
    // After a job sent whole and made final: the packets of its first copy
    // as it was sent, read back from the destination where it can be, else
    // from the copy kept. False with `error` set.
    bool decode_first_copy(zr::DecodedJob& job, std::string& error) const;

private:
    class HostJob;
    std::unique_ptr<Destination> m_destination;
    std::unique_ptr<SentJob> m_sent;
    ZT_Smart_Pointer<ZT_Job_Holder> m_holder;
    ZT_Smart_Pointer<ZT_Job> m_job;
    ZT_Plotter_Definition* m_definition = nullptr;
    int m_lock = -1;
    double m_waited = 0;
};
