// Command-stream decoder: streams written by the writer come back as the
// planes that were written; broken streams are refused with their reason;
// zjob lists a job and draws its page.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include <sys/wait.h>

#include "cmdstream_fixtures.h"
#include "packet_file.h"
#include "page_png.h"
#include "sample_rows.h"

using namespace cmdtest;

namespace {

class CommandStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZYPRG_FreeRowBuffer();
        ZYPRG_ResetJob();
    }
    void TearDown() override { ZYPRG_FreeRowBuffer(); }
};

// A page of `height` rows: about a third white, the rest CAD, halftone or noise rows.
TestPage random_page(zr::PageKind kind, uint32_t planeBytes, uint32_t height, uint32_t seed) {
    TestPage page;
    page.kind = kind;
    page.planeBytes = planeBytes;
    page.repeat = kind == zr::PageKind::Bilevel ? 3 : 1;
    std::mt19937 rng(seed);
    const size_t planes = kind == zr::PageKind::Colour ? 3 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<Bytes> row;
        if (rng() % 3) {
            for (size_t k = 0; k < planes; ++k)
                row.push_back(zr::sample_row(zr::SampleRowKind(rng() % 3), planeBytes, rng()));
        }
        page.rows.push_back(row);
    }
    return page;
}

// Plane k of the page as the printer gets it: each row `repeat` times on a
// 1-bit page, white rows as FF (8-bit planes) or 00 (1-bit plane).
Bytes expected_plane(const TestPage& page, size_t k) {
    const bool bilevel = page.kind == zr::PageKind::Bilevel;
    Bytes out;
    for (const std::vector<Bytes>& row : page.rows) {
        for (uint32_t r = 0; r < (bilevel ? page.repeat : 1); ++r) {
            if (row.empty()) out.insert(out.end(), page.planeBytes, bilevel ? 0x00 : 0xFF);
            else out.insert(out.end(), row[k].begin(), row[k].end());
        }
    }
    return out;
}

TEST_F(CommandStreamTest, PlanesComeBackAsWrittenForEveryPageKind) {
    const zr::PageKind kinds[] = {zr::PageKind::Colour, zr::PageKind::Grey, zr::PageKind::Bilevel};
    for (zr::PageKind kind : kinds) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::to_string(int(kind)) + " seed " + std::to_string(seed));
            const TestPage page = random_page(kind, 37 * seed + 90, 20 + seed, seed);
            zr::DecodedCommandStream s;
            std::string error;
            ASSERT_TRUE(zr::decode_command_stream(plain_job(page), s, error)) << error;
            EXPECT_EQ(s.page.kind, kind);
            EXPECT_EQ(s.page.planeBytes, page.planeBytes);
            const uint32_t rowsEach = kind == zr::PageKind::Bilevel ? page.repeat : 1;
            EXPECT_EQ(s.page.height, page.rows.size() * rowsEach);
            for (uint32_t k = 0; k < s.page.planeCount; ++k) EXPECT_EQ(s.plane(k), expected_plane(page, k)) << k;
        }
    }
}

