// Command writer: image configuration, resolution commands, job header with
// its tables, rows, whole job streams of the three page kinds, and failures.
#include <gtest/gtest.h>

#include <fstream>

#include "cmdstream_fixtures.h"

using namespace cmdtest;

namespace {

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZYPRG_FreeRowBuffer();
        ZYPRG_ResetJob();
        ZYPRG_ClearTablePaths();
        ZYPRG_State& s = ZYPRG_GetState();
        s.job_resolution_x = s.job_resolution_y = 600;
        s.raster_resolution_x = s.raster_resolution_y = 600;
    }
    void TearDown() override { ZYPRG_FreeRowBuffer(); }

    // A table file of the given bytes in the test's directory.
    std::string table(const std::string& name, const std::string& bytes) {
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    jobtest::TempDir dir;
};

// The PJL header of a job without tables at 600 dpi on "ISO_A1", margins 0.
std::string plain_header() {
    return esc("%-12345X") +
           "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=600\n@PJL SET VRESOLUTION=600\n@PJL SET PAPER=ISO_A1\n"
           "@PJL SET PAPERORIENT=SHORTEDGE\n@PJL SET TOPMARGIN=0\n@PJL SET BOTTOMMARGIN=0\n"
           "@PJL SET LEFTMARGIN=0\n@PJL SET RIGHTMARGIN=0\n" +
           esc("%0A") + esc("E") + esc("&a1N");
}

TEST_F(WriterTest, ResetGivesTheResetValuesAndKeepsResolutionsPathsAndBuffer) {
    ZYPRG_State& s = ZYPRG_GetState();
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(16));
    ASSERT_TRUE(ZYPRG_SetTablePaths("/t/"));
    s.colour_space = 5, s.encoding = 6, s.grey_bits = 1, s.compression = 2, s.orientation = ZYPRG_LONGEDGE;
    s.component_bits[1] = 8, s.top_margin = 3, s.right_margin = 4, s.pending_white_rows = 9;
    ASSERT_TRUE(ZYPRG_SetPaperName("CUSTOM"));
    ZYPRG_ResetJob();
    EXPECT_EQ(s.colour_space, 0);
    EXPECT_EQ(s.encoding, 0);
    EXPECT_EQ(s.component_bits[0], -1);
    EXPECT_EQ(s.component_bits[1], -1);
    EXPECT_EQ(s.component_bits[2], -1);
    EXPECT_EQ(s.grey_bits, -1);
    EXPECT_EQ(s.compression, 0);
    EXPECT_STREQ(s.paper_name, "");
    EXPECT_EQ(s.orientation, ZYPRG_SHORTEDGE);
    EXPECT_EQ(s.top_margin, 0);
    EXPECT_EQ(s.right_margin, 0);
    EXPECT_EQ(s.pending_white_rows, 0u);
    EXPECT_EQ(s.raster_resolution_x, 600);
    EXPECT_STREQ(s.table_paths[ZYPRG_TABLE_INDEX], "/t/index.tbl");
    EXPECT_NE(s.row_buffer, nullptr);
}

