// Host core library stand-in: counted host objects from the host allocator,
// the counted pointer, wide strings and the host exceptions.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Host objects. Memory comes from the host object allocator, which answers
// null when it has none (so `new` of a host object yields null, no throw).
class ZT_Object {
public:
    ZT_Object() = default;
    ZT_Object(const ZT_Object&) : m_references(0) {}
    ZT_Object& operator=(const ZT_Object&) { return *this; }
    virtual ~ZT_Object();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* p) noexcept;

    void add_reference() const { ++m_references; }
    // Drops one reference; deletes the object when none is left.
    void release() const;
    long reference_count() const { return m_references; }

private:
    mutable long m_references = 0;
};

// Test switch of the host allocator: the allocation after `skip` further
// successful ones fails (answers null). ZR_ObjectAllocations counts successes.
void ZR_FailObjectAllocation(long skip = 0);
void ZR_ClearObjectAllocationFailure();
long ZR_ObjectAllocations();
long ZR_LiveObjects();

// ---------------------------------------------------------------------------
// Counted pointer: copying adds a reference; the last release deletes.
template <class T>
class ZT_Smart_Pointer {
public:
    ZT_Smart_Pointer() = default;
    ZT_Smart_Pointer(T* p) : m_p(p) { if (m_p) m_p->add_reference(); }
    ZT_Smart_Pointer(const ZT_Smart_Pointer& o) : ZT_Smart_Pointer(o.m_p) {}
    template <class U>
    ZT_Smart_Pointer(const ZT_Smart_Pointer<U>& o) : ZT_Smart_Pointer(o.get()) {}
    ZT_Smart_Pointer(ZT_Smart_Pointer&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~ZT_Smart_Pointer() { reset(); }
    ZT_Smart_Pointer& operator=(const ZT_Smart_Pointer& o) {
        if (o.m_p) o.m_p->add_reference();
        reset();
        m_p = o.m_p;
        return *this;
    }
    ZT_Smart_Pointer& operator=(T* p) { return *this = ZT_Smart_Pointer(p); }
    void reset() {
        T* p = m_p;
        m_p = nullptr;
        if (p) p->release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator!() const { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// ---------------------------------------------------------------------------
// Wide string.
class ZT_String {
public:
    ZT_String() = default;
    ZT_String(const WCHAR* s) : m_text(s ? s : u"") {}
    ZT_String(const WCHAR* s, std::size_t n) : m_text(s, n) {}
    ZT_String(const std::u16string& s) : m_text(s) {}

    const WCHAR* c_str() const { return m_text.c_str(); }
    operator const WCHAR*() const { return m_text.c_str(); }
    int length() const { return int(m_text.size()); }
    bool is_empty() const { return m_text.empty(); }
    const std::u16string& str() const { return m_text; }

    ZT_String& operator+=(const ZT_String& o) { m_text += o.m_text; return *this; }
    ZT_String& operator+=(const WCHAR* s) { if (s) m_text += s; return *this; }
    friend ZT_String operator+(ZT_String a, const ZT_String& b) { a += b; return a; }
    friend ZT_String operator+(ZT_String a, const WCHAR* b) { a += b; return a; }
    bool operator==(const ZT_String& o) const { return m_text == o.m_text; }
    bool operator!=(const ZT_String& o) const { return m_text != o.m_text; }
    bool operator==(const WCHAR* s) const { return m_text == (s ? s : u""); }

    // printf-style formatting with wide-format rules: %s a wide text, %S or
    // %hs a narrow one, %d %i %u %x %X %c %ld %lu %f %g %%, flags, width, precision.
    ZT_String& Format(const WCHAR* format, ...);
    ZT_String& FormatV(const WCHAR* format, va_list args);

private:
    std::u16string m_text;
};

// Wide printf into a std::u16string (the formatter of ZT_String::Format).
std::u16string ZR_VFormatW(const WCHAR* format, va_list args);
std::u16string ZR_FormatW(const WCHAR* format, ...);

// ---------------------------------------------------------------------------
// Host exceptions.
class ZT_Exception {
public:
    enum { MAX_MESSAGE = 260, MAX_CONTEXTS = 32 };

    ZT_Exception(HINSTANCE resources, int severity, long code, const WCHAR* expression,
                 const WCHAR* message, const WCHAR* revision);
    ZT_Exception(const ZT_Exception&) = default;
    virtual ~ZT_Exception();

    HINSTANCE resource_handle() const { return m_resources; }
    int severity() const { return m_severity; }
    long code() const { return m_code; }
    const ZT_String& expression() const { return m_expression; }
    const ZT_String& message() const { return m_message; }
    const ZT_String& revision() const { return m_revision; }

    // Appends a context name unless the list already holds MAX_CONTEXTS;
    // answers whether it was added.
    bool add_context(const WCHAR* name);
    int context_count() const { return int(m_contexts.size()); }
    const ZT_String& context(int i) const { return m_contexts.at(std::size_t(i)); }

    // One line for a log or a message box: severity, code, expression, message, contexts.
    ZT_String describe() const;

private:
    HINSTANCE m_resources;
    int m_severity;
    long m_code;
    ZT_String m_expression;
    ZT_String m_message;
    ZT_String m_revision;
    std::vector<ZT_String> m_contexts;
};

class ZT_Warning : public ZT_Exception {
public:
    ZT_Warning(HINSTANCE res, long code, const WCHAR* expression, const WCHAR* message, const WCHAR* revision)
        : ZT_Exception(res, 1, code, expression, message, revision) {}
    ~ZT_Warning() override;
};

class ZT_Error : public ZT_Exception {
public:
    ZT_Error(HINSTANCE res, long code, const WCHAR* expression, const WCHAR* message, const WCHAR* revision)
        : ZT_Exception(res, 2, code, expression, message, revision) {}
    ~ZT_Error() override;
};

class ZT_Severe_Error : public ZT_Exception {
public:
    ZT_Severe_Error(HINSTANCE res, long code, const WCHAR* expression, const WCHAR* message, const WCHAR* revision)
        : ZT_Exception(res, 4, code, expression, message, revision) {}
    ~ZT_Severe_Error() override;
};

// The renderer: device and renderer bases, options, palettes, drawing actions.
#include <zrender.h>
