// The English edition word for word, and the two dialog templates of the
// plug-in control by control.
#include <gtest/gtest.h>

#include <set>

#include "edition_support.h"

namespace {

class EnglishEditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(probe_.handle(), nullptr);
        edition_ = static_cast<const ZR_Edition*>(probe_.symbol("zr_edition"));
        ASSERT_NE(edition_, nullptr);
    }
    LoadedModule probe_{probe_module_path('e')};
    const ZR_Edition* edition_ = nullptr;
};

void expect_names(const char* const* names, std::vector<std::string> expected, const char* table) {
    SCOPED_TRACE(table);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(names[i], expected[i].c_str()) << i;
}

TEST_F(EnglishEditionTest, NameTables) {
    const ZR_Edition& e = *edition_;
    expect_names(e.line_quality_names, {"High", "Standard", "Draft"}, "line quality");
    expect_names(e.image_quality_names, {"Highest", "High", "Standard"}, "image quality");
    expect_names(e.priority_names, {"Line Drawing/Text", "Image"}, "priority");
    expect_names(e.color_mode_names, {"Color (CAD)", "Color", "Monochrome", "Monochrome (BK ink)"}, "colour mode");
    expect_names(e.color_match_names, {"Perceptual", "Colorimetric", "Saturation", "None"}, "colour matching");
    expect_names(e.brightness_names, {"Dark", "Slightly Dark", "Standard", "Slightly Bright", "Light"}, "brightness");
    expect_names(e.dry_page_names,
                 {"Printer Default", "None", "30sec.", "1min.", "3min.", "5min.", "10min.", "30min.", "60min."},
                 "dry page");
    expect_names(e.dry_scan_names, {"Printer Default", "None", "1sec.", "3sec.", "5sec.", "7sec.", "9sec."},
                 "dry scan");
    expect_names(e.safty_lead_names, {"Printer Default", "3mm", "20mm"}, "safety lead");
    expect_names(e.cut_speed_names, {"Printer Default", "Fast", "Standard", "Slow"}, "cut speed");
}

TEST_F(EnglishEditionTest, MessagesCaptionsAndNames) {
    const ZR_Edition& e = *edition_;
    const std::pair<const char16_t*, const char*> texts[] = {
        {e.msg_install,
         "The Veltrana Printer Driver for %s is either not installed correctly or not installed at all. "
         "Please install."},
        {e.msg_printer_error,
         "A printer driver error has occurred. Perform the print job again. If the error occurs again, "
         "uninstall the Veltrana Printer Driver for %s, then install the printer driver again."},
        {e.msg_media, "Media Type is not specified. Open Custom Properties and specify the Media type."},
        {e.msg_print_mode,
         "Printing cannot be performed on the specified media size with the current selections for "
         "resolution and the number of colors. Change the resolution or the number of colors. "},
        {e.caption_failed, "Printing failed."},
        {e.caption_illegal, "Illegal print setting"},
        {e.status_title, "Tavrin Print Status"},
        {e.status_labels[0], "Image Processing"},
        {e.status_labels[1], "Print Pages"},
        {e.status_labels[2], "Current Page"},
        {e.dll_not_found, "DLL not found: tvpde10Res.dll"},
        {e.help_file, "drv_tv4e.chm"},
        {e.module_name, "tvpde10_10"},
    };
    for (const auto& [text, expected] : texts) EXPECT_EQ(utf8(text), expected);
    EXPECT_EQ(load_string(probe_.handle(), 2), " by %s");
}

struct Control {
    int id;  // -1: a control without identifier
    const char* class_name;
    const char* text;
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
};

void expect_template(const ZR_DIALOG_TEMPLATE* dialog, const char* caption, short cx, short cy,
                     const std::vector<Control>& controls) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(utf8(dialog->caption), caption);
    EXPECT_EQ(dialog->style, 0x80C800C0u);
    EXPECT_EQ(dialog->cx, cx);
    EXPECT_EQ(dialog->cy, cy);
    EXPECT_EQ(utf8(dialog->font), "MS Sans Serif");
    EXPECT_EQ(dialog->point_size, 9);
    ASSERT_EQ(dialog->item_count, controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        const ZR_DIALOG_ITEM& item = dialog->items[i];
        SCOPED_TRACE(testing::Message() << "control " << i << " id " << c.id);
        EXPECT_EQ(item.id, WORD(c.id));
        EXPECT_EQ(utf8(item.class_name), c.class_name);
        EXPECT_EQ(utf8(item.text), c.text);
        EXPECT_EQ(item.style, c.style);
        EXPECT_EQ(item.ex_style, c.ex_style);
        EXPECT_EQ(item.x, c.x);
        EXPECT_EQ(item.y, c.y);
        EXPECT_EQ(item.cx, c.cx);
        EXPECT_EQ(item.cy, c.cy);
    }
}

