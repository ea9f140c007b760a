#include "shared_tables.h"

#include <cstring>

#include "edition.h"

const WCHAR g_ModelNames[MODEL_ROWS][MODEL_CHARS] = {u"LX2210", u"LX2310", u"LX2410", u""};
const WCHAR g_ModelFiles[MODEL_ROWS][MODEL_CHARS] = {u"\\VRLX221M.ZQP", u"\\VRLX231M.ZQP", u"\\VRLX241M.ZQP", u""};

const char* const g_PriorityNames[2] = {zr_edition.priority_names[0], zr_edition.priority_names[1]};
const char* const g_ColorModeNames[4] = {zr_edition.color_mode_names[0], zr_edition.color_mode_names[1],
                                         zr_edition.color_mode_names[2], zr_edition.color_mode_names[3]};

namespace {

NamedCodeEntry s_color_match[4];
NamedCodeEntry s_brightness[5];
NamedCodeEntry s_dry_page[9];
NamedCodeEntry s_dry_scan[7];
NamedCodeEntry s_safty_lead[3];
NamedCodeEntry s_cut_speed[4];
NamedCodeEntry s_paper_head_edge[2];
NamedCodeEntry s_media_names[MEDIA_NAME_ROWS];

template <size_t N>
void fill(NamedCodeEntry (&table)[N], const char* const* names, const int32_t (&codes)[N]) {
    for (size_t i = 0; i < N; ++i) {
        std::memset(table[i].name, 0, sizeof table[i].name);
        if (names && names[i]) std::strncpy(table[i].name, names[i], sizeof table[i].name - 1);
        table[i].code = codes[i];
    }
}

void copy_name(char* to, size_t size, const char* from) {
    std::memset(to, 0, size);
    if (from) std::strncpy(to, from, size - 1);
}

struct TableBuilder {
    TableBuilder() {
        fill(s_color_match, zr_edition.color_match_names, {1, 3, 2, 0});
        fill(s_brightness, zr_edition.brightness_names, {-10, -5, 0, 5, 10});
        fill(s_dry_page, zr_edition.dry_page_names, {2, 3, 33, 4, 34, 6, 7, 8, 9});
        fill(s_dry_scan, zr_edition.dry_scan_names, {2, 3, 10, 11, 12, 13, 14});
        fill(s_safty_lead, zr_edition.safty_lead_names, {2, 35, 17});
        fill(s_cut_speed, zr_edition.cut_speed_names, {2, 32, 21, 27});
        static const char* const off_on[2] = {"OFF", "ON"};
        fill(s_paper_head_edge, off_on, {19, 18});
        for (int i = 0; i < MEDIA_NAME_ROWS; ++i) {
            copy_name(s_media_names[i].name, sizeof s_media_names[i].name, zr_edition.media_names[i]);
            s_media_names[i].code = int32_t(zr_edition.media_ids[i]);
        }
    }
} s_builder;

}  // namespace

const NamedCodeEntry (&g_ColorMatchTable)[4] = s_color_match;
const NamedCodeEntry (&g_BrightnessTable)[5] = s_brightness;
const NamedCodeEntry (&g_DryPageTable)[9] = s_dry_page;
const NamedCodeEntry (&g_DryScanTable)[7] = s_dry_scan;
const NamedCodeEntry (&g_SaftyLeadTable)[3] = s_safty_lead;
const NamedCodeEntry (&g_CutSpeedTable)[4] = s_cut_speed;
const NamedCodeEntry (&g_PaperHeadEdgeTable)[2] = s_paper_head_edge;
const NamedCodeEntry (&g_MediaNameTable)[MEDIA_NAME_ROWS] = s_media_names;

void InitQualityTables(QualityTables& tables) {
    std::memset(&tables, 0, sizeof tables);
    for (int i = 0; i < 3; ++i) {
        copy_name(tables.line[i].name, sizeof tables.line[i].name, zr_edition.line_quality_names[i]);
        copy_name(tables.image[i].name, sizeof tables.image[i].name, zr_edition.image_quality_names[i]);
    }
}

const char* FindMediaDisplayName(long media_id) {
    for (const NamedCodeEntry& row : g_MediaNameTable)
        if (row.code == media_id) return row.name[0] ? row.name : nullptr;
    return nullptr;
}

const WCHAR* const g_CustomItemKeys[CUSTOM_ITEM_COUNT] = {
    u"RASTER_IE_File_Type", u"RASTER_IE_Compression_Type", u"RASTER_IE_Module_Name", u"RASTER_RGB_Back_Color",
    u"Device_ID", u"Paper_Kind", u"VrixID", u"CartrigeOpt", u"PaperHeadEdge", u"DryScan", u"DryPage",
    u"SaftyLead", u"HeadAdjust", u"CutSpeed", u"HeadHeight", u"VacumePrint", u"ColorMatch", u"BrightColor",
    u"BrightCAD", u"BrightMono", u"BrightBkink", u"StrongColor", u"StrongCAD", u"PriorityPicture",
    u"PrintQuality", u"ColorMode", u"VrixOptMode", u"VrixPrintMethod", u"VrixRes", u"SelectedColor",
    u"SelectedMono", u"PrintQuaDefault",
};

