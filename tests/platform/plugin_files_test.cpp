// Files as a plug-in opens them. This program is linked as a plug-in is, on
// the platform's C runtime, so the driver's own fopen calls (here those of the
// packet-file builder) reach the stand-in: narrow paths are text in the ANSI
// code page, files in the private temporary directory are never opened through
// a link, and only regular files are opened at all.
#include <windows.h>
#include <zprop10.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "job_decoder.h"
#include "job_fixtures.h"
#include "packet_file.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A narrow text in the ANSI code page, as the driver converts its paths.
std::string ansi(const std::u16string& wide) {
    int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, s.data(), n, nullptr, nullptr);
    s.resize(size_t(n - 1));
    return s;
}

// A temporary folder set as $TMPDIR, with the user's private directory in it.
class PrivateTemp : public ::testing::Test {
protected:
    void SetUp() override { use_tmpdir(base_); }
    void TearDown() override { ZR_SetAnsiCodePage(0); }
    // Points $TMPDIR at the folder and answers the private directory inside it
    // as the driver gets it (wide), or empty when GetTempPathW fails.
    std::u16string use_tmpdir(const fs::path& folder) {
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
        WCHAR buffer[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, buffer);
        return n > 0 && n < MAX_PATH ? std::u16string(buffer, n) : std::u16string();
    }
    fs::path private_dir() const { return base_ / ("zr-" + std::to_string(getuid())); }

    const ScratchFolder folder_{"zr-files-"};
    const fs::path base_ = folder_.path();
    const ScopedTmpdir tmpdir_{base_};
};

// Runs an open that must answer at once; one that waits on a FIFO is freed by
// opening the FIFO's other end, and the test fails.
template <class Open>
auto without_waiting(const fs::path& fifo, Open open) {
    auto result = std::async(std::launch::async, open);
    if (result.wait_for(std::chrono::seconds(3)) == std::future_status::timeout) {
        ADD_FAILURE() << "the open waited on the FIFO " << fifo;
        for (int i = 0; i < 50 && result.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout; ++i) {
            int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (r >= 0) close(r);
            if (w >= 0) close(w);
        }
    }
    return result.get();
}

// The packet file of a small job: stream and packet file by narrow path.
int build_packet_file(const std::string& stream, const std::string& packet) {
    QMTXLib_SetClock(jobtest::fixed_clock);
    QMTXLib_Attr attr = jobtest::device_record();
    return MakePacketFile(&attr, stream.c_str(), packet.c_str());
}

