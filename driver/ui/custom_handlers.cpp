// Custom Properties: the message map and the control handlers - which lists
// a changed choice rebuilds, how brightness and the pale-colour check follow
// the colour mode, Defaults, help, and the detailed media settings.
#include <zreg10.h>

#include "custom_settings.h"
#include "detail_setting.h"
#include "dialog_state.h"

BEGIN_MESSAGE_MAP(CDlgCustomSettings, CDialog)
    ON_BN_CLICKED(IDC_HELP_BUTTON, OnHelpButton)
    ON_WM_HELPINFO()
    ON_CBN_SELCHANGE(IDC_MEDIA_TYPE, OnSelchangeMediaType)
    ON_CBN_EDITCHANGE(IDC_MEDIA_TYPE, OnEditchangeMediaType)
    ON_CBN_EDITUPDATE(IDC_MEDIA_TYPE, OnEditupdateMediaType)
    ON_CBN_SELCHANGE(IDC_PRINT_PRIORITY, OnSelchangePrintPriority)
    ON_CBN_EDITCHANGE(IDC_PRINT_PRIORITY, OnEditchangePrintPriority)
    ON_CBN_EDITUPDATE(IDC_PRINT_PRIORITY, OnEditupdatePrintPriority)
    ON_CBN_SELCHANGE(IDC_PRINT_QUALITY, OnSelchangePrintQuality)
    ON_CBN_EDITCHANGE(IDC_PRINT_QUALITY, OnEditchangePrintQuality)
    ON_CBN_EDITUPDATE(IDC_PRINT_QUALITY, OnEditupdatePrintQuality)
    ON_CBN_SELCHANGE(IDC_COLOR_MODE, OnSelchangeColorMode)
    ON_CBN_EDITCHANGE(IDC_COLOR_MODE, OnEditchangeColorMode)
    ON_CBN_EDITUPDATE(IDC_COLOR_MODE, OnEditupdateColorMode)
    ON_CBN_SELCHANGE(IDC_COLOR_MATCHING, OnSelchangeColorMatching)
    ON_CBN_EDITCHANGE(IDC_COLOR_MATCHING, OnEditchangeColorMatching)
    ON_CBN_EDITUPDATE(IDC_COLOR_MATCHING, OnEditupdateColorMatching)
    ON_BN_CLICKED(IDC_PALE_COLOR, OnPaleColorCheck)
    ON_BN_CLICKED(IDC_MEDIA_SETTINGS, OnMediaSettings)
    ON_BN_CLICKED(IDC_DEFAULTS, OnDefaults)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

namespace {

// The entry to select: the wanted one where the list has it, else the first
// (a list may hold a single entry where two are expected).
int entry_or_first(int wanted, int count) { return wanted >= 0 && wanted < count ? wanted : 0; }

}  // namespace

void CDlgCustomSettings::OnHelpButton() { _DoHtmlHelp(help_file_name(), g_DialogHelpTopic, 0); }

// F1 opens no help.
BOOL CDlgCustomSettings::OnHelpInfo(HELPINFO*) { return TRUE; }

// The lists are drop-down lists without an edit field, which send neither
// notification; the handlers only take the controls' data.
void CDlgCustomSettings::OnEditchangeMediaType() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditupdateMediaType() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditchangePrintPriority() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditupdatePrintPriority() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditchangePrintQuality() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditupdatePrintQuality() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditchangeColorMode() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditupdateColorMode() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditchangeColorMatching() { UpdateData(TRUE); }
void CDlgCustomSettings::OnEditupdateColorMatching() { UpdateData(TRUE); }

bool CDlgCustomSettings::reset_print_quality(const WCHAR* message) {
    int qualities = FillPrintQualityList(message);
    if (!qualities) return false;
    if (qualities > 0) {
        m_PrintQuality = m_PrintQuaDefault;
        combo(IDC_PRINT_QUALITY)->SetCurSel(m_PrintQuality);
        const PrintModeRow row = working_row(m_PrintQuality);
        m_VrixPrintMethod = row.quality;
        m_VrixRes = row.mode;
    }
    return true;
}

bool CDlgCustomSettings::reset_print_priority(const WCHAR* message, bool media_default) {
    if (!FillPrintPriorityList(message)) return false;
    CComboBox* priority = combo(IDC_PRINT_PRIORITY);
    m_PriorityPicture = entry_or_first(media_default ? g_DefaultPriorityIndex : 1, priority->GetCount());
    priority->SetCurSel(m_PriorityPicture);
    m_VrixOptMode = int(LONG_PTR(priority->GetItemData(m_PriorityPicture)));
    return reset_print_quality(message);
}

void CDlgCustomSettings::refresh_color_controls() {
    fill_color_matching_list(color_device() && m_SelectedColor == 0);
    set_brightness_controls(false);
    set_pale_color_check();
    UpdateData(TRUE);
}

void CDlgCustomSettings::OnSelchangeMediaType() {
    CComboBox* media = combo(IDC_MEDIA_TYPE);
    m_PaperKind = media->GetCurSel();
    m_VrixID = int(LONG_PTR(media->GetItemData(m_PaperKind)));
    clear_quality_tables();
    ZT_String message = install_message();

    if (!reset_print_priority(message.c_str(), true)) return;

    int modes = FillColorModeList(message.c_str());
    if (!modes) return;
    if (modes > 0) {
        CComboBox* list = combo(IDC_COLOR_MODE);
        m_ColorMode = entry_or_first(color_device() && g_LinePriorityFlag ? 1 : 0, list->GetCount());
        list->SetCurSel(m_ColorMode);
        selected_color_mode() = int(LONG_PTR(list->GetItemData(m_ColorMode)));
    }
    refresh_color_controls();
}

