// Windowing-platform stand-in: the application object, module state and the
// application message box. The module entry ("DllMain") lives in the small
// static part `mfc_entry` that every plug-in links, so each plug-in keeps its
// own module state, as on the real platform.
#pragma once
#include <windows.h>

class CWinApp;

struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
};

// The module state in force (the process's own unless a module made its own current).
AFX_MODULE_STATE* AfxGetModuleState();
// The calling module's own state (defined by the static part, one per module).
AFX_MODULE_STATE* AfxGetStaticModuleState();

// Makes a module state current for the lifetime of the object.
class AFX_MAINTAIN_STATE {
public:
    explicit AFX_MAINTAIN_STATE(AFX_MODULE_STATE* state);
    ~AFX_MAINTAIN_STATE();
    AFX_MAINTAIN_STATE(const AFX_MAINTAIN_STATE&) = delete;
    AFX_MAINTAIN_STATE& operator=(const AFX_MAINTAIN_STATE&) = delete;

private:
    AFX_MODULE_STATE* m_previous;
};
#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE zr_managed_state_(p)

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
CWinApp* AfxGetApp();

// The application message box: the application's name as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);

class CWinApp {
public:
    explicit CWinApp(LPCWSTR app_name = nullptr);
    virtual ~CWinApp();
    virtual BOOL InitInstance();
    virtual int ExitInstance();

    HINSTANCE m_hInstance = nullptr;
    LPCWSTR m_pszAppName = nullptr;
};

// Used by the module entry: the application object that static
// initialisation of the module being loaded has just constructed.
CWinApp* AfxTakeConstructedApp();
