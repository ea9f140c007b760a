// Job packet library: packets byte for byte, validation, sessions, data
// packets and the two-call size protocol.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>

#include "job_fixtures.h"

using namespace jobtest;

namespace {

const std::string Z10 = "00000000000000000000";

std::string repeat_hex(char c, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[uint8_t(c) >> 4];
        s += digits[uint8_t(c) & 15];
    }
    return s;
}

// The header of a fresh record with no date and the job name "A".
const Bytes kMinimalHeader = hex(
    "CDCA1000006B0001000A" + Z10 + "00010004 0004 FFFF 01 41" +
    "CDCA1000001400010004" + Z10 + "00000000" +
    "CDCA1000001500010004" + Z10 + "07D7 0001" +
    "CDCA1000001700010004" + Z10 + "00000000" +
    "CDCA1000001800010005" + Z10 + "085C 0003 00" +
    "CDCA1000001800010005" + Z10 + "002E 7B0000" +
    "CDCA1000001800010004" + Z10 + "07D7 0001" +
    "CDCA1000001800010005" + Z10 + "08A6 01 FFFE");

class LibraryTest : public SessionTest {
protected:
    QMTXLib_Attr minimal_record() {
        QMTXLib_Attr a;
        EXPECT_EQ(QMTXLib_Open(&a), QMTXLIB_OK);
        a.date_kind = QMTXLIB_DATE_NONE;
        set_text(a.job_name, sizeof a.job_name, "A");
        return a;
    }
    Bytes header(const QMTXLib_Attr& a) { return build_whole(QMTXLib_CreateHeader, a); }
    Bytes trailer(const QMTXLib_Attr& a) { return build_whole(QMTXLib_CreateTrailer, a); }
};

TEST_F(LibraryTest, MinimalHeaderIs201Bytes) {
    Bytes h = header(minimal_record());
    ASSERT_EQ(h.size(), 201u);
    EXPECT_EQ(h, kMinimalHeader);
}

