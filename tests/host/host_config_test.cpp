// The host's plotter configuration file: how it is saved and read, and what
// it may hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plotter_config.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Folder : public ::testing::Test {
protected:
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename().string());
        return out;
    }
    const ScratchFolder folder_{"zr-host-"};
    const fs::path dir_ = folder_.path();
};

// A link planted where a predictable temporary name would be is not written
// through: the file is saved beside it under a name nobody could foresee.
TEST_F(Folder, SavingDoesNotWriteThroughAPlantedLink) {
    const fs::path file = dir_ / "plot.cfg", victim = dir_ / "victim";
    std::ofstream(victim) << "victim";
    for (const char* planted : {"plot.cfg.tmp", ".plot.cfg.tmp", "plot.cfg~"}) fs::create_symlink(victim, dir_ / planted);
    std::string error;
    ASSERT_TRUE(write_settings_file(file.string(), "copies = 2\n", error)) << error;
    EXPECT_EQ(read_file(file), "copies = 2\n");
    EXPECT_EQ(read_file(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(dir_ / "plot.cfg.tmp"));
    EXPECT_EQ(names(), (std::set<std::string>{".plot.cfg.tmp", "plot.cfg", "plot.cfg.tmp", "plot.cfg~", "victim"}))
        << "no temporary file is left";
}

// Saving replaces the file whole, keeps its permissions (a new file gets what
// the umask allows), and leaves nothing behind when it fails.
TEST_F(Folder, SavingReplacesTheFileAndKeepsItsPermissions) {
    const fs::path file = dir_ / "plot.cfg";
    mode_t old_mask = umask(027);
    std::string error;
    ASSERT_TRUE(write_settings_file(file.string(), "copies = 1\n", error)) << error;
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    chmod(file.c_str(), 0604);
    ASSERT_TRUE(write_settings_file(file.string(), "copies = 3\n", error)) << error;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(read_file(file), "copies = 3\n");
    umask(old_mask);

    // A folder in the file's place: the rename fails, nothing is left.
    fs::create_directories(dir_ / "taken");
    EXPECT_FALSE(write_settings_file((dir_ / "taken").string(), "copies = 1\n", error));
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_EQ(names(), (std::set<std::string>{"plot.cfg", "taken"}));
    EXPECT_FALSE(write_settings_file((dir_ / "missing" / "plot.cfg").string(), "", error));
}

// Saving keeps what the user wrote in the file: comments, blank lines and
// the order of the lines stay, and only the values that change are written
// into their lines; new settings come at the end.
TEST_F(Folder, SavingKeepsTheLinesOfTheFile) {
    const fs::path file = dir_ / "plot.cfg";
    std::ofstream(file) << "# the plotter by the window\n\nmodel = LX2310\n# two for the archive\ncopies = 2\n";
    std::string error;
    ASSERT_TRUE(write_settings_file(file.string(), "# zplot plotter configuration\nmodel = LX2310\ncopies = 3\n"
                                                   "custom.ColorMatch = 1\n", error))
        << error;
    EXPECT_EQ(read_file(file), "# the plotter by the window\n\nmodel = LX2310\n# two for the archive\ncopies = 3\n"
                               "custom.ColorMatch = 1\n");
    EXPECT_EQ(names(), (std::set<std::string>{"plot.cfg"}));
}

// How the settings to save go into the lines of the file: each line that
// holds a setting keeps its spacing and line end and takes the new value; a
// setting that is not saved any more goes; new settings follow the last line
// (a line end added when it had none), in the order given; an empty file
// takes the text whole, heading and all.
TEST(SettingsText, SavedSettingsGoIntoTheLinesOfTheFile) {
    struct Case {
        const char* name;
        std::string kept, text, saved;
    } cases[] = {
        {"a value changed among comments",
         "# mine\n\nmodel = LX2310\n# more\ncopies = 2\n# end\n", "# zplot\nmodel = LX2310\ncopies = 3\n",
         "# mine\n\nmodel = LX2310\n# more\ncopies = 3\n# end\n"},
        {"the spacing and line end of a changed line", "  copies\t=  2  \r\nresolution=1\r\n",
         "copies = 12\nresolution = 0\n", "  copies\t=  12  \r\nresolution=0\r\n"},
        {"a line whose value stays is not rewritten", "copies=2\n", "copies = 2\n", "copies=2\n"},
        {"new settings after a last line with no line end", "# mine\ncopies = 2",
         "model = LX2410\ncopies = 2\ncustom.ColorMatch = 3\n", "# mine\ncopies = 2\nmodel = LX2410\ncustom.ColorMatch = 3\n"},
        {"a setting no longer saved", "# a\nmedia_source = P1\ncopies = 1\n", "copies = 1\n", "# a\ncopies = 1\n"},
        {"an empty file", "\n\n", "# zplot plotter configuration\ncopies = 1\n",
         "# zplot plotter configuration\ncopies = 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(merge_settings_text(c.kept, c.text), c.saved);
    }
}

// Only a regular file is read; a FIFO (or a device, or a folder) in its place
// is refused at once instead of waiting for a writer.
TEST_F(Folder, OnlyARegularFileIsRead) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), dir_}) {
        SCOPED_TRACE(path);
        std::string text, error;
        auto result = std::async(std::launch::async, [&] { return read_settings_file(path.string(), text, error); });
        if (result.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
            ADD_FAILURE() << "reading waited on the FIFO";
            int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) close(w);
        }
        EXPECT_FALSE(result.get());
        EXPECT_EQ(error, "not a regular file");  // the caller names the file
    }
}

