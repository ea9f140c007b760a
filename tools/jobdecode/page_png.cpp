// PNG preview of a decoded page, written row by row with libpng.
#include "page_png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace zr {
namespace {

struct PngSink {
    std::FILE* file;
    char message[200];
};

void onError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) png_error(png, "cannot write the image file");
}

void onFlush(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) png_error(png, "cannot write the image file");
}

// Buffers of the rows, owned by the caller so that a libpng error (a long
// jump out of writeImage) leaves nothing to destroy.
struct RowBuffers {
    std::vector<uint8_t> white;   // a white row's planes
    std::vector<uint8_t> planes;  // a data row's planes
    std::vector<uint8_t> line;    // one image row
};

bool writeImage(png_structp png, png_infop info, const DecodedCommandStream& s, RowBuffers& b) {
    if (setjmp(png_jmpbuf(png))) return false;
    const DecodedPage& p = s.page;
    const size_t w = size_t(p.planeBytes);
    const bool bilevel = p.kind == PageKind::Bilevel;
    const int colour = p.kind == PageKind::Colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_IHDR(png, info, png_uint_32(bilevel ? w * 8 : w), png_uint_32(p.height), bilevel ? 1 : 8, colour,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    size_t next = 0;
    for (uint64_t y = 0; y < p.height; ++y) {
        const uint8_t* planes = b.white.data();
        if (next < p.rows.size() && p.rows[next].y == y) {
            s.readRow(next++, b.planes);
            planes = b.planes.data();
        }
        if (p.kind == PageKind::Colour) {
            for (size_t x = 0; x < w; ++x) {
                b.line[3 * x] = planes[x];
                b.line[3 * x + 1] = planes[w + x];
                b.line[3 * x + 2] = planes[2 * w + x];
            }
        } else if (bilevel) {
            // A set bit is ink; a PNG grey bit of 0 is black.
            for (size_t x = 0; x < w; ++x) b.line[x] = uint8_t(~planes[x]);
        } else {
            std::memcpy(b.line.data(), planes, w);
        }
        png_write_row(png, b.line.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePagePng(const DecodedCommandStream& s, std::FILE* out, std::string& error) {
    const DecodedPage& p = s.page;
    if (p.planeBytes == 0 || p.height == 0) {
        error = "the page has no row of data, so its width is unknown";
        return false;
    }
    const uint64_t width = p.kind == PageKind::Bilevel ? p.planeBytes * 8 : p.planeBytes;
    if (width > 0x7FFFFFFF || p.height > 0x7FFFFFFF) {
        error = "the page is too large for a PNG image";
        return false;
    }
    RowBuffers buffers;
    buffers.white.assign(size_t(p.planeBytes) * p.planeCount, s.whiteByte());
    buffers.line.resize(size_t(p.planeBytes) * p.planeCount);
    PngSink sink{out, "cannot create the image"};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info) {
        png_set_write_fn(png, &sink, onWrite, onFlush);
        ok = writeImage(png, info, s, buffers);
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (!ok) error = sink.message;
    return ok;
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
