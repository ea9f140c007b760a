#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shared_tables.h"

namespace {

struct DriverDirectory {
    explicit DriverDirectory(const char16_t* dir) { ZR_SetPrinterDriverDirectory(dir); }
    ~DriverDirectory() {
        ZR_SetPrinterDriverDirectory(nullptr);
        ZR_ResetSystemVersion();
    }
};

TEST(PrinterDriverPath, VersionSubfolderBySystem) {
    struct Case {
        DWORD platform, major;
        const char* narrow;
        std::u16string wide;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 4, "/srv/drv/2", u"/srv/drv/2"},
        {VER_PLATFORM_WIN32_NT, 5, "/srv/drv/3", u"/srv/drv/3"},
        {VER_PLATFORM_WIN32_NT, 6, "/srv/drv/3", u"/srv/drv/3"},
        {VER_PLATFORM_WIN32_WINDOWS, 4, "/srv/drv", u"/srv/drv"},
    };
    DriverDirectory dir(u"/srv/drv");
    for (const auto& c : cases) {
        ZR_SetSystemVersion(c.platform, c.major, 0);
        char narrow[132];
        WCHAR wide[132];
        ASSERT_EQ(GetPrinterDriverPath(narrow, wide), 1);
        EXPECT_STREQ(narrow, c.narrow);
        EXPECT_EQ(std::u16string(wide), c.wide);
    }
}

TEST(PrinterDriverPath, ModelFileOfEachRow) {
    DriverDirectory dir(u"/srv/drv");
    ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 4, 0);
    char narrow[MAX_PATH];
    WCHAR wide[MAX_PATH];
    ASSERT_EQ(get_model_file_path(0, narrow, wide), 1);
    EXPECT_STREQ(narrow, "/srv/drv/2/VRLX221M.ZQP");
    EXPECT_EQ(std::u16string(wide), u"/srv/drv/2/VRLX221M.ZQP");
    ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 5, 1);
    ASSERT_EQ(get_model_file_path(2, narrow, wide), 1);
    EXPECT_STREQ(narrow, "/srv/drv/3/VRLX241M.ZQP");
    EXPECT_EQ(get_model_file_path(3, narrow, wide), 0);  // the empty row is no model
    EXPECT_EQ(get_model_file_path(-1, narrow, wide), 0);
}

TEST(PrinterDriverPath, DirectoryOfMoreThan129CharactersFailsAndWritesNothing) {
    std::u16string longest = u"/" + std::u16string(128, u'd');  // 129 characters
    {
        DriverDirectory dir(longest.c_str());
        char narrow[MAX_PATH];
        WCHAR wide[MAX_PATH];
        ASSERT_EQ(GetPrinterDriverPath(narrow, wide), 1);
        EXPECT_EQ(std::u16string(wide), longest);
        // The model file name still fits the path buffers.
        ZR_SetSystemVersion(VER_PLATFORM_WIN32_NT, 5, 0);
        ASSERT_EQ(get_model_file_path(1, narrow, wide), 1);
        EXPECT_EQ(std::strlen(narrow), 129u + 2 + 13);
    }
    std::u16string too_long = longest + u"x";
    DriverDirectory dir(too_long.c_str());
    char narrow[132];
    WCHAR wide[132];
    std::memset(narrow, 'Q', sizeof narrow);
    wide[0] = u'Q';
    EXPECT_EQ(GetPrinterDriverPath(narrow, wide), 0);
    EXPECT_EQ(narrow[0], 'Q');
    EXPECT_EQ(wide[0], u'Q');
}

TEST(PrinterDriverPath, CharacterOutsideCodePage1252MakesTheNarrowPathDiffer) {
    DriverDirectory dir(u"/srv/\u0414\u0440/caf\u00e9");
    char narrow[132];
    WCHAR wide[132];
    ASSERT_EQ(GetPrinterDriverPath(narrow, wide), 1);
    EXPECT_STREQ(narrow, "/srv/\?\?/caf\xe9");
    EXPECT_EQ(std::u16string(wide), u"/srv/\u0414\u0440/caf\u00e9");
}

TEST(PrinterDriverPath, SystemVersionFailure) {
    DriverDirectory dir(u"/srv/drv");
    ZR_SetSystemVersionFails(true);
    char narrow[132];
    WCHAR wide[132];
    EXPECT_EQ(GetPrinterDriverPath(narrow, wide), 0);
}

