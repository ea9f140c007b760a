// Job output: the sheet becomes a command stream, a packet file and the bytes
// sent, checked by decoding what was sent.
#include <functional>
#include <optional>
#include <random>

#include "command_stream.h"
#include "csc1_writer.h"
#include "job_decoder.h"
#include "job_fixture.h"
#include "job_fixtures.h"
#include "page_cache.h"
#include "sample_colour_tables.h"
#include "status_window.h"
#include "xvq.h"
#include <zr_windows.h>

namespace device_test {
namespace {

// Sample colour tables, but a csc1 table that passes colours through.
std::vector<uint8_t> pass_through_blob(std::string_view table, const zr::SampleTableKey& key) {
    if (table != "csc1") return zr::sample_colour_blob(table, key);
    std::vector<zr::ContainerEntry> entries;
    for (const std::string& name : entry_names_of("csc1")) entries.push_back({name, zr::write_csc1_special("thrh")});
    return zr::write_table_container(entries);
}

// Sample colour tables, but a csc1 table of one channel: the grey of each
// colour (a grey is its own grey).
std::vector<uint8_t> grey_table_blob(std::string_view table, const zr::SampleTableKey& key) {
    if (table != "csc1") return zr::sample_colour_blob(table, key);
    std::vector<zr::ContainerEntry> entries;
    for (const std::string& name : entry_names_of("csc1")) entries.push_back({name, zr::write_csc1_special("gray")});
    return zr::write_table_container(entries);
}

int64_t fixed_clock() { return 1767225600; }  // 2026-01-01 00:00:00 UTC

// What a page kind needs: a resolution/colour entry and how pixels are drawn.
enum class Kind { Rgb, Grey, Indexed, Bitonal };

class OutputTest : public JobTest {
protected:
    void SetUp() override {
        JobTest::SetUp();
        ZR_SetComputerName(u"PLOTHOST");
        using Clock = void (*)(int64_t (*)());
        auto set_clock = plugin_symbol<void(int64_t (*)())>("_Z16QMTXLib_SetClockPFlvE");
        ASSERT_NE(set_clock, nullptr);
        reinterpret_cast<Clock>(set_clock)(fixed_clock);
    }
    void TearDown() override {
        set_row_workers(0);
        ZR_SetComputerName(nullptr);
        JobTest::TearDown();
    }

    // The row workers of the next jobs (0: as many as the machine has).
    void set_row_workers(int count) {
        auto set = plugin_symbol<void(int32_t)>("zrhost_set_row_workers");
        ASSERT_NE(set, nullptr);
        set(count);
    }

    void install_pass_through(int model) {
        static std::map<int, mdb::Database> made;
        auto it = made.find(model);
        if (it == made.end())
            it = made.emplace(model, plain_blobs(mdb::sample_database(model, pass_through_blob))).first;
        install(model, it->second);
    }

    // A printable job of the page kind on a model, ready to draw: over the
    // sample database with a csc1 table that passes colours through, or over
    // `db`.
    void start(Kind kind, int model = 1, const mdb::Database* db = nullptr) {
        if (db)
            install(model, *db);
        else
            install_pass_through(model);
        choose(model, kPlainPaper, 2, 2, 2, 1);
        switch (kind) {
        case Kind::Rgb: edition.select_entry(256, 1, 600, 600); break;
        case Kind::Grey: edition.select_entry(-256, 1, 600, 600, -1); break;
        case Kind::Indexed: edition.select_entry(256, 0, 600, 600); break;
        case Kind::Bitonal: edition.select_entry(-2, 2, 600, 600); break;
        }
        edition.set_item(u"RASTER_RGB_Back_Color", 0xFFFFFF);
        make_device();
        start_job();
        ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
        ASSERT_EQ(device->m_printable, 1);
    }

    // Ends the sheet, which must show no box, and decodes the job that was
    // sent: its packets and its command stream.
    void end_and_decode(zr::DecodedJob& job, zr::DecodedCommandStream& stream) {
        device.base()->end_picture();
        ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
        ASSERT_NO_FATAL_FAILURE(decode_sent(job, stream));
    }

    // Decodes the job that was sent: its packets and its command stream.
    void decode_sent(zr::DecodedJob& job, zr::DecodedCommandStream& stream) {
        std::string error;
        ASSERT_TRUE(zr::decode_job_packet_file(sink.data, job, error)) << error;
        ASSERT_TRUE(zr::decode_command_stream(job.commandStream, stream, error)) << error;
    }

    Kepra::ImageContext& raster() { return *device->m_raster.context(); }

    // A printable colour job with one pixel of ink, then `change` (what goes
    // wrong under it); the abort reports so far.
    int start_inked_job_then(const std::function<void()>& change) {
        sink = ZR_Memory_Plotter_Sink();
        start(Kind::Rgb);
        raster().put32(1, 1, 0xFF102030u);
        change();
        return holder->get_job()->abort_reports();
    }
};

// A small picture of known pixels: a gradient block, a black line, a red
// patch, white elsewhere; with ink beyond the printable width too.
struct Picture {
    int width, height;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB as printed, white where nothing is drawn
};

Picture make_picture(int width, int height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * size_t(height), 0xFFFFFF)};
    std::mt19937 random(7);
    for (int y = 10; y < 60 && y < height; ++y)
        for (int x = 20; x < 120 && x < width; ++x)
            p.rgb[size_t(y) * width + x] = uint32_t(random() & 0xFFFFFF);
    for (int x = 0; x < width; ++x) p.rgb[size_t(80) * width + x] = 0x000000;
    for (int y = 100; y < 110; ++y)
        for (int x = 5; x < 15; ++x) p.rgb[size_t(y) * width + x] = 0xFF0000;
    return p;
}

TEST_F(OutputTest, ColourPageRoundTripsThroughTheDecoder) {
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        sink.data.clear();
        start(Kind::Rgb, model);
        const int W = device->m_printable_width;
        const Picture pic = make_picture(W, 130);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x) {
                const uint32_t c = pic.rgb[size_t(y) * pic.width + x];
                if (c == 0xFFFFFF) continue;  // a white pixel is the raster's zero
                // Stored as the red, green, blue bytes, black and white exchanged.
                uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                if ((r | g | b) == 0) r = g = b = 255;
                raster().put32(x, y, r | g << 8 | b << 16 | 0xFF000000u);
            }
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        ASSERT_EQ(stream.page.kind, zr::PageKind::Colour);
        ASSERT_EQ(stream.page.planeBytes, uint64_t(W));
        int mismatches = 0;
        stream.for_each_row([&](uint64_t y, const uint8_t* planes) {
            if (y >= uint64_t(pic.height)) {
                for (int x = 0; x < W; ++x)
                    if ((planes[x] & planes[W + x] & planes[2 * W + x]) != 255) ++mismatches;
                return;
            }
            for (int x = 0; x < W; ++x) {
                const uint32_t c = pic.rgb[size_t(y) * pic.width + x];
                if (planes[x] != (c >> 16 & 0xFF) || planes[W + x] != (c >> 8 & 0xFF) || planes[2 * W + x] != (c & 0xFF))
                    ++mismatches;
            }
        });
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(stream.page.height, uint64_t(device->m_raster_height));
        EXPECT_EQ(stream.pjl_value("PAPER"), "");
        EXPECT_EQ(device->m_job, nullptr);
        EXPECT_EQ(device->m_raster.image(), nullptr);
    }
}

