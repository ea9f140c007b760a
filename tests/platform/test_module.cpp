// A small module with resources and an entry, for the module tests.
#include <windows.h>

#include <cstdlib>

namespace {
const char16_t kHello[] = u"Hello";
const char16_t kLong[] = u"0123456789";
const ZR_VERSION_BLOCK kVersion = {
    ZR_VERSION_MAGIC,
    {0xFEEF04BDu, 0x00010000u, 0x000A0001u, 0x002C0064u, 0x000A0001u, 0x002C0064u, 0x3Fu, 0, 4, 2, 0, 0, 0},
    2,
    {0x04B00409u, 0x04E40407u}};
// Dialog 200: one control of each kind the windows tests need, laid out in
// 8-point dialog units (6 x 13 pixels for 4 x 8 units).
const ZR_DIALOG_ITEM kControls[] = {
    {u"COMBOBOX", 10, u"", 0x50210003u, 0, 10, 10, 100, 60},
    {u"BUTTON", 11, u"&Automatic", 0x50010003u, 0, 10, 30, 80, 10},
    {u"BUTTON", 12, u"&Plain", 0x50010002u, 0, 10, 45, 80, 10},
    {u"msctls_trackbar32", 13, u"", 0x50010005u, 0, 10, 60, 100, 20},
    {u"BUTTON", 14, u"Off", 0x58010000u, 0, 120, 10, 50, 14},
    {u"BUTTON", 15, u"Hidden", 0x40010003u, 0, 120, 30, 50, 10},
    {u"STATIC", 16, u"Label", 0x50020000u, 0, 120, 45, 50, 8},
    {u"BUTTON", 1, u"OK", 0x50030001u, 0, 10, 90, 50, 14},
    {u"BUTTON", 2, u"Cancel", 0x50010000u, 0, 70, 90, 50, 14},
};
const ZR_DIALOG_TEMPLATE kControlsDialog = {u"Controls", 0x80C800C0u, 0, 0, 0, 180, 110, u"MS Sans Serif", 8, 9,
                                            kControls};
// Dialog 201: a visible modeless window with three labels, as a status window.
const ZR_DIALOG_ITEM kStatus[] = {
    {u"STATIC", 1056, u"First", 0x50020000u, 0, 10, 3, 100, 8},
    {u"STATIC", 1047, u"Second", 0x50020000u, 0, 10, 22, 100, 8},
    {u"STATIC", 1048, u"Third", 0x50020000u, 0, 10, 41, 100, 8},
};
const ZR_DIALOG_TEMPLATE kStatusDialog = {u"Status", 0x90C002C0u, 0, 0, 0, 320, 65, u"MS Sans Serif", 9, 3, kStatus};
const ZR_RESOURCE kEntries[] = {
    {ZR_RT_STRING, 1, kHello, sizeof kHello - sizeof(char16_t)},
    {ZR_RT_STRING, 7, kLong, sizeof kLong - sizeof(char16_t)},
    {ZR_RT_VERSION, 1, &kVersion, sizeof kVersion},
    {ZR_RT_DIALOG, 200, &kControlsDialog, sizeof kControlsDialog},
    {ZR_RT_DIALOG, 201, &kStatusDialog, sizeof kStatusDialog},
};
int g_attached = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) const ZR_RESOURCE_TABLE zr_resource_table = {sizeof kEntries / sizeof kEntries[0], kEntries};

extern "C" __attribute__((visibility("default"))) int test_module_attached() { return g_attached; }

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        if (std::getenv("ZR_TEST_MODULE_REFUSE")) return FALSE;
        ++g_attached;
    } else if (reason == DLL_PROCESS_DETACH) {
        --g_attached;
    }
    return TRUE;
}
