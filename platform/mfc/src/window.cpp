// Window objects: the handle maps, message-map dispatch and the CWnd calls.
#include <afxcmn.h>
#include <afxwin.h>
#include <zr_windows.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The maps live as long as the library: a host may unload the plug-in and
// with it this library, which then takes its listener back (below).
std::unordered_map<HWND, CWnd*>& permanent_map() {
    static std::unordered_map<HWND, CWnd*> m;
    return m;
}
std::unordered_map<HWND, std::unique_ptr<CWnd>>& temporary_map() {
    static std::unordered_map<HWND, std::unique_ptr<CWnd>> m;
    return m;
}

// A window going away is forgotten: its bound object keeps no handle, its
// temporary object is deleted.
void forget_window(void*, HWND window) {
    auto& permanent = permanent_map();
    if (auto it = permanent.find(window); it != permanent.end()) {
        it->second->m_hWnd = nullptr;
        permanent.erase(it);
    }
    auto& temporary = temporary_map();
    if (auto it = temporary.find(window); it != temporary.end()) {
        it->second->m_hWnd = nullptr;
        temporary.erase(it);
    }
}

struct ListenerRegistration {
    ListenerRegistration() {
        permanent_map();  // made before the registration, so gone after it
        temporary_map();
        ZR_AddWindowDestroyListener(forget_window, nullptr);
    }
    ~ListenerRegistration() { ZR_RemoveWindowDestroyListener(forget_window, nullptr); }
} g_registration;

// The message being handled, for Default().
struct MessageFrame {
    UINT message;
    bool default_wanted;
};
thread_local std::vector<MessageFrame> g_frames;

std::unique_ptr<CWnd> temporary_for(HWND window) {
    ZR_WindowState state;
    if (!ZR_GetWindowState(window, state)) return nullptr;
    switch (state.kind) {
        case ZR_WindowKind::ComboBox: return std::make_unique<CComboBox>();
        case ZR_WindowKind::PushButton:
        case ZR_WindowKind::CheckBox:
        case ZR_WindowKind::GroupBox: return std::make_unique<CButton>();
        case ZR_WindowKind::Label:
        case ZR_WindowKind::Icon:
        case ZR_WindowKind::Line: return std::make_unique<CStatic>();
        case ZR_WindowKind::Trackbar: return std::make_unique<CSliderCtrl>();
        case ZR_WindowKind::ProgressBar:
        case ZR_WindowKind::Dialog: break;
    }
    return std::make_unique<CWnd>();
}

}  // namespace

CObject::~CObject() = default;
CStatic::~CStatic() = default;
CButton::~CButton() = default;
CComboBox::~CComboBox() = default;
CScrollBar::~CScrollBar() = default;
CSliderCtrl::~CSliderCtrl() = default;

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd) {
        HWND window = Detach();
        // A window still bound to its object goes with it.
        if (IsWindow(window)) ::DestroyWindow(window);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    auto& permanent = permanent_map();
    auto it = permanent.find(window);
    return it == permanent.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND window) {
    if (!window || !IsWindow(window)) return nullptr;
    if (CWnd* bound = FromHandlePermanent(window)) return bound;
    auto& temporary = temporary_map();
    auto it = temporary.find(window);
    if (it != temporary.end()) return it->second.get();
    std::unique_ptr<CWnd> made = temporary_for(window);
    if (!made) return nullptr;
    made->m_hWnd = window;
    CWnd* result = made.get();
    temporary.emplace(window, std::move(made));
    return result;
}

BOOL CWnd::Attach(HWND window) {
    if (!window || m_hWnd || FromHandlePermanent(window)) return FALSE;
    temporary_map().erase(window);
    m_hWnd = window;
    permanent_map()[window] = this;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (window) {
        auto& permanent = permanent_map();
        if (auto it = permanent.find(window); it != permanent.end() && it->second == this) permanent.erase(it);
    }
    m_hWnd = nullptr;
    return window;
}

BOOL CWnd::SubclassWindow(HWND window) { return IsWindow(window) && Attach(window); }


