// Shared fixtures of the job packet tests: hex bytes, packets, records and a
// private temporary directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qmtxlib.h"
#include "scratch_folder.h"

namespace jobtest {

using Bytes = std::vector<uint8_t>;

// "CD CA 10" -> bytes; spaces are ignored.
inline Bytes hex(const std::string& s) {
    Bytes out;
    std::string digits;
    for (char c : s)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A packet of the envelope: the 20-byte header written out by hand, then the payload.
inline Bytes packet(uint16_t opcode, const std::string& payloadHex, bool moreData = false) {
    Bytes payload = hex(payloadHex);
    Bytes p = {0xCD, 0xCA, 0x10, uint8_t(moreData ? 2 : 0), uint8_t(opcode >> 8), uint8_t(opcode), 0x00, 0x01,
               uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    p.resize(20, 0);
    return p + payload;
}

// Lengths of the packets of a sequence, from their headers.
inline std::vector<size_t> packet_lengths(const Bytes& seq) {
    std::vector<size_t> out;
    for (size_t pos = 0; pos + 20 <= seq.size();) {
        size_t n = 20 + ((size_t(seq[pos + 8]) << 8) | seq[pos + 9]);
        out.push_back(n);
        pos += n;
    }
    return out;
}

inline void set_text(char* field, size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// 17:30:45 on Sunday 13 December 2026, UTC.
inline constexpr int64_t kFixedTime = 1797183045;
inline int64_t fixed_clock() { return kFixedTime; }

// A record filled the way the device fills it for a job.
inline QMTXLib_Attr device_record() {
    QMTXLib_Attr a;
    EXPECT_EQ(QMTXLib_Open(&a), QMTXLIB_OK);
    a.device_id = 0x5A52504C;
    a.job_info_value = 1;
    a.list_type = 2;
    a.list_count = 0;
    a.char_set = 3;
    set_text(a.job_name, sizeof a.job_name, "LX2310");
    set_text(a.owner, sizeof a.owner, "LX2310 owner");
    a.block_flag = 1;
    static const uint8_t id[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::memcpy(a.block, id, 16);
    std::memcpy(a.block + 32, "PLOTHOST", 8);
    std::memcpy(a.block + 48, "PLOTHOST", 8);
    set_text(a.media_name, sizeof a.media_name, "LX2310");
    a.paper_source = 201;
    a.media_code1 = 5;
    a.media_code2 = 7;
    a.print_method = 3;
    a.job_state = 3;
    a.media_flag = 1;
    a.job_kind = 2;
    a.attr_275 = 1;
    a.class4006_1 = 0;
    a.class4006_2 = 1;
    a.class4006_3 = 2;
    a.class4006_9 = 3;
    a.class4006_4 = 19;
    return a;
}

// A record with every field sent, each text at its longest.
inline QMTXLib_Attr full_record() {
    QMTXLib_Attr a = device_record();
    a.list_count = 1;
    a.list_value_a = 0x01020304;
    a.list_value_b = 0x0506;
    a.list_value_c = 0x0708090A;
    set_text(a.job_name, sizeof a.job_name, std::string(32, 'J'));
    set_text(a.owner, sizeof a.owner, std::string(32, 'O'));
    set_text(a.media_name, sizeof a.media_name, std::string(32, 'M'));
    a.attr_2007 = 0x1234;
    a.attr_2355 = 4;
    a.class4006_7 = 6;
    a.class400b = 8;
    a.attr_2015 = 9;
    a.attr_2303 = 10;
    a.attr_2006 = -5;
    return a;
}

inline QMTXLib_BasicAttr full_basic_record() {
    QMTXLib_BasicAttr b;
    EXPECT_EQ(QMTXLib_BasicOpen(&b), QMTXLIB_OK);
    set_text(b.first_name, sizeof b.first_name, std::string(32, 'F'));
    set_text(b.second_name, sizeof b.second_name, std::string(32, 'S'));
    set_text(b.third_name, sizeof b.third_name, std::string(40, 'T'));
    set_text(b.fourth_name, sizeof b.fourth_name, std::string(32, 'U'));
    b.paper_source = 101;
    b.media_code1 = 2;
    b.print_method = 1;
    b.attr_2217 = 2;
    b.attr_2218 = 6;
    b.attr_2219 = 0x11223344;
    b.job_kind = 1;
    b.class4006_1 = 1;
    b.class4006_2 = 2;
    b.class4006_3 = 3;
    b.class4006_13 = 13;
    b.class4006_6 = 6;
    b.class4006_7 = 7;
    b.class4006_9 = 9;
    b.class4006_4 = 4;
    b.attr_2015 = 15;
    b.attr_2303 = 33;
    return b;
}

// Calls a two-call builder twice and returns the bytes it built.
template <typename Record, typename Builder>
Bytes build_whole(Builder build, const Record& record) {
    uint32_t length = 0;
    EXPECT_EQ(build(&record, nullptr, &length), QMTXLIB_SIZE);
    Bytes out(length);
    EXPECT_EQ(build(&record, out.data(), &length), QMTXLIB_OK);
    EXPECT_EQ(length, out.size());
    return out;
}

// Both sessions closed and the clock fixed around every test.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QMTXLib_Close();
        QMTXLib_BasicClose();
        QMTXLib_SetClock(fixed_clock);
    }
    void TearDown() override {
        QMTXLib_Close();
        QMTXLib_BasicClose();
        QMTXLib_SetClock(nullptr);
    }
};

// A private directory under the system's temporary directory, removed at the
// end, whose files are named as the job libraries take them: narrow strings.
class TempDir {
public:
    std::string file(const std::string& name) const { return (folder_ / name).string(); }

private:
    ScratchFolder folder_{"zr-jobpacket-"};
};

}  // namespace jobtest
