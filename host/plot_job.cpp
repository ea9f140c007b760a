#include "plot_job.h"

#include <windows.h>
#include <zr_platform.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "cancellable_wait.h"
#include "loaded_driver.h"

namespace {

// The longest file name the driver puts after its temporary folder's path
// in a buffer of MAX_PATH characters, and the files it writes there under
// fixed names.
constexpr size_t kLongestDriverFileName = 13;
const char* const kDriverFiles[] = {"Zypr.dat", "QMTX.dat"};

std::string plural(int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string seconds_waited(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// Takes the lock on the folder `fd` for the process, waiting for another
// plot to let it go; false when a cancel came first. flock cannot be given
// the cancel's pipe: it waits on a thread of its own, through a description
// of its own (a lock belongs to the open description), which a cancel
// leaves waiting until the process ends.
bool wait_for_lock(int& fd) {
    const int own = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        // Without one, the wait is this thread's own.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
        return true;
    }
    if (run_or_leave([own] { while (flock(own, LOCK_EX) != 0 && errno == EINTR) {} }) != Wait::Ready) return false;
    // The lock is held by that description: it is the job's now.
    close(fd);
    fd = own;
    return true;
}

}  // namespace

bool check_temporary_folder(std::string& error) {
    WCHAR temp[MAX_PATH * 8] = {};
    const DWORD length = GetTempPathW(DWORD(sizeof temp / sizeof temp[0]), temp);
    if (length == 0 || length >= sizeof temp / sizeof temp[0]) {
        const ZR_TEMP_PATH_FAILURE failure = ZR_LastTempPathFailure();
        error = length != 0
                    ? "the private temporary folder's path is too long (" + std::to_string(length) + " characters)"
                : failure.path.empty() ? std::string("the private temporary folder cannot be made or used")
                                       : "the private temporary folder " + failure.path + " " + failure.reason;
        error += ": set TMPDIR to a folder of yours that you may write";
        return false;
    }
    const std::string path = ZR_NativePath(temp);
    if (length + kLongestDriverFileName >= MAX_PATH) {
        error = "the temporary folder " + path + " has too long a path for the driver (" + std::to_string(length) +
                " characters; at most " + std::to_string(MAX_PATH - 1 - kLongestDriverFileName) +
                "): set TMPDIR to a shorter one";
        return false;
    }
    char narrow[MAX_PATH * 4] = {};
    BOOL defaulted = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, temp, -1, narrow, int(sizeof narrow), nullptr, &defaulted) == 0 || defaulted) {
        error = "the name of the temporary folder " + path + " cannot be written in the code page " +
                std::to_string(GetACP()) + " that the driver uses: set TMPDIR to a folder with a plainer name";
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        error = "the temporary folder " + path + " cannot be written: " + std::strerror(errno);
        return false;
    }
    for (const char* name : kDriverFiles) {
        struct stat st {};
        if (lstat((path + name).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            error = "the temporary folder holds " + path + name + ", which is not a file of the driver's (" +
                    (S_ISLNK(st.st_mode) ? "a link" : S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                    "): remove it";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
AppendedBytes::~AppendedBytes() {
    if (m_data) munmap(m_data, m_capacity);
}

bool AppendedBytes::append(const void* data, size_t length) {
    if (length > m_capacity - m_size) {
        constexpr size_t kHugePage = size_t(2) << 20;
        if (length > SIZE_MAX / 4 - m_size) return false;
        size_t capacity = std::max({m_capacity * 2, m_size + length, size_t(32) << 20});
        capacity = (capacity + kHugePage - 1) & ~(kHugePage - 1);
        void* grown = m_data ? mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                             : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED) return false;
        madvise(grown, capacity, MADV_HUGEPAGE);
        m_data = static_cast<uint8_t*>(grown);
        m_capacity = capacity;
    }
    if (length) std::memcpy(m_data + m_size, data, length);
    m_size += length;
    return true;
}

int SentJob::write(const void* data, int length) {
    const int n = m_destination.write(data, length);
    if (m_keep && m_copies == 0 && n > 0 && !m_not_kept && !m_destination.reads_back())
        m_not_kept = !m_first.append(data, size_t(n));
    return n;
}

void SentJob::queried() {
    const int64_t delivered = m_destination.delivered();
    if (delivered == m_counted) return;
    if (m_copies == 0) m_copy_size = delivered;
    ++m_copies;
    m_counted = delivered;
}

// ---------------------------------------------------------------------------
class PlotJob::HostJob : public ZT_Job {
public:
    explicit HostJob(SentJob& sent) : m_sent(sent) {}
    int status(int what) override {
        if (what == 0) {
            m_sent.queried();
            if (cancel::requested()) set_cancelled(true);
        }
        return ZT_Job::status(what);
    }

private:
    SentJob& m_sent;
};

PlotJob::~PlotJob() {
    if (m_definition) m_definition->get_shoebox()->set_job_holder(nullptr);
    if (m_lock >= 0) close(m_lock);
}

bool PlotJob::prepare(const std::string& destination, bool keep_first_copy, std::string& error) {
    DestinationOptions options;
    m_destination = make_destination(destination, options, error);
    if (!m_destination) return false;
    if (!m_destination->check()) {
        error = m_destination->failure();
        return false;
    }
    m_sent = std::make_unique<SentJob>(*m_destination, keep_first_copy);
    return true;
}

bool PlotJob::start(LoadedDriver& driver, const std::string& destination, std::string& error) {
    m_holder = new ZT_Job_Holder;
    m_job = new HostJob(*m_sent);
    m_holder->set_job(m_job.get());
    m_holder->set_destination(m_sent.get());
    // A job that names its file sends one copy.
    if (!m_destination->file().empty() && destination != "-")
        m_holder->set_output_file_name(ZR_FromUtf8(destination).c_str());
    m_definition = &driver.definition();
    m_definition->get_shoebox()->set_job_holder(m_holder.get());
    // One job at a time in the user's temporary directory.
    WCHAR temp[MAX_PATH] = {};
    if (GetTempPathW(MAX_PATH, temp) == 0) {
        error = "the private temporary folder cannot be used";
        return false;
    }
    m_lock = open(ZR_NativePath(temp).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lock >= 0 && flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "zplot: another job of yours is being plotted; waiting for it\n");
        const auto waiting = std::chrono::steady_clock::now();
        const bool locked = wait_for_lock(m_lock);
        m_waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count();
        if (!locked) {
            error = "cancelled while waiting for the other plot (after " + seconds_waited(m_waited) + "); nothing was sent";
            return false;
        }
        std::fprintf(stderr, "zplot: waited %s for the other plot\n", seconds_waited(m_waited).c_str());
    }
    return true;
}

namespace {

void on_read_back_file_cut_short(int) {
    static const char kText[] =
        "zplot: the job was sent whole, but its preview was not written: its file changed while it was read back\n";
    (void)!write(STDERR_FILENO, kText, sizeof kText - 1);
    _exit(4);
}

}  // namespace

bool decode_read_back_job(std::span<const uint8_t> bytes, zr::DecodedJob& job, std::string& error) {
    struct sigaction cut_short {}, before {};
    cut_short.sa_handler = on_read_back_file_cut_short;
    sigaction(SIGBUS, &cut_short, &before);
    const bool decoded = zr::decode_job_packet_file(bytes.data(), bytes.size(), job, error);
    sigaction(SIGBUS, &before, nullptr);
    return decoded;
}

bool PlotJob::decode_first_copy(zr::DecodedJob& job, std::string& error) const {
    if (!m_destination->reads_back()) {
        const std::span<const uint8_t> copy = m_sent->first_copy();
        if (!m_sent->not_kept()) return zr::decode_job_packet_file(copy.data(), copy.size(), job, error);
        error = "there was not enough memory to keep the job for it";
        return false;
    }
    MappedFile file;
    if (!m_destination->read_back(file, error)) return false;
    if (int64_t(file.bytes().size()) != m_sent->copy_size()) {
        error = m_destination->name() + " no longer holds the job as it was sent";
        return false;
    }
    return decode_read_back_job(file.bytes(), job, error);
}

ZT_Job& PlotJob::job() { return *m_job; }
int PlotJob::abort_reports() const { return m_job ? m_job->abort_reports() : 0; }

int conclude_job(Destination& d, const SentJob& sent, const JobEnd& end, const std::function<double()>& seconds,
                 std::FILE* info, std::FILE* errors) {
    const std::string where = d.name();
    const int64_t delivered = d.delivered();
    const bool whole = end.copies >= 1 && !end.aborted && d.failure().empty() && sent.copies() == end.copies &&
                       sent.copy_size() > 0 && delivered == sent.copy_size() * end.copies;
    // The destination decides whether a cancel came while it could still
    // drop the job; one may also come while it finishes.
    const bool finished = whole && d.finish();
    const bool cancelled = end.cancelled || cancel::requested();
    if (finished) {
        std::fprintf(info, "plotted in %.2f s: a job of %lld bytes to %s%s\n", seconds(), (long long)sent.copy_size(),
                     where.c_str(), end.copies > 1 ? (" (" + std::to_string(end.copies) + " copies)").c_str() : "");
        if (cancelled) std::fprintf(errors, "zplot: the job was sent whole; the cancel came too late to stop it\n");
        return 0;
    }
    // Why the job is not whole, as far as the host knows it.
    std::string why = d.failure();
    if (why.empty() && !end.raised.empty()) why = "the job failed: " + end.raised;
    if (why.empty() && cancelled) why = "the job was cancelled";
    if (why.empty() && end.aborted) why = "the driver stopped the job (it said why above)";
    if (why.empty() && end.copies < 1) why = "the driver made no job to send";
    if (why.empty()) why = "the driver did not send the whole job (it said why above)";
    // What became of it at the destination (a destination that failed to
    // finish has undone what it could already; asking again changes nothing).
    const bool undone = d.discard();
    // A printer's count of what it acknowledged is the honest one; elsewhere
    // what went is known (a file, a device) or at most what was handed on.
    const int64_t acknowledged = d.acknowledged();
    const std::string at_most = d.holds_delivered() || acknowledged >= 0 ? "" : "at most ";
    std::string what;
    if (delivered == 0) {
        what = "nothing was sent to " + where;
    } else if (undone && acknowledged >= 0) {
        what = where + " acknowledged none of the " + plural(delivered, "byte", "bytes") + " sent to it";
    } else if (undone) {
        what = d.file().empty() ? "what was sent to " + where + " was cancelled there; nothing of it prints"
                                : "nothing was written to " + where + "; it is as it was";
    } else if (cancelled && sent.copy_size() > 0 && delivered == sent.copy_size() * sent.copies() &&
               d.failure().empty() && (acknowledged < 0 || acknowledged == delivered)) {
        what = at_most + plural(sent.copies(), "copy", "copies") + " of " + std::to_string(end.copies) + " (" +
               plural(delivered, "byte", "bytes") + ") went to " + where + " before the cancel";
    } else if (acknowledged >= 0) {
        what = where + " acknowledged " + std::to_string(acknowledged) + " of " + plural(delivered, "byte", "bytes") +
               " sent to it, and may print part of the job";
    } else {
        what = at_most + plural(delivered, "byte", "bytes") + " of the job went to " + where +
               ", which may print part of it";
    }
    std::fprintf(errors, "zplot: %s\nzplot: the job was not sent whole: %s\n", why.c_str(), what.c_str());
    return undone ? 1 : 3;
}
