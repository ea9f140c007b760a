// Property-file reader stand-in: a tree of named nodes holding named text
// properties, read from a small text format (UTF-8 on disk, UTF-16 in memory).
//
// The format, one item per line or several separated by blanks:
//
//   # a comment runs to the end of the line
//   NODX_directory {                 a node: name, optional ": type", then { ... }
//     Tavrin_LX : 1 {
//       descriptor = "Family|Model"  a property: name = value
//       width = 841.0                a bare value: letters, digits and + - . _
//     }
//   }
//
// Names are bare (letters, digits, "_", "-", ".", "+") or quoted. Quoted texts
// take the escapes \" \\ \n \t and \u{hex}. A node's type is a number from 0
// to 65535 (1 when not given). Names are unique within a node. A property is
// addressed by its path: separator, node names, property name, each joined by
// the separator given to `load` (for example "\NODX_directory\Tavrin_LX\info").
//
// Errors while loading are raised as a pointer to a new ZT_Error with code 103
// (the caller deletes it); its message names the line and what is wrong.
//
// Names are indexed: finding a node or property by its path costs the length
// of the path, whatever the number of its siblings, so reading every entry of
// a file by path is linear in the file's size.
#pragma once
#include <zcfg10.h>

#include <cstddef>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

struct PM_Node;
struct PM_Property;

class PM_Iterator : public ZT_Object {
public:
    enum Mode { NODES = 1, PROPERTIES = 2 };
    ~PM_Iterator() override;
    // The next child node's name and type; null when there is none.
    const WCHAR* nextNode(int* node_type);
    // The next property's name; null when there is none.
    const WCHAR* nextProperty();

private:
    friend class PM_Object;
    struct Entry {
        std::u16string name;
        int type;
        bool node;
    };
    std::vector<Entry> m_entries;
    std::size_t m_next = 0;
};

class PM_Object : public ZT_Object {
public:
    // The file type of a driver capability file.
    enum { FILE_TYPE_DRC = 5 };
    // Limits of a file that will be read at all.
    enum : std::size_t {
        MAX_FILE_BYTES = 4u << 20,
        MAX_DEPTH = 16,
        MAX_ENTRIES = 100000,
        MAX_TEXT_CHARS = 32768,
    };

    PM_Object();
    explicit PM_Object(ZT_Smart_Pointer<ZT_Error_Handler> handler);
    ~PM_Object() override;

    // Reads the file at path (file type 5; separator: one character). Raises
    // ZT_Error* 103 when the file cannot be read or is not well formed; the
    // object then holds nothing.
    void load(const WCHAR* path, int file_type, const WCHAR* separator);
    // The same for text already in memory (UTF-8); `name` names it in errors.
    void loadFromMemory(const void* data, std::size_t size, const WCHAR* separator, const WCHAR* name = u"");

    // An iterator over the child nodes (mode 1) or the properties (mode 2) of
    // the node at path; empty when no such node exists; null without memory.
    PM_Iterator* newIterator(const WCHAR* path, int mode) const;
    // A property's size in bytes (UTF-16, without terminator); -1 when the path
    // names no property. Index -1 is the whole value (the only one there is).
    long getPropertySize(const WCHAR* path, int index) const;
    // Copies the property's text (UTF-16, no terminator) into buffer, at most
    // size bytes; true when the whole text fitted.
    bool GetProperty(const WCHAR* path, void* buffer, long size, int index) const;
    // Convenience for readers of the stand-in: the property's text, or false.
    bool getText(const WCHAR* path, std::u16string& out) const;
    // The line of the file where the property or node at path is named; 0
    // when the path names neither.
    int getLine(const WCHAR* path) const;
    // The name the file was loaded under (its file name), for messages.
    const std::u16string& fileName() const { return m_name; }

    ZT_Smart_Pointer<ZT_Error_Handler> get_error_handler() const { return m_handler; }

private:
    const PM_Node* find_node(const WCHAR* path) const;
    const PM_Property* find_property(const WCHAR* path) const;

    ZT_Smart_Pointer<ZT_Error_Handler> m_handler;
    std::unique_ptr<PM_Node> m_root;
    char16_t m_separator = u'\\';
    std::u16string m_name;
};

// Parser of the text format (shared by load and the fuzz targets). Answers
// the tree, or null with the line number and the fault.
std::unique_ptr<PM_Node> ZR_ParsePropertyText(const char* data, std::size_t size, char16_t separator,
                                              int& error_line, std::string& error);

struct PM_Property {
    std::u16string name;
    std::u16string value;
    int line = 0;
};

struct PM_Node {
    std::u16string name;
    int type = 1;
    int line = 0;  // where the node is named
    std::vector<std::unique_ptr<PM_Node>> children;
    std::vector<PM_Property> properties;

    const PM_Node* child(const std::u16string& n) const;
    const PM_Property* property(const std::u16string& n) const;
    // Whether a child node or a property has that name (names are unique
    // within a node).
    bool has_name(const std::u16string& n) const;
    // Indexes the child (or else the property) added last.
    void index_last(bool is_child);

private:
    // Open addressing over the names of children and properties, at most half
    // full. A slot holds the name's 32-bit hash in its high half and, in its
    // low half, 1 + (place << 1 | is_child); 0 is an empty slot. Names are
    // compared only when their hashes agree, and growing needs no name.
    std::vector<std::uint64_t> m_slots;
    std::size_t m_named = 0;
    std::uint64_t find_slot(const std::u16string& n) const;
    void insert(std::uint64_t slot);
};
