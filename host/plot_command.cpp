// zplot plot: the sheet printed as a CAD host prints it: begin_picture, the
// drawing, end_picture, and the job sent to its destination.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string_view>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include <windows.h>
#include <zr_platform.h>

#include "cancellable_wait.h"
#include "command_stream.h"
#include "destination.h"
#include "editions.h"
#include "job_decoder.h"
#include "output_file.h"
#include "page_png.h"
#include "page_raster.h"
#include "plot_job.h"
#include "plotter_config.h"
#include "render.h"
#include "sheet_command.h"
#include "sheet_images.h"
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
    "  --threads N                threads that make the images' rows and convert the\n"
    "                             page's rows (1: one thread; default: every processor\n"
    "                             zplot may use)\n"
    "On a display the driver's print-status window shows the job's progress.\n"
    "Ctrl-C cancels the job at the driver's next cancel point. A second plot of yours\n"
    "waits for the first: the driver's files in your temporary folder have fixed names.\n"
    "Exit status: 0 only when DEST took every byte of every copy (a file is replaced\n"
    "only then, a printer must end the connection cleanly); 1 when nothing was\n"
    "delivered (or what was sent was undone: the file left as it was, the CUPS job\n"
    "cancelled), also for bad arguments; 3 when part of the job went to a printer,\n"
    "standard output or a device; 4 when the job went whole but --preview failed.\n";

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
    for (const std::string& text : args.sheet.set_texts) {
        sets += ' ';
        sets += shell_word(text);
    }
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
    if (!plot_job.start(s.driver, args.destination, error)) return false;
    ZT_Document_Info info;
    info.document_name = ZR_FromUtf8(args.document);
    SettingsBoxWatch boxes(ZR_FromUtf8(model_name(s.session.describe().model)));
    try {
        s.session.base()->begin_picture(info);
    } catch (ZT_Exception& e) {
        error = "the job could not start: " + describe_exception(e);
        return false;
    }
    if (!s.session.describe().printable) {
        s.session.base()->end_picture();
        if (boxes.saw_settings_box())
            error = "the sheet cannot be printed with this configuration (the driver said why above)\nzplot: " +
                    settings_hint(args);
        else
            error = "the job could not start (the driver said why above)";
        return false;
    }
    return true;
}

// end_picture sends the job; then what became of it, and the preview
// decoded from the job as it was sent when asked for.
int finish_job(SheetDevice& s, const PlotArgs& args, PlotJob& plot_job, std::FILE* info,
               std::chrono::steady_clock::time_point start) {
    const int aborts_before = plot_job.abort_reports();
    JobEnd end;
    try {
        s.session.base()->end_picture();
    } catch (ZT_Exception& e) {
        end.raised = describe_exception(e);
    }
    // The plot's own time until the destination had the whole job, without
    // the wait for another plot's lock.
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - plot_job.waited();
    };
    const zrhost_device_info device = s.session.describe();
    end.copies = device.copies;
    end.aborted = !end.raised.empty() || plot_job.abort_reports() > aborts_before;
    end.cancelled = cancel::requested();
    const int status = plot_job.conclude(end, seconds, info);
    if (status != 0 || args.job_preview.empty()) return status;
    std::string error;
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    // A white page's rows do not give its width: the device's printable
    // width does.
    zr::PagePngOptions options;
    options.dpi = args.sheet.preview_dpi > 0 ? args.sheet.preview_dpi : kDefaultPreviewDpi;
    options.blankDots = uint64_t(std::max(std::min(device.printable_width, device.raster_width), 0));
    options.blankDotsDpi = device.resolution;
    options.threads = unsigned(args.threads);
    zr::PagePngFormat format;
    OutputFile preview;
    bool written = plot_job.decode_first_copy(job, error) &&
                   zr::decode_command_stream(std::move(job.commandStream), stream, error) &&
                   zr::page_png_format(stream, options, format, error) && preview.open(args.job_preview, error);
    // On standard output, the preview waits for its reader through the
    // cancellable wait.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(
        written && args.job_preview == "-" ? cancellable_standard_output() : nullptr, &std::fclose);
    std::FILE* to = out ? out.get() : preview.stream();
    // The file's own failures name it; the image writer's do not.
    if (written && !(zr::write_page_png(stream, to, error, options) && (!out || std::fflush(to) == 0))) {
        error = (out ? std::string("standard output") : args.job_preview) + ": cannot be written (" +
                (cancel::requested() ? "cancelled" : error) + ")";
        written = false;
    }
    if (!written || !preview.commit(error)) {
        command_failed("the job was sent whole, but its preview was not written: " + error);
        return 4;
    }
    std::fprintf(info, "preview of the job: %s, %llu x %llu pixels at %g dpi\n",
                 args.job_preview == "-" ? "standard output" : args.job_preview.c_str(),
                 (unsigned long long)format.width, (unsigned long long)format.height, format.dpi);
    return 0;
}

}  // namespace

int plot_command(int argc, char** argv) {
    PlotArgs args;
    std::string error;
    if (!parse_plot_args(argc, argv, args, error)) return command_failed(error);
    // From here a cancel ends the plot in whatever it waits for, and zplot
    // says what became of the job.
    cancel::install();
    // The platform's own threads keep to the bound from the start.
    ZR_SetThreadLimit(args.threads);
    args.sheet.plugin = plugin_path_of(args.sheet.plugin);
    // Standard output that carries a file (the job, its preview) is left to
    // it alone: every line goes to standard error.
    std::FILE* info = args.destination == "-" || args.job_preview == "-" ? stderr : stdout;
    // Each line as it is said, also into a file or a pipe: a plot is long,
    // and one that ends early has said how far it came.
    if (info == stdout) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // What can be found wrong with the job's outputs, its destination and the
    // driver's temporary folder is found before drawing.
    SheetDevice s;
    PlotJob plot_job;
    if (!plot_job.prepare(args.destination, !args.job_preview.empty(), error)) return command_failed(error);
    std::vector<SheetOutput> outputs;
    if (!plot_job.destination()->file().empty()) outputs.push_back({args.destination, "job", false});
    if (!args.job_preview.empty()) outputs.push_back({args.job_preview, "preview"});
    if (!check_outputs(args.sheet, outputs, error) || !check_temporary_folder(error)) return command_failed(error);

    if (!open_sheet_device(args.sheet, s, error)) return command_failed(error);
    if (args.threads) {
        s.session.device().set_row_workers(args.threads);
        set_image_workers(args.threads);
    }
    const auto start = std::chrono::steady_clock::now();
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
