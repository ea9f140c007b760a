// Fuzz target: the job decoder on arbitrary packet files, then the command
// stream it carries. An input that begins with a packet header (CD CA 10) is
// the file itself; any other input describes a job (record fields, date, the
// data and how it is cut), which the job packet library turns into a packet
// file, then damages as the input says (a packet dropped, repeated or moved,
// the file cut, bytes overwritten). The data is raw bytes or a page job
// written through the printer command writer, so the stream's decoder is
// reached too. From an empty corpus the fuzzer so reaches whole jobs at once,
// where single bytes rarely make the header's eight required packets in
// their order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "command_stream.h"
#include "job_decoder.h"
#include "page_job_writer.h"
#include "qmtxlib.h"
#include "scratch_folder.h"
#include "zyprg.h"

namespace {

using Bytes = std::vector<uint8_t>;

int64_t fixed_clock() { return 1797183045; }

void text(FuzzedDataProvider& in, char* field, size_t width) {
    const std::string s = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, width));
    std::memset(field, 0, width);
    std::memcpy(field, s.data(), s.size());
}

int16_t optional16(FuzzedDataProvider& in) { return in.ConsumeBool() ? int16_t(-1) : in.ConsumeIntegral<int16_t>(); }

// A directory of small colour tables for the writer to embed, made on first
// use and removed at exit.
const std::string& table_directory() {
    static const ScratchFolder folder{"jobdecode_fuzz_"};
    static const std::string tables = [] {
        zr::write_sample_tables(folder.path().string());
        return folder.path().string() + "/";
    }();
    return tables;
}

// A page job through the command writer: page kind, paper, resolutions,
// margins, embedded tables and rows as the input says.
Bytes page_job(FuzzedDataProvider& in) {
    zr::PageJob job;
    static const zr::PageKind kKinds[] = {zr::PageKind::Colour, zr::PageKind::Grey, zr::PageKind::Bilevel};
    job.kind = kKinds[in.ConsumeIntegralInRange<int>(0, 2)];
    job.planeBytes = in.ConsumeIntegralInRange<uint32_t>(1, 48);
    job.repeat = in.ConsumeIntegralInRange<uint32_t>(1, 3);
    const size_t planes = job.kind == zr::PageKind::Colour ? 3 : 1;
    for (int y = in.ConsumeIntegralInRange<int>(0, 6); y > 0; --y) {
        std::vector<std::vector<uint8_t>> row;
        if (in.ConsumeIntegralInRange<int>(0, 3) != 0) {
            // Runs and literals: a byte repeated, or bytes of the input.
            for (size_t k = 0; k < planes; ++k) {
                std::vector<uint8_t> plane;
                while (plane.size() < job.planeBytes) {
                    const size_t n = std::min<size_t>(in.ConsumeIntegralInRange<size_t>(1, 16), job.planeBytes - plane.size());
                    if (in.ConsumeBool()) plane.insert(plane.end(), n, in.ConsumeIntegral<uint8_t>());
                    else for (size_t i = 0; i < n; ++i) plane.push_back(in.ConsumeIntegral<uint8_t>());
                }
                row.push_back(plane);
            }
        }
        job.rows.push_back(row);
    }
    ZYPRG_ResetJob();
    zr::set_writer_page_kind(job.kind);
    static const char* const kPapers[] = {"ISO_A1", "ANSI_D", "CUSTOM", ""};
    ZYPRG_SetPaperName(kPapers[in.ConsumeIntegralInRange<int>(0, 3)]);
    if (in.ConsumeBool()) ZYPRG_SetTablePaths(table_directory().c_str());
    else ZYPRG_ClearTablePaths();
    ZYPRG_State& st = ZYPRG_GetState();
    static const int32_t kResolutions[] = {300, 600, 1200, 2400};
    st.job_resolution_x = st.job_resolution_y = kResolutions[in.ConsumeIntegralInRange<int>(0, 3)];
    st.raster_resolution_x = st.job_resolution_x;
    st.raster_resolution_y = kResolutions[in.ConsumeIntegralInRange<int>(0, 3)];
    st.top_margin = in.ConsumeIntegral<int16_t>();
    st.bottom_margin = in.ConsumeIntegral<int16_t>();
    st.left_margin = in.ConsumeIntegral<int16_t>();
    st.right_margin = in.ConsumeIntegral<int16_t>();
    st.orientation = in.ConsumeBool() ? ZYPRG_SHORTEDGE : ZYPRG_LONGEDGE;
    char* text = nullptr;
    size_t length = 0;
    std::FILE* f = open_memstream(&text, &length);
    if (!f) return {};
    zr::write_page_job(f, job, in.ConsumeIntegralInRange<int32_t>(0, 2000), in.ConsumeIntegralInRange<int32_t>(0, 3000));
    std::fclose(f);
    Bytes out(text, text + length);
    std::free(text);
    return out;
}

// Appends the header or the trailer of the record; false when the library
// refuses the record.
bool sequence(const QMTXLib_Attr& a, bool header, Bytes& out) {
    auto create = header ? QMTXLib_CreateHeader : QMTXLib_CreateTrailer;
    uint32_t length = 0;
    if (create(&a, nullptr, &length) != QMTXLIB_SIZE) return false;
    Bytes b(length);
    if (create(&a, b.data(), &length) != QMTXLIB_OK) return false;
    out.insert(out.end(), b.begin(), b.end());
    return true;
}

