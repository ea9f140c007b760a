// Job decoder: reads a packet file back into its packets, checks every packet
// header and the order of the job header, data and trailer sequences, and
// gives the job's attributes and the command stream (the data joined).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zr {

struct JobPacket {
    size_t offset = 0;          // of the packet header in the file
    uint8_t mark = 0;           // byte 3: 02 when more data packets follow
    uint16_t opcode = 0;
    size_t payloadOffset = 0;   // in the file
    uint16_t payloadLength = 0;
};

struct JobDate {
    unsigned year = 0, month = 0, day = 0, weekday = 0;  // weekday: Monday 1 to Sunday 7
    unsigned hour = 0, minute = 0, millisecond = 0;      // millisecond: second x 1000
};

struct JobText {
    uint16_t charSet = 0;
    std::string text;
};

struct JobListEntry {
    uint32_t a = 0;
    uint16_t b = 0;
    uint32_t c = 0;
};

struct JobList {
    uint8_t type = 0;
    uint16_t count = 0;
    std::vector<JobListEntry> entries;
};

// Attributes of the job header and trailer; an absent packet leaves its
// attribute empty.
struct JobAttributes {
    // Job-info block.
    std::optional<uint8_t> jobInfoValue;            // sub-record 0x00F0
    std::optional<JobList> list;                    // sub-record 0x0130
    JobText jobName;                                // sub-record 0x0004
    std::optional<std::array<uint8_t, 64>> block;  // sub-record 0x0118
    // Header attributes and classes.
    std::optional<JobText> owner;                   // attribute 6
    std::optional<JobDate> date;                    // attribute 9
    std::optional<int16_t> attr2007;                // attribute 2007 (opcode 0x12)
    std::optional<int32_t> deviceId;                // class 0x4011
    JobText mediaName;                              // attribute 2140
    std::optional<uint8_t> printMethod;             // attribute 2042
    std::optional<uint8_t> mediaFlag;               // attribute 2217
    std::optional<uint8_t> paperSource;             // attribute 2158
    std::optional<uint8_t> mediaCode1;              // attribute 2029
    int16_t mediaCode2 = 0;                         // attribute 2214
    std::optional<uint8_t> jobState;                // attribute 2343
    std::optional<uint8_t> attr2355;
    std::array<std::optional<uint8_t>, 6> class4006;  // entries 1, 2, 3, 7, 9, 4 in that order
    std::optional<uint8_t> class400B;
    std::optional<uint8_t> attr2015;
    std::optional<uint8_t> attr2303;
    // Trailer.
    std::optional<int32_t> attr275;
    std::optional<int32_t> attr2006;
};

// Entry numbers of the class 0x4006 packets, in the order they are sent.
inline constexpr std::array<uint8_t, 6> kClass4006Entries = {1, 2, 3, 7, 9, 4};

struct DecodedJob {
    std::vector<JobPacket> packets;
    size_t headerPackets = 0;
    size_t dataPackets = 0;
    size_t trailerPackets = 0;
    JobAttributes attributes;
    std::vector<uint8_t> commandStream;
};

// Decodes a whole packet file. On failure returns false and says why (with
// the offset of the offending packet).
bool decode_job_packet_file(const uint8_t* data, size_t size, DecodedJob& job, std::string& error);
bool decode_job_packet_file(const std::vector<uint8_t>& bytes, DecodedJob& job, std::string& error);
// Reads the whole of the file at `path` (a pipe too) into `bytes`; false with
// `error` set ("cannot open PATH", "cannot read PATH").
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Reads and decodes the packet file at `path`.
bool read_job_packet_file(const std::string& path, DecodedJob& job, std::string& error);

// The job's attributes and packet counts, one "name: value" line each.
void print_job_attributes(const DecodedJob& job, std::ostream& out);

}  // namespace zr