// A csc1 table of one channel stands for all three samples: greys across
// whole rows come out as the same grey in every plane, on every model.
TEST_F(OutputTest, OneChannelLookupTableGivesItsSampleToEveryPlane) {
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(model);
        sink.data.clear();
        const mdb::Database db = plain_blobs(mdb::sample_database(model, grey_table_blob));
        start(Kind::Rgb, model, &db);
        const int W = device->m_printable_width;
        auto grey = [](int x, int y) { return 1 + (x * 7 + y * 13) % 254; };  // never stored white or black
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < W; ++x) raster().put32(x, y, uint32_t(grey(x, y)) * 0x010101u | 0xFF000000u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        const int planes = int(stream.page.planeCount);
        int mismatches = 0;
        stream.for_each_row([&](uint64_t y, const uint8_t* row) {
            for (int p = 0; p < planes; ++p)
                for (int x = 0; x < W; ++x)
                    if (row[p * W + x] != (y < 20 ? grey(x, int(y)) : 255)) ++mismatches;
        });
        EXPECT_EQ(mismatches, 0);
    }
}

// Once the job is packaged its page is given back: the sending, which copies
// the whole job again, does not hold the page's memory as well.
TEST_F(OutputTest, ThePageIsGivenBackBeforeTheJobIsSent) {
    struct Watch : ZR_Memory_Plotter_Sink {
        const RASTER_Driver* device = nullptr;
        int writes_with_page = 0;
        int write(const void* data, int length) override {
            if (device->m_raster.image()) ++writes_with_page;
            return ZR_Memory_Plotter_Sink::write(data, length);
        }
    } watch;
    holder->set_destination(&watch);
    start(Kind::Rgb);
    watch.device = device.get();
    raster().put32(1, 1, 0xFF102030u);
    ASSERT_NE(device->m_raster.image(), nullptr);
    device.base()->end_picture();
    EXPECT_TRUE(boxes.empty());
    EXPECT_GT(watch.writes, 0);
    EXPECT_EQ(watch.writes_with_page, 0);
}

TEST_F(OutputTest, GreyPageSendsOnePlaneOfWeightedGrey) {
    start(Kind::Grey);
    const int W = device->m_printable_width;
    raster().put32(3, 2, 100 | 150 << 8 | 200 << 16 | 0xFF000000u);
    raster().put32(4, 2, 0xFFFFFFFFu);  // stored white: printed black
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
    ASSERT_EQ(stream.page.kind, zr::PageKind::Grey);
    const std::vector<uint8_t> plane = stream.plane(0);
    // (30 x 100 + 59 x 150 + 11 x 200) / 100 = 140.
    EXPECT_EQ(plane[size_t(2) * W + 3], 140);
    EXPECT_EQ(plane[size_t(2) * W + 4], 0);
    EXPECT_EQ(plane[size_t(2) * W + 5], 255);
    EXPECT_EQ(stream.page.rows.size(), 1u);  // one row with ink
}

TEST_F(OutputTest, IndexedPageSendsThePaletteColours) {
    start(Kind::Indexed);
    const int W = device->m_printable_width;
    raster().put8(0, 0, 1);      // cube black
    raster().put8(1, 0, 216);    // cube white
    raster().put8(2, 0, 1 + 5 * 36);  // red
    raster().put8(3, 0, 217 + 20);    // grey 140
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
    ASSERT_EQ(stream.page.kind, zr::PageKind::Colour);
    const auto r = stream.plane(0), g = stream.plane(1), b = stream.plane(2);
    const uint8_t expected[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {140, 140, 140}};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(r[x], expected[x][0]) << x;
        EXPECT_EQ(g[x], expected[x][1]) << x;
        EXPECT_EQ(b[x], expected[x][2]) << x;
    }
    EXPECT_EQ(r[4], 255);  // index 0: the white background
    (void)W;
}

TEST_F(OutputTest, BitonalPageIsWidenedToTheOutputResolution) {
    start(Kind::Bitonal);
    const int fx = device->m_resolution_factor_x, fy = device->m_resolution_factor_y;
    ASSERT_GE(fx, 1);
    const int W = device->m_printable_width;
    raster().put1(0, 0, 1);
    raster().put1(2, 0, 1);
    raster().put1(W - 1, 3, 1);
    raster().put1(W, 3, 1);  // beyond the printable width: never sent
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
    ASSERT_EQ(stream.page.kind, zr::PageKind::Bilevel);
    EXPECT_TRUE(stream.tables.empty());
    const uint64_t bytes = (uint64_t(W) * uint64_t(fx) + 7) / 8;
    EXPECT_EQ(stream.page.planeBytes, bytes);
    EXPECT_EQ(stream.page.height, uint64_t(device->m_raster_height) * uint64_t(fy));
    const std::vector<uint8_t> plane = stream.plane(0);
    auto bit = [&](uint64_t y, uint64_t x) { return (plane[y * bytes + x / 8] >> (7 - x % 8)) & 1; };
    for (int k = 0; k < fy; ++k) {
        for (int x = 0; x < fx; ++x) {
            EXPECT_EQ(bit(k, x), 1);
            EXPECT_EQ(bit(k, uint64_t(fx) + x), 0);
            EXPECT_EQ(bit(k, uint64_t(2 * fx) + x), 1);
            EXPECT_EQ(bit(uint64_t(3 * fy + k), uint64_t(W - 1) * fx + x), 1);
        }
    }
    EXPECT_EQ(stream.page.rows.size(), size_t(2 * fy));
}

