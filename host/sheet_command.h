// What zplot render and zplot plot share: the device made for the sheet,
// the images decoded before it starts, and the sheet drawn through the
// renderer and the device's drawing actions.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "device_session.h"
#include "loaded_driver.h"
#include "png_io.h"
#include "sheet_args.h"
#include "sheet_images.h"

// Writes "zplot: text" to standard error; the command's exit code 1.
int command_failed(const std::string& text);

// The plug-in loaded and configured, its device, the sheet it draws, and the
// sheet's images opened (small ones decoded, large ones read row by row as
// they are drawn).
struct SheetDevice {
    LoadedDriver driver;
    DeviceSession session;
    SheetInfo sheet;
    std::string colours;  // what the sheet prints: "colour", "grey" or "monochrome"
    std::vector<std::unique_ptr<PngRowSource>> images;
};

// An output of a command: its path, what it is ("preview", "job"), and
// whether it is a file of zplot's own (checked as OutputFile writes it).
struct SheetOutput {
    std::string path;
    const char* what;
    bool file = true;
};
// Refuses, before anything is drawn, an output that is the same file as an
// input (the plug-in, the configuration, an image) or as another output,
// compared by device and inode, and a file output that cannot be written.
bool check_outputs(const SheetArgs& args, const std::vector<SheetOutput>& outputs, std::string& error);
// Loads the plug-in, applies the configuration, makes the device and opens
// the images (before the sheet starts, so a bad file stops nothing
// half-drawn; a file damaged past its first rows is found while drawing);
// false with the message for the user in `error`.
bool open_sheet_device(const SheetArgs& args, SheetDevice& s, std::string& error);
// Reports on `info` the size of the sheet's printable area, where images are
// placed, its colours and its colour mode.
void report_sheet(std::FILE* info, const SheetDevice& s);
// Draws the test sheet or the images on the device's started sheet,
// reporting each on `info`; false with the message for the user in `error`.
bool draw_sheet(SheetDevice& s, const SheetArgs& args, std::FILE* info, std::string& error);
