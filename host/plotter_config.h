// The host's plotter configuration file: the user's choice of printer model,
// media size and source, resolution/colour entry and resolution, copies and
// custom items, kept as a small readable text file (UTF-8):
//
//   # zplot plotter configuration
//   model = LX2310
//   media_size = ISO_A1_(594.00_x_841.00_MM)
//   media_source = P0
//   res_color_mem = 0
//   resolution = 1
//   copies = 2
//   custom.ColorMatch = 3
//
// Every setting is optional; each may appear once. Reading checks the text
// only; applying checks each value against the definition's capabilities and
// changes nothing unless all of them fit.
#pragma once
#include <zcfg10.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PlotterSettings {
    std::optional<int> model;  // row of the model table (0 LX2210, 1 LX2310, 2 LX2410)
    std::optional<std::u16string> media_size;
    std::optional<std::u16string> media_source;
    std::optional<int> res_color_mem;
    std::optional<int> resolution;
    std::optional<int> copies;
    std::vector<std::pair<std::u16string, long>> custom;  // values fit in 32 bits
    // Where each setting was given, by key ("resolution", "custom.ColorMatch"):
    // its place and text as written ("line 4: resolution = 7", "--set
    // resolution=7"), which a refusal of its value names. A setting without
    // one is named by its key.
    std::map<std::string, std::string> given_as;
};

enum : std::size_t { MAX_SETTINGS_FILE_BYTES = 65536, MAX_SETTINGS_LINE = 1024, MAX_CUSTOM_SETTINGS = 256 };

// One "key = value" line (blank and comment lines are accepted and ignored);
// `place` goes before the line's text in `given_as` ("line 4: ", "--set ").
bool parse_setting_line(const std::string& line, PlotterSettings& settings, std::string& error,
                        const std::string& place = {});
// A whole file's text; the error names the line, and so do the refusals of
// apply_plotter_settings ("line 4: resolution = 7: ...").
bool parse_plotter_settings(const std::string& text, PlotterSettings& settings, std::string& error);

// Checks the settings against the definition's capabilities and puts them into
// its configuration; nothing changes when one does not fit. A refusal names
// the setting as it was given and the values the driver takes (for media
// sizes, where zplot info lists them).
bool apply_plotter_settings(const PlotterSettings& settings, ZT_Plotter_Definition& definition, std::string& error);

// The file text of the definition's current configuration.
std::string format_plotter_settings(const ZT_Plotter_Definition& definition);
// The name of a model row (0 LX2210, 1 LX2310, 2 LX2410); a row out of range
// is taken as the nearest.
const char* model_name(int row);

// File access: reading refuses anything but a regular file (never waiting on
// a FIFO or device) and files larger than the limit, with the reason alone
// (the caller names the file); writing goes through an OutputFile (the file
// written whole, with its owner, group, mode and links kept; a file the user
// may not write is refused) and keeps the lines of the file that is there:
// the settings of `text` go into it as merge_settings_text puts them.
bool read_settings_file(const std::string& path, std::string& text, std::string& error);
bool write_settings_file(const std::string& path, const std::string& text, std::string& error);
// The text that saves the settings of `text` over a file that holds `kept`:
// every line of `kept` stays as it is and where it is (comments, blank lines,
// settings `text` gives the same value), a setting `text` gives another value
// has only its value changed in its line, one `text` does not give is
// dropped, and those `text` adds come at the end, in its order. Over a file
// with nothing in it, `text` whole.
std::string merge_settings_text(const std::string& kept, const std::string& text);

// What a configuration file that does not exist is: an error (a file the
// user named to be read), or a new configuration that starts from the
// definition's defaults (a file that zplot config or configure will write).
enum class MissingConfiguration { Refused, New };
// The settings of the configuration file `path`, read and parsed. Only a
// file that does not exist can be taken as new; any other failure (no
// permission, not a regular file, too large, a bad line) is refused with its
// reason alone (the caller names the file).
bool read_plotter_settings(const std::string& path, PlotterSettings& settings, std::string& error,
                           MissingConfiguration missing = MissingConfiguration::Refused);
