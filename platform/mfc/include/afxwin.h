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

// ---------------------------------------------------------------------------
// Windows, dialogs and controls. A CWnd wraps a window handle of the Win32
// stand-in's control model; a dialog's messages reach its handlers through
// the class's message map. Handles the program has not bound to an object of
// its own come back from FromHandle (and GetDlgItem) as temporary objects of
// the control's class (CComboBox, CButton, CStatic, CSliderCtrl), which live
// until their window is destroyed.
#include <winuser.h>

#include <bit>

class CCmdTarget;
class CWnd;
class CScrollBar;
class CDataExchange;
struct CCreateContext;
// A handler of another signature is kept in its entry as this, bit for bit,
// and taken back out as what the entry's signature says it is.
typedef void (CCmdTarget::*AFX_PMSG)();

// Handler signatures of the message maps.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_vv,         // void (): commands and control notifications
    AfxSig_vwwW,       // void (UINT code, UINT position, CScrollBar*): WM_HSCROLL, WM_VSCROLL
    AfxSig_bHELPINFO,  // BOOL (HELPINFO*): WM_HELP
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define afx_msg

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        typedef baseClass TheBaseClass;                                              \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                     \
    {0, 0, 0, 0, AfxSig_end, nullptr}                                         \
    }                                                                         \
    ;                                                                         \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                              \
    }

#define ON_COMMAND(id, memberFxn) \
    {WM_COMMAND, 0, UINT(id), UINT(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, UINT(code), UINT(id), UINT(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_WM_HSCROLL()                                       \
    {WM_HSCROLL, 0, 0, 0, AfxSig_vwwW,                        \
     std::bit_cast<AFX_PMSG>(static_cast<void (CWnd::*)(UINT, UINT, CScrollBar*)>(&ThisClass::OnHScroll))},
#define ON_WM_HELPINFO()           \
    {WM_HELP, 0, 0, 0, AfxSig_bHELPINFO, \
     std::bit_cast<AFX_PMSG>(static_cast<BOOL (CWnd::*)(HELPINFO*)>(&ThisClass::OnHelpInfo))},

class CObject {
public:
    virtual ~CObject();
};

class CCmdTarget : public CObject {
public:
    virtual const AFX_MSGMAP* GetMessageMap() const;

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
};

// What a data exchange failure throws (UpdateData answers FALSE).
class CUserException {};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy, cx, y, x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW CREATESTRUCT;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to the handle, else a temporary one (null for null).
    static CWnd* FromHandle(HWND window);
    // The object bound to the handle, or null.
    static CWnd* FromHandlePermanent(HWND window);
    BOOL Attach(HWND window);
    HWND Detach();
    BOOL SubclassWindow(HWND window);

    virtual BOOL Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent,
                        UINT id, CCreateContext* context = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL DestroyWindow();

    CWnd* GetDlgItem(int id) const;
    void GetDlgItem(int id, HWND* window) const;
    CWnd* GetParent() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);
    BOOL IsWindowVisible() const;
    void SetWindowText(LPCWSTR text);
    int GetWindowText(LPWSTR buffer, int size) const;
    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
    // A message box owned by this window; no caption: the application's name.
    int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, UINT type = MB_OK);

    // Data exchange with the controls: FALSE when an exchange failed.
    BOOL UpdateData(BOOL save_and_validate = TRUE);
    virtual void DoDataExchange(CDataExchange* exchange);

    // Dispatches a message through the message maps; FALSE when no handler
    // took it (or the handler asked for the default processing).
    virtual BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

protected:
    // The default processing of the message being handled.
    LRESULT Default();
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scroll_bar);
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    DECLARE_MESSAGE_MAP()
};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save_and_validate) : m_bSaveAndValidate(save_and_validate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control's handle; fails the exchange when the dialog has none.
    HWND PrepareCtrl(int id);
    [[noreturn]] void Fail();
};

// Binds a control of the dialog to a control object (once).
void DDX_Control(CDataExchange* exchange, int id, CWnd& control);

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT template_id, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally from its template in the current resource
    // module; without a parent the active window owns it. Answers the value
    // given to EndDialog, or -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    using CWnd::Create;
    // Makes the dialog modeless from its template.
    virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
    void EndDialog(int result);
    void GotoDlgCtrl(CWnd* control);
    virtual BOOL OnInitDialog();

protected:
    virtual void OnOK();
    virtual void OnCancel();

    UINT m_nIDHelp = 0;
    LPCWSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;
    DECLARE_MESSAGE_MAP()

private:
    friend INT_PTR AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// The dialog procedure of every CDialog.
INT_PTR AfxDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The control classes keep their destructors (and with them their virtual
// tables and type information) in the library, so that a module using them
// defines none of them itself: the library never binds to a module's copy,
// and a module that goes away leaves nothing of its own behind in it.
class CStatic : public CWnd {
public:
    ~CStatic() override;
};

class CButton : public CWnd {
public:
    ~CButton() override;
    void SetCheck(int check);
    int GetCheck() const;
};

class CComboBox : public CWnd {
public:
    ~CComboBox() override;
    int AddString(LPCWSTR text);
    void ResetContent();
    int SetCurSel(int index);
    int GetCurSel() const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int GetCount() const;
};

// The scroll-bar argument of OnHScroll: the control that scrolled, passed as
// the window object it is (compare it by address with a control member).
class CScrollBar : public CWnd {
public:
    ~CScrollBar() override;
};
