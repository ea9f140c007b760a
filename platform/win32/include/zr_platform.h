// Stand-in specifics: the resource-table format that modules carry, the seams
// through which the host or a test sets the system facilities, and the
// conversions used at the edge (files, terminal).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// ---------------------------------------------------------------------------
// Resources. A module with resources exports one table under the C symbol
// ZR_RESOURCE_SYMBOL; entries are looked up by type and numeric id.
enum : WORD {
    ZR_RT_DIALOG = 5,
    ZR_RT_STRING = 6,
    ZR_RT_GROUP_ICON = 14,
    ZR_RT_VERSION = 16,
    ZR_RT_MANIFEST = 24,
};

struct ZR_RESOURCE {
    WORD type;
    WORD id;
    const void* data;
    DWORD size;  // bytes
};
struct ZR_RESOURCE_TABLE {
    DWORD count;
    const ZR_RESOURCE* entries;
};
#define ZR_RESOURCE_SYMBOL "zr_resource_table"

// ZR_RT_STRING: data is the UTF-16 text without terminator, size its bytes.
// ZR_RT_MANIFEST: data is UTF-8 text.
// ZR_RT_DIALOG: data points at a ZR_DIALOG_TEMPLATE (valid while the module is loaded).
struct ZR_DIALOG_ITEM {
    const char16_t* class_name;  // u"BUTTON", u"EDIT", u"STATIC", u"COMBOBOX", u"msctls_trackbar32", ...
    WORD id;
    const char16_t* text;        // may be empty; u"#131" names an icon resource
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;          // dialog units
};
struct ZR_DIALOG_TEMPLATE {
    const char16_t* caption;
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    const char16_t* font;
    WORD point_size;
    WORD item_count;
    const ZR_DIALOG_ITEM* items;
};
// ZR_RT_GROUP_ICON: data points at a ZR_ICON_GROUP.
struct ZR_ICON_IMAGE {
    WORD width, height;
    const uint32_t* argb;  // width x height pixels, rows top to bottom
};
struct ZR_ICON_GROUP {
    WORD count;
    const ZR_ICON_IMAGE* images;
};
// ZR_RT_VERSION: data is a flat ZR_VERSION_BLOCK (copied whole by GetFileVersionInfoW).
#define ZR_VERSION_MAGIC 0x5652535au
struct ZR_VERSION_BLOCK {
    DWORD magic;
    VS_FIXEDFILEINFO fixed;
    DWORD translation_count;   // at most 8
    DWORD translations[8];     // language in the low word, code page in the high word
};

// Why the last LoadLibraryW of the calling thread failed, where the error
// code does not say: the module's entry refused after GetModuleFileNameW had
// given it its own path cut to a buffer too small for it (path_length wide
// characters, the path cut to buffer_size - 1 of them). Zeros otherwise.
struct ZR_LOAD_FAILURE {
    DWORD path_length, buffer_size;
};
ZR_LOAD_FAILURE ZR_LastLoadFailure();

// The data of a resource of the module, or null (size in bytes when found).
const void* ZR_FindResource(HMODULE module, WORD type, WORD id, DWORD* size);
// The module that holds the given address (for a module to find its own handle).
HMODULE ZR_ModuleOfAddress(const void* address);

// ---------------------------------------------------------------------------
// Seams. Each has a sensible default; a null or zero argument restores it.

// Where message boxes go: the sink answers the button pressed (IDOK by default).
// Default: the caption and text on standard error, answer IDOK.
typedef int (*ZR_MessageSink)(void* context, LPCWSTR text, LPCWSTR caption, UINT type);
void ZR_SetMessageSink(ZR_MessageSink sink, void* context);
// The owner window given to the message box a sink is showing (null for none
// or outside a sink), for a sink that places its box over the owner.
HWND ZR_MessageBoxOwner();

// The system version reported by GetVersionExW. Default: not NT
// (VER_PLATFORM_WIN32_WINDOWS) with the kernel's major and minor version.
void ZR_SetSystemVersion(DWORD platform_id, DWORD major, DWORD minor);
void ZR_ResetSystemVersion();
// Makes GetVersionExW fail (for tests of its callers).
void ZR_SetSystemVersionFails(bool fails);

// The spooler's printer-driver directory. Default: $ZR_PRINTER_DRIVER_DIR, else
// the folder "drivers" beside the folder of the running program.
void ZR_SetPrinterDriverDirectory(LPCWSTR directory);

