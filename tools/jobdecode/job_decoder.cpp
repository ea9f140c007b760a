// Job decoder: packet splitting, sequence order and attribute decoding.
#include "job_decoder.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace zr {
namespace {

constexpr size_t kPacketHeaderSize = 20;
constexpr size_t kMaxDataPerPacket = 65534;

uint16_t be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(be16(p)) << 16) | be16(p + 2); }

std::string hex16(unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%04X", v);
    return buf;
}

// A bounds-checked reader over one payload.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool u8(uint8_t& v) {
        if (pos_ + 1 > n_) return false;
        v = p_[pos_++];
        return true;
    }
    bool u16(uint16_t& v) {
        if (pos_ + 2 > n_) return false;
        v = be16(p_ + pos_);
        pos_ += 2;
        return true;
    }
    bool u32(uint32_t& v) {
        if (pos_ + 4 > n_) return false;
        v = be32(p_ + pos_);
        pos_ += 4;
        return true;
    }
    bool bytes(void* out, size_t n) {
        if (n > n_ - pos_) return false;
        std::copy(p_ + pos_, p_ + pos_ + n, static_cast<uint8_t*>(out));
        pos_ += n;
        return true;
    }
    bool text(std::string& s, size_t n) {
        if (n > n_ - pos_) return false;
        s.assign(reinterpret_cast<const char*>(p_ + pos_), n);
        pos_ += n;
        return true;
    }
    bool expect(std::initializer_list<uint8_t> want) {
        for (uint8_t w : want) {
            uint8_t v;
            if (!u8(v) || v != w) return false;
        }
        return true;
    }
    bool done() const { return pos_ == n_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

bool read_text_with_char_set(Reader& r, JobText& t) {
    uint8_t n;
    return r.u16(t.charSet) && r.u8(n) && r.text(t.text, n);
}

bool read_low_byte(Reader& r, std::optional<uint8_t>& v) {
    uint8_t b;
    if (!r.u8(b)) return false;
    v = b;
    return true;
}

bool read_job_info(Reader& r, JobAttributes& a) {
    uint16_t count;
    if (!r.u16(count)) return false;
    // Sub-records in their fixed order; the job name is always there.
    static constexpr uint16_t kOrder[] = {0x00F0, 0x0130, 0x0004, 0x0118};
    int rank = -1;
    bool haveName = false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t type, length;
        if (!r.u16(type) || !r.u16(length)) return false;
        int typeRank = -1;
        for (int k = 0; k < 4; ++k)
            if (kOrder[k] == type) typeRank = k;
        if (typeRank <= rank) return false;
        rank = typeRank;
        std::vector<uint8_t> body(length);
        if (!r.bytes(body.data(), length)) return false;
        Reader s(body.data(), body.size());
        switch (type) {
        case 0x00F0:
            if (!read_low_byte(s, a.jobInfoValue)) return false;
            break;
        case 0x0130: {
            JobList list;
            if (!s.u8(list.type) || !s.u16(list.count)) return false;
            if (length != 3 + 10 * size_t(list.count)) return false;
            for (uint16_t e = 0; e < list.count; ++e) {
                JobListEntry entry;
                if (!s.u32(entry.a) || !s.u16(entry.b) || !s.u32(entry.c)) return false;
                list.entries.push_back(entry);
            }
            a.list = std::move(list);
            break;
        }
        case 0x0004:
            if (!read_text_with_char_set(s, a.jobName)) return false;
            haveName = true;
            break;
        case 0x0118: {
            std::array<uint8_t, 64> block;
            if (!s.bytes(block.data(), block.size())) return false;
            a.block = block;
            break;
        }
        }
        if (!s.done()) return false;
    }
    return haveName && r.done();
}

// Packets of the job header in their order: opcode, the attribute id (or the
// class, or the class 0x4006 entry) that tells it apart, and whether it is
// always sent.
enum class Kind { JobInfo, Attribute, Class4011, Class4006, Class400B, Plain };

struct Slot {
    uint16_t opcode;
    Kind kind;
    uint16_t id;  // attribute id, or class 0x4006 entry
    bool required;
};

