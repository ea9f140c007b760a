// Defaults and validation of the job and basic attribute records.
#include <cstring>

#include "packet_builder.h"

namespace qmtx {

void set_job_defaults(QMTXLib_Attr& a) {
    std::memset(&a, 0, sizeof a);
    a.device_id = -1;
    a.job_info_value = -1;
    a.list_type = -1;
    a.list_count = 0;
    a.char_set = -1;
    a.block_flag = -1;
    a.attr_2007 = 0;
    a.paper_source = -1;
    a.media_code1 = -1;
    a.media_code2 = -2;
    a.print_method = -1;
    a.job_state = -1;
    a.media_flag = -1;
    a.attr_2355 = -1;
    a.job_kind = -1;
    a.attr_275 = 1;
    a.attr_2006 = 0;
    a.date_kind = QMTXLIB_DATE_NOW_UTC;
    a.day = 2;
    a.month = 1;
    a.year = 1970;
    a.class4006_1 = a.class4006_2 = a.class4006_3 = -1;
    a.class4006_7 = a.class4006_9 = a.class4006_4 = -1;
    a.class400b = -1;
    a.attr_2015 = -1;
    a.attr_2303 = -1;
}

void set_basic_defaults(QMTXLib_BasicAttr& a) {
    std::memset(&a, 0, sizeof a);
    a.char_set = 3;
    a.paper_source = -1;
    a.media_code1 = -1;
    a.media_code2 = -2;
    a.print_method = -1;
    a.attr_2217 = -1;
    a.attr_2218 = -1;
    a.attr_2219 = 0;
    a.job_kind = -1;
    a.attr_2004 = 1;
    a.date_kind = QMTXLIB_DATE_NOW_UTC;
    a.day = 2;
    a.month = 1;
    a.year = 1970;
    a.class4006_1 = a.class4006_2 = a.class4006_3 = a.class4006_13 = -1;
    a.class4006_6 = a.class4006_7 = a.class4006_9 = a.class4006_4 = -1;
    a.attr_2015 = -1;
    a.attr_2303 = -1;
}

static bool is_leap_year(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static unsigned days_in_month(unsigned year, unsigned month) {
    switch (month) {
    case 2: return is_leap_year(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
    }
}

// Dates of kinds 2 and 3 range from 2 January 1970 00:00:00 to 7 February
// 2036 00:00:00, both included, so that the time stays positive and within 32
// bits in every time zone.
int32_t validate_date(int16_t kind, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                     uint16_t minute, uint16_t second) {
    if (kind == QMTXLIB_DATE_NONE || kind == QMTXLIB_DATE_NOW_UTC) return QMTXLIB_OK;
    if (kind != QMTXLIB_DATE_LOCAL && kind != QMTXLIB_DATE_LOCAL_AS_UTC) return QMTXLIB_BAD_DATE_KIND;
    if (day < 1 || day > 31) return QMTXLIB_BAD_DAY;
    if (month < 1 || month > 12) return QMTXLIB_BAD_MONTH;
    if (year < 1970 || year > 2036) return QMTXLIB_BAD_YEAR;
    if (hour > 23) return QMTXLIB_BAD_HOUR;
    if (minute > 59) return QMTXLIB_BAD_MINUTE;
    if (second > 59) return QMTXLIB_BAD_SECOND;
    if (year == 1970 && month == 1 && day == 1) return QMTXLIB_BAD_YEAR;
    if (year == 2036) {
        if (month > 2) return QMTXLIB_BAD_YEAR;
        if (month == 2 && day > 7) return QMTXLIB_BAD_YEAR;
        if (month == 2 && day == 7 && (hour != 0 || minute != 0 || second != 0)) return QMTXLIB_BAD_YEAR;
    }
    if (day > days_in_month(year, month)) return QMTXLIB_BAD_DAY;
    return QMTXLIB_OK;
}

static bool is_valid_job_kind(int16_t kind) { return kind == -1 || kind == 1 || kind == 2; }

int32_t validate_job_record(const QMTXLib_Attr& a) {
    if (text_length(a.job_name, sizeof a.job_name) > QMTXLIB_MAX_TEXT) return QMTXLIB_BAD_JOB_NAME;
    if (text_length(a.owner, sizeof a.owner) > QMTXLIB_MAX_TEXT) return QMTXLIB_BAD_OWNER;
    if (text_length(reinterpret_cast<const char*>(a.block), sizeof a.block) > sizeof a.block)
        return QMTXLIB_BAD_BLOCK;
    if (text_length(a.media_name, sizeof a.media_name) > QMTXLIB_MAX_TEXT) return QMTXLIB_BAD_MEDIA_NAME;
    if (!is_valid_job_kind(a.job_kind)) return QMTXLIB_BAD_JOB_KIND;
    return validate_date(a.date_kind, a.year, a.month, a.day, a.hour, a.minute, a.second);
}

int32_t validate_basic_record(const QMTXLib_BasicAttr& a) {
    if (text_length(a.first_name, sizeof a.first_name) > 32) return QMTXLIB_BAD_JOB_NAME;
    if (text_length(a.second_name, sizeof a.second_name) > 32) return QMTXLIB_BAD_OWNER;
    if (text_length(a.third_name, sizeof a.third_name) > 40) return QMTXLIB_BAD_BLOCK;
    if (text_length(a.fourth_name, sizeof a.fourth_name) > 32) return QMTXLIB_BAD_MEDIA_NAME;
    if (!is_valid_job_kind(a.job_kind)) return QMTXLIB_BAD_JOB_KIND;
    return validate_date(a.date_kind, a.year, a.month, a.day, a.hour, a.minute, a.second);
}

}  // namespace qmtx
