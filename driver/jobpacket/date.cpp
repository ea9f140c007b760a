// The envelope's 8-byte date and the clock behind the "current time" kind.
#include <ctime>

#include "packet_builder.h"

namespace {

int64_t system_clock() { return int64_t(std::time(nullptr)); }

QMTXLib_Clock g_clock = system_clock;

}  // namespace

void QMTXLib_SetClock(QMTXLib_Clock clock) { g_clock = clock ? clock : system_clock; }

namespace qmtx {

// year >> 4 | (year & 15) << 4 + month | day << 3 + weekday (Monday 1 to
// Sunday 7) | 00 | hour | minute | second x 1000 (16-bit).
static void pack_date(const std::tm& tm, uint8_t out[8]) {
    unsigned year = unsigned(tm.tm_year + 1900);
    unsigned month = unsigned(tm.tm_mon + 1);
    unsigned weekday = tm.tm_wday == 0 ? 7 : unsigned(tm.tm_wday);
    unsigned millis = unsigned(tm.tm_sec) * 1000;
    out[0] = uint8_t(year >> 4);
    out[1] = uint8_t(((year & 0x0F) << 4) + (month & 0x0F));
    out[2] = uint8_t((unsigned(tm.tm_mday) << 3) + (weekday & 7));
    out[3] = 0;
    out[4] = uint8_t(tm.tm_hour);
    out[5] = uint8_t(tm.tm_min);
    out[6] = uint8_t(millis >> 8);
    out[7] = uint8_t(millis);
}

int32_t encode_date(int16_t kind, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                   uint16_t minute, uint16_t second, uint8_t out[8]) {
    std::tm tm{};
    if (kind == QMTXLIB_DATE_NOW_UTC) {
        std::time_t now = std::time_t(g_clock());
        if (!gmtime_r(&now, &tm)) return QMTXLIB_BAD_YEAR;
        pack_date(tm, out);
        return QMTXLIB_OK;
    }
    // Kinds 2 and 3: the fields as a local time, normalised by the local-time
    // conversion (which also gives the weekday); kind 3 then goes to UTC.
    tm.tm_year = int(year) - 1900;
    tm.tm_mon = int(month) - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return QMTXLIB_BAD_YEAR;
    if (kind == QMTXLIB_DATE_LOCAL_AS_UTC) {
        std::tm utc{};
        if (!gmtime_r(&t, &utc)) return QMTXLIB_BAD_YEAR;
        tm = utc;
    }
    pack_date(tm, out);
    return QMTXLIB_OK;
}

}  // namespace qmtx
