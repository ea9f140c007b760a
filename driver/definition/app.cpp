#include "app.h"

#include "edition.h"

namespace {
CMfcdll1App theApp;
}

CMfcdll1App::CMfcdll1App() = default;

std::u16string path_without_extension(const std::u16string& path) {
    size_t name_start = path.find_last_of(u"\\/");
    name_start = name_start == std::u16string::npos ? 0 : name_start + 1;
    size_t dot = path.rfind(u'.');
    return (dot != std::u16string::npos && dot >= name_start) ? path.substr(0, dot) : path;
}

std::u16string resource_module_path(const std::u16string& plugin_path) {
    return path_without_extension(plugin_path) + u"Res.dll";
}

BOOL CMfcdll1App::InitInstance() {
    WCHAR path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(m_hInstance, path, MAX_PATH);
    // A path cut at the end of the buffer names another file, perhaps in a
    // parent folder: nothing is loaded from it, and start-up fails as it does
    // when the module is missing.
    const bool whole_path = length > 0 && length < MAX_PATH;
    // Loaded by its full path beside the plug-in: never through a search path.
    std::u16string module = whole_path ? resource_module_path(path) : std::u16string();
    m_hResource = module.find_first_of(u"\\/") == std::u16string::npos ? nullptr : LoadLibraryW(module.c_str());
    if (!m_hResource) {
        AfxMessageBox(zr_edition.dll_not_found, MB_OK);
        return FALSE;
    }
    return TRUE;
}

int CMfcdll1App::ExitInstance() {
    if (!m_hResource) return 0;
    FreeLibrary(m_hResource);
    return 1;
}

HINSTANCE GetResourceHandle() { return theApp.resource_module(); }

int StringLength(const char* text) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}

ZT_String LoadResourceText(UINT id) {
    static thread_local WCHAR buffer[4096];
    buffer[0] = 0;
    HINSTANCE module = GetResourceHandle();
    int length = module ? LoadStringW(module, id, buffer, 4096) : 0;
    return length == 0 ? ZT_String() : ZT_String(buffer, size_t(length));
}
