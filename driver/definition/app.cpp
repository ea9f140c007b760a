#include "app.h"

#include "../resources/edition.h"

namespace {
CMfcdll1App theApp;
}

CMfcdll1App::CMfcdll1App() = default;

std::u16string ResourceModulePath(const std::u16string& plugin_path) {
    size_t name_start = plugin_path.find_last_of(u"\\/");
    name_start = name_start == std::u16string::npos ? 0 : name_start + 1;
    size_t dot = plugin_path.rfind(u'.');
    std::u16string stem =
        (dot != std::u16string::npos && dot >= name_start) ? plugin_path.substr(0, dot) : plugin_path;
    return stem + u"Res.dll";
}

BOOL CMfcdll1App::InitInstance() {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(m_hInstance, path, MAX_PATH);
    // Loaded by its full path beside the plug-in: never through a search path.
    std::u16string module = ResourceModulePath(path);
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
