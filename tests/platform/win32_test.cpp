#include <windows.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scratch_folder.h"

namespace {

std::string bin_dir() {
    const char* b = std::getenv("ZR_BINARY_DIR");
    return std::string(b ? b : ".") + "/bin";
}

std::string narrow(UINT cp, const std::u16string& w, BOOL* used = nullptr) {
    int n = WideCharToMultiByte(cp, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    EXPECT_EQ(n, WideCharToMultiByte(cp, 0, w.c_str(), int(w.size()), s.data(), n, nullptr, used));
    return s;
}

std::u16string wide(UINT cp, const std::string& s) {
    int n = MultiByteToWideChar(cp, 0, s.data(), int(s.size()), nullptr, 0);
    std::u16string w(size_t(n), u'\0');
    EXPECT_EQ(n, MultiByteToWideChar(cp, 0, s.data(), int(s.size()), w.data(), n));
    return w;
}

struct CodePageCase {
    UINT cp;
    std::u16string text;
    std::string bytes;
};

TEST(CodePages, RoundTripEachEditionCodePage) {
    const CodePageCase cases[] = {
        {1252, u"Caf\u00e9 \u20ac 30sec.", "Caf\xe9 \x80 30sec."},
        {1252, u"Gr\u00f6\u00dfe \u00c4", "Gr\xf6\xdf" "e \xc4"},
        {949, u"\ud55c\uad6d\uc5b4 A4", "\xc7\xd1\xb1\xb9\xbe\xee A4"},
        {936, u"\u4e2d\u6587 A4", "\xd6\xd0\xce\xc4 A4"},
        {65001, u"\u00e9\u4e2d", "\xc3\xa9\xe4\xb8\xad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        BOOL used = TRUE;
        EXPECT_EQ(narrow(c.cp, c.text, &used), c.bytes);
        EXPECT_FALSE(used);
        EXPECT_EQ(wide(c.cp, c.bytes), c.text);
    }
}

TEST(CodePages, MissingCharacterBecomesDefault) {
    BOOL used = FALSE;
    EXPECT_EQ(narrow(1252, u"a\u0416b", &used), "a?b");  // Cyrillic is not in 1252
    EXPECT_TRUE(used);
    char out[8] = {};
    ASSERT_EQ(3, WideCharToMultiByte(1252, 0, u"x\u4e2d", -1, out, sizeof out, "#", &used));
    EXPECT_STREQ(out, "x#");
    // The five undefined bytes of 1252 keep their value.
    EXPECT_EQ(wide(1252, "\x81\x9d"), u"\u0081\u009d");
    EXPECT_EQ(narrow(1252, u"\u0081"), "\x81");
}

TEST(CodePages, AnsiCodePageAndBufferRules) {
    ZR_SetAnsiCodePage(949);
    EXPECT_EQ(GetACP(), 949u);
    EXPECT_EQ(narrow(CP_ACP, u"\ud55c"), "\xc7\xd1");
    ZR_SetAnsiCodePage(0);
    EXPECT_EQ(GetACP(), 1252u);
    // -1 counts the terminator; a short buffer fails with the error set.
    EXPECT_EQ(4, WideCharToMultiByte(1252, 0, u"abc", -1, nullptr, 0, nullptr, nullptr));
    char small[2];
    EXPECT_EQ(0, WideCharToMultiByte(1252, 0, u"abc", -1, small, 2, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    WCHAR w[2];
    EXPECT_EQ(0, MultiByteToWideChar(1252, 0, "abc", -1, w, 2));
    EXPECT_EQ(0, MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, "\xd6", 1, w, 2));
}

TEST(Paths, SplitPath) {
    struct Case {
        std::u16string path, drive, dir, fname, ext;
    } cases[] = {
        {u"C:\\Drivers\\tvpde10_10.zdi", u"C:", u"\\Drivers\\", u"tvpde10_10", u".zdi"},
        {u"/opt/zr/bin/tvpde10_10.zdi", u"", u"/opt/zr/bin/", u"tvpde10_10", u".zdi"},
        {u"C:\\a.b\\driver", u"C:", u"\\a.b\\", u"driver", u""},
        {u"name.tar.gz", u"", u"", u"name.tar", u".gz"},
    };
    for (const auto& c : cases) {
        WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _wsplitpath(c.path.c_str(), drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(fname), c.fname);
        EXPECT_EQ(std::u16string(ext), c.ext);
    }
    // A directory longer than its buffer is cut, never overrun.
    std::u16string long_dir = u"/" + std::u16string(400, u'd') + u"/f.x";
    WCHAR dir[_MAX_DIR];
    _wsplitpath(long_dir.c_str(), nullptr, dir, nullptr, nullptr);
    EXPECT_EQ(lstrlenW(dir), _MAX_DIR - 1);
}

class Modules : public ::testing::Test {
protected:
    std::u16string module_path() { return ZR_FromUtf8(bin_dir() + "/zrtestmod.dll"); }
};

TEST_F(Modules, LoadStringsAndUnload) {
    HMODULE m = LoadLibraryW(module_path().c_str());
    ASSERT_NE(m, nullptr);
    WCHAR buf[16];
    EXPECT_EQ(5, LoadStringW(m, 1, buf, 16));
    EXPECT_EQ(std::u16string(buf), u"Hello");
    EXPECT_EQ(4, LoadStringW(m, 7, buf, 5));  // cut to the buffer, terminated
    EXPECT_EQ(std::u16string(buf), u"0123");
    EXPECT_EQ(0, LoadStringW(m, 99, buf, 16));
    EXPECT_EQ(buf[0], 0);
    const WCHAR* direct = nullptr;
    EXPECT_EQ(10, LoadStringW(m, 7, reinterpret_cast<LPWSTR>(&direct), 0));
    EXPECT_EQ(std::u16string(direct, 10), u"0123456789");

    auto attached = reinterpret_cast<int (*)()>(GetProcAddress(m, "test_module_attached"));
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached(), 1);
    HMODULE again = LoadLibraryW(module_path().c_str());
    EXPECT_EQ(again, m);
    EXPECT_EQ(attached(), 1);  // the entry runs once per process attach
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(attached(), 1);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(Modules, EntryRefusalFailsTheLoad) {
    setenv("ZR_TEST_MODULE_REFUSE", "1", 1);
    EXPECT_EQ(LoadLibraryW(module_path().c_str()), nullptr);
    unsetenv("ZR_TEST_MODULE_REFUSE");
    EXPECT_EQ(LoadLibraryW(u"/nonexistent/zrtestmod.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(Modules, ModuleFileNameAndTruncation) {
    HMODULE m = LoadLibraryW(module_path().c_str());
    ASSERT_NE(m, nullptr);
    WCHAR full[MAX_PATH];
    DWORD n = GetModuleFileNameW(m, full, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::u16string(full).substr(n - 14), u"/zrtestmod.dll");
    // A buffer one short of the terminator: cut, terminated, the size answered.
    std::u16string cut(n, u'\0');
    EXPECT_EQ(GetModuleFileNameW(m, cut.data(), n), n);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(cut[n - 1], 0);
    FreeLibrary(m);
}

TEST_F(Modules, VersionInformation) {
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeW(module_path().c_str(), &handle);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(handle, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(module_path().c_str(), 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(static_cast<DWORD*>(value)[0], 0x04B00409u);
    ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
    EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x000A0001u);
    EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo\\x", &value, &length));
    EXPECT_EQ(GetFileVersionInfoSizeW(u"/nonexistent.dll", nullptr), 0u);
}

TEST(System, VersionSeam) {
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_WINDOWS));  // Linux is not NT
    ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    ASSERT_TRUE(GetVersionExW(&v));
    EXPECT_EQ(v.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(v.dwMajorVersion, 5u);
    ZR_SetSystemVersionFails(true);
    EXPECT_FALSE(GetVersionExW(&v));
    ZR_ResetSystemVersion();
    v.dwOSVersionInfoSize = 4;
    EXPECT_FALSE(GetVersionExW(&v));
}

TEST(System, ComputerName) {
    ZR_SetComputerName(u"PLOTHOST-WITH-A-LONG-NAME");
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = 4;
    EXPECT_FALSE(GetComputerNameW(name, &size));
    EXPECT_EQ(size, 16u);
    size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(name, &size));
    EXPECT_EQ(std::u16string(name), u"PLOTHOST-WITH-A");
    EXPECT_EQ(size, 15u);
    ZR_SetComputerName(nullptr);
    size = MAX_COMPUTERNAME_LENGTH + 1;
    EXPECT_TRUE(GetComputerNameW(name, &size));
}

TEST(System, PrinterDriverDirectorySeam) {
    ZR_SetPrinterDriverDirectory(u"/srv/drivers");
    WCHAR buf[130];
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buf), sizeof buf, &needed));
    EXPECT_EQ(std::u16string(buf), u"/srv/drivers");
    EXPECT_EQ(needed, 26u);
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buf), 10, &needed));
    ZR_SetPrinterDriverDirectory(nullptr);
}

