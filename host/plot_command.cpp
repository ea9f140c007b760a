// zplot plot: the sheet printed as a CAD host prints it: begin_picture, the
// drawing, end_picture, and the job sent to its destination.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "command_stream.h"
#include "destination.h"
#include "editions.h"
#include "job_decoder.h"
#include "page_png.h"
#include "render.h"
#include "sheet_command.h"
#include "terminal_progress.h"

const char kPlotUsage[] =
    "Prints a sheet: the test sheet or PNG images, drawn and placed as zplot render\n"
    "draws them (the same options), become one print job that goes to DEST:\n"
    "  --to FILE                  a file (a job that names its file sends one copy)\n"
    "  --to -                     standard output\n"
    "  --to socket://HOST[:PORT]  a network printer's raw port (9100 unless given)\n"
    "  --to cups://QUEUE          a CUPS queue, as a raw job\n"
    "  --config FILE, --set SETTING=VALUE   the plotter configuration (zplot config)\n"
    "  --preview FILE.png         also write what the printer will print, decoded from the job\n"
    "  --preview-dpi N            the preview's resolution (100 unless given)\n"
    "  --name TEXT                the document's name: the CUPS job's title (the printer's own\n"
    "                             job header names the model)\n"
    "  --no-window                its progress on the terminal even where a display exists\n"
    "  --threads N                workers that convert the rows (1: one thread; default:\n"
    "                             every processor zplot may use)\n"
    "On a display the driver's print-status window shows the job's progress.\n"
    "Ctrl-C cancels the job at the driver's next cancel point. A second plot of yours\n"
    "waits for the first: the driver's files in your temporary folder have fixed names.\n";

namespace {

// The preview's resolution unless --preview-dpi gives one: an A0 sheet is
// some 3300 x 4700 pixels, which an image viewer opens at once.
constexpr double kDefaultPreviewDpi = 100;

struct PlotArgs {
    SheetArgs sheet;
    std::string plugin_given;  // as the user wrote it
    // Where the job goes and an optional preview decoded from it.
    std::string destination, job_preview;
    std::string document;  // the test sheet's or the first image's name unless given
    int threads = 0;  // row workers; 0: as many as the machine gives
};

bool parse_plot_args(int argc, char** argv, PlotArgs& a, std::string& error) {
    auto option = [&](const std::string& arg, int& i, ArgReader& reader) {
        if (arg == "--threads") {
            const char* v = reader.value(i, "--threads");
            if (!v) return OptionRead::Failed;
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(v, &end, 10);
            if (end == v || *end || errno || n < 1 || n > 1024) {
                error = "--threads: not a number of threads from 1 to 1024: " + std::string(v);
                return OptionRead::Failed;
            }
            a.threads = int(n);
            return OptionRead::Taken;
        }
        std::string* target = arg == "-o" || arg == "--to" ? &a.destination
                              : arg == "--preview"         ? &a.job_preview
                              : arg == "--name"            ? &a.document
                                                           : nullptr;
        if (!target) return OptionRead::NotMine;
        const char* v = reader.value(i, arg == "-o" ? "--to" : arg.c_str());
        if (!v) return OptionRead::Failed;
        *target = v;
        return OptionRead::Taken;
    };
    if (!parse_sheet_args(argc, argv, "plot", a.sheet, option, error)) return false;
    a.plugin_given = a.sheet.plugin;
    if (a.document.empty())
        a.document = a.sheet.test_sheet ? "zplot test sheet"
                                        : std::filesystem::path(a.sheet.images.front().path).filename().string();
    if (a.destination.empty()) {
        error = "plot: say where the job goes: --to FILE, --to -, --to socket://HOST[:PORT] or --to cups://QUEUE";
        return false;
    }
    return true;
}

// The job of `zplot plot`: its destination, its job object (which SIGINT and
// SIGTERM cancel), and the lock that keeps a second plot of the same user
// from overwriting the driver's fixed temporary files.
volatile std::sig_atomic_t g_cancel_signal = 0;

void on_cancel_signal(int) { g_cancel_signal = 1; }

class HostJob : public ZT_Job {
public:
    int status(int what) override {
        if (what == 0 && g_cancel_signal) set_cancelled(true);
        return ZT_Job::status(what);
    }
};

class PlotJob {
public:
    bool start(LoadedDriver& driver, const PlotArgs& args, std::string& error) {
        m_sink = make_destination(args.destination, error);
        if (!m_sink) return false;
        m_holder = new ZT_Job_Holder;
        m_job = new HostJob;
        m_holder->set_job(m_job.get());
        m_holder->set_destination(m_sink.get());
        const bool named_file = args.destination != "-" && args.destination.find("://") == std::string::npos;
        if (named_file) m_holder->set_output_file_name(ZR_FromUtf8(args.destination).c_str());
        m_definition = &driver.definition();
        m_definition->get_shoebox()->set_job_holder(m_holder.get());
        // One job at a time in the user's temporary directory.
        WCHAR temp[MAX_PATH] = {};
        if (GetTempPathW(MAX_PATH, temp) == 0) {
            error = "the private temporary folder cannot be used";
            return false;
        }
        m_lock = open(ZR_NativePath(temp).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_lock < 0 || flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
            if (m_lock >= 0) {
                std::fprintf(stderr, "zplot: another job of yours is being plotted; waiting for it\n");
                const auto waiting = std::chrono::steady_clock::now();
                while (flock(m_lock, LOCK_EX) != 0 && errno == EINTR) {}
                m_waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - waiting).count();
                std::fprintf(stderr, "zplot: waited %.2f s for the other plot\n", m_waited);
            }
        }
        struct sigaction action {};
        action.sa_handler = on_cancel_signal;
        sigaction(SIGINT, &action, &m_old_int);
        sigaction(SIGTERM, &action, &m_old_term);
        return true;
    }
    ~PlotJob() {
        if (m_definition) m_definition->get_shoebox()->set_job_holder(nullptr);
        if (m_lock >= 0) close(m_lock);
        sigaction(SIGINT, &m_old_int, nullptr);
        sigaction(SIGTERM, &m_old_term, nullptr);
    }
    ZT_Job& job() { return *m_job; }
    // Seconds spent waiting for another plot's lock.
    double waited() const { return m_waited; }
    // Why the destination failed, when it did.
    std::string failure() const {
        auto* reporting = dynamic_cast<ZR_Reporting_Sink*>(m_sink.get());
        return reporting ? reporting->failure() : std::string();
    }

private:
    std::unique_ptr<ZR_Plotter_Sink> m_sink;
    ZT_Smart_Pointer<ZT_Job_Holder> m_holder;
    ZT_Smart_Pointer<HostJob> m_job;
    ZT_Plotter_Definition* m_definition = nullptr;
    int m_lock = -1;
    double m_waited = 0;
    struct sigaction m_old_int {}, m_old_term {};
};

