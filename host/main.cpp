// zplot: a small host that loads the driver's plug-ins as the platform would.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zplot load PLUGIN...\n"
                 "  load    load each plug-in (its start-up runs), report it and unload it\n");
    return 2;
}

// The system code page an edition runs under: its letter follows "tvpd".
UINT code_page_for(const std::string& path) {
    size_t at = path.rfind("tvpd");
    char letter = (at != std::string::npos && at + 4 < path.size()) ? path[at + 4] : 'e';
    return letter == 'k' ? 949 : letter == 'c' ? 936 : 1252;
}

int load(int argc, char** argv) {
    int failures = 0;
    for (int i = 0; i < argc; ++i) {
        std::string path = argv[i];
        ZR_SetAnsiCodePage(code_page_for(path));
        HMODULE module = LoadLibraryW(ZR_FromUtf8(path).c_str());
        if (!module) {
            std::fprintf(stderr, "zplot: %s: the plug-in did not load (error %u)\n", path.c_str(),
                         unsigned(GetLastError()));
            ++failures;
            continue;
        }
        WCHAR name[MAX_PATH] = {};
        GetModuleFileNameW(module, name, MAX_PATH);
        std::printf("loaded %s (code page %u)\n", ZR_ToUtf8(name).c_str(), GetACP());
        FreeLibrary(module);
        std::printf("unloaded %s\n", path.c_str());
    }
    return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    if (std::strcmp(argv[1], "load") == 0) return load(argc - 2, argv + 2);
    return usage();
}
