// Parser of the property-file text format (see zprop10.h). Everything read is
// checked: UTF-8 validity, lengths, nesting depth and the number of entries;
// a fault answers null with its line, never a partial tree.
#include <windows.h>
#include <zprop10.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

namespace {

enum class Tok { End, Name, Text, Open, Close, Equals, Colon, Bad };

bool is_bare(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '+';
}

void append_code_point(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

class Parser {
public:
    Parser(const char* data, std::size_t size, char16_t separator)
        : p_(reinterpret_cast<const unsigned char*>(data)), end_(p_ + size), separator_(separator) {}

    std::unique_ptr<PM_Node> run(int& line, std::string& error) {
        auto root = std::make_unique<PM_Node>();
        if (end_ - p_ >= 3 && p_[0] == 0xEF && p_[1] == 0xBB && p_[2] == 0xBF) p_ += 3;
        bool ok = items(*root, 0);
        line = line_;
        if (!ok) {
            error = error_;
            return nullptr;
        }
        return root;
    }

private:
    bool fail(const char* what) {
        if (error_.empty()) error_ = what;
        return false;
    }

    // One UTF-8 sequence at p_ (which is not ASCII); appended to out. The
    // lead byte gives the length; the platform's converter decides whether
    // the sequence is a character (no overlong form, no surrogate, nothing
    // past U+10FFFF).
    bool utf8(std::u16string& out) {
        const unsigned char b = *p_;
        const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (n == 0 || end_ - p_ < n) return fail("the text is not UTF-8");
        WCHAR wide[2];
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p_), n,
                                              wide, 2);
        if (units <= 0) return fail("the text is not UTF-8");
        out.append(wide, size_t(units));
        p_ += n;
        return true;
    }

    void skip_blanks() {
        while (p_ < end_) {
            unsigned char c = *p_;
            if (c == '\n') {
                ++line_;
                ++p_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == ';') {
                ++p_;
            } else if (c == '#') {
                while (p_ < end_ && *p_ != '\n') ++p_;
            } else {
                break;
            }
        }
    }

    bool quoted(std::u16string& out) {
        ++p_;  // opening quote
        while (true) {
            if (p_ >= end_) return fail("a quoted text is not closed");
            if (out.size() > PM_Object::MAX_TEXT_CHARS) return fail("a text is too long");
            unsigned char c = *p_;
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\n' || c == '\r') return fail("a quoted text runs into the next line");
            if (c == 0) return fail("a text holds a NUL character");
            if (c == '\\') {
                if (end_ - p_ < 2) return fail("a quoted text is not closed");
                unsigned char e = p_[1];
                p_ += 2;
                if (e == '"') out.push_back(u'"');
                else if (e == '\\') out.push_back(u'\\');
                else if (e == 'n') out.push_back(u'\n');
                else if (e == 't') out.push_back(u'\t');
                else if (e == 'u') {
                    if (p_ >= end_ || *p_ != '{') return fail("\\u needs {hex digits}");
                    ++p_;
                    uint32_t v = 0;
                    int digits = 0;
                    while (p_ < end_ && *p_ != '}') {
                        unsigned char h = *p_;
                        int d = (h >= '0' && h <= '9')   ? h - '0'
                                : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                         : -1;
                        if (d < 0 || ++digits > 6) return fail("\\u needs {hex digits}");
                        v = v * 16 + uint32_t(d);
                        ++p_;
                    }
                    if (p_ >= end_ || digits == 0) return fail("\\u needs {hex digits}");
                    ++p_;
                    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                        return fail("\\u names no character");
                    append_code_point(out, v);
                } else {
                    return fail("unknown escape in a quoted text");
                }
            } else if (c < 0x80) {
                if (c < 0x20 && c != '\t') return fail("a text holds a control character");
                out.push_back(char16_t(c));
                ++p_;
            } else if (!utf8(out)) {
                return false;
            }
        }
    }

    Tok next(std::u16string& text) {
        skip_blanks();
        text.clear();
        if (p_ >= end_) return Tok::End;
        unsigned char c = *p_;
        switch (c) {
        case '{': ++p_; return Tok::Open;
        case '}': ++p_; return Tok::Close;
        case '=': ++p_; return Tok::Equals;
        case ':': ++p_; return Tok::Colon;
        case '"': return quoted(text) ? Tok::Text : Tok::Bad;
        default: break;
        }
        if (!is_bare(c)) {
            fail(c == 0 ? "a NUL character" : c >= 0x80 ? "a name outside quotes must be ASCII" : "unexpected character");
            return Tok::Bad;
        }
        while (p_ < end_ && is_bare(*p_)) {
            if (text.size() >= PM_Object::MAX_TEXT_CHARS) {
                fail("a name is too long");
                return Tok::Bad;
            }
            text.push_back(char16_t(*p_++));
        }
        return Tok::Name;
    }

    bool check_name(const std::u16string& name) {
        if (name.empty()) return fail("an empty name");
        if (name.find(separator_) != std::u16string::npos) return fail("a name holds the path separator");
        return true;
    }

    bool count_entry() {
        if (++entries_ > PM_Object::MAX_ENTRIES) return fail("too many nodes and properties");
        return true;
    }