constexpr Slot kHeaderSlots[] = {
    {0x6B, Kind::JobInfo, 0, true},
    {0x12, Kind::Attribute, 6, false},
    {0x12, Kind::Attribute, 9, false},
    {0x12, Kind::Attribute, 2007, false},
    {0x1D, Kind::Class4011, 0, false},
    {0x14, Kind::Plain, 0, true},
    {0x15, Kind::Attribute, 2007, true},
    {0x17, Kind::Plain, 0, true},
    {0x18, Kind::Attribute, 2140, true},
    {0x18, Kind::Attribute, 46, true},
    {0x18, Kind::Attribute, 2007, true},
    {0x18, Kind::Attribute, 2042, false},
    {0x18, Kind::Attribute, 2217, false},
    {0x18, Kind::Attribute, 2158, false},
    {0x18, Kind::Attribute, 2029, false},
    {0x18, Kind::Attribute, 2214, true},
    {0x18, Kind::Attribute, 2343, false},
    {0x18, Kind::Attribute, 2355, false},
    {0x1D, Kind::Class4006, 1, false},
    {0x1D, Kind::Class4006, 2, false},
    {0x1D, Kind::Class4006, 3, false},
    {0x1D, Kind::Class4006, 7, false},
    {0x1D, Kind::Class4006, 9, false},
    {0x1D, Kind::Class4006, 4, false},
    {0x1D, Kind::Class400B, 0, false},
    {0x18, Kind::Attribute, 2015, false},
    {0x18, Kind::Attribute, 2303, false},
};
constexpr int kSlotCount = int(std::size(kHeaderSlots));

// The header slot a packet belongs to, or -1.
int header_slot(uint16_t opcode, const uint8_t* payload, size_t length) {
    for (int i = 0; i < kSlotCount; ++i) {
        const Slot& s = kHeaderSlots[i];
        if (s.opcode != opcode) continue;
        switch (s.kind) {
        case Kind::JobInfo:
        case Kind::Plain:
            return i;
        case Kind::Attribute:
            if (length >= 2 && be16(payload) == s.id) return i;
            break;
        case Kind::Class4011:
            if (length >= 6 && be16(payload + 4) == 0x4011) return i;
            break;
        case Kind::Class400B:
            if (length >= 6 && be16(payload + 4) == 0x400B) return i;
            break;
        case Kind::Class4006:
            if (length >= 8 && be16(payload + 4) == 0x4006 && payload[7] == s.id) return i;
            break;
        }
    }
    return -1;
}

bool read_header_packet(int slot, Reader& r, JobAttributes& a) {
    const Slot& s = kHeaderSlots[slot];
    uint16_t id;
    switch (s.kind) {
    case Kind::JobInfo:
        return read_job_info(r, a);
    case Kind::Plain:
        return r.expect({0, 0, 0, 0}) && r.done();
    case Kind::Class4011: {
        uint32_t v;
        if (!r.expect({0, 0, 0, 0, 0x40, 0x11}) || !r.u32(v)) return false;
        a.deviceId = int32_t(v);
        return r.done();
    }
    case Kind::Class400B:
        return r.expect({0, 0, 0, 0, 0x40, 0x0B}) && read_low_byte(r, a.class400B) && r.done();
    case Kind::Class4006: {
        size_t index = 0;
        while (kClass4006Entries[index] != s.id) ++index;
        return r.expect({0, 0, 0, 0, 0x40, 0x06, 0x01, uint8_t(s.id)}) &&
               read_low_byte(r, a.class4006[index]) && r.done();
    }
    case Kind::Attribute:
        break;
    }
    if (!r.u16(id)) return false;
    bool ok = false;
    switch (id) {
    case 6:
        a.owner.emplace();
        ok = read_text_with_char_set(r, *a.owner);
        break;
    case 9: {
        uint8_t d[8];
        if (!r.bytes(d, 8) || d[3] != 0) return false;
        JobDate date;
        date.year = (unsigned(d[0]) << 4) | (d[1] >> 4);
        date.month = d[1] & 0x0F;
        date.day = d[2] >> 3;
        date.weekday = d[2] & 7;
        date.hour = d[4];
        date.minute = d[5];
        date.millisecond = be16(d + 6);
        a.date = date;
        ok = true;
        break;
    }
    case 2007:
        if (s.opcode == 0x12) {
            uint16_t v = 0;
            ok = r.u16(v);
            a.attr2007 = int16_t(v);
        } else {
            ok = r.expect({0x00, 0x01});
        }
        break;
    case 2140: ok = read_text_with_char_set(r, a.mediaName); break;
    case 46: ok = r.expect({0x7B, 0x00, 0x00}); break;
    case 2042: ok = read_low_byte(r, a.printMethod); break;
    case 2217: ok = read_low_byte(r, a.mediaFlag); break;
    case 2158: ok = r.expect({0x01}) && read_low_byte(r, a.paperSource) && r.expect({0x00, 0x00}); break;
    case 2029:
        ok = read_low_byte(r, a.mediaCode1) &&
             r.expect({0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x01});
        break;
    case 2214: {
        uint16_t v = 0;
        ok = r.expect({0x01}) && r.u16(v);
        a.mediaCode2 = int16_t(v);
        break;
    }
    case 2343: ok = read_low_byte(r, a.jobState); break;
    case 2355: ok = read_low_byte(r, a.attr2355); break;
    case 2015: ok = read_low_byte(r, a.attr2015); break;
    case 2303: ok = read_low_byte(r, a.attr2303); break;
    }
    return ok && r.done();
}