TEST_F(WriterTest, ImageConfigurationForms) {
    struct Case {
        const char* name;
        int8_t space, encoding, index, c1, c2, c3, grey;
        const char* bytes;
    };
    const Case cases[] = {
        {"colour page", 2, 3, 0, 8, 8, 8, -1, "1B2A763657 02 03 00 08 08 08"},
        {"grey page", 2, 1, 0, -1, -1, -1, 8, "1B2A76313057 02 01 00 00 00 00 08 00 00 00"},
        {"1-bit page", 5, 6, 0, -1, -1, -1, 1, "1B2A76313057 05 01 00 00 00 00 01 00 00 00"},
        {"colour space 18: short form", 18, 4, 2, 8, -1, 16, -1, "1B2A763657 12 04 02 08 00 10"},
        {"grey bits with a component given: short form", 2, 1, -3, -1, 8, -1, 8, "1B2A763657 02 01 00 00 08 00"},
        {"grey bits 0: short form", 2, 1, 0, -1, -1, -1, 0, "1B2A763657 02 01 00 00 00 00"},
        {"other colour space: fixed form", 3, 9, 7, 8, 8, 8, 8, "1B2A76313057 05 01 00 00 00 00 01 00 00 00"},
        {"reset state: fixed form", 0, 0, 0, -1, -1, -1, -1, "1B2A76313057 05 01 00 00 00 00 01 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream m;
        ZYPRG_SendImageConfig(m.file(), c.space, c.encoding, c.index, c.c1, c.c2, c.c3, c.grey);
        EXPECT_EQ(m.bytes(), hex(c.bytes));
    }
}

TEST_F(WriterTest, PageStartClearsPendingRowsAndSendsResolution) {
    struct Case {
        int32_t x, y;
        std::string command;
    };
    const Case cases[] = {
        {600, 600, esc("*t600R")},
        {600, 1200, esc("$r600X") + esc("$r1200Y")},
        {2400, 1200, esc("$r2400X") + esc("$r1200Y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        zr::set_writer_page_kind(zr::PageKind::Grey);
        ZYPRG_State& s = ZYPRG_GetState();
        s.raster_resolution_x = c.x, s.raster_resolution_y = c.y;
        s.pending_white_rows = 5;
        MemoryStream m;
        ZYPRG_SendPageStart(m.file());
        EXPECT_EQ(m.str(), text(hex("1B2A76313057 02 01 00 00 00 00 08 00 00 00")) + c.command);
        EXPECT_EQ(s.pending_white_rows, 0u);
    }
}

TEST_F(WriterTest, SmallCommands) {
    MemoryStream m;
    ZYPRG_GetState().compression = 2;
    ZYPRG_SendPosition(m.file(), 0, 0);
    ZYPRG_SendPosition(m.file(), -12, 340);
    ZYPRG_SendRasterStart(m.file());
    ZYPRG_SendRasterEnd(m.file());
    ZYPRG_SendPageEnd(m.file());
    ZYPRG_SendJobEnd(m.file());
    ZYPRG_WriteText(m.file(), "@PJL\n");
    ZYPRG_WriteBytes(m.file(), "\0\1", 2);
    EXPECT_EQ(m.str(), esc("*p0x0Y") + esc("*p-12x340Y") + esc("*r1A") + esc("*b2M") + esc("*rC") + esc("$E") +
                           esc("%-12345X") + "@PJL\n" + std::string("\0\1", 2));
}

TEST_F(WriterTest, JobHeaderPaperLines) {
    struct Case {
        const char* paper;
        uint8_t orientation;
        std::string lines;
    };
    const Case cases[] = {
        {"CUSTOM", ZYPRG_SHORTEDGE, "@PJL SET PAPER=CUSTOM\n@PJL SET PAPERLENGTH=5000\n@PJL SET PAPERWIDTH=3000\n"},
        {"CUSTOM", ZYPRG_LONGEDGE, "@PJL SET PAPER=CUSTOM\n@PJL SET PAPERLENGTH=5000\n@PJL SET PAPERWIDTH=3000\n"},
        {"ISO_A0", ZYPRG_SHORTEDGE, "@PJL SET PAPER=ISO_A0\n@PJL SET PAPERORIENT=SHORTEDGE\n"},
        {"ISO_A0", ZYPRG_LONGEDGE, "@PJL SET PAPER=ISO_A0\n@PJL SET PAPERORIENT=LONGEDGE\n"},
        {"CUSTOMX", ZYPRG_SHORTEDGE, "@PJL SET PAPER=CUSTOMX\n@PJL SET PAPERORIENT=SHORTEDGE\n"},
        {"", ZYPRG_SHORTEDGE, "@PJL SET PAPER=\n@PJL SET PAPERORIENT=SHORTEDGE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " " + std::to_string(c.orientation));
        ZYPRG_ResetJob();
        ASSERT_TRUE(ZYPRG_SetPaperName(c.paper));
        ZYPRG_State& s = ZYPRG_GetState();
        s.orientation = c.orientation;
        s.top_margin = 30, s.bottom_margin = 230, s.left_margin = -7, s.right_margin = 58;
        MemoryStream m;
        ASSERT_EQ(ZYPRG_SendJobStart(m.file(), 0, 300, 500), 0);
        EXPECT_EQ(m.str(), esc("%-12345X") +
                               "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=600\n@PJL SET VRESOLUTION=600\n" + c.lines +
                               "@PJL SET TOPMARGIN=30\n@PJL SET BOTTOMMARGIN=230\n@PJL SET LEFTMARGIN=-7\n"
                               "@PJL SET RIGHTMARGIN=58\n" +
                               esc("%0A") + esc("E") + esc("&a1N"));
    }
}

TEST_F(WriterTest, JobHeaderResolutionFollowsTheTablesFlag) {
    ZYPRG_State& s = ZYPRG_GetState();
    s.job_resolution_x = 300, s.job_resolution_y = 301;
    s.raster_resolution_x = 2400, s.raster_resolution_y = 1200;
    for (uint8_t flag : {0, 1}) {
        MemoryStream m;
        ASSERT_EQ(ZYPRG_SendJobStart(m.file(), flag, 0, 0), 0);
        const std::string expected = flag ? "@PJL SET HRESOLUTION=2400\n@PJL SET VRESOLUTION=1200\n"
                                          : "@PJL SET HRESOLUTION=300\n@PJL SET VRESOLUTION=301\n";
        EXPECT_NE(m.str().find(expected), std::string::npos) << m.str();
    }
}

// A 1-bit job has no table paths: ESC "E" is followed directly by ESC "&a1N".
TEST_F(WriterTest, JobWithoutTablesEmbedsNothing) {
    ASSERT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    MemoryStream m;
    ASSERT_EQ(ZYPRG_SendJobStart(m.file(), 1, 0, 0), 0);
    EXPECT_EQ(m.str(), plain_header());
}

TEST_F(WriterTest, TablesAreEmbeddedWholeInTheirOrderAndEmptyOnesLeftOut) {
    const std::string binary("\x00\x1B\xFF\n", 4);
    table("ingamma.tbl", "IG");
    table("csc2.tbl", binary);
    table("outgamma.tbl", "");
    table("resoparam.tbl", "R");
    table("ed.tbl", std::string(1000, 'e'));
    table("index.tbl", "ix");
    ASSERT_TRUE(ZYPRG_SetTablePaths((dir.file("") + "/").c_str()));
    ASSERT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    MemoryStream m;
    ASSERT_EQ(ZYPRG_SendJobStart(m.file(), 0, 0, 0), 0);
    std::string header = plain_header();
    header.resize(header.size() - 5);  // ends before ESC "&a1N"
    EXPECT_EQ(m.str(), header + esc("$b2W") + "IG" + esc("$b4W") + binary + esc("$b1W") + "R" + esc("$b1000W") +
                           std::string(1000, 'e') + esc("$b2W") + "ix" + esc("&a1N"));
}

TEST_F(WriterTest, TableThatCannotBeOpenedEndsTheJobStart) {
    table("ingamma.tbl", "IG");
    ASSERT_TRUE(ZYPRG_SetTablePaths((dir.file("") + "/").c_str()));  // csc2.tbl does not exist
    ASSERT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    MemoryStream m;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZYPRG_SendJobStart(m.file(), 0, 0, 0), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ERROR!: Can't open the file \"" + dir.file("") + "/csc2.tbl\".\n");
    std::string header = plain_header();
    header.resize(header.size() - 5);
    EXPECT_EQ(m.str(), header + esc("$b2W") + "IG");  // nothing after the last whole table

    EXPECT_EQ(ZYPRG_SendTableFile(m.file(), dir.file("missing").c_str()), -1);
    EXPECT_EQ(ZYPRG_SendTableFile(m.file(), dir.file("ingamma.tbl").c_str()), 0);
}

TEST_F(WriterTest, PaperNameAndTablePathsAreNeverCut) {
    ASSERT_TRUE(ZYPRG_SetPaperName(std::string(31, 'P').c_str()));
    EXPECT_EQ(std::string(ZYPRG_GetState().paper_name), std::string(31, 'P'));
    EXPECT_FALSE(ZYPRG_SetPaperName(std::string(32, 'Q').c_str()));
    EXPECT_EQ(std::string(ZYPRG_GetState().paper_name), std::string(31, 'P'));

    // The longest file name is "resoparam.tbl" (13 characters): 259 in all fit, 260 do not.
    const std::string fits(259 - 13, 'd'), tooLong(260 - 13, 'd');
    ASSERT_TRUE(ZYPRG_SetTablePaths(fits.c_str()));
    EXPECT_EQ(std::string(ZYPRG_GetState().table_paths[ZYPRG_TABLE_RESOPARAM]), fits + "resoparam.tbl");
    EXPECT_EQ(std::string(ZYPRG_GetState().table_paths[ZYPRG_TABLE_INGAMMA]), fits + "ingamma.tbl");
    EXPECT_FALSE(ZYPRG_SetTablePaths(tooLong.c_str()));
    for (const char* path : ZYPRG_GetState().table_paths) EXPECT_EQ(path, nullptr);
}

TEST_F(WriterTest, RowsAnnounceWhiteRowsAndRepeat) {
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(8));
    MemoryStream m;
    const Bytes r = hex("41414142"), g = hex("00010203"), b = hex("FFFFFFFF");
    const uint8_t* planes[] = {r.data(), g.data(), b.data()};
    ZYPRG_SkipRows(m.file(), 3);
    ASSERT_TRUE(ZYPRG_SendRow(m.file(), planes, 3, 4, 1));
    ASSERT_TRUE(ZYPRG_SendRow(m.file(), planes + 2, 1, 4, 2));
    ZYPRG_SkipRows(m.file(), 2);
    ZYPRG_SkipRows(m.file(), 2);
    ZYPRG_SendWhiteRows(m.file());
    ZYPRG_SendWhiteRows(m.file());
    EXPECT_EQ(m.str(), esc("*b3Y") + esc("*b4V") + text(hex("FE41 0042")) + esc("*b5V") + text(hex("03 00010203")) +
                           esc("*b2W") + text(hex("FDFF")) + esc("*b2W") + text(hex("FDFF")) + esc("*b2W") +
                           text(hex("FDFF")) + esc("*b4Y"));
}

// A refused row writes nothing and marks the stream as failed: it lacks a row.
TEST_F(WriterTest, RowThatMayNotFitTheRowBufferIsRefused) {
    const Bytes plane(100, 0x11);
    const uint8_t* planes[] = {plane.data(), plane.data(), plane.data()};
    {
        MemoryStream m;
        EXPECT_FALSE(ZYPRG_SendRow(m.file(), planes, 1, 100, 1));  // no buffer
        EXPECT_TRUE(ZYPRG_WriteFailed());
    }
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(37));  // 296 bytes
    for (uint32_t bytes : {100u, 97u}) {    // 3 x 101 may not fit, 3 x 98 do
        ZYPRG_ResetJob();
        MemoryStream m;
        ZYPRG_SkipRows(m.file(), 1);
        EXPECT_EQ(ZYPRG_SendRow(m.file(), planes, 3, bytes, 1), bytes == 97) << bytes;
        EXPECT_EQ(ZYPRG_WriteFailed(), bytes == 100) << bytes;
        EXPECT_EQ(m.str().empty(), bytes == 100) << bytes;
    }
}

TEST_F(WriterTest, SkipCountsStayWithinTheSignedRange) {
    MemoryStream m;
    ZYPRG_SkipRows(m.file(), 0x7FFFFFF0);
    ZYPRG_SkipRows(m.file(), 0x20);
    ZYPRG_SkipRows(m.file(), 0xFFFFFFFF);
    ZYPRG_SendWhiteRows(m.file());
    EXPECT_EQ(m.str(), esc("*b2147483647Y") + esc("*b2147483647Y") + esc("*b2147483647Y") + esc("*b18Y"));
}

TEST_F(WriterTest, FreeRowBufferForgetsTheBuffer) {
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(100));
    EXPECT_EQ(ZYPRG_GetState().row_buffer_size, 800u);
    ZYPRG_FreeRowBuffer();
    EXPECT_EQ(ZYPRG_GetState().row_buffer, nullptr);
    ZYPRG_FreeRowBuffer();  // a second call frees nothing
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(10));
    ASSERT_TRUE(ZYPRG_AllocRowBuffer(20));  // an earlier buffer is not leaked
    EXPECT_EQ(ZYPRG_GetState().row_buffer_size, 160u);
}

