#include "sheet_command.h"

#include <algorithm>

#include "counted_rows.h"
#include "terminal_progress.h"
#include "output_file.h"
#include "plotter_config.h"
#include "test_sheet.h"

int command_failed(const std::string& text) {
    std::fprintf(stderr, "zplot: %s\n", text.c_str());
    return 1;
}

namespace {

const char* mode_name(int mode) {
    static const char* const kNames[] = {"indexed 8-bit", "RGB", "bitonal"};
    return mode >= 0 && mode <= 2 ? kNames[mode] : "?";
}

// What the sheet prints: "monochrome" on a bitonal page, "grey" when the
// configuration's resolution and colour entry reduces colours to grey (its
// grey value is negative), else "colour".
std::string page_colours_of(ZT_Plotter_Definition& definition, const SheetInfo& sheet) {
    if (sheet.color_system == ZT_COLOR_SYSTEM_BITONAL) return "monochrome";
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = definition.get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps = definition.get_plotter_capabilities();
    auto rcm = config ? config->get_res_color_mem_configuration() : nullptr;
    auto rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
    const ZT_ResColorMem* entry = rcm && rcm_caps ? rcm_caps->entry_at(rcm->get_selected_entry()) : nullptr;
    return entry && entry->get_grey_value() < 0 ? "grey" : "colour";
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

void draw_test_sheet_of(SheetDevice& s, std::FILE* info) {
    const SheetInfo& sheet = s.sheet;
    TestSheetTitle title;
    char line[160];
    title.lines.push_back("ZPLOT TEST SHEET");
    std::snprintf(line, sizeof line, "%s  %d DPI  %s", model_name(s.session.describe().model),
                  sheet.dpi, upper_ascii(std::u16string(s.colours.begin(), s.colours.end())).c_str());
    title.lines.push_back(line);
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = s.driver.definition().get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    if (media) title.lines.push_back(upper_ascii(media->get_size_name().str()));
    // The printable area the sheet is printed on, as the sheet line says.
    std::snprintf(line, sizeof line, "%d x %d DOTS", sheet.printable_width, sheet.printable_height);
    title.lines.push_back(line);
    TerminalBar bar("Drawing");
    const TestSheetReport r = draw_test_sheet(s.session.base(), sheet, title, [&](double done) { bar.set(done); });
    bar.clear();
    std::fprintf(info, "drawn: %d triangle strips (%d triangles), %d dots, %d images (%d strips from an image source)\n",
                 r.strips, r.triangles, r.dots, r.images, r.image_strips);
}

bool draw_images(SheetDevice& s, const SheetArgs& args, std::FILE* info, std::string& error) {
    const SheetInfo& sheet = s.sheet;
    // The drawing's progress: the rows of all images the device has taken.
    std::vector<std::pair<int64_t, int64_t>> sizes(args.images.size());
    double all_rows = 0, rows_taken = 0;
    for (size_t i = 0; i < args.images.size(); ++i) {
        if (!placed_size(s.images[i]->info(), args.images[i].placement, sheet, sizes[i].first, sizes[i].second,
                         error)) {
            error = args.images[i].path + ": " + error;
            return false;
        }
        all_rows += double(sizes[i].second);
    }
    TerminalBar bar("Drawing");
    for (size_t i = 0; i < args.images.size(); ++i) {
        const Placement& p = args.images[i].placement;
        const DecodedPng& png = s.images[i]->info();
        const auto [w, h] = sizes[i];
        int64_t column = 0, row = 0;
        placed_corner(p, sheet, w, h, column, row);
        // Only the part that lands on the printable sheet is made and drawn.
        const int64_t left = std::max<int64_t>(0, -column), top = std::max<int64_t>(0, -row);
        const int64_t right = std::min<int64_t>(w, int64_t(sheet.printable_width) - column);
        const int64_t bottom = std::min<int64_t>(h, int64_t(sheet.printable_height) - row);
        if (left >= right || top >= bottom) {
            bar.clear();
            error = args.images[i].path + ": placed " + std::to_string(w) + " x " + std::to_string(h) +
                    " dots at column " + std::to_string(column) + ", row " + std::to_string(row) +
                    ", the image lands wholly off the sheet (" + std::to_string(sheet.printable_width) + " x " +
                    std::to_string(sheet.printable_height) + " dots)";
            return false;
        }
        ScaledPngRows scaled(*s.images[i], w, h, left, top, right - left, bottom - top);
        CountedRows rows(scaled, [&](double taken) { bar.set((rows_taken += taken) / all_rows); });
        const int draw_left = int(column + left);
        const int draw_top = int(int64_t(sheet.height) - (row + top));
        const DrawnImage drawn = draw_image(s.session.base(), sheet, rows, draw_left, draw_top, p.strips);
        bar.clear();
        if (!scaled.error().empty()) {
            error = scaled.error();
            return false;
        }
        std::fprintf(info, "%s: %u x %u %s, placed %lld x %lld dots at column %lld, row %lld%s\n",
                     args.images[i].path.c_str(), png.width, png.height, png.file_kind().c_str(), (long long)w,
                     (long long)h, (long long)column, (long long)row,
                     drawn.through_strips ? (" through an image source, " + std::to_string(drawn.strips) +
                                             (drawn.strips == 1 ? " strip" : " strips")).c_str()
                                          : "");
    }
    return true;
}

}  // namespace

bool check_outputs(const SheetArgs& args, const std::vector<SheetOutput>& outputs, std::string& error) {
    std::vector<std::string> inputs = {args.plugin};
    if (!args.config_file.empty()) inputs.push_back(args.config_file);
    for (const PlacedImage& image : args.images) inputs.push_back(image.path);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const SheetOutput& out = outputs[i];
        for (const std::string& input : inputs)
            if (same_file(out.path, input)) {
                error = out.path + ": the " + out.what + " would overwrite " +
                        (input == out.path ? "an input" : "the input " + input) + " of the sheet";
                return false;
            }
        for (size_t j = 0; j < i; ++j)
            if (same_file(out.path, outputs[j].path)) {
                error = out.path + ": the " + out.what + " and the " + outputs[j].what + " would be the same file";
                return false;
            }
        if (out.file && !check_output_path(out.path, error)) return false;
    }
    return true;
}