void CDlgCustomSettings::OnSelchangePrintPriority() {
    CComboBox* priority = combo(IDC_PRINT_PRIORITY);
    m_PriorityPicture = priority->GetCurSel();
    m_VrixOptMode = int(LONG_PTR(priority->GetItemData(m_PriorityPicture)));
    clear_quality_tables();
    ZT_String message = install_message();

    if (!reset_print_quality(message.c_str())) return;

    int modes = FillColorModeList(message.c_str());
    if (!modes) return;
    if (modes > 0) {
        CComboBox* list = combo(IDC_COLOR_MODE);
        m_ColorMode = 0;
        list->SetCurSel(0);
        selected_color_mode() = int(LONG_PTR(list->GetItemData(0)));
    }
    refresh_color_controls();
}

void CDlgCustomSettings::OnSelchangePrintQuality() {
    m_PrintQuality = combo(IDC_PRINT_QUALITY)->GetCurSel();
    const PrintModeRow row = working_row(m_PrintQuality);
    m_VrixPrintMethod = row.quality;
    m_VrixRes = row.mode;
    ZT_String message = install_message();

    // The colour choice stays where the rebuilt list offers it at the same place.
    m_KeepColorMode = 1;
    int modes = FillColorModeList(message.c_str());
    if (!modes) return;
    if (modes > 0) {
        if (m_KeepColorMode) m_ColorMode = 0;
        CComboBox* list = combo(IDC_COLOR_MODE);
        list->SetCurSel(m_ColorMode);
        selected_color_mode() = int(LONG_PTR(list->GetItemData(m_ColorMode)));
    }
    refresh_color_controls();
}

void CDlgCustomSettings::OnSelchangeColorMode() {
    CComboBox* list = combo(IDC_COLOR_MODE);
    m_ColorMode = list->GetCurSel();
    selected_color_mode() = int(LONG_PTR(list->GetItemData(m_ColorMode)));
    refresh_color_controls();
}

void CDlgCustomSettings::OnSelchangeColorMatching() {
    m_ColorMatch = combo(IDC_COLOR_MATCHING)->GetCurSel();
    UpdateData(TRUE);
}

void CDlgCustomSettings::OnHScroll(UINT code, UINT position, CScrollBar* scroll_bar) {
    if (static_cast<const void*>(scroll_bar) == static_cast<const void*>(&m_Slider)) {
        if (m_ColorType != -2) selected_brightness() = m_Slider.GetPos();
        UpdateData(TRUE);
    }
    CDialog::OnHScroll(code, position, scroll_bar);
}

void CDlgCustomSettings::OnPaleColorCheck() {
    if (color_device()) {
        int& pale = selected_pale_color();
        pale = pale ? 0 : 1;
        static_cast<CButton*>(GetDlgItem(IDC_PALE_COLOR))->SetCheck(pale ? BST_CHECKED : BST_UNCHECKED);
    }
    UpdateData(TRUE);
}

void CDlgCustomSettings::OnDefaults() {
    clear_quality_tables();
    ZT_String message = install_message();

    m_PaperKind = 0;
    CComboBox* media = combo(IDC_MEDIA_TYPE);
    media->SetCurSel(0);
    m_VrixID = int(LONG_PTR(media->GetItemData(0)));

    if (!reset_print_priority(message.c_str(), false)) return;

    int modes = FillColorModeList(message.c_str());
    if (!modes) return;
    if (modes > 0) {
        CComboBox* list = combo(IDC_COLOR_MODE);
        if (color_device()) {
            m_ColorMode = entry_or_first(1, list->GetCount());
            list->SetCurSel(m_ColorMode);
            m_SelectedColor = int(LONG_PTR(list->GetItemData(m_ColorMode)));
        } else {
            m_ColorMode = 0;
            list->SetCurSel(0);
            m_SelectedMono = int(LONG_PTR(list->GetItemData(0)));
        }
    }

    const bool matching = color_device() && m_SelectedColor == 0;
    if (matching) m_ColorMatch = 1;
    fill_color_matching_list(matching);
    if (m_ColorType != -2) m_BrightCAD = m_BrightColor = m_BrightMono = m_BrightBkink = 2;
    set_brightness_controls(false);
    if (color_device()) m_StrongCAD = m_StrongColor = 0;
    set_pale_color_check();

    GotoDlgCtrl(GetDlgItem(IDC_MEDIA_TYPE));
    UpdateData(FALSE);
}

void CDlgCustomSettings::OnMediaSettings() {
    CDlgDetailSetting detail(nullptr);
    g_DetailSettings = {m_PaperHeadEdge, m_DryScan, m_DryPage, m_SaftyLead, m_CutSpeed, m_HeadAdjust};
    if (detail.DoModal() == IDOK) {
        m_PaperHeadEdge = g_DetailSettings.PaperHeadEdge;
        m_DryScan = g_DetailSettings.DryScan;
        m_DryPage = g_DetailSettings.DryPage;
        m_SaftyLead = g_DetailSettings.SaftyLead;
        m_CutSpeed = g_DetailSettings.CutSpeed;
        m_HeadAdjust = g_DetailSettings.HeadAdjust;
        UpdateData(TRUE);
    }
}
