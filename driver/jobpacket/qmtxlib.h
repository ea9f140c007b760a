// Job packet library: wraps a print job into the printer's job envelope.
//
// The envelope is a run of big-endian packets: a job header built from a job
// attribute record, the print data cut into data packets, and a job trailer.
// The library keeps two module-wide session flags and no buffers; it writes
// only into buffers its caller provides, never throws and never prints.
//
// Every operation returns one of the QMTXLIB_* result codes below. Header and
// trailer builders follow the two-call size protocol: a first call with a
// length of 0 answers QMTXLIB_SIZE with the total length in *length, a second
// call with a buffer of that size answers QMTXLIB_OK.
#pragma once
#include <cstddef>
#include <cstdint>

// Result codes.
enum : int32_t {
    QMTXLIB_OK = 0,
    QMTXLIB_NOT_OPEN = 101,          // the session the call needs is not open
    QMTXLIB_NO_MEMORY = 102,         // the scratch buffer cannot be allocated
    QMTXLIB_SIZE = 103,              // buffer missing or too small; *length holds the size
    QMTXLIB_BAD_ARGUMENT = 104,
    QMTXLIB_OTHER_SESSION = 105,     // the other session kind is open
    QMTXLIB_BAD_JOB_NAME = 1001,     // basic record: first name
    QMTXLIB_BAD_OWNER = 1002,        // basic record: second name
    QMTXLIB_BAD_BLOCK = 1003,        // basic record: third name
    QMTXLIB_BAD_MEDIA_NAME = 1004,   // basic record: fourth name
    QMTXLIB_BAD_JOB_KIND = 1005,
    QMTXLIB_BAD_DATE_KIND = 1011,
    QMTXLIB_BAD_DAY = 1012,
    QMTXLIB_BAD_MONTH = 1013,
    QMTXLIB_BAD_YEAR = 1014,         // also: a date outside the envelope's range
    QMTXLIB_BAD_HOUR = 1015,
    QMTXLIB_BAD_MINUTE = 1016,
    QMTXLIB_BAD_SECOND = 1017,
    QMTXLIB_MORE_DATA = 9001,        // QMTXLib_GetData: data remains, call again
};

// Sizes of the envelope.
enum : uint32_t {
    QMTXLIB_PACKET_HEADER_SIZE = 20,
    QMTXLIB_DATA_OVERHEAD = 21,         // packet header and the payload's leading 01
    QMTXLIB_MAX_DATA_PER_PACKET = 65534,
    QMTXLIB_DATA_PACKET_SIZE = 65555,   // the largest data packet
    QMTXLIB_MAX_TEXT = 32,              // longest job name, owner and media name
};

// Date kinds of a record.
enum : int16_t {
    QMTXLIB_DATE_NONE = -1,        // no date is sent
    QMTXLIB_DATE_NOW_UTC = 1,      // the clock's current time, in UTC
    QMTXLIB_DATE_LOCAL = 2,        // the record's date fields as a local time
    QMTXLIB_DATE_LOCAL_AS_UTC = 3, // the record's date fields as a local time, sent in UTC
};

// Job attribute record. QMTXLib_Open gives every field its default; a field
// left at its absent value (noted below) sends no packet. Text fields are
// NUL-terminated narrow strings; a field without a NUL counts as its full width.
struct QMTXLib_Attr {
    int32_t device_id;        // class 0x4011 value; -1 absent
    int16_t job_info_value;   // job-info sub-record 0x00F0 (low byte); -1 absent
    int16_t list_type;        // opens job-info sub-record 0x0130 (low byte); -1 absent
    uint16_t list_count;      // entries of the list, at most 1; default 0
    uint32_t list_value_a;    // each list entry: A (32-bit), B (16-bit), C (32-bit)
    uint16_t list_value_b;
    uint32_t list_value_c;
    int16_t char_set;         // character set of job name and owner; default -1
    char job_name[40];        // job-info sub-record 0x0004; at most 32 characters
    char owner[40];           // attribute 6 when not empty; at most 32 characters
    int16_t block_flag;       // 1 sends `block` as job-info sub-record 0x0118; default -1
    uint8_t block[64];        // 16-byte identifier, zeros, the computer name twice
    int16_t attr_2007;        // attribute 2007 (16-bit); 0 absent
    char media_name[40];      // attribute 2140; at most 32 characters
    int16_t paper_source;     // attribute 2158; -1 absent
    int16_t media_code1;      // attribute 2029; -1 absent
    int16_t media_code2;      // attribute 2214, always sent; default -2
    int16_t print_method;     // attribute 2042; -1 absent
    int16_t job_state;        // attribute 2343; -1 absent
    int16_t media_flag;       // attribute 2217; -1 absent
    int16_t attr_2355;        // attribute 2355; -1 absent
    int16_t job_kind;         // -1, 1 or 2; 2 adds attribute 275 to the trailer
    int32_t attr_275;         // trailer attribute 275; default 1
    int32_t attr_2006;        // trailer attribute 2006; 0 absent
    int16_t date_kind;        // QMTXLIB_DATE_*; default 1
    uint16_t day, month, year, hour, minute, second;  // for date kinds 2 and 3
    int16_t class4006_1;      // class 0x4006 entries 1, 2, 3, 7, 9, 4 (low byte); -1 absent
    int16_t class4006_2;
    int16_t class4006_3;
    int16_t class4006_7;
    int16_t class4006_9;
    int16_t class4006_4;
    int16_t class400b;        // class 0x400B (low byte); -1 absent
    int16_t attr_2015;        // attribute 2015 (low byte); -1 absent
    int16_t attr_2303;        // attribute 2303 (low byte); -1 absent
};
static_assert(sizeof(QMTXLib_Attr) == 272, "the job attribute record is 272 bytes");
static_assert(offsetof(QMTXLib_Attr, block) == 108 && offsetof(QMTXLib_Attr, attr_2303) == 270,
              "job attribute record layout");

