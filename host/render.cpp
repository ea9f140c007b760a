#include "render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "command_stream.h"
#include "destination.h"
#include "device_session.h"
#include "editions.h"
#include "job_decoder.h"
#include "loaded_driver.h"
#include "output_file.h"
#include "page_png.h"
#include "page_raster.h"
#include "plot_job.h"
#include "png_io.h"
#include "sheet_images.h"
#include "terminal_progress.h"
#include "test_sheet.h"

const char kRenderUsage[] =
    "       zplot render PLUGIN [--config FILE] [--set SETTING=VALUE]... [-o PREVIEW.png]\n"
    "                    [--preview-dpi N] (--test-sheet | [PLACEMENT]... IMAGE.png...)\n"
    "  render  draw a sheet through the device and write how it will print as a PNG\n"
    "          preview (default preview.png): the built-in test sheet, or PNG images\n"
    "          (grey, palette, RGB, RGBA; a 1-bit image as a bitonal image). Placement\n"
    "          options place the image that follows them:\n"
    "            --fit             as large as the sheet allows, shape kept (default)\n"
    "            --scaling PCT     PCT percent of that size\n"
    "            --ppi N|file      the image's own size at N pixels per inch, or at the\n"
    "                              resolution the file gives (72 when it gives none)\n"
    "            --width MM, --height MM   that wide or high, shape kept\n"
    "            --position WHERE  center (default), top-left, top, top-right, left,\n"
    "                              right, bottom-left, bottom, bottom-right\n"
    "            --offset X,Y      then X mm to the right and Y mm down\n"
    "            --strips          through an image source whatever the size\n"
    "          --set applies a configuration setting as zplot config takes it\n"
    "          (res_color_mem=3, media_size=..., custom.RASTER_RGB_Back_Color=0, ...)\n";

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
    "Ctrl-C cancels the job at the driver's next cancel point. A second plot of yours\n"
    "waits for the first: the driver's files in your temporary folder have fixed names.\n"
    "Exit status: 0 only when DEST took every byte of every copy (a file is replaced\n"
    "only then, a printer must end the connection cleanly); 1 when nothing was\n"
    "delivered (or what was sent was undone: the file left as it was, the CUPS job\n"
    "cancelled), also for bad arguments; 3 when part of the job went to a printer,\n"
    "standard output or a device; 4 when the job went whole but --preview failed.\n";

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "zplot: %s\n", text.c_str());
    return 1;
}

bool parse_number(const char* text, double low, double high, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end || !std::isfinite(v) || v < low || v > high) return false;
    out = v;
    return true;
}

enum class Anchor { Center, TopLeft, Top, TopRight, Left, Right, BottomLeft, Bottom, BottomRight };

struct Placement {
    enum class Size { Fit, Ppi, FilePpi, Width, Height } size = Size::Fit;
    double value = 0;      // ppi, or millimetres
    double scaling = 100;  // percent of the fitted size
    Anchor anchor = Anchor::Center;
    double offset_x = 0, offset_y = 0;  // millimetres right and down
    bool strips = false;
};

struct PlacedImage {
    std::string path;
    Placement placement;
};

struct RenderArgs {
    std::string plugin, config_file, output = "preview.png";
    PlotterSettings settings;
    bool test_sheet = false;
    double preview_dpi = 0;
    std::vector<PlacedImage> images;
    // zplot plot: where the job goes and an optional preview decoded from it.
    bool plot = false;
    std::string destination, job_preview;
    std::string document = "zplot sheet";
};

bool parse_anchor(const std::string& s, Anchor& a) {
    static const std::pair<const char*, Anchor> kNames[] = {
        {"center", Anchor::Center},          {"centre", Anchor::Center},   {"top-left", Anchor::TopLeft},
        {"top", Anchor::Top},                {"top-right", Anchor::TopRight}, {"left", Anchor::Left},
        {"right", Anchor::Right},            {"bottom-left", Anchor::BottomLeft}, {"bottom", Anchor::Bottom},
        {"bottom-right", Anchor::BottomRight}};
    for (const auto& [name, anchor] : kNames)
        if (s == name) {
            a = anchor;
            return true;
        }
    return false;
}

