#include <afxwin.h>

#include <string>

namespace {

AFX_MODULE_STATE g_process_state;
thread_local AFX_MODULE_STATE* g_current = nullptr;
CWinApp* g_constructed = nullptr;

AFX_MODULE_STATE* current() { return g_current ? g_current : &g_process_state; }

}  // namespace

AFX_MODULE_STATE* AfxGetModuleState() { return current(); }

AFX_MAINTAIN_STATE::AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state) : m_previous(g_current) { g_current = state; }
AFX_MAINTAIN_STATE::~AFX_MAINTAIN_STATE() { g_current = m_previous; }

HINSTANCE AfxGetInstanceHandle() { return current()->m_hCurrentInstanceHandle; }
HINSTANCE AfxGetResourceHandle() { return current()->m_hCurrentResourceHandle; }
CWinApp* AfxGetApp() { return current()->m_pCurrentWinApp; }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    std::u16string caption;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName) {
        caption = app->m_pszAppName;
    } else {
        // The module's file name without its extension, as the application's name.
        WCHAR path[MAX_PATH] = {};
        GetModuleFileNameW(AfxGetInstanceHandle(), path, MAX_PATH);
        WCHAR name[_MAX_FNAME] = {};
        _wsplitpath(path, nullptr, nullptr, name, nullptr);
        caption = name;
    }
    return MessageBoxW(nullptr, text, caption.c_str(), type);
}

CWinApp::CWinApp(LPCWSTR app_name) : m_pszAppName(app_name) { g_constructed = this; }
CWinApp::~CWinApp() {
    if (g_constructed == this) g_constructed = nullptr;
}
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }

CWinApp* AfxTakeConstructedApp() {
    CWinApp* app = g_constructed;
    g_constructed = nullptr;
    return app;
}
