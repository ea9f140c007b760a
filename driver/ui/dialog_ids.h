// Template and control identifiers of the two dialogs (templates 101 and 152
// of the plug-in's resources).
#pragma once

enum : int {
    IDD_CUSTOM_SETTINGS = 101,
    IDD_DETAIL_SETTING = 152,

    // Custom Properties.
    IDC_MEDIA_TYPE = 1007,
    IDC_MEDIA_SETTINGS = 1037,
    IDC_PRINT_PRIORITY = 141,
    IDC_PRINT_QUALITY_LABEL = 1070,
    IDC_PRINT_QUALITY = 142,
    IDC_COLOR_MODE_LABEL = 1068,
    IDC_COLOR_MODE = 143,
    IDC_COLOR_MATCHING_LABEL = 1058,
    IDC_COLOR_MATCHING = 1050,
    IDC_BRIGHTNESS_LABEL = 1059,
    IDC_BRIGHTNESS_DARK = 146,
    IDC_BRIGHTNESS_LIGHT = 147,
    IDC_BRIGHTNESS_DARK_ICON = 148,
    IDC_BRIGHTNESS_LIGHT_ICON = 149,
    IDC_BRIGHTNESS = 145,
    IDC_PALE_COLOR = 1005,
    IDC_DEFAULTS = 136,
    IDC_HELP_BUTTON = 1009,

    // Media Detailed Settings.
    IDC_DRY_PAGE = 1008,
    IDC_DRY_SCAN = 1060,
    IDC_SAFTY_LEAD = 1061,
    IDC_CUT_SPEED = 1053,
    IDC_KEEP_MEDIA_SIZE = 1021,
    IDC_NO_HEAD_ADJUST = 1078,
    IDC_DETAIL_DEFAULTS = 1035,
    // Selection handlers of the detail dialog's map name these two, which its
    // template does not have.
    IDC_DETAIL_UNUSED_1 = 1079,
    IDC_DETAIL_UNUSED_2 = 1055,
};