// One whole job for each page kind, byte for byte.
TEST_F(WriterTest, WholeJobOfAColourPage) {
    table("ingamma.tbl", "IG");
    table("csc2.tbl", "C2C2");
    table("outgamma.tbl", "");
    table("resoparam.tbl", "R");
    table("ed.tbl", "ED");
    table("index.tbl", "ix");
    ASSERT_TRUE(ZYPRG_SetTablePaths((dir.file("") + "/").c_str()));
    zr::set_writer_page_kind(zr::PageKind::Colour);
    ASSERT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    ZYPRG_State& s = ZYPRG_GetState();
    s.top_margin = 30, s.bottom_margin = 230, s.left_margin = 42, s.right_margin = 58;
    TestPage page;
    page.planeBytes = 4;
    page.rows = {{}, {}, {hex("41414142"), hex("00010203"), hex("FFFFFFFF")}, {}};
    MemoryStream m;
    ASSERT_EQ(zr::write_page_job(m.file(), page), 0);
    EXPECT_FALSE(ZYPRG_WriteFailed());
    EXPECT_EQ(m.str(),
              esc("%-12345X") +
                  "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=600\n@PJL SET VRESOLUTION=600\n@PJL SET PAPER=ISO_A1\n"
                  "@PJL SET PAPERORIENT=SHORTEDGE\n@PJL SET TOPMARGIN=30\n@PJL SET BOTTOMMARGIN=230\n"
                  "@PJL SET LEFTMARGIN=42\n@PJL SET RIGHTMARGIN=58\n" +
                  esc("%0A") + esc("E") + esc("$b2W") + "IG" + esc("$b4W") + "C2C2" + esc("$b1W") + "R" +
                  esc("$b2W") + "ED" + esc("$b2W") + "ix" + esc("&a1N") + text(hex("1B2A763657 020300080808")) +
                  esc("*t600R") + esc("*p0x0Y") + esc("*r1A") + esc("*b2M") + esc("*b2Y") + esc("*b4V") +
                  text(hex("FE41 0042")) + esc("*b5V") + text(hex("03 00010203")) + esc("*b2W") + text(hex("FDFF")) +
                  esc("*b1Y") + esc("*rC") + esc("$E") + esc("%-12345X"));
}

