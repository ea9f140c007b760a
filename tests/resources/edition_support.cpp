#include "edition_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

const std::vector<EditionCase> kEditions = {
    {'e', 1252, "EN"}, {'g', 1252, "DE"}, {'i', 1252, "IT"}, {'s', 1252, "ES"},
    {'f', 1252, "FR"}, {'k', 949, "KO"},  {'c', 936, "SC"},
};

std::string build_path(const std::string& relative) {
    // The environment names the build folder when the test runs under CTest;
    // the folder this program was built in stands in otherwise.
    const char* dir = std::getenv("ZR_BINARY_DIR");
    return std::string(dir && *dir ? dir : ZR_BUILD_DIR) + "/" + relative;
}

std::string resource_module_path(char letter) {
    return build_path(std::string("bin/tvpd") + letter + "10_10Res.dll");
}

std::string probe_module_path(char letter) {
    return build_path(std::string("bin/zr_edition_probe_") + letter + ".so");
}

std::map<std::string, std::string> edition_texts(char letter) {
    std::map<std::string, std::string> texts;
    std::ifstream in(build_path(std::string("driver/resources/edition_") + letter + "_texts.tsv"));
    EXPECT_TRUE(in) << "no text list of edition " << letter;
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string text;
        for (size_t i = tab + 1; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                char c = line[++i];
                text.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c);
            } else {
                text.push_back(line[i]);
            }
        }
        texts[line.substr(0, tab)] = text;
    }
    return texts;
}

LoadedModule::LoadedModule(const std::string& path) : path_(path) {
    handle_ = LoadLibraryW(ZR_FromUtf8(path).c_str());
    EXPECT_NE(handle_, nullptr) << "cannot load " << path;
}

LoadedModule::~LoadedModule() {
    if (handle_) FreeLibrary(handle_);
}

const void* LoadedModule::symbol(const char* name) const {
    // The module is loaded already; this only finds its handle.
    void* dl = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!dl) return nullptr;
    const void* address = dlsym(dl, name);
    dlclose(dl);
    return address;
}

std::string load_string(HMODULE module, UINT id, int* length) {
    WCHAR buffer[4096];
    for (WCHAR& c : buffer) c = u'x';
    int n = LoadStringW(module, id, buffer, 4096);
    if (length) *length = n;
    return utf8(buffer);
}

const ZR_DIALOG_TEMPLATE* find_dialog(HMODULE module, WORD id) {
    DWORD size = 0;
    auto dialog = static_cast<const ZR_DIALOG_TEMPLATE*>(ZR_FindResource(module, ZR_RT_DIALOG, id, &size));
    if (dialog) { EXPECT_EQ(size, sizeof(ZR_DIALOG_TEMPLATE)); }
    return dialog;
}

std::string utf8(const char16_t* text) { return text ? ZR_ToUtf8(text) : std::string("(null)"); }

