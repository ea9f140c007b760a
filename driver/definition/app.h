// The plug-in's application object and the helpers every subsystem shares:
// the language resource module's handle, numbered strings and StringLength.
#pragma once
#include <afxwin.h>
#include <zarnel10.h>

#include <string>

class CMfcdll1App : public CWinApp {
public:
    CMfcdll1App();
    BOOL InitInstance() override;
    int ExitInstance() override;

    HMODULE resource_module() const { return m_hResource; }

private:
    HMODULE m_hResource = nullptr;
};

// The language resource module (null before a successful start-up).
HINSTANCE GetResourceHandle();

// The number of bytes before the first NUL of a byte string.
int StringLength(const char* text);

// A numbered string of the resource module (at most 4095 characters); empty
// when the module or the string is missing.
ZT_String load_resource_text(UINT id);

// A path without its file name's extension (the text from the file name's
// last "."; a "." in a folder name does not count). No length limit.
std::u16string path_without_extension(const std::u16string& path);

// The resource module's path for a plug-in path: the file name's extension is
// replaced by "Res.dll" (a name without extension gets it appended), in the
// plug-in's own folder.
std::u16string resource_module_path(const std::u16string& plugin_path);