// The platform's helpers run what they are given beside the caller, no more
// of them at once than one fewer than the job's thread bound (four at most,
// also without a bound); one helper runs the tasks in the order given; a
// task is waited for by its own ticket; with a bound of one thread nothing
// is taken, and the caller does the work. The rows go
// from more helpers to fewer: threads started for a higher bound stay, and
// must keep to the lower one.
TEST(System, HelpersKeepToTheThreadBound) {
    struct Case {
        int bound, at_once;
    };
    for (const Case c : {Case{0, 4}, Case{9, 4}, Case{3, 2}, Case{2, 1}}) {
        SCOPED_TRACE("bound " + std::to_string(c.bound));
        ZR_SetThreadLimit(c.bound);
        std::mutex m;
        std::condition_variable changed;
        int running = 0, most = 0;
        std::vector<int> started;
        std::vector<std::thread::id> ran_on;
        std::promise<void> opened;
        std::shared_future<void> gate = opened.get_future().share();
        std::vector<uint64_t> tickets(8);
        for (int i = 0; i < 8; ++i) {
            ASSERT_TRUE(ZR_GiveToHelper(
                [&, i, gate] {
                    {
                        std::lock_guard<std::mutex> lock(m);
                        started.push_back(i);
                        ran_on.push_back(std::this_thread::get_id());
                        most = std::max(most, ++running);
                    }
                    changed.notify_all();
                    gate.wait();
                    std::lock_guard<std::mutex> lock(m);
                    --running;
                },
                tickets[size_t(i)]));
        }
        {
            std::unique_lock<std::mutex> lock(m);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return running == c.at_once; }));
        }
        // Given time, no further task starts while those run.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        {
            std::lock_guard<std::mutex> lock(m);
            EXPECT_EQ(started.size(), size_t(c.at_once));
        }
        opened.set_value();
        for (uint64_t t : tickets) ZR_WaitForHelper(t);
        EXPECT_EQ(started.size(), tickets.size());
        EXPECT_EQ(most, c.at_once);
        EXPECT_EQ(std::count(ran_on.begin(), ran_on.end(), std::this_thread::get_id()), 0);
        if (c.at_once == 1) {
            for (size_t k = 0; k < started.size(); ++k) EXPECT_EQ(started[k], int(k));
        }
    }

    // A task is waited for alone, while one given before it still runs.
    ZR_SetThreadLimit(0);
    std::promise<void> opened;
    std::shared_future<void> gate = opened.get_future().share();
    std::atomic<bool> held_done{false};
    uint64_t held = 0, after = 0;
    ASSERT_TRUE(ZR_GiveToHelper([gate, &held_done] { gate.wait(); held_done = true; }, held));
    ASSERT_TRUE(ZR_GiveToHelper([] {}, after));
    ZR_WaitForHelper(after);
    EXPECT_FALSE(held_done);
    opened.set_value();
    ZR_WaitForHelper(held);
    EXPECT_TRUE(held_done);

    bool ran = false;
    ZR_SetThreadLimit(1);
    EXPECT_FALSE(ZR_GiveToHelper([&] { ran = true; }, after));
    EXPECT_FALSE(ran);
    ZR_SetThreadLimit(0);
}