BOOL CWnd::Create(LPCWSTR class_name, LPCWSTR window_name, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  CCreateContext*) {
    CREATESTRUCT cs{};
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.style = LONG(style);
    cs.lpszName = window_name;
    cs.lpszClass = class_name;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<uintptr_t>(id));
    if (!PreCreateWindow(cs)) return FALSE;
    HWND window = ::CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                    cs.hwndParent, cs.hMenu, AfxGetInstanceHandle(), nullptr);
    return window && Attach(window);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::GetDlgItem(int id, HWND* window) const {
    if (window) *window = ::GetDlgItem(m_hWnd, id);
}
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::SetWindowText(LPCWSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPWSTR buffer, int size) const { return ::GetWindowTextW(m_hWnd, buffer, size); }
LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return ::SendMessageW(m_hWnd, message, wparam, lparam);
}

int CWnd::MessageBox(LPCWSTR text, LPCWSTR caption, UINT type) {
    std::u16string name;
    if (!caption) {
        CWinApp* app = AfxGetApp();
        name = app && app->m_pszAppName ? app->m_pszAppName : u"";
        caption = name.c_str();
    }
    return ::MessageBoxW(m_hWnd, text, caption, type);
}

BOOL CWnd::UpdateData(BOOL save_and_validate) {
    CDataExchange exchange(this, save_and_validate);
    try {
        DoDataExchange(&exchange);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

HWND CDataExchange::PrepareCtrl(int id) {
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!control) Fail();
    return control;
}

void CDataExchange::Fail() { throw CUserException(); }

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
    if (control.m_hWnd) return;
    HWND window = exchange->PrepareCtrl(id);
    if (!control.SubclassWindow(window)) exchange->Fail();
}

LRESULT CWnd::Default() {
    if (!g_frames.empty()) g_frames.back().default_wanted = true;
    return 0;
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return BOOL(Default()); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    const UINT code = HIWORD(wparam), id = LOWORD(wparam);
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND && (e->nCode != code || id < e->nID || id > e->nLastID)) continue;
            g_frames.push_back({message, false});
            struct Pop {
                ~Pop() { g_frames.pop_back(); }
            } pop;
            LRESULT r = 0;
            switch (e->nSig) {
                case AfxSig_vv:
                    (this->*(e->pfn))();
                    break;
                case AfxSig_vwwW: {
                    auto handler = std::bit_cast<void (CWnd::*)(UINT, UINT, CScrollBar*)>(e->pfn);
                    CWnd* bar = FromHandle(reinterpret_cast<HWND>(lparam));
                    (this->*handler)(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<CScrollBar*>(bar));
                    break;
                }
                case AfxSig_bHELPINFO: {
                    auto handler = std::bit_cast<BOOL (CWnd::*)(HELPINFO*)>(e->pfn);
                    r = (this->*handler)(reinterpret_cast<HELPINFO*>(lparam));
                    break;
                }
                default:
                    continue;
            }
            if (result) *result = r;
            return g_frames.back().default_wanted ? FALSE : TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------
// Control wrappers.

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check), 0); }
int CButton::GetCheck() const { return int(::SendMessageW(m_hWnd, BM_GETCHECK, 0, 0)); }

int CComboBox::AddString(LPCWSTR text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT, 0, 0); }
int CComboBox::SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index), 0)); }
int CComboBox::GetCurSel() const { return int(::SendMessageW(m_hWnd, CB_GETCURSEL, 0, 0)); }
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data)));
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    return DWORD_PTR(::SendMessageW(m_hWnd, CB_GETITEMDATA, WPARAM(index), 0));
}
int CComboBox::GetCount() const { return int(::SendMessageW(m_hWnd, CB_GETCOUNT, 0, 0)); }

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    SendMessage(TBM_SETRANGE, WPARAM(redraw), MAKELPARAM(minimum, maximum));
}
void CSliderCtrl::SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }
int CSliderCtrl::GetPos() const { return int(::SendMessageW(m_hWnd, TBM_GETPOS, 0, 0)); }
void CSliderCtrl::SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, WPARAM(frequency), 0); }
int CSliderCtrl::SetLineSize(int size) { return int(SendMessage(TBM_SETLINESIZE, 0, size)); }