// The computer name. Default: the host name, cut to 15 characters.
void ZR_SetComputerName(LPCWSTR name);

// The user's temporary directory (GetTempPathW) is private: "zr-<uid>" under
// $TMPDIR (or /tmp), made with mode 0700, and refused unless it is a folder
// (not a symbolic link) of the user's. Why the last GetTempPathW of the
// calling thread failed: the directory's native path and the reason in words
// ("cannot be made (No such file or directory)", "is not a folder", ...);
// both empty after a call that succeeded.
struct ZR_TEMP_PATH_FAILURE {
    std::string path, reason;
};
ZR_TEMP_PATH_FAILURE ZR_LastTempPathFailure();

// The system's ANSI code page (CP_ACP, CP_THREAD_ACP). Default 1252.
void ZR_SetAnsiCodePage(UINT code_page);

// The most threads the host's job may keep busy (zplot's --threads), which
// the platform keeps to. Default: no bound. What the platform does beside
// its caller (fresh memory touched ahead of an image's writes, a replaced
// large file given back to the file system) goes to helper threads of its
// own: one fewer than the bound, four at most, each started when a task
// finds none free and kept until the library is unloaded; with a bound of
// one thread, the caller does that work itself, or goes without it.
void ZR_SetThreadLimit(int threads);

// Hands `task` to the platform's helper threads, which take the tasks in
// the order given, several at once where there are several threads;
// `ticket` then names the task for ZR_WaitForHelper. False, the task dropped
// unrun, where the bound allows no helper or none can be had.
bool ZR_GiveToHelper(std::function<void()> task, uint64_t& ticket);
// Returns once the task of `ticket` has run.
void ZR_WaitForHelper(uint64_t ticket);

// ---------------------------------------------------------------------------
// Files. Every file the driver opens, and every file the stand-in reads for
// it, is opened in one place, with the C runtime's modes ("r", "wb+", ...);
// where the plotter I/O writes a job is the host's choice, not this:
// - only a regular file is opened: a folder (errno EISDIR), a FIFO or a device
//   (errno EINVAL) is refused at once, never waited on;
// - a file in the user's private temporary directory (GetTempPathW) is never
//   opened through a symbolic link at its name (errno ELOOP), for reading or
//   writing, and is created with mode 0600; one of 64 MiB or more opened for
//   writing from its start is replaced by a new file, the old one given back
//   to the system by the platform's helpers (freeing gigabytes takes
//   the file system a while, and the job that replaces it need not wait);
// - the descriptor is closed on exec.
FILE* ZR_OpenFile(const char* native_path, const char* mode);

// By wide path. A path may use "\" or "/" as separator; "\" becomes "/".
FILE* _wfopen(const WCHAR* path, const WCHAR* mode);

// The C runtime's fopen as the plug-in sees it: a narrow path is text in the
// ANSI code page (GetACP), as on the platform, and is converted to the file
// system's encoding here. A plug-in (and a test that stands in for one) is
// linked with --wrap=fopen (zr_use_platform_runtime in cmake/helpers.cmake),
// so that the fopen calls of its code and its static libraries land here; the
// libraries themselves stay plain standard C++.
extern "C" FILE* __wrap_fopen(const char* path, const char* mode);
extern "C" FILE* __wrap_fopen64(const char* path, const char* mode);

#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
DWORD GetFileAttributesW(LPCWSTR path);

// Opens a file for writing, or a regular file for reading, as files of the
// private temporary directory are opened (never through a symbolic link at
// its name, created with mode 0600), wherever it lies; null for a link, a
// directory, a pipe or a device.
FILE* ZR_OpenPrivateFileForWrite(const char* native_path, bool binary);
FILE* ZR_OpenPrivateFileForRead(const char* native_path, bool binary);

// ---------------------------------------------------------------------------
// Edge conversions.
std::string ZR_ToUtf8(const char16_t* text);
std::string ZR_ToUtf8(const std::u16string& text);
std::u16string ZR_FromUtf8(const std::string& text);
// A wide path as a native (UTF-8, "/"-separated) path.
std::string ZR_NativePath(const char16_t* path);
// A narrow path with "\" separators turned into "/", in place.
void ZR_NativeSeparators(char* path);
