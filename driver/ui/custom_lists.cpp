// Custom Properties: the lists that depend on the printer model and the
// media (media type, print priority, print quality, colour mode), each built
// from a fresh load of the model's media database, and the print-mode probe.
#include <cstdlib>
#include <cstring>

#include "custom_settings.h"
#include "dialog_state.h"
#include "vrix3.h"

struct CDlgCustomSettings::DatabaseImage {
    void* data = nullptr;
    DatabaseImage() = default;
    DatabaseImage(const DatabaseImage&) = delete;
    DatabaseImage& operator=(const DatabaseImage&) = delete;
    ~DatabaseImage() { std::free(data); }
};

namespace {

// Paper-source bits a media record needs (one of them) for a model row and
// media source.
uint16_t source_bits(int model, int source) {
    static const uint16_t kSmallModels[4] = {0x0F00, 0x000F, 0x3080, 0x0010};
    static const uint16_t kLargeModel[4] = {0x0F00, 0x3080, 0, 0};
    if (source < 0 || source > 3) return 0;
    if (model == 0 || model == 1) return kSmallModels[source];
    if (model == 2) return kLargeModel[source];
    return 0;
}

// Adds a narrow name (the edition's ANSI code page) with its item data.
int add_entry(CComboBox* list, const char* name, size_t length, LONG_PTR data) {
    WCHAR wide[96] = {};
    if (length > 0) MultiByteToWideChar(CP_ACP, 0, name, int(length), wide, 95);
    int index = list->AddString(wide);
    list->SetItemData(index, DWORD_PTR(data));
    return index;
}

int add_entry(CComboBox* list, const char* name, LONG_PTR data) {
    return add_entry(list, name, strnlen(name, 95), data);
}

}  // namespace

int CDlgCustomSettings::Fail(const WCHAR* message) {
    MessageBox(message, CaptionPrintingFailed(), MB_OK | MB_ICONERROR);
    EndDialog(IDCANCEL);
    return 0;
}

bool CDlgCustomSettings::LoadModelDatabase(const WCHAR* message, DatabaseImage& image) {
    char narrow[MAX_PATH] = {};
    WCHAR wide[MAX_PATH] = {};
    if (!GetModelFilePath(m_DeviceID, narrow, wide) || GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES)
        return Fail(message);
    // A file that answers no size, memory that cannot be had, or a load that
    // fails: the database cannot be used, as a missing one cannot.
    uint32_t size = vrix3LoadDatabase(narrow, nullptr, 0);
    image.data = size ? std::calloc(size, 1) : nullptr;
    if (!image.data || vrix3LoadDatabase(narrow, image.data, size) == 0) return Fail(message);
    return true;
}

bool CDlgCustomSettings::LoadMediaModes(const WCHAR* message, DatabaseImage& image, uint32_t& mode_mask) {
    if (!LoadModelDatabase(message, image)) return false;
    vrix3HideByAttribute(image.data, 0x10, 1);
    mode_mask = 0;
    if (vrix3GetModeMask(image.data, uint16_t(m_VrixID), 1, &mode_mask) == 0) return Fail(message);
    return true;
}

bool CDlgCustomSettings::SelectPrintMode(DatabaseImage& image, uint32_t& key) {
    key = (m_VrixOptMode & 2) ? 2 : (m_VrixOptMode & 4) ? 4 : 0;
    return key && vrix3SelectMode(image.data, uint16_t(m_VrixID), key) == 1;
}

int CDlgCustomSettings::FillMediaTypeList(const WCHAR* message) {
    DatabaseImage image;
    if (!LoadModelDatabase(message, image)) return 0;
    vrix3Header header{};
    if (!vrix3GetHeaderInfo(image.data, &header) || std::strcmp(header.format_version, "3.0") != 0 ||
        std::strtod(header.database_version, nullptr) < 2.0)
        return Fail(InstallMessage().c_str());

    int count = vrix3CountVisibleRecords(image.data);
    CComboBox* list = List(IDC_MEDIA_TYPE);
    list->ResetContent();
    const uint16_t wanted = source_bits(m_DeviceID, m_MediaSource);
    for (int n = 1; n <= count; ++n) {
        uint16_t id = 0;
        if (!vrix3GetVisibleRecordId(image.data, int16_t(n), &id)) continue;
        const uint16_t mask = uint16_t(vrix3GetSourceMask(image.data, id, 1));
        // The media name table's name, else the database's for the edition's
        // language (64 bytes, not terminated when all are used).
        char name[64] = {};
        size_t length = 0;
        if (const char* own = FindMediaDisplayName(id)) {
            length = strnlen(own, sizeof name);
            std::memcpy(name, own, length);
        } else {
            int16_t got = vrix3GetLocalizedName(image.data, id, MediaLanguageCode(), name);
            length = got > 0 ? size_t(got) : 0;
        }
        uint32_t attributes = 0;
        vrix3GetAttributes(image.data, id, &attributes);
        if (length == 0 || (attributes & 0x10) || mask == 0 || !(mask & wanted)) continue;
        const LONG_PTR data = int16_t(id);
        int index = add_entry(list, name, length, data);
        if (index == m_PaperKind && m_VrixID == data) m_KeepMedia = 0;
    }
    return count;
}

int CDlgCustomSettings::FillPrintPriorityList(const WCHAR* message) {
    DatabaseImage image;
    uint32_t mask = 0;
    if (!LoadMediaModes(message, image, mask)) return 0;
    CComboBox* list = List(IDC_PRINT_PRIORITY);
    list->ResetContent();
    g_DefaultPriorityIndex = 0;
    g_LinePriorityFlag = 0;
    if (mask & 4) {
        int index = add_entry(list, g_PriorityNames[1], 4);
        if (index == m_PriorityPicture && (m_VrixOptMode & 4)) m_KeepPriority = 0;
    }
    if (mask & 2) {
        int index = add_entry(list, g_PriorityNames[0], 2);
        if (index == m_PriorityPicture && (m_VrixOptMode & 2)) m_KeepPriority = 0;
        g_DefaultPriorityIndex = mask == 2 ? 0 : 1;
        g_LinePriorityFlag = 1;
    }
    return list->GetCount();
}