bool parse_args(int argc, char** argv, RenderArgs& a, std::string& error) {
    const char* command = a.plot ? "plot" : "render";
    if (argc < 1) {
        error = std::string(command) + ": no plug-in given";
        return false;
    }
    a.plugin = argv[0];
    Placement placement;
    auto value = [&](int& i, const char* option) -> const char* {
        if (i + 1 >= argc) {
            error = std::string(option) + ": a value is missing";
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* v = nullptr;
        double number = 0;
        if (arg == "--config") {
            if (!(v = value(i, "--config"))) return false;
            a.config_file = v;
        } else if (arg == "--set") {
            if (!(v = value(i, "--set"))) return false;
            if (!parse_setting_line(v, a.settings, error)) {
                error = std::string(v) + ": " + error;
                return false;
            }
        } else if (!a.plot && (arg == "-o" || arg == "--output")) {
            if (!(v = value(i, "-o"))) return false;
            a.output = v;
        } else if (a.plot && (arg == "-o" || arg == "--to")) {
            if (!(v = value(i, "--to"))) return false;
            a.destination = v;
        } else if (a.plot && arg == "--preview") {
            if (!(v = value(i, "--preview"))) return false;
            a.job_preview = v;
        } else if (a.plot && arg == "--name") {
            if (!(v = value(i, "--name"))) return false;
            a.document = v;
        } else if (arg == "--preview-dpi") {
            if (!(v = value(i, "--preview-dpi"))) return false;
            if (!parse_number(v, 1, 100000, a.preview_dpi)) {
                error = "--preview-dpi: not a resolution: " + std::string(v);
                return false;
            }
        } else if (arg == "--test-sheet") {
            a.test_sheet = true;
        } else if (arg == "--fit") {
            placement.size = Placement::Size::Fit;
            placement.scaling = 100;
        } else if (arg == "--scaling") {
            if (!(v = value(i, "--scaling"))) return false;
            if (!parse_number(v, 0.1, 10000, number)) {
                error = "--scaling: not a percentage from 0.1 to 10000: " + std::string(v);
                return false;
            }
            placement.size = Placement::Size::Fit;
            placement.scaling = number;
        } else if (arg == "--ppi") {
            if (!(v = value(i, "--ppi"))) return false;
            if (std::strcmp(v, "file") == 0) {
                placement.size = Placement::Size::FilePpi;
            } else if (parse_number(v, 1, 100000, number)) {
                placement.size = Placement::Size::Ppi;
                placement.value = number;
            } else {
                error = "--ppi: not a resolution: " + std::string(v);
                return false;
            }
        } else if (arg == "--width" || arg == "--height") {
            if (!(v = value(i, arg.c_str()))) return false;
            if (!parse_number(v, 0.1, 100000, number)) {
                error = arg + ": not a length in millimetres: " + std::string(v);
                return false;
            }
            placement.size = arg == "--width" ? Placement::Size::Width : Placement::Size::Height;
            placement.value = number;
        } else if (arg == "--position") {
            if (!(v = value(i, "--position"))) return false;
            if (!parse_anchor(v, placement.anchor)) {
                error = "--position: not a position: " + std::string(v);
                return false;
            }
        } else if (arg == "--offset") {
            if (!(v = value(i, "--offset"))) return false;
            const std::string s = v;
            const size_t comma = s.find(',');
            if (comma == std::string::npos ||
                !parse_number(s.substr(0, comma).c_str(), -100000, 100000, placement.offset_x) ||
                !parse_number(s.substr(comma + 1).c_str(), -100000, 100000, placement.offset_y)) {
                error = "--offset: expected X,Y in millimetres: " + s;
                return false;
            }
        } else if (arg == "--strips") {
            placement.strips = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = std::string(command) + ": unknown option " + arg;
            return false;
        } else {
            a.images.push_back({arg, placement});
            placement = Placement();  // each image has its own placement
        }
    }
    if (a.test_sheet == !a.images.empty()) {
        error = std::string(command) +
                (a.test_sheet ? ": the test sheet or images, not both" : ": nothing to draw: give --test-sheet or a PNG image");
        return false;
    }
    if (a.plot && a.destination.empty()) {
        error = "plot: say where the job goes: --to FILE, --to -, --to socket://HOST[:PORT] or --to cups://QUEUE";
        return false;
    }
    return true;
}

const char* mode_name(int mode) {
    static const char* const kNames[] = {"INDEXED", "RGB", "BITONAL"};
    return mode >= 0 && mode <= 2 ? kNames[mode] : "?";
}

std::string upper_ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= u'a' && c <= u'z') out += char(c - u'a' + 'A');
        else if (c == u'_') out += ' ';
        else if (c < 0x80) out += char(c);
    }
    return out;
}