// $TMPDIR set to a folder of the test's own.
class TempPath : public ::testing::Test {
protected:
    const ScratchFolder folder_{"zr-tmp-test-"};
    const std::filesystem::path base_ = folder_.path();
    const ScopedTmpdir tmpdir_{base_};
};

TEST_F(TempPath, PrivateDirectoryIsMadeWithMode0700) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buf);
    ASSERT_GT(n, 0u);
    std::string dir = ZR_ToUtf8(buf);
    EXPECT_EQ(dir, base_.string() + "/zr-" + std::to_string(getuid()) + "/");
    struct stat st;
    ASSERT_EQ(0, lstat(dir.c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Too small a buffer answers the size needed.
    EXPECT_EQ(GetTempPathW(3, buf), n + 1);
}

// A private directory that cannot be had is refused, and the refusal names
// it with the reason; a call that succeeds forgets the last refusal.
TEST_F(TempPath, RefusedDirectoryIsNamedWithItsReason) {
    namespace fs = std::filesystem;
    const std::string own = "zr-" + std::to_string(getuid());
    struct Case {
        const char* what;
        fs::path tmpdir;
        std::function<bool(const fs::path& dir)> plant;  // false: the case cannot be made here
        std::string reason;
    } cases[] = {
        {"no $TMPDIR folder", base_ / "missing", [](const fs::path&) { return true; },
         "cannot be made (No such file or directory)"},
        {"$TMPDIR a file", base_ / "file",
         [](const fs::path& dir) {
             std::FILE* f = std::fopen(dir.parent_path().c_str(), "w");
             return f && std::fclose(f) == 0;
         },
         "cannot be made (Not a directory)"},
        {"a link to a folder", base_ / "link",
         [&](const fs::path& dir) {
             fs::create_directories(base_ / "elsewhere");
             fs::create_directories(dir.parent_path());
             fs::create_directory_symlink(base_ / "elsewhere", dir);
             return true;
         },
         "is a symbolic link, not a folder"},
        {"a file", base_ / "plain",
         [](const fs::path& dir) {
             fs::create_directories(dir.parent_path());
             std::FILE* f = std::fopen(dir.c_str(), "w");
             return f && std::fclose(f) == 0;
         },
         "is not a folder"},
        {"another user's folder", base_ / "other",
         [](const fs::path& dir) {
             fs::create_directories(dir);
             return chown(dir.c_str(), 65534, 65534) == 0;  // only as root
         },
         "belongs to another user (user id 65534)"},
    };
    WCHAR buf[MAX_PATH];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = c.tmpdir / own;
        if (!c.plant(dir)) continue;
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        EXPECT_EQ(GetTempPathW(MAX_PATH, buf), 0u);
        const ZR_TEMP_PATH_FAILURE failure = ZR_LastTempPathFailure();
        EXPECT_EQ(failure.path, dir.string());
        EXPECT_EQ(failure.reason, c.reason);
    }
    setenv("TMPDIR", base_.c_str(), 1);
    EXPECT_GT(GetTempPathW(MAX_PATH, buf), 0u);
    EXPECT_EQ(ZR_LastTempPathFailure().path, "");
    EXPECT_EQ(ZR_LastTempPathFailure().reason, "");
}