// Basic attribute record (basic session).
struct QMTXLib_BasicAttr {
    int16_t char_set;         // default 3
    char first_name[40];      // attribute 4; at most 32 characters
    char second_name[40];     // attribute 6; at most 32 characters
    char third_name[48];      // attribute 8 (no character set); at most 40 characters
    char fourth_name[40];     // attribute 2140; at most 32 characters
    int16_t paper_source;     // attribute 2158; -1 absent
    int16_t media_code1;      // attribute 2029; -1 absent
    int16_t media_code2;      // attribute 2214, always sent; default -2
    int16_t print_method;     // attribute 2042; -1 absent
    int16_t attr_2217;        // -1 absent
    int16_t attr_2218;        // -1 absent; 6 also sends attribute 2219
    int32_t attr_2219;        // default 0
    int16_t job_kind;         // -1, 1 or 2
    int16_t attr_2004;        // header when job kind 1, trailer when 2; default 1
    int16_t date_kind;        // QMTXLIB_DATE_*; default 1
    uint16_t day, month, year, hour, minute, second;
    int16_t class4006_1;      // class 0x4006 entries 1, 2, 3, 13, 6, 7, 9, 4; -1 absent
    int16_t class4006_2;
    int16_t class4006_3;
    int16_t class4006_13;
    int16_t class4006_6;
    int16_t class4006_7;
    int16_t class4006_9;
    int16_t class4006_4;
    int16_t attr_2015;        // -1 absent
    int16_t attr_2303;        // -1 absent
};

// Job session.
int32_t QMTXLib_Open(QMTXLib_Attr* attr);
int32_t QMTXLib_CreateHeader(const QMTXLib_Attr* attr, uint8_t* buffer, uint32_t* length);
int32_t QMTXLib_CreateTrailer(const QMTXLib_Attr* attr, uint8_t* buffer, uint32_t* length);
void QMTXLib_Close();

// Cuts data into data packets; either session kind. A call with *packetLength
// 0 answers QMTXLIB_SIZE and the packet size. Otherwise *packetLength is the
// capacity of `packet`; one packet with at most min(*remaining, capacity - 21,
// 65534) bytes from *cursor is written, *cursor and *remaining advance, and
// *packetLength receives the packet's length. The packet carries the
// more-data mark unless `lastBlock` is non-zero and it took all that remained.
int32_t QMTXLib_GetData(const uint8_t** cursor, uint32_t* remaining, uint8_t* packet,
                        uint32_t* packetLength, uint8_t lastBlock);

// Basic session.
int32_t QMTXLib_BasicOpen(QMTXLib_BasicAttr* attr);
int32_t QMTXLib_BasicCreateHeader(const QMTXLib_BasicAttr* attr, uint8_t* buffer, uint32_t* length);
int32_t QMTXLib_BasicCreateTrailer(const QMTXLib_BasicAttr* attr, uint8_t* buffer, uint32_t* length);
void QMTXLib_BasicClose();

// Clock of the "current time" date kind: seconds since 1970-01-01 UTC. A null
// clock restores the system clock. Tests set a fixed clock so that a job's
// bytes are reproducible.
typedef int64_t (*QMTXLib_Clock)();
void QMTXLib_SetClock(QMTXLib_Clock clock);