// The printed size in dots of an image of `iw` x `ih` pixels.
bool placed_size(const DecodedPng& png, const Placement& p, const SheetInfo& sheet, int64_t& w, int64_t& h,
                 std::string& error) {
    const double iw = png.width, ih = png.height, mm = sheet.dots_per_mm();
    double factor = 1;  // dots per image pixel
    switch (p.size) {
    case Placement::Size::Fit:
        factor = std::min((sheet.width + 1) / iw, (sheet.height + 1) / ih) * p.scaling / 100;
        break;
    case Placement::Size::Ppi: factor = sheet.dpi / p.value; break;
    case Placement::Size::FilePpi: factor = sheet.dpi / (png.ppi_x > 0 ? png.ppi_x : 72.0); break;
    case Placement::Size::Width: factor = p.value * mm / iw; break;
    case Placement::Size::Height: factor = p.value * mm / ih; break;
    }
    const double dw = std::max(1.0, std::round(iw * factor)), dh = std::max(1.0, std::round(ih * factor));
    const double sheet_area = double(sheet.width + 1) * double(sheet.height + 1);
    if (dw > 1e9 || dh > 1e9 || dw * dh > 64 * sheet_area || dw > INT32_MAX / 4 || dh > INT32_MAX / 4) {
        error = "the image would be " + std::to_string(int64_t(dw)) + " x " + std::to_string(int64_t(dh)) +
                " dots, far larger than the sheet";
        return false;
    }
    w = int64_t(dw);
    h = int64_t(dh);
    return true;
}

// Top-left raster column and row of a placed image.
void placed_corner(const Placement& p, const SheetInfo& sheet, int64_t w, int64_t h, int64_t& column, int64_t& row) {
    const int64_t free_x = int64_t(sheet.width) + 1 - w, free_y = int64_t(sheet.height) + 1 - h;
    int fx = 1, fy = 1;  // 0 start, 1 middle, 2 end
    switch (p.anchor) {
    case Anchor::Center: break;
    case Anchor::TopLeft: fx = 0, fy = 0; break;
    case Anchor::Top: fy = 0; break;
    case Anchor::TopRight: fx = 2, fy = 0; break;
    case Anchor::Left: fx = 0; break;
    case Anchor::Right: fx = 2; break;
    case Anchor::BottomLeft: fx = 0, fy = 2; break;
    case Anchor::Bottom: fy = 2; break;
    case Anchor::BottomRight: fx = 2, fy = 2; break;
    }
    column = fx == 0 ? 0 : fx == 1 ? free_x / 2 : free_x;
    row = fy == 0 ? 0 : fy == 1 ? free_y / 2 : free_y;
    column += std::llround(p.offset_x * sheet.dots_per_mm());
    row += std::llround(p.offset_y * sheet.dots_per_mm());
}

bool write_preview(const RASTER_Driver& d, const SheetInfo& sheet, double preview_dpi, const std::string& path,
                   std::string& error, PreviewFormat& format) {
    const double scale = preview_dpi > 0 ? std::min(1.0, preview_dpi / sheet.dpi) : 1.0;
    format = preview_format(d.m_raster, scale);
    if (format.width > 0x7FFFFFFF || format.height > 0x7FFFFFFF) {
        error = "the preview is too large for a PNG file; give a lower --preview-dpi";
        return false;
    }
    PngWriter writer;
    if (!writer.open(path, uint32_t(format.width), uint32_t(format.height), format.grey, sheet.dpi * scale, error))
        return false;
    if (!read_preview(d.m_raster, scale, format, [&](const uint8_t* row) { return writer.write_row(row); })) {
        error = writer.error().empty() ? "the page raster could not be read" : writer.error();
        return false;
    }
    return writer.finish(error);
}

