// Fuzz target: the job packet library's operations in any order, with
// arguments taken from the input. Checks the two-call protocol, the data
// packets, and that every header and trailer the library builds decodes back
// to the record it came from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "job_decoder.h"
#include "qmtxlib.h"

namespace {

#define CHECK(cond) \
    do {            \
        if (!(cond)) std::abort(); \
    } while (0)

int64_t fixed_clock() { return 1797183045; }

using Bytes = std::vector<uint8_t>;

uint32_t text_length(const char* s, size_t width) {
    uint32_t n = 0;
    while (n < width && s[n]) ++n;
    return n;
}

// Two-call protocol on a buffer of exactly `capacity` bytes: the result, the
// reported total and the prefix of whole packets.
template <typename Call>
void two_call(Call call, uint32_t capacity, bool nullBuffer, bool nullLength, Bytes* whole) {
    Bytes buf(capacity);
    uint8_t* p = nullBuffer || capacity == 0 ? nullptr : buf.data();
    if (nullLength) {
        int32_t rc = call(p, nullptr);
        CHECK(rc != QMTXLIB_OK && rc != QMTXLIB_SIZE);
        return;
    }
    uint32_t length = capacity;
    int32_t rc = call(p, &length);
    if (rc != QMTXLIB_OK && rc != QMTXLIB_SIZE) {
        CHECK(length == capacity);
        return;
    }
    CHECK(p != nullptr || capacity == 0);
    uint32_t total = length;
    CHECK(rc == (capacity >= total && p ? QMTXLIB_OK : QMTXLIB_SIZE));
    // The same call with a buffer of the total answers 0 and the same bytes.
    Bytes full(total);
    uint32_t again = total;
    CHECK(call(full.data(), &again) == QMTXLIB_OK && again == total);
    // What the short call wrote is a prefix of whole packets of it.
    size_t prefix = 0;
    for (size_t pos = 0; pos + 20 <= total;) {
        size_t n = 20 + ((size_t(full[pos + 8]) << 8) | full[pos + 9]);
        if (pos + n > capacity) break;
        pos += n;
        prefix = pos;
    }
    if (p) CHECK(std::memcmp(buf.data(), full.data(), prefix) == 0);
    if (whole) *whole = full;
}

void check_decodes(const QMTXLib_Attr& a, const Bytes& header, const Bytes& data, const Bytes& trailer) {
    Bytes file = header;
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), trailer.begin(), trailer.end());
    zr::DecodedJob job;
    std::string error;
    CHECK(zr::decodeJobPacketFile(file, job, error));
    const zr::JobAttributes& d = job.attributes;
    CHECK(d.deviceId.has_value() == (a.device_id != -1));
    if (d.deviceId) CHECK(*d.deviceId == a.device_id);
    CHECK(d.jobInfoValue.has_value() == (a.job_info_value != -1));
    if (d.jobInfoValue) CHECK(*d.jobInfoValue == uint8_t(a.job_info_value));
    CHECK(d.list.has_value() == (a.list_type != -1));
    if (d.list) {
        CHECK(d.list->type == uint8_t(a.list_type) && d.list->count == a.list_count);
        for (const auto& e : d.list->entries)
            CHECK(e.a == a.list_value_a && e.b == a.list_value_b && e.c == a.list_value_c);
    }
    CHECK(d.jobName.charSet == uint16_t(a.char_set));
    CHECK(d.jobName.text == std::string(a.job_name, text_length(a.job_name, 40)));
    CHECK(d.block.has_value() == (a.block_flag == 1));
    if (d.block) CHECK(std::memcmp(d.block->data(), a.block, 64) == 0);
    uint32_t ownerLength = text_length(a.owner, 40);
    CHECK(d.owner.has_value() == (ownerLength > 0));
    if (d.owner) CHECK(d.owner->text == std::string(a.owner, ownerLength) && d.owner->charSet == uint16_t(a.char_set));
    CHECK(d.date.has_value() == (a.date_kind != -1));
    if (d.date && a.date_kind == 1)
        CHECK(d.date->year == 2026 && d.date->month == 12 && d.date->day == 13 && d.date->weekday == 7);
    CHECK(d.attr2007.has_value() == (a.attr_2007 != 0));
    if (d.attr2007) CHECK(*d.attr2007 == a.attr_2007);
    CHECK(d.mediaName.charSet == 3 && d.mediaName.text == std::string(a.media_name, text_length(a.media_name, 40)));
    auto low_byte = [](const std::optional<uint8_t>& got, int16_t field) {
        CHECK(got.has_value() == (field != -1));
        if (got) CHECK(*got == uint8_t(field));
    };
    low_byte(d.printMethod, a.print_method);
    low_byte(d.mediaFlag, a.media_flag);
    low_byte(d.paperSource, a.paper_source);
    low_byte(d.mediaCode1, a.media_code1);
    CHECK(d.mediaCode2 == a.media_code2);
    low_byte(d.jobState, a.job_state);
    low_byte(d.attr2355, a.attr_2355);
    const int16_t classes[6] = {a.class4006_1, a.class4006_2, a.class4006_3, a.class4006_7, a.class4006_9, a.class4006_4};
    for (int i = 0; i < 6; ++i) low_byte(d.class4006[size_t(i)], classes[i]);
    low_byte(d.class400B, a.class400b);
    low_byte(d.attr2015, a.attr_2015);
    low_byte(d.attr2303, a.attr_2303);
    CHECK(d.attr275.has_value() == (a.job_kind == 2));
    if (d.attr275) CHECK(*d.attr275 == a.attr_275);
    CHECK(d.attr2006.has_value() == (a.attr_2006 != 0));
    if (d.attr2006) CHECK(*d.attr2006 == a.attr_2006);
}

