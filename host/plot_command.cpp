// zplot plot: the sheet printed as a CAD host prints it: begin_picture, the
// drawing, end_picture, and the job sent to its destination.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "command_stream.h"
#include "editions.h"
#include "job_decoder.h"
#include "output_file.h"
#include "page_png.h"
#include "page_raster.h"
#include "plot_job.h"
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
    "  --name TEXT                the document name the job carries\n"
    "  --no-window                its progress on the terminal even where a display exists\n"
    "  --threads N                workers that convert the rows (1: one thread; default:\n"
    "                             every processor zplot may use)\n"
    "On a display the driver's print-status window shows the job's progress.\n"
    "Ctrl-C cancels the job at the driver's next cancel point. A second plot of yours\n"
    "waits for the first: the driver's files in your temporary folder have fixed names.\n"
    "Exit status: 0 only when DEST took every byte of every copy (a file is replaced\n"
    "only then, a printer must end the connection cleanly); 1 when nothing was\n"
    "delivered (or what was sent was undone: the file left as it was, the CUPS job\n"
    "cancelled), also for bad arguments; 3 when part of the job went to a printer,\n"
    "standard output or a device; 4 when the job went whole but --preview failed.\n";

namespace {

struct PlotArgs {
    SheetArgs sheet;
    // Where the job goes and an optional preview decoded from it.
    std::string destination, job_preview;
    std::string document = "zplot sheet";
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
    if (a.destination.empty()) {
        error = "plot: say where the job goes: --to FILE, --to -, --to socket://HOST[:PORT] or --to cups://QUEUE";
        return false;
    }
    return true;
}

// The job starts as the host starts it: begin_picture makes the page raster
// and prepares the job.
bool begin_job(SheetDevice& s, const PlotArgs& args, PlotJob& plot_job, std::string& error) {
    if (!plot_job.start(s.driver, args.destination, error)) return false;
    ZT_Document_Info info;
    info.document_name = ZR_FromUtf8(args.document);
    try {
        s.session.base()->begin_picture(info);
    } catch (ZT_Exception& e) {
        error = "the job could not start: " + describe_exception(e);
        return false;
    }
    if (!s.session.describe().printable) {
        s.session.base()->end_picture();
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
    bool raised = false;
    try {
        s.session.base()->end_picture();
    } catch (ZT_Exception& e) {
        std::fprintf(stderr, "zplot: the job failed: %s\n", describe_exception(e).c_str());
        raised = true;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    JobEnd end;
    end.copies = s.session.describe().copies;
    end.aborted = raised || plot_job.abort_reports() > aborts_before;
    end.cancelled = g_plot_cancelled != 0;
    const int status = plot_job.conclude(end, seconds, info);
    if (status != 0 || args.job_preview.empty()) return status;
    std::string error;
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    OutputFile preview;
    if (!zr::decodeJobPacketFile(plot_job.first_copy(), job, error) ||
        !zr::decodeCommandStream(job.commandStream, stream, error) || !preview.open(args.job_preview, error) ||
        !zr::writePagePng(stream, preview.stream(), error) || !preview.commit(error)) {
        command_failed("the job was sent whole, but its preview was not written: " + error);
        return 4;
    }
    std::fprintf(info, "preview of the job: %s\n", args.job_preview.c_str());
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
    if (args.threads) s.session.device().set_row_workers(args.threads);
    const auto start = std::chrono::steady_clock::now();
    // The print-status window's bars, on a terminal.
    TerminalProgress progress;
    if (!begin_job(s, args, plot_job, error)) return command_failed(error);
    report_sheet(info, s.sheet);
    if (!draw_sheet(s, args.sheet, info, error)) {
        s.session.release_page_raster();
        return command_failed(error);
    }
    return finish_job(s, args, plot_job, info, start);
}