TEST_F(WriterTest, WholeJobOfAGreyPage) {
    ASSERT_TRUE(ZYPRG_SetTablePaths((dir.file("") + "/").c_str()));
    for (const char* name : ZYPRG_TableFileNames) table(name, "");  // all six empty
    zr::set_writer_page_kind(zr::PageKind::Grey);
    ASSERT_TRUE(ZYPRG_SetPaperName("CUSTOM"));
    ZYPRG_State& s = ZYPRG_GetState();
    s.job_resolution_x = s.job_resolution_y = 300;
    s.raster_resolution_x = s.raster_resolution_y = 300;
    s.top_margin = s.bottom_margin = s.left_margin = s.right_margin = 30;
    TestPage page;
    page.kind = zr::PageKind::Grey;
    page.planeBytes = 10;
    page.rows = {{hex("10 20 20 30 30 30 40 40 40 40")}, {hex("FFFFFFFFFFFFFFFFFF00")}};
    MemoryStream m;
    ASSERT_EQ(zr::write_page_job(m.file(), page, 300, 500), 0);
    EXPECT_EQ(m.str(),
              esc("%-12345X") +
                  "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=300\n@PJL SET VRESOLUTION=300\n@PJL SET PAPER=CUSTOM\n"
                  "@PJL SET PAPERLENGTH=5000\n@PJL SET PAPERWIDTH=3000\n@PJL SET TOPMARGIN=30\n"
                  "@PJL SET BOTTOMMARGIN=30\n@PJL SET LEFTMARGIN=30\n@PJL SET RIGHTMARGIN=30\n" +
                  esc("%0A") + esc("E") + esc("&a1N") + text(hex("1B2A76313057 02010000000008000000")) +
                  esc("*t300R") + esc("*p0x0Y") + esc("*r1A") + esc("*b2M") + esc("*b8W") +
                  text(hex("02 10 20 20 FE30 FD40")) + esc("*b4W") + text(hex("F8FF 0000")) + esc("*rC") +
                  esc("$E") + esc("%-12345X"));
}

