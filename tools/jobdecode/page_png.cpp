// PNG preview of a decoded page, written row by row through the PNG writer.
#include "page_png.h"

#include <cstring>
#include <vector>

#include "png_row_writer.h"

namespace zr {

bool writePagePng(const DecodedCommandStream& s, std::FILE* out, std::string& error) {
    const DecodedPage& p = s.page;
    if (p.planeBytes == 0 || p.height == 0) {
        error = "the page has no row of data, so its width is unknown";
        return false;
    }
    const bool bilevel = p.kind == PageKind::Bilevel;
    const uint64_t width = bilevel ? p.planeBytes * 8 : p.planeBytes;
    if (width > 0x7FFFFFFF || p.height > 0x7FFFFFFF) {
        error = "the page is too large for a PNG image";
        return false;
    }
    const PngFormat format = p.kind == PageKind::Colour ? PngFormat::Rgb : bilevel ? PngFormat::Bilevel : PngFormat::Grey;
    PngRowWriter png;
    if (!png.start(out, uint32_t(width), uint32_t(p.height), format, 0, error)) return false;
    const size_t w = size_t(p.planeBytes);
    const std::vector<uint8_t> white(w * p.planeCount, s.whiteByte());
    std::vector<uint8_t> planes;
    std::vector<uint8_t> line(w * p.planeCount);
    size_t next = 0;
    for (uint64_t y = 0; y < p.height; ++y) {
        const uint8_t* row = white.data();
        if (next < p.rows.size() && p.rows[next].y == y) {
            s.readRow(next++, planes);
            row = planes.data();
        }
        if (p.kind == PageKind::Colour) {
            for (size_t x = 0; x < w; ++x) {
                line[3 * x] = row[x];
                line[3 * x + 1] = row[w + x];
                line[3 * x + 2] = row[2 * w + x];
            }
        } else if (bilevel) {
            // A set bit is ink; a PNG grey bit of 0 is black.
            for (size_t x = 0; x < w; ++x) line[x] = uint8_t(~row[x]);
        } else {
            std::memcpy(line.data(), row, w);
        }
        if (!png.write_row(line.data(), error)) return false;
    }
    return png.finish(error);
}

bool writePagePng(const DecodedCommandStream& s, const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = writePagePng(s, f, error);
    if (std::fclose(f) != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

}  // namespace zr