TEST_F(TempPath, PrivateFileDoesNotFollowALink) {
    std::filesystem::path target = base_ / "target";
    std::filesystem::path link = base_ / "link";
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(ZR_OpenPrivateFileForWrite(link.c_str(), true), nullptr);
    EXPECT_FALSE(std::filesystem::exists(target));
    FILE* f = ZR_OpenPrivateFileForWrite((base_ / "plain").c_str(), true);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
}

TEST_F(TempPath, PrivateReadTakesOnlyARegularFileAtItsName) {
    namespace fs = std::filesystem;
    const fs::path plain = base_ / "plain";
    {
        FILE* f = ZR_OpenPrivateFileForWrite(plain.c_str(), true);
        ASSERT_NE(f, nullptr);
        std::fputs("table", f);
        std::fclose(f);
    }
    FILE* f = ZR_OpenPrivateFileForRead(plain.c_str(), true);
    ASSERT_NE(f, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, f), 5u);
    EXPECT_STREQ(text, "table");
    std::fclose(f);
    // A link to it, a directory and a pipe are refused; the pipe without
    // waiting for a writer.
    fs::create_symlink(plain, base_ / "link");
    fs::create_directory(base_ / "dir");
    ASSERT_EQ(mkfifo((base_ / "pipe").c_str(), 0600), 0);
    for (const char* name : {"link", "dir", "pipe", "missing"})
        EXPECT_EQ(ZR_OpenPrivateFileForRead((base_ / name).c_str(), true), nullptr) << name;
}

TEST_F(TempPath, DirectorySearchFindsNamesAndPatterns) {
    namespace fs = std::filesystem;
    std::FILE* f = std::fopen((base_ / "csc1.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("12345", f);
    std::fclose(f);
    fs::create_symlink(base_ / "nowhere", base_ / "dangling.dat");
    fs::create_directory(base_ / "sub");
    const std::u16string dir = ZR_FromUtf8(base_.string());
    struct Case {
        const char16_t* name;
        bool found;
        const char16_t* entry;
        DWORD attributes;
    };
    const Case cases[] = {
        {u"/csc1.dat", true, u"csc1.dat", FILE_ATTRIBUTE_NORMAL},
        {u"\\csc1.dat", true, u"csc1.dat", FILE_ATTRIBUTE_NORMAL},  // host separator
        {u"/csc?.d*", true, u"csc1.dat", FILE_ATTRIBUTE_NORMAL},
        {u"/dangling.dat", true, u"dangling.dat", FILE_ATTRIBUTE_NORMAL},  // the link itself
        {u"/sub", true, u"sub", FILE_ATTRIBUTE_DIRECTORY},
        {u"/csc2.dat", false, u"", 0},
        {u"/*.tbl", false, u"", 0},
        {u"/", false, u"", 0},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAW data{};
        HANDLE h = FindFirstFileW((dir + c.name).c_str(), &data);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.found) << ZR_ToUtf8(c.name);
        if (h == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
            continue;
        }
        EXPECT_EQ(std::u16string(data.cFileName), c.entry);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_TRUE(FindClose(h));
    }
    WIN32_FIND_DATAW data{};
    FindClose(FindFirstFileW((dir + u"/csc1.dat").c_str(), &data));
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
}

}  // namespace
