// The wide printf used by ZT_String::Format.
#include <zarnel10.h>

#include <cstdio>
#include <cstring>

namespace {

void pad_and_append(std::u16string& out, const std::u16string& body, int width, bool left, char16_t fill) {
    int pad = width - int(body.size());
    if (!left && pad > 0 && fill == u'0' && !body.empty() && (body[0] == u'-' || body[0] == u'+')) {
        out += body[0];
        out.append(size_t(pad), u'0');
        out.append(body, 1);
        return;
    }
    if (!left && pad > 0) out.append(size_t(pad), fill);
    out += body;
    if (left && pad > 0) out.append(size_t(pad), u' ');
}

}  // namespace

std::u16string ZR_VFormatW(const WCHAR* format, va_list args) {
    std::u16string out;
    if (!format) return out;
    for (const WCHAR* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == u'%') {
            out += u'%';
            continue;
        }
        bool left = false, plus = false, space = false, alt = false;
        char16_t fill = u' ';
        for (;; ++p) {
            if (*p == u'-') left = true;
            else if (*p == u'0') fill = u'0';
            else if (*p == u'+') plus = true;
            else if (*p == u' ') space = true;
            else if (*p == u'#') alt = true;
            else break;
        }
        int width = 0;
        if (*p == u'*') {
            width = va_arg(args, int);
            if (width < 0) { left = true; width = -width; }
            ++p;
        } else {
            while (*p >= u'0' && *p <= u'9') width = width * 10 + (*p++ - u'0');
        }
        int precision = -1;
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') { precision = va_arg(args, int); ++p; }
            else while (*p >= u'0' && *p <= u'9') precision = precision * 10 + (*p++ - u'0');
        }
        int longs = 0;
        bool narrow_text = false, wide_text = false;
        for (;; ++p) {
            if (*p == u'l') { ++longs; wide_text = true; }
            else if (*p == u'h') narrow_text = true;
            else if (*p == u'z') longs = 2;
            else break;
        }
        if (left) fill = u' ';
        std::u16string body;
        char spec[32];
        char buf[128];
        auto num_spec = [&](const char* conv) {
            std::snprintf(spec, sizeof spec, "%%%s%s%s%s%s%s", plus ? "+" : "", space ? " " : "",
                          alt ? "#" : "", precision >= 0 ? "." : "",
                          precision >= 0 ? std::to_string(precision).c_str() : "", conv);
        };
        switch (*p) {
        case u'd':
        case u'i': {
            long long v = longs >= 2 ? va_arg(args, long long) : longs == 1 ? va_arg(args, long) : va_arg(args, int);
            num_spec("lld");
            std::snprintf(buf, sizeof buf, spec, v);
            body = ZR_FromUtf8(buf);
            break;
        }
        case u'u':
        case u'x':
        case u'X':
        case u'o': {
            unsigned long long v = longs >= 2 ? va_arg(args, unsigned long long)
                                 : longs == 1 ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            num_spec(*p == u'u' ? "llu" : *p == u'x' ? "llx" : *p == u'X' ? "llX" : "llo");
            std::snprintf(buf, sizeof buf, spec, v);
            body = ZR_FromUtf8(buf);
            break;
        }
        case u'f':
        case u'g':
        case u'e':
        case u'G':
        case u'E': {
            double v = va_arg(args, double);
            char conv[2] = {char(*p), 0};
            num_spec(conv);
            std::snprintf(buf, sizeof buf, spec, v);
            body = ZR_FromUtf8(buf);
            break;
        }
        case u'c':
            body = char16_t(va_arg(args, int));
            break;
        case u'C':
            body = char16_t(static_cast<unsigned char>(va_arg(args, int)));
            break;
        case u's':
        case u'S': {
            bool narrow = (*p == u'S' && !wide_text) || (*p == u's' && narrow_text);
            if (narrow) {
                const char* s = va_arg(args, const char*);
                std::string n = s ? s : "(null)";
                if (precision >= 0 && size_t(precision) < n.size()) n.resize(size_t(precision));
                // Narrow arguments are in the ANSI code page.
                if (!n.empty()) {
                    int len = MultiByteToWideChar(CP_ACP, 0, n.data(), int(n.size()), nullptr, 0);
                    body.resize(size_t(len > 0 ? len : 0));
                    if (len > 0) MultiByteToWideChar(CP_ACP, 0, n.data(), int(n.size()), body.data(), len);
                }
            } else {
                const WCHAR* s = va_arg(args, const WCHAR*);
                body = s ? s : u"(null)";
                if (precision >= 0 && size_t(precision) < body.size()) body.resize(size_t(precision));
            }
            fill = u' ';
            break;
        }
        case u'p': {
            void* v = va_arg(args, void*);
            std::snprintf(buf, sizeof buf, "%p", v);
            body = ZR_FromUtf8(buf);
            break;
        }
        case 0:
            return out;
        default:
            body = *p;
            break;
        }
        pad_and_append(out, body, width, left, fill);
    }
    return out;
}

std::u16string ZR_FormatW(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string s = ZR_VFormatW(format, args);
    va_end(args);
    return s;
}

ZT_String& ZT_String::FormatV(const WCHAR* format, va_list args) {
    m_text = ZR_VFormatW(format, args);
    return *this;
}

ZT_String& ZT_String::Format(const WCHAR* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}