    // Items up to the closing brace (depth > 0) or the end of the text.
    bool items(PM_Node& node, std::size_t depth) {
        std::u16string name, value;
        while (true) {
            Tok t = next(name);
            if (t == Tok::Bad) return false;
            if (t == Tok::End) {
                if (depth > 0) return fail("a node is not closed");
                return true;
            }
            if (t == Tok::Close) {
                if (depth == 0) return fail("a closing brace without its node");
                return true;
            }
            if (t != Tok::Name && t != Tok::Text) return fail("a name was expected");
            if (!check_name(name)) return false;
            const int item_line = line_;
            if (node.has_name(name)) return fail("a name is used twice in one node");
            if (!count_entry()) return false;
            Tok op = next(value);
            if (op == Tok::Bad) return false;
            if (op == Tok::Equals) {
                Tok v = next(value);
                if (v == Tok::Bad) return false;
                if (v != Tok::Name && v != Tok::Text) return fail("a value was expected after '='");
                node.properties.push_back({name, value, item_line});
                node.index_last(false);
                continue;
            }
            int type = 1;
            if (op == Tok::Colon) {
                if (next(value) != Tok::Name) return fail("a node type was expected after ':'");
                long v = 0;
                for (char16_t ch : value) {
                    if (ch < u'0' || ch > u'9') return fail("a node type must be a number from 0 to 65535");
                    v = v * 10 + (ch - u'0');
                    if (v > 65535) return fail("a node type must be a number from 0 to 65535");
                }
                type = int(v);
                op = next(value);
                if (op == Tok::Bad) return false;
            }
            if (op != Tok::Open) return fail("'=' or '{' was expected after a name");
            if (depth + 1 > PM_Object::MAX_DEPTH) return fail("nodes are nested too deeply");
            auto child = std::make_unique<PM_Node>();
            child->name = name;
            child->type = type;
            child->line = item_line;
            node.children.push_back(std::move(child));
            node.index_last(true);
            if (!items(*node.children.back(), depth + 1)) return false;
        }
    }

    const unsigned char* p_;
    const unsigned char* end_;
    char16_t separator_;
    int line_ = 1;
    std::size_t entries_ = 0;
    std::string error_;
};

}  // namespace

std::unique_ptr<PM_Node> ZR_ParsePropertyText(const char* data, std::size_t size, char16_t separator,
                                              int& error_line, std::string& error) {
    error_line = 0;
    error.clear();
    if (!data && size) {
        error = "no text";
        return nullptr;
    }
    if (size > PM_Object::MAX_FILE_BYTES) {
        error = "the file is too large";
        return nullptr;
    }
    Parser parser(data ? data : "", size, separator);
    return parser.run(error_line, error);
}

// ---- Name index of a node ------------------------------------------------------

namespace {

std::uint32_t name_hash(const std::u16string& n) {
    return std::uint32_t(std::hash<std::u16string_view>()(n));
}
std::uint64_t slot_of(std::uint32_t hash, std::size_t place, bool is_child) {
    return std::uint64_t(hash) << 32 | (std::uint32_t(place << 1 | (is_child ? 1 : 0)) + 1);
}
std::uint32_t place_of(std::uint64_t slot) { return (std::uint32_t(slot) - 1) >> 1; }
bool is_child_slot(std::uint64_t slot) { return ((std::uint32_t(slot) - 1) & 1) != 0; }

}  // namespace

std::uint64_t PM_Node::find_slot(const std::u16string& n) const {
    if (m_slots.empty()) return 0;
    const std::uint32_t hash = name_hash(n);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        std::uint64_t slot = m_slots[i];
        if (slot == 0) return 0;
        if (std::uint32_t(slot >> 32) != hash) continue;
        const std::u16string& name =
            is_child_slot(slot) ? children[place_of(slot)]->name : properties[place_of(slot)].name;
        if (name == n) return slot;
    }
}

void PM_Node::insert(std::uint64_t slot) {
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = std::uint32_t(slot >> 32) & mask;
    while (m_slots[i] != 0) i = (i + 1) & mask;
    m_slots[i] = slot;
}

bool PM_Node::has_name(const std::u16string& n) const { return find_slot(n) != 0; }

void PM_Node::index_last(bool is_child) {
    if ((m_named + 1) * 2 > m_slots.size()) {
        // Grow: a power of two, at most half full.
        std::vector<std::uint64_t> old(std::max<std::size_t>(8, m_slots.size() * 2), 0);
        old.swap(m_slots);
        for (std::uint64_t slot : old)
            if (slot != 0) insert(slot);
    }
    if (is_child) insert(slot_of(name_hash(children.back()->name), children.size() - 1, true));
    else insert(slot_of(name_hash(properties.back().name), properties.size() - 1, false));
    ++m_named;
}

const PM_Node* PM_Node::child(const std::u16string& n) const {
    std::uint64_t slot = find_slot(n);
    return slot != 0 && is_child_slot(slot) ? children[place_of(slot)].get() : nullptr;
}

const PM_Property* PM_Node::property(const std::u16string& n) const {
    std::uint64_t slot = find_slot(n);
    return slot != 0 && !is_child_slot(slot) ? &properties[place_of(slot)] : nullptr;
}
