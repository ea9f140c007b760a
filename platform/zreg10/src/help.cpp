#include <zreg10.h>

#include <string>

namespace {
ZR_HelpViewer g_viewer = nullptr;
void* g_context = nullptr;
}  // namespace

void ZR_SetHelpViewer(ZR_HelpViewer viewer, void* context) {
    g_viewer = viewer;
    g_context = context;
}

BOOL _DoHtmlHelp(LPCWSTR help_file, LPCWSTR topic, DWORD data) {
    if (!help_file || !*help_file) return FALSE;
    if (g_viewer) return g_viewer(g_context, help_file, topic ? topic : u"", data);
    std::u16string text = u"No help viewer is installed on this system. The help would open \"";
    text += help_file;
    text += u"\" at the topic \"";
    text += topic ? topic : u"";
    text += u"\".";
    MessageBoxW(nullptr, text.c_str(), u"Help", MB_OK | MB_ICONINFORMATION);
    return TRUE;
}