bool open_sheet_device(const SheetArgs& args, SheetDevice& s, std::string& error) {
    if (!s.driver.open(args.plugin, error)) {
        error = args.plugin + ": " + error;
        return false;
    }
    if (!s.driver.configure(args.config_file, args.settings, error)) return false;
    if (!s.session.open(s.driver.module(), s.driver.definition(), s.driver.handler(), error)) {
        error = args.plugin + ": no device: " + error;
        return false;
    }
    s.sheet = sheet_info_of(s.session);
    s.colours = page_colours_of(s.driver.definition(), s.sheet);
    for (const PlacedImage& image : args.images) {
        s.images.push_back(open_png(image.path, PngLimits(), error));
        if (!s.images.back()) return false;
    }
    return true;
}

void report_sheet(std::FILE* info, const SheetDevice& s) {
    const SheetInfo& sheet = s.sheet;
    std::fprintf(info, "sheet: %d x %d dots at %d dpi (%.1f x %.1f mm), %s, colour mode %d (%s)\n",
                 sheet.printable_width, sheet.printable_height, sheet.dpi, sheet.printable_width / sheet.dots_per_mm(),
                 sheet.printable_height / sheet.dots_per_mm(), s.colours.c_str(), sheet.color_system,
                 mode_name(sheet.color_system));
}

bool draw_sheet(SheetDevice& s, const SheetArgs& args, std::FILE* info, std::string& error) {
    try {
        if (args.test_sheet) draw_test_sheet_of(s, info);
        else if (!draw_images(s, args, info, error)) return false;
    } catch (ZT_Exception& e) {
        error = "the device refused the drawing: " + describe_exception(e);
        return false;
    }
    return true;
}
