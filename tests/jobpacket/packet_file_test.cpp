// Packet-file builder: streams of every size that matters round-tripped
// through the decoder, and its failure paths.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "file_cache.h"
#include "job_decoder.h"
#include "job_fixtures.h"
#include "packet_file.h"
#include "page_cache.h"

using namespace jobtest;

namespace {

constexpr size_t kBlock = 655340;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A stream whose bytes differ from packet to packet and from block to block.
Bytes stream_of(size_t n) {
    Bytes s(n);
    for (size_t i = 0; i < n; ++i) s[i] = uint8_t(i * 31 + (i >> 16) * 7 + (i >> 8));
    return s;
}

class PacketFileTest : public SessionTest {
protected:
    TempDir dir;
    std::string streamPath = dir.file("Zypr.dat");
    std::string packetPath = dir.file("QMTX.dat");

    // Runs the builder with standard error captured.
    int make(const QMTXLib_Attr& record, const std::string& stream, const std::string& packets) {
        ::testing::internal::CaptureStderr();
        int rc = MakePacketFile(&record, stream.c_str(), packets.c_str());
        errors = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // After every call the job session is closed.
    void expect_session_closed() {
        QMTXLib_Attr probe{};
        uint32_t length = 0;
        EXPECT_EQ(QMTXLib_CreateHeader(&probe, nullptr, &length), QMTXLIB_NOT_OPEN);
    }
    std::string errors;
};

TEST_F(PacketFileTest, StreamsRoundTripThroughTheDecoder) {
    const size_t sizes[] = {0, 1, 100, 65534, 65535, kBlock - 1, kBlock, kBlock + 1, 2 * kBlock};
    for (size_t n : sizes) {
        SCOPED_TRACE("stream of " + std::to_string(n) + " bytes");
        Bytes stream = stream_of(n);
        write_file(streamPath, stream);
        QMTXLib_Attr record = device_record();
        Bytes wantHeader = build_whole(QMTXLib_CreateHeader, record);
        Bytes wantTrailer = build_whole(QMTXLib_CreateTrailer, record);

        ASSERT_EQ(make(record, streamPath, packetPath), 0);
        EXPECT_EQ(errors, "");
        expect_session_closed();

        Bytes file = read_file(packetPath);
        zr::DecodedJob job;
        std::string error;
        ASSERT_TRUE(zr::decode_job_packet_file(file, job, error)) << error;
        EXPECT_EQ(job.commandStream, stream);
        // Full packets of 65534 bytes; the last one alone lacks the more-data mark.
        size_t packets = (n + 65533) / 65534;
        ASSERT_EQ(job.dataPackets, packets);
        for (size_t k = 0; k < packets; ++k) {
            const zr::JobPacket& p = job.packets[job.headerPackets + k];
            bool last = k + 1 == packets;
            EXPECT_EQ(p.mark, last ? 0x00 : 0x02) << "data packet " << k;
            EXPECT_EQ(p.payloadLength, last ? n - 65534 * k + 1 : 65535u) << "data packet " << k;
        }
        EXPECT_EQ(Bytes(file.begin(), file.begin() + long(wantHeader.size())), wantHeader);
        EXPECT_EQ(Bytes(file.end() - long(wantTrailer.size()), file.end()), wantTrailer);
        EXPECT_EQ(file.size(), wantHeader.size() + n + 21 * packets + wantTrailer.size());
    }
}

// The files of a large job are read once: the builder lets go of the stream
// as it reads it, and hands every piece of the packet file to the disk as it
// writes it, so that the file sent next can take their memory. The bytes are
// the same.
TEST_F(PacketFileTest, LargeStreamIsLetGoOfAndThePacketFileHandedToTheDisk) {
    const size_t n = size_t(40 * page_cache::kMiB + 12345);
    const Bytes stream = stream_of(n);
    write_file(streamPath, stream);
    page_cache::Pages pages;
    if (!page_cache::count(streamPath, pages)) GTEST_SKIP() << "the system does not count a file's cached pages";
    ASSERT_TRUE(page_cache::write_out(streamPath));
    ASSERT_TRUE(page_cache::count(streamPath, pages));
    ASSERT_GT(pages.cached, 0u);

    ASSERT_EQ(make(device_record(), streamPath, packetPath), 0);
    ASSERT_TRUE(page_cache::count(streamPath, pages));
    EXPECT_EQ(pages.cached, 0u);
    // None of the packet file, its last piece included, is left only in memory.
    ASSERT_TRUE(page_cache::count(packetPath, pages));
    EXPECT_GT(pages.cached, 0u);
    EXPECT_EQ(pages.dirty, 0u);

    zr::DecodedJob job;
    std::string error;
    ASSERT_TRUE(zr::decode_job_packet_file(read_file(packetPath), job, error)) << error;
    EXPECT_TRUE(job.commandStream == stream);
    EXPECT_TRUE(read_file(streamPath) == stream);

    // Once the disk has fallen behind a job, its files are left to the system:
    // the stream just read stays cached. The system may evict a few pages of
    // its own when memory is short, so the count is not exact; letting go of
    // the file would leave none.
    ASSERT_TRUE(page_cache::write_out(streamPath));
    file_cache::g_disk_behind = true;
    const int made = make(device_record(), streamPath, packetPath);
    file_cache::g_disk_behind = false;
    ASSERT_EQ(made, 0);
    ASSERT_TRUE(page_cache::count(streamPath, pages));
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    const uint64_t filePages = (n + page - 1) / page;
    EXPECT_GT(pages.cached, filePages / 2) << "of " << filePages << " pages";
}

TEST_F(PacketFileTest, RecordReachesTheHeader) {
    write_file(streamPath, hex("1B45"));
    QMTXLib_Attr record = device_record();
    ASSERT_EQ(make(record, streamPath, packetPath), 0);
    zr::DecodedJob job;
    std::string error;
    ASSERT_TRUE(zr::read_job_packet_file(packetPath, job, error)) << error;
    const zr::JobAttributes& a = job.attributes;
    EXPECT_EQ(a.deviceId, 0x5A52504C);
    EXPECT_EQ(a.jobInfoValue, 1);
    ASSERT_TRUE(a.list);
    EXPECT_EQ(a.list->type, 2);
    EXPECT_EQ(a.list->count, 0);
    EXPECT_EQ(a.jobName.text, "LX2310");
    EXPECT_EQ(a.jobName.charSet, 3);
    ASSERT_TRUE(a.owner);
    EXPECT_EQ(a.owner->text, "LX2310 owner");
    ASSERT_TRUE(a.block);
    EXPECT_EQ(std::memcmp(a.block->data(), record.block, 64), 0);
    ASSERT_TRUE(a.date);
    EXPECT_EQ(a.date->year, 2026u);
    EXPECT_EQ(a.date->month, 12u);
    EXPECT_EQ(a.date->day, 13u);
    EXPECT_EQ(a.date->weekday, 7u);
    EXPECT_EQ(a.date->hour, 17u);
    EXPECT_EQ(a.date->minute, 30u);
    EXPECT_EQ(a.date->millisecond, 45000u);
    EXPECT_EQ(a.mediaName.text, "LX2310");
    EXPECT_EQ(a.paperSource, 201);
    EXPECT_EQ(a.mediaCode1, 5);
    EXPECT_EQ(a.mediaCode2, 7);
    EXPECT_EQ(a.printMethod, 3);
    EXPECT_EQ(a.jobState, 3);
    EXPECT_EQ(a.mediaFlag, 1);
    EXPECT_EQ(a.class4006[0], 0);
    EXPECT_EQ(a.class4006[1], 1);
    EXPECT_EQ(a.class4006[2], 2);
    EXPECT_FALSE(a.class4006[3]);
    EXPECT_EQ(a.class4006[4], 3);
    EXPECT_EQ(a.class4006[5], 19);
    EXPECT_EQ(a.attr275, 1);
    EXPECT_FALSE(a.attr2006);
    EXPECT_EQ(job.commandStream, hex("1B45"));
}

// Every failure writes one line, returns non-zero and closes the session.
TEST_F(PacketFileTest, Failures) {
    const std::string missingDir = dir.file("no-such-dir");
    struct Case {
        const char* name;
        std::function<void(QMTXLib_Attr&)> set;
        std::string stream, packets;
        size_t streamSize;  // written to `stream` when it is streamPath
        int result;
        std::string line;
    };
    const Case cases[] = {
        {"missing command stream", {}, dir.file("missing.dat"), packetPath, 0, 1,
         "ERROR!: Can't open the file \"" + dir.file("missing.dat") + "\".\n"},
        {"packet file in a missing folder", {}, streamPath, missingDir + "/QMTX.dat", 10, 1,
         "ERROR!: Can't open the file \"" + missingDir + "/QMTX.dat\".\n"},
        {"packet file is a folder", {}, streamPath, dir.file(""), 10, 1,
         "ERROR!: Can't open the file \"" + dir.file("") + "\".\n"},
        {"command stream is a folder", {}, dir.file(""), packetPath, 0, 1,
         "ERROR!: Can't read the file \"" + dir.file("") + "\".\n"},
        // The header and trailer fit the stream buffer: only closing the file shows it.
        {"full disk, seen at close", {}, streamPath, "/dev/full", 0, 1,
         "ERROR!: Can't write the file \"/dev/full\".\n"},
        {"full disk, seen while writing", {}, streamPath, "/dev/full", kBlock + 7, 1,
         "ERROR!: Can't write the file \"/dev/full\".\n"},
        {"owner too long", [](QMTXLib_Attr& a) { set_text(a.owner, 40, std::string(33, 'o')); }, streamPath,
         packetPath, 10, 1002, "ERROR!: QMTXLib_CreateHeader failed. code = 1002.\n"},
        {"list too long", [](QMTXLib_Attr& a) { a.list_count = 2; }, streamPath, packetPath, 10, 104,
         "ERROR!: QMTXLib_CreateHeader failed. code = 104.\n"},
        {"session not open", [](QMTXLib_Attr&) { QMTXLib_Close(); }, streamPath, packetPath, 10, 101,
         "ERROR!: QMTXLib_CreateHeader failed. code = 101.\n"},
        {"the other session open",
         [](QMTXLib_Attr&) {
             QMTXLib_Close();
             QMTXLib_BasicAttr b;
             QMTXLib_BasicOpen(&b);
         },
         streamPath, packetPath, 10, 105, "ERROR!: QMTXLib_CreateHeader failed. code = 105.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(packetPath);
        if (c.stream == streamPath) write_file(streamPath, stream_of(c.streamSize));
        QMTXLib_Attr record = device_record();
        if (c.set) c.set(record);
        EXPECT_EQ(make(record, c.stream, c.packets), c.result);
        EXPECT_EQ(errors, c.line);
        QMTXLib_BasicClose();
        expect_session_closed();
    }
}

// A record the library refuses leaves an earlier packet file as it was.
TEST_F(PacketFileTest, RefusedRecordKeepsTheEarlierPacketFile) {
    write_file(packetPath, hex("0102030405"));
    write_file(streamPath, stream_of(10));
    QMTXLib_Attr record = device_record();
    set_text(record.owner, sizeof record.owner, std::string(33, 'o'));
    EXPECT_EQ(make(record, streamPath, packetPath), 1002);
    EXPECT_EQ(read_file(packetPath), hex("0102030405"));
}

}  // namespace
