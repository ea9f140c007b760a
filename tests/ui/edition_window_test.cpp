// The seven editions as real windows: every text of their templates fits its
// control in the font the windows draw it with, that font is installed and
// has a glyph for each of its characters (Hangul and Chinese too), and both
// dialogs of each edition are photographed into test-artefacts/ui.
#include "real_window_fixture.h"

namespace ui_test {
namespace {

struct Edition {
    const char* letter;
    UINT code_page;
};
const Edition kEditions[] = {{"e", 1252}, {"g", 1252}, {"i", 1252}, {"s", 1252},
                             {"f", 1252}, {"k", 949},  {"c", 936}};

class EditionWindows : public RealWindowTest, public ::testing::WithParamInterface<Edition> {
protected:
    EditionWindows() {
        edition = GetParam().letter;
        code_page = GetParam().code_page;
    }
};

INT_PTR CALLBACK quiet_procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_P(EditionWindows, EveryTextFitsItsControlInAnInstalledFontThatHasItsCharacters) {
    const ZR_RealFont font = ZR_RealDialogFont(code_page);
    EXPECT_EQ(font.found_face, font.face) << "scripts/setup.sh installs it; found " << font.file;
    HMODULE resources = LoadLibraryW(
        ZR_FromUtf8((binary_dir() / "bin" / ("tvpd" + edition + "10_10Res.dll")).string()).c_str());
    ASSERT_NE(resources, nullptr);
    const std::pair<HMODULE, WORD> templates[] = {{module, 101}, {module, 152}, {resources, 112}};
    int texts = 0;
    for (const auto& [from, id] : templates) {
        HWND dialog = CreateDialogParamW(from, MAKEINTRESOURCEW(id), nullptr, quiet_procedure, 0);
        ASSERT_NE(dialog, nullptr) << "template " << id;
        ZR_WindowState top;
        ASSERT_TRUE(ZR_GetWindowState(dialog, top));
        EXPECT_TRUE(font.covers(top.text)) << utf8(top.text);
        for (HWND control : ZR_ChildWindows(dialog)) {
            ZR_WindowState s;
            ASSERT_TRUE(ZR_GetWindowState(control, s));
            int needed = 0, room = 0;
            if (!ZR_RealTextFit(control, &needed, &room)) continue;
            ++texts;
            SCOPED_TRACE("template " + std::to_string(id) + ", control " + std::to_string(s.id) + ": \"" +
                         utf8(s.text) + "\"");
            EXPECT_LE(needed, room) << "the text is cut";
            EXPECT_TRUE(font.covers(s.text)) << "a character without a glyph";
        }
        DestroyWindow(dialog);
    }
    EXPECT_EQ(texts, 14 + 11 + 3) << "every control with a text was measured";
    FreeLibrary(resources);
}

// Both dialogs as the edition shows them, for a person to look at.
TEST_P(EditionWindows, BothDialogsArePhotographed) {
    Shots shots;
    shots.steps.push_back([this](HWND dialog) {
        Picture p = photograph_window(dialog, "custom_properties_101_" + edition + ".png");
        EXPECT_EQ(p.width, 227 * 6 / 4 + 1);
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, SETTINGS)));
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, IDCANCEL)));
    });
    shots.steps.push_back([this](HWND dialog) {
        Picture p = photograph_window(dialog, "media_detailed_settings_152_" + edition + ".png");
        EXPECT_EQ(p.width, 283 * 6 / 4 + 1);
        EXPECT_TRUE(ZR_UserClick(GetDlgItem(dialog, IDCANCEL)));
    });
    ZR_SetShownObserver(Shots::observe, &shots);
    EXPECT_FALSE(definition->CustomConfigure(nullptr));
    EXPECT_EQ(shots.next, 2u) << "both dialogs were shown";
}

INSTANTIATE_TEST_SUITE_P(Editions, EditionWindows, ::testing::ValuesIn(kEditions),
                         [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.letter); });

}  // namespace
}  // namespace ui_test