// 1-bit rows of several printable widths against the widening worked out bit
// by bit: the last printable pixel is sent, a pixel beyond the width is not
// (alone on its row, the row is white), the bits after the last widened one
// are 0, and a row clears what the row before it set. The printable width is
// narrowed to each case so that the widened row ends anywhere in its byte.
TEST_F(OutputTest, BitonalRowsOfAnyWidthEndWithTheirLastPrintablePixel) {
    struct Case {
        uint16_t word;  // the mode's output word: horizontal factor 1 or 4
        int fx;
        std::vector<int> ends;  // the printable widths wanted, modulo 8
    };
    const Case cases[] = {{4, 1, {0, 1, 3, 7}}, {1, 4, {0, 1}}};
    set_row_workers(1);
    for (const Case& c : cases) {
        mdb::Database db = plain_blobs(mdb::sample_database(1, pass_through_blob));
        mode_of(record_of(db, kPlainPaper), 2, 2, 2).param.params[1] = c.word;
        for (int end : c.ends) {
            sink = ZR_Memory_Plotter_Sink();
            ASSERT_NO_FATAL_FAILURE(start(Kind::Bitonal, 1, &db));
            ASSERT_EQ(device->m_resolution_factor_x, c.fx);
            const int fy = device->m_resolution_factor_y;
            const int W = device->m_printable_width - (device->m_printable_width - end + 8) % 8;
            ASSERT_EQ(W % 8, end);
            ASSERT_LT(W, device->m_raster_width);
            SCOPED_TRACE(testing::Message() << "factor " << c.fx << ", width " << W);
            device->m_printable_width = W;
            raster().put1(W - 1, 0, 1);
            raster().put1(W, 0, 1);
            raster().put1(W, 1, 1);  // beyond the width, alone: a white row
            raster().put1(0, 2, 1);
            zr::DecodedJob job;
            zr::DecodedCommandStream stream;
            ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
            const uint64_t bits = uint64_t(W) * uint64_t(c.fx), bytes = (bits + 7) / 8;
            ASSERT_EQ(stream.page.planeBytes, bytes);
            // Rows with data: raster rows 0 and 2, each sent fy times.
            std::vector<uint64_t> rows, want_rows;
            for (const zr::DataRow& r : stream.page.rows) rows.push_back(r.y);
            for (int k = 0; k < fy; ++k) want_rows.push_back(uint64_t(k));
            for (int k = 0; k < fy; ++k) want_rows.push_back(uint64_t(2 * fy + k));
            EXPECT_EQ(rows, want_rows);
            stream.for_each_row([&](uint64_t y, const uint8_t* plane) {
                // Row 0: the widened last pixel; row 2: the widened first.
                const bool last = y < uint64_t(fy), first = y >= uint64_t(2 * fy) && y < uint64_t(3 * fy);
                for (uint64_t x = 0; x < bytes * 8; ++x) {
                    const bool ink = (last && x >= bits - uint64_t(c.fx) && x < bits) || (first && x < uint64_t(c.fx));
                    ASSERT_EQ((plane[x / 8] >> (7 - x % 8)) & 1, ink ? 1 : 0) << "row " << y << " bit " << x;
                }
            });
        }
    }
}

TEST_F(OutputTest, JobAttributesAndHeaderFollowTheConfiguration) {
    edition.set_item(u"DryPage", 3);
    edition.set_item(u"DryScan", 2);
    edition.set_item(u"SaftyLead", 1);
    edition.set_item(u"CutSpeed", 2);
    edition.set_item(u"PaperHeadEdge", 1);
    edition.config()->get_media_configuration()->set_source_name(u"P1");
    start(Kind::Rgb, 2);
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
    const zr::JobAttributes& a = job.attributes;
    ASSERT_TRUE(a.paperSource);
    EXPECT_EQ(*a.paperSource, 101);
    EXPECT_EQ(a.printMethod.value_or(0), 2);
    EXPECT_EQ(a.jobState.value_or(0), 3);  // line drawing priority
    EXPECT_EQ(a.mediaFlag.value_or(0), 2);
    // Device codes of the detail rows: drying between pages row 3 is 4, between
    // scans row 2 is 10, margin row 1 is 35, cut speed row 2 is 21, "ON" is 18.
    EXPECT_EQ(a.class4006[0].value_or(0), 4);
    EXPECT_EQ(a.class4006[1].value_or(0), 10);
    EXPECT_EQ(a.class4006[2].value_or(0), 35);
    EXPECT_FALSE(a.class4006[3]);
    EXPECT_EQ(a.class4006[4].value_or(0), 21);
    EXPECT_EQ(a.class4006[5].value_or(0), 18);
    ASSERT_TRUE(a.block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.block->data() + 32), 8), "PLOTHOST");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.block->data() + 48), 8), "PLOTHOST");
    EXPECT_EQ(stream.tables.size(), 6u);
    EXPECT_EQ(stream.page.resolutionX, 600);
}

// The paper source code of the job header: 201 for the source "P0" (and for
// a name that is none of the four), 101 for "P1", 20 for "P2" and "P3"; sent
// as attribute 2158 (08 6E) with opcode 0x18 in the form 01, the code's low
// byte, 00, 00.
TEST_F(OutputTest, PaperSourceCodeOfEverySource) {
    const struct {
        const char16_t* source;
        int code;
    } cases[] = {{u"P0", 201}, {u"P1", 101}, {u"P2", 20}, {u"P3", 20}, {u"p2", 201}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ZR_ToUtf8(c.source));
        sink = ZR_Memory_Plotter_Sink();
        edition.config()->get_media_configuration()->set_source_name(c.source);
        start(Kind::Rgb);
        raster().put32(1, 1, 0xFF102030u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        EXPECT_EQ(job.attributes.paperSource.value_or(0), c.code);
        char payload[16];
        std::snprintf(payload, sizeof payload, "086E01%02X0000", unsigned(c.code));
        const jobtest::Bytes packet = jobtest::packet(0x18, payload);
        EXPECT_TRUE(std::search(sink.data.begin(), sink.data.end(), packet.begin(), packet.end()) != sink.data.end())
            << "no packet with the payload " << payload;
    }
}