// Data packets of `data` as the builder makes them, with packets of at most
// `capacity` bytes.
Bytes data_packets(const Bytes& data, uint32_t capacity) {
    static Bytes packet(QMTXLIB_DATA_PACKET_SIZE);
    Bytes out;
    const uint8_t* cursor = data.data();
    uint32_t remaining = uint32_t(data.size());
    while (remaining) {
        uint32_t length = capacity;
        int32_t rc = QMTXLib_GetData(&cursor, &remaining, packet.data(), &length, 1);
        CHECK(rc == QMTXLIB_OK || rc == QMTXLIB_MORE_DATA);
        out.insert(out.end(), packet.begin(), packet.begin() + length);
    }
    return out;
}

// Buffers reused by every run: a caller's buffer of `n` bytes is the end of
// one, so that a write past it still runs off the allocation.
uint8_t* tail_of(Bytes& buffer, size_t n) { return buffer.data() + (buffer.size() - n); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    FuzzedDataProvider in(input, size);
    QMTXLib_SetClock(fixed_clock);
    QMTXLib_Close();
    QMTXLib_BasicClose();
    QMTXLib_Attr job;
    QMTXLib_BasicAttr basic;
    std::memset(&job, 0, sizeof job);
    std::memset(&basic, 0, sizeof basic);
    bool jobOpen = false;

    for (int steps = 0; steps < 64 && in.remaining_bytes() > 0; ++steps) {
        switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0:
            if (in.ConsumeBool()) {
                int32_t rc = QMTXLib_Open(&job);
                if (rc == QMTXLIB_OK) jobOpen = true;
            } else {
                CHECK(QMTXLib_Open(nullptr) != QMTXLIB_OK);
            }
            break;
        case 1:
            QMTXLib_Close();
            jobOpen = false;
            break;
        case 2:
            QMTXLib_BasicOpen(in.ConsumeBool() ? &basic : nullptr);
            break;
        case 3:
            QMTXLib_BasicClose();
            break;
        case 4: {  // overwrite bytes of the job record
            size_t at = in.ConsumeIntegralInRange<size_t>(0, sizeof job - 1);
            Bytes b = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 8));
            if (!b.empty()) std::memcpy(reinterpret_cast<uint8_t*>(&job) + at, b.data(), std::min(b.size(), sizeof job - at));
            break;
        }
        case 5: {  // overwrite bytes of the basic record
            size_t at = in.ConsumeIntegralInRange<size_t>(0, sizeof basic - 1);
            Bytes b = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(1, 8));
            if (!b.empty()) std::memcpy(reinterpret_cast<uint8_t*>(&basic) + at, b.data(), std::min(b.size(), sizeof basic - at));
            break;
        }
        case 6:
        case 7:
        case 8:
        case 9: {  // a header or trailer of either session
            int which = steps % 4;
            uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 700);
            bool nullBuffer = in.ConsumeBool() && in.ConsumeBool();
            bool nullLength = in.ConsumeBool() && in.ConsumeBool();
            bool nullRecord = in.ConsumeBool() && in.ConsumeBool();
            const QMTXLib_Attr* j = nullRecord ? nullptr : &job;
            const QMTXLib_BasicAttr* b = nullRecord ? nullptr : &basic;
            auto call = [&](uint8_t* p, uint32_t* n) {
                switch (which) {
                case 0: return QMTXLib_CreateHeader(j, p, n);
                case 1: return QMTXLib_CreateTrailer(j, p, n);
                case 2: return QMTXLib_BasicCreateHeader(b, p, n);
                default: return QMTXLib_BasicCreateTrailer(b, p, n);
                }
            };
            two_call(call, capacity, nullBuffer, nullLength, nullptr);
            break;
        }
        case 10: {  // one data call with arbitrary arguments
            static Bytes source_buffer(70300), packetBuffer(70000);
            Bytes data = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300));
            uint32_t remaining = uint32_t(data.size());
            if (in.ConsumeBool()) remaining += in.ConsumeIntegralInRange<uint32_t>(0, 70000);
            uint8_t* source = tail_of(source_buffer, remaining);
            if (!data.empty()) std::memcpy(source, data.data(), data.size());
            uint32_t capacity = in.ConsumeIntegralInRange<uint32_t>(0, 70000);
            uint8_t* packet = capacity ? tail_of(packetBuffer, capacity) : nullptr;
            uint8_t last = in.ConsumeIntegral<uint8_t>();
            const uint8_t* cursor = source;
            const uint8_t* start = cursor;
            const uint32_t before = remaining;
            uint32_t length = capacity;
            int32_t rc = QMTXLib_GetData(&cursor, &remaining, packet, &length, last);
            if (rc == QMTXLIB_OK || rc == QMTXLIB_MORE_DATA) {
                uint32_t take = uint32_t(cursor - start);
                CHECK(length == take + 21 && length <= capacity && take <= 65534);
                CHECK(remaining == before - take);
                CHECK((rc == QMTXLIB_MORE_DATA) == (remaining > 0));
                CHECK(packet[3] == ((last && remaining == 0) ? 0x00 : 0x02));
                CHECK(std::memcmp(packet + 21, start, take) == 0);
            } else if (rc == QMTXLIB_SIZE) {
                CHECK(length == QMTXLIB_DATA_PACKET_SIZE && cursor == start);
            }
            break;
        }
        case 11: {  // the whole job, decoded back to the record
            if (!jobOpen) break;
            Bytes header, trailer;
            uint32_t n = 0;
            if (QMTXLib_CreateHeader(&job, nullptr, &n) != QMTXLIB_SIZE) break;
            two_call([&](uint8_t* p, uint32_t* l) { return QMTXLib_CreateHeader(&job, p, l); }, 0, false, false, &header);
            n = 0;
            if (QMTXLib_CreateTrailer(&job, nullptr, &n) != QMTXLIB_SIZE) break;
            two_call([&](uint8_t* p, uint32_t* l) { return QMTXLib_CreateTrailer(&job, p, l); }, 0, false, false, &trailer);
            Bytes data = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300));
            uint32_t capacity = in.ConsumeBool() ? QMTXLIB_DATA_PACKET_SIZE : in.ConsumeIntegralInRange<uint32_t>(22, 100);
            check_decodes(job, header, data_packets(data, capacity), trailer);
            break;
        }
        }
    }
    QMTXLib_Close();
    QMTXLib_BasicClose();
    return 0;
}
