#include "sheet_args.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

bool parse_number(const char* text, double low, double high, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end || !std::isfinite(v) || v < low || v > high) return false;
    out = v;
    return true;
}

const char* ArgReader::value(int& i, const char* option) {
    if (i + 1 >= m_argc) {
        m_error = std::string(option) + ": a value is missing";
        return nullptr;
    }
    return m_argv[++i];
}

namespace {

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

// Which placement options the next image has so far, as the user wrote
// them, so that two that contradict each other are refused.
struct PlacementGiven {
    std::string size, position, offset;  // "--width 100", ...
    std::string any;                      // the first of them
};

// Notes option `written` in `slot`; false with `error` when the slot holds one.
bool note_given(std::string& slot, const std::string& written, const char* what, PlacementGiven& given,
                std::string& error) {
    if (!slot.empty()) {
        error = slot + " and " + written + " both " + what + " of the image that follows them; give one";
        return false;
    }
    slot = written;
    if (given.any.empty()) given.any = written;
    return true;
}

// The placement options, which apply to the next image.
OptionRead read_placement_option(const std::string& arg, int& i, ArgReader& reader, Placement& placement,
                                 std::string& error) {
    const char* v = nullptr;
    double number = 0;
    if (arg == "--fit") {
        placement.size = Placement::Size::Fit;
        placement.scaling = 100;
    } else if (arg == "--scaling") {
        if (!(v = reader.value(i, "--scaling"))) return OptionRead::Failed;
        if (!parse_number(v, 0.1, 10000, number)) {
            error = "--scaling: not a percentage from 0.1 to 10000: " + std::string(v);
            return OptionRead::Failed;
        }
        placement.size = Placement::Size::Fit;
        placement.scaling = number;
    } else if (arg == "--ppi") {
        if (!(v = reader.value(i, "--ppi"))) return OptionRead::Failed;
        if (std::strcmp(v, "file") == 0) {
            placement.size = Placement::Size::FilePpi;
        } else if (parse_number(v, 1, 100000, number)) {
            placement.size = Placement::Size::Ppi;
            placement.value = number;
        } else {
            error = "--ppi: not a resolution: " + std::string(v);
            return OptionRead::Failed;
        }
    } else if (arg == "--width" || arg == "--height") {
        if (!(v = reader.value(i, arg.c_str()))) return OptionRead::Failed;
        if (!parse_number(v, 0.1, 100000, number)) {
            error = arg + ": not a length in millimetres: " + std::string(v);
            return OptionRead::Failed;
        }
        placement.size = arg == "--width" ? Placement::Size::Width : Placement::Size::Height;
        placement.value = number;
    } else if (arg == "--position") {
        if (!(v = reader.value(i, "--position"))) return OptionRead::Failed;
        if (!parse_anchor(v, placement.anchor)) {
            error = "--position: not a position: " + std::string(v);
            return OptionRead::Failed;
        }
    } else if (arg == "--offset") {
        if (!(v = reader.value(i, "--offset"))) return OptionRead::Failed;
        const std::string s = v;
        const size_t comma = s.find(',');
        if (comma == std::string::npos ||
            !parse_number(s.substr(0, comma).c_str(), -100000, 100000, placement.offset_x) ||
            !parse_number(s.substr(comma + 1).c_str(), -100000, 100000, placement.offset_y)) {
            error = "--offset: expected X,Y in millimetres: " + s;
            return OptionRead::Failed;
        }
    } else if (arg == "--strips") {
        placement.strips = true;
    } else {
        return OptionRead::NotMine;
    }
    return OptionRead::Taken;
}

// A placement option read and noted; one that contradicts an earlier one
// for the same image is refused.
OptionRead parse_placement_option(const std::string& arg, int& i, ArgReader& reader, Placement& placement,
                                  PlacementGiven& given, std::string& error) {
    const int at = i;
    const OptionRead read = read_placement_option(arg, i, reader, placement, error);
    if (read != OptionRead::Taken) return read;
    const std::string written = i > at ? arg + " " + reader.argument(i) : arg;
    const bool noted = arg == "--position" ? note_given(given.position, written, "set the position", given, error)
                       : arg == "--offset" ? note_given(given.offset, written, "set the offset", given, error)
                       : arg == "--strips" ? (given.any.empty() ? (given.any = written, true) : true)
                                           : note_given(given.size, written, "set the size", given, error);
    return noted ? OptionRead::Taken : OptionRead::Failed;
}

}  // namespace