int CDlgCustomSettings::ProbePrintModes(void* image) {
    static const struct {
        int16_t level;
        int row;
    } kLevels[] = {{1, 2}, {2, 1}, {4, 0}};
    static const int16_t kLineOrder[4] = {4, 2, 1, 8};
    static const int16_t kImageOrder[4] = {8, 1, 2, 4};
    QualityTables& tables = DialogQualityTables();
    const uint16_t id = uint16_t(m_VrixID);
    const uint16_t levels = uint16_t(vrix3GetQualityLevels(image, id));
    for (const auto& level : kLevels) {
        if (!(levels & level.level)) continue;
        const uint16_t modes = uint16_t(vrix3GetPrintModeMask(image, id, level.level));
        for (int t = 0; t < 2; ++t) {
            QualityEntry& row = (t == 0 ? tables.line : tables.image)[level.row];
            const int16_t* order = t == 0 ? kLineOrder : kImageOrder;
            for (int i = 0; i < 4; ++i) {
                const int16_t bit = order[i];
                if (!(modes & bit)) continue;
                uint16_t params[6] = {};
                if (vrix3GetPrintModeParams(image, id, level.level, bit, params) != 1) return 0;
                // The resolution code: 1 for 300, 2 for 600 dots per inch.
                if ((params[0] == 1 && m_Resolution[0] == 300.0f) || (params[0] == 2 && m_Resolution[0] == 600.0f)) {
                    row.quality = level.level;
                    row.mode = bit;
                }
            }
        }
    }
    return 1;
}

int CDlgCustomSettings::FillPrintQualityList(const WCHAR* message) {
    DatabaseImage image;
    uint32_t mask = 0;
    if (!LoadMediaModes(message, image, mask)) return 0;
    const uint16_t id = uint16_t(m_VrixID);
    // Without a selectable print mode the media offers no quality and no
    // table choice: the flag word stays 0.
    uint32_t key = 0, flags = 0;
    uint16_t triple[3] = {};
    if (SelectPrintMode(image, key) &&
        (ProbePrintModes(image.data) != 1 || vrix3GetModeTriple(image.data, id, key, triple) != 1 ||
         vrix3GetModeFlags(image.data, id, &flags) != 1))
        return Fail(message);

    CComboBox* list = List(IDC_PRINT_QUALITY);
    CWnd* label = GetDlgItem(IDC_PRINT_QUALITY_LABEL);
    list->EnableWindow(TRUE);
    label->EnableWindow(TRUE);
    list->ResetContent();

    QualityTables& tables = DialogQualityTables();
    const QualityEntry* rows = (flags & 0x100) ? tables.image : tables.line;
    bool offered = false;
    for (int r = 0; r < 3; ++r) offered = offered || tables.line[r].quality != 0 || tables.image[r].quality != 0;
    if (!offered) {
        list->EnableWindow(FALSE);
        label->EnableWindow(FALSE);
        m_VrixPrintMethod = 0;
        m_VrixRes = 0;
        for (int r = 0; r < 3; ++r) tables.modes[r] = {rows[r].quality, rows[r].mode};
        return -1;
    }
    m_PrintQuaDefault = 0;
    int k = 0;
    for (int r = 0; r < 3; ++r) {
        if (rows[r].quality == 0) continue;
        add_entry(list, rows[r].name, 0);
        if (rows[r].quality == triple[0]) m_PrintQuaDefault = k;
        if (k == m_PrintQuality && m_VrixPrintMethod == rows[r].quality) m_KeepQuality = 0;
        tables.modes[k] = {rows[r].quality, rows[r].mode};
        ++k;
    }
    return k;
}

int CDlgCustomSettings::FillColorModeList(const WCHAR* message) {
    DatabaseImage image;
    uint32_t mask = 0;
    if (!LoadMediaModes(message, image, mask)) return 0;
    // Without a selectable print mode no colour mode is offered.
    uint32_t key = 0, flags = 0;
    if (SelectPrintMode(image, key) && vrix3GetModeFlags(image.data, uint16_t(m_VrixID), &flags) != 1)
        return Fail(message);

    CComboBox* list = List(IDC_COLOR_MODE);
    CWnd* label = GetDlgItem(IDC_COLOR_MODE_LABEL);
    list->EnableWindow(TRUE);
    label->EnableWindow(TRUE);
    list->ResetContent();
    if (m_ColorType == -2) {
        list->EnableWindow(FALSE);
        label->EnableWindow(FALSE);
        return -1;
    }
    // Names: "Color (CAD)", "Color", "Monochrome", "Monochrome (BK ink)".
    struct Mode {
        uint32_t flag;
        int name;
        int value;
    };
    static const Mode kMonochrome[] = {{0x02, 2, 1}, {0x10, 3, 0}};
    static const Mode kColor[] = {{0x01, 1, 0}, {0x08, 0, 1}};
    const int stored = ColorDevice() ? m_SelectedColor : m_SelectedMono;
    const Mode* modes = ColorDevice() ? kColor : kMonochrome;
    for (int i = 0; i < 2; ++i) {
        const Mode& mode = modes[i];
        if (!(flags & mode.flag)) continue;
        int index = add_entry(list, g_ColorModeNames[mode.name], mode.value);
        if (index == m_ColorMode && stored == mode.value) m_KeepColorMode = 0;
    }
    return list->GetCount();
}
