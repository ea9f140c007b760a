// Placement options: each image takes the options written before it; two
// that contradict each other for one image, or options that no image
// follows, are refused with the options named, never resolved in silence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sheet_args.h"

namespace {

bool parse(const std::string& line, SheetArgs& a, std::string& error) {
    std::vector<std::string> words{"e"};
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    const auto none = [](const std::string&, int&, ArgReader&) { return OptionRead::NotMine; };
    return parse_sheet_args(int(argv.size()), argv.data(), "render", a, none, error);
}

TEST(SheetArgs, ContradictingPlacementsAreRefused) {
    const struct {
        const char* args;
        const char* error;  // null: accepted
    } cases[] = {
        {"--width 100 --height 100 a.png", "--width 100 and --height 100 both set the size"},
        {"--ppi 300 --fit a.png", "--ppi 300 and --fit both set the size"},
        {"--fit --scaling 50 a.png", "--fit and --scaling 50 both set the size"},
        {"--width 10 --width 20 a.png", "--width 10 and --width 20 both set the size"},
        {"--position top --offset 1,2 --position left a.png", "--position top and --position left both set the position"},
        {"--offset 1,2 --offset 3,4 a.png", "--offset 1,2 and --offset 3,4 both set the offset"},
        {"a.png --height 30", "--height 30 places no image"},
        {"--test-sheet --strips", "--strips places no image"},
        // One option of each kind, and a new image starts afresh.
        {"--width 30 --position top --offset 1,2 --strips a.png --height 20 --position left b.png", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        SheetArgs a;
        std::string error;
        const bool ok = parse(c.args, a, error);
        if (!c.error) {
            ASSERT_TRUE(ok) << error;
            ASSERT_EQ(a.images.size(), 2u);
            EXPECT_EQ(a.images[0].placement.size, Placement::Size::Width);
            EXPECT_EQ(a.images[0].placement.value, 30);
            EXPECT_EQ(a.images[0].placement.anchor, Anchor::Top);
            EXPECT_TRUE(a.images[0].placement.strips);
            EXPECT_EQ(a.images[1].placement.size, Placement::Size::Height);
            EXPECT_EQ(a.images[1].placement.anchor, Anchor::Left);
            EXPECT_EQ(a.images[1].placement.offset_x, 0);
            EXPECT_FALSE(a.images[1].placement.strips);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

// The printed size of an image, worked out by hand, on a sheet whose
// printable part is 7000 x 9780 dots at 600 dpi (23.622 dots a millimetre):
// fitted, an image takes the smaller of the two scale factors (the larger
// would crop it); --width and --height divide by the image's own width and
// height; sizes are rounded to the nearest dot.
TEST(SheetArgs, PlacedSizesInDots) {
    const struct {
        const char* args;
        uint32_t width, height;  // pixels
        int64_t w, h;            // dots
    } cases[] = {
        // By default fitted: 7000 / 400 = 17.5 across, 9780 / 100 = 97.8 down.
        {"a.png", 400, 100, 7000, 1750},
        // 7000 / 100 = 70 across, 9780 / 400 = 24.45 down.
        {"--fit a.png", 100, 400, 2445, 9780},
        // 7000 / 6 = 1166.67 across, 9780 / 7 = 1397.1 down: 7 x 1166.67 = 8166.67.
        {"--fit a.png", 6, 7, 7000, 8167},
        // Half the fitted 17.5.
        {"--scaling 50 a.png", 400, 100, 3500, 875},
        // 30 mm = 708.66 dots across 400 pixels; 100 x 708.66 / 400 = 177.17.
        {"--width 30 a.png", 400, 100, 709, 177},
        // 30 mm = 708.66 dots down 100 pixels; 400 x 7.0866 = 2834.65.
        {"--height 30 a.png", 400, 100, 2835, 709},
        // 600 / 144 = 4.1667 dots a pixel: 1666.67 x 416.67.
        {"--ppi 144 a.png", 400, 100, 1667, 417},
    };
    SheetInfo sheet;
    sheet.dpi = 600;
    sheet.width = sheet.printable_width = 7000;
    sheet.height = sheet.printable_height = 9780;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.args << " (" << c.width << " x " << c.height << ")");
        SheetArgs a;
        std::string error;
        ASSERT_TRUE(parse(c.args, a, error)) << error;
        ASSERT_EQ(a.images.size(), 1u);
        DecodedPng png;
        png.width = c.width;
        png.height = c.height;
        int64_t w = 0, h = 0;
        ASSERT_TRUE(placed_size(png, a.images[0].placement, sheet, w, h, error)) << error;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

}  // namespace