const WCHAR* MessageInstall() { return zr_edition.msg_install; }
const WCHAR* MessagePrinterError() { return zr_edition.msg_printer_error; }
const WCHAR* MessageMedia() { return zr_edition.msg_media; }
const WCHAR* MessagePrintMode() { return zr_edition.msg_print_mode; }
const WCHAR* CaptionPrintingFailed() { return zr_edition.caption_failed; }
const WCHAR* CaptionIllegalSetting() { return zr_edition.caption_illegal; }
const WCHAR* StatusWindowTitle() { return zr_edition.status_title; }
const WCHAR* StatusWindowLabel(int i) { return (i >= 0 && i < 3) ? zr_edition.status_labels[i] : u""; }
const WCHAR* HelpFileName() { return zr_edition.help_file; }
const char* MediaLanguageCode() { return zr_edition.language_code; }
const WCHAR g_HelpTopic[] = u"SHT000100";
const WCHAR g_DialogHelpTopic[] = u"html/RXT010000100";

ZT_String SubstituteName(const WCHAR* text, const WCHAR* name) {
    std::u16string result = text ? text : u"";
    size_t at = result.find(u"%s");
    if (at != std::u16string::npos) result.replace(at, 2, name ? name : u"");
    return ZT_String(result);
}

const uint32_t g_BitMask[32] = {
    0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u, 0x08000000u, 0x04000000u, 0x02000000u, 0x01000000u,
    0x00800000u, 0x00400000u, 0x00200000u, 0x00100000u, 0x00080000u, 0x00040000u, 0x00020000u, 0x00010000u,
    0x00008000u, 0x00004000u, 0x00002000u, 0x00001000u, 0x00000800u, 0x00000400u, 0x00000200u, 0x00000100u,
    0x00000080u, 0x00000040u, 0x00000020u, 0x00000010u, 0x00000008u, 0x00000004u, 0x00000002u, 0x00000001u,
};
const int g_BitOrder[32] = {24, 25, 26, 27, 28, 29, 30, 31, 16, 17, 18, 19, 20, 21, 22, 23,
                            8,  9,  10, 11, 12, 13, 14, 15, 0,  1,  2,  3,  4,  5,  6,  7};

const JobIdentifier g_JobIdentifier = {0x5A52A7E1u, 0x2210u, 0x4C58u, {0x9B, 0x31, 0x6E, 0x0D, 0x52, 0xC4, 0x88, 0x17}};

int GetPrinterDriverPath(char* narrow, WCHAR* wide) {
    WCHAR directory[130] = {};  // 260 bytes: 129 characters and the terminator
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(directory), sizeof directory,
                                    &needed))
        return 0;
    char narrow_dir[260] = {};
    WideCharToMultiByte(1252, 0, directory, -1, narrow_dir, sizeof narrow_dir, nullptr, nullptr);
    narrow_dir[sizeof narrow_dir - 1] = 0;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(&version)) return 0;
    std::u16string w = directory;
    std::string n = narrow_dir;
    if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        // The spooler's version subfolder, as a native path.
        const bool nt4 = version.dwMajorVersion == 4;
        n += nt4 ? "/2" : "/3";
        w += nt4 ? u"/2" : u"/3";
    }
    std::memcpy(narrow, n.c_str(), n.size() + 1);
    std::memcpy(wide, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return 1;
}

int GetModelFilePath(int device_id, char narrow[MAX_PATH], WCHAR wide[MAX_PATH]) {
    if (device_id < 0 || device_id >= MODEL_ROWS - 1) return 0;
    char dir_narrow[MAX_PATH] = {};
    WCHAR dir_wide[MAX_PATH] = {};
    if (!GetPrinterDriverPath(dir_narrow, dir_wide)) return 0;
    std::u16string w = std::u16string(dir_wide) + g_ModelFiles[device_id];
    char file[MODEL_CHARS * 2] = {};
    WideCharToMultiByte(1252, 0, g_ModelFiles[device_id], -1, file, sizeof file, nullptr, nullptr);
    std::string n = std::string(dir_narrow) + file;
    for (char16_t& c : w)
        if (c == u'\\') c = u'/';
    ZR_NativeSeparators(n.data());
    if (w.size() >= MAX_PATH || n.size() >= MAX_PATH) return 0;
    std::memcpy(narrow, n.c_str(), n.size() + 1);
    std::memcpy(wide, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
    return 1;
}