// The driver's message boxes, passed on as they would go, noting whether one
// was about the configuration's settings (the media type, the print mode)
// rather than the printer's installation: the boxes about the installation
// name the model, those about the settings do not.
class SettingsBoxWatch {
public:
    explicit SettingsBoxWatch(std::u16string model) : m_model(std::move(model)) { ZR_SetMessageSink(&on_box, this); }
    ~SettingsBoxWatch() { ZR_SetMessageSink(nullptr, nullptr); }
    SettingsBoxWatch(const SettingsBoxWatch&) = delete;
    SettingsBoxWatch& operator=(const SettingsBoxWatch&) = delete;
    bool saw_settings_box() const { return m_settings; }

private:
    static int on_box(void* self, LPCWSTR text, LPCWSTR caption, UINT type) {
        auto* watch = static_cast<SettingsBoxWatch*>(self);
        if (text && std::u16string_view(text).find(watch->m_model) == std::u16string_view::npos)
            watch->m_settings = true;
        ZR_SetMessageSink(nullptr, nullptr);
        const int answer = MessageBoxW(nullptr, text, caption, type);
        ZR_SetMessageSink(&on_box, self);
        return answer;
    }
    std::u16string m_model;
    bool m_settings = false;
};

// A word as a shell takes it.
std::string shell_word(const std::string& w) {
    const bool plain = !w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                         "0123456789_./=:,+-") == std::string::npos;
    if (plain) return w;
    if (w.find_first_of("\"$`\\") == std::string::npos) return "\"" + w + "\"";
    return w.find('\'') == std::string::npos ? "'" + w + "'" : w;
}

// The commands that choose the media type and print quality for the plot's
// settings, in one line.
std::string settings_hint(const PlotArgs& args) {
    const std::string plugin = shell_word(args.plugin_given);
    std::string sets;
    for (const std::string& text : args.sheet.set_texts) sets += " " + shell_word(text);
    if (args.sheet.config_file.empty())
        return "the media type and print quality are chosen for a configuration file: zplot config " + plugin +
               " FILE" + sets + ", then zplot configure " + plugin + " FILE, then plot with --config FILE";
    const std::string file = shell_word(args.sheet.config_file);
    if (!sets.empty())
        return "choose the media type and print quality for these settings: zplot config " + plugin + " " + file +
               sets + ", then zplot configure " + plugin + " " + file;
    return "choose the media type and print quality for this configuration: zplot configure " + plugin + " " + file +
           " (--show lists them, --script plays the dialog)";
}

