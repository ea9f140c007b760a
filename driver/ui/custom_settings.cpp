// Custom Properties: construction, reading the items when the dialog opens,
// the initial state of every control, and writing the items on OK.
#include "custom_settings.h"

#include <memory>

#include "dialog_state.h"
#include "shared_tables.h"

struct CDlgCustomSettings::ItemField {
    CustomItem key;
    int CDlgCustomSettings::*field;
    int fallback;  // when the host has no capability of that name
};

// The items in the order the dialog reads them.
const CDlgCustomSettings::ItemField CDlgCustomSettings::kItemFields[ITEM_COUNT] = {
    {ITEM_DEVICE_ID, &CDlgCustomSettings::m_DeviceID, 0},
    {ITEM_PAPER_KIND, &CDlgCustomSettings::m_PaperKind, 0},
    {ITEM_VRIX_ID, &CDlgCustomSettings::m_VrixID, 0},
    {ITEM_PRIORITY_PICTURE, &CDlgCustomSettings::m_PriorityPicture, 0},
    {ITEM_VRIX_OPT_MODE, &CDlgCustomSettings::m_VrixOptMode, 0},
    {ITEM_PRINT_QUALITY, &CDlgCustomSettings::m_PrintQuality, 0},
    {ITEM_VRIX_PRINT_METHOD, &CDlgCustomSettings::m_VrixPrintMethod, 0},
    {ITEM_VRIX_RES, &CDlgCustomSettings::m_VrixRes, 0},
    {ITEM_PRINT_QUA_DEFAULT, &CDlgCustomSettings::m_PrintQuaDefault, 0},
    {ITEM_COLOR_MODE, &CDlgCustomSettings::m_ColorMode, 0},
    {ITEM_SELECTED_COLOR, &CDlgCustomSettings::m_SelectedColor, 1},
    {ITEM_SELECTED_MONO, &CDlgCustomSettings::m_SelectedMono, 1},
    {ITEM_STRONG_COLOR, &CDlgCustomSettings::m_StrongColor, 0},
    {ITEM_STRONG_CAD, &CDlgCustomSettings::m_StrongCAD, 0},
    {ITEM_COLOR_MATCH, &CDlgCustomSettings::m_ColorMatch, 0},
    {ITEM_BRIGHT_COLOR, &CDlgCustomSettings::m_BrightColor, 2},
    {ITEM_BRIGHT_CAD, &CDlgCustomSettings::m_BrightCAD, 2},
    {ITEM_BRIGHT_MONO, &CDlgCustomSettings::m_BrightMono, 2},
    {ITEM_BRIGHT_BKINK, &CDlgCustomSettings::m_BrightBkink, 2},
    {ITEM_PAPER_HEAD_EDGE, &CDlgCustomSettings::m_PaperHeadEdge, 0},
    {ITEM_DRY_SCAN, &CDlgCustomSettings::m_DryScan, 0},
    {ITEM_DRY_PAGE, &CDlgCustomSettings::m_DryPage, 0},
    {ITEM_SAFTY_LEAD, &CDlgCustomSettings::m_SaftyLead, 0},
    {ITEM_CUT_SPEED, &CDlgCustomSettings::m_CutSpeed, 0},
    {ITEM_HEAD_HEIGHT, &CDlgCustomSettings::m_HeadHeight, 0},
    {ITEM_VACUME_PRINT, &CDlgCustomSettings::m_VacumePrint, 0},
    {ITEM_HEAD_ADJUST, &CDlgCustomSettings::m_HeadAdjust, 0},
};

namespace {

// The order OnOK writes in (rows of the item table): every item but Device_ID.
const int kWriteOrder[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 12, 13, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};
static_assert(sizeof kWriteOrder / sizeof kWriteOrder[0] == 26);

int media_source_of(const ZT_String& name) {
    static const WCHAR* const kSources[] = {u"P0", u"P1", u"P2", u"P3"};
    for (int i = 0; i < 4; ++i)
        if (name == kSources[i]) return i;
    return 0;
}

}  // namespace

CDlgCustomSettings::CDlgCustomSettings(ZT_Smart_Pointer<ZT_Plotter_Definition> definition, CWnd* parent)
    : CDialog(IDD_CUSTOM_SETTINGS, parent), m_Definition(definition) {}

CDlgCustomSettings::~CDlgCustomSettings() = default;

BOOL CDlgCustomSettings::Create(LPCWSTR, LPCWSTR, DWORD, const RECT&, CWnd* parent, UINT, CCreateContext*) {
    return CDialog::Create(IDD_CUSTOM_SETTINGS, parent);
}

