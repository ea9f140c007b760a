// zplot render's preview shows a page as it prints: a grey page's colours as
// the device's grey (30 red, 59 green, 11 blue), a colour page's as they are.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin_messages.h"
#include "png_io.h"
#include "render.h"
#include "scratch_folder.h"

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

}  // namespace
