// Compound strings: two texts joined by "|".
#include <zproputil10.h>

bool extract_compound_str_ex(const WCHAR* text, ZT_String& first, ZT_String& second) {
    if (!text) return false;
    std::u16string s = text;
    size_t at = s.find(u'|');
    if (at == std::u16string::npos) return false;
    first = ZT_String(s.substr(0, at));
    second = ZT_String(s.substr(at + 1));
    return true;
}
