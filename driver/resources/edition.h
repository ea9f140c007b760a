// The texts and names of one language edition of the driver. Every edition is
// the same code linked with its own edition data (generated from
// editions/<letter>.json by gen_edition.py) and its own resource module.
#pragma once
#include <windows.h>

struct ZR_Edition {
    char letter;                     // 'e', 'g', 'i', 's', 'f', 'k', 'c'
    const char16_t* module_name;     // u"tvpde10_10"
    UINT ansi_code_page;             // 1252, 949 or 936
    const char* language_code;       // media database language code: "EN", "DE", ...
    const char16_t* dll_not_found;   // u"DLL not found: tvpde10Res.dll"
    const char16_t* help_file;       // u"drv_tv4e.chm"

    // Narrow names, in the edition's ANSI code page.
    const char* line_quality_names[3];   // "High", "Standard", "Draft"
    const char* image_quality_names[3];  // "Highest", "High", "Standard"
    const char* priority_names[2];       // "Line Drawing/Text", "Image"
    const char* color_mode_names[4];     // "Color (CAD)", "Color", "Monochrome", "Monochrome (BK ink)"
    const char* color_match_names[4];    // "Perceptual", "Colorimetric", "Saturation", "None"
    const char* brightness_names[5];     // "Dark" ... "Light"
    const char* dry_page_names[9];
    const char* dry_scan_names[7];
    const char* safty_lead_names[3];
    const char* cut_speed_names[4];
    const char* media_names[95];         // display names of media products; null or "" for none
    long media_ids[95];                  // their media record identifiers (distinct)

    // Messages and captions (wide). The install and printer-error texts hold one %s.
    const char16_t* msg_install;
    const char16_t* msg_printer_error;
    const char16_t* msg_media;
    const char16_t* msg_print_mode;
    const char16_t* caption_failed;      // "Printing failed."
    const char16_t* caption_illegal;     // "Illegal print setting"

    // Print status window.
    const char16_t* status_title;        // "Tavrin Print Status"
    const char16_t* status_labels[3];    // "Image Processing", "Print Pages", "Current Page"

};

// The edition this plug-in was built as (exported by the plug-in, also when
// it is built with hidden visibility).
extern __attribute__((visibility("default"))) const ZR_Edition zr_edition;
