// The preview shows a page raster as it will print: the black/white exchange
// of 32-bit pages undone (by the plug-in's own reading of them), palette
// indices as their colours, a set bit as black ink; a smaller preview
// averages the pixels it covers.
#include <gtest/gtest.h>

#include <vector>

#include "device_session.h"
#include "page_raster.h"
#include "plugin_messages.h"
#include "raster_buffer.h"

namespace {

// The reading of 32-bit page rows that the English edition's plug-in exports.
zrhost_printed_rgb_row_function plugin_printed_rgb_row() {
    static HMODULE module = LoadLibraryW(ZR_FromUtf8((plugin_test::bin_dir() / "tvpde10_10.zdi").string()).c_str());
    static DeviceInterface host_interface;
    static std::string error;
    static const bool found = module && host_interface.look_up(module, error);
    EXPECT_TRUE(found) << error;
    return found ? host_interface.printed_rgb_row() : nullptr;
}

std::vector<std::vector<uint8_t>> preview(const Raster_Buffer& raster, double scale, PreviewFormat& format) {
    std::vector<std::vector<uint8_t>> rows;
    const bool ok = read_preview(raster.image(), scale, plugin_printed_rgb_row(), format, [&](const uint8_t* row) {
        rows.emplace_back(row, row + format.width * (format.grey ? 1 : 3));
        return true;
    });
    EXPECT_TRUE(ok);
    return rows;
}

TEST(Preview, ThirtyTwoBitPagesUndoTheExchange) {
    Raster_Buffer r;
    r.create_model_image(4, 1, 3, 3, 3);
    ASSERT_TRUE(r.is_valid());
    // Stored red, green, blue in memory: 0 is white paper, 255s are black.
    r.context()->put32(1, 0, 0x00FFFFFF);
    r.context()->put32(2, 0, 0x7F030201);
    r.context()->put32(3, 0, 0xFF000000);  // the fourth byte does not count
    PreviewFormat f;
    const auto rows = preview(r, 1.0, f);
    EXPECT_FALSE(f.grey);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 1, 2, 3, 255, 255, 255}));
}

TEST(Preview, PaletteAndBitPages) {
    Kepra::RgbColor colours[256] = {};
    colours[0].argb = 0xFFFF0000;  // red paper
    colours[9].argb = 0xFF102030;
    Raster_Buffer indexed;
    indexed.create_palette_image(2, 1, colours);
    indexed.context()->put8(1, 0, 9);
    PreviewFormat f;
    EXPECT_EQ(preview(indexed, 1.0, f)[0], (std::vector<uint8_t>{255, 0, 0, 0x10, 0x20, 0x30}));

    Raster_Buffer bits;
    bits.create_model_image(3, 1, 0, 0, 3);
    bits.context()->put1(1, 0, 1);
    const auto rows = preview(bits, 1.0, f);
    EXPECT_TRUE(f.grey);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{255, 0, 255}));
}

TEST(Preview, SmallerPreviewsAverageWhatTheyCover) {
    Raster_Buffer bits;
    bits.create_model_image(5, 3, 0, 0, 3);
    // Ink at (0,0) and (1,1): at half size the first output pixel covers
    // (0..1) x (0..1), half ink; the column and row past the middle take
    // what is left.
    bits.context()->put1(0, 0, 1);
    bits.context()->put1(1, 1, 1);
    bits.context()->put1(4, 2, 1);
    PreviewFormat f;
    const auto rows = preview(bits, 0.5, f);
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.height, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<uint8_t>{128, 255, 255}));
    EXPECT_EQ(rows[1], (std::vector<uint8_t>{255, 255, 0}));
}

}  // namespace
