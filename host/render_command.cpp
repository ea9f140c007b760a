// zplot render: the sheet drawn on a page raster that the device makes as
// its begin_picture does, written as a PNG preview of how it will print.
#include <algorithm>
#include <chrono>
#include <vector>

#include "editions.h"
#include "page_raster.h"
#include "render.h"
#include "sheet_command.h"

const char kRenderUsage[] =
    "       zplot render PLUGIN [--config FILE] [--set SETTING=VALUE]... [-o PREVIEW.png]\n"
    "                    [--preview-dpi N] (--test-sheet | [PLACEMENT]... IMAGE.png...)\n"
    "  render  draw a sheet through the device and write how it will print as a PNG\n"
    "          preview (default preview.png): the built-in test sheet, or PNG images\n"
    "          (grey, palette, RGB, RGBA; a 1-bit image as a bitonal image). Placement\n"
    "          options place the image that follows them (one size, one position and one\n"
    "          offset an image):\n"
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

namespace {

struct RenderArgs {
    SheetArgs sheet;
    std::string output = "preview.png";
};

bool parse_render_args(int argc, char** argv, RenderArgs& a, std::string& error) {
    return parse_sheet_args(
        argc, argv, "render", a.sheet,
        [&](const std::string& arg, int& i, ArgReader& reader) {
            if (arg != "-o" && arg != "--output") return OptionRead::NotMine;
            const char* v = reader.value(i, "-o");
            if (!v) return OptionRead::Failed;
            a.output = v;
            return OptionRead::Taken;
        },
        error);
}

// A grey page prints its colours as grey, weighted as the device weighs
// them (30 red, 59 green, 11 blue): so does its preview.
bool write_preview(const DeviceSession& session, const SheetInfo& sheet, bool grey_page, double preview_dpi,
                   const std::string& path, std::string& error, PreviewFormat& format) {
    const double scale = preview_dpi > 0 ? std::min(1.0, preview_dpi / sheet.dpi) : 1.0;
    Kepra::Image* page = session.page_image();
    format = preview_format(page, scale);
    if (format.width > 0x7FFFFFFF || format.height > 0x7FFFFFFF) {
        error = "the preview is too large for a PNG file; give a lower --preview-dpi";
        return false;
    }
    const bool to_grey = grey_page && !format.grey;
    std::vector<uint8_t> grey_row(to_grey ? size_t(format.width) : 0);
    PngWriter writer;
    if (!writer.open(path, uint32_t(format.width), uint32_t(format.height), format.grey || to_grey, sheet.dpi * scale,
                     error))
        return false;
    const auto write_row = [&](const uint8_t* row) {
        if (!to_grey) return writer.write_row(row);
        for (size_t x = 0; x < grey_row.size(); ++x, row += 3)
            grey_row[x] = uint8_t(std::min(255, (30 * row[0] + 59 * row[1] + 11 * row[2]) / 100));
        return writer.write_row(grey_row.data());
    };
    if (!read_preview(page, scale, session.device().printed_rgb_row(), format, write_row)) {
        error = writer.error().empty() ? "the page raster could not be read" : writer.error();
        return false;
    }
    return writer.finish(error);
}

}  // namespace

int render_command(int argc, char** argv) {
    RenderArgs args;
    std::string error;
    if (!parse_render_args(argc, argv, args, error)) return command_failed(error);
    args.sheet.plugin = plugin_path_of(args.sheet.plugin);
    if (!check_outputs(args.sheet, {{args.output, "preview"}}, error)) return command_failed(error);

    SheetDevice s;
    if (!open_sheet_device(args.sheet, s, error)) return command_failed(error);
    const auto start = std::chrono::steady_clock::now();
    if (!s.session.make_page_raster(error)) return command_failed(error);
    // A preview on standard output is left to it alone: the lines go to
    // standard error.
    std::FILE* info = args.output == "-" ? stderr : stdout;
    report_sheet(info, s);
    if (!draw_sheet(s, args.sheet, info, error)) {
        s.session.release_page_raster();
        return command_failed(error);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PreviewFormat format;
    const bool ok =
        write_preview(s.session, s.sheet, s.colours == "grey", args.sheet.preview_dpi, args.output, error, format);
    s.session.release_page_raster();
    if (!ok) return command_failed(error);
    std::fprintf(info, "rendered in %.2f s; preview %s: %lld x %lld pixels\n", seconds,
                 args.output == "-" ? "on standard output" : args.output.c_str(), (long long)format.width,
                 (long long)format.height);
    return 0;
}
