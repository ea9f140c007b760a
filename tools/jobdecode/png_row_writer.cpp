// PNG images written row by row with libpng. Every libpng call that can fail
// runs under its own setjmp, in a function that owns nothing to destroy.
#include "png_row_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace zr {

constexpr size_t kMessageSize = 256;

struct PngRowWriter::State {
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[kMessageSize] = "cannot write the image";
};

namespace {

void on_error(png_structp png, png_const_charp message) {
    auto* text = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(text, kMessageSize, "%s", message ? message : "cannot write the image");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Why a write or flush failed, in the system's words where it gave them.
const char* write_failure() { return errno ? std::strerror(errno) : "cannot write the image file"; }

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, file) != length) png_error(png, write_failure());
}

void on_flush(png_structp png) {
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    errno = 0;
    if (std::fflush(file) != 0) png_error(png, write_failure());
}

bool write_header(png_structp png, png_infop info, uint32_t width, uint32_t height, PngFormat format, double ppi) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    // Previews of whole sheets are large: zlib's level 3 writes a photo's
    // preview in far less time than its default level, about a tenth larger.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, format == PngFormat::Bilevel ? 1 : 8,
                 format == PngFormat::Rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (ppi > 0) {
        const png_uint_32 per_metre = png_uint_32(ppi / 0.0254 + 0.5);
        png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    return true;
}

bool write_one_row(png_structp png, const uint8_t* row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_row(png, const_cast<png_bytep>(row));
    return true;
}

bool write_end(png_structp png) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PngRowWriter::~PngRowWriter() { release(); }

void PngRowWriter::release() {
    if (!m_state) return;
    png_destroy_write_struct(m_state->png ? &m_state->png : nullptr, m_state->info ? &m_state->info : nullptr);
    delete m_state;
    m_state = nullptr;
}

bool PngRowWriter::start(std::FILE* file, uint32_t width, uint32_t height, PngFormat format, double ppi,
                         std::string& error) {
    release();
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " cannot be a PNG file";
        return false;
    }
    m_state = new State;
    State& s = *m_state;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.message, on_error, on_warning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (!s.info) {
        error = "out of memory";
        release();
        return false;
    }
    png_set_write_fn(s.png, file, on_write, on_flush);
    if (!write_header(s.png, s.info, width, height, format, ppi)) {
        error = s.message;
        release();
        return false;
    }
    return true;
}

bool PngRowWriter::write_row(const uint8_t* row, std::string& error) {
    if (!m_state) {
        error = "no image was started";
        return false;
    }
    if (!write_one_row(m_state->png, row)) {
        error = m_state->message;
        release();
        return false;
    }
    return true;
}

bool PngRowWriter::finish(std::string& error) {
    if (!m_state) {
        error = "no image was started";
        return false;
    }
    const bool ok = write_end(m_state->png);
    if (!ok) error = m_state->message;
    release();
    return ok;
}

}  // namespace zr
