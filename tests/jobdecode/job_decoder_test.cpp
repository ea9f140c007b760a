// Job decoder: what it accepts, what it refuses and why, and the zjob command.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>

#include "job_decoder.h"
#include "job_fixtures.h"

using namespace jobtest;

namespace {

// Header, the stream as data packets, trailer: the file the builder writes.
Bytes build_job_file(const QMTXLib_Attr& record, const Bytes& stream) {
    Bytes file = build_whole(QMTXLib_CreateHeader, record);
    const uint8_t* cursor = stream.data();
    uint32_t remaining = uint32_t(stream.size());
    Bytes packet(65555);
    int32_t rc = remaining ? QMTXLIB_MORE_DATA : QMTXLIB_OK;
    while (rc == QMTXLIB_MORE_DATA) {
        uint32_t length = uint32_t(packet.size());
        rc = QMTXLib_GetData(&cursor, &remaining, packet.data(), &length, 1);
        file.insert(file.end(), packet.begin(), packet.begin() + length);
    }
    EXPECT_EQ(rc, QMTXLIB_OK);
    return file + build_whole(QMTXLib_CreateTrailer, record);
}

// Packet-level edits of a file.
struct Packets {
    explicit Packets(const Bytes& file) {
        size_t pos = 0;
        for (size_t n : packet_lengths(file)) {
            list.emplace_back(file.begin() + long(pos), file.begin() + long(pos + n));
            pos += n;
        }
    }
    Bytes join() const {
        Bytes out;
        for (const Bytes& p : list) out = out + p;
        return out;
    }
    std::vector<Bytes> list;
};

class DecoderTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        record = full_record();
        stream = Bytes(70000);
        for (size_t i = 0; i < stream.size(); ++i) stream[i] = uint8_t(i ^ (i >> 9));
        file = build_job_file(record, stream);
    }
    QMTXLib_Attr record;
    Bytes stream;
    Bytes file;
};

constexpr size_t kHeaderPackets = 27;  // of the full record
constexpr size_t kFirstData = kHeaderPackets;
constexpr size_t kFirstTrailer = kFirstData + 2;

TEST_F(DecoderTest, DecodesEveryAttributeOfTheFullRecord) {
    zr::DecodedJob job;
    std::string error;
    ASSERT_TRUE(zr::decodeJobPacketFile(file, job, error)) << error;
    EXPECT_EQ(job.headerPackets, kHeaderPackets);
    EXPECT_EQ(job.dataPackets, 2u);
    EXPECT_EQ(job.trailerPackets, 5u);
    EXPECT_EQ(job.commandStream, stream);
    const zr::JobAttributes& a = job.attributes;
    ASSERT_TRUE(a.list);
    ASSERT_EQ(a.list->entries.size(), 1u);
    EXPECT_EQ(a.list->entries[0].a, 0x01020304u);
    EXPECT_EQ(a.list->entries[0].b, 0x0506u);
    EXPECT_EQ(a.list->entries[0].c, 0x0708090Au);
    EXPECT_EQ(a.jobName.text, std::string(32, 'J'));
    EXPECT_EQ(a.owner->text, std::string(32, 'O'));
    EXPECT_EQ(a.mediaName.text, std::string(32, 'M'));
    EXPECT_EQ(a.mediaName.charSet, 3);
    EXPECT_EQ(a.attr2007, 0x1234);
    EXPECT_EQ(a.attr2355, 4);
    EXPECT_EQ(a.class4006[3], 6);
    EXPECT_EQ(a.class400B, 8);
    EXPECT_EQ(a.attr2015, 9);
    EXPECT_EQ(a.attr2303, 10);
    EXPECT_EQ(a.attr2006, -5);
}

