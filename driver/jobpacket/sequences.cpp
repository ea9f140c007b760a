// The packet sequences of the job and basic headers and trailers.
#include "packet_builder.h"

namespace qmtx {
namespace {

Packet attribute(Sequence& seq, uint16_t opcode, uint16_t id) {
    Packet p = seq.begin(opcode);
    p.be16(id);
    return p;
}

void low_byte_attribute(Sequence& seq, uint16_t opcode, uint16_t id, int16_t value) {
    Packet p = attribute(seq, opcode, id);
    p.u8(uint8_t(value));
    seq.end(p);
}

// Character-set code, length byte, the text without its NUL.
void text_with_char_set(Packet& p, int16_t charSet, const char* text, uint32_t width) {
    uint32_t n = text_length(text, width);
    p.be16(uint16_t(charSet));
    p.u8(uint8_t(n));
    p.bytes(text, n);
}

void fixed_packet(Sequence& seq, uint16_t opcode, uint32_t body) {
    Packet p = seq.begin(opcode);
    p.be32(body);
    seq.end(p);
}

void empty_packet(Sequence& seq, uint16_t opcode) {
    Packet p = seq.begin(opcode);
    seq.end(p);
}

// A trailer opens with two empty packets and closes with its end packet.
void trailer_start(Sequence& seq) {
    empty_packet(seq, kOpTrailer19);
    empty_packet(seq, kOpTrailer16);
}

int32_t trailer_end(Sequence& seq) {
    Packet end = seq.begin(kOpTrailerEnd);
    end.u8(0x00);
    seq.end(end);
    return QMTXLIB_OK;
}

void class4006(Sequence& seq, uint8_t entry, int16_t value) {
    if (value == -1) return;
    Packet p = seq.begin(kOpClass);
    p.be32(0);
    p.be16(0x4006);
    p.u8(0x01);
    p.u8(entry);
    p.u8(uint8_t(value));
    seq.end(p);
}

void date_attribute(Sequence& seq, const uint8_t date[8]) {
    Packet p = attribute(seq, kOpAttribute12, 9);
    p.bytes(date, 8);
    seq.end(p);
}

void paper_source(Sequence& seq, int16_t value) {
    Packet p = attribute(seq, kOpAttribute18, 2158);
    p.u8(0x01);
    p.u8(uint8_t(value));
    p.u8(0x00);
    p.u8(0x00);
    seq.end(p);
}

void media_code1(Sequence& seq, int16_t value) {
    static const uint8_t tail[12] = {0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    Packet p = attribute(seq, kOpAttribute18, 2029);
    p.u8(uint8_t(value));
    p.bytes(tail, sizeof tail);
    seq.end(p);
}

void media_code2(Sequence& seq, int16_t value) {
    Packet p = attribute(seq, kOpAttribute18, 2214);
    p.u8(0x01);
    p.be16(uint16_t(value));
    seq.end(p);
}

void attribute46(Sequence& seq) {
    Packet p = attribute(seq, kOpAttribute18, 46);
    p.u8(0x7B);
    p.u8(0x00);
    p.u8(0x00);
    seq.end(p);
}

void attribute2007_marker(Sequence& seq, uint16_t opcode) {
    Packet p = attribute(seq, opcode, 2007);
    p.u8(0x00);
    p.u8(0x01);
    seq.end(p);
}

void job_info_block(const QMTXLib_Attr& a, Sequence& seq) {
    uint16_t count = 1;
    if (a.job_info_value != -1) ++count;
    if (a.list_type != -1) ++count;
    if (a.block_flag == 1) ++count;
    Packet p = seq.begin(kOpJobInfo);
    p.be16(count);
    if (a.job_info_value != -1) {
        p.be16(0x00F0);
        p.be16(1);
        p.u8(uint8_t(a.job_info_value));
    }
    if (a.list_type != -1) {
        p.be16(0x0130);
        p.be16(uint16_t(3 + 10 * a.list_count));
        p.u8(uint8_t(a.list_type));
        p.be16(a.list_count);
        for (uint32_t i = 0; i < a.list_count; ++i) {
            p.be32(a.list_value_a);
            p.be16(a.list_value_b);
            p.be32(a.list_value_c);
        }
    }
    uint32_t nameLength = text_length(a.job_name, sizeof a.job_name);
    p.be16(0x0004);
    p.be16(uint16_t(nameLength + 3));
    text_with_char_set(p, a.char_set, a.job_name, sizeof a.job_name);
    if (a.block_flag == 1) {
        p.be16(0x0118);
        p.be16(sizeof a.block);
        p.bytes(a.block, sizeof a.block);
    }
    seq.end(p);
}

}  // namespace

int32_t build_job_header(const QMTXLib_Attr& a, Sequence& seq) {
    // The date first, so that a failed conversion appends nothing.
    uint8_t date[8] = {};
    if (a.date_kind != QMTXLIB_DATE_NONE) {
        int32_t rc = encode_date(a.date_kind, a.year, a.month, a.day, a.hour, a.minute, a.second, date);
        if (rc != QMTXLIB_OK) return rc;
    }
    job_info_block(a, seq);
    if (text_length(a.owner, sizeof a.owner) > 0) {
        Packet p = attribute(seq, kOpAttribute12, 6);
        text_with_char_set(p, a.char_set, a.owner, sizeof a.owner);
        seq.end(p);
    }
    if (a.date_kind != QMTXLIB_DATE_NONE) date_attribute(seq, date);
    if (a.attr_2007 != 0) {
        Packet p = attribute(seq, kOpAttribute12, 2007);
        p.be16(uint16_t(a.attr_2007));
        seq.end(p);
    }
    if (a.device_id != -1) {
        Packet p = seq.begin(kOpClass);
        p.be32(0);
        p.be16(0x4011);
        p.be32(uint32_t(a.device_id));
        seq.end(p);
    }
    fixed_packet(seq, kOpHeader14, 0);
    attribute2007_marker(seq, kOpAttribute15);
    fixed_packet(seq, kOpHeader17, 0);
    {
        Packet p = attribute(seq, kOpAttribute18, 2140);
        text_with_char_set(p, 3, a.media_name, sizeof a.media_name);
        seq.end(p);
    }
    attribute46(seq);
    attribute2007_marker(seq, kOpAttribute18);
    if (a.print_method != -1) low_byte_attribute(seq, kOpAttribute18, 2042, a.print_method);
    if (a.media_flag != -1) low_byte_attribute(seq, kOpAttribute18, 2217, a.media_flag);
    if (a.paper_source != -1) paper_source(seq, a.paper_source);
    if (a.media_code1 != -1) media_code1(seq, a.media_code1);
    media_code2(seq, a.media_code2);
    if (a.job_state != -1) low_byte_attribute(seq, kOpAttribute18, 2343, a.job_state);
    if (a.attr_2355 != -1) low_byte_attribute(seq, kOpAttribute18, 2355, a.attr_2355);
    class4006(seq, 1, a.class4006_1);
    class4006(seq, 2, a.class4006_2);
    class4006(seq, 3, a.class4006_3);
    class4006(seq, 7, a.class4006_7);
    class4006(seq, 9, a.class4006_9);
    class4006(seq, 4, a.class4006_4);
    if (a.class400b != -1) {
        Packet p = seq.begin(kOpClass);
        p.be32(0);
        p.be16(0x400B);
        p.u8(uint8_t(a.class400b));
        seq.end(p);
    }
    if (a.attr_2015 != -1) low_byte_attribute(seq, kOpAttribute18, 2015, a.attr_2015);
    if (a.attr_2303 != -1) low_byte_attribute(seq, kOpAttribute18, 2303, a.attr_2303);
    return QMTXLIB_OK;
}

int32_t build_job_trailer(const QMTXLib_Attr& a, Sequence& seq) {
    trailer_start(seq);
    if (a.job_kind == 2) {
        Packet p = attribute(seq, kOpAttribute12, 275);
        p.be32(uint32_t(a.attr_275));
        seq.end(p);
    }
    if (a.attr_2006 != 0) {
        Packet p = attribute(seq, kOpAttribute12, 2006);
        p.be32(uint32_t(a.attr_2006));
        seq.end(p);
    }
    return trailer_end(seq);
}

int32_t build_basic_header(const QMTXLib_BasicAttr& a, Sequence& seq) {
    uint8_t date[8] = {};
    if (a.date_kind != QMTXLIB_DATE_NONE) {
        int32_t rc = encode_date(a.date_kind, a.year, a.month, a.day, a.hour, a.minute, a.second, date);
        if (rc != QMTXLIB_OK) return rc;
    }
    {
        static const uint8_t start[13] = {0x00, 0x01, 0x11, 0x71, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
        Packet p = seq.begin(kOpBasicStart);
        p.bytes(start, sizeof start);
        seq.end(p);
    }
    {
        Packet p = attribute(seq, kOpAttribute12, 4);
        text_with_char_set(p, a.char_set, a.first_name, sizeof a.first_name);
        seq.end(p);
    }
    {
        Packet p = attribute(seq, kOpAttribute12, 6);
        text_with_char_set(p, a.char_set, a.second_name, sizeof a.second_name);
        seq.end(p);
    }
    {
        uint32_t n = text_length(a.third_name, sizeof a.third_name);
        Packet p = attribute(seq, kOpAttribute12, 8);
        p.u8(uint8_t(n));
        p.bytes(a.third_name, n);
        seq.end(p);
    }
    if (a.date_kind != QMTXLIB_DATE_NONE) date_attribute(seq, date);
    if (a.job_kind == 1) {
        Packet p = attribute(seq, kOpAttribute12, 2004);
        p.be16(uint16_t(a.attr_2004));
        seq.end(p);
    }
    fixed_packet(seq, kOpHeader14, 0x00011559);
    fixed_packet(seq, kOpHeader17, 0x00011941);
    {
        Packet p = attribute(seq, kOpAttribute18, 2140);
        text_with_char_set(p, 3, a.fourth_name, sizeof a.fourth_name);
        seq.end(p);
    }
    attribute46(seq);
    if (a.paper_source != -1) paper_source(seq, a.paper_source);
    if (a.media_code1 != -1) media_code1(seq, a.media_code1);
    media_code2(seq, a.media_code2);
    if (a.print_method != -1) low_byte_attribute(seq, kOpAttribute18, 2042, a.print_method);
    if (a.attr_2217 != -1) low_byte_attribute(seq, kOpAttribute18, 2217, a.attr_2217);
    if (a.attr_2218 != -1) low_byte_attribute(seq, kOpAttribute18, 2218, a.attr_2218);
    if (a.attr_2218 == 6) {
        Packet p = attribute(seq, kOpAttribute18, 2219);
        p.be32(uint32_t(a.attr_2219));
        seq.end(p);
    }
    class4006(seq, 1, a.class4006_1);
    class4006(seq, 2, a.class4006_2);
    class4006(seq, 3, a.class4006_3);
    class4006(seq, 13, a.class4006_13);
    class4006(seq, 6, a.class4006_6);
    class4006(seq, 7, a.class4006_7);
    class4006(seq, 9, a.class4006_9);
    class4006(seq, 4, a.class4006_4);
    if (a.attr_2015 != -1) low_byte_attribute(seq, kOpAttribute18, 2015, a.attr_2015);
    if (a.attr_2303 != -1) low_byte_attribute(seq, kOpAttribute18, 2303, a.attr_2303);
    return QMTXLIB_OK;
}

int32_t build_basic_trailer(const QMTXLib_BasicAttr& a, Sequence& seq) {
    trailer_start(seq);
    if (a.job_kind == 2) {
        Packet p = attribute(seq, kOpAttribute12, 2004);
        p.be16(uint16_t(a.attr_2004));
        seq.end(p);
    }
    return trailer_end(seq);
}

}  // namespace qmtx
