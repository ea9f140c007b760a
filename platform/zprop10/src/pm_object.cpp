// The property-file object: loading a file into a tree, iterators over a
// node's children and properties, and property reads by path.
#include <zprop10.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const WCHAR kRevision[] = u"zprop10 pm_object 1";

[[noreturn]] void raise_load_error(const WCHAR* name, int line, const std::string& what) {
    std::u16string text = name ? name : u"";
    if (line > 0) text += ZR_FormatW(u"%sline %d: ", text.empty() ? u"" : u": ", line);
    else if (!text.empty()) text += u": ";
    text += ZR_FromUtf8(what);
    throw new ZT_Error(nullptr, 103, u"PM_Object::load", text.c_str(), kRevision);
}

// The name part of a path, for messages.
std::u16string file_name_of(const WCHAR* path) {
    std::u16string p = path ? path : u"";
    size_t at = p.find_last_of(u"\\/");
    return at == std::u16string::npos ? p : p.substr(at + 1);
}

// Splits a path at the separator; a leading separator is optional.
std::vector<std::u16string> split(const WCHAR* path, char16_t separator) {
    std::vector<std::u16string> parts;
    if (!path) return parts;
    std::u16string current;
    for (const WCHAR* p = path; *p; ++p) {
        if (*p == separator) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

}  // namespace

PM_Iterator::~PM_Iterator() = default;

const WCHAR* PM_Iterator::nextNode(int* node_type) {
    while (m_next < m_entries.size()) {
        const Entry& e = m_entries[m_next++];
        if (!e.node) continue;
        if (node_type) *node_type = e.type;
        return e.name.c_str();
    }
    return nullptr;
}

const WCHAR* PM_Iterator::nextProperty() {
    while (m_next < m_entries.size()) {
        const Entry& e = m_entries[m_next++];
        if (e.node) continue;
        return e.name.c_str();
    }
    return nullptr;
}

PM_Object::PM_Object() = default;
PM_Object::PM_Object(ZT_Smart_Pointer<ZT_Error_Handler> handler) : m_handler(handler) {}
PM_Object::~PM_Object() = default;

void PM_Object::load(const WCHAR* path, int file_type, const WCHAR* separator) {
    m_root.reset();
    std::u16string name = file_name_of(path);
    m_name = name;
    if (file_type != FILE_TYPE_DRC) raise_load_error(name.c_str(), 0, "this file type is not known");
    errno = 0;
    FILE* f = path ? _wfopen(path, u"rb") : nullptr;
    // A folder, FIFO or device in its place is refused without waiting on it.
    if (!f && (errno == EISDIR || errno == EINVAL)) raise_load_error(name.c_str(), 0, "the file is not a regular file");
    if (!f) raise_load_error(name.c_str(), 0, "the file cannot be opened");
    std::vector<char> bytes;
    char chunk[65536];
    bool too_large = false;
    while (true) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) break;
        if (bytes.size() + n > MAX_FILE_BYTES) {
            too_large = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (too_large) raise_load_error(name.c_str(), 0, "the file is too large");
    if (read_error) raise_load_error(name.c_str(), 0, "the file cannot be read");
    loadFromMemory(bytes.data(), bytes.size(), separator, name.c_str());
}

void PM_Object::loadFromMemory(const void* data, std::size_t size, const WCHAR* separator, const WCHAR* name) {
    m_root.reset();
    m_name = name ? name : u"";
    if (!separator || !separator[0] || separator[1]) raise_load_error(name, 0, "the path separator must be one character");
    int line = 0;
    std::string error;
    auto root = ZR_ParsePropertyText(static_cast<const char*>(data), size, separator[0], line, error);
    if (!root) raise_load_error(name, line, error);
    m_separator = separator[0];
    m_root = std::move(root);
}

const PM_Node* PM_Object::find_node(const WCHAR* path) const {
    if (!m_root) return nullptr;
    const PM_Node* node = m_root.get();
    for (const auto& part : split(path, m_separator)) {
        node = node->child(part);
        if (!node) return nullptr;
    }
    return node;
}

const PM_Property* PM_Object::find_property(const WCHAR* path) const {
    std::vector<std::u16string> parts = split(path, m_separator);
    if (!m_root || parts.empty()) return nullptr;
    const PM_Node* node = m_root.get();
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        node = node->child(parts[i]);
        if (!node) return nullptr;
    }
    return node->property(parts.back());
}

int PM_Object::getLine(const WCHAR* path) const {
    if (const PM_Property* p = find_property(path)) return p->line;
    const PM_Node* node = find_node(path);
    return node ? node->line : 0;
}

PM_Iterator* PM_Object::newIterator(const WCHAR* path, int mode) const {
    PM_Iterator* it = new PM_Iterator;
    if (!it) return nullptr;
    const PM_Node* node = find_node(path);
    if (node) {
        if (mode == PM_Iterator::NODES)
            for (const auto& c : node->children) it->m_entries.push_back({c->name, c->type, true});
        if (mode == PM_Iterator::PROPERTIES)
            for (const auto& p : node->properties) it->m_entries.push_back({p.name, 0, false});
    }
    return it;
}

long PM_Object::getPropertySize(const WCHAR* path, int index) const {
    if (index != -1) return -1;
    const PM_Property* p = find_property(path);
    return p ? long(p->value.size() * sizeof(char16_t)) : -1;
}

bool PM_Object::GetProperty(const WCHAR* path, void* buffer, long size, int index) const {
    if (index != -1 || !buffer || size < 0) return false;
    const PM_Property* p = find_property(path);
    if (!p) return false;
    size_t bytes = p->value.size() * sizeof(char16_t);
    size_t take = size_t(size) < bytes ? size_t(size) & ~size_t(1) : bytes;
    std::memcpy(buffer, p->value.data(), take);
    return take == bytes;
}

bool PM_Object::getText(const WCHAR* path, std::u16string& out) const {
    const PM_Property* p = find_property(path);
    if (!p) return false;
    out = p->value;
    return true;
}
