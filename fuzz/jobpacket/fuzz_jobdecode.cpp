// Fuzz target: the job decoder on arbitrary packet files, then the command
// stream it carries.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "command_stream.h"
#include "job_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zr::DecodedJob job;
    std::string error;
    if (!zr::decodeJobPacketFile(data, size, job, error)) {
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
    zr::printJobAttributes(job, out);
    // The data of a job is a command stream; its decoder has its own target.
    zr::DecodedCommandStream stream;
    if (!zr::decodeCommandStream(job.commandStream, stream, error) && error.empty()) std::abort();
    return 0;
}
