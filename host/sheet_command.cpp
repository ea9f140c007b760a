#include "sheet_command.h"

#include <algorithm>

#include "output_file.h"
#include "test_sheet.h"

int command_failed(const std::string& text) {
    std::fprintf(stderr, "zplot: %s\n", text.c_str());
    return 1;
}

namespace {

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

void draw_test_sheet_of(SheetDevice& s, std::FILE* info) {
    static const char* const kModels[] = {"LX2210", "LX2310", "LX2410"};
    const SheetInfo& sheet = s.sheet;
    TestSheetTitle title;
    char line[160];
    title.lines.push_back("ZPLOT TEST SHEET");
    std::snprintf(line, sizeof line, "%s  %d DPI  %s", kModels[std::clamp(int(s.session.describe().model), 0, 2)],
                  sheet.dpi, mode_name(sheet.color_system));
    title.lines.push_back(line);
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config = s.driver.definition().get_plotter_configuration();
    ZT_Smart_Pointer<ZT_Media_Configuration> media = config ? config->get_media_configuration() : nullptr;
    if (media) title.lines.push_back(upper_ascii(media->get_size_name().str()).substr(0, 40));
    std::snprintf(line, sizeof line, "%d x %d DOTS", sheet.width + 1, sheet.height + 1);
    title.lines.push_back(line);
    const TestSheetReport r = draw_test_sheet(s.session.base(), sheet, title);
    std::fprintf(info, "drawn: %d triangle strips (%d triangles), %d dots, %d images (%d strips from an image source)\n",
                 r.strips, r.triangles, r.dots, r.images, r.image_strips);
}

bool draw_images(SheetDevice& s, const SheetArgs& args, std::FILE* info, std::string& error) {
    const SheetInfo& sheet = s.sheet;
    for (size_t i = 0; i < args.images.size(); ++i) {
        const Placement& p = args.images[i].placement;
        const DecodedPng& png = s.images[i]->info();
        int64_t w = 0, h = 0, column = 0, row = 0;
        if (!placed_size(png, p, sheet, w, h, error)) {
            error = args.images[i].path + ": " + error;
            return false;
        }
        placed_corner(p, sheet, w, h, column, row);
        // Only the part that lands on the printable sheet is made and drawn.
        const int64_t left = std::max<int64_t>(0, -column), top = std::max<int64_t>(0, -row);
        const int64_t right = std::min<int64_t>(w, int64_t(sheet.printable_width) - column);
        const int64_t bottom = std::min<int64_t>(h, int64_t(sheet.printable_height) - row);
        if (left >= right || top >= bottom) {
            error = args.images[i].path + ": placed " + std::to_string(w) + " x " + std::to_string(h) +
                    " dots at column " + std::to_string(column) + ", row " + std::to_string(row) +
                    ", the image lands wholly off the sheet (" + std::to_string(sheet.printable_width) + " x " +
                    std::to_string(sheet.printable_height) + " dots)";
            return false;
        }
        ScaledPngRows rows(*s.images[i], w, h, left, top, right - left, bottom - top);
        const int draw_left = int(column + left);
        const int draw_top = int(int64_t(sheet.height) - (row + top));
        const DrawnImage drawn = draw_image(s.session.base(), sheet, rows, draw_left, draw_top, p.strips);
        if (!rows.error().empty()) {
            error = rows.error();
            return false;
        }
        std::fprintf(info, "%s: %u x %u %s, placed %lld x %lld dots at column %lld, row %lld%s\n",
                     args.images[i].path.c_str(), png.width, png.height, png_kind_name(png.kind), (long long)w,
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
    for (const PlacedImage& image : args.images) {
        s.images.push_back(open_png(image.path, PngLimits(), error));
        if (!s.images.back()) return false;
    }
    return true;
}

void report_sheet(std::FILE* info, const SheetInfo& sheet) {
    std::fprintf(info, "sheet: %d x %d dots at %d dpi (%.1f x %.1f mm), colour mode %d (%s)\n", sheet.width + 1,
                 sheet.height + 1, sheet.dpi, (sheet.width + 1) / sheet.dots_per_mm(),
                 (sheet.height + 1) / sheet.dots_per_mm(), sheet.color_system, mode_name(sheet.color_system));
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
