// Shared helpers of the resource tests: where the built modules and the
// generated text lists lie, loading them, and reading dialog templates.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "edition.h"

struct EditionCase {
    char letter;
    UINT code_page;
    const char* language_code;
};
extern const std::vector<EditionCase> kEditions;
inline void PrintTo(const EditionCase& c, std::ostream* os) { *os << c.letter; }
inline std::string edition_name(const ::testing::TestParamInfo<EditionCase>& info) {
    return std::string(1, info.param.letter);
}

// "<ZR_BINARY_DIR>/<relative>".
std::string build_path(const std::string& relative);
std::string resource_module_path(char letter);  // bin/tvpd<x>10_10Res.dll
std::string probe_module_path(char letter);     // bin/zr_edition_probe_<x>.so

// Every text of an edition by its path in the edition's JSON (UTF-8).
std::map<std::string, std::string> edition_texts(char letter);

// A module loaded for the lifetime of the object.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE handle() const { return handle_; }
    // The address of an exported symbol, or null.
    const void* symbol(const char* name) const;

private:
    std::string path_;
    HMODULE handle_ = nullptr;
};

// The module's string resource through LoadStringW (UTF-8), and its length.
std::string load_string(HMODULE module, UINT id, int* length = nullptr);

const ZR_DIALOG_TEMPLATE* find_dialog(HMODULE module, WORD id);

std::string utf8(const char16_t* text);

