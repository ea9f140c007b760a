#include "editions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string program_folder() {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return ".";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string native = ZR_ToUtf8(path);
    return native.substr(0, native.rfind('/'));
}

// The install's folders relative to its bin folder, given by the build.
std::string installed(const char* relative) {
    return std::filesystem::path(program_folder() + "/" + relative).lexically_normal().string();
}

bool is_installed_tree() { return is_folder(installed(ZPLOT_PLUGIN_DIR_FROM_BIN)); }

}  // namespace

const std::vector<HostEdition>& host_editions() {
    static const std::vector<HostEdition> editions = {
        {'e', "English (UK)", 1252}, {'g', "German", 1252}, {'i', "Italian", 1252},
        {'s', "Spanish", 1252},      {'f', "French", 1252}, {'k', "Korean", 949},
        {'c', "Simplified Chinese", 936},
    };
    return editions;
}

std::string edition_file_name(char letter) { return std::string("tvpd") + letter + "10_10.zdi"; }

std::string plugin_folder() {
    return is_installed_tree() ? installed(ZPLOT_PLUGIN_DIR_FROM_BIN) : program_folder();
}

void use_installed_driver_folder() {
    const char* named = std::getenv("ZR_PRINTER_DRIVER_DIR");
    if (is_installed_tree() && !(named && *named))
        ZR_SetPrinterDriverDirectory(ZR_FromUtf8(installed(ZPLOT_DRIVER_DIR_FROM_BIN)).c_str());
}

std::string driver_folder() {
    WCHAR buffer[1024];
    DWORD needed = 0;
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), sizeof buffer, &needed))
        return "(none)";
    return ZR_ToUtf8(buffer);
}

bool check_driver_folder(std::string& error) {
    const std::string folder = driver_folder();
    struct stat st;
    std::string why;
    if (stat(folder.c_str(), &st) != 0)
        why = errno == ENOENT || errno == ENOTDIR ? std::string("does not exist")
                                                  : "cannot be used (" + std::string(std::strerror(errno)) + ")";
    else if (!S_ISDIR(st.st_mode))
        why = "is not a folder";
    else if (access(folder.c_str(), R_OK | X_OK) != 0)
        why = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    if (why.empty()) return true;
    const char* named = std::getenv("ZR_PRINTER_DRIVER_DIR");
    error = "the printer-driver folder " + folder + " " + why +
            (named && *named ? " (ZR_PRINTER_DRIVER_DIR names it)" : "") +
            ": the driver reads its media databases there";
    return false;
}

std::string plugin_path_of(const std::string& argument) {
    if (argument.size() == 1)
        for (const auto& e : host_editions())
            if (e.letter == argument[0]) return plugin_folder() + "/" + edition_file_name(e.letter);
    return argument;
}

UINT code_page_of(const std::string& plugin_path) {
    size_t at = plugin_path.rfind("tvpd");
    char letter = (at != std::string::npos && at + 4 < plugin_path.size()) ? plugin_path[at + 4] : 'e';
    for (const auto& e : host_editions())
        if (e.letter == letter) return e.code_page;
    return 1252;
}