// The packet file the input describes, or empty.
Bytes described_job(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    QMTXLib_SetClock(fixed_clock);
    QMTXLib_Attr a;
    if (QMTXLib_Open(&a) != QMTXLIB_OK) return {};
    a.device_id = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
    a.job_info_value = optional16(in);
    a.list_type = optional16(in);
    a.list_count = in.ConsumeIntegralInRange<uint16_t>(0, 1);
    a.char_set = in.ConsumeIntegral<int16_t>();
    text(in, a.job_name, 33);
    text(in, a.owner, 33);
    a.block_flag = in.ConsumeBool() ? int16_t(1) : int16_t(-1);
    for (size_t i = 0; i < sizeof a.block; i += 8) a.block[i] = in.ConsumeIntegral<uint8_t>();
    a.attr_2007 = in.ConsumeIntegral<int16_t>();
    text(in, a.media_name, 33);
    for (int16_t* f : {&a.paper_source, &a.media_code1, &a.print_method, &a.job_state, &a.media_flag, &a.attr_2355,
                       &a.class4006_1, &a.class4006_2, &a.class4006_3, &a.class4006_7, &a.class4006_9, &a.class4006_4,
                       &a.class400b, &a.attr_2015, &a.attr_2303})
        *f = optional16(in);
    a.media_code2 = in.ConsumeIntegral<int16_t>();
    static const int16_t kKinds[] = {-1, 1, 2};
    a.job_kind = kKinds[in.ConsumeIntegralInRange<int>(0, 2)];
    a.attr_275 = in.ConsumeIntegral<int32_t>();
    a.attr_2006 = in.ConsumeBool() ? 0 : in.ConsumeIntegral<int32_t>();
    static const int16_t kDates[] = {-1, 1, 2, 3};
    a.date_kind = kDates[in.ConsumeIntegralInRange<int>(0, 3)];
    a.day = in.ConsumeIntegralInRange<uint16_t>(1, 28);
    a.month = in.ConsumeIntegralInRange<uint16_t>(1, 12);
    a.year = in.ConsumeIntegralInRange<uint16_t>(1971, 2035);
    Bytes file;
    if (!sequence(a, true, file)) {
        QMTXLib_Close();
        return {};
    }
    // The data, cut into packets of a chosen length (the builder's 65555, or short ones).
    Bytes stream = in.ConsumeBool() ? page_job(in) : in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 400));
    const uint32_t capacity = in.ConsumeBool() ? QMTXLIB_DATA_PACKET_SIZE : in.ConsumeIntegralInRange<uint32_t>(22, 90);
    Bytes packet(QMTXLIB_DATA_PACKET_SIZE);
    const uint8_t* cursor = stream.data();
    uint32_t remaining = uint32_t(stream.size());
    while (remaining) {
        uint32_t length = capacity;
        const int32_t rc = QMTXLib_GetData(&cursor, &remaining, packet.data(), &length, 1);
        if (rc != QMTXLIB_OK && rc != QMTXLIB_MORE_DATA) break;
        file.insert(file.end(), packet.begin(), packet.begin() + length);
    }
    const bool trailer = sequence(a, false, file);
    QMTXLib_Close();
    if (!trailer) return {};
    // Damage, as the input says: a packet dropped, repeated or moved one
    // place on, the file cut short, single bytes overwritten.
    std::vector<size_t> starts;
    for (size_t at = 0; at + 20 <= file.size(); at += 20 + ((size_t(file[at + 8]) << 8) | file[at + 9])) starts.push_back(at);
    starts.push_back(file.size());
    const size_t count = starts.size() - 1;
    const size_t k = in.ConsumeIntegralInRange<size_t>(0, count - 1);
    const Bytes one(file.begin() + long(starts[k]), file.begin() + long(starts[k + 1]));
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 4: file.erase(file.begin() + long(starts[k]), file.begin() + long(starts[k + 1])); break;
        case 5: file.insert(file.begin() + long(starts[k]), one.begin(), one.end()); break;
        case 6:
            if (k + 1 < count) {
                file.erase(file.begin() + long(starts[k]), file.begin() + long(starts[k + 1]));
                file.insert(file.begin() + long(starts[k] + (starts[k + 2] - starts[k + 1])), one.begin(), one.end());
            }
            break;
        case 7: file.resize(in.ConsumeIntegralInRange<size_t>(0, file.size())); break;
        default: break;
    }
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0 && !file.empty(); --n)
        file[in.ConsumeIntegralInRange<size_t>(0, file.size() - 1)] = in.ConsumeIntegral<uint8_t>();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
    Bytes described;
    const uint8_t* data = input;
    size_t size = input_size;
    if (size < 3 || std::memcmp(input, "\xCD\xCA\x10", 3) != 0) {
        described = described_job(input, input_size);
        data = described.data();
        size = described.size();
    }
    zr::DecodedJob job;
    std::string error;
    if (!zr::decode_job_packet_file(data, size, job, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    // An accepted file is packets end to end, split into the three sequences.
    if (job.headerPackets + job.dataPackets + job.trailerPackets != job.packets.size()) std::abort();
    size_t end = 0, data_bytes = 0;
    for (size_t i = 0; i < job.packets.size(); ++i) {
        const zr::JobPacket& p = job.packets[i];
        if (p.offset != end || p.payloadOffset != p.offset + 20) std::abort();
        end = p.payloadOffset + p.payloadLength;
        if (i >= job.headerPackets && i < job.headerPackets + job.dataPackets) data_bytes += p.payloadLength - 1u;
    }
    if (end != size || data_bytes != job.commandStream.size()) std::abort();
    std::ostringstream out;
    zr::print_job_attributes(job, out);
    // The data of a job is a command stream; its decoder has its own target.
    zr::DecodedCommandStream stream;
    if (!zr::decode_command_stream(job.commandStream, stream, error) && error.empty()) std::abort();
    return 0;
}
