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
    if (!zr::decode_command_stream(data, size, s, error)) {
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
        s.read_row(i, row);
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
    zr::print_command_stream(s, listing);
    // The image of a small page (a skip command can make a page of any
    // height, and a page without data is as wide as its header says), at
    // its own resolution and at a lower one.
    zr::PagePngFormat format;
    if (zr::page_png_format(s, {}, format, error)) {
        if (p.planeBytes > 0 && format.pageWidth != (p.kind == zr::PageKind::Bilevel ? 8 : 1) * p.planeBytes)
            std::abort();
        if (format.pageWidth * format.pageHeight <= (1u << 16)) {
            std::FILE* sink = std::fopen("/dev/null", "wb");
            if (sink) {
                zr::PagePngOptions lower;
                lower.dpi = format.dpi / 3;
                lower.threads = 2;  // rows made in batches on two threads
                if (!zr::write_page_png(s, sink, error) || !zr::write_page_png(s, sink, error, lower)) std::abort();
                std::fclose(sink);
            }
        }
    } else if (p.planeBytes > 0 && p.height > 0) {
        std::abort();  // a page with rows of data always has a preview
    }
    return 0;
}
