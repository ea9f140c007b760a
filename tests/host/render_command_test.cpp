// zplot render's preview shows a page as it prints: a grey page's colours as
// the device's grey (30 red, 59 green, 11 blue), a colour page's as they are.
// The test sheet's title block gives the sheet it is printed on.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "page_raster.h"
#include "plugin_messages.h"
#include "png_io.h"
#include "render.h"
#include "scratch_folder.h"
#include "sheet_command.h"
#include "test_sheet.h"

namespace {

TEST(RenderCommand, GreyPagesPreviewInGrey) {
    const ScratchFolder dir{"zr-render-"};
    const std::string red = (dir / "red.png").string(), preview = (dir / "preview.png").string();
    PngWriter writer;
    std::string error;
    const uint8_t pixel[3] = {255, 0, 0};
    ASSERT_TRUE(writer.open(red, 1, 1, false, 72, error)) << error;
    ASSERT_TRUE(writer.write_row(pixel));
    ASSERT_TRUE(writer.finish(error)) << error;

    const struct {
        const char* entry;      // res_color_mem
        int colour_type;        // of the preview
        uint8_t centre[3];
    } cases[] = {
        {"res_color_mem=1", PNG_COLOR_TYPE_RGB, {255, 0, 0}},  // true colour
        {"res_color_mem=0", PNG_COLOR_TYPE_RGB, {255, 0, 0}},  // 256 colours
        {"res_color_mem=2", PNG_COLOR_TYPE_GRAY, {76, 76, 76}},  // 256 greys: 30 x 255 / 100
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string plugin = (plugin_test::bin_dir() / "tvpde10_10.zdi").string();
        std::vector<std::string> args = {plugin, "--set", c.entry, "--set", "media_size=ISO_A4_(210.00_x_297.00_MM)",
                                         "--preview-dpi", "10", "-o", preview, red};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        ASSERT_EQ(render_command(int(argv.size()), argv.data()), 0);

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, preview.c_str()));
        EXPECT_EQ((image.format & PNG_FORMAT_FLAG_COLOR) != 0, c.colour_type == PNG_COLOR_TYPE_RGB);
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        const size_t centre = 3 * (size_t(image.height / 2) * image.width + image.width / 2);
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin() + centre, rgb.begin() + centre + 3),
                  std::vector<uint8_t>(c.centre, c.centre + 3));
    }
}

// The test sheet as zplot draws it on A4 at 600 dpi in monochrome, or (with
// `title`) the same sheet under a title written here: its page as it prints.
std::vector<uint8_t> test_sheet_page(const std::vector<std::string>* title = nullptr) {
    SheetArgs args;
    args.plugin = (plugin_test::bin_dir() / "tvpde10_10.zdi").string();
    args.test_sheet = true;
    std::string error;
    for (const char* setting : {"media_size=ISO_A4_(210.00_x_297.00_MM)", "resolution=1", "res_color_mem=3"})
        EXPECT_TRUE(parse_setting_line(setting, args.settings, error)) << error;
    SheetDevice s;
    std::vector<uint8_t> page;
    if (!open_sheet_device(args, s, error) || !s.session.make_page_raster(error)) {
        ADD_FAILURE() << error;
        return page;
    }
    if (title) {
        draw_test_sheet(s.session.base(), s.sheet, TestSheetTitle{*title});
    } else {
        std::FILE* info = std::tmpfile();
        EXPECT_TRUE(draw_sheet(s, args, info, error)) << error;
        std::fclose(info);
    }
    PreviewFormat format;
    EXPECT_TRUE(read_preview(s.session.page_image(), 1, s.session.device().printed_rgb_row(), format,
                             [&](const uint8_t* row) {
                                 page.insert(page.end(), row, row + format.width * (format.grey ? 1 : 3));
                                 return true;
                             }));
    s.session.release_page_raster();
    return page;
}

// The title block gives the printable area, as the sheet line does: A4 less
// 3 mm a side at 600 dpi takes 4819 x 6875 dots, in a window of 4829 x 6876.
TEST(RenderCommand, TestSheetTitleGivesThePrintableArea) {
    const std::vector<uint8_t> drawn = test_sheet_page();
    ASSERT_FALSE(drawn.empty());
    std::vector<std::string> title = {"ZPLOT TEST SHEET", "LX2210  600 DPI  MONOCHROME", "ISO A4 (210.00 X 297.00 MM)",
                                      "4819 x 6875 DOTS"};
    EXPECT_TRUE(test_sheet_page(&title) == drawn) << "the title is not the one written here";
    title.back() = "4829 x 6876 DOTS";  // the window
    EXPECT_FALSE(test_sheet_page(&title) == drawn) << "a title of other digits draws the same pixels";
}

}  // namespace
