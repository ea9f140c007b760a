// Wide strings, path splitting, files by wide path and the edge conversions.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "internal.h"

int lstrlenW(LPCWSTR s) {
    if (!s) return 0;
    int n = 0;
    while (s[n]) ++n;
    return n;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
    if (!dst || max <= 0) return dst;
    int i = 0;
    for (; src && i < max - 1 && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
    return dst;
}

namespace {

void put_part(WCHAR* out, size_t cap, const WCHAR* from, const WCHAR* to) {
    if (!out) return;
    size_t n = size_t(to - from);
    if (n > cap - 1) n = cap - 1;  // never past the documented buffer size
    std::memcpy(out, from, n * sizeof(WCHAR));
    out[n] = 0;
}

bool is_sep(WCHAR c) { return c == u'\\' || c == u'/'; }

}  // namespace

void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
    static const WCHAR empty[] = {0};
    if (!path) path = empty;
    const WCHAR* p = path;
    const WCHAR* end = path + lstrlenW(path);
    if (end - p >= 2 && p[1] == u':') {
        put_part(drive, _MAX_DRIVE, p, p + 2);
        p += 2;
    } else {
        put_part(drive, _MAX_DRIVE, p, p);
    }
    const WCHAR* last_sep = nullptr;
    for (const WCHAR* q = p; q < end; ++q)
        if (is_sep(*q)) last_sep = q;
    const WCHAR* name = last_sep ? last_sep + 1 : p;
    put_part(dir, _MAX_DIR, p, name);
    const WCHAR* dot = nullptr;
    for (const WCHAR* q = name; q < end; ++q)
        if (*q == u'.') dot = q;
    if (!dot) dot = end;
    put_part(fname, _MAX_FNAME, name, dot);
    put_part(ext, _MAX_EXT, dot, end);
}

std::string ZR_ToUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string ZR_ToUtf8(const std::u16string& text) { return ZR_ToUtf8(text.c_str()); }

