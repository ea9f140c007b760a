// Wide strings, path splitting, files by wide path and the edge conversions.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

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

std::u16string ZR_FromUtf8(const std::string& text) {
    std::u16string out;
    auto s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (len > 1) {
            c &= (0x7F >> len);
            bool ok = true;
            for (size_t k = 1; k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                c = (c << 6) | (s[i + k] & 0x3F);
            }
            if (!ok) {
                out.push_back(u'\uFFFD');
                ++i;
                continue;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += len;
    }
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

FILE* _wfopen(const WCHAR* path, const WCHAR* mode) {
    if (!path || !mode) return nullptr;
    return std::fopen(ZR_NativePath(path).c_str(), ZR_ToUtf8(mode).c_str());
}

DWORD GetFileAttributesW(LPCWSTR path) {
    struct stat st;
    if (!path || stat(ZR_NativePath(path).c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

FILE* ZR_OpenPrivateFileForWrite(const char* native_path, bool binary) {
    if (!native_path) return nullptr;
    int fd = open(native_path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, binary ? "wb" : "w");
    if (!f) close(fd);
    return f;
}

FILE* ZR_OpenPrivateFileForRead(const char* native_path, bool binary) {
    if (!native_path) return nullptr;
    // Not blocking at the open, so a pipe in place of the file cannot hang it.
    int fd = open(native_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, binary ? "rb" : "r");
    if (!f) close(fd);
    return f;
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
