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
const ZR_RESOURCE kEntries[] = {
    {ZR_RT_STRING, 1, kHello, sizeof kHello - sizeof(char16_t)},
    {ZR_RT_STRING, 7, kLong, sizeof kLong - sizeof(char16_t)},
    {ZR_RT_VERSION, 1, &kVersion, sizeof kVersion},
};
int g_attached = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) const ZR_RESOURCE_TABLE zr_resource_table = {3, kEntries};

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
