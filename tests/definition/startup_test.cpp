// Start-up of the plug-in: the resource module beside it, the box when it is
// missing, numbered strings and the unload.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "scratch_folder.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID);

namespace fs = std::filesystem;

namespace {

const fs::path kBin = fs::path(ZR_BINARY_DIR) / "bin";

struct BoxRecorder {
    std::vector<std::u16string> texts;
    static int record(void* self, LPCWSTR text, LPCWSTR, UINT) {
        static_cast<BoxRecorder*>(self)->texts.push_back(text ? text : u"");
        return IDOK;
    }
    BoxRecorder() { ZR_SetMessageSink(record, this); }
    ~BoxRecorder() { ZR_SetMessageSink(nullptr, nullptr); }
};

bool is_loaded(const fs::path& p) {
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// The test program starts like a plug-in: its own module entry loads the
// English resource module (copied beside it as definition_testRes.dll), so
// numbered strings and exception handles work in every test of this program.
class PluginStart : public ::testing::Environment {
public:
    void SetUp() override {
        HMODULE self = ZR_ModuleOfAddress(reinterpret_cast<const void*>(&GetResourceHandle));
        ASSERT_TRUE(DllMain(self, DLL_PROCESS_ATTACH, nullptr));
    }
};
const auto* const kStart = ::testing::AddGlobalTestEnvironment(new PluginStart);

class TempDir : public ::testing::Test {
protected:
    const ScratchFolder folder_{"zr-startup-"};
    const fs::path dir_ = folder_.path();
};

TEST(ResourceModule, NameIsTheFileNameWithoutItsExtensionBesideThePlugin) {
    struct Case {
        std::u16string plugin, module;
    } cases[] = {
        {u"C:\\Drivers\\tvpde10_10.zdi", u"C:\\Drivers\\tvpde10_10Res.dll"},
        {u"/opt/zr/bin/tvpdk10_10.zdi", u"/opt/zr/bin/tvpdk10_10Res.dll"},
        // A "." in a folder name is not the file's extension.
        {u"C:\\a.b\\driver", u"C:\\a.b\\driverRes.dll"},
        {u"/x.y/z/plug", u"/x.y/z/plugRes.dll"},
        {u"name.v2.zdi", u"name.v2Res.dll"},
    };
    for (const auto& c : cases) EXPECT_EQ(resource_module_path(c.plugin), c.module);
}

TEST_F(TempDir, PluginLoadsItsResourceModuleAndFreesItOnUnload) {
    BoxRecorder boxes;
    fs::path plugin = kBin / "tvpde10_10.zdi";
    fs::path res = kBin / "tvpde10_10Res.dll";
    HMODULE m = LoadLibraryW(ZR_FromUtf8(plugin.string()).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(is_loaded(res));
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_FALSE(is_loaded(res));
}

TEST_F(TempDir, MissingResourceModuleFailsTheLoadWithOneBox) {
    BoxRecorder boxes;
    fs::copy_file(kBin / "tvpdg10_10.zdi", dir_ / "tvpdg10_10.zdi");
    EXPECT_EQ(LoadLibraryW(ZR_FromUtf8((dir_ / "tvpdg10_10.zdi").string()).c_str()), nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], u"DLL not found: tvpdg10Res.dll");
}

TEST_F(TempDir, FolderWithADotDoesNotLeadToAModuleOutsideThePluginsFolder) {
    BoxRecorder boxes;
    fs::create_directories(dir_ / "a.b");
    fs::copy_file(kBin / "tvpde10_10.zdi", dir_ / "a.b" / "driver");
    // The name the unsafe rule would have derived: <dir>/aRes.dll.
    fs::copy_file(kBin / "tvpde10_10Res.dll", dir_ / "aRes.dll");
    EXPECT_EQ(LoadLibraryW(ZR_FromUtf8((dir_ / "a.b" / "driver").string()).c_str()), nullptr);
    EXPECT_EQ(ZR_LastLoadFailure().buffer_size, 0u) << "the path was whole";
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_FALSE(is_loaded(dir_ / "aRes.dll"));
    // Beside it under its own name, it is found.
    fs::copy_file(kBin / "tvpde10_10Res.dll", dir_ / "a.b" / "driverRes.dll");
    HMODULE m = LoadLibraryW(ZR_FromUtf8((dir_ / "a.b" / "driver").string()).c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(is_loaded(dir_ / "a.b" / "driverRes.dll"));
    FreeLibrary(m);
    EXPECT_EQ(boxes.texts.size(), 1u);
}

// Start-up reads the plug-in's path into 260 characters. A longer path is
// not cut into the name of another file: start-up fails with the box of the
// missing module, even with a module beside the plug-in, and a module where
// the cut path would have led (in a parent folder) is not loaded. The
// platform tells the failed load's path length and the buffer it was cut to.
TEST_F(TempDir, PathLongerThanTheBufferFailsStartUpAndLoadsNothingElse) {
    const std::string base = dir_.string() + "/";
    const std::string file = "tvpde10_10.zdi";
    struct Case {
        size_t length;
        bool loads;
        bool decoy;  // the cut ends in the folder name: a module in the parent folder
    } cases[] = {{MAX_PATH - 1, true, false}, {MAX_PATH, false, false}, {MAX_PATH + 40, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        ASSERT_LT(base.size() + file.size() + 2, c.length);
        // The folders between the scratch folder and the plug-in: one name, or
        // two where one would be longer than a file system allows (255).
        const size_t names = c.length - base.size() - file.size() - 1;
        const size_t first = names <= 255 ? names : std::min<size_t>(255, names - 2);
        const fs::path top = base + std::string(first, 'q');
        const fs::path folder = names == first ? top : top / std::string(names - first - 1, 'q');
        fs::create_directories(folder);
        fs::copy_file(kBin / file, folder / file);
        fs::copy_file(kBin / "tvpde10_10Res.dll", folder / "tvpde10_10Res.dll");
        ASSERT_EQ((folder / file).string().size(), c.length);
        fs::path decoy = (folder / file).string().substr(0, MAX_PATH - 1) + "Res.dll";
        if (c.decoy) {
            ASSERT_EQ(decoy.parent_path(), dir_);
            fs::copy_file(kBin / "tvpde10_10Res.dll", decoy);
        }
        BoxRecorder boxes;
        HMODULE m = LoadLibraryW(ZR_FromUtf8((folder / file).string()).c_str());
        const ZR_LOAD_FAILURE failure = ZR_LastLoadFailure();
        if (c.loads) {
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(is_loaded(folder / "tvpde10_10Res.dll"));
            EXPECT_TRUE(boxes.texts.empty());
            EXPECT_EQ(failure.path_length, 0u);
            EXPECT_EQ(failure.buffer_size, 0u);
            FreeLibrary(m);
        } else {
            EXPECT_EQ(m, nullptr);
            EXPECT_EQ(failure.path_length, c.length);
            EXPECT_EQ(failure.buffer_size, DWORD(MAX_PATH));
            if (m) FreeLibrary(m);
            if (c.decoy) { EXPECT_FALSE(is_loaded(decoy)); }
            EXPECT_FALSE(is_loaded(folder / "tvpde10_10Res.dll"));
            EXPECT_EQ(boxes.texts, std::vector<std::u16string>{u"DLL not found: tvpde10Res.dll"});
            if (c.decoy) fs::remove(decoy);
        }
        fs::remove_all(top);
    }
}

TEST(ApplicationObject, ExitInstanceFreesOnlyWhatStartUpLoaded) {
    BoxRecorder boxes;
    CMfcdll1App app;
    AfxTakeConstructedApp();  // not the module's application object
    // A module with no resource module beside it: start-up fails, nothing to free.
    app.m_hInstance = ZR_ModuleOfAddress(reinterpret_cast<const void*>(&LoadLibraryW));
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], u"DLL not found: tvpde10Res.dll");

    CMfcdll1App good;
    AfxTakeConstructedApp();
    good.m_hInstance = ZR_ModuleOfAddress(reinterpret_cast<const void*>(&GetResourceHandle));
    EXPECT_TRUE(good.InitInstance());
    EXPECT_NE(good.resource_module(), nullptr);
    EXPECT_EQ(good.ExitInstance(), 1);
}

TEST(NumberedStrings, PresentAndMissing) {
    ASSERT_NE(GetResourceHandle(), nullptr);
    ZT_String maker = load_resource_text(2);
    EXPECT_NE(maker.str().find(u"%s"), std::u16string::npos);
    for (UINT id : {100u, 107u, 108u, 109u, 115u, 116u}) EXPECT_FALSE(load_resource_text(id).is_empty()) << id;
    EXPECT_TRUE(load_resource_text(9999).is_empty());
    EXPECT_TRUE(load_resource_text(1).is_empty());  // never loaded from the resource module
}

TEST(StringLengthTest, CountsBytesBeforeTheTerminator) {
    EXPECT_EQ(StringLength(""), 0);
    EXPECT_EQ(StringLength("LX2310"), 6);
    EXPECT_EQ(StringLength("\xc7\xd1\0tail"), 2);
}

}  // namespace