// Custom items are 32-bit ints in the driver: a wider value is refused where
// the file is read, naming its line.
TEST(SettingsText, CustomValuesFitIn32Bits) {
    struct Case {
        std::string value;
        bool ok;
    } cases[] = {{"2147483647", true},   {"-2147483648", true},         {"2147483648", false},
                 {"-2147483649", false}, {"99999999999999999999", false}, {"4294967297", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PlotterSettings settings;
        std::string error;
        bool ok = parse_plotter_settings("# plotter\ncopies = 1\ncustom.VrixID = " + c.value + "\n", settings, error);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            ASSERT_EQ(settings.custom.size(), 1u);
            EXPECT_EQ(settings.custom[0].second, std::stol(c.value));
        } else {
            EXPECT_EQ(error, "line 3: custom.VrixID: not a whole number from -2147483648 to 2147483647");
        }
    }
}

// A definition with a few capabilities of each kind: two sizes, two sources,
// two resolution/colour entries (the second with one resolution, unequal
// across and down), and custom items with and without lists of values.
ZT_Smart_Pointer<ZT_Plotter_Definition> small_definition() {
    ZT_Media_Capabilities media;
    ZT_Media_Size a4(u"ISO_A4", u"ISO_A4"), a3(u"ISO_A3", u"ISO_A3");
    media.add_size(&a4);
    media.add_size(&a3);
    media.add_source(u"P0", u"Roll 1");
    media.add_source(u"P2", u"Manual sheet");
    ZT_ResColorMem colour, mono;
    colour.set_name(u"Colour");
    colour.add_resolution({300, 300});
    colour.add_resolution({600, 600});
    mono.set_name(u"Mono");
    mono.add_resolution({360, 720});
    ZT_ResColorMem_Capabilities rcm;
    rcm.add_entry(&colour);
    rcm.add_entry(&mono);
    ZT_Custom_Capabilities custom;
    const std::pair<const char16_t*, std::vector<long>> items[] = {{u"Device_ID", {0, 1, 2}},
                                                                   {u"ColorMatch", {3, 2, 1, 0}},
                                                                   {u"VrixPrintMethod", {0, 1, 2, 4}},
                                                                   {u"HeadAdjust", {0, 1}},
                                                                   {u"SaftyLead", {7, 1, 2, 3, 8}},
                                                                   {u"Paper_Kind", {}}};
    for (const auto& [name, values] : items) {
        ZT_Custom_Capability item(name);
        item.set_values(values);
        custom.add_capability(&item);
    }
    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps(new ZT_Std_Plotter_Capabilities);
    caps->set_media_capabilities(&media);
    caps->set_res_color_mem_capabilities(&rcm);
    caps->set_custom_capabilities(&custom);
    ZT_Smart_Pointer<ZT_Plotter_Definition> d(new ZT_Std_Plotter_Definition(ZT_Smart_Pointer<ZT_Error_Handler>()));
    d->set_plotter_capabilities(caps.get());
    d->set_plotter_configuration(ZT_Smart_Pointer<ZT_Plotter_Configuration>(new ZT_Std_Plotter_Configuration).get());
    return d;
}

