// zplot's PNG reader: every colour type and depth comes out as one of five
// kinds with the pixels the file holds, and the limits refuse what a file
// must not make the reader allocate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png_io.h"
#include "scratch_folder.h"
#include "temp_png.h"

namespace {

// A PNG file built by hand: IHDR, optional chunks, the rows (filter 0) in one IDAT.
struct PngFile {
    std::vector<uint8_t> bytes;
    void chunk(const char* type, const std::vector<uint8_t>& data) {
        const uint32_t n = uint32_t(data.size());
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(n >> s));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(crc >> s));
    }
};

std::vector<uint8_t> be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

std::vector<uint8_t> make_png(uint32_t w, uint32_t h, int type, int depth, const std::vector<std::vector<uint8_t>>& rows,
                              const std::vector<std::pair<const char*, std::vector<uint8_t>>>& extra = {},
                              int interlace = 0, bool wrong_stream_checksum = false) {
    PngFile f;
    f.bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr = be32(w);
    const auto hh = be32(h);
    ihdr.insert(ihdr.end(), hh.begin(), hh.end());
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(type), 0, 0, uint8_t(interlace)});
    f.chunk("IHDR", ihdr);
    for (const auto& [type_name, data] : extra) f.chunk(type_name, data);
    std::vector<uint8_t> raw;
    for (const auto& row : rows) {
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9);
    packed.resize(size);
    if (wrong_stream_checksum) packed.back() ^= 1;  // the zlib stream's Adler-32, under a right CRC
    f.chunk("IDAT", packed);
    f.chunk("IEND", {});
    return f.bytes;
}

struct Decoded {
    bool ok;
    DecodedPng image;
    std::string error;
};
Decoded decode(const std::vector<uint8_t>& file, const PngLimits& limits = PngLimits()) {
    Decoded d;
    d.ok = decode_png(file.data(), file.size(), limits, d.image, d.error);
    return d;
}

std::vector<uint8_t> rgba(const DecodedPng& image, uint32_t x, uint32_t y) {
    uint8_t p[4];
    image.rgba(x, y, p);
    return {p[0], p[1], p[2], p[3]};
}