// Through the code-page converter, which replaces every byte of an overlong
// form, a surrogate, a code point past U+10FFFF or a cut sequence with
// U+FFFD, so that no check made on the wide text can be bypassed.
std::u16string ZR_FromUtf8(const std::string& text) {
    if (text.empty() || text.size() > size_t(INT32_MAX)) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string ZR_NativePath(const char16_t* path) {
    std::string p = ZR_ToUtf8(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

void ZR_NativeSeparators(char* path) {
    for (; path && *path; ++path)
        if (*path == '\\') *path = '/';
}

namespace {

// The C runtime's open mode ("r", "wb+", "a", ...) as open(2) flags and the
// mode fdopen takes; false for a mode the runtime does not know.
bool parse_mode(const char* mode, int& flags, char (&stream_mode)[3]) {
    if (!mode || !mode[0]) return false;
    char kind = mode[0];
    bool update = false, exclusive = false;
    for (const char* m = mode + 1; *m; ++m) {
        if (*m == '+') update = true;
        else if (*m == 'x') exclusive = true;
        else if (*m != 'b' && *m != 't' && *m != 'e') return false;
    }
    switch (kind) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    if (exclusive) {
        if (kind == 'r') return false;
        flags |= O_EXCL;
    }
    stream_mode[0] = kind;
    stream_mode[1] = update ? '+' : 0;
    stream_mode[2] = 0;
    return true;
}

// Whether the file at path lies directly in the user's private temporary
// directory (whatever the spelling of the folder part).
bool in_private_temp_dir(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
    struct stat private_dir, parent;
    if (lstat(ZR_PrivateTempDir().c_str(), &private_dir) != 0 || !S_ISDIR(private_dir.st_mode)) return false;
    if (stat(folder.c_str(), &parent) != 0) return false;
    return parent.st_dev == private_dir.st_dev && parent.st_ino == private_dir.st_ino;
}

// A large file that was replaced is given back to the file system: that
// takes time in proportion to what it frees (a job's stream file is
// gigabytes), so a large private file opened for writing is unlinked at once
// and closed, which frees it, by the platform's helpers where the job
// may have one; what replaces it is a new file.
void release(int fd) {
    uint64_t ticket = 0;
    if (!ZR_GiveToHelper([fd] { close(fd); }, ticket)) close(fd);
}

constexpr off_t kLargeFile = 64 << 20;

void release_if_large(const char* native_path) {
    struct stat named{};
    if (lstat(native_path, &named) != 0 || !S_ISREG(named.st_mode) || named.st_size < kLargeFile) return;
    const int fd = open(native_path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= kLargeFile &&
        unlink(native_path) == 0)
        release(fd);
    else
        close(fd);
}

FILE* open_file(const char* native_path, const char* mode, bool never_follow) {
    int flags = 0;
    char stream_mode[3];
    if (!native_path || !parse_mode(mode, flags, stream_mode)) {
        errno = EINVAL;
        return nullptr;
    }
    const bool private_file = in_private_temp_dir(native_path);
    if (private_file || never_follow) flags |= O_NOFOLLOW;
    if (private_file && (flags & O_TRUNC)) release_if_large(native_path);
    // Without waiting on a FIFO or device: what is opened is checked first.
    int fd = open(native_path, flags | O_CLOEXEC | O_NONBLOCK, private_file || never_follow ? 0600 : 0666);
    if (fd < 0) {
        if (errno == ENXIO) errno = EINVAL;  // a FIFO without a reader, or a device
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, stream_mode);
    if (!f) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return f;
}

// A narrow path in the ANSI code page as a native path.
bool native_from_ansi(const char* path, std::string& native) {
    if (!path) return false;
    int n = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (n <= 0) return false;
    std::u16string wide(size_t(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), n) != n) return false;
    native = ZR_NativePath(wide.c_str());
    return true;
}

}  // namespace

FILE* ZR_OpenFile(const char* native_path, const char* mode) { return open_file(native_path, mode, false); }

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    return open_file(ZR_NativePath(path).c_str(), ZR_ToUtf8(mode).c_str(), false);
}

extern "C" FILE* __wrap_fopen(const char* path, const char* mode) {
    std::string native;
    if (!native_from_ansi(path, native)) {
        errno = EINVAL;
        return nullptr;
    }
    return open_file(native.c_str(), mode, false);
}

extern "C" FILE* __wrap_fopen64(const char* path, const char* mode) { return __wrap_fopen(path, mode); }

DWORD GetFileAttributesW(LPCWSTR path) {
    struct stat st;
    if (!path || stat(ZR_NativePath(path).c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

FILE* ZR_OpenPrivateFileForWrite(const char* native_path, bool binary) {
    return open_file(native_path, binary ? "wb" : "w", true);
}

FILE* ZR_OpenPrivateFileForRead(const char* native_path, bool binary) {
    return open_file(native_path, binary ? "rb" : "r", true);
}

// ---------------------------------------------------------------------------
// Directory search. Nothing is kept for a next entry, so the handle only
// marks a search that found one.
namespace {
int g_search_marker;
}

HANDLE FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* data) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    if (!path || !data) return INVALID_HANDLE_VALUE;
    const std::string native = ZR_NativePath(path);
    const size_t slash = native.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : native.substr(0, slash + 1);
    const std::string pattern = slash == std::string::npos ? native : native.substr(slash + 1);
    if (pattern.empty()) return INVALID_HANDLE_VALUE;
    std::string found;
    if (pattern.find_first_of("*?") == std::string::npos) {
        found = pattern;
    } else {
        DIR* d = opendir(dir.c_str());
        if (!d) return INVALID_HANDLE_VALUE;
        for (dirent* e = readdir(d); e; e = readdir(d)) {
            if (fnmatch(pattern.c_str(), e->d_name, FNM_PERIOD) == 0) {
                found = e->d_name;
                break;
            }
        }
        closedir(d);
        if (found.empty()) return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    if (lstat((dir + found).c_str(), &st) != 0) return INVALID_HANDLE_VALUE;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const uint64_t size = uint64_t(st.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    lstrcpynW(data->cFileName, ZR_FromUtf8(found).c_str(), MAX_PATH);
    SetLastError(ERROR_SUCCESS);
    return &g_search_marker;
}

BOOL FindClose(HANDLE search) { return search && search != INVALID_HANDLE_VALUE ? TRUE : FALSE; }