BOOL CDlgCustomSettings::PreCreateWindow(CREATESTRUCT& cs) { return CDialog::PreCreateWindow(cs); }

INT_PTR CDlgCustomSettings::DoModal() { return CDialog::DoModal(); }

void CDlgCustomSettings::DoDataExchange(CDataExchange* exchange) {
    CDialog::DoDataExchange(exchange);
    DDX_Control(exchange, IDC_BRIGHTNESS, m_Slider);
}

ZT_String CDlgCustomSettings::InstallMessage() const {
    const bool model = m_DeviceID >= 0 && m_DeviceID < MODEL_ROWS;
    return SubstituteName(MessageInstall(), model ? g_ModelNames[m_DeviceID] : u"");
}

CComboBox* CDlgCustomSettings::List(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }

void CDlgCustomSettings::ClearQualityTables() { InitQualityTables(DialogQualityTables()); }

PrintModeRow CDlgCustomSettings::WorkingRow(int row) const {
    return row >= 0 && row < 3 ? DialogQualityTables().modes[row] : PrintModeRow{0, 0};
}

int& CDlgCustomSettings::SelectedColorMode() { return ColorDevice() ? m_SelectedColor : m_SelectedMono; }

int& CDlgCustomSettings::SelectedBrightness() {
    if (ColorDevice()) return m_SelectedColor == 0 ? m_BrightColor : m_BrightCAD;
    return m_SelectedMono != 0 ? m_BrightMono : m_BrightBkink;
}

int& CDlgCustomSettings::SelectedPaleColor() { return m_SelectedColor == 0 ? m_StrongColor : m_StrongCAD; }

void CDlgCustomSettings::FillColorMatchingList(bool enable) {
    CComboBox* list = List(IDC_COLOR_MATCHING);
    CWnd* label = GetDlgItem(IDC_COLOR_MATCHING_LABEL);
    list->ResetContent();
    list->EnableWindow(enable);
    label->EnableWindow(enable);
    if (!enable) return;
    for (const NamedCodeEntry& row : g_ColorMatchTable) {
        WCHAR name[sizeof row.name + 1] = {};
        MultiByteToWideChar(CP_ACP, 0, row.name, -1, name, int(sizeof row.name));
        list->AddString(name);
    }
    list->SetCurSel(m_ColorMatch);
}

void CDlgCustomSettings::SetBrightnessControls(bool opening) {
    const bool usable = m_ColorType != -2;
    for (int id : {int(IDC_BRIGHTNESS), int(IDC_BRIGHTNESS_LABEL), int(IDC_BRIGHTNESS_DARK), int(IDC_BRIGHTNESS_LIGHT),
                   int(IDC_BRIGHTNESS_DARK_ICON), int(IDC_BRIGHTNESS_LIGHT_ICON)})
        GetDlgItem(id)->EnableWindow(usable);
    if (!usable && !opening) return;
    m_Slider.SetRange(0, 4, TRUE);
    m_Slider.SetTicFreq(1);
    m_Slider.SetLineSize(1);
    m_Slider.SetPos(usable ? SelectedBrightness() : 2);
}

void CDlgCustomSettings::SetPaleColorCheck() {
    auto check = static_cast<CButton*>(GetDlgItem(IDC_PALE_COLOR));
    if (ColorDevice()) {
        check->EnableWindow(TRUE);
        check->SetCheck(SelectedPaleColor() != 0 ? BST_CHECKED : BST_UNCHECKED);
    } else {
        check->SetCheck(BST_UNCHECKED);
        check->EnableWindow(FALSE);
    }
}

