// A host may unload the plug-in after its dialog has run and load it again:
// the module really goes (nothing of the platform keeps it), and the next
// load starts it up afresh, so its dialog runs again.
#include <dlfcn.h>

#include "dialog_fixture.h"

namespace ui_test {
namespace {

using PluginReload = DialogTest;

TEST_F(PluginReload, DialogRunsAgainAfterTheModuleWasUnloadedAndLoaded) {
    const std::string path = (binary_dir() / "bin" / ("tvpd" + edition + "10_10.zdi")).string();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int shown = 0;
        EXPECT_TRUE(configure([&](Dialog& d) {
            ++shown;
            EXPECT_EQ(d.template_id(), 101);
            EXPECT_EQ(d.caption(), "Custom Properties");
            EXPECT_TRUE(d.ok());
        }));
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(item(u"VrixID"), 0x101) << "OK wrote the items";
        EXPECT_TRUE(boxes.empty());

        definition.reset();
        factory.reset();
        handler.reset();
        ASSERT_TRUE(FreeLibrary(module));
        module = nullptr;
        EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the plug-in stayed in memory";

        module = LoadLibraryW(ZR_FromUtf8(path).c_str());
        ASSERT_NE(module, nullptr);
        make_definition();
    }
}

}  // namespace
}  // namespace ui_test