// A 1-bit page with output factors 4 x 2 at 600 dpi: 2400 x 1200 in the
// header and the resolution command; each row twice; a white row counts 2.
TEST_F(WriterTest, WholeJobOfABilevelPage) {
    zr::set_writer_page_kind(zr::PageKind::Bilevel);
    ASSERT_TRUE(ZYPRG_SetPaperName("ANSI_D"));
    ZYPRG_State& s = ZYPRG_GetState();
    s.raster_resolution_x = 2400, s.raster_resolution_y = 1200;
    s.orientation = ZYPRG_LONGEDGE;
    TestPage page;
    page.kind = zr::PageKind::Bilevel;
    page.planeBytes = 5;
    page.repeat = 2;
    page.rows = {{}, {hex("F00F000000")}, {}, {}};
    MemoryStream m;
    ASSERT_EQ(zr::write_page_job(m.file(), page), 0);
    EXPECT_EQ(m.str(),
              esc("%-12345X") +
                  "@PJL\n@PJL RESET\n@PJL SET HRESOLUTION=2400\n@PJL SET VRESOLUTION=1200\n@PJL SET PAPER=ANSI_D\n"
                  "@PJL SET PAPERORIENT=LONGEDGE\n@PJL SET TOPMARGIN=0\n@PJL SET BOTTOMMARGIN=0\n"
                  "@PJL SET LEFTMARGIN=0\n@PJL SET RIGHTMARGIN=0\n" +
                  esc("%0A") + esc("E") + esc("&a1N") + text(hex("1B2A76313057 05010000000001000000")) +
                  esc("$r2400X") + esc("$r1200Y") + esc("*p0x0Y") + esc("*r1A") + esc("*b2M") + esc("*b2Y") +
                  esc("*b5W") + text(hex("01F00F FE00")) + esc("*b5W") + text(hex("01F00F FE00")) + esc("*b4Y") +
                  esc("*rC") + esc("$E") + esc("%-12345X"));
}

// The first failed write is kept until the next job start; a job written
// whole reports no failure.
TEST_F(WriterTest, WriteFailuresAreRemembered) {
    TestPage page;
    page.kind = zr::PageKind::Grey;
    page.planeBytes = 64;
    page.rows = {{Bytes(64, 0x12)}};
    zr::set_writer_page_kind(page.kind);

    // A full device: the buffered bytes fail at the flush of the job end.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(zr::write_page_job(full, page), 0);
    EXPECT_TRUE(ZYPRG_WriteFailed());
    std::fclose(full);

    // A stream opened for reading fails at the first write.
    const std::string path = table("readonly", "");
    std::FILE* readOnly = std::fopen(path.c_str(), "rb");
    ASSERT_NE(readOnly, nullptr);
    ZYPRG_SendPageStart(readOnly);
    EXPECT_TRUE(ZYPRG_WriteFailed());
    std::fclose(readOnly);

    MemoryStream m;
    ASSERT_EQ(zr::write_page_job(m.file(), page), 0);
    EXPECT_FALSE(ZYPRG_WriteFailed());
    EXPECT_FALSE(m.str().empty());
}

}  // namespace