TEST_F(CommandStreamTest, ReadsTheHeaderTablesAndPageSettings) {
    jobtest::TempDir dir;
    const std::string sizes[] = {"ab", "", "cde", "f", std::string(70000, 'g'), "h"};
    for (size_t t = 0; t < 6; ++t) std::ofstream(dir.file(ZYPRG_TableFileNames[t]), std::ios::binary) << sizes[t];
    ASSERT_TRUE(ZYPRG_SetTablePaths((dir.file("") + "/").c_str()));
    zr::set_writer_page_kind(zr::PageKind::Grey);
    ASSERT_TRUE(ZYPRG_SetPaperName("CUSTOM"));
    ZYPRG_State& st = ZYPRG_GetState();
    st.job_resolution_x = st.job_resolution_y = 300;
    st.raster_resolution_x = 300, st.raster_resolution_y = 600;
    st.top_margin = 30, st.bottom_margin = 230, st.left_margin = -4, st.right_margin = 350;
    TestPage page;
    page.kind = zr::PageKind::Grey;
    page.planeBytes = 3;
    page.rows = {{}, {hex("010203")}, {}, {}};
    MemoryStream m;
    ASSERT_EQ(zr::write_page_job(m.file(), page, 2100, 2970), 0);

    zr::DecodedCommandStream s;
    std::string error;
    ASSERT_TRUE(zr::decode_command_stream(m.bytes(), s, error)) << error;
    const std::vector<std::pair<std::string, std::string>> pjl = {
        {"HRESOLUTION", "300"},  {"VRESOLUTION", "300"},   {"PAPER", "CUSTOM"},   {"PAPERLENGTH", "29700"},
        {"PAPERWIDTH", "21000"}, {"TOPMARGIN", "30"},      {"BOTTOMMARGIN", "230"}, {"LEFTMARGIN", "-4"},
        {"RIGHTMARGIN", "350"}};
    ASSERT_EQ(s.pjl.size(), pjl.size());
    for (size_t i = 0; i < pjl.size(); ++i) {
        EXPECT_EQ(s.pjl[i].name, pjl[i].first);
        EXPECT_EQ(s.pjl[i].value, pjl[i].second);
    }
    // The empty csc2 table is not embedded: five tables, which cannot be named.
    ASSERT_EQ(s.tables.size(), 5u);
    const size_t expectedSizes[] = {2, 3, 1, 70000, 1};
    for (size_t t = 0; t < 5; ++t) {
        EXPECT_EQ(s.tables[t].size, expectedSizes[t]);
        EXPECT_EQ(s.table_name(t), "");
    }
    EXPECT_EQ(std::string(s.bytes.begin() + long(s.tables[1].offset), s.bytes.begin() + long(s.tables[1].offset + 3)),
              "cde");
    EXPECT_EQ(s.page.resolutionX, 300);
    EXPECT_EQ(s.page.resolutionY, 600);
    EXPECT_FALSE(s.page.oneResolutionCommand);
    EXPECT_EQ(s.page.imageConfig, hex("02010000000008000000"));
    EXPECT_EQ(s.page.compression, 2);
    EXPECT_EQ(s.page.height, 4u);
    EXPECT_EQ(s.page.whiteRows, 3u);
    EXPECT_EQ(s.page.skipCommands, 2u);
    ASSERT_EQ(s.page.rows.size(), 1u);
    EXPECT_EQ(s.page.rows[0].y, 1u);

    // With all six, each table has its name.
    std::ofstream(dir.file("csc2.tbl"), std::ios::binary) << "2";
    MemoryStream all;
    ASSERT_EQ(zr::write_page_job(all.file(), page, 2100, 2970), 0);
    ASSERT_TRUE(zr::decode_command_stream(all.bytes(), s, error)) << error;
    ASSERT_EQ(s.tables.size(), 6u);
    for (size_t t = 0; t < 6; ++t)
        EXPECT_EQ(s.table_name(t) + ".tbl", ZYPRG_TableFileNames[t]);
    std::ostringstream listing;
    zr::print_command_stream(s, listing);
    for (const char* line : {"pjl PAPERLENGTH: 29700\n", "embedded tables: 6\n", "table 2 (csc2): 1 bytes\n",
                             "table 5 (ed): 70000 bytes\n", "page: grey (one 8-bit plane)\n",
                             "resolution: 300 x 600 dpi (two commands)\n", "size: 3 x 4 pixels (3 bytes a plane row)\n",
                             "rows: 1 with data, 3 white in 2 skip commands\n"}) {
        EXPECT_NE(listing.str().find(line), std::string::npos) << line << "\nin:\n" << listing.str();
    }
}

