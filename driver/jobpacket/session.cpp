// Session flags, the header and trailer operations under the two-call rule,
// and the data packets.
#include <cstdlib>
#include <cstring>

#include "packet_builder.h"

namespace {

// Module-wide session flags: one job at a time, on the host thread.
bool g_jobOpen = false;
bool g_basicOpen = false;

// Builds one sequence into the caller's buffer. Each packet is built in a
// 256-byte scratch buffer and appended while it fits whole; *length receives
// the total on success (0) and on a size answer (103) and is left unchanged
// on every other result.
template <typename Record, typename Builder>
int32_t build_sequence(const Record& record, Builder build, uint8_t* buffer, uint32_t* length) {
    auto scratch = static_cast<uint8_t*>(std::malloc(qmtx::kScratchSize));
    if (!scratch) return QMTXLIB_NO_MEMORY;
    qmtx::Sequence seq(scratch, buffer, *length);
    int32_t rc = build(record, seq);
    std::free(scratch);
    if (rc != QMTXLIB_OK) return rc;
    if (seq.overflow()) return QMTXLIB_BAD_ARGUMENT;  // excluded by the checks before
    *length = seq.total();
    return seq.complete() ? QMTXLIB_OK : QMTXLIB_SIZE;
}

bool bad_buffer_arguments(const void* record, const uint8_t* buffer, const uint32_t* length) {
    return !record || !length || (*length != 0 && !buffer);
}

}  // namespace

int32_t QMTXLib_Open(QMTXLib_Attr* attr) {
    if (g_basicOpen) return QMTXLIB_OTHER_SESSION;
    if (!attr) return QMTXLIB_BAD_ARGUMENT;
    qmtx::set_job_defaults(*attr);
    g_jobOpen = true;
    return QMTXLIB_OK;
}

void QMTXLib_Close() { g_jobOpen = false; }

int32_t QMTXLib_CreateHeader(const QMTXLib_Attr* attr, uint8_t* buffer, uint32_t* length) {
    if (g_basicOpen) return QMTXLIB_OTHER_SESSION;
    if (!g_jobOpen) return QMTXLIB_NOT_OPEN;
    if (bad_buffer_arguments(attr, buffer, length)) return QMTXLIB_BAD_ARGUMENT;
    // The job-info list has room for one entry; a longer list is refused.
    if (attr->list_count > 1) return QMTXLIB_BAD_ARGUMENT;
    int32_t rc = qmtx::validate_job_record(*attr);
    if (rc != QMTXLIB_OK) return rc;
    return build_sequence(*attr, qmtx::build_job_header, buffer, length);
}

int32_t QMTXLib_CreateTrailer(const QMTXLib_Attr* attr, uint8_t* buffer, uint32_t* length) {
    if (g_basicOpen) return QMTXLIB_OTHER_SESSION;
    if (!g_jobOpen) return QMTXLIB_NOT_OPEN;
    if (bad_buffer_arguments(attr, buffer, length)) return QMTXLIB_BAD_ARGUMENT;
    if (attr->job_kind != -1 && attr->job_kind != 1 && attr->job_kind != 2) return QMTXLIB_BAD_JOB_KIND;
    return build_sequence(*attr, qmtx::build_job_trailer, buffer, length);
}

int32_t QMTXLib_BasicOpen(QMTXLib_BasicAttr* attr) {
    if (g_jobOpen) return QMTXLIB_OTHER_SESSION;
    if (!attr) return QMTXLIB_BAD_ARGUMENT;
    qmtx::set_basic_defaults(*attr);
    g_basicOpen = true;
    return QMTXLIB_OK;
}

void QMTXLib_BasicClose() { g_basicOpen = false; }

int32_t QMTXLib_BasicCreateHeader(const QMTXLib_BasicAttr* attr, uint8_t* buffer, uint32_t* length) {
    if (g_jobOpen) return QMTXLIB_OTHER_SESSION;
    if (!g_basicOpen) return QMTXLIB_NOT_OPEN;
    if (bad_buffer_arguments(attr, buffer, length)) return QMTXLIB_BAD_ARGUMENT;
    int32_t rc = qmtx::validate_basic_record(*attr);
    if (rc != QMTXLIB_OK) return rc;
    return build_sequence(*attr, qmtx::build_basic_header, buffer, length);
}

int32_t QMTXLib_BasicCreateTrailer(const QMTXLib_BasicAttr* attr, uint8_t* buffer, uint32_t* length) {
    if (g_jobOpen) return QMTXLIB_OTHER_SESSION;
    if (!g_basicOpen) return QMTXLIB_NOT_OPEN;
    if (bad_buffer_arguments(attr, buffer, length)) return QMTXLIB_BAD_ARGUMENT;
    if (attr->job_kind != -1 && attr->job_kind != 1 && attr->job_kind != 2) return QMTXLIB_BAD_JOB_KIND;
    return build_sequence(*attr, qmtx::build_basic_trailer, buffer, length);
}

int32_t QMTXLib_GetData(const uint8_t** cursor, uint32_t* remaining, uint8_t* packet,
                        uint32_t* packetLength, uint8_t lastBlock) {
    if (!g_jobOpen && !g_basicOpen) return QMTXLIB_NOT_OPEN;
    if (!packetLength) return QMTXLIB_BAD_ARGUMENT;
    if (*packetLength == 0) {
        *packetLength = QMTXLIB_DATA_PACKET_SIZE;
        return QMTXLIB_SIZE;
    }
    if (!cursor || !*cursor || !remaining || !packet) return QMTXLIB_BAD_ARGUMENT;
    if (*packetLength <= QMTXLIB_DATA_OVERHEAD) {
        *packetLength = QMTXLIB_DATA_PACKET_SIZE;
        return QMTXLIB_SIZE;
    }
    uint32_t capacity = *packetLength > QMTXLIB_DATA_PACKET_SIZE ? uint32_t(QMTXLIB_DATA_PACKET_SIZE)
                                                                 : *packetLength;
    uint32_t take = *remaining;
    if (take > capacity - QMTXLIB_DATA_OVERHEAD) take = capacity - QMTXLIB_DATA_OVERHEAD;
    if (take > QMTXLIB_MAX_DATA_PER_PACKET) take = QMTXLIB_MAX_DATA_PER_PACKET;
    bool last = lastBlock != 0 && take == *remaining;
    qmtx::put_packet_header(packet, qmtx::kOpData, uint16_t(take + 1), !last);
    packet[QMTXLIB_PACKET_HEADER_SIZE] = 0x01;
    if (take) std::memcpy(packet + QMTXLIB_DATA_OVERHEAD, *cursor, take);
    *packetLength = take + QMTXLIB_DATA_OVERHEAD;
    *cursor += take;
    *remaining -= take;
    return *remaining > 0 ? QMTXLIB_MORE_DATA : QMTXLIB_OK;
}
