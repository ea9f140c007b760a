// The module entry and module state of one module (linked into each plug-in).
// Loading runs the application object's InitInstance; a failed InitInstance
// is followed by ExitInstance and fails the load. Unloading runs ExitInstance.
#include <afxwin.h>

namespace {
AFX_MODULE_STATE g_module_state;
}

__attribute__((visibility("hidden"))) AFX_MODULE_STATE* AfxGetStaticModuleState() { return &g_module_state; }

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module_state.m_hCurrentInstanceHandle = instance;
        g_module_state.m_hCurrentResourceHandle = instance;
        // A module the system kept in memory across an unload constructs no
        // application object again: it starts up its earlier one.
        if (CWinApp* made = AfxTakeConstructedApp()) g_module_state.m_pCurrentWinApp = made;
        AFX_MANAGE_STATE(&g_module_state);
        CWinApp* app = g_module_state.m_pCurrentWinApp;
        if (app) {
            app->m_hInstance = instance;
            if (!app->InitInstance()) {
                app->ExitInstance();
                return FALSE;
            }
        }
        return TRUE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        AFX_MANAGE_STATE(&g_module_state);
        if (CWinApp* app = g_module_state.m_pCurrentWinApp) app->ExitInstance();
    }
    return TRUE;
}