TEST_F(CommandStreamTest, UnpackBitsRefusesWhatTheEncoderNeverWrites) {
    struct Case {
        const char* data;
        const char* error;  // empty: accepted
        const char* out;
    };
    const Case cases[] = {
        {"", "", ""},
        {"00 41 FE 42", "", "41 424242"},
        {"01 41", "literal group at 0 runs past its command", nullptr},
        {"00 41 05", "literal group at 2 runs past its command", nullptr},
        {"FE", "repeat group at 0 runs past its command", nullptr},
        {"80", "group header 0x80 at 0", nullptr},
        {"00 41 FF 42", "repeat group of two bytes at 2", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const Bytes in = hex(c.data);
        Bytes out;
        std::string error;
        const bool ok = ZYPRG_UnpackBits(in.data(), in.size(), out, error);
        EXPECT_EQ(ok, std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
        if (ok) { EXPECT_EQ(out, hex(c.out)); }
        // Counted without decoding: the same verdict, the same length.
        size_t length = 99;
        std::string counted_error;
        EXPECT_EQ(ZYPRG_UnpackedLength(in.data(), in.size(), length, counted_error), ok);
        EXPECT_EQ(counted_error, c.error);
        if (ok) { EXPECT_EQ(length, hex(c.out).size()); }
    }
    Bytes out;
    std::string error;
    // The longest repeat, then the longest literal group.
    Bytes run = hex("81 41 7F");
    run.insert(run.end(), 128, 0x42);
    ASSERT_TRUE(ZYPRG_UnpackBits(run.data(), run.size(), out, error));
    Bytes expected(128, 0x41);
    expected.insert(expected.end(), 128, 0x42);
    EXPECT_EQ(out, expected);
    size_t length = 0;
    ASSERT_TRUE(ZYPRG_UnpackedLength(run.data(), run.size(), length, error));
    EXPECT_EQ(length, 256u);
}

// Broken streams, each from a good one by one edit of its text.
TEST_F(CommandStreamTest, RefusesBrokenStreams) {
    TestPage colour;
    colour.planeBytes = 4;
    colour.rows = {{}, {hex("41414142"), hex("00010203"), hex("FFFFFFFF")}};
    const std::string good = text(plain_job(colour));
    TestPage bilevel;
    bilevel.kind = zr::PageKind::Bilevel;
    bilevel.planeBytes = 2;
    bilevel.rows = {{hex("F00F")}};
    const std::string goodBilevel = text(plain_job(bilevel));

    using Edit = std::function<std::string(std::string)>;
    auto replace = [](std::string from, std::string to) {
        return [from, to](std::string s) {
            const size_t at = s.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            return at == std::string::npos ? s : s.replace(at, from.size(), to);
        };
    };
    const std::string row = esc("*b4V") + text(hex("FE41 0042"));
    struct Case {
        const char* name;
        const std::string* base;
        Edit edit;
        const char* error;
    };
    const Case cases[] = {
        {"empty", &good, [](std::string) { return std::string(); }, "at offset 0: expected the job's opening escape"},
        {"missing reset line", &good, replace("@PJL RESET\n", ""), "expected the PJL reset line"},
        {"PJL lines swapped", &good, replace("@PJL SET HRESOLUTION=600\n@PJL SET VRESOLUTION=600\n",
                                             "@PJL SET VRESOLUTION=600\n@PJL SET HRESOLUTION=600\n"),
         "expected a PJL setting"},
        {"resolution with a leading zero", &good, replace("HRESOLUTION=600", "HRESOLUTION=0600"), "leading zero"},
        {"resolution of zero", &good, replace("HRESOLUTION=600", "HRESOLUTION=0"), "out of range"},
        {"minus zero", &good, replace("LEFTMARGIN=0", "LEFTMARGIN=-0"), "minus zero"},
        {"margin beyond 16 bits", &good, replace("LEFTMARGIN=0", "LEFTMARGIN=32768"), "out of range"},
        {"margin not a number", &good, replace("LEFTMARGIN=0", "LEFTMARGIN=x"), "expected a number"},
        {"PJL line without its end", &good, replace("SET LEFTMARGIN=0\n", "SET LEFTMARGIN=0 "), "expected '\\n'"},
        {"orientation unknown", &good, replace("SHORTEDGE", "SIDEWAYS"), "neither SHORTEDGE nor LONGEDGE"},
        {"custom paper without its size", &good, replace("PAPER=ISO_A1", "PAPER=CUSTOM"), "expected a PJL setting"},
        {"paper name of 32 characters", &good, replace("ISO_A1", std::string(32, 'P')), "longer than 31"},
        {"control byte in the paper name", &good, replace("ISO_A1", "ISO\tA1"), "control byte in a PJL value"},
        {"empty table", &good, replace(esc("&a1N"), esc("$b0W") + esc("&a1N")), "table size out of range"},
        {"table past the end", &good, replace(esc("&a1N"), esc("$b999999W") + esc("&a1N")), "table runs past"},
        {"seven tables", &good, replace(esc("&a1N"), [] {
             std::string t;
             for (int i = 0; i < 7; ++i) t += esc("$b1W") + "t";
             return t + esc("&a1N");
         }()), "more than six embedded tables"},
        {"tables on a 1-bit page", &goodBilevel, replace(esc("&a1N"), esc("$b1W") + "t" + esc("&a1N")),
         "tables embedded for a 1-bit page"},
        {"1-bit page announcing another resolution", &goodBilevel, replace("HRESOLUTION=600", "HRESOLUTION=300"),
         "PJL resolution of a 1-bit page differs"},
        {"unknown image configuration", &good, replace(text(hex("1B2A763657 020300080808")),
                                                       text(hex("1B2A763657 020300080800"))),
         "none of the three page kinds"},
        {"equal resolutions as two commands", &good, replace(esc("*t600R"), esc("$r600X") + esc("$r600Y")),
         "equal resolutions sent as two commands"},
        {"vertical resolution missing", &good, replace(esc("*t600R"), esc("$r600X")),
         "expected the vertical resolution"},
        {"position missing", &good, replace(esc("*p0x0Y"), ""), "expected the position command"},
        {"compression other than PackBits", &good, replace(esc("*b2M"), esc("*b3M")), "compression method other than 2"},
        {"skip of no rows", &good, replace(esc("*b1Y"), esc("*b0Y")), "skip command of no rows"},
        {"unknown row command", &good, replace(esc("*b1Y"), esc("*b1Z")), "unknown row command"},
        {"row ending early", &good, replace(row, ""), "row ends before its last plane"},
        {"fourth plane", &good, replace(row, row + row), "too many planes in a row"},
        {"plane command on a 1-bit page", &goodBilevel, replace(esc("*b3W"), esc("*b3V")),
         "plane command on a page of one plane"},
        {"skip inside a row", &good, replace(row, row + esc("*b1Y")), "skip command inside a row"},
        {"plane of another width", &good, replace(row, esc("*b2V") + text(hex("FE41"))),
         "plane of 4 bytes on a page of 3-byte planes"},
        {"group running past its command", &good, replace(row, esc("*b3V") + text(hex("FE41 00"))),
         "literal group at 2 runs past its command"},
        {"plane past the end of the stream", &good,
         [](std::string s) { return s.substr(0, s.find(esc("*b5V")) + 6); }, "plane data runs past the end"},
        {"raster end inside a row", &good, replace(esc("*b2W") + text(hex("FDFF")), ""), "raster end inside a row"},
        {"page end missing", &good, replace(esc("$E"), ""), "expected the page end"},
        {"job end missing", &good, [](std::string s) { return s.substr(0, s.size() - 9); }, "expected the job end"},
        {"bytes after the job end", &good, [](std::string s) { return s + "\n"; }, "bytes after the job end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string broken = c.edit(*c.base);
        zr::DecodedCommandStream s;
        std::string error;
        EXPECT_FALSE(
            zr::decode_command_stream(reinterpret_cast<const uint8_t*>(broken.data()), broken.size(), s, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.rfind("at offset ", 0), 0u) << error;
    }
    zr::DecodedCommandStream s;
    std::string error;
    EXPECT_TRUE(zr::decode_command_stream(reinterpret_cast<const uint8_t*>(good.data()), good.size(), s, error))
        << error;
}

// Reads a PNG into rows of 8-bit samples in `format`.
Bytes read_png(const std::string& path, uint32_t format, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = format;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

class ZjobTest : public CommandStreamTest {
protected:
    std::string run(const std::string& args) {
        const std::string zjob =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zjob").string();
        const int status = std::system((zjob + " " + args + " >" + listingPath + " 2>&1").c_str());
        std::ifstream in(listingPath);
        listing.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
    }
    void write_file(const std::string& path, const Bytes& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    jobtest::TempDir dir;
    const std::string listingPath = dir.file("listing.txt");
    std::string listing;
};

// A colour page wrapped into a packet file by the packet-file builder:
// zjob lists the job and draws the page; the bare stream reads the same.
TEST_F(ZjobTest, ListsAPacketFileAndDrawsItsPage) {
    const TestPage page = random_page(zr::PageKind::Colour, 50, 12, 7);
    const std::string streamPath = dir.file("Zypr.dat"), packetPath = dir.file("QMTX.dat"), png = dir.file("page.png");
    write_file(streamPath, plain_job(page));
    QMTXLib_SetClock(jobtest::fixed_clock);
    QMTXLib_Attr record = jobtest::device_record();
    ASSERT_EQ(MakePacketFile(&record, streamPath.c_str(), packetPath.c_str()), 0);
    QMTXLib_SetClock(nullptr);

    ASSERT_EQ(run("--png " + png + " " + packetPath), "0") << listing;
    for (const char* line : {"job name: \"LX2310\"", "pjl PAPER: ISO_A1\n", "pjl RIGHTMARGIN: 0\n",
                             "embedded tables: 0\n", "page: colour (three 8-bit planes)\n",
                             "image configuration: 02 03 00 08 08 08\n", "resolution: 600 x 600 dpi (one command)\n",
                             "size: 50 x 12 pixels (50 bytes a plane row)\n"}) {
        EXPECT_NE(listing.find(line), std::string::npos) << line << "\nin:\n" << listing;
    }
    uint32_t w = 0, h = 0;
    const Bytes rgb = read_png(png, PNG_FORMAT_RGB, w, h);
    ASSERT_EQ(w, 50u);
    ASSERT_EQ(h, 12u);
    const Bytes r = expected_plane(page, 0), g = expected_plane(page, 1), b = expected_plane(page, 2);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        ASSERT_EQ(rgb[3 * i], r[i]) << i;
        ASSERT_EQ(rgb[3 * i + 1], g[i]) << i;
        ASSERT_EQ(rgb[3 * i + 2], b[i]) << i;
    }

    ASSERT_EQ(run(streamPath), "0") << listing;
    EXPECT_EQ(listing.find("job name"), std::string::npos);
    EXPECT_NE(listing.find("page: colour (three 8-bit planes)\n"), std::string::npos) << listing;
}

// Grey and 1-bit pages as images: grey samples as they are, ink bits black.
TEST_F(ZjobTest, DrawsGreyAndBilevelPages) {
    for (zr::PageKind kind : {zr::PageKind::Grey, zr::PageKind::Bilevel}) {
        SCOPED_TRACE(int(kind));
        const TestPage page = random_page(kind, 9, 10, 3);
        const std::string streamPath = dir.file("Zypr.dat"), png = dir.file("page.png");
        write_file(streamPath, plain_job(page));
        ASSERT_EQ(run("--png " + png + " " + streamPath), "0") << listing;
        uint32_t w = 0, h = 0;
        const Bytes grey = read_png(png, PNG_FORMAT_GRAY, w, h);
        const Bytes plane = expected_plane(page, 0);
        if (kind == zr::PageKind::Grey) {
            ASSERT_EQ(w, 9u);
            ASSERT_EQ(h, 10u);
            EXPECT_EQ(grey, plane);
        } else {
            ASSERT_EQ(w, 72u);
            ASSERT_EQ(h, 30u);  // every row three times
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                const bool ink = plane[i / 8] & (0x80 >> (i % 8));
                ASSERT_EQ(grey[i], ink ? 0 : 255) << i;
            }
        }
    }
}

TEST_F(ZjobTest, DrawsWhitePagesAndRefusesWhatItCannotRead) {
    TestPage white;
    white.kind = zr::PageKind::Grey;
    white.planeBytes = 8;
    white.rows = {{}, {}};
    const std::string streamPath = dir.file("Zypr.dat");
    write_file(streamPath, plain_job(white));
    // A white page is drawn white, as wide as its paper: ISO A1 without
    // margins is 594 mm, 14031.5 dots at 600 dpi.
    EXPECT_EQ(run("--png " + dir.file("page.png") + " " + streamPath), "0") << listing;
    EXPECT_NE(listing.find("rows: 0 with data, 2 white in 1 skip commands\n"), std::string::npos) << listing;
    uint32_t w = 0, h = 0;
    EXPECT_EQ(read_png(dir.file("page.png"), PNG_FORMAT_GRAY, w, h), Bytes(size_t(14031) * 2, 0xFF));
    EXPECT_EQ(w, 14031u);

    Bytes broken = plain_job(white);
    broken.pop_back();
    write_file(streamPath, broken);
    EXPECT_EQ(run(streamPath), "1");
    EXPECT_NE(listing.find("command stream at offset"), std::string::npos) << listing;
    EXPECT_NE(listing.find("expected the job end"), std::string::npos) << listing;

    EXPECT_EQ(run(dir.file("missing")), "1");
    EXPECT_EQ(run(""), "2");
}

}  // namespace
