// The resource module of every edition: its numbered strings and the
// print-status window's template, read as the driver reads them.
#include <gtest/gtest.h>

#include <algorithm>

#include "edition_support.h"

namespace {

class ResourceModuleTest : public ::testing::TestWithParam<EditionCase> {
protected:
    ResourceModuleTest()
        : module_(resource_module_path(GetParam().letter)), texts_(edition_texts(GetParam().letter)) {}
    LoadedModule module_;
    std::map<std::string, std::string> texts_;
};

TEST_P(ResourceModuleTest, NumberedStringsAreTheEditionsTexts) {
    ASSERT_NE(module_.handle(), nullptr);
    for (UINT id : {2u, 100u, 107u, 108u, 109u, 115u, 116u}) {
        SCOPED_TRACE(id);
        int length = -1;
        std::string text = load_string(module_.handle(), id, &length);
        EXPECT_GT(length, 0);
        EXPECT_EQ(size_t(length), ZR_FromUtf8(text).size());
        EXPECT_EQ(text, texts_.at("module_strings." + std::to_string(id)));
    }
}

TEST_P(ResourceModuleTest, MakerFormatHoldsOneSubstitutionAndNoOtherPercent) {
    std::string format = load_string(module_.handle(), 2);
    size_t at = format.find("%s");
    ASSERT_NE(at, std::string::npos) << format;
    EXPECT_EQ(std::count(format.begin(), format.end(), '%'), 1) << format;
}

TEST_P(ResourceModuleTest, MissingStringsLoadEmpty) {
    // Neighbours of the present numbers, the plug-in's own string 1 and the ends.
    for (UINT id : {0u, 1u, 3u, 99u, 101u, 106u, 110u, 112u, 114u, 117u, 65535u}) {
        SCOPED_TRACE(id);
        int length = -1;
        EXPECT_EQ(load_string(module_.handle(), id, &length), "");
        EXPECT_EQ(length, 0);
    }
}

TEST_P(ResourceModuleTest, StatusTemplateHasTheThreeLabelsAndNoOtherDialog) {
    const ZR_DIALOG_TEMPLATE* dialog = find_dialog(module_.handle(), 112);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(utf8(dialog->caption), texts_.at("status.title"));
    EXPECT_EQ(dialog->cx, 320);
    EXPECT_EQ(dialog->cy, 65);
    EXPECT_EQ(utf8(dialog->font), "MS Sans Serif");
    EXPECT_EQ(dialog->point_size, 9);
    // Visible pop-up with a caption and a modal frame, brought to the foreground.
    const DWORD required = 0x80000000u | 0x10000000u | 0x00C00000u | 0x80u | 0x200u;
    EXPECT_EQ(dialog->style & required, required);

    struct Label { WORD id; short y; const char* text_key; };
    const Label labels[] = {{1056, 3, "status.labels.0"}, {1047, 22, "status.labels.1"}, {1048, 41, "status.labels.2"}};
    ASSERT_EQ(dialog->item_count, 3);
    for (int i = 0; i < 3; ++i) {
        const ZR_DIALOG_ITEM& item = dialog->items[i];
        SCOPED_TRACE(labels[i].id);
        EXPECT_EQ(item.id, labels[i].id);
        EXPECT_EQ(utf8(item.class_name), "STATIC");
        EXPECT_EQ(utf8(item.text), texts_.at(labels[i].text_key));
        EXPECT_EQ(item.x, 10);
        EXPECT_EQ(item.y, labels[i].y);
        EXPECT_EQ(item.cx, 100);
        EXPECT_EQ(item.cy, 8);
    }
    // The dialogs of the custom properties come from the plug-in itself.
    EXPECT_EQ(find_dialog(module_.handle(), 101), nullptr);
    EXPECT_EQ(find_dialog(module_.handle(), 152), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Editions, ResourceModuleTest, ::testing::ValuesIn(kEditions), edition_name);

}  // namespace