// A single field set on the minimal record adds exactly one packet at its place.
TEST_F(LibraryTest, SingleFieldPacketsAtTheirPlace) {
    struct Case {
        const char* name;
        std::function<void(QMTXLib_Attr&)> set;
        size_t at;  // offset in the minimal header where the packet goes
        Bytes packet;
    };
    const Case cases[] = {
        {"print method 3", [](QMTXLib_Attr& a) { a.print_method = 3; }, 176,
         hex("CDCA1000001800010003" + Z10 + "07FA03")},
        {"class 0x4006 entry 1 value 2", [](QMTXLib_Attr& a) { a.class4006_1 = 2; }, 201,
         hex("CDCA1000001D00010009" + Z10 + "00000000 4006 01 01 02")},
        {"owner with the record's character set",
         [](QMTXLib_Attr& a) { set_text(a.owner, sizeof a.owner, "LX owner"); }, 30,
         packet(0x12, "0006 FFFF 08 4C58206F776E6572")},
        {"date of the clock", [](QMTXLib_Attr& a) { a.date_kind = QMTXLIB_DATE_NOW_UTC; }, 30,
         hex("CDCA100000120001000A" + Z10 + "0009 7EAC6F00111EAFC8")},
        {"attribute 2007 value", [](QMTXLib_Attr& a) { a.attr_2007 = -2; }, 30, packet(0x12, "07D7 FFFE")},
        {"device identifier", [](QMTXLib_Attr& a) { a.device_id = 0x01020304; }, 30,
         packet(0x1D, "00000000 4011 01020304")},
        {"media flag", [](QMTXLib_Attr& a) { a.media_flag = 2; }, 176, packet(0x18, "08A9 02")},
        {"paper source", [](QMTXLib_Attr& a) { a.paper_source = 201; }, 176, packet(0x18, "086E 01 C9 0000")},
        {"media code 1", [](QMTXLib_Attr& a) { a.media_code1 = 0x105; }, 176,
         packet(0x18, "07ED 05 FEFFFE 0000000000000000 01")},
        {"job state", [](QMTXLib_Attr& a) { a.job_state = 3; }, 201, packet(0x18, "0927 03")},
        {"class 0x400B", [](QMTXLib_Attr& a) { a.class400b = 0x1FF; }, 201, packet(0x1D, "00000000 400B FF")},
        {"attribute 2303", [](QMTXLib_Attr& a) { a.attr_2303 = 7; }, 201, packet(0x18, "08FF 07")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMTXLib_Attr a = minimal_record();
        c.set(a);
        Bytes want = kMinimalHeader;
        want.insert(want.begin() + long(c.at), c.packet.begin(), c.packet.end());
        EXPECT_EQ(header(a), want);
    }
}

TEST_F(LibraryTest, JobInfoBlockWithEverySubRecord) {
    QMTXLib_Attr a = minimal_record();
    a.job_info_value = 0x101;
    a.list_type = 2;
    a.list_count = 1;
    a.list_value_a = 0x01020304;
    a.list_value_b = 0x0506;
    a.list_value_c = 0x0708090A;
    a.char_set = 3;
    set_text(a.job_name, sizeof a.job_name, std::string(32, 'J'));
    a.block_flag = 1;
    for (int i = 0; i < 64; ++i) a.block[i] = uint8_t(i + 1);
    std::string block;
    for (int i = 0; i < 64; ++i) block += repeat_hex(char(i + 1), 1);
    Bytes want = packet(0x6B, "0004 00F0 0001 01 0130 000D 02 0001 01020304 0506 0708090A "
                              "0004 0023 0003 20" + repeat_hex('J', 32) + "0118 0040" + block);
    Bytes h = header(a);
    ASSERT_GE(h.size(), want.size());
    EXPECT_EQ(Bytes(h.begin(), h.begin() + long(want.size())), want);
    // The job-name sub-record of a 32-character name is 35 bytes long.
    EXPECT_EQ(h[20 + 2 + 5 + 17 + 2], 0x00);
    EXPECT_EQ(h[20 + 2 + 5 + 17 + 3], 35);
}

TEST_F(LibraryTest, FullHeaderInOrder) {
    QMTXLib_Attr a = full_record();
    std::string block = "1032547698BADCFE0123456789ABCDEF" + std::string(32, '0') + "504C4F54484F5354" +
                        std::string(16, '0') + "504C4F54484F5354" + std::string(16, '0');
    Bytes want = packet(0x6B, "0004 00F0 0001 01 0130 000D 02 0001 01020304 0506 0708090A 0004 0023 0003 20" +
                                  repeat_hex('J', 32) + "0118 0040" + block) +
                 packet(0x12, "0006 0003 20" + repeat_hex('O', 32)) + packet(0x12, "0009 7EAC6F00111EAFC8") +
                 packet(0x12, "07D7 1234") + packet(0x1D, "00000000 4011 5A52504C") + packet(0x14, "00000000") +
                 packet(0x15, "07D7 0001") + packet(0x17, "00000000") +
                 packet(0x18, "085C 0003 20" + repeat_hex('M', 32)) + packet(0x18, "002E 7B0000") +
                 packet(0x18, "07D7 0001") + packet(0x18, "07FA 03") + packet(0x18, "08A9 01") +
                 packet(0x18, "086E 01 C9 0000") + packet(0x18, "07ED 05 FEFFFE 0000000000000000 01") +
                 packet(0x18, "08A6 01 0007") + packet(0x18, "0927 03") + packet(0x18, "0933 04") +
                 packet(0x1D, "00000000 4006 01 01 00") + packet(0x1D, "00000000 4006 01 02 01") +
                 packet(0x1D, "00000000 4006 01 03 02") + packet(0x1D, "00000000 4006 01 07 06") +
                 packet(0x1D, "00000000 4006 01 09 03") + packet(0x1D, "00000000 4006 01 04 13") +
                 packet(0x1D, "00000000 400B 08") + packet(0x18, "07DF 09") + packet(0x18, "08FF 0A");
    EXPECT_EQ(header(a), want);
}

TEST_F(LibraryTest, Trailers) {
    QMTXLib_Attr a = minimal_record();
    a.job_kind = 2;
    Bytes t = trailer(a);
    ASSERT_EQ(t.size(), 87u);
    EXPECT_EQ(t, hex("CDCA1000001900010000" + Z10 + "CDCA1000001600010000" + Z10 +
                     "CDCA1000001200010006" + Z10 + "0113 00000001" + "CDCA1000001300010001" + Z10 + "00"));

    a.job_kind = 1;
    a.attr_2006 = -5;
    EXPECT_EQ(trailer(a), packet(0x19, "") + packet(0x16, "") + packet(0x12, "07D6 FFFFFFFB") + packet(0x13, "00"));
    a.job_kind = -1;
    a.attr_2006 = 0;
    EXPECT_EQ(trailer(a), packet(0x19, "") + packet(0x16, "") + packet(0x13, "00"));
}

TEST_F(LibraryTest, BasicHeaderAndTrailer) {
    QMTXLib_BasicAttr b = full_basic_record();
    Bytes want = packet(0x11, "0001117101 0000000000000000") + packet(0x12, "0004 0003 20" + repeat_hex('F', 32)) +
                 packet(0x12, "0006 0003 20" + repeat_hex('S', 32)) + packet(0x12, "0008 28" + repeat_hex('T', 40)) +
                 packet(0x12, "0009 7EAC6F00111EAFC8") + packet(0x12, "07D4 0001") + packet(0x14, "00011559") +
                 packet(0x17, "00011941") + packet(0x18, "085C 0003 20" + repeat_hex('U', 32)) +
                 packet(0x18, "002E 7B0000") + packet(0x18, "086E 01 65 0000") +
                 packet(0x18, "07ED 02 FEFFFE 0000000000000000 01") + packet(0x18, "08A6 01 FFFE") +
                 packet(0x18, "07FA 01") + packet(0x18, "08A9 02") + packet(0x18, "08AA 06") +
                 packet(0x18, "08AB 11223344") + packet(0x1D, "00000000 4006 01 01 01") +
                 packet(0x1D, "00000000 4006 01 02 02") + packet(0x1D, "00000000 4006 01 03 03") +
                 packet(0x1D, "00000000 4006 01 0D 0D") + packet(0x1D, "00000000 4006 01 06 06") +
                 packet(0x1D, "00000000 4006 01 07 07") + packet(0x1D, "00000000 4006 01 09 09") +
                 packet(0x1D, "00000000 4006 01 04 04") + packet(0x18, "07DF 0F") + packet(0x18, "08FF 21");
    EXPECT_EQ(build_whole(QMTXLib_BasicCreateHeader, b), want);
    EXPECT_EQ(build_whole(QMTXLib_BasicCreateTrailer, b), packet(0x19, "") + packet(0x16, "") + packet(0x13, "00"));

    // Defaults: empty names, no date, no optional attributes; job kind 2
    // sends attribute 2004 in the trailer.
    ASSERT_EQ(QMTXLib_BasicOpen(&b), QMTXLIB_OK);
    b.date_kind = QMTXLIB_DATE_NONE;
    b.attr_2218 = 5;  // sent, but not 6: no attribute 2219
    EXPECT_EQ(build_whole(QMTXLib_BasicCreateHeader, b),
              packet(0x11, "0001117101 0000000000000000") + packet(0x12, "0004 0003 00") +
                  packet(0x12, "0006 0003 00") + packet(0x12, "0008 00") + packet(0x14, "00011559") +
                  packet(0x17, "00011941") + packet(0x18, "085C 0003 00") + packet(0x18, "002E 7B0000") +
                  packet(0x18, "08A6 01 FFFE") + packet(0x18, "08AA 05"));
    b.job_kind = 2;
    b.attr_2004 = 0x0203;
    EXPECT_EQ(build_whole(QMTXLib_BasicCreateTrailer, b),
              packet(0x19, "") + packet(0x16, "") + packet(0x12, "07D4 0203") + packet(0x13, "00"));
}

TEST_F(LibraryTest, OpenGivesDefaults) {
    QMTXLib_Attr a;
    std::memset(&a, 0x5A, sizeof a);
    ASSERT_EQ(QMTXLib_Open(&a), QMTXLIB_OK);
    EXPECT_EQ(a.device_id, -1);
    EXPECT_EQ(a.job_info_value, -1);
    EXPECT_EQ(a.list_type, -1);
    EXPECT_EQ(a.list_count, 0);
    EXPECT_EQ(a.char_set, -1);
    EXPECT_EQ(a.job_name[0], 0);
    EXPECT_EQ(a.owner[0], 0);
    EXPECT_EQ(a.block_flag, -1);
    EXPECT_EQ(Bytes(a.block, a.block + 64), Bytes(64, 0));
    EXPECT_EQ(a.media_code2, -2);
    EXPECT_EQ(a.job_kind, -1);
    EXPECT_EQ(a.attr_275, 1);
    EXPECT_EQ(a.attr_2006, 0);
    EXPECT_EQ(a.date_kind, 1);
    EXPECT_EQ(a.day, 2);
    EXPECT_EQ(a.month, 1);
    EXPECT_EQ(a.year, 1970);
    EXPECT_EQ(a.hour + a.minute + a.second, 0);
    EXPECT_EQ(a.class4006_4, -1);
    EXPECT_EQ(a.attr_2303, -1);
}

// ---------------------------------------------------------------------------
// Dates and time zones

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST_F(LibraryTest, DateKindsAndTimeZones) {
    struct Case {
        const char* tz;
        int16_t kind;
        uint16_t year, month, day, hour, minute, second;
        const char* date;
    };
    const Case cases[] = {
        // The clock's time is sent in UTC whatever the local zone.
        {"JST-9", 1, 0, 0, 0, 0, 0, 0, "7EAC6F00111EAFC8"},
        // Local time taken as it is; the weekday comes from the conversion.
        {"UTC0", 2, 2026, 12, 13, 17, 30, 45, "7EAC6F00111EAFC8"},
        {"EST5", 2, 2026, 12, 13, 17, 30, 45, "7EAC6F00111EAFC8"},
        {"UTC0", 2, 2000, 2, 29, 23, 59, 59, "7D02EA00173BE678"},
        // Local time converted to UTC, across the day and into the year before.
        {"EST5", 3, 2026, 12, 13, 12, 30, 45, "7EAC6F00111EAFC8"},
        {"JST-9", 3, 2026, 12, 14, 2, 30, 45, "7EAC6F00111EAFC8"},
        {"JST-9", 3, 1970, 1, 2, 0, 0, 0, "7B210C000F000000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3, 2026, 7, 1, 12, 0, 0, "7EA70B000A000000"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3, 2026, 1, 1, 12, 0, 0, "7EA10C000B000000"},
        {"UTC0", 2, 2036, 2, 7, 0, 0, 0, "7F423C0000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tz) + " kind " + std::to_string(c.kind) + " " + c.date);
        ScopedTimeZone zone(c.tz);
        QMTXLib_Attr a = minimal_record();
        a.date_kind = c.kind;
        if (c.kind != 1) {
            a.year = c.year;
            a.month = c.month;
            a.day = c.day;
            a.hour = c.hour;
            a.minute = c.minute;
            a.second = c.second;
        }
        Bytes h = header(a);
        ASSERT_EQ(h.size(), 231u);
        EXPECT_EQ(Bytes(h.begin() + 30, h.begin() + 60), hex("CDCA100000120001000A" + Z10 + "0009" + c.date));
    }
}

// ---------------------------------------------------------------------------
// Validation

TEST_F(LibraryTest, ValidationTable) {
    struct Case {
        const char* name;
        std::function<void(QMTXLib_Attr&)> set;
        int32_t code;  // 103 (size answer) when the record is valid
    };
    auto date = [](int16_t kind, uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0,
                   uint16_t s = 0) {
        return [=](QMTXLib_Attr& a) {
            a.date_kind = kind;
            a.year = y;
            a.month = mo;
            a.day = d;
            a.hour = h;
            a.minute = mi;
            a.second = s;
        };
    };
    auto name = [](size_t n) { return [=](QMTXLib_Attr& a) { set_text(a.job_name, 40, std::string(n, 'n')); }; };
    auto owner = [](size_t n) { return [=](QMTXLib_Attr& a) { set_text(a.owner, 40, std::string(n, 'o')); }; };
    auto media = [](size_t n) { return [=](QMTXLib_Attr& a) { set_text(a.media_name, 40, std::string(n, 'm')); }; };
    auto both = [](std::function<void(QMTXLib_Attr&)> f, std::function<void(QMTXLib_Attr&)> g) {
        return [=](QMTXLib_Attr& a) { f(a); g(a); };
    };
    auto kind = [](int16_t k) { return [=](QMTXLib_Attr& a) { a.job_kind = k; }; };
    const Case cases[] = {
        {"fresh record", [](QMTXLib_Attr&) {}, 103},
        {"job name of 32", name(32), 103},
        {"job name of 33", name(33), 1001},
        {"job name without NUL", name(40), 1001},
        {"owner of 32", owner(32), 103},
        {"owner of 33", owner(33), 1002},
        {"full 64-byte block", [](QMTXLib_Attr& a) { std::memset(a.block, 'b', 64); }, 103},
        {"media name of 32", media(32), 103},
        {"media name of 33", media(33), 1004},
        {"job kind 1", kind(1), 103},
        {"job kind 2", kind(2), 103},
        {"job kind 0", kind(0), 1005},
        {"job kind 3", kind(3), 1005},
        {"list count 1", [](QMTXLib_Attr& a) { a.list_type = 2; a.list_count = 1; }, 103},
        {"date kind -1 with bad fields", both(date(1, 1969, 13, 0, 99), [](QMTXLib_Attr& a) { a.date_kind = -1; }), 103},
        {"date kind 1 with bad fields", date(1, 1969, 13, 0, 99), 103},
        {"date kind 0", date(0, 2020, 1, 1), 1011},
        {"date kind 4", date(4, 2020, 1, 1), 1011},
        {"date kind -2", date(-2, 2020, 1, 1), 1011},
        {"29 February 2000", date(2, 2000, 2, 29), 103},
        {"29 February 2035", date(2, 2035, 2, 29), 1012},
        {"29 February 2024", date(3, 2024, 2, 29), 103},
        {"31 April 2020", date(3, 2020, 4, 31), 1012},
        {"31 December 2020 23:59:59", date(2, 2020, 12, 31, 23, 59, 59), 103},
        {"day 0", date(2, 2020, 1, 0), 1012},
        {"day 32", date(2, 2020, 1, 32), 1012},
        {"month 0", date(2, 2020, 0, 1), 1013},
        {"month 13", date(2, 2020, 13, 1), 1013},
        {"year 1969", date(2, 1969, 6, 1), 1014},
        {"year 2037", date(2, 2037, 1, 1), 1014},
        {"hour 24", date(2, 2020, 1, 1, 24), 1015},
        {"minute 60", date(2, 2020, 1, 1, 0, 60), 1016},
        {"second 60", date(2, 2020, 1, 1, 0, 0, 60), 1017},
        {"1 January 1970 12:00", date(3, 1970, 1, 1, 12), 1014},
        {"2 January 1970 00:00:00", date(3, 1970, 1, 2), 103},
        {"7 February 2036 00:00:00", date(2, 2036, 2, 7), 103},
        {"7 February 2036 00:00:01", date(2, 2036, 2, 7, 0, 0, 1), 1014},
        {"8 February 2036", date(2, 2036, 2, 8), 1014},
        {"31 January 2036 23:59:59", date(2, 2036, 1, 31, 23, 59, 59), 103},
        {"March 2036", date(2, 2036, 3, 1), 1014},
        // Order of the checks.
        {"name before owner", both(name(33), owner(33)), 1001},
        {"owner before media name", both(owner(33), media(33)), 1002},
        {"media name before job kind", both(media(33), kind(3)), 1004},
        {"job kind before date kind", both(kind(3), date(0, 2020, 1, 1)), 1005},
        {"day before month", date(2, 2020, 13, 0), 1012},
        {"month before year", date(2, 2040, 13, 1), 1013},
        {"year before hour", date(2, 2040, 1, 1, 24), 1014},
        {"hour before day of month", date(2, 2020, 4, 31, 24), 1015},
        {"minute before second", date(2, 2020, 1, 1, 0, 60, 60), 1016},
        {"range before day of month", date(2, 2036, 2, 30), 1014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMTXLib_Attr a = minimal_record();
        c.set(a);
        const QMTXLib_Attr before = a;
        uint32_t length = 0;
        EXPECT_EQ(QMTXLib_CreateHeader(&a, nullptr, &length), c.code);
        if (c.code == 103) {
            EXPECT_GT(length, 0u);
        } else {
            // Nothing written, the length unchanged, the record untouched.
            uint8_t buf[400];
            std::memset(buf, 0xEE, sizeof buf);
            length = sizeof buf;
            EXPECT_EQ(QMTXLib_CreateHeader(&a, buf, &length), c.code);
            EXPECT_EQ(length, sizeof buf);
            EXPECT_EQ(Bytes(buf, buf + sizeof buf), Bytes(sizeof buf, 0xEE));
        }
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
    }
}

// The job-info list has room for one entry: a longer list is refused and
// nothing is written.
TEST_F(LibraryTest, ListLongerThanOneEntryIsRefused) {
    for (uint16_t count : {uint16_t(2), uint16_t(25), uint16_t(65535)}) {
        SCOPED_TRACE(count);
        QMTXLib_Attr a = minimal_record();
        a.list_type = 2;
        a.list_count = count;
        uint8_t buf[1024];
        std::memset(buf, 0xEE, sizeof buf);
        uint32_t length = sizeof buf;
        EXPECT_EQ(QMTXLib_CreateHeader(&a, buf, &length), QMTXLIB_BAD_ARGUMENT);
        EXPECT_EQ(length, sizeof buf);
        EXPECT_EQ(Bytes(buf, buf + sizeof buf), Bytes(sizeof buf, 0xEE));
        uint32_t zero = 0;
        EXPECT_EQ(QMTXLib_CreateHeader(&a, nullptr, &zero), QMTXLIB_BAD_ARGUMENT);
        EXPECT_EQ(zero, 0u);
    }
}

TEST_F(LibraryTest, TrailerChecksOnlyTheJobKind) {
    QMTXLib_Attr a = minimal_record();
    set_text(a.owner, sizeof a.owner, std::string(40, 'o'));  // the header would refuse it
    a.job_kind = 2;
    uint32_t length = 0;
    EXPECT_EQ(QMTXLib_CreateTrailer(&a, nullptr, &length), QMTXLIB_SIZE);
    EXPECT_EQ(length, 87u);
    a.job_kind = 3;
    length = 5;
    uint8_t buf[5];
    EXPECT_EQ(QMTXLib_CreateTrailer(&a, buf, &length), QMTXLIB_BAD_JOB_KIND);
    EXPECT_EQ(length, 5u);
}

TEST_F(LibraryTest, BasicValidation) {
    struct Case {
        const char* name;
        std::function<void(QMTXLib_BasicAttr&)> set;
        int32_t header, trailer;
    };
    const Case cases[] = {
        {"defaults", [](QMTXLib_BasicAttr&) {}, 103, 103},
        {"first name of 33", [](QMTXLib_BasicAttr& b) { set_text(b.first_name, 40, std::string(33, 'f')); }, 1001, 103},
        {"second name of 33", [](QMTXLib_BasicAttr& b) { set_text(b.second_name, 40, std::string(33, 's')); }, 1002, 103},
        {"third name of 40", [](QMTXLib_BasicAttr& b) { set_text(b.third_name, 48, std::string(40, 't')); }, 103, 103},
        {"third name of 41", [](QMTXLib_BasicAttr& b) { set_text(b.third_name, 48, std::string(41, 't')); }, 1003, 103},
        {"fourth name of 33", [](QMTXLib_BasicAttr& b) { set_text(b.fourth_name, 40, std::string(33, 'u')); }, 1004, 103},
        {"job kind 3", [](QMTXLib_BasicAttr& b) { b.job_kind = 3; }, 1005, 1005},
        {"date kind 5", [](QMTXLib_BasicAttr& b) { b.date_kind = 5; }, 1011, 103},
        {"30 February", [](QMTXLib_BasicAttr& b) { b.date_kind = 2; b.year = 2020; b.month = 2; b.day = 30; }, 1012, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMTXLib_BasicAttr b;
        ASSERT_EQ(QMTXLib_BasicOpen(&b), QMTXLIB_OK);
        c.set(b);
        uint32_t length = 0;
        EXPECT_EQ(QMTXLib_BasicCreateHeader(&b, nullptr, &length), c.header);
        length = 0;
        EXPECT_EQ(QMTXLib_BasicCreateTrailer(&b, nullptr, &length), c.trailer);
    }
}

// ---------------------------------------------------------------------------
// Sessions

TEST_F(LibraryTest, SessionMisuse) {
    enum Op { Open, OpenNull, Close, BasicOpen, BasicOpenNull, BasicClose, Header, Trailer, BasicHeader,
              BasicTrailer, HeaderNullRecord, HeaderNullLength, HeaderLengthWithoutBuffer, TrailerNullRecord,
              TrailerNullLength, TrailerLengthWithoutBuffer, BasicHeaderLengthWithoutBuffer, DataSize };
    struct Step {
        Op op;
        int32_t code;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"nothing open", {{Header, 101}, {Trailer, 101}, {BasicHeader, 101}, {BasicTrailer, 101}, {DataSize, 101}}},
        {"job calls in a basic session",
         {{BasicOpen, 0}, {Header, 105}, {Trailer, 105}, {Open, 105}, {BasicHeader, 103}, {DataSize, 103}}},
        {"basic calls in a job session",
         {{Open, 0}, {BasicOpen, 105}, {BasicHeader, 105}, {BasicTrailer, 105}, {Header, 103}, {DataSize, 103}}},
        {"open twice", {{Open, 0}, {Open, 0}, {Header, 103}, {Close, 0}, {Header, 101}}},
        {"closed job session", {{Open, 0}, {Close, 0}, {Header, 101}, {Trailer, 101}, {DataSize, 101}, {BasicOpen, 0}}},
        {"closed basic session", {{BasicOpen, 0}, {BasicClose, 0}, {BasicHeader, 101}, {Open, 0}}},
        {"null records", {{OpenNull, 104}, {Header, 101}, {BasicOpenNull, 104}, {BasicHeader, 101}}},
        {"the other session before a null record", {{Open, 0}, {BasicOpenNull, 105}}},
        {"bad arguments",
         {{Open, 0}, {HeaderNullRecord, 104}, {HeaderNullLength, 104}, {HeaderLengthWithoutBuffer, 104},
          {TrailerNullRecord, 104}, {TrailerNullLength, 104}, {TrailerLengthWithoutBuffer, 104}}},
        {"session checks before arguments", {{HeaderNullRecord, 101}, {BasicOpen, 0}, {HeaderNullRecord, 105}}},
        {"basic bad arguments", {{BasicOpen, 0}, {BasicHeaderLengthWithoutBuffer, 104}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMTXLib_Close();
        QMTXLib_BasicClose();
        QMTXLib_Attr a;
        QMTXLib_Open(&a);
        QMTXLib_Close();
        QMTXLib_BasicAttr b;
        QMTXLib_BasicOpen(&b);
        QMTXLib_BasicClose();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            uint32_t length = 0, five = 5;
            int32_t rc = 0;
            switch (c.steps[i].op) {
            case Open: rc = QMTXLib_Open(&a); break;
            case OpenNull: rc = QMTXLib_Open(nullptr); break;
            case Close: QMTXLib_Close(); break;
            case BasicOpen: rc = QMTXLib_BasicOpen(&b); break;
            case BasicOpenNull: rc = QMTXLib_BasicOpen(nullptr); break;
            case BasicClose: QMTXLib_BasicClose(); break;
            case Header: rc = QMTXLib_CreateHeader(&a, nullptr, &length); break;
            case Trailer: rc = QMTXLib_CreateTrailer(&a, nullptr, &length); break;
            case BasicHeader: rc = QMTXLib_BasicCreateHeader(&b, nullptr, &length); break;
            case BasicTrailer: rc = QMTXLib_BasicCreateTrailer(&b, nullptr, &length); break;
            case HeaderNullRecord: rc = QMTXLib_CreateHeader(nullptr, nullptr, &length); break;
            case HeaderNullLength: rc = QMTXLib_CreateHeader(&a, nullptr, nullptr); break;
            case HeaderLengthWithoutBuffer: rc = QMTXLib_CreateHeader(&a, nullptr, &five); break;
            case TrailerNullRecord: rc = QMTXLib_CreateTrailer(nullptr, nullptr, &length); break;
            case TrailerNullLength: rc = QMTXLib_CreateTrailer(&a, nullptr, nullptr); break;
            case TrailerLengthWithoutBuffer: rc = QMTXLib_CreateTrailer(&a, nullptr, &five); break;
            case BasicHeaderLengthWithoutBuffer: rc = QMTXLib_BasicCreateHeader(&b, nullptr, &five); break;
            case DataSize: rc = QMTXLib_GetData(nullptr, nullptr, nullptr, &length, 0); break;
            }
            EXPECT_EQ(rc, c.steps[i].code);
            EXPECT_EQ(five, 5u);
        }
    }
}

// ---------------------------------------------------------------------------
// Data packets

TEST_F(LibraryTest, GetDataCases) {
    struct Case {
        const char* name;
        uint32_t remaining;
        uint32_t packetLength;  // capacity given; the buffer is this big (at most 100000)
        uint8_t last;
        int32_t code;
        uint32_t take;  // data bytes packed; for 103 the answered size instead
        bool moreMark;
    };
    const Case cases[] = {
        {"three bytes, last", 3, 65555, 1, 0, 3, false},
        {"three bytes, not the last block", 3, 65555, 0, 0, 3, true},
        {"100 bytes, last", 100, 65555, 1, 0, 100, false},
        {"70000 bytes", 70000, 65555, 1, 9001, 65534, true},
        {"capacity above the largest packet", 70000, 100000, 1, 9001, 65534, true},
        {"capacity 30 takes 9", 100, 30, 1, 9001, 9, true},
        {"capacity 22 takes 1", 1, 22, 1, 0, 1, false},
        {"capacity 21 is too small", 5, 21, 1, 103, 65555, false},
        {"capacity 1 is too small", 5, 1, 1, 103, 65555, false},
        {"nothing remaining", 0, 65555, 1, 0, 0, false},
        {"exactly one full packet, last", 65534, 65555, 1, 0, 65534, false},
        {"exactly one full packet, not last", 65534, 65555, 0, 0, 65534, true},
    };
    QMTXLib_Attr a;
    ASSERT_EQ(QMTXLib_Open(&a), QMTXLIB_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(c.remaining);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x41 + i % 26);
        Bytes buf(c.packetLength + 16, 0xEE);
        const uint8_t* cursor = data.data() ? data.data() : reinterpret_cast<const uint8_t*>("");
        const uint8_t* start = cursor;
        uint32_t remaining = c.remaining, length = c.packetLength;
        ASSERT_EQ(QMTXLib_GetData(&cursor, &remaining, buf.data(), &length, c.last), c.code);
        if (c.code == 103) {
            EXPECT_EQ(length, c.take);
            EXPECT_EQ(cursor, start);
            EXPECT_EQ(remaining, c.remaining);
            EXPECT_EQ(buf, Bytes(buf.size(), 0xEE));
            continue;
        }
        EXPECT_EQ(length, c.take + 21);
        EXPECT_EQ(cursor, start + c.take);
        EXPECT_EQ(remaining, c.remaining - c.take);
        Bytes want = hex("CDCA10") + Bytes{uint8_t(c.moreMark ? 2 : 0)} + hex("001A0001") +
                     Bytes{uint8_t((c.take + 1) >> 8), uint8_t(c.take + 1)} + Bytes(10, 0) + Bytes{1};
        want.insert(want.end(), data.begin(), data.begin() + c.take);
        EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), want);
        EXPECT_EQ(Bytes(buf.begin() + length, buf.end()), Bytes(buf.size() - length, 0xEE));
    }
    // The golden packet of the three bytes 41 42 43.
    const uint8_t abc[] = {0x41, 0x42, 0x43};
    const uint8_t* cursor = abc;
    uint32_t remaining = 3, length = 65555;
    Bytes buf(65555);
    ASSERT_EQ(QMTXLib_GetData(&cursor, &remaining, buf.data(), &length, 1), QMTXLIB_OK);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + length), hex("CDCA1000001A00010004" + Z10 + "01414243"));
}