TEST(OptionTables, CodesAreSentNotRows) {
    const int32_t dry_page[] = {2, 3, 33, 4, 34, 6, 7, 8, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(g_DryPageTable[i].code, dry_page[i]);
    const int32_t dry_scan[] = {2, 3, 10, 11, 12, 13, 14};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(g_DryScanTable[i].code, dry_scan[i]);
    EXPECT_EQ(g_SaftyLeadTable[1].code, 35);
    EXPECT_EQ(g_CutSpeedTable[3].code, 27);
    EXPECT_STREQ(g_PaperHeadEdgeTable[1].name, "ON");
    EXPECT_EQ(g_PaperHeadEdgeTable[1].code, 18);
    EXPECT_EQ(g_PaperHeadEdgeTable[0].code, 19);
    EXPECT_EQ(g_ColorMatchTable[1].code, 3);
    EXPECT_EQ(g_BrightnessTable[0].code, -10);
    for (const auto* table : {g_DryPageTable, g_DryScanTable, g_SaftyLeadTable, g_CutSpeedTable})
        EXPECT_STREQ(table[0].name, "Printer Default");
    EXPECT_STREQ(g_DryPageTable[2].name, "30sec.");
    EXPECT_STREQ(g_ColorMatchTable[3].name, "None");
}

TEST(QualityTablesTest, EachUserHasItsOwnWorkingStorage) {
    QualityTables device, dialog;
    init_quality_tables(device);
    init_quality_tables(dialog);
    EXPECT_STREQ(device.line[2].name, "Draft");
    EXPECT_STREQ(device.image[0].name, "Highest");
    device.line[0].quality = 4;
    device.modes[1] = {2, 8};
    EXPECT_EQ(dialog.line[0].quality, 0);
    EXPECT_EQ(dialog.modes[1].mode, 0);
}

TEST(Models, NamesFilesAndKeys) {
    EXPECT_EQ(std::u16string(g_ModelNames[1]), u"LX2310");
    EXPECT_EQ(std::u16string(g_ModelFiles[2]), u"\\VRLX241M.ZQP");
    EXPECT_EQ(g_ModelNames[3][0], 0);
    EXPECT_EQ(std::u16string(g_CustomItemKeys[ITEM_DEVICE_ID]), u"Device_ID");
    EXPECT_EQ(std::u16string(g_CustomItemKeys[ITEM_CARTRIGE_OPT]), u"CartrigeOpt");
    EXPECT_EQ(std::u16string(g_CustomItemKeys[ITEM_PRINT_QUA_DEFAULT]), u"PrintQuaDefault");
}

TEST(Messages, ModelNameIsSubstitutedAndNothingElseIsFormatted) {
    ZT_String text = substitute_name(message_install(), g_ModelNames[1]);
    EXPECT_EQ(text.str(),
              u"The Veltrana Printer Driver for LX2310 is either not installed correctly or not installed at all. "
              u"Please install.");
    EXPECT_EQ(substitute_name(u"%d %s %s", u"X").str(), u"%d X %s");
    EXPECT_EQ(std::u16string(message_print_mode()).back(), u' ');
    EXPECT_EQ(std::u16string(caption_printing_failed()), u"Printing failed.");
    EXPECT_EQ(std::u16string(help_file_name()), u"drv_tv4e.chm");
    EXPECT_STREQ(media_language_code(), "EN");
}

TEST(BitTables, OrderEntryMSelectsPixelMOfTheGroup) {
    for (int m = 0; m < 32; ++m) {
        uint8_t group[4] = {};
        group[m / 8] = uint8_t(0x80 >> (m % 8));  // pixel m, most significant bit first
        uint32_t word = uint32_t(group[0]) | uint32_t(group[1]) << 8 | uint32_t(group[2]) << 16 |
                        uint32_t(group[3]) << 24;
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ((word & g_BitMask[g_BitOrder[k]]) != 0, k == m) << m << " " << k;
    }
}

TEST(MediaNames, UnknownIdentifierFallsBackToTheDatabase) {
    EXPECT_EQ(find_media_display_name(0x7FFF0000L), nullptr);
}

}  // namespace
