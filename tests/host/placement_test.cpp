// Images placed by zplot plot land within the printable part of the sheet:
// an image with a one-dot frame at each of the nine positions, and one cut
// by the sheet's corner, is found dot for dot in the rows of the job; an
// image that lands wholly off the sheet is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_stream.h"
#include "job_decoder.h"
#include "png_io.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 40, kH = 30;  // the framed image, placed at 1:1

std::string zplot() { return std::string(ZR_BINARY_DIR) + "/bin/zplot"; }

// A grey image of kW x kH: white inside a black frame one dot wide.
void write_framed(const std::string& path) {
    PngWriter w;
    std::string error;
    ASSERT_TRUE(w.open(path, kW, kH, true, 600, error)) << error;
    for (int y = 0; y < kH; ++y) {
        std::vector<uint8_t> row(kW, 255);
        if (y == 0 || y == kH - 1) std::fill(row.begin(), row.end(), 0);
        row[0] = row[kW - 1] = 0;
        ASSERT_TRUE(w.write_row(row.data()));
    }
    ASSERT_TRUE(w.finish(error)) << error;
}

// The page of a job: whether each dot has ink (some plane not white).
struct Page {
    uint64_t width = 0, height = 0;
    std::vector<uint8_t> ink;
    bool at(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && uint64_t(x) < width && uint64_t(y) < height && ink[size_t(uint64_t(y) * width + uint64_t(x))];
    }
};

Page read_page(const std::string& job_path) {
    Page page;
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    std::string error;
    EXPECT_TRUE(zr::read_job_packet_file(job_path, job, error)) << error;
    EXPECT_TRUE(zr::decode_command_stream(job.commandStream, stream, error)) << error;
    EXPECT_EQ(stream.page.kind, zr::PageKind::Colour);
    page.width = stream.page.planeBytes;
    page.height = stream.page.height;
    page.ink.assign(size_t(page.width * page.height), 0);
    const uint8_t white = stream.white_byte();
    const uint32_t planes = stream.page.planeCount;
    stream.for_each_row([&](uint64_t y, const uint8_t* p) {
        for (uint64_t x = 0; x < page.width; ++x)
            for (uint32_t k = 0; k < planes; ++k)
                if (p[k * page.width + x] != white) page.ink[size_t(y * page.width + x)] = 1;
    });
    return page;
}

// Every dot of the frame of an image whose top-left dot is (x0, y0) that
// lies on the page has ink; the dots just inside it have none.
void expect_frame(const Page& page, int64_t x0, int64_t y0, const char* where) {
    SCOPED_TRACE(where);
    int found = 0;
    for (int64_t i = 0; i < kW; ++i)
        for (int64_t j : {int64_t(0), int64_t(kH - 1)}) {
            if (x0 + i < 0 || y0 + j < 0) continue;
            ASSERT_TRUE(page.at(x0 + i, y0 + j)) << "frame dot " << x0 + i << "," << y0 + j;
            ++found;
        }
    for (int64_t j = 0; j < kH; ++j)
        for (int64_t i : {int64_t(0), int64_t(kW - 1)}) {
            if (x0 + i < 0 || y0 + j < 0) continue;
            ASSERT_TRUE(page.at(x0 + i, y0 + j)) << "frame dot " << x0 + i << "," << y0 + j;
            ++found;
        }
    EXPECT_GT(found, 0);
    for (int64_t i = 1; i < kW - 1; ++i) {
        if (x0 + i >= 0 && y0 + 1 >= 0) {
            EXPECT_FALSE(page.at(x0 + i, y0 + 1)) << "inside " << x0 + i;
        }
    }
}

int run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

TEST(Placement, FramesAtEveryPositionLandWithinThePrintableSheet) {
    const ScratchFolder dir{"zplot_placement_"};
    const std::string image = (dir / "framed.png").string(), cfg = (dir / "a4.cfg").string();
    write_framed(image);
    ASSERT_EQ(run(zplot() + " config e " + cfg +
                  " \"media_size=ISO_A4_(210.00_x_297.00_MM)\" model=LX2310 resolution=1 res_color_mem=1 custom.VrixID=257"),
              0);
    const char* positions[] = {"top-left", "top",   "top-right", "left",        "center",
                               "right",    "bottom-left", "bottom", "bottom-right"};
    std::string plot = zplot() + " plot e --config " + cfg + " --to " + (dir / "job.prn").string();
    for (const char* p : positions) plot += std::string(" --ppi 600 --position ") + p + " " + image;
    ASSERT_EQ(run(plot), 0) << plot;
    const Page page = read_page((dir / "job.prn").string());
    ASSERT_GT(page.width, 1000u);
    ASSERT_GT(page.height, 1000u);
    const int64_t W = int64_t(page.width), H = int64_t(page.height);
    const int64_t xs[] = {0, (W - kW) / 2, W - kW}, ys[] = {0, (H - kH) / 2, H - kH};
    for (int i = 0; i < 9; ++i) expect_frame(page, xs[i % 3], ys[i / 3], positions[i]);

    // Past the sheet's top-left corner by 24 dots (1 mm at 600 dpi): the
    // rest of the frame lands where it would have.
    const std::string cut = zplot() + " plot e --config " + cfg + " --to " + (dir / "cut.prn").string() +
                            " --ppi 600 --position top-left --offset -1,-1 " + image;
    ASSERT_EQ(run(cut), 0) << cut;
    const Page cut_page = read_page((dir / "cut.prn").string());
    expect_frame(cut_page, -24, -24, "cut by the corner");

    // Wholly off the sheet: refused, saying so.
    const std::string off = zplot() + " plot e --config " + cfg + " --to " + (dir / "off.prn").string() +
                            " --ppi 600 --position top-left --offset -5,0 " + image + " 2> " + (dir / "off.txt").string();
    EXPECT_NE(std::system(off.c_str()), 0);
    std::FILE* said = std::fopen((dir / "off.txt").string().c_str(), "r");
    ASSERT_TRUE(said);
    char text[512] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, said);
    std::fclose(said);
    EXPECT_NE(std::string(text, n).find("lands wholly off the sheet"), std::string::npos) << text;
}

}  // namespace