std::string at(const JobPacket& p) {
    std::ostringstream s;
    s << "packet at offset " << p.offset << " (opcode " << hex16(p.opcode) << ")";
    return s.str();
}

// A stream of a large job is gigabytes: its memory is best mapped in huge
// pages, a few thousand first touches in place of hundreds of thousands.
void ask_for_huge_pages(void* data, size_t size) {
    constexpr uintptr_t kHuge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool split_packets(const uint8_t* data, size_t size, std::vector<JobPacket>& packets, std::string& error) {
    static constexpr uint8_t kZeros[10] = {};
    size_t pos = 0;
    while (pos < size) {
        std::ostringstream where;
        where << "packet at offset " << pos;
        if (size - pos < kPacketHeaderSize) {
            error = where.str() + ": truncated packet header";
            return false;
        }
        const uint8_t* h = data + pos;
        if (h[0] != 0xCD || h[1] != 0xCA || h[2] != 0x10) {
            error = where.str() + ": bad packet signature";
            return false;
        }
        if (h[3] != 0x00 && h[3] != 0x02) {
            error = where.str() + ": bad more-data mark";
            return false;
        }
        if (h[6] != 0x00 || h[7] != 0x01 || !std::equal(h + 10, h + 20, kZeros)) {
            error = where.str() + ": bad fixed packet header bytes";
            return false;
        }
        JobPacket p;
        p.offset = pos;
        p.mark = h[3];
        p.opcode = be16(h + 4);
        p.payloadLength = be16(h + 8);
        p.payloadOffset = pos + kPacketHeaderSize;
        if (p.payloadLength > size - p.payloadOffset) {
            error = where.str() + ": payload runs past the end of the file";
            return false;
        }
        packets.push_back(p);
        pos = p.payloadOffset + p.payloadLength;
    }
    return true;
}

}  // namespace