TEST_F(LibraryTest, GetDataArguments) {
    const uint8_t data[4] = {1, 2, 3, 4};
    const uint8_t* cursor = data;
    const uint8_t* nullCursor = nullptr;
    uint32_t remaining = 4;
    uint8_t buf[64];
    // Outside a session, before any argument is looked at.
    uint32_t length = 64;
    EXPECT_EQ(QMTXLib_GetData(&cursor, &remaining, buf, &length, 1), QMTXLIB_NOT_OPEN);
    EXPECT_EQ(QMTXLib_GetData(nullptr, nullptr, nullptr, nullptr, 0), QMTXLIB_NOT_OPEN);

    // Either session serves.
    QMTXLib_BasicAttr b;
    ASSERT_EQ(QMTXLib_BasicOpen(&b), QMTXLIB_OK);
    EXPECT_EQ(QMTXLib_GetData(nullptr, nullptr, nullptr, nullptr, 0), QMTXLIB_BAD_ARGUMENT);
    length = 0;
    EXPECT_EQ(QMTXLib_GetData(nullptr, nullptr, nullptr, &length, 0), QMTXLIB_SIZE);
    EXPECT_EQ(length, 65555u);

    struct Case {
        const char* name;
        const uint8_t** cursor;
        uint32_t* remaining;
        uint8_t* packet;
    };
    const Case cases[] = {
        {"null cursor pointer", nullptr, &remaining, buf},
        {"null cursor", &nullCursor, &remaining, buf},
        {"null remaining count", &cursor, nullptr, buf},
        {"null packet buffer", &cursor, &remaining, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        length = 64;
        EXPECT_EQ(QMTXLib_GetData(c.cursor, c.remaining, c.packet, &length, 1), QMTXLIB_BAD_ARGUMENT);
        EXPECT_EQ(length, 64u);
        // The size query looks at nothing else.
        length = 0;
        EXPECT_EQ(QMTXLib_GetData(c.cursor, c.remaining, c.packet, &length, 1), QMTXLIB_SIZE);
        EXPECT_EQ(length, 65555u);
    }
    EXPECT_EQ(cursor, data);
    EXPECT_EQ(remaining, 4u);
}

// ---------------------------------------------------------------------------
// Two-call protocol: every buffer length from 0 to past the total, with a
// canary behind the buffer. A prefix of whole packets is written, nothing
// after the first packet that does not fit, and the total is always reported.

TEST_F(LibraryTest, TwoCallSweepOverEveryBufferLength) {
    using Build = std::function<int32_t(uint8_t*, uint32_t*)>;
    QMTXLib_Attr job = full_record();
    QMTXLib_Close();
    QMTXLib_BasicAttr basic = full_basic_record();
    QMTXLib_BasicClose();
    struct Sequence {
        const char* name;
        bool basicSession;
        Build build;
    };
    const Sequence sequences[] = {
        {"job header", false, [&](uint8_t* p, uint32_t* n) { return QMTXLib_CreateHeader(&job, p, n); }},
        {"job trailer", false, [&](uint8_t* p, uint32_t* n) { return QMTXLib_CreateTrailer(&job, p, n); }},
        {"basic header", true, [&](uint8_t* p, uint32_t* n) { return QMTXLib_BasicCreateHeader(&basic, p, n); }},
        {"basic trailer", true, [&](uint8_t* p, uint32_t* n) { return QMTXLib_BasicCreateTrailer(&basic, p, n); }},
    };
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        QMTXLib_Close();
        QMTXLib_BasicClose();
        QMTXLib_Attr scratchJob;
        QMTXLib_BasicAttr scratchBasic;
        ASSERT_EQ(s.basicSession ? QMTXLib_BasicOpen(&scratchBasic) : QMTXLib_Open(&scratchJob), 0);

        uint32_t total = 0;
        ASSERT_EQ(s.build(nullptr, &total), QMTXLIB_SIZE);
        Bytes whole(total);
        uint32_t length = total;
        ASSERT_EQ(s.build(whole.data(), &length), QMTXLIB_OK);
        ASSERT_EQ(length, total);
        std::vector<size_t> ends;
        size_t end = 0;
        for (size_t n : packet_lengths(whole)) ends.push_back(end += n);
        ASSERT_EQ(end, total);

        constexpr size_t kCanary = 32;
        for (uint32_t capacity = 0; capacity <= total + 3; ++capacity) {
            SCOPED_TRACE("capacity " + std::to_string(capacity));
            Bytes buf(capacity + kCanary, 0xEE);
            length = capacity;
            int32_t rc = s.build(buf.data(), &length);
            ASSERT_EQ(rc, capacity >= total ? QMTXLIB_OK : QMTXLIB_SIZE);
            ASSERT_EQ(length, total);
            size_t prefix = 0;
            for (size_t e : ends)
                if (e <= capacity) prefix = e;
                else break;
            ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + long(prefix), whole.begin()));
            ASSERT_EQ(Bytes(buf.begin() + long(prefix), buf.end()), Bytes(buf.size() - prefix, 0xEE));
        }
    }
}

}  // namespace