TEST_F(EnglishEditionTest, CustomPropertiesTemplate) {
    const char* S = "STATIC";
    const char* C = "COMBOBOX";
    const char* B = "BUTTON";
    expect_template(find_dialog(probe_.handle(), 101), "Custom Properties", 227, 213, {
        {1030, S, "Media &Type :", 0x50020000, 0, 7, 9, 65, 8},
        {1007, C, "", 0x50210003, 0, 76, 7, 143, 115},
        {1037, B, "&Settings...", 0x50010000, 0, 169, 25, 50, 14},
        {-1, S, "", 0x50000010, 0, 7, 44, 212, 1},
        {1069, S, "&Print Priority :", 0x50020000, 0, 7, 52, 67, 8},
        {141, C, "", 0x50210003, 0, 76, 50, 143, 82},
        {1070, S, "P&rint Quality :", 0x50020000, 0, 7, 69, 66, 8},
        {142, C, "", 0x50210003, 0, 76, 67, 143, 68},
        {-1, S, "", 0x50000010, 0, 7, 85, 211, 1},
        {1068, S, "Color &Mode :", 0x50020000, 0, 7, 93, 67, 8},
        {143, C, "", 0x50210003, 0, 76, 91, 143, 69},
        {1058, S, "&Color Matching :", 0x50020000, 0, 7, 110, 65, 8},
        {1050, C, "", 0x50210003, 0, 76, 108, 143, 62},
        {-1, S, "", 0x50000010, 0, 7, 126, 212, 1},
        {1059, S, "&Brightness :", 0x50020000, 0, 7, 135, 85, 8},
        {146, S, "Dark", 0x50020000, 0, 99, 135, 48, 8},
        {148, S, "#134", 0x50000003, 0, 97, 147, 20, 20},
        {147, S, "Light", 0x50020000, 0x1000, 169, 135, 48, 8},
        {149, S, "#132", 0x50000003, 0, 201, 147, 20, 20},
        {-1, S, "#131", 0x50000003, 0, 157, 142, 20, 20},
        {145, "msctls_trackbar32", "", 0x50010005, 0, 113, 144, 90, 22},
        {1005, B, "&Adj. Pale Color Recognizable", 0x50010002, 0, 7, 172, 212, 10},
        {-1, S, "", 0x50000010, 0, 7, 186, 211, 1},
        {1, B, "OK", 0x50010001, 0, 7, 192, 50, 14},
        {2, B, "Cancel", 0x50010000, 0, 61, 192, 50, 14},
        {136, B, "De&faults", 0x50010000, 0, 115, 192, 50, 14},
        {1009, B, "&Help", 0x50010000, 0, 169, 192, 50, 14},
    });
}

TEST_F(EnglishEditionTest, MediaDetailedSettingsTemplate) {
    const char* S = "STATIC";
    const char* C = "COMBOBOX";
    const char* B = "BUTTON";
    const ZR_DIALOG_TEMPLATE* dialog = find_dialog(probe_.handle(), 152);
    expect_template(dialog, "Media Detailed Settings", 283, 205, {
        {1056, B, "Drying Time", 0x50020007, 0, 7, 7, 268, 49},
        {1047, S, "Between &Pages :", 0x50020000, 0, 19, 22, 114, 10},
        {1008, C, "", 0x50210003, 0, 142, 19, 127, 100},
        {1048, S, "Between &Scans :", 0x50020000, 0, 19, 39, 114, 10},
        {1060, C, "", 0x50210003, 0, 142, 35, 127, 100},
        {1071, B, "Roll Paper Margin for Safety", 0x50020007, 0, 7, 61, 268, 33},
        {1072, S, "&Near End Margin :", 0x50020000, 0, 19, 75, 114, 10},
        {1061, C, "", 0x50210003, 0, 142, 73, 127, 100},
        {1075, S, "&Cut Speed :", 0x50020000, 0, 8, 103, 125, 10},
        {1053, C, "", 0x50210003, 0, 142, 101, 133, 100},
        {1076, S, "", 0x50001000, 0, 7, 121, 268, 1},
        {1021, B, "&Keep Media Size", 0x48000003, 0, 31, 130, 150, 10},
        {1078, B, "Do not use pr&inthead adjustment results", 0x40030003, 0, 30, 147, 150, 10},
        {1077, S, "", 0x50001000, 0, 7, 164, 268, 1},
        {1, B, "OK", 0x50030001, 0, 106, 170, 50, 14},
        {2, B, "Cancel", 0x50010000, 0, 160, 170, 50, 14},
        {1035, B, "&Defaults", 0x50010000, 0, 214, 170, 60, 14},
    });
    // The two selection handlers without a control name ids the template lacks.
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->item_count; ++i) {
        EXPECT_NE(dialog->items[i].id, 1079);
        EXPECT_NE(dialog->items[i].id, 1055);
    }
}

TEST_F(EnglishEditionTest, ResourceModuleTexts) {
    LoadedModule module(resource_module_path('e'));
    ASSERT_NE(module.handle(), nullptr);
    EXPECT_EQ(load_string(module.handle(), 2), " by %s");
    const ZR_DIALOG_TEMPLATE* status = find_dialog(module.handle(), 112);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(utf8(status->caption), "Tavrin Print Status");
    ASSERT_EQ(status->item_count, 3);
    EXPECT_EQ(utf8(status->items[0].text), "Image Processing");
    EXPECT_EQ(utf8(status->items[1].text), "Print Pages");
    EXPECT_EQ(utf8(status->items[2].text), "Current Page");
}

}  // namespace
