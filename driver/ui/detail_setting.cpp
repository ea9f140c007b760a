#include "detail_setting.h"

#include "dialog_state.h"
#include "shared_tables.h"

BEGIN_MESSAGE_MAP(CDlgDetailSetting, CDialog)
    ON_BN_CLICKED(IDC_DETAIL_DEFAULTS, OnDefaults)
    ON_CBN_SELCHANGE(IDC_DRY_PAGE, OnSelchangeDryPage)
    ON_CBN_SELCHANGE(IDC_DRY_SCAN, OnSelchangeDryScan)
    ON_CBN_SELCHANGE(IDC_SAFTY_LEAD, OnSelchangeSaftyLead)
    ON_CBN_SELCHANGE(IDC_CUT_SPEED, OnSelchangeCutSpeed)
    ON_CBN_EDITCHANGE(IDC_DRY_PAGE, OnEditchangeDryPage)
    ON_CBN_EDITCHANGE(IDC_DRY_SCAN, OnEditchangeDryScan)
    ON_CBN_EDITCHANGE(IDC_SAFTY_LEAD, OnEditchangeSaftyLead)
    ON_CBN_EDITCHANGE(IDC_CUT_SPEED, OnEditchangeCutSpeed)
    ON_BN_CLICKED(IDC_KEEP_MEDIA_SIZE, OnKeepMediaSize)
    ON_BN_CLICKED(IDC_NO_HEAD_ADJUST, OnNoHeadAdjust)
    ON_CBN_SELCHANGE(IDC_DETAIL_UNUSED_1, OnSelchangeUnused1)
    ON_CBN_SELCHANGE(IDC_DETAIL_UNUSED_2, OnSelchangeUnused2)
END_MESSAGE_MAP()

namespace {

// The list shows the table's names in table order; the value is the row.
template <size_t N>
void fill_list(CComboBox& list, const NamedCodeEntry (&table)[N], int selected) {
    list.ResetContent();
    for (const NamedCodeEntry& row : table) {
        WCHAR name[sizeof row.name + 1] = {};
        MultiByteToWideChar(CP_ACP, 0, row.name, -1, name, int(sizeof row.name));
        list.AddString(name);
    }
    list.SetCurSel(selected);
}

int toggled(int value) { return value ? 0 : 1; }

}  // namespace

CDlgDetailSetting::CDlgDetailSetting(CWnd* parent) : CDialog(IDD_DETAIL_SETTING, parent) {}

CDlgDetailSetting::~CDlgDetailSetting() = default;

INT_PTR CDlgDetailSetting::DoModal() { return CDialog::DoModal(); }

void CDlgDetailSetting::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_NO_HEAD_ADJUST, m_NoHeadAdjust);
    DDX_Control(exchange, IDC_KEEP_MEDIA_SIZE, m_KeepMediaSize);
    DDX_Control(exchange, IDC_CUT_SPEED, m_CutSpeed);
    DDX_Control(exchange, IDC_SAFTY_LEAD, m_SaftyLead);
    DDX_Control(exchange, IDC_DRY_SCAN, m_DryScan);
    DDX_Control(exchange, IDC_DRY_PAGE, m_DryPage);
}

BOOL CDlgDetailSetting::OnInitDialog() {
    CDialog::OnInitDialog();
    const DetailSettings& d = g_DetailSettings;
    m_KeepMediaSize.SetCheck(d.PaperHeadEdge ? BST_CHECKED : BST_UNCHECKED);
    fill_list(m_DryScan, g_DryScanTable, d.DryScan);
    fill_list(m_DryPage, g_DryPageTable, d.DryPage);
    fill_list(m_SaftyLead, g_SaftyLeadTable, d.SaftyLead);
    fill_list(m_CutSpeed, g_CutSpeedTable, d.CutSpeed);
    m_NoHeadAdjust.SetCheck(d.HeadAdjust ? BST_CHECKED : BST_UNCHECKED);
    UpdateData(FALSE);
    return TRUE;
}

// The lists write the exchange at once, before OK.
void CDlgDetailSetting::OnSelchangeDryPage() {
    g_DetailSettings.DryPage = m_DryPage.GetCurSel();
    UpdateData(TRUE);
}
void CDlgDetailSetting::OnSelchangeDryScan() {
    g_DetailSettings.DryScan = m_DryScan.GetCurSel();
    UpdateData(TRUE);
}
void CDlgDetailSetting::OnSelchangeSaftyLead() {
    g_DetailSettings.SaftyLead = m_SaftyLead.GetCurSel();
    UpdateData(TRUE);
}
void CDlgDetailSetting::OnSelchangeCutSpeed() {
    g_DetailSettings.CutSpeed = m_CutSpeed.GetCurSel();
    UpdateData(TRUE);
}
void CDlgDetailSetting::OnEditchangeDryPage() {}
void CDlgDetailSetting::OnEditchangeDryScan() {}
void CDlgDetailSetting::OnEditchangeSaftyLead() {}
void CDlgDetailSetting::OnEditchangeCutSpeed() {}
void CDlgDetailSetting::OnSelchangeUnused1() {}
void CDlgDetailSetting::OnSelchangeUnused2() {}

void CDlgDetailSetting::OnKeepMediaSize() {
    g_DetailSettings.PaperHeadEdge = toggled(g_DetailSettings.PaperHeadEdge);
    m_KeepMediaSize.SetCheck(g_DetailSettings.PaperHeadEdge);
    UpdateData(TRUE);
}

void CDlgDetailSetting::OnNoHeadAdjust() {
    g_DetailSettings.HeadAdjust = toggled(g_DetailSettings.HeadAdjust);
    m_NoHeadAdjust.SetCheck(g_DetailSettings.HeadAdjust);
    UpdateData(TRUE);
}

void CDlgDetailSetting::OnDefaults() {
    g_DetailSettings = DetailSettings();
    m_KeepMediaSize.SetCheck(BST_UNCHECKED);
    m_DryScan.SetCurSel(0);
    m_DryPage.SetCurSel(0);
    m_SaftyLead.SetCurSel(0);
    m_CutSpeed.SetCurSel(0);
    m_NoHeadAdjust.SetCheck(BST_UNCHECKED);
    UpdateData(FALSE);
}

void CDlgDetailSetting::OnOK() {
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDlgDetailSetting::OnCancel() { EndDialog(IDCANCEL); }