// A value the driver refuses is named as it was given (the file's line, or
// --set) with the values the driver takes: runs of three or more values as a
// range, a resolution with its entry, media sizes by their count.
TEST(SettingsRefused, NameTheLineAndTheValuesTaken) {
    struct Case {
        const char* text;
        bool on_command_line;  // given as --set, else a file's text
        const char* error;
    } cases[] = {
        {"copies = 2\n media_size = A4 \n", false,
         "line 2: media_size = A4: the driver offers no size \"A4\" (zplot info PLUGIN lists the 2 sizes it offers)"},
        {"media_source = P1", false, "line 1: media_source = P1: the driver offers the sources P0 (Roll 1), P2 (Manual sheet)"},
        {"res_color_mem = 2", false,
         "line 1: res_color_mem = 2: the driver offers res_color_mem 0 (Colour), 1 (Mono)"},
        {"resolution = 2", false,
         "line 1: resolution = 2: the driver offers resolution 0 (300 dpi), 1 (600 dpi) with res_color_mem 0 (Colour)"},
        {"# mono\nres_color_mem=1\nresolution = 1\n", false,
         "line 3: resolution = 1: the driver offers resolution 0 (360 x 720 dpi) with res_color_mem 1 (Mono)"},
        {"resolution=2", true,
         "--set resolution=2: the driver offers resolution 0 (300 dpi), 1 (600 dpi) with res_color_mem 0 (Colour)"},
        {"custom.Paper_Kind = 77\ncustom.ColorMatch = 99", false,
         "line 2: custom.ColorMatch = 99: 99 is not a value the driver takes (it takes 0 to 3)"},
        {"custom.VrixPrintMethod=3", true,
         "--set custom.VrixPrintMethod=3: 3 is not a value the driver takes (it takes 0 to 2, 4)"},
        {"custom.HeadAdjust = 2", false, "line 1: custom.HeadAdjust = 2: 2 is not a value the driver takes (it takes 0, 1)"},
        {"custom.SaftyLead = 0", false,
         "line 1: custom.SaftyLead = 0: 0 is not a value the driver takes (it takes 1 to 3, 7, 8)"},
        {"\n\ncustom.Nope = 1", false,
         "line 3: custom.Nope = 1: the driver has no such item (zplot info PLUGIN lists its items, as custom.NAME = VALUE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlotterSettings settings;
        std::string error;
        ASSERT_TRUE(c.on_command_line ? parse_setting_line(c.text, settings, error, "--set ")
                                      : parse_plotter_settings(c.text, settings, error))
            << error;
        ZT_Smart_Pointer<ZT_Plotter_Definition> definition = small_definition();
        EXPECT_FALSE(apply_plotter_settings(settings, *definition, error));
        EXPECT_EQ(error, c.error);
    }
    // Settings that fit are taken.
    PlotterSettings settings;
    std::string error;
    ASSERT_TRUE(parse_plotter_settings("media_size = ISO_A3\nres_color_mem = 1\nresolution = 0\ncustom.SaftyLead = 7\n"
                                       "custom.Paper_Kind = -5\n",
                                       settings, error));
    EXPECT_TRUE(apply_plotter_settings(settings, *small_definition(), error)) << error;
}

}  // namespace
