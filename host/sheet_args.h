// The arguments that zplot render and zplot plot share: the plug-in, its
// configuration, and what goes on the sheet (the test sheet, or PNG images
// each with the placement options given before it); and where a placed
// image lands on the sheet.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plotter_config.h"
#include "png_io.h"
#include "sheet_images.h"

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

struct SheetArgs {
    std::string plugin, config_file;
    PlotterSettings settings;
    bool test_sheet = false;
    double preview_dpi = 0;
    std::vector<PlacedImage> images;
};

// Reads the arguments of a command's options one at a time.
class ArgReader {
public:
    ArgReader(int argc, char** argv, std::string& error) : m_argc(argc), m_argv(argv), m_error(error) {}
    // The value after the option at `i` (which moves to it), or null with
    // the error set when there is none.
    const char* value(int& i, const char* option);

private:
    int m_argc;
    char** m_argv;
    std::string& m_error;
};

// An option only one command knows: Taken when it was the command's option
// and read, Failed when it was but its value was wrong (error set).
enum class OptionRead { NotMine, Taken, Failed };
using CommandOption = std::function<OptionRead(const std::string& arg, int& i, ArgReader& reader)>;

// Parses the arguments after `command` ("render" or "plot"), asking
// `command_option` first about each option; false with `error` set.
bool parse_sheet_args(int argc, char** argv, const char* command, SheetArgs& a, const CommandOption& command_option,
                      std::string& error);

// Parses a number from low to high.
bool parse_number(const char* text, double low, double high, double& out);

// The printed size in dots of an image placed by `p` (fitted to the
// printable part of the sheet); false (with `error`) when it would be far
// larger than the sheet.
bool placed_size(const DecodedPng& png, const Placement& p, const SheetInfo& sheet, int64_t& w, int64_t& h,
                 std::string& error);
// Top-left raster column and row of a placed image of w x h dots: its
// position within the printable part of the sheet, then its offset.
void placed_corner(const Placement& p, const SheetInfo& sheet, int64_t w, int64_t h, int64_t& column, int64_t& row);
