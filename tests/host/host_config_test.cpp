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

}  // namespace