bool parse_sheet_args(int argc, char** argv, const char* command, SheetArgs& a, const CommandOption& command_option,
                      std::string& error) {
    if (argc < 1) {
        error = std::string(command) + ": no plug-in given";
        return false;
    }
    a.plugin = argv[0];
    ArgReader reader(argc, argv, error);
    Placement placement;
    PlacementGiven given;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* v = nullptr;
        OptionRead read = command_option(arg, i, reader);
        if (read == OptionRead::NotMine) read = parse_placement_option(arg, i, reader, placement, given, error);
        if (read == OptionRead::Failed) return false;
        if (read == OptionRead::Taken) continue;
        if (arg == "--config") {
            if (!(v = reader.value(i, "--config"))) return false;
            a.config_file = v;
        } else if (arg == "--set") {
            if (!(v = reader.value(i, "--set"))) return false;
            if (!parse_setting_line(v, a.settings, error, "--set ")) {
                error = "--set " + std::string(v) + ": " + error;
                return false;
            }
            a.set_texts.push_back(v);
        } else if (arg == "--preview-dpi") {
            if (!(v = reader.value(i, "--preview-dpi"))) return false;
            if (!parse_number(v, 1, 100000, a.preview_dpi)) {
                error = "--preview-dpi: not a resolution: " + std::string(v);
                return false;
            }
        } else if (arg == "--test-sheet") {
            a.test_sheet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = std::string(command) + ": unknown option " + arg;
            return false;
        } else {
            a.images.push_back({arg, placement});
            placement = Placement();  // each image has its own placement
            given = PlacementGiven();
        }
    }
    if (!given.any.empty()) {
        error = given.any + " places no image: placement options go before the image they place";
        return false;
    }
    if (a.test_sheet == !a.images.empty()) {
        error = std::string(command) +
                (a.test_sheet ? ": the test sheet or images, not both" : ": nothing to draw: give --test-sheet or a PNG image");
        return false;
    }
    return true;
}

bool placed_size(const DecodedPng& png, const Placement& p, const SheetInfo& sheet, int64_t& w, int64_t& h,
                 std::string& error) {
    const double iw = png.width, ih = png.height, mm = sheet.dots_per_mm();
    double factor = 1;  // dots per image pixel
    switch (p.size) {
    case Placement::Size::Fit:
        factor = std::min(sheet.printable_width / iw, sheet.printable_height / ih) * p.scaling / 100;
        break;
    case Placement::Size::Ppi: factor = sheet.dpi / p.value; break;
    case Placement::Size::FilePpi: factor = sheet.dpi / (png.ppi_x > 0 ? png.ppi_x : 72.0); break;
    case Placement::Size::Width: factor = p.value * mm / iw; break;
    case Placement::Size::Height: factor = p.value * mm / ih; break;
    }
    const double dw = std::max(1.0, std::round(iw * factor)), dh = std::max(1.0, std::round(ih * factor));
    const double sheet_area = double(sheet.printable_width) * double(sheet.printable_height);
    if (dw > 1e9 || dh > 1e9 || dw * dh > 64 * sheet_area || dw > INT32_MAX / 4 || dh > INT32_MAX / 4) {
        error = "the image would be " + std::to_string(int64_t(dw)) + " x " + std::to_string(int64_t(dh)) +
                " dots, far larger than the sheet";
        return false;
    }
    w = int64_t(dw);
    h = int64_t(dh);
    return true;
}

void placed_corner(const Placement& p, const SheetInfo& sheet, int64_t w, int64_t h, int64_t& column, int64_t& row) {
    const int64_t free_x = int64_t(sheet.printable_width) - w, free_y = int64_t(sheet.printable_height) - h;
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