bool decode_job_packet_file(const uint8_t* data, size_t size, DecodedJob& job, std::string& error) {
    job = DecodedJob{};
    error.clear();
    if (!split_packets(data, size, job.packets, error)) return false;
    const auto& packets = job.packets;
    size_t i = 0;
    auto payload = [&](const JobPacket& p) { return Reader(data + p.payloadOffset, p.payloadLength); };

    // Job header: the packets in their fixed order, none repeated, none of
    // the always-sent ones missing.
    int next = 0;
    for (; i < packets.size() && packets[i].opcode != 0x1A && packets[i].opcode != 0x19; ++i) {
        const JobPacket& p = packets[i];
        if (p.mark != 0) {
            error = at(p) + ": more-data mark outside the data";
            return false;
        }
        int slot = header_slot(p.opcode, data + p.payloadOffset, p.payloadLength);
        if (slot < 0) {
            error = at(p) + ": not a packet of the job header";
            return false;
        }
        if (slot < next) {
            error = at(p) + ": out of order or repeated in the job header";
            return false;
        }
        for (int k = next; k < slot; ++k) {
            if (kHeaderSlots[k].required) {
                error = at(p) + ": a required packet of the job header is missing before it";
                return false;
            }
        }
        Reader r = payload(p);
        if (!read_header_packet(slot, r, job.attributes)) {
            error = at(p) + ": bad payload";
            return false;
        }
        next = slot + 1;
    }
    for (int k = next; k < kSlotCount; ++k) {
        if (kHeaderSlots[k].required) {
            error = "the job header is incomplete";
            return false;
        }
    }
    job.headerPackets = i;

    // Data: every packet but the last carries the more-data mark.
    size_t dataBytes = 0;
    size_t firstData = i;
    for (; i < packets.size() && packets[i].opcode == 0x1A; ++i) {
        const JobPacket& p = packets[i];
        if (p.payloadLength < 1 || data[p.payloadOffset] != 0x01 || size_t(p.payloadLength) - 1 > kMaxDataPerPacket) {
            error = at(p) + ": bad data packet payload";
            return false;
        }
        bool last = i + 1 == packets.size() || packets[i + 1].opcode != 0x1A;
        if (p.mark != (last ? 0x00 : 0x02)) {
            error = at(p) + (last ? ": last data packet carries the more-data mark"
                                  : ": data packet without the more-data mark before more data");
            return false;
        }
        dataBytes += p.payloadLength - 1u;
    }
    job.dataPackets = i - firstData;
    job.commandStream.reserve(dataBytes);
    ask_for_huge_pages(job.commandStream.data(), dataBytes);
    for (size_t k = firstData; k < i; ++k) {
        const uint8_t* d = data + packets[k].payloadOffset + 1;
        job.commandStream.insert(job.commandStream.end(), d, d + packets[k].payloadLength - 1);
    }

    // Trailer: 0x19, 0x16, attribute 275 and 2006 when sent, 0x13 with 00,
    // and nothing after it.
    size_t firstTrailer = i;
    auto expectPlain = [&](uint16_t opcode, std::initializer_list<uint8_t> body) {
        if (i >= packets.size()) {
            error = "the job trailer is incomplete";
            return false;
        }
        const JobPacket& p = packets[i];
        Reader r = payload(p);
        if (p.opcode != opcode || p.mark != 0 || !r.expect(body) || !r.done()) {
            error = at(p) + ": expected the trailer packet " + hex16(opcode);
            return false;
        }
        ++i;
        return true;
    };
    if (!expectPlain(0x19, {}) || !expectPlain(0x16, {})) return false;
    for (uint16_t id : {uint16_t(275), uint16_t(2006)}) {
        if (i < packets.size() && packets[i].opcode == 0x12 && packets[i].payloadLength >= 2 &&
            be16(data + packets[i].payloadOffset) == id) {
            Reader r = payload(packets[i]);
            uint16_t got;
            uint32_t v;
            if (packets[i].mark != 0 || !r.u16(got) || !r.u32(v) || !r.done()) {
                error = at(packets[i]) + ": bad trailer attribute";
                return false;
            }
            (id == 275 ? job.attributes.attr275 : job.attributes.attr2006) = int32_t(v);
            ++i;
        }
    }
    if (!expectPlain(0x13, {0x00})) return false;
    if (i != packets.size()) {
        error = at(packets[i]) + ": packets after the job trailer";
        return false;
    }
    job.trailerPackets = i - firstTrailer;
    return true;
}

