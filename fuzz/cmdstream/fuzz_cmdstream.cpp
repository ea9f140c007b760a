// Fuzz target: the command-stream decoder on arbitrary streams. An accepted
// stream must be self-consistent, its rows must survive the writer's encoder
// and the strict decoding again, and its listing and image must be written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "command_stream.h"
#include "page_png.h"
#include "zyprg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zr::DecodedCommandStream s;
    std::string error;
    if (!zr::decodeCommandStream(data, size, s, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    const zr::DecodedPage& p = s.page;
    if (p.planeCount != (p.kind == zr::PageKind::Colour ? 3u : 1u)) std::abort();
    if (p.rows.size() + p.whiteRows != p.height) std::abort();
    std::vector<uint8_t> row, packed, back;
    uint64_t previous = 0;
    for (size_t i = 0; i < p.rows.size(); ++i) {
        if (p.rows[i].y >= p.height || (i && p.rows[i].y <= previous)) std::abort();
        previous = p.rows[i].y;
        s.readRow(i, row);
        if (row.size() != p.planeBytes * p.planeCount) std::abort();
        for (uint32_t k = 0; k < p.planeCount; ++k) {
            const uint8_t* plane = row.data() + k * p.planeBytes;
            packed.resize(size_t(ZYPRG_CompressBound(p.planeBytes)));
            const uint32_t n = ZYPRG_CompressRow(plane, uint32_t(p.planeBytes), packed.data());
            back.clear();
            if (n > packed.size() || !ZYPRG_UnpackBits(packed.data(), n, back, error)) std::abort();
            if (back.size() != p.planeBytes || !std::equal(back.begin(), back.end(), plane)) std::abort();
        }
    }
    std::ostringstream listing;
    zr::printCommandStream(s, listing);
    // The image of a small page (a skip command can make a page of any height).
    if (p.planeBytes * p.planeCount * p.height <= (1u << 16)) {
        std::FILE* sink = std::fopen("/dev/null", "wb");
        if (sink) {
            const bool drawn = zr::writePagePng(s, sink, error);
            if (drawn != (p.planeBytes > 0 && p.height > 0)) std::abort();
            std::fclose(sink);
        }
    }
    return 0;
}
