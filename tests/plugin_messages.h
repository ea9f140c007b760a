// What the tests that load an edition's plug-in share: the build's program
// folder, and a message sink that records the boxes the plug-in shows.
#pragma once
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace plugin_test {

// The build's program folder (ZR_BINARY_DIR in the environment wins).
inline std::filesystem::path bin_dir() {
    const char* env = std::getenv("ZR_BINARY_DIR");
    return std::filesystem::path(env ? env : ZR_BINARY_DIR) / "bin";
}

// A message box shown while the sink is installed.
struct Box {
    std::u16string text, caption;
    UINT type;
};
// Message sink: appends each box to the std::vector<Box> of `context`.
inline int record_box(void* context, LPCWSTR text, LPCWSTR caption, UINT type) {
    static_cast<std::vector<Box>*>(context)->push_back({text ? text : u"", caption ? caption : u"", type});
    return IDOK;
}

}  // namespace plugin_test
