// Dialogs: modal and modeless runs from the templates of the current resource
// module, the dialog procedure that feeds the message maps, OK and Cancel.
#include <afxwin.h>

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent)
    : m_nIDHelp(template_id), m_lpszTemplateName(MAKEINTRESOURCEW(template_id)), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

INT_PTR AfxDlgProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        auto dialog = reinterpret_cast<CDialog*>(lparam);
        if (!dialog || !dialog->Attach(window)) return FALSE;
        return dialog->OnInitDialog();
    }
    CWnd* target = CWnd::FromHandlePermanent(window);
    if (!target) return FALSE;
    LRESULT result = 0;
    if (!target->OnWndMsg(message, wparam, lparam, &result)) return FALSE;
    // A help handler's answer is the message's result; everything else handled is TRUE.
    return message == WM_HELP ? INT_PTR(result) : TRUE;
}

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : ::GetActiveWindow();
    INT_PTR result = ::DialogBoxParamW(AfxGetResourceHandle(), m_lpszTemplateName, owner, AfxDlgProc,
                                       reinterpret_cast<LPARAM>(this));
    // The window is gone; a failed creation may have left the binding.
    if (m_hWnd && !IsWindow(m_hWnd)) Detach();
    return result;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    m_nIDHelp = template_id;
    m_lpszTemplateName = MAKEINTRESOURCEW(template_id);
    m_pParentWnd = parent;
    HWND window = ::CreateDialogParamW(AfxGetResourceHandle(), m_lpszTemplateName, parent ? parent->m_hWnd : nullptr,
                                       AfxDlgProc, reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1);
}

BOOL CDialog::OnInitDialog() {
    if (!UpdateData(FALSE)) {
        EndDialog(-1);
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
