// Code-page conversions with Windows semantics over iconv: a character the
// code page lacks becomes the default character; a size query answers the
// length needed; a buffer too small fails with ERROR_INSUFFICIENT_BUFFER.
#include <windows.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

UINT g_ansi_code_page = 1252;

UINT resolve(UINT cp) {
    return (cp == CP_ACP || cp == CP_THREAD_ACP) ? g_ansi_code_page : cp;
}

std::string iconv_name(UINT cp) {
    if (cp == CP_UTF8) return "UTF-8";
    return "CP" + std::to_string(cp);
}

// The five bytes that code page 1252 leaves undefined map to the control
// characters of the same value, as on Windows.
bool cp1252_hole(unsigned v) { return v == 0x81 || v == 0x8D || v == 0x8F || v == 0x90 || v == 0x9D; }

struct Converter {
    iconv_t to_narrow = iconv_t(-1);
    iconv_t to_wide = iconv_t(-1);
};

std::mutex g_mutex;

Converter* converter(UINT cp) {
    // Never destroyed: converters live as long as the process.
    static auto* cache_ptr = new std::map<UINT, Converter>;
    auto& cache = *cache_ptr;
    auto it = cache.find(cp);
    if (it != cache.end()) return &it->second;
    Converter c;
    c.to_narrow = iconv_open(iconv_name(cp).c_str(), "UTF-16LE");
    c.to_wide = iconv_open("UTF-16LE", iconv_name(cp).c_str());
    if (c.to_narrow == iconv_t(-1) || c.to_wide == iconv_t(-1)) {
        if (c.to_narrow != iconv_t(-1)) iconv_close(c.to_narrow);
        if (c.to_wide != iconv_t(-1)) iconv_close(c.to_wide);
        return nullptr;
    }
    return &cache.emplace(cp, c).first->second;
}

// Converts one character (one or two UTF-16 units, little-endian bytes) to
// the code page; false when the code page lacks it.
bool narrow_char(Converter* c, UINT cp, const char16_t* units, int count, std::string& out) {
    if (cp == 1252 && count == 1 && cp1252_hole(units[0])) {
        out.push_back(char(units[0]));
        return true;
    }
    char in[4];
    for (int i = 0; i < count; ++i) {
        in[2 * i] = char(units[i] & 0xff);
        in[2 * i + 1] = char(units[i] >> 8);
    }
    char buf[16];
    char* ip = in;
    size_t il = size_t(count) * 2;
    char* op = buf;
    size_t ol = sizeof buf;
    iconv(c->to_narrow, nullptr, nullptr, nullptr, nullptr);
    if (iconv(c->to_narrow, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return false;
    // Flush any shift state.
    if (iconv(c->to_narrow, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
    out.append(buf, size_t(op - buf));
    return true;
}

// A call's arguments or code page the conversions do not take.
int invalid_parameter() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

int finish(const void* data, size_t count, size_t unit, void* out, int out_size) {
    if (count > size_t(INT32_MAX)) return invalid_parameter();
    if (out_size == 0) return int(count);
    if (size_t(out_size) < count) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, data, count * unit);
    return int(count);
}

}  // namespace

void ZR_SetAnsiCodePage(UINT code_page) { g_ansi_code_page = code_page ? code_page : 1252; }
UINT GetACP() { return g_ansi_code_page; }

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR wide, int wide_count, LPSTR narrow,
                        int narrow_size, LPCSTR default_char, LPBOOL used_default) {
    if (!wide || wide_count == 0 || narrow_size < 0 || (narrow_size > 0 && !narrow)) return invalid_parameter();
    size_t n = wide_count < 0 ? size_t(lstrlenW(wide)) + 1 : size_t(wide_count);
    UINT cp = resolve(code_page);
    std::lock_guard<std::mutex> lock(g_mutex);
    Converter* c = converter(cp);
    if (!c) return invalid_parameter();
    std::string def = default_char ? std::string(default_char) : std::string("?");
    if (cp == CP_UTF8) def = "\xEF\xBF\xBD";
    bool defaulted = false;
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n;) {
        char16_t u = wide[i];
        if (u < 0x80) {  // every supported code page keeps ASCII
            out.push_back(char(u));
            ++i;
            continue;
        }
        int units = 1;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) units = 2;
        bool lone = (u >= 0xD800 && u <= 0xDFFF && units == 1);
        if (lone || !narrow_char(c, cp, wide + i, units, out)) {
            out += def;
            defaulted = true;
        }
        i += size_t(units);
    }
    if (used_default) *used_default = defaulted ? TRUE : FALSE;
    return finish(out.data(), out.size(), 1, narrow, narrow_size);
}

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR narrow, int narrow_count, LPWSTR wide,
                        int wide_size) {
    if (!narrow || narrow_count == 0 || wide_size < 0 || (wide_size > 0 && !wide)) return invalid_parameter();
    size_t n = narrow_count < 0 ? std::strlen(narrow) + 1 : size_t(narrow_count);
    UINT cp = resolve(code_page);
    std::lock_guard<std::mutex> lock(g_mutex);
    Converter* c = converter(cp);
    if (!c) return invalid_parameter();
    std::u16string out;
    out.reserve(n);
    auto in = reinterpret_cast<const unsigned char*>(narrow);
    size_t i = 0;
    while (i < n) {
        if (in[i] < 0x80) {
            out.push_back(char16_t(in[i++]));
            continue;
        }
        if (cp == 1252 && cp1252_hole(in[i])) {
            out.push_back(char16_t(in[i++]));
            continue;
        }
        // Try one character of one to four bytes.
        bool done = false;
        for (size_t len = 1; len <= 4 && i + len <= n && !done; ++len) {
            char buf[8];
            char* ip = const_cast<char*>(reinterpret_cast<const char*>(in + i));
            size_t il = len;
            char* op = buf;
            size_t ol = sizeof buf;
            iconv(c->to_wide, nullptr, nullptr, nullptr, nullptr);
            size_t r = iconv(c->to_wide, &ip, &il, &op, &ol);
            if (r != size_t(-1) && il == 0) {
                for (char* p = buf; p + 1 < op; p += 2)
                    out.push_back(char16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)));
                i += len;
                done = true;
            } else if (errno == EILSEQ) {
                break;
            }
        }
        if (!done) {
            if (flags & MB_ERR_INVALID_CHARS) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            out.push_back(u'\uFFFD');
            ++i;
        }
    }
    return finish(out.data(), out.size(), sizeof(char16_t), wide, wide_size);
}