TEST_F(DecoderTest, RefusesBrokenFiles) {
    using Edit = std::function<void(Bytes&)>;
    auto packets = [](std::function<void(std::vector<Bytes>&)> f) {
        return [f](Bytes& file) {
            Packets p(file);
            f(p.list);
            file = p.join();
        };
    };
    auto jobInfo = [&](const std::string& body) {
        return packets([body](std::vector<Bytes>& l) { l[0] = packet(0x6B, body); });
    };
    struct Case {
        const char* name;
        Edit edit;
        const char* error;
    };
    const Case cases[] = {
        {"empty file", [](Bytes& f) { f.clear(); }, "the job header is incomplete"},
        {"cut inside a packet header", [](Bytes& f) { f.resize(10); }, "truncated packet header"},
        {"cut inside a payload", [](Bytes& f) { f.pop_back(); }, "payload runs past the end"},
        {"bad signature", [](Bytes& f) { f[1] = 0xCB; }, "bad packet signature"},
        {"bad more-data mark", [](Bytes& f) { f[3] = 0x01; }, "bad more-data mark"},
        {"more-data mark in the header", [](Bytes& f) { f[3] = 0x02; }, "more-data mark outside the data"},
        {"bad version bytes", [](Bytes& f) { f[7] = 0x02; }, "bad fixed packet header bytes"},
        {"non-zero reserved byte", [](Bytes& f) { f[19] = 0x01; }, "bad fixed packet header bytes"},
        {"header packets swapped", packets([](auto& l) { std::swap(l[1], l[2]); }), "out of order or repeated"},
        {"header packet repeated", packets([](auto& l) { l.insert(l.begin() + 5, l[5]); }), "out of order or repeated"},
        {"required header packet missing", packets([](auto& l) { l.erase(l.begin() + 5); }), "required packet"},
        {"job-info block missing", packets([](auto& l) { l.erase(l.begin()); }), "required packet"},
        {"unknown attribute", packets([](auto& l) { l[11][21] = 0xFB; }), "not a packet of the job header"},
        {"bad attribute 46", packets([](auto& l) { l[9][22] = 0x7C; }), "bad payload"},
        {"text length beyond the payload", packets([](auto& l) { l[1][24] = 40; }), "bad payload"},
        {"job-info sub-records out of order", jobInfo("0002 0004 0003 01 41 00F0 0001 01"), "bad payload"},
        {"job-info without the job name", jobInfo("0001 00F0 0001 01"), "bad payload"},
        {"job-info count too small", jobInfo("0001 00F0 0001 01 0004 0003 01 41"), "bad payload"},
        {"job-info list length wrong", jobInfo("0002 0130 0004 02 0000 00 0004 0003 01 41"), "bad payload"},
        {"last data packet marked", packets([](auto& l) { l[kFirstData + 1][3] = 0x02; }),
         "last data packet carries the more-data mark"},
        {"data packet unmarked before more data", packets([](auto& l) { l[kFirstData][3] = 0x00; }),
         "without the more-data mark"},
        {"data payload without its leading 01", packets([](auto& l) { l[kFirstData][20] = 0x00; }),
         "bad data packet payload"},
        {"data after the trailer", packets([](auto& l) { l.push_back(l[kFirstData + 1]); }),
         "packets after the job trailer"},
        {"trailer end missing", packets([](auto& l) { l.pop_back(); }), "the job trailer is incomplete"},
        {"trailer packets swapped", packets([](auto& l) { std::swap(l[kFirstTrailer], l[kFirstTrailer + 1]); }),
         "expected the trailer packet 0x0019"},
        {"trailer end without its byte", packets([](auto& l) { l.back() = packet(0x13, ""); }),
         "expected the trailer packet 0x0013"},
        {"header after the data", packets([](auto& l) { l.insert(l.begin() + kFirstTrailer, l[5]); }),
         "expected the trailer packet 0x0019"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes broken = file;
        c.edit(broken);
        zr::DecodedJob job;
        std::string error;
        EXPECT_FALSE(zr::decodeJobPacketFile(broken, job, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(DecoderTest, AcceptsAJobWithoutData) {
    QMTXLib_Attr a;
    ASSERT_EQ(QMTXLib_Open(&a), QMTXLIB_OK);
    zr::DecodedJob job;
    std::string error;
    ASSERT_TRUE(zr::decodeJobPacketFile(build_job_file(a, {}), job, error)) << error;
    EXPECT_EQ(job.dataPackets, 0u);
    EXPECT_EQ(job.trailerPackets, 3u);
    EXPECT_TRUE(job.commandStream.empty());
    EXPECT_FALSE(job.attributes.owner);
    EXPECT_EQ(job.attributes.mediaCode2, -2);
}

// zjob prints the attributes and writes the command stream. The data here
// is not a command stream, so zjob then refuses the job (exit status 1).
TEST_F(DecoderTest, ZjobCommand) {
    // Every program of the build lands in one folder.
    const std::string zjob = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "zjob").string();
    ASSERT_TRUE(std::filesystem::exists(zjob)) << zjob;
    TempDir dir;
    const std::string packetFile = dir.file("QMTX.dat"), streamFile = dir.file("stream.out"),
                      listing = dir.file("listing.txt");
    {
        std::ofstream out(packetFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    auto run = [&](const std::string& args) {
        return std::system((zjob + " " + args + " >" + listing + " 2>&1").c_str());
    };
    ASSERT_EQ(WEXITSTATUS(run("-o " + streamFile + " " + packetFile)), 1);
    std::ifstream in(listing);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* line : {"packets: 34 (header 27, data 2, trailer 5)\n", "command stream: 70000 bytes\n",
                             "command stream at offset 0: expected the job's opening escape",
                             "device identifier: 0x5A52504C\n", "owner: \"OOOOOOOOOOOOOOOOOOOOOOOOOOOOOOOO\" (character set 3)\n",
                             "date: 2026-12-13 17:30:45.000 (weekday 7)\n", "class 0x4006 entry 4: 19\n",
                             "trailer attribute 2006: -5\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
    }
    std::ifstream s(streamFile, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>()), stream);

    {
        std::ofstream out(packetFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size() - 1));
    }
    EXPECT_NE(run(packetFile), 0);
    EXPECT_NE(run(""), 0);
}

}  // namespace