// The job starts as the host starts it: begin_picture makes the page raster
// and prepares the job.
bool begin_job(SheetDevice& s, const PlotArgs& args, PlotJob& plot_job, std::string& error) {
    if (!plot_job.start(s.driver, args, error)) return false;
    ZT_Document_Info info;
    info.document_name = ZR_FromUtf8(args.document);
    static const char16_t* const kModels[] = {u"LX2210", u"LX2310", u"LX2410"};
    SettingsBoxWatch boxes(kModels[std::clamp(int(s.session.describe().model), 0, 2)]);
    try {
        s.session.base()->begin_picture(info);
    } catch (ZT_Exception& e) {
        error = "the job could not start: " + describe_exception(e);
        return false;
    }
    if (!s.session.describe().printable) {
        s.session.base()->end_picture();
        error = "the sheet cannot be printed with this configuration (the driver said why above)";
        if (boxes.saw_settings_box()) error += "\nzplot: " + settings_hint(args);
        return false;
    }
    return true;
}

// end_picture sends the job; then the report of what was sent, and the
// preview decoded from it when asked for.
int finish_job(SheetDevice& s, const PlotArgs& args, PlotJob& plot_job, std::FILE* info,
               std::chrono::steady_clock::time_point start) {
    const int aborts_before = plot_job.job().abort_reports();
    try {
        s.session.base()->end_picture();
    } catch (ZT_Exception& e) {
        return command_failed("the job failed: " + describe_exception(e) +
                              (plot_job.failure().empty() ? "" : " (" + plot_job.failure() + ")"));
    }
    // The plot's own time, without the wait for another plot's lock.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - plot_job.waited();
    if (g_cancel_signal) return command_failed("the job was cancelled");
    if (plot_job.job().abort_reports() > aborts_before)
        return command_failed("the job was not sent whole" +
                              (plot_job.failure().empty() ? std::string() : ": " + plot_job.failure()));
    const zrhost_device_info device = s.session.describe();
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::string packets = ZR_NativePath(temp) + "QMTX.dat";
    std::error_code size_error;
    const auto job_size = std::filesystem::file_size(packets, size_error);
    std::fprintf(info, "plotted in %.2f s: a job of %lld bytes to %s%s\n", seconds,
                 size_error ? 0LL : (long long)job_size, args.destination.c_str(),
                 device.copies > 1 ? (" (" + std::to_string(device.copies) + " copies)").c_str() : "");
    if (!args.job_preview.empty()) {
        std::string error;
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        // A white page's rows do not give its width: the device's printable
        // width does.
        zr::PagePngOptions options;
        options.dpi = args.sheet.preview_dpi > 0 ? args.sheet.preview_dpi : kDefaultPreviewDpi;
        options.blankDots = uint64_t(std::max(std::min(device.printable_width, device.raster_width), 0));
        options.blankDotsDpi = device.resolution;
        zr::PagePngFormat format;
        if (!zr::readJobPacketFile(packets, job, error) || !zr::decodeCommandStream(job.commandStream, stream, error) ||
            !zr::pagePngFormat(stream, options, format, error) ||
            !zr::writePagePng(stream, args.job_preview, error, options))
            return command_failed("preview: " + error);
        std::fprintf(info, "preview of the job: %s, %llu x %llu pixels at %g dpi\n", args.job_preview.c_str(),
                     (unsigned long long)format.width, (unsigned long long)format.height, format.dpi);
    }
    return 0;
}

}  // namespace

int plot_command(int argc, char** argv) {
    PlotArgs args;
    std::string error;
    if (!parse_plot_args(argc, argv, args, error)) return command_failed(error);
    args.sheet.plugin = plugin_path_of(args.sheet.plugin);
    // A job on standard output leaves it to the job alone.
    std::FILE* info = args.destination == "-" ? stderr : stdout;
    if (!args.job_preview.empty() && !check_preview_path(args.sheet, args.job_preview, error))
        return command_failed(error);

    SheetDevice s;
    if (!open_sheet_device(args.sheet, s, error)) return command_failed(error);
    if (args.threads) s.session.device().set_row_workers(args.threads);
    const auto start = std::chrono::steady_clock::now();
    PlotJob plot_job;
    // The print-status window's bars, on a terminal.
    TerminalProgress progress;
    if (!begin_job(s, args, plot_job, error)) return command_failed(error);
    report_sheet(info, s);
    if (!draw_sheet(s, args.sheet, info, error)) {
        s.session.release_page_raster();
        return command_failed(error);
    }
    return finish_job(s, args, plot_job, info, start);
}
