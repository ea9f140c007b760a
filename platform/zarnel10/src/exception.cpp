#include <zarnel10.h>

ZT_Exception::ZT_Exception(HINSTANCE resources, int severity, long code, const WCHAR* expression,
                           const WCHAR* message, const WCHAR* revision)
    : m_resources(resources), m_severity(severity), m_code(code), m_expression(expression),
      m_message(message), m_revision(revision) {
    if (m_message.length() > MAX_MESSAGE) m_message = ZT_String(m_message.c_str(), MAX_MESSAGE);
}

ZT_Exception::~ZT_Exception() = default;
ZT_Warning::~ZT_Warning() = default;
ZT_Error::~ZT_Error() = default;
ZT_Severe_Error::~ZT_Severe_Error() = default;

bool ZT_Exception::add_context(const WCHAR* name) {
    if (m_contexts.size() >= MAX_CONTEXTS) return false;
    m_contexts.emplace_back(name);
    return true;
}

ZT_String ZT_Exception::describe() const {
    const WCHAR* kind = m_severity == 1 ? u"warning" : m_severity == 4 ? u"severe error" : u"error";
    ZT_String s;
    s.Format(u"%s %ld in %s: %s", kind, m_code, m_expression.c_str(), m_message.c_str());
    for (const ZT_String& c : m_contexts) s += ZT_String(u" <- ") + c;
    return s;
}