bool decode_job_packet_file(const std::vector<uint8_t>& bytes, DecodedJob& job, std::string& error) {
    return decode_job_packet_file(bytes.data(), bytes.size(), job, error);
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    bytes.clear();
    std::ifstream in(path, std::ios::binary);
    struct stat st {};
    if (!in || stat(path.c_str(), &st) != 0) {
        error = "cannot open " + path;
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + path + " (it is a folder)";
        return false;
    }
    try {
        // A file takes its memory once; a pipe's bytes grow as they come.
        if (S_ISREG(st.st_mode)) bytes.reserve(size_t(st.st_size));
        std::vector<char> piece(size_t(1) << 20);
        while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
            bytes.insert(bytes.end(), piece.data(), piece.data() + in.gcount());
    } catch (const std::bad_alloc&) {
        error = "cannot read " + path + " (not enough memory)";
        return false;
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool read_job_packet_file(const std::string& path, DecodedJob& job, std::string& error) {
    std::vector<uint8_t> bytes;
    return read_whole_file(path, bytes, error) && decode_job_packet_file(bytes, job, error);
}

namespace {

std::string quoted(const std::string& s) {
    std::ostringstream o;
    o << '"';
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') o << '\\' << c;
        else if (c >= 0x20 && c < 0x7F) o << c;
        else o << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned(c) << std::dec;
    }
    o << '"';
    return o.str();
}

template <typename T>
void optional_line(std::ostream& out, const char* name, const std::optional<T>& v) {
    if (v) out << name << ": " << int64_t(*v) << '\n';
}

}  // namespace

void print_job_attributes(const DecodedJob& job, std::ostream& out) {
    const JobAttributes& a = job.attributes;
    out << "packets: " << job.packets.size() << " (header " << job.headerPackets << ", data "
        << job.dataPackets << ", trailer " << job.trailerPackets << ")\n";
    out << "command stream: " << job.commandStream.size() << " bytes\n";
    if (a.deviceId) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08X", unsigned(*a.deviceId));
        out << "device identifier: " << buf << '\n';
    }
    optional_line(out, "job-info value", a.jobInfoValue);
    if (a.list) {
        out << "list: type " << unsigned(a.list->type) << ", " << a.list->count << " entries";
        for (const auto& e : a.list->entries) out << " {" << e.a << ", " << e.b << ", " << e.c << "}";
        out << '\n';
    }
    out << "job name: " << quoted(a.jobName.text) << " (character set " << int16_t(a.jobName.charSet) << ")\n";
    if (a.block) {
        out << "identifier block:";
        for (size_t k = 0; k < a.block->size(); ++k) {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", (*a.block)[k]);
            out << (k % 16 == 0 ? " " : "") << buf;
        }
        out << '\n';
    }
    if (a.owner) out << "owner: " << quoted(a.owner->text) << " (character set " << int16_t(a.owner->charSet) << ")\n";
    if (a.date) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u (weekday %u)", a.date->year,
                      a.date->month, a.date->day, a.date->hour, a.date->minute, a.date->millisecond / 1000,
                      a.date->millisecond % 1000, a.date->weekday);
        out << "date: " << buf << '\n';
    }
    optional_line(out, "attribute 2007", a.attr2007);
    out << "media name: " << quoted(a.mediaName.text) << " (character set " << int16_t(a.mediaName.charSet) << ")\n";
    optional_line(out, "print method (2042)", a.printMethod);
    optional_line(out, "media flag (2217)", a.mediaFlag);
    optional_line(out, "paper source (2158)", a.paperSource);
    optional_line(out, "media code 1 (2029)", a.mediaCode1);
    out << "media code 2 (2214): " << a.mediaCode2 << '\n';
    optional_line(out, "job state (2343)", a.jobState);
    optional_line(out, "attribute 2355", a.attr2355);
    for (size_t k = 0; k < a.class4006.size(); ++k) {
        if (a.class4006[k])
            out << "class 0x4006 entry " << unsigned(kClass4006Entries[k]) << ": " << unsigned(*a.class4006[k]) << '\n';
    }
    optional_line(out, "class 0x400B", a.class400B);
    optional_line(out, "attribute 2015", a.attr2015);
    optional_line(out, "attribute 2303", a.attr2303);
    optional_line(out, "trailer attribute 275", a.attr275);
    optional_line(out, "trailer attribute 2006", a.attr2006);
}

}  // namespace zr