// A temporary directory with letters outside ASCII works for the narrow
// paths of the command stream and the packet file whenever the ANSI code page
// holds them, as on the platform; the files land under their real names.
TEST_F(PrivateTemp, NarrowPathsInTheAnsiCodePageReachTheFileSystemsNames) {
    struct Case {
        UINT code_page;
        std::string folder;  // UTF-8
        bool reachable;      // false: the code page lacks a letter, as on the platform
    } cases[] = {
        {1252, "t\xC3\xBC", true},                     // tü
        {1252, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", true},  // été €
        {949, "\xED\x95\x9C\xEA\xB8\x80", true},         // Hangul
        {936, "\xE4\xB8\xAD\xE6\x96\x87", true},         // Chinese
        {1252, "\xE4\xB8\xAD", false},                   // Chinese under 1252
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ZR_SetAnsiCodePage(c.code_page);
        fs::path folder = base_ / fs::u8path(c.folder);
        std::u16string temp = use_tmpdir(folder);
        ASSERT_FALSE(temp.empty());
        std::string narrow_dir = ansi(temp);
        std::string stream = narrow_dir + "Zypr.dat", packet = narrow_dir + "QMTX.dat";
        fs::path real_dir = folder / ("zr-" + std::to_string(getuid()));

        FILE* f = std::fopen(stream.c_str(), "wb");
        ASSERT_EQ(f != nullptr, c.reachable) << std::strerror(errno);
        if (!f) {
            EXPECT_NE(build_packet_file(stream, packet), 0);
            EXPECT_TRUE(fs::is_empty(real_dir));
            continue;
        }
        std::fputs("\x1b" "E commands", f);
        std::fclose(f);
        EXPECT_EQ(read_file(real_dir / "Zypr.dat"), "\x1b" "E commands");
        ASSERT_EQ(build_packet_file(stream, packet), 0);
        zr::DecodedJob job;
        std::string error;
        ASSERT_TRUE(zr::read_job_packet_file((real_dir / "QMTX.dat").string(), job, error)) << error;
        EXPECT_EQ(std::string(job.commandStream.begin(), job.commandStream.end()), "\x1b" "E commands");
        fs::remove(real_dir / "Zypr.dat");
        fs::remove(real_dir / "QMTX.dat");
    }
}

// Every open of a file in the private directory refuses a symbolic link at
// the file's name, for reading as for writing, whatever the spelling of the
// folder; outside it a link is followed as usual.
TEST_F(PrivateTemp, NoOpenInThePrivateDirectoryFollowsALink) {
    ASSERT_FALSE(use_tmpdir(base_).empty());
    fs::path victim = base_ / "victim";
    write_file(victim, "victim");
    fs::path link = private_dir() / "QMTX.dat";
    fs::create_symlink(victim, link);
    const std::string spellings[] = {link.string(), (private_dir() / "." / "QMTX.dat").string(),
                                     base_.string() + "//zr-" + std::to_string(getuid()) + "/QMTX.dat"};
    const char* modes[] = {"rb", "r", "r+b", "wb", "wb+", "w", "ab", "a+"};
    for (const auto& path : spellings) {
        for (const char* mode : modes) {
            SCOPED_TRACE(path + " " + mode);
            errno = 0;
            FILE* f = std::fopen(path.c_str(), mode);
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, ELOOP);
            if (f) std::fclose(f);
            std::u16string wide_mode(mode, mode + std::strlen(mode));
            f = _wfopen(ZR_FromUtf8(path).c_str(), wide_mode.c_str());
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
        }
    }
    EXPECT_EQ(read_file(victim), "victim");

    // The packet-file builder's opens: its packet file, and its command stream.
    fs::path stream = private_dir() / "Zypr.dat";
    write_file(stream, "commands");
    EXPECT_NE(build_packet_file(stream.string(), link.string()), 0);
    EXPECT_EQ(read_file(victim), "victim");
    fs::path stream_link = private_dir() / "Zypr2.dat";
    fs::create_symlink(stream, stream_link);
    EXPECT_NE(build_packet_file(stream_link.string(), (private_dir() / "QMTX2.dat").string()), 0);
    EXPECT_EQ(build_packet_file(stream.string(), (private_dir() / "QMTX2.dat").string()), 0);

    // Elsewhere a link is followed.
    fs::create_symlink(victim, base_ / "elsewhere");
    FILE* f = std::fopen((base_ / "elsewhere").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

// Files made in the private directory are the user's alone.
TEST_F(PrivateTemp, FilesMadeInThePrivateDirectoryHaveMode0600) {
    ASSERT_FALSE(use_tmpdir(base_).empty());
    mode_t old_mask = umask(022);
    struct Case {
        fs::path path;
        mode_t mode;
    } cases[] = {{private_dir() / "Zypr.dat", 0600}, {base_ / "other.dat", 0644}};
    for (const auto& c : cases) {
        FILE* f = std::fopen(c.path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        struct stat st;
        ASSERT_EQ(stat(c.path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.mode) << c.path;
    }
    umask(old_mask);
}

// Opening a file of the private directory for writing gives an empty file
// whatever was there: a small one is cut in place, a large one (a job's
// command stream) is replaced by a new file and given back to the system
// (on the platform's helper thread, or with a bound of one thread here), so
// that a reader that still has it reads it whole. Nothing else is left in
// the folder.
TEST_F(PrivateTemp, AReplacedFileIsEmptyAndItsReaderKeepsItsBytes) {
    ASSERT_FALSE(use_tmpdir(base_).empty());
    struct Case {
        const char* name;
        size_t old_size;
        bool replaced;
        int thread_limit;
    } cases[] = {{"Zypr.dat", 1000, false, 0}, {"QMTX.dat", size_t(64) << 20, true, 0},
                 {"QMTX.dat", size_t(64) << 20, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.thread_limit));
        ZR_SetThreadLimit(c.thread_limit);
        const fs::path path = private_dir() / c.name;
        std::string old_bytes(c.old_size, 'o');
        old_bytes[c.old_size - 1] = 'z';
        write_file(path, old_bytes);
        FILE* reader = std::fopen(path.c_str(), "rb");
        ASSERT_NE(reader, nullptr);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("new", f);
        std::fclose(f);
        EXPECT_EQ(read_file(path), "new");
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        if (c.replaced) { EXPECT_EQ(st.st_mode & 0777, 0600u); }  // a new file, the user's alone
        // What the reader still reads: the old bytes, or the new file.
        ASSERT_EQ(std::fseek(reader, long(c.old_size) - 1, SEEK_SET), 0);
        EXPECT_EQ(std::fgetc(reader), c.replaced ? 'z' : EOF);
        std::fclose(reader);
    }
    ZR_SetThreadLimit(0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(private_dir())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"QMTX.dat", "Zypr.dat"}));
}

// A FIFO, a device or a folder in place of a file is refused at once, by
// every way of opening; nothing waits for a writer.
TEST_F(PrivateTemp, OnlyRegularFilesAreOpened) {
    fs::path fifo = base_ / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::path folder = base_ / "folder";
    fs::create_directories(folder);
    struct Case {
        fs::path path;
        int error;
    } cases[] = {{fifo, EINVAL}, {"/dev/null", EINVAL}, {folder, EISDIR}};
    for (const auto& c : cases) {
        for (const char* mode : {"rb", "wb", "ab", "r+b"}) {
            SCOPED_TRACE(c.path.string() + " " + mode);
            int error = 0;
            FILE* f = without_waiting(fifo, [&] {
                FILE* opened = std::fopen(c.path.c_str(), mode);
                error = errno;
                return opened;
            });
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
            else if (c.path != folder || mode[0] == 'r') { EXPECT_EQ(error, c.error); }
            f = without_waiting(fifo, [&] { return ZR_OpenFile(c.path.c_str(), mode); });
            EXPECT_EQ(f, nullptr);
            if (f) std::fclose(f);
        }
        // The property-file reader says what is wrong.
        std::u16string message = without_waiting(fifo, [&] {
            PM_Object pm;
            try {
                pm.load(ZR_FromUtf8(c.path.string()).c_str(), PM_Object::FILE_TYPE_DRC, u"\\");
            } catch (ZT_Exception* e) {
                std::u16string text = e->message().str();
                delete e;
                return text;
            }
            return std::u16string();
        });
        EXPECT_NE(message.find(u"not a regular file"), std::u16string::npos) << ZR_ToUtf8(message);
    }
}

// The C runtime's modes, and what each does to an existing file.
TEST_F(PrivateTemp, ModesOfTheRuntime) {
    fs::path file = base_ / "f.txt";
    struct Case {
        const char* mode;
        bool opens;
        std::string after;  // the file's text after writing "X" (or nothing)
    } cases[] = {
        {"r", true, "old"},  {"rb", true, "old"},      {"r+", true, "Xld"},    {"rb+", true, "Xld"},
        {"w", true, "X"},    {"wb+", true, "X"},       {"a", true, "oldX"},    {"ab+", true, "oldX"},
        {"wx", false, "old"}, {"q", false, "old"},     {"", false, "old"},     {"rz", false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        write_file(file, "old");
        FILE* f = std::fopen(file.c_str(), c.mode);
        ASSERT_EQ(f != nullptr, c.opens);
        if (f) {
            if (c.mode[0] != 'r' || std::strchr(c.mode, '+')) std::fputc('X', f);
            std::fclose(f);
        }
        EXPECT_EQ(read_file(file), c.after);
    }
    FILE* f = std::fopen((base_ / "new.txt").c_str(), "wx");
    ASSERT_NE(f, nullptr) << "exclusive creation of a new file";
    std::fclose(f);
    EXPECT_EQ(std::fopen((base_ / "missing").c_str(), "rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