BOOL CDlgCustomSettings::OnInitDialog() {
    CDialog::OnInitDialog();

    ZT_Smart_Pointer<ZT_Plotter_Capabilities> caps;
    ZT_Smart_Pointer<ZT_Plotter_Configuration> config;
    if (m_Definition) {
        caps = m_Definition->get_plotter_capabilities();
        config = m_Definition->get_plotter_configuration();
    }

    // Media source, colour type and resolution of the configuration.
    m_MediaSource = 0;
    ZT_Smart_Pointer<ZT_Custom_Configurations> items;
    if (config) {
        if (ZT_Smart_Pointer<ZT_Media_Configuration> media = config->get_media_configuration())
            m_MediaSource = media_source_of(media->get_source_name());
        if (ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = config->get_res_color_mem_configuration()) {
            m_ColorType = rcm->get_current_setting().color_count;
            ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> entries;
            if (caps) entries = caps->get_res_color_mem_capabilities();
            const ZT_ResColorMem* entry = entries ? entries->entry_at(rcm->get_selected_entry()) : nullptr;
            ZT_Resolution resolution;
            if (entry && entry->get_resolution(rcm->get_selected_resolution(), resolution)) {
                m_Resolution[0] = resolution.x;
                m_Resolution[1] = resolution.y;
            }
        }
        items = config->get_custom_configuration();
    }

    // The items: a value counts only where the host also has the capability.
    ZT_Smart_Pointer<ZT_Custom_Capabilities> capabilities;
    if (caps) capabilities = caps->get_custom_capabilities();
    for (int i = 0; i < ITEM_COUNT; ++i) {
        const ItemField& f = kItemFields[i];
        const WCHAR* key = g_CustomItemKeys[f.key];
        m_Items[i] = items ? items->get_item(key) : nullptr;
        const ZT_Custom_Capability* capability = capabilities ? capabilities->get_capability(key) : nullptr;
        const ZT_Custom_Data* data = m_Items[i] ? m_Items[i]->get_data() : nullptr;
        this->*f.field = capability && data ? int(data->get_long()) : f.fallback;
    }

    // A model row the tables do not have: the driver is not installed for it.
    if (m_DeviceID < 0 || m_DeviceID > 2) {
        ZT_String message = InstallMessage();
        MessageBox(message.c_str(), CaptionPrintingFailed(), MB_OK | MB_ICONERROR);
        EndDialog(IDCANCEL);
        return FALSE;
    }

    // The colour-mode list starts from the place the stored colour mode has
    // in it ("Color", "Color (CAD)"; "Monochrome", "Monochrome (BK ink)"), so
    // that either stored choice comes back; a list of one entry holds it at 0.
    m_ColorMode = ColorDevice() ? (m_SelectedColor == 1 ? 1 : 0) : (m_SelectedMono == 1 ? 0 : 1);

    ClearQualityTables();
    ZT_String message = InstallMessage();

    m_KeepMedia = 1;
    if (!FillMediaTypeList(message.c_str())) return FALSE;
    if (m_KeepMedia) m_PaperKind = 0;
    CComboBox* media = List(IDC_MEDIA_TYPE);
    media->SetCurSel(m_PaperKind);
    m_VrixID = int(LONG_PTR(media->GetItemData(m_PaperKind)));

    m_KeepPriority = 1;
    if (!FillPrintPriorityList(message.c_str())) return FALSE;
    if (m_KeepPriority) m_PriorityPicture = 0;
    CComboBox* priority = List(IDC_PRINT_PRIORITY);
    priority->SetCurSel(m_PriorityPicture);
    m_VrixOptMode = int(LONG_PTR(priority->GetItemData(m_PriorityPicture)));

    m_KeepQuality = 1;
    int qualities = FillPrintQualityList(message.c_str());
    if (!qualities) return FALSE;
    if (qualities > 0) {
        if (m_KeepQuality) m_PrintQuality = m_PrintQuaDefault;
        List(IDC_PRINT_QUALITY)->SetCurSel(m_PrintQuality);
        const PrintModeRow row = WorkingRow(m_PrintQuality);
        m_VrixPrintMethod = row.quality;
        m_VrixRes = row.mode;
    }

    m_KeepColorMode = 1;
    int modes = FillColorModeList(message.c_str());
    if (!modes) return FALSE;
    if (modes > 0) {
        if (m_KeepColorMode) m_ColorMode = 0;
        CComboBox* list = List(IDC_COLOR_MODE);
        list->SetCurSel(m_ColorMode);
        SelectedColorMode() = int(LONG_PTR(list->GetItemData(m_ColorMode)));
    }

    FillColorMatchingList(ColorDevice() && m_SelectedColor == 0);
    SetBrightnessControls(true);
    SetPaleColorCheck();
    UpdateData(FALSE);
    return TRUE;
}

void CDlgCustomSettings::OnOK() {
    if (!UpdateData(TRUE)) return;
    for (int i : kWriteOrder) {
        ZT_Custom_Config_Item* item = m_Items[i].get();
        if (!item) continue;
        std::unique_ptr<ZT_Std_Long_Custom_Data> value(new ZT_Std_Long_Custom_Data);
        if (!value) continue;
        value->set_long(this->*kItemFields[i].field);
        try {
            item->set_data(value.get());
        } catch (ZT_Exception&) {
            // The host could not copy the value: the item keeps the one it had.
        }
    }
    EndDialog(IDOK);
}

void CDlgCustomSettings::OnCancel() { CDialog::OnCancel(); }
