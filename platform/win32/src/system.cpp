// System facilities with one seam each: message boxes, system version,
// printer-driver directory, computer name, temporary directory, last error.
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "internal.h"

namespace {

thread_local DWORD g_last_error = 0;

ZR_MessageSink g_sink = nullptr;
void* g_sink_context = nullptr;

bool g_version_set = false;
bool g_version_fails = false;
DWORD g_platform = VER_PLATFORM_WIN32_WINDOWS, g_major = 0, g_minor = 0;

std::u16string g_driver_dir;
bool g_driver_dir_set = false;
std::u16string g_computer_name;
bool g_computer_name_set = false;

int stderr_sink(void*, LPCWSTR text, LPCWSTR caption, UINT) {
    std::string c = caption ? ZR_ToUtf8(caption) : std::string();
    std::string t = text ? ZR_ToUtf8(text) : std::string();
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    return IDOK;
}

// Copies a wide text with its terminator when it fits; Windows' answer for
// the "size in characters" functions otherwise (the size needed).
DWORD copy_out(const std::u16string& s, LPWSTR buffer, DWORD size) {
    if (!buffer || s.size() + 1 > size) return DWORD(s.size() + 1);
    std::memcpy(buffer, s.data(), s.size() * sizeof(WCHAR));
    buffer[s.size()] = 0;
    return DWORD(s.size());
}

}  // namespace

std::string ZR_ProgramDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    return p.substr(0, p.rfind('/'));
}

DWORD GetLastError() { return g_last_error; }
void SetLastError(DWORD code) { g_last_error = code; }

void ZR_SetMessageSink(ZR_MessageSink sink, void* context) {
    g_sink = sink;
    g_sink_context = context;
}

namespace {
thread_local HWND g_box_owner = nullptr;
}

HWND ZR_MessageBoxOwner() { return g_box_owner; }

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    struct Owner {
        HWND before = g_box_owner;
        ~Owner() { g_box_owner = before; }
    } kept;
    g_box_owner = owner;
    if (g_sink) return g_sink(g_sink_context, text, caption, type);
    return stderr_sink(nullptr, text, caption, type);
}

void ZR_SetSystemVersion(DWORD platform_id, DWORD major, DWORD minor) {
    g_version_set = true;
    g_platform = platform_id;
    g_major = major;
    g_minor = minor;
}
void ZR_ResetSystemVersion() {
    g_version_set = false;
    g_version_fails = false;
}
void ZR_SetSystemVersionFails(bool fails) { g_version_fails = fails; }

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW) || g_version_fails) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    DWORD platform = g_platform, major = g_major, minor = g_minor;
    if (!g_version_set) {
        // A Linux system is not NT; report the kernel's version numbers.
        platform = VER_PLATFORM_WIN32_WINDOWS;
        major = minor = 0;
        struct utsname u;
        if (uname(&u) == 0) {
            unsigned ma = 0, mi = 0;
            if (std::sscanf(u.release, "%u.%u", &ma, &mi) >= 1) {
                major = ma;
                minor = mi;
            }
        }
    }
    info->dwMajorVersion = major;
    info->dwMinorVersion = minor;
    info->dwBuildNumber = 0;
    info->dwPlatformId = platform;
    info->szCSDVersion[0] = 0;
    return TRUE;
}

void ZR_SetPrinterDriverDirectory(LPCWSTR directory) {
    g_driver_dir_set = directory != nullptr;
    g_driver_dir = directory ? std::u16string(directory) : std::u16string();
}

BOOL GetPrinterDriverDirectoryW(LPWSTR, LPWSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    if (level != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string dir;
    if (g_driver_dir_set) {
        dir = g_driver_dir;
    } else if (const char* env = std::getenv("ZR_PRINTER_DRIVER_DIR"); env && *env) {
        dir = ZR_FromUtf8(env);
    } else {
        std::string p = ZR_ProgramDir();
        dir = ZR_FromUtf8(p.substr(0, p.rfind('/')) + "/drivers");
    }
    DWORD bytes = DWORD((dir.size() + 1) * sizeof(WCHAR));
    if (needed) *needed = bytes;
    if (!buffer || size < bytes) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, dir.c_str(), bytes);
    return TRUE;
}

void ZR_SetComputerName(LPCWSTR name) {
    g_computer_name_set = name != nullptr;
    g_computer_name = name ? std::u16string(name) : std::u16string();
}

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name = g_computer_name;
    if (!g_computer_name_set) {
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "LOCALHOST");
        name = ZR_FromUtf8(host);
    }
    if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
    if (!buffer || *size < name.size() + 1) {
        *size = DWORD(name.size() + 1);
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    *size = DWORD(name.size());
    return TRUE;
}

// The user's private temporary directory: $TMPDIR (or /tmp) followed by
// "zr-<uid>", mode 0700, owned by the user and not a symbolic link.
std::string ZR_PrivateTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string dir = (base && *base) ? base : "/tmp";
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    return dir + "/zr-" + std::to_string(getuid());
}

namespace {

thread_local ZR_TEMP_PATH_FAILURE g_temp_path_failure;

// GetTempPathW's failure: the private directory and why, kept for
// ZR_LastTempPathFailure.
DWORD temp_path_failed(const std::string& dir, std::string reason) {
    g_temp_path_failure = {dir, std::move(reason)};
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
}

std::string with_errno(const char* what, int error) { return std::string(what) + " (" + std::strerror(error) + ")"; }

}  // namespace

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    g_temp_path_failure = {};
    std::string dir = ZR_PrivateTempDir();
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return temp_path_failed(dir, with_errno("cannot be made", errno));
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return temp_path_failed(dir, with_errno("cannot be looked at", errno));
    if (S_ISLNK(st.st_mode)) return temp_path_failed(dir, "is a symbolic link, not a folder");
    if (!S_ISDIR(st.st_mode)) return temp_path_failed(dir, "is not a folder");
    if (st.st_uid != getuid())
        return temp_path_failed(dir, "belongs to another user (user id " + std::to_string(st.st_uid) + ")");
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return temp_path_failed(dir, with_errno("cannot be made private (mode 0700)", errno));
    return copy_out(ZR_FromUtf8(dir + "/"), buffer, size);
}

ZR_TEMP_PATH_FAILURE ZR_LastTempPathFailure() { return g_temp_path_failure; }
