// Internal: packet encoding and the two-call appending of packet sequences.
#pragma once
#include <cstdint>
#include <cstring>

#include "qmtxlib.h"

namespace qmtx {

constexpr uint32_t kScratchSize = 256;

// Opcodes of the envelope.
enum Opcode : uint16_t {
    kOpBasicStart = 0x11,
    kOpAttribute12 = 0x12,
    kOpTrailerEnd = 0x13,
    kOpHeader14 = 0x14,
    kOpAttribute15 = 0x15,
    kOpTrailer16 = 0x16,
    kOpHeader17 = 0x17,
    kOpAttribute18 = 0x18,
    kOpTrailer19 = 0x19,
    kOpData = 0x1A,
    kOpClass = 0x1D,
    kOpJobInfo = 0x6B,
};

// Writes the 20-byte packet header at `p`.
inline void put_packet_header(uint8_t* p, uint16_t opcode, uint16_t payloadLength, bool moreData) {
    p[0] = 0xCD;
    p[1] = 0xCA;
    p[2] = 0x10;
    p[3] = moreData ? 0x02 : 0x00;
    p[4] = uint8_t(opcode >> 8);
    p[5] = uint8_t(opcode);
    p[6] = 0x00;
    p[7] = 0x01;
    p[8] = uint8_t(payloadLength >> 8);
    p[9] = uint8_t(payloadLength);
    std::memset(p + 10, 0, 10);
}

// One packet built in the scratch buffer; the payload length is filled in by
// the sequence when the packet is appended. Writes past the scratch buffer
// are dropped and flag the packet as overflowing.
class Packet {
public:
    Packet(uint8_t* scratch, uint16_t opcode) : buf_(scratch), opcode_(opcode) {}
    void u8(uint8_t v) {
        if (len_ < kScratchSize) buf_[len_++] = v;
        else overflow_ = true;
    }
    void be16(uint16_t v) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
    void be32(uint32_t v) { be16(uint16_t(v >> 16)); be16(uint16_t(v)); }
    void bytes(const void* src, uint32_t n) {
        auto s = static_cast<const uint8_t*>(src);
        for (uint32_t i = 0; i < n; ++i) u8(s[i]);
    }
    uint8_t* data() { return buf_; }
    uint16_t opcode() const { return opcode_; }
    uint32_t length() const { return len_; }
    bool overflow() const { return overflow_; }

private:
    uint8_t* buf_;
    uint16_t opcode_;
    uint32_t len_ = QMTXLIB_PACKET_HEADER_SIZE;
    bool overflow_ = false;
};

// A packet sequence appended under the two-call rule: a packet is copied to
// the caller's buffer only when it fits whole and every packet before it was
// copied; the running total counts every packet.
class Sequence {
public:
    Sequence(uint8_t* scratch, uint8_t* out, uint32_t capacity)
        : scratch_(scratch), out_(out), capacity_(out ? capacity : 0) {}

    Packet begin(uint16_t opcode) { return Packet(scratch_, opcode); }
    void end(Packet& p) {
        if (p.overflow()) overflow_ = true;
        uint32_t n = p.length();
        put_packet_header(p.data(), p.opcode(), uint16_t(n - QMTXLIB_PACKET_HEADER_SIZE), false);
        if (!truncated_ && out_ && uint64_t(total_) + n <= capacity_) {
            std::memcpy(out_ + total_, p.data(), n);
        } else {
            truncated_ = true;
        }
        total_ += n;
    }
    uint32_t total() const { return total_; }
    bool complete() const { return !truncated_; }
    bool overflow() const { return overflow_; }

private:
    uint8_t* scratch_;
    uint8_t* out_;
    uint32_t capacity_;
    uint32_t total_ = 0;
    bool truncated_ = false;
    bool overflow_ = false;
};

// Length of a NUL-terminated text field of `width` bytes.
inline uint32_t text_length(const char* field, uint32_t width) {
    uint32_t n = 0;
    while (n < width && field[n] != '\0') ++n;
    return n;
}

// The 8-byte date of the envelope, from the record's date kind and fields.
// Returns QMTXLIB_OK or QMTXLIB_BAD_YEAR when the time conversion fails.
int32_t encode_date(int16_t kind, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                   uint16_t minute, uint16_t second, uint8_t out[8]);

// Validation of the date fields for date kinds 2 and 3 and of the date kind.
int32_t validate_date(int16_t kind, uint16_t year, uint16_t month, uint16_t day, uint16_t hour,
                     uint16_t minute, uint16_t second);

int32_t validate_job_record(const QMTXLib_Attr& a);
int32_t validate_basic_record(const QMTXLib_BasicAttr& a);
void set_job_defaults(QMTXLib_Attr& a);
void set_basic_defaults(QMTXLib_BasicAttr& a);

// Sequences; each returns QMTXLIB_OK or the code that stopped it.
int32_t build_job_header(const QMTXLib_Attr& a, Sequence& seq);
int32_t build_job_trailer(const QMTXLib_Attr& a, Sequence& seq);
int32_t build_basic_header(const QMTXLib_BasicAttr& a, Sequence& seq);
int32_t build_basic_trailer(const QMTXLib_BasicAttr& a, Sequence& seq);

}  // namespace qmtx