// The host's job object is asked after each copy whether the job is
// cancelled. A job object that answers "cancelled" as soon as the plotter
// I/O has taken a byte, however often it is asked: of three copies the one
// being sent is finished, byte for byte the job of a single copy, and no
// other starts.
TEST_F(OutputTest, CancelWhileSendingFinishesTheCopyAndSendsNoOther) {
    struct CancelledOnceSent : ZT_Job {
        const std::vector<uint8_t>* sent = nullptr;
        int status(int what) override {
            if (what == 0 && !sent->empty()) set_cancelled(true);
            return ZT_Job::status(what);
        }
    };
    auto send = [&](int copies, bool cancel) {
        sink = ZR_Memory_Plotter_Sink();
        if (cancel) {
            CancelledOnceSent* job = new CancelledOnceSent;
            job->sent = &sink.data;
            holder->set_job(job);
        } else {
            holder->set_job(new ZT_Job);
        }
        edition.config()->get_media_configuration()->set_copies(copies);
        start(Kind::Rgb);
        raster().put32(1, 1, 0xFF102030u);
        device.base()->end_picture();
        EXPECT_TRUE(boxes.empty());
        return sink.data;
    };
    const std::vector<uint8_t> one = send(1, false);
    ASSERT_GT(one.size(), 4096u);  // a copy of several chunks
    std::vector<uint8_t> three;
    for (int i = 0; i < 3; ++i) three.insert(three.end(), one.begin(), one.end());
    EXPECT_TRUE(send(3, false) == three);
    EXPECT_TRUE(send(3, true) == one);
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

// Records the length of every write.
class ChunkSink : public ZR_Plotter_Sink {
public:
    bool open() override { return true; }
    int write(const void*, int length) override {
        if (accept_limit >= 0 && total + length > accept_limit) {
            const int taken = int(std::max<long>(accept_limit - total, 0));
            total += taken;
            chunks.push_back(taken);
            return taken;
        }
        total += length;
        chunks.push_back(length);
        if (after_write) after_write(total);
        return length;
    }
    void close() override {}
    std::function<void(long)> after_write;  // with the bytes taken so far
    std::vector<int> chunks;
    long total = 0;
    long accept_limit = -1;
};

class SendingTest : public OutputTest {
protected:
    // Sends a packet file of `size` bytes for `copies` copies.
    std::vector<int> send(long size, int copies, ChunkSink& chunks, long cancel_after = -1) {
        start(Kind::Rgb);
        holder->set_destination(&chunks);
        if (cancel_after >= 0) holder->get_job()->cancel_after(cancel_after);
        device->m_copies = copies;
        write_text(file(), std::string(size_t(size), 'x'));
        page_cache::write_out(file());
        std::FILE* packets = std::fopen(file().c_str(), "rb");
        EXPECT_TRUE(device->plotter_io()->open());
        auto send_file = plugin_symbol<int(RASTER_Driver*, std::FILE*)>("send_packet_file");
        EXPECT_EQ(send_file(device.get(), packets), 1);
        std::fclose(packets);
        device->plotter_io()->close();
        pages_range = status().pages_range;
        current_range = status().current_range;
        device->m_printable = 0;  // the started job ends without output
        device.base()->end_picture();
        return chunks.chunks;
    }
    const PrintStatusState& status() { return *plugin_symbol<PrintStatusState>("g_PrintStatus"); }
    fs::path file() const { return scratch / "packets.bin"; }
    int pages_range = 0, current_range = 0;
};

TEST_F(SendingTest, ChunksAndRangesByFileSize) {
    struct Case {
        long size;
        int copies;
        std::vector<int> chunks;
        int pages_range, current_range;
    };
    const std::vector<int> sixteen(16, 4096);
    std::vector<int> two_copies = {4096, 4096, 1808, 4096, 4096, 1808};
    const Case cases[] = {
        {10000, 2, two_copies, 6, 3},
        {65536, 1, sixteen, 17, 17},
        {65537, 1, {65536, 1}, 2, 2},
        {4096, 1, {4096}, 2, 2},
        {0, 1, {}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ChunkSink chunks;
        EXPECT_EQ(send(c.size, c.copies, chunks), c.chunks);
        EXPECT_EQ(pages_range, c.pages_range);
        EXPECT_EQ(current_range, c.current_range);
        TearDown();
        SetUp();
    }
}

// The packet file is read once more for each copy: the last copy lets go of
// what it has sent as it goes, for the destination to take that memory.
TEST_F(SendingTest, LastCopyLetsGoOfWhatItSent) {
    const long size = 40 * page_cache::kMiB + 4321, mid = 33 * page_cache::kMiB, sent = 32 * page_cache::kMiB;
    write_text(file(), "x");
    page_cache::Pages pages;
    if (!page_cache::count(file(), pages)) GTEST_SKIP() << "the system does not count a file's cached pages";
    for (int copies : {1, 2}) {
        SCOPED_TRACE(std::to_string(copies) + " copies");
        // The cached pages of the first 32 MiB, each time a copy has sent 33.
        std::vector<uint64_t> cached;
        ChunkSink chunks;
        chunks.after_write = [&](long total) {
            if (total % size > mid || total % size + 65536 <= mid) return;
            page_cache::Pages p;
            page_cache::count(file(), p, 0, uint64_t(sent));
            cached.push_back(p.cached);
        };
        send(size, copies, chunks);
        EXPECT_EQ(chunks.total, size * copies);
        const uint64_t all = uint64_t(sent / sysconf(_SC_PAGESIZE));
        const std::vector<uint64_t> want = copies == 1 ? std::vector<uint64_t>{0} : std::vector<uint64_t>{all, 0};
        EXPECT_EQ(cached, want);
        ASSERT_TRUE(page_cache::count(file(), pages));
        EXPECT_EQ(pages.cached, 0u);
        TearDown();
        SetUp();
    }
}

TEST_F(SendingTest, CancelAfterTheFirstCopySendsOneCopy) {
    ChunkSink chunks;
    // One cancel query per copy: the first answers "go on"... then cancelled.
    EXPECT_EQ(send(10000, 3, chunks, 0), (std::vector<int>{4096, 4096, 1808}));
}

TEST_F(SendingTest, ShortWriteDropsTheRestAndAbortsTheJob) {
    ChunkSink chunks;
    chunks.accept_limit = 5000;
    send(10000, 2, chunks);
    EXPECT_EQ(chunks.total, 5000);
    EXPECT_EQ(chunks.chunks, (std::vector<int>{4096, 904}));
    EXPECT_EQ(holder->get_job()->abort_reports(), 1);
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// With the clock and the computer name fixed, a job's bytes depend only on
// the sheet and the configuration: the same job twice is the same to the
// byte, and each page kind's job keeps its checksum, however many workers
// convert its rows (one, two, or as many as the machine has).
TEST_F(OutputTest, SameJobToTheByteForAnyNumberOfWorkers) {
    struct Case {
        Kind kind;
        uint64_t checksum;
    };
    const Case cases[] = {
        {Kind::Rgb, 0xa8214356ea4a02e9ull},
        {Kind::Grey, 0x7adcf7c143a2e7cbull},
        {Kind::Indexed, 0x575d65d605d71613ull},
        {Kind::Bitonal, 0xe5b31add4d82921bull},
    };
    for (const Case& c : cases) {
        for (int workers : {1, 1, 2, 0}) {
            SCOPED_TRACE(workers);
            set_row_workers(workers);
            sink.data.clear();
            start(c.kind);
            for (int i = 0; i < 50; ++i) {
                switch (c.kind) {
                case Kind::Bitonal: raster().put1(i * 3, i, 1); break;
                case Kind::Indexed: raster().put8(i * 3, i, uint8_t(i * 5)); break;
                default: raster().put32(i * 3, i, uint32_t(i * 0x030507) | 0xFF000000u); break;
                }
            }
            device.base()->end_picture();
            ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
            EXPECT_EQ(fnv1a(sink.data), c.checksum) << int(c.kind) << " " << std::hex << fnv1a(sink.data);
        }
    }
}

// A sheet with ink on rows all down the page, so that every worker takes
// rows and the ring of rows in flight turns many times: the same job for
// any number of workers, and the decoded rows are what was drawn.
TEST_F(OutputTest, RowsAllDownThePageAreTheSameForAnyNumberOfWorkers) {
    std::vector<uint8_t> first;
    for (int workers : {1, 2, 3, 0}) {
        SCOPED_TRACE(workers);
        set_row_workers(workers);
        sink.data.clear();
        start(Kind::Rgb);
        const int W = device->m_printable_width, H = device->m_raster_height;
        // Row y carries one pixel at column y mod W, of a colour made from y;
        // every fifth row stays white.
        auto colour = [](int y) { return uint32_t(0x10 + y % 200) | uint32_t(0x20 + y % 150) << 8 | 0x40u << 16; };
        for (int y = 0; y < H; ++y)
            if (y % 5) raster().put32(y % W, y, colour(y) | 0xFF000000u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        int wrong = 0, rows = 0;
        stream.for_each_row([&](uint64_t y, const uint8_t* planes) {
            ++rows;
            for (int x = 0; x < W; ++x) {
                const bool ink = y % 5 && x == int(y % uint64_t(W));
                const uint32_t c = ink ? colour(int(y)) : 0xFFFFFF;
                if (planes[x] != (c & 0xFF) || planes[W + x] != (c >> 8 & 0xFF) || planes[2 * W + x] != (c >> 16 & 0xFF))
                    ++wrong;
            }
        });
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(rows, H);
        if (first.empty()) first = sink.data;
        else EXPECT_TRUE(sink.data == first);
    }
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

// Keeps what the print-status window showed when it went: its title, its
// texts, topmost, and each bar's range and position.
class StatusRecorder : public ZR_WindowBackend {
public:
    void created(HWND) override {}
    void changed(HWND) override {}
    void run_modal(HWND) override {}
    void destroying(HWND top_level) override {
        ZR_WindowState s;
        if (!ZR_GetWindowState(top_level, s) || s.template_id != 112) return;
        ++windows;
        title = s.text;
        topmost = s.topmost;
        bars.clear();
        labels.clear();
        for (HWND child : ZR_ChildWindows(top_level)) {
            ZR_WindowState c;
            ZR_GetWindowState(child, c);
            if (c.kind == ZR_WindowKind::ProgressBar) {
                bars.push_back({c.range_max, c.position});
                bar_rects.push_back(c.rect);
                bar_ids.push_back(c.id);
            }
            if (c.kind == ZR_WindowKind::Label) labels.push_back(c.text);
        }
    }
    int windows = 0;
    std::u16string title;
    bool topmost = false;
    std::vector<std::pair<int, int>> bars;  // range, position: image, pages, current
    std::vector<RECT> bar_rects;            // in the window's client area
    std::vector<int> bar_ids;
    std::vector<std::u16string> labels;
};

class StatusWindowTest : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        ZR_SetWindowBackend(&recorder);
    }
    void TearDown() override {
        ZR_SetWindowBackend(nullptr);
        OutputTest::TearDown();
    }
    StatusRecorder recorder;
};

TEST_F(StatusWindowTest, BarsFollowTheRowsAndTheSending) {
    start(Kind::Rgb);
    raster().put32(1, 1, 0xFF102030u);
    device->m_copies = 2;
    device.base()->end_picture();
    ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
    ASSERT_EQ(recorder.windows, 1);
    EXPECT_EQ(recorder.title, u"Tavrin Print Status");
    EXPECT_TRUE(recorder.topmost);
    EXPECT_EQ(recorder.labels,
              (std::vector<std::u16string>{u"Image Processing", u"Print Pages", u"Current Page"}));
    ASSERT_EQ(recorder.bars.size(), 3u);
    const int rows = device->m_raster_height;
    EXPECT_EQ(recorder.bars[0], std::make_pair(rows, rows));
    // n whole chunks of the packet file, and the rest: each copy steps n + 1.
    const size_t size = sink.data.size() / 2;
    const int n = int(size / (size > 65536 ? 65536 : 4096));
    EXPECT_EQ(recorder.bars[1], std::make_pair(2 * (n + 1), 2 * (n + 1)));
    EXPECT_EQ(recorder.bars[2], std::make_pair(n + 1, n + 1));
}

// The bars in pixels of the client area: x 15, 450 wide, 15 high, at y 20,
// 50 and 80, control identifier 0.
TEST_F(StatusWindowTest, BarsStandWhereTheWindowPutsThem) {
    start(Kind::Rgb);
    device.base()->end_picture();
    ASSERT_EQ(recorder.bar_rects.size(), 3u);
    const int tops[3] = {20, 50, 80};
    for (int i = 0; i < 3; ++i) {
        const RECT& r = recorder.bar_rects[size_t(i)];
        EXPECT_EQ(r.left, 15) << i;
        EXPECT_EQ(r.top, tops[i]) << i;
        EXPECT_EQ(r.right, 15 + 450) << i;
        EXPECT_EQ(r.bottom, tops[i] + 15) << i;
        EXPECT_EQ(recorder.bar_ids[size_t(i)], 0) << i;
    }
}

// A page of 70000 rows: the image-processing range is a 16-bit value,
// 70000 - 65536 = 4464.
TEST_F(StatusWindowTest, TallPageRangeIsTakenModulo65536) {
    // 600 dpi: Y1 = round(118.11) = 118, Y2 = round(70116.99) = 70117; the
    // height is Y2 - Y1 - 1 + 2 = 70000 rows.
    edition.select_media(u"Tall_roll", ZT_Rect_F{5.0f, 5.0f, 6.0f, 2968.2864f});
    start(Kind::Rgb);
    ASSERT_EQ(device->m_raster_height, 70000);
    device.base()->end_picture();
    ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
    ASSERT_EQ(recorder.bars.size(), 3u);
    EXPECT_EQ(recorder.bars[0].first, 4464);
}

TEST_F(StatusWindowTest, CancelDuringTheRowsSendsNothing) {
    for (int workers : {1, 2, 0}) {
        SCOPED_TRACE(workers);
        set_row_workers(workers);
        sink.data.clear();
        holder->get_job()->set_cancelled(false);  // the job of the round before stays cancelled
        recorder.bars.clear();
        start(Kind::Rgb);
        raster().put32(1, 1, 0xFF102030u);
        const int aborts = holder->get_job()->abort_reports();
        holder->get_job()->cancel_after(10);  // the start's query and nine rows go on
        device.base()->end_picture();
        EXPECT_TRUE(sink.data.empty());
        EXPECT_EQ(holder->get_job()->abort_reports(), aborts);
        ASSERT_EQ(recorder.bars.size(), 3u);
        EXPECT_EQ(recorder.bars[0].second, 10);  // stopped at the cancelled row
        EXPECT_EQ(recorder.bars[1].second, 0);
        EXPECT_EQ(recorder.bars[2].second, 0);
        // The command stream was finished all the same, after the nine rows
        // (the first with ink) and nothing of the rows after the cancel.
        const std::string stream = read_text(temp_dir() / "Zypr.dat");
        ASSERT_GE(stream.size(), 12u);
        EXPECT_EQ(stream.substr(stream.size() - 9), "\x1b%-12345X");
        const size_t raster_end = stream.rfind("\x1b*rC");
        ASSERT_NE(raster_end, std::string::npos);
        // The row with ink is the last command of the rows: the white rows
        // after it up to the cancel are not announced.
        const size_t last = stream.rfind("\x1b*b", raster_end);
        ASSERT_NE(last, std::string::npos);
        const size_t letter = stream.find_first_not_of("0123456789", last + 3);
        EXPECT_EQ(stream[letter], 'W');
        EXPECT_EQ(device->m_job, nullptr);
    }
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

// Every box and exception of job output, from a job that began printable
// and whose database or table files then changed under it.
TEST_F(OutputTest, EveryFailureOfTheJobOutput) {
    const Box printer_error = expected_box(JobBox::PrinterError, u"LX2310");
    auto debug = [](const char16_t* text) { return Box{text, u"Debug", MB_OK | MB_ICONERROR}; };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<Box> box;
        long code;  // 0: no exception
        int severity;
        const char16_t* message;
        bool aborted;
    };
    auto edit_db = [this](std::function<void(mdb::Database&)> edit) {
        return [this, edit] {
            mdb::Database db = plain_blobs(mdb::sample_database(1, pass_through_blob));
            edit(db);
            install(1, db);
        };
    };
    const Case cases[] = {
        {"plotter I/O does not open", [this] { sink.fail_open = true; }, std::nullopt, 104, 2,
         u"m_plotter_io", false},
        {"mode mask 0", edit_db([](mdb::Database& db) { record_of(db, kPlainPaper).priority_mask = 0; }),
         printer_error, 104, 2, u"m_plotter_io", false},
        {"print priority the media no longer offers",
         edit_db([](mdb::Database& db) { record_of(db, kPlainPaper).priority_mask = 4; }), printer_error, 104, 2,
         u"m_plotter_io", false},
        // The media codes and the preprocessor hint come from a database
        // that has just answered the queries before them; stand-ins fail.
        {"field query fails after the mode mask",
         [this] { job_media_queries().field3_and_4 = [](const void*, uint16_t, uint16_t*) -> int16_t { return 0; }; },
         printer_error, 104, 2, u"m_plotter_io", false},
        {"table-block code 0",
         edit_db([](mdb::Database& db) { mode_of(record_of(db, kPlainPaper), 2, 2, 2).table.code = 0; }),
         printer_error, 102, 4, u"", false},
        {"preprocessor hint query fails",
         [this] {
             job_media_queries().preproc_hint = [](const void*, uint16_t, const int16_t*, uint32_t*) -> int16_t {
                 return 0;
             };
         },
         debug(u"vrix3PreprocHint error"), 107, 1, u"", false},
        {"csc1 table damaged",
         [this] { write_text(table_file("csc1", "tbl"), "not a table"); },
         debug(u"xvq2_create_csc1 error"), 107, 1, u"", false},
        {"a printer table missing", [this] { fs::remove(table_file("ingamma", "tbl")); },
         debug(u"ZYPRG_SendJobStart() error"), 0, 0, nullptr, true},
        {"packet file cannot be written", [this] { fs::create_directories(temp_dir() / "QMTX.dat"); },
         std::nullopt, 0, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int aborts = start_inked_job_then(c.change);
        Raised r = raised_by([&] { device.base()->end_picture(); });
        EXPECT_EQ(r.raised, c.code != 0);
        if (c.code) {
            EXPECT_EQ(r.code, c.code);
            EXPECT_EQ(r.severity, c.severity);
            EXPECT_EQ(r.expression, u"RASTER_Driver::end_picture");
            EXPECT_EQ(r.message, c.message);
        }
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box->text);
            EXPECT_EQ(boxes[0].caption, c.box->caption);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_TRUE(sink.data.empty());  // nothing reached the printer
        EXPECT_EQ(holder->get_job()->abort_reports() - aborts, c.aborted ? 1 : 0);
        EXPECT_EQ(device->m_job, nullptr);
        EXPECT_EQ(device->m_raster.image(), nullptr);
        EXPECT_FALSE(device->plotter_io()->is_open());
        job_media_queries() = library_queries;
    }
}

// A job that fails after it was had and before its start is written shows
// its box and reports one abort, so the host knows that nothing was sent.
TEST_F(OutputTest, FailureBeforeTheJobStartReportsOneAbort) {
    struct Case {
        const char* what;
        std::function<void()> change;
        JobBox box;
    };
    const Case cases[] = {
        {"a folder named Zypr.dat", [this] { fs::create_directory(temp_dir() / "Zypr.dat"); }, JobBox::PrinterError},
        {"no csc1.tbl", [this] { fs::remove(table_file("csc1", "tbl")); }, JobBox::PrinterError},
        {"the database gone", [this] { fs::remove(drivers() / mdb::sample_file_name(1)); }, JobBox::Install},
        {"a paper name of 32 characters",
         [this] { std::snprintf(device->m_paper_name, sizeof device->m_paper_name, "%s", std::string(32, 'A').c_str()); },
         JobBox::PrinterError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int aborts = start_inked_job_then(c.change);
        EXPECT_FALSE(raised_by([&] { device.base()->end_picture(); }).raised);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, expected_box(c.box, u"LX2310").text);
        EXPECT_TRUE(sink.data.empty());
        EXPECT_EQ(holder->get_job()->abort_reports() - aborts, 1);
        EXPECT_EQ(device->m_job, nullptr);
        EXPECT_FALSE(device->plotter_io()->is_open());
        std::error_code ignored;
        fs::remove(temp_dir() / "Zypr.dat", ignored);
    }
}

TEST_F(OutputTest, NamedOutputFileTakesOneCopy) {
    struct Case {
        const char16_t* name;
        int copies_sent;
    };
    for (const Case& c : {Case{u"C:\\plots\\sheet.prn", 1}, Case{u"C:\\plots\\", 2}, Case{u"", 2}}) {
        sink = ZR_Memory_Plotter_Sink();
        edition.config()->get_media_configuration()->set_copies(2);
        start(Kind::Rgb);
        holder->set_output_file_name(c.name);
        raster().put32(1, 1, 0xFF102030u);
        device.base()->end_picture();
        zr::DecodedJob job;
        std::string error;
        // One copy decodes whole; two copies are the same packet file twice.
        const size_t size = sink.data.size() / size_t(c.copies_sent);
        ASSERT_TRUE(zr::decode_job_packet_file(sink.data.data(), size, job, error)) << error;
        EXPECT_EQ(size * size_t(c.copies_sent), sink.data.size()) << ZR_ToUtf8(c.name);
        if (c.copies_sent == 2)
            EXPECT_TRUE(std::equal(sink.data.begin(), sink.data.begin() + long(size), sink.data.begin() + long(size)));
        else
            EXPECT_FALSE(zr::decode_job_packet_file(sink.data.data(), size / 2, job, error));
        holder->set_output_file_name(u"");
    }
}

}  // namespace
}  // namespace device_test

namespace device_test {
namespace {

// ---------------------------------------------------------------------------
// The PJL job header: margins (ten times the media unit, from the printable
// rectangle and the media size with the 0.795 offset, then raised to the
// minimums of the model and paper source), the paper line, the orientation
// and the custom size lines.
TEST_F(OutputTest, JobHeaderMarginsPaperAndOrientation) {
    struct Case {
        const char* what;
        int model;
        const char16_t* source;
        const char16_t* size;
        ZT_Rect_F area;  // x min, y min, x max, y max in millimetres
        float width, length;
        int top, bottom, left, right;
        const char* paper;
        const char* orientation;  // null: the custom size lines instead
        const char* paper_length;
        const char* paper_width;
    };
    // Small printable areas keep the jobs short. Wide margins: left and
    // bottom (5 - 0.795) x 10 + 0.5 = 42.55 -> 42; right (210 - 9 + 0.795) x 10
    // + 0.5 -> 2018; top (297 - 9 + 0.795) -> 2888. Narrow margins (area 1..5 x
    // 1..5 on 6 x 6): left and bottom 2, right and top 18.
    const ZT_Rect_F wide{5, 5, 9, 9}, narrow{1, 1, 5, 5};
    const Case cases[] = {
        {"ISO A4, every margin from the rectangle", 1, u"P0", u"ISO_A4_(210.00_x_297.00_MM)", wide, 210, 297, 2888,
         42, 42, 2018, "ISO_A4", "SHORTEDGE", nullptr, nullptr},
        {"LX2210, roll 2", 0, u"P2", u"Narrow_0_2", narrow, 6, 6, 30, 230, 30, 30, "", "SHORTEDGE", nullptr, nullptr},
        {"LX2310, roll 2", 1, u"P2", u"Narrow_1_2", narrow, 6, 6, 30, 230, 30, 30, "", "SHORTEDGE", nullptr, nullptr},
        {"LX2310, roll 1", 1, u"P1", u"Narrow_1_1", narrow, 6, 6, 30, 30, 30, 30, "", "SHORTEDGE", nullptr, nullptr},
        {"LX2210, source 3", 0, u"P3", u"Narrow_0_3", narrow, 6, 6, 30, 30, 30, 30, "", "SHORTEDGE", nullptr,
         nullptr},
        {"LX2410, roll 1: right margin below 30 becomes 350", 2, u"P0", u"Narrow_2_0", narrow, 6, 6, 30, 30, 30,
         350, "", "SHORTEDGE", nullptr, nullptr},
        // (8.2 - 5 + 0.795) x 10 + 0.5 = 40.45 -> 40: not below 30, kept.
        {"LX2410, roll 1: right margin 40 stays", 2, u"P0", u"Narrow_2_0b", narrow, 8.2f, 6, 30, 30, 30, 40, "",
         "SHORTEDGE", nullptr, nullptr},
        {"LX2410, roll 2", 2, u"P1", u"Narrow_2_1", narrow, 6, 6, 30, 230, 30, 30, "", "SHORTEDGE", nullptr, nullptr},
        {"LX2410, source 2: no minimums", 2, u"P2", u"Narrow_2_2", narrow, 6, 6, 18, 2, 2, 18, "", "SHORTEDGE",
         nullptr, nullptr},
        {"LX2410, source 3: no minimums", 2, u"P3", u"Narrow_2_3", narrow, 6, 6, 18, 2, 2, 18, "", "SHORTEDGE",
         nullptr, nullptr},
        // Length 500.2 and width 300.7 are sent truncated, times ten; right
        // (300.7 - 9 + 0.795) -> 2925, top (500.2 - 9 + 0.795) -> 4920.
        {"user-defined size", 1, u"P0", u"UserDefined_Banner", wide, 300.7f, 500.2f, 4920, 42, 42, 2925, "CUSTOM",
         nullptr, "5000", "3000"},
        // 10 x 3 mm printable: wider than high. Right (20 - 15 + 0.795) and
        // top (13 - 8 + 0.795) -> 58.
        {"landscape", 1, u"P0", u"Landscape", ZT_Rect_F{5, 5, 15, 8}, 20, 13, 58, 42, 42, 58, "", "LONGEDGE",
         nullptr, nullptr},
        // 150 dots each way (X2 = 150, Y2 = 149 at 600 dpi): not wider than
        // high. Right (10 - 6.35 + 0.795) -> 44, top (10 - 6.3077 + 0.795) -> 45.
        {"square", 1, u"P0", u"Square", ZT_Rect_F{0, 0, 6.35f, 6.3077f}, 10, 10, 45, 30, 30, 44, "", "SHORTEDGE",
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink = ZR_Memory_Plotter_Sink();
        edition.select_media(c.size, c.area, 1, c.width, c.length);
        edition.config()->get_media_configuration()->set_source_name(c.source);
        start(Kind::Rgb, c.model);
        if (std::string(c.what) == "square") {
            ASSERT_EQ(device->m_printable_width, 150);
            ASSERT_EQ(device->m_printable_height, 150);
        }
        raster().put32(1, 1, 0xFF102030u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        EXPECT_EQ(stream.pjl_value("TOPMARGIN"), std::to_string(c.top));
        EXPECT_EQ(stream.pjl_value("BOTTOMMARGIN"), std::to_string(c.bottom));
        EXPECT_EQ(stream.pjl_value("LEFTMARGIN"), std::to_string(c.left));
        EXPECT_EQ(stream.pjl_value("RIGHTMARGIN"), std::to_string(c.right));
        EXPECT_EQ(stream.pjl_value("PAPER"), c.paper);
        // The paper line is followed by either the orientation or the two size lines.
        std::vector<std::string> after_paper;
        for (size_t i = 0; i < stream.pjl.size(); ++i)
            if (stream.pjl[i].name == "PAPER")
                for (size_t k = i + 1; k < stream.pjl.size() && stream.pjl[k].name != "TOPMARGIN"; ++k)
                    after_paper.push_back(stream.pjl[k].name + "=" + stream.pjl[k].value);
        const std::vector<std::string> expected =
            c.orientation ? std::vector<std::string>{std::string("PAPERORIENT=") + c.orientation}
                          : std::vector<std::string>{std::string("PAPERLENGTH=") + c.paper_length,
                                                     std::string("PAPERWIDTH=") + c.paper_width};
        EXPECT_EQ(after_paper, expected);
    }
}

// The job attribute record: the print method (level 4 is sent as 3) and the
// job state of the print priority (line drawing 3, image 2, neither: none).
TEST_F(OutputTest, PrintMethodAndJobStateOfTheRecord) {
    struct Case {
        int priority, level, mode, row;
        int print_method;
        std::optional<int> job_state;
    };
    const Case cases[] = {
        {2, 2, 2, 1, 2, 3}, {2, 4, 2, 0, 3, 3}, {2, 1, 2, 2, 1, 3}, {4, 2, 2, 1, 2, 2}, {8, 2, 2, 1, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.priority) + " " + std::to_string(c.level));
        sink = ZR_Memory_Plotter_Sink();
        install_pass_through(1);
        choose(1, kPlainPaper, c.priority, c.level, c.mode, c.row);
        edition.select_entry(256, 1, 600, 600);
        make_device();
        start_job();
        ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
        raster().put32(1, 1, 0xFF102030u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        EXPECT_EQ(job.attributes.printMethod.value_or(0), c.print_method);
        EXPECT_EQ(job.attributes.jobState ? std::optional<int>(*job.attributes.jobState) : std::nullopt, c.job_state);
    }
}

// A preprocessor's block as the imaging library makes one: asked for its
// size, then made in a buffer of that size; empty when it refuses `p`.
template <class Params>
std::vector<uint8_t> preproc_block(Params& p, uint32_t (*create)(Params)) {
    std::vector<uint8_t> block(create(p));
    if (block.empty()) return block;
    p.block = block.data();
    create(p);
    return block;
}

// The preprocessors get the job's brightness (row 0 is -10, row 4 is +10),
// the pale-colour saturation -15 and the database's hint. The csc1 table
// passes colours through, so a sent pixel is the preprocessor's answer for
// the drawn one, worked out here by the imaging library with those values.
TEST_F(OutputTest, PreprocessorsTakeTheBrightnessPaleColourAndHint) {
    const uint8_t drawn[3] = {200, 90, 40};
    struct Case {
        const char* what;
        Kind kind;
        const char16_t* brightness_item;
        int brightness_row;
        int8_t brightness, saturation;
    };
    const Case cases[] = {
        {"Color (CAD), pale colour", Kind::Rgb, u"BrightCAD", 0, -10, -15},
        {"Color (CAD), pale colour, brighter", Kind::Rgb, u"BrightCAD", 3, 5, -15},
        {"Monochrome", Kind::Grey, u"BrightMono", 4, 10, 0},
        {"Monochrome, darker", Kind::Grey, u"BrightMono", 1, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink = ZR_Memory_Plotter_Sink();
        mdb::Database db = plain_blobs(mdb::sample_database(1, pass_through_blob));
        mode_of(record_of(db, kPlainPaper), 2, 2, 2).param.preproc_hint = XVQ_FLAG_PREC14;
        install(1, db);
        choose(1, kPlainPaper, 2, 2, 2, 1);
        edition.set_item(u"StrongCAD", 1);
        edition.set_item(c.brightness_item, c.brightness_row);
        if (c.kind == Kind::Rgb)
            edition.select_entry(256, 1, 600, 600);
        else
            edition.select_entry(-256, 1, 600, 600, 0);  // a monochrome device, not a grey page
        edition.set_item(u"RASTER_RGB_Back_Color", 0xFFFFFF);
        make_device();
        start_job();
        ASSERT_TRUE(boxes.empty()) << ZR_ToUtf8(boxes[0].text);
        raster().put32(3, 2, drawn[0] | drawn[1] << 8 | drawn[2] << 16 | 0xFF000000u);
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));

        uint8_t expected[3] = {};
        if (c.kind == Kind::Rgb) {
            xvq_preproc3_params p{};
            p.saturation = c.saturation;
            p.brightness = c.brightness;
            p.flags = XVQ_FLAG_PREC14;
            std::vector<uint8_t> block = preproc_block(p, xvq_create_preproc3);
            ASSERT_FALSE(block.empty());
            xvq_set_preproc3_format(block.data(), 0);
            ASSERT_TRUE(xvq_xform_preproc3(block.data(), drawn, nullptr, 1, expected));
        } else {
            xvq2_preproc_params p{};
            p.brightness = c.brightness;
            p.flags = XVQ_FLAG_PREC14;
            std::vector<uint8_t> block = preproc_block(p, xvq2_create_preproc);
            ASSERT_FALSE(block.empty());
            xvq2_set_preproc_format(block.data(), 10);
            ASSERT_TRUE(xvq2_xform_preproc(block.data(), drawn, 1, expected));
            // A monochrome device's colour page: plane 1 carries the grey,
            // planes 2 and 3 the table's output.
            expected[1] = drawn[1];
            expected[2] = drawn[2];
        }
        ASSERT_EQ(stream.page.kind, zr::PageKind::Colour);
        const size_t at = size_t(2) * stream.page.planeBytes + 3;
        EXPECT_EQ(stream.plane(0)[at], expected[0]);
        EXPECT_EQ(stream.plane(1)[at], expected[1]);
        EXPECT_EQ(stream.plane(2)[at], expected[2]);
        EXPECT_NE(std::vector<uint8_t>(expected, expected + 3), std::vector<uint8_t>(drawn, drawn + 3))
            << "the case must move the pixel";
    }
}

// Ink at or beyond the printable width is extracted but never makes a row of
// an 8- or 24-bit page one with data.
TEST_F(OutputTest, InkBeyondThePrintableWidthLeavesTheRowWhite) {
    for (Kind kind : {Kind::Rgb, Kind::Indexed}) {
        SCOPED_TRACE(int(kind));
        sink = ZR_Memory_Plotter_Sink();
        start(kind);
        const int W = device->m_printable_width, last = device->m_raster_width - 1;
        ASSERT_GT(last, W);
        auto ink = [&](int x, int y) {
            if (kind == Kind::Rgb)
                raster().put32(x, y, 0xFF102030u);
            else
                raster().put8(x, y, 1);  // cube black
        };
        ink(W, 3);
        ink(last, 5);
        ink(W - 1, 7);  // the last printable column: a row with data
        zr::DecodedJob job;
        zr::DecodedCommandStream stream;
        ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
        ASSERT_EQ(stream.page.rows.size(), 1u);
        EXPECT_EQ(stream.page.rows[0].y, 7u);
        EXPECT_EQ(stream.page.planeBytes, uint64_t(W));
    }
}

// A 1-bit page of a device without colour announces the raster at the
// output resolution: each factor times the device resolution.
TEST_F(OutputTest, BitonalPageAnnouncesTheOutputResolution) {
    mdb::Database db = plain_blobs(mdb::sample_database(1, pass_through_blob));
    mode_of(record_of(db, kPlainPaper), 2, 2, 2).param.params[1] = 1;  // 2400 x 1200 from 600 dpi: 4 and 2
    ASSERT_NO_FATAL_FAILURE(start(Kind::Bitonal, 1, &db));
    raster().put1(0, 0, 1);
    zr::DecodedJob job;
    zr::DecodedCommandStream stream;
    ASSERT_NO_FATAL_FAILURE(end_and_decode(job, stream));
    EXPECT_EQ(stream.page.resolutionX, 2400);
    EXPECT_EQ(stream.page.resolutionY, 1200);
    EXPECT_EQ(stream.pjl_value("HRESOLUTION"), "2400");
    EXPECT_EQ(stream.pjl_value("VRESOLUTION"), "1200");
    EXPECT_EQ(stream.page.planeBytes, (uint64_t(device->m_printable_width) * 4 + 7) / 8);
}

}  // namespace
}  // namespace device_test