TEST(PngReader, EveryColourTypeBecomesOneOfFiveKinds) {
    // 1-bit grey stays packed: 10 pixels, 1010000011 and its inverse.
    Decoded bitonal = decode(make_png(10, 2, 0, 1, {{0xA0, 0xC0}, {0x5F, 0x00}}));
    ASSERT_TRUE(bitonal.ok) << bitonal.error;
    EXPECT_EQ(bitonal.image.kind, PngKind::Bitonal);
    EXPECT_EQ(bitonal.image.stride, 2u);
    EXPECT_EQ(bitonal.image.pixels, (std::vector<uint8_t>{0xA0, 0xC0, 0x5F, 0x00}));
    EXPECT_EQ(rgba(bitonal.image, 0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(rgba(bitonal.image, 1, 0), (std::vector<uint8_t>{0, 0, 0, 255}));

    // 4-bit grey widens to 8 bits (v x 17); 16-bit grey is scaled to 8 bits.
    Decoded grey4 = decode(make_png(3, 1, 0, 4, {{0x0F, 0x70}}));
    ASSERT_TRUE(grey4.ok) << grey4.error;
    EXPECT_EQ(grey4.image.kind, PngKind::Grey);
    EXPECT_EQ(grey4.image.pixels, (std::vector<uint8_t>{0, 255, 119}));
    Decoded grey16 = decode(make_png(2, 1, 0, 16, {{0x80, 0x80, 0xFF, 0xFF}}));
    ASSERT_TRUE(grey16.ok) << grey16.error;
    EXPECT_EQ(grey16.image.pixels, (std::vector<uint8_t>{128, 255}));

    // A 2-bit palette with a transparent entry 1: indices widen to bytes.
    const std::vector<uint8_t> plte = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    Decoded palette = decode(make_png(4, 1, 3, 2, {{0x1B}}, {{"PLTE", plte}, {"tRNS", {255, 0}}}));
    ASSERT_TRUE(palette.ok) << palette.error;
    EXPECT_EQ(palette.image.kind, PngKind::Palette);
    EXPECT_EQ(palette.image.pixels, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(palette.image.palette[0], 0xFF0A141Eu);
    EXPECT_EQ(palette.image.palette[1], 0x0028323Cu);  // alpha 0 from tRNS
    EXPECT_EQ(palette.image.palette[2], 0xFF46505Au);
    EXPECT_EQ(palette.image.palette[3], 0xFF000000u);  // past the file's palette: opaque black
    EXPECT_TRUE(palette.image.has_transparency);
    Decoded opaque = decode(make_png(2, 1, 3, 2, {{0x80}}, {{"PLTE", plte}, {"tRNS", {255, 0}}}));
    ASSERT_TRUE(opaque.ok);
    EXPECT_FALSE(opaque.image.has_transparency);  // entry 1 is never used

    // RGB with a transparent colour, and grey with alpha, come out as RGBA.
    Decoded keyed = decode(make_png(2, 1, 2, 8, {{1, 2, 3, 4, 5, 6}}, {{"tRNS", {0, 4, 0, 5, 0, 6}}}));
    ASSERT_TRUE(keyed.ok) << keyed.error;
    EXPECT_EQ(keyed.image.kind, PngKind::Rgba);
    EXPECT_EQ(keyed.image.pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 0}));
    Decoded grey_alpha = decode(make_png(1, 1, 4, 8, {{90, 128}}));
    ASSERT_TRUE(grey_alpha.ok) << grey_alpha.error;
    EXPECT_EQ(grey_alpha.image.kind, PngKind::Rgba);
    EXPECT_EQ(grey_alpha.image.pixels, (std::vector<uint8_t>{90, 90, 90, 128}));

    // Plain RGB keeps its bytes; the resolution comes from pHYs.
    Decoded rgb = decode(make_png(1, 2, 2, 8, {{1, 2, 3}, {4, 5, 6}}, {{"pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}}}));
    ASSERT_TRUE(rgb.ok) << rgb.error;
    EXPECT_EQ(rgb.image.kind, PngKind::Rgb);
    EXPECT_EQ(rgb.image.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_NEAR(rgb.image.ppi_x, 300.0, 0.01);  // 11811 pixels a metre
}

// The file's own bit depth and colour type are kept, whichever kind the
// image is read as, decoded whole or row by row.
TEST(PngReader, KeepsTheFilesOwnKind) {
    const std::vector<uint8_t> plte = {10, 20, 30, 40, 50, 60};
    struct Case {
        int type, depth;
        std::vector<uint8_t> row;  // one pixel wide, one row
        std::vector<std::pair<const char*, std::vector<uint8_t>>> extra;
        PngKind kind;
        const char* file_kind;
    } cases[] = {
        {0, 1, {0x80}, {}, PngKind::Bitonal, "1-bit grey"},
        {0, 4, {0x70}, {}, PngKind::Grey, "4-bit grey"},
        {0, 16, {0x80, 0x80}, {}, PngKind::Grey, "16-bit grey"},
        {0, 8, {7}, {{"tRNS", {0, 7}}}, PngKind::Rgba, "8-bit grey"},
        {3, 2, {0x40}, {{"PLTE", plte}}, PngKind::Palette, "2-bit palette"},
        {2, 8, {1, 2, 3}, {}, PngKind::Rgb, "8-bit RGB"},
        {2, 16, {1, 2, 3, 4, 5, 6}, {}, PngKind::Rgb, "16-bit RGB"},
        {4, 8, {90, 128}, {}, PngKind::Rgba, "8-bit grey with alpha"},
        {4, 16, {90, 0, 128, 0}, {}, PngKind::Rgba, "16-bit grey with alpha"},
        {6, 8, {1, 2, 3, 4}, {}, PngKind::Rgba, "8-bit RGB with alpha"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_kind);
        const std::vector<uint8_t> bytes = make_png(1, 1, c.type, c.depth, {c.row}, c.extra);
        Decoded whole = decode(bytes);
        ASSERT_TRUE(whole.ok) << whole.error;
        EXPECT_EQ(whole.image.kind, c.kind);
        EXPECT_EQ(whole.image.file_kind(), c.file_kind);
        const TempPng file(bytes, "zplot_kind_test.png");
        PngLimits limits;
        limits.max_whole_bytes = 0;
        std::string error;
        const std::unique_ptr<PngRowSource> rows = open_png(file.path, limits, error);
        ASSERT_TRUE(rows) << error;
        EXPECT_TRUE(rows->info().pixels.empty());
        EXPECT_EQ(rows->info().file_kind(), c.file_kind);
    }
}

TEST(PngReader, InterlacedImagesGiveTheSamePixels) {
    // 9 x 9 grey, value x + 9y: written interlaced by hand (the seven passes).
    const int starts[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<std::vector<uint8_t>> passes, plain;
    for (const auto& s : starts)
        for (int y = s[1]; y < 9; y += s[3]) {
            std::vector<uint8_t> row;
            for (int x = s[0]; x < 9; x += s[2]) row.push_back(uint8_t(x + 9 * y));
            if (!row.empty()) passes.push_back(row);
        }
    for (int y = 0; y < 9; ++y) {
        plain.emplace_back();
        for (int x = 0; x < 9; ++x) plain.back().push_back(uint8_t(x + 9 * y));
    }
    Decoded interlaced = decode(make_png(9, 9, 0, 8, passes, {}, 1));
    Decoded straight = decode(make_png(9, 9, 0, 8, plain));
    ASSERT_TRUE(interlaced.ok) << interlaced.error;
    ASSERT_TRUE(straight.ok);
    EXPECT_EQ(interlaced.image.pixels, straight.image.pixels);
}

TEST(PngReader, LimitsAndDamageAreRefused) {
    const std::vector<uint8_t> small = make_png(4, 4, 2, 8, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)));
    PngLimits narrow;
    narrow.max_width = 3;
    EXPECT_FALSE(decode(small, narrow).ok);
    PngLimits little;
    little.max_pixel_bytes = 40;  // 4 rows of 12 bytes do not fit
    Decoded refused = decode(small, little);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("takes more than"), std::string::npos) << refused.error;

    // A short file that claims 30000 x 30000 pixels is refused before any
    // pixel memory is taken.
    std::vector<uint8_t> huge = make_png(30000, 30000, 2, 8, {{0}});
    Decoded claimed = decode(huge);
    EXPECT_FALSE(claimed.ok);
    EXPECT_NE(claimed.error.find("too short"), std::string::npos) << claimed.error;

    // A damaged checksum, a cut file, not a PNG file at all.
    std::vector<uint8_t> damaged = small;
    damaged[30] ^= 1;  // inside IHDR
    EXPECT_FALSE(decode(damaged).ok);
    // Damaged pixel data is found by its chunk's CRC, so the stream's own
    // checksum over the inflated rows is not computed: a stream whose
    // checksum alone is wrong gives its pixels.
    std::vector<uint8_t> damaged_pixels = small;
    damaged_pixels[8 + 25 + 8 + 3] ^= 1;  // inside IDAT's data
    EXPECT_FALSE(decode(damaged_pixels).ok);
    const Decoded unchecked =
        decode(make_png(4, 4, 2, 8, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(12, 7)), {}, 0, true));
    ASSERT_TRUE(unchecked.ok) << unchecked.error;
    EXPECT_EQ(unchecked.image.pixels, std::vector<uint8_t>(48, 7));
    EXPECT_FALSE(decode(std::vector<uint8_t>(small.begin(), small.begin() + long(small.size()) - 20)).ok);
    EXPECT_FALSE(decode({'n', 'o', 't', ' ', 'p', 'n', 'g'}).ok);
    EXPECT_FALSE(decode({}).ok);
}

TEST(PngReader, AnImageLargerThanTheReaderTakesIsRefusedWithTheLimit) {
    for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{100000, 100000}, {65536, 10}, {10, 65536}}) {
        Decoded d = decode(make_png(w, h, 2, 8, {{0}}));
        EXPECT_FALSE(d.ok);
        EXPECT_NE(d.error.find("larger than the reader accepts (65535 x 65535 at most)"), std::string::npos) << d.error;
        EXPECT_NE(d.error.find(std::to_string(w) + " x " + std::to_string(h)), std::string::npos) << d.error;
    }
}

// Past max_whole_bytes a file is read row by row: the same rows as decoded
// whole, a row above the last read starts the file again, and a file cut
// short fails at its first missing row.
TEST(PngReader, LargeImagesAreReadRowByRow) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < 23; ++y) {
        rows.emplace_back();
        for (int x = 0; x < 37 * 3; ++x) rows.back().push_back(uint8_t(x * 7 + y * 13));
    }
    const std::vector<uint8_t> bytes = make_png(37, 23, 2, 8, rows);
    const TempPng file(bytes, "zplot_rows_test.png");
    PngLimits limits;
    limits.max_whole_bytes = 37 * 3 * 4;  // four rows
    std::string error;
    const std::unique_ptr<PngRowSource> streamed = open_png(file.path, limits, error);
    ASSERT_TRUE(streamed) << error;
    EXPECT_TRUE(streamed->info().pixels.empty());
    EXPECT_EQ(streamed->info().kind, PngKind::Rgb);
    EXPECT_FALSE(streamed->info().has_transparency);
    for (uint32_t y : {0u, 1u, 2u, 9u, 22u, 5u, 5u, 6u}) {
        const uint8_t* row = streamed->row(y);
        ASSERT_NE(row, nullptr) << y;
        EXPECT_EQ(std::vector<uint8_t>(row, row + 37 * 3), rows[y]) << y;
    }
    EXPECT_EQ(streamed->row(23), nullptr);

    // Under the bound the image is decoded whole.
    const std::unique_ptr<PngRowSource> whole = open_png(file.path, PngLimits(), error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->info().pixels.size(), 37u * 3 * 23);

    const TempPng cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 200), "zplot_rows_cut_test.png");
    const std::unique_ptr<PngRowSource> short_file = open_png(cut.path, limits, error);
    ASSERT_TRUE(short_file) << error;
    uint32_t y = 0;
    while (y < 23 && short_file->row(y)) ++y;
    EXPECT_LT(y, 23u);
    EXPECT_NE(short_file->error().find(cut.path), std::string::npos) << short_file->error();
}

TEST(PngWriter, RowsComeBackAsWritten) {
    const ScratchFolder folder{"zplot_png_"};
    const std::string path = (folder / "writer_test.png").string();
    for (bool grey : {false, true}) {
        PngWriter w;
        std::string error;
        ASSERT_TRUE(w.open(path, 3, 2, grey, 300, error)) << error;
        const uint8_t rows[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
        ASSERT_TRUE(w.write_row(rows[0]));
        ASSERT_TRUE(w.write_row(rows[1]));
        ASSERT_TRUE(w.finish(error)) << error;
        DecodedPng back;
        ASSERT_TRUE(read_png_file(path, PngLimits(), back, error)) << error;
        EXPECT_EQ(back.kind, grey ? PngKind::Grey : PngKind::Rgb);
        const size_t n = grey ? 3 : 9;
        std::vector<uint8_t> expected(rows[0], rows[0] + n);
        expected.insert(expected.end(), rows[1], rows[1] + n);
        EXPECT_EQ(back.pixels, expected);
        EXPECT_NEAR(back.ppi_x, 300.0, 0.05);
    }
    // A file that cannot be made.
    PngWriter w;
    std::string error;
    EXPECT_FALSE(w.open("/nonexistent-directory/x.png", 3, 2, false, 0, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
