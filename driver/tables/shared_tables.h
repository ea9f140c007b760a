// The driver's shared vocabulary: printer models, quality, colour, brightness
// and media-detail option tables, custom item keys, message texts, the bit
// tables of the row extraction, the job identifier and the printer-driver
// directory. Names come from the language edition; codes are the same in all.
#pragma once
#include <windows.h>
#include <zarnel10.h>

#include <cstdint>

struct QualityEntry {
    char name[80];   // narrow, edition's ANSI code page
    int16_t quality; // print method (VrixPrintMethod 4, 2 or 1); working storage
    int16_t mode;    // print mode (VrixRes); working storage
};

struct NamedCodeEntry {
    char name[64];   // narrow, edition's ANSI code page
    int32_t code;
};

struct PrintModeRow {
    int16_t quality;
    int16_t mode;
};

// Working storage: each user (job preparation, the Custom Properties dialog)
// keeps its own copy and refills it from the media database before reading.
struct QualityTables {
    QualityEntry line[3];    // "Line Drawing/Text": "High", "Standard", "Draft"
    QualityEntry image[3];   // "Image": "Highest", "High", "Standard"
    PrintModeRow modes[3];   // the print-mode working table, indexed by PrintQuality
};
// Fresh tables: the edition's names, working fields zero.
void init_quality_tables(QualityTables& tables);

enum { MODEL_ROWS = 4, MODEL_CHARS = 64 };
extern const WCHAR g_ModelNames[MODEL_ROWS][MODEL_CHARS];  // row = Device_ID
extern const WCHAR g_ModelFiles[MODEL_ROWS][MODEL_CHARS];  // "\VRLX221M.ZQP", ...

extern const char* const g_PriorityNames[2];     // "Line Drawing/Text", "Image"
extern const char* const g_ColorModeNames[4];
extern const NamedCodeEntry (&g_ColorMatchTable)[4];
extern const NamedCodeEntry (&g_BrightnessTable)[5];
extern const NamedCodeEntry (&g_DryPageTable)[9];
extern const NamedCodeEntry (&g_DryScanTable)[7];
extern const NamedCodeEntry (&g_SaftyLeadTable)[3];
extern const NamedCodeEntry (&g_CutSpeedTable)[4];
extern const NamedCodeEntry (&g_PaperHeadEdgeTable)[2];
enum { MEDIA_NAME_ROWS = 95 };
extern const NamedCodeEntry (&g_MediaNameTable)[MEDIA_NAME_ROWS];
// The display name of a media record from the media name table (first row
// whose code matches), or null when no row has a name for it.
const char* find_media_display_name(long media_id);

// The 32 custom configuration item keys, in table order.
enum { CUSTOM_ITEM_COUNT = 32 };
extern const WCHAR* const g_CustomItemKeys[CUSTOM_ITEM_COUNT];
enum CustomItem {
    ITEM_IE_FILE_TYPE, ITEM_IE_COMPRESSION_TYPE, ITEM_IE_MODULE_NAME, ITEM_RGB_BACK_COLOR,
    ITEM_DEVICE_ID, ITEM_PAPER_KIND, ITEM_VRIX_ID, ITEM_CARTRIGE_OPT, ITEM_PAPER_HEAD_EDGE,
    ITEM_DRY_SCAN, ITEM_DRY_PAGE, ITEM_SAFTY_LEAD, ITEM_HEAD_ADJUST, ITEM_CUT_SPEED,
    ITEM_HEAD_HEIGHT, ITEM_VACUME_PRINT, ITEM_COLOR_MATCH, ITEM_BRIGHT_COLOR, ITEM_BRIGHT_CAD,
    ITEM_BRIGHT_MONO, ITEM_BRIGHT_BKINK, ITEM_STRONG_COLOR, ITEM_STRONG_CAD, ITEM_PRIORITY_PICTURE,
    ITEM_PRINT_QUALITY, ITEM_COLOR_MODE, ITEM_VRIX_OPT_MODE, ITEM_VRIX_PRINT_METHOD, ITEM_VRIX_RES,
    ITEM_SELECTED_COLOR, ITEM_SELECTED_MONO, ITEM_PRINT_QUA_DEFAULT,
};

// Message texts (wide). Install and printer error hold one %s for the model name.
const WCHAR* message_install();
const WCHAR* message_printer_error();
const WCHAR* message_media();
const WCHAR* message_print_mode();
const WCHAR* caption_printing_failed();
const WCHAR* caption_illegal_setting();
// A text from the edition or the resource module (a message, the maker line)
// with its first "%s" replaced by a name; the text is data, never a format.
ZT_String substitute_name(const WCHAR* text, const WCHAR* name);

// Other shared texts.
const WCHAR* status_window_title();
const WCHAR* status_window_label(int i);  // 0 image processing, 1 print pages, 2 current page
const WCHAR* help_file_name();            // "drv_tv4e.chm" (edition letter)
extern const WCHAR g_HelpTopic[];         // "SHT000100"
extern const WCHAR g_DialogHelpTopic[];   // "html/RXT010000100"
const char* media_language_code();        // "EN", "DE", ...

// Row extraction: masks with one bit each from bit 31 down, and the order
// in which a little-endian 4-byte group yields its 32 pixels.
extern const uint32_t g_BitMask[32];
extern const int g_BitOrder[32];

// Job identifier placed in the job attribute record.
struct JobIdentifier {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
extern const JobIdentifier g_JobIdentifier;

// The printer-driver directory, with "/2" (NT 4) or "/3" (later NT) appended
// on the NT platform, wide and narrow (code page 1252). Buffers of at least
// 132 characters; 1 on success, 0 (nothing written) on failure.
int GetPrinterDriverPath(char* narrow, WCHAR* wide);

// The media database file of a model row: the printer-driver directory
// followed by the model's file name, as native paths, into buffers of
// MAX_PATH characters. 1 on success, 0 when the directory is not found or
// the row is not a model.
int get_model_file_path(int device_id, char narrow[MAX_PATH], WCHAR wide[MAX_PATH]);