// Refuses an output that is the same file as an input or as another output
// (compared by device and inode, so no other name of the file gets past).
bool outputs_are_apart(const std::vector<std::pair<std::string, const char*>>& outputs,
                       const std::vector<std::string>& inputs, std::string& error) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const auto& [path, what] = outputs[i];
        for (const std::string& input : inputs)
            if (same_file(path, input)) {
                error = path + ": the " + what + " would overwrite " +
                        (input == path ? "an input" : "the input " + input) + " of the plot";
                return false;
            }
        for (size_t j = 0; j < i; ++j)
            if (same_file(path, outputs[j].first)) {
                error = path + ": the " + what + " and the " + outputs[j].second + " would be the same file";
                return false;
            }
    }
    return true;
}

int run_sheet(int argc, char** argv, bool plot) {
    RenderArgs args;
    args.plot = plot;
    std::string error;
    if (!parse_args(argc, argv, args, error)) return fail(error);
    args.plugin = plugin_path_of(args.plugin);
    // A job on standard output leaves it to the job alone.
    std::FILE* info = plot && args.destination == "-" ? stderr : stdout;
    // The job lets go of the driver before the driver goes.
    LoadedDriver driver;
    DeviceSession session;
    std::vector<std::string> inputs = {args.plugin};
    if (!args.config_file.empty()) inputs.push_back(args.config_file);
    for (const PlacedImage& image : args.images) inputs.push_back(image.path);
    std::vector<std::pair<std::string, const char*>> outputs;
    PlotJob plot_job;
    if (plot) {
        // What can be found wrong with the destination is found before drawing.
        if (!plot_job.prepare(args.destination, !args.job_preview.empty(), error)) return fail(error);
        if (!plot_job.destination()->file().empty()) outputs.emplace_back(args.destination, "job");
        if (!args.job_preview.empty()) {
            if (!check_output_path(args.job_preview, error)) return fail(error);
            outputs.emplace_back(args.job_preview, "preview");
        }
        if (!check_temporary_folder(error)) return fail(error);
    } else {
        if (!check_output_path(args.output, error)) return fail(error);
        outputs.emplace_back(args.output, "preview");
    }
    if (!outputs_are_apart(outputs, inputs, error)) return fail(error);

    if (!driver.open(args.plugin, error)) return fail(args.plugin + ": " + error);
    if (!driver.configure(args.config_file, args.settings, error)) return fail(error);
    if (!session.open(driver.module(), driver.definition(), driver.handler(), error))
        return fail(args.plugin + ": no device: " + error);
    RASTER_Driver& d = *session.driver();
    const SheetInfo sheet = sheet_info_of(d);

    // Decode the images before the sheet starts, so a bad file stops nothing
    // half-drawn.
    std::vector<DecodedPng> decoded(args.images.size());
    for (size_t i = 0; i < args.images.size(); ++i)
        if (!read_png_file(args.images[i].path, PngLimits(), decoded[i], error)) return fail(error);

    const auto start = std::chrono::steady_clock::now();
    // The print-status window's bars, on a terminal.
    std::unique_ptr<TerminalProgress> progress;
    if (plot) progress = std::make_unique<TerminalProgress>();
    if (plot) {
        // The job starts as the host starts it: begin_picture makes the page
        // raster and prepares the job, end_picture sends it.
        if (!plot_job.start(driver, args.destination, error)) return fail(error);
        ZT_Document_Info info;
        info.document_name = ZR_FromUtf8(args.document);
        try {
            session.base()->begin_picture(info);
        } catch (ZT_Exception& e) {
            return fail("the job could not start: " + describe_exception(e));
        }
        if (!d.m_printable) {
            session.base()->end_picture();
            return fail("the sheet cannot be printed with this configuration (the driver said why above)");
        }
    } else if (!begin_sheet_raster(d, error)) {
        return fail(error);
    }
    std::fprintf(info, "sheet: %d x %d dots at %d dpi (%.1f x %.1f mm), colour mode %d (%s)\n", sheet.width + 1,
                sheet.height + 1, sheet.dpi, (sheet.width + 1) / sheet.dots_per_mm(),
                (sheet.height + 1) / sheet.dots_per_mm(), sheet.color_system, mode_name(sheet.color_system));
    try {
        if (args.test_sheet) {
            static const char* const kModels[] = {"LX2210", "LX2310", "LX2410"};
            TestSheetTitle title;
            char line[160];
            title.lines.push_back("ZPLOT TEST SHEET");
            std::snprintf(line, sizeof line, "%s  %d DPI  %s", kModels[std::clamp(d.m_items.Device_ID, 0, 2)],
                          sheet.dpi, mode_name(sheet.color_system));
            title.lines.push_back(line);
            ZT_Smart_Pointer<ZT_Plotter_Configuration> config = driver.definition().get_plotter_configuration();
            ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
            if (media) title.lines.push_back(upper_ascii(media->get_size_name().str()).substr(0, 40));
            std::snprintf(line, sizeof line, "%d x %d DOTS", sheet.width + 1, sheet.height + 1);
            title.lines.push_back(line);
            const TestSheetReport r = draw_test_sheet(session.base(), sheet, title);
            std::fprintf(info, "drawn: %d triangle strips (%d triangles), %d dots, %d images (%d strips from an image source)\n",
                        r.strips, r.triangles, r.dots, r.images, r.image_strips);
        } else {
            for (size_t i = 0; i < args.images.size(); ++i) {
                const Placement& p = args.images[i].placement;
                int64_t w = 0, h = 0, column = 0, row = 0;
                if (!placed_size(decoded[i], p, sheet, w, h, error)) {
                    end_sheet_raster(d);
                    return fail(args.images[i].path + ": " + error);
                }
                placed_corner(p, sheet, w, h, column, row);
                ScaledPngRows rows(decoded[i], w, h);
                const int left = int(std::clamp<int64_t>(column, INT32_MIN / 2, INT32_MAX / 2));
                const int top = int(std::clamp<int64_t>(int64_t(sheet.height) - row, INT32_MIN / 2, INT32_MAX / 2));
                const DrawnImage drawn = draw_image(session.base(), sheet, rows, left, top, p.strips);
                std::fprintf(info, "%s: %u x %u %s, placed %lld x %lld dots at column %lld, row %lld%s\n",
                            args.images[i].path.c_str(), decoded[i].width, decoded[i].height,
                            png_kind_name(decoded[i].kind), (long long)w, (long long)h, (long long)column,
                            (long long)row,
                            drawn.through_strips ? (" through an image source, " + std::to_string(drawn.strips) +
                                                    (drawn.strips == 1 ? " strip" : " strips")).c_str()
                                                 : "");
            }
        }
    } catch (ZT_Exception& e) {
        end_sheet_raster(d);
        return fail("the device refused the drawing: " + describe_exception(e));
    }
    if (plot) {
        const int aborts_before = plot_job.abort_reports();
        bool raised = false;
        try {
            session.base()->end_picture();
        } catch (ZT_Exception& e) {
            std::fprintf(stderr, "zplot: the job failed: %s\n", describe_exception(e).c_str());
            raised = true;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        JobEnd end;
        end.copies = d.m_copies;
        end.aborted = raised || plot_job.abort_reports() > aborts_before;
        end.cancelled = g_plot_cancelled != 0;
        const int status = plot_job.conclude(end, seconds, info);
        if (status != 0 || args.job_preview.empty()) return status;
        // The preview shows the job as it was sent.
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        OutputFile preview;
        if (!zr::decodeJobPacketFile(plot_job.first_copy(), job, error) ||
            !zr::decodeCommandStream(job.commandStream, stream, error) || !preview.open(args.job_preview, error) ||
            !zr::writePagePng(stream, preview.stream(), error) || !preview.commit(error)) {
            fail("the job was sent whole, but its preview was not written: " + error);
            return 4;
        }
        std::fprintf(info, "preview of the job: %s\n", args.job_preview.c_str());
        return 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PreviewFormat format;
    const bool ok = write_preview(d, sheet, args.preview_dpi, args.output, error, format);
    end_sheet_raster(d);
    if (!ok) return fail(error);
    std::fprintf(info, "rendered in %.2f s; preview %s: %lld x %lld pixels\n", seconds, args.output.c_str(),
                (long long)format.width, (long long)format.height);
    return 0;
}

}  // namespace

int render_command(int argc, char** argv) { return run_sheet(argc, argv, false); }
int plot_command(int argc, char** argv) { return run_sheet(argc, argv, true); }
