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

}  // namespace
