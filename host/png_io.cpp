#include "png_io.h"

#include "output_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "png_idat.h"
#include "png_row_writer.h"

namespace {

// Where libpng reads from and what went wrong.
struct PngInput {
    const uint8_t* data = nullptr;  // a file in memory, or
    std::FILE* file = nullptr;      // a file read as libpng asks
    size_t size = 0, pos = 0;
    char message[256] = "the file is not a PNG image";
    // The file's own colour type and bit depth, and whether it has a
    // see-through entry, before any transform.
    int colour_type = -1, bit_depth = 0;
    bool see_through = false;
};

void on_error(png_structp png, png_const_charp message) {
    auto* in = static_cast<PngInput*>(png_get_error_ptr(png));
    std::snprintf(in->message, sizeof in->message, "%s", message ? message : "damaged PNG data");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
    auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
    if (in->file) {
        if (std::fread(out, 1, length, in->file) != length) png_error(png, "the file ends too early");
        return;
    }
    if (length > in->size - in->pos) png_error(png, "the file ends too early");
    std::memcpy(out, in->data + in->pos, length);
    in->pos += length;
}

// Deflate packs at most 1032 bytes into one; with room for the chunks
// around the image data.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr uint64_t kChunkRoom = 1 << 16;

// The transforms that give one of the kinds, and the kind they give.
PngKind set_transforms(png_structp png, png_infop info) {
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (depth == 16) png_set_scale_16(png);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        return PngKind::Palette;
    }
    if (type == PNG_COLOR_TYPE_GRAY && !trns) {
        if (depth == 1) return PngKind::Bitonal;
        png_set_expand_gray_1_2_4_to_8(png);
        return PngKind::Grey;
    }
    if (type == PNG_COLOR_TYPE_RGB && !trns) return PngKind::Rgb;
    // Everything else has transparency: grey or colour with alpha.
    png_set_expand(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    return PngKind::Rgba;
}

// The image's header, up to the row layout the transforms give. The caller
// has set the long-jump target.
bool read_header(png_structp png, png_infop info, PngInput& in, const PngLimits& limits, DecodedPng& image) {
    // libpng's own limits are set past any image, so that the reader says
    // which limit an image exceeds instead of libpng's "Invalid IHDR data".
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_cache_max(png, limits.max_chunk_cache);
    png_set_chunk_malloc_max(png, png_alloc_size_t(limits.max_chunk_bytes));
#ifdef PNG_IGNORE_ADLER32
    // Every compressed byte is checked by its chunk's CRC; the zlib stream's
    // checksum over the inflated rows would add a fifth to the reading.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_read_fn(png, &in, on_read);
    png_read_info(png, info);

    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (width > limits.max_width || height > limits.max_height) {
        std::snprintf(in.message, sizeof in.message,
                      "the image is %u x %u pixels, larger than the reader accepts (%u x %u at most)", unsigned(width),
                      unsigned(height), unsigned(limits.max_width), unsigned(limits.max_height));
        return false;
    }
    const uint64_t file_row = (uint64_t(width) * png_get_bit_depth(png, info) * png_get_channels(png, info) + 7) / 8;
    const uint64_t packed = (file_row + 1) * height + (png_get_interlace_type(png, info) ? 8 * uint64_t(height) : 0);
    if (packed > kMaxDeflateRatio * in.size + kChunkRoom) {
        std::snprintf(in.message, sizeof in.message, "the file is too short for a %u x %u image (cut short or damaged)",
                      unsigned(width), unsigned(height));
        return false;
    }
    in.colour_type = png_get_color_type(png, info);
    in.bit_depth = png_get_bit_depth(png, info);
    in.see_through = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    image.file_colour_type = in.colour_type;
    image.file_bit_depth = in.bit_depth;
    image.kind = set_transforms(png, info);
    image.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = width;
    image.height = height;
    image.stride = png_get_rowbytes(png, info);
    const uint64_t expected = image.kind == PngKind::Bitonal ? (uint64_t(width) + 7) / 8
                                                             : uint64_t(width) * uint64_t(image.channels());
    if (image.stride != expected) {
        std::snprintf(in.message, sizeof in.message, "unexpected row layout");
        return false;
    }
    if (image.kind == PngKind::Palette) {
        std::fill(std::begin(image.palette), std::end(image.palette), 0xFF000000u);
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) && colours)
            for (int i = 0; i < std::min(count, 256); ++i)
                image.palette[i] = 0xFF000000u | uint32_t(colours[i].red) << 16 | uint32_t(colours[i].green) << 8 |
                                   colours[i].blue;
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) && alpha)
            for (int i = 0; i < std::min(alphas, 256); ++i)
                image.palette[i] = (image.palette[i] & 0x00FFFFFFu) | uint32_t(alpha[i]) << 24;
    }
    png_uint_32 res_x = 0, res_y = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) && unit == PNG_RESOLUTION_METER) {
        image.ppi_x = res_x * 0.0254;
        image.ppi_y = res_y * 0.0254;
    }
    return true;
}

// The pixels of an image whose header has been read; every allocation lives
// in `image` and `rows`, owned by the caller, so a long jump out of libpng
// leaves nothing behind.
bool read_pixels(png_structp png, PngInput& in, const PngLimits& limits, DecodedPng& image,
                 std::vector<png_bytep>& rows) {
    if (uint64_t(image.stride) * image.height > limits.max_pixel_bytes) {
        std::snprintf(in.message, sizeof in.message, "a %u x %u image takes more than %llu MiB", unsigned(image.width),
                      unsigned(image.height), (unsigned long long)(limits.max_pixel_bytes >> 20));
        return false;
    }
    image.pixels.resize(image.stride * image.height);
    rows.resize(image.height);
    for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + image.stride * y;
    png_read_image(png, rows.data());
    return true;
}

bool decode(png_structp png, png_infop info, PngInput& in, const PngLimits& limits, DecodedPng& image,
            std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    return read_header(png, info, in, limits, image) && read_pixels(png, in, limits, image, rows);
}

void find_transparency(DecodedPng& image) {
    image.has_transparency = false;
    if (image.kind == PngKind::Rgba) {
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            if (image.pixels[i] != 255) {
                image.has_transparency = true;
                return;
            }
    } else if (image.kind == PngKind::Palette) {
        bool see_through[256];
        for (int i = 0; i < 256; ++i) see_through[i] = (image.palette[i] >> 24) != 255;
        for (uint8_t index : image.pixels)
            if (see_through[index]) {
                image.has_transparency = true;
                return;
            }
    }
}

bool decode_from(PngInput& in, const PngLimits& limits, DecodedPng& image, std::string& error) {
    image = DecodedPng();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    bool ok = false;
    if (info) ok = decode(png, info, in, limits, image, rows);
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    if (!ok) {
        error = in.message;
        image = DecodedPng();
        return false;
    }
    find_transparency(image);
    return true;
}

}  // namespace

int DecodedPng::channels() const {
    switch (kind) {
    case PngKind::Rgb: return 3;
    case PngKind::Rgba: return 4;
    default: return 1;
    }
}

void DecodedPng::rgba(uint32_t x, uint32_t y, uint8_t out[4]) const {
    const uint8_t* row = pixels.data() + stride * y;
    switch (kind) {
    case PngKind::Bitonal: {
        const uint8_t v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        out[0] = out[1] = out[2] = v;
        out[3] = 255;
        break;
    }
    case PngKind::Grey:
        out[0] = out[1] = out[2] = row[x];
        out[3] = 255;
        break;
    case PngKind::Palette: {
        const uint32_t c = palette[row[x]];
        out[0] = uint8_t(c >> 16);
        out[1] = uint8_t(c >> 8);
        out[2] = uint8_t(c);
        out[3] = uint8_t(c >> 24);
        break;
    }
    case PngKind::Rgb:
        std::memcpy(out, row + 3 * size_t(x), 3);
        out[3] = 255;
        break;
    case PngKind::Rgba:
        std::memcpy(out, row + 4 * size_t(x), 4);
        break;
    }
}

std::string DecodedPng::file_kind() const {
    const char* type = file_colour_type == PNG_COLOR_TYPE_GRAY         ? "grey"
                       : file_colour_type == PNG_COLOR_TYPE_RGB        ? "RGB"
                       : file_colour_type == PNG_COLOR_TYPE_PALETTE    ? "palette"
                       : file_colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey with alpha"
                       : file_colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? "RGB with alpha"
                                                                       : nullptr;
    if (!type) return png_kind_name(kind);
    return std::to_string(file_bit_depth) + "-bit " + type;
}

const char* png_kind_name(PngKind kind) {
    switch (kind) {
    case PngKind::Bitonal: return "1-bit";
    case PngKind::Grey: return "8-bit grey";
    case PngKind::Palette: return "palette";
    case PngKind::Rgb: return "RGB";
    case PngKind::Rgba: return "RGBA";
    }
    return "?";
}

bool decode_png(const uint8_t* data, size_t size, const PngLimits& limits, DecodedPng& image, std::string& error) {
    PngInput in;
    in.data = data;
    in.size = data ? size : 0;
    return decode_from(in, limits, image, error);
}

bool read_png_file(const std::string& path, const PngLimits& limits, DecodedPng& image, std::string& error) {
    uint64_t size = 0;
    std::FILE* f = open_input_file(path, error, &size);
    if (!f) return false;
    PngInput in;
    in.file = f;
    in.size = size_t(size);
    const bool ok = decode_from(in, limits, image, error);
    std::fclose(f);
    if (!ok) error = path + ": " + error;
    return ok;
}

// ---------------------------------------------------------------------------
namespace {

class DecodedRows : public PngRowSource {
public:
    explicit DecodedRows(const DecodedPng& image) : m_image(image) {}
    const DecodedPng& info() const override { return m_image; }
    const uint8_t* row(uint32_t y) override {
        return y < m_image.height ? m_image.pixels.data() + m_image.stride * y : nullptr;
    }
    const std::string& error() const override { return m_error; }

private:
    const DecodedPng& m_image;
    std::string m_error = "no such row";
};

class OwnedDecodedRows : public DecodedRows {
public:
    explicit OwnedDecodedRows(std::unique_ptr<DecodedPng> image) : DecodedRows(*image), m_owned(std::move(image)) {}

private:
    std::unique_ptr<DecodedPng> m_owned;
};

// A file read one row at a time, forward; a row above the last one read
// starts the file again.
class StreamedRows : public PngRowSource {
public:
    ~StreamedRows() override { close(); }

    bool open(const std::string& path, const PngLimits& limits, std::string& error) {
        m_path = path;
        m_limits = limits;
        if (!start(error)) return false;
        if (m_info.kind == PngKind::Rgba) m_info.has_transparency = true;
        if (m_info.kind == PngKind::Palette)
            for (uint32_t c : m_info.palette) m_info.has_transparency |= (c >> 24) != 255;
        return true;
    }
    const DecodedPng& info() const override { return m_info; }
    const std::string& error() const override { return m_error; }

    const uint8_t* row(uint32_t y) override {
        if (y >= m_info.height || !m_png) {
            if (m_error.empty()) m_error = m_path + ": no such row";
            return nullptr;
        }
        if (y + 1 < m_next) {  // above the row held: from the start again
            close();
            std::string error;
            if (!start(error)) {
                m_error = error;
                return nullptr;
            }
        }
        while (m_next <= y) {
            if (!read_next()) {
                m_error = m_path + ": " + m_input.message;
                close();
                return nullptr;
            }
        }
        return m_current;
    }

private:
    bool start(std::string& error) {
        // A FIFO or device is refused before it is waited on.
        uint64_t size = 0;
        m_file = open_input_file(m_path, error, &size);
        if (!m_file) {
            close();
            return false;
        }
        // libpng asks for a few kilobytes at a time: the file is read in
        // larger pieces, with far fewer calls into the system.
        if (!m_buffer) m_buffer.reset(new (std::nothrow) char[kBuffer]);
        if (m_buffer) std::setvbuf(m_file, m_buffer.get(), _IOFBF, kBuffer);
        m_input = PngInput();
        m_input.file = m_file;
        m_input.size = size_t(size);
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_input, on_error, on_warning);
        m_pnginfo = m_png ? png_create_info_struct(m_png) : nullptr;
        if (!m_pnginfo || !header()) {
            error = m_path + ": " + (m_pnginfo ? m_input.message : "out of memory");
            close();
            return false;
        }
        m_row.assign(m_info.stride, 0);
        m_current = m_row.data();
        m_next = 0;
        start_idat_rows();
        return true;
    }
    // Where the rows need nothing of libpng but the inflating and the
    // filters, they are read past it, from the image data libpng has come to.
    void start_idat_rows() {
        const int type = m_input.colour_type;
        if (!IdatRows::applies(type, m_input.bit_depth, m_info.interlaced, m_input.see_through) ||
            m_info.stride != size_t(m_info.width) * IdatRows::pixel_bytes(type))
            return;
        // libpng stops reading the header just past the first IDAT chunk's
        // length and type.
        const off_t at = ftello(m_file);
        uint8_t head[8];
        if (at < 8 || fseeko(m_file, at - 8, SEEK_SET) != 0) return;
        if (std::fread(head, 1, 8, m_file) != 8 || std::memcmp(head + 4, "IDAT", 4) != 0 ||
            fseeko(m_file, at - 8, SEEK_SET) != 0) {
            fseeko(m_file, at, SEEK_SET);  // not where it was expected: libpng reads on
            return;
        }
        m_idat = std::make_unique<IdatRows>(IdatRows::read_file, m_file, m_info.height, m_info.stride,
                                            IdatRows::pixel_bytes(type));
    }
    bool header() {
        if (setjmp(png_jmpbuf(m_png))) return false;
        m_info = DecodedPng();
        return read_header(m_png, m_pnginfo, m_input, m_limits, m_info);
    }
    bool read_next() {
        if (m_idat) {
            m_current = m_idat->next();
            if (!m_current) std::snprintf(m_input.message, sizeof m_input.message, "%s", m_idat->message());
            ++m_next;
            return m_current != nullptr;
        }
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_read_row(m_png, m_row.data(), nullptr);
        ++m_next;
        return true;
    }
    void close() {
        m_idat.reset();
        if (m_png) png_destroy_read_struct(&m_png, m_pnginfo ? &m_pnginfo : nullptr, nullptr);
        m_png = nullptr;
        m_pnginfo = nullptr;
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }

    std::string m_path, m_error;
    PngLimits m_limits;
    DecodedPng m_info;
    PngInput m_input;
    static constexpr size_t kBuffer = size_t(256) << 10;
    std::unique_ptr<char[]> m_buffer;  // the file's stream buffer, kept for a restart
    std::FILE* m_file = nullptr;
    png_structp m_png = nullptr;
    png_infop m_pnginfo = nullptr;
    std::vector<uint8_t> m_row;
    std::unique_ptr<IdatRows> m_idat;       // the rows read past libpng, or none
    const uint8_t* m_current = nullptr;      // the last row read
    uint32_t m_next = 0;  // the next row the file gives
};

}  // namespace

std::unique_ptr<PngRowSource> png_rows_of(const DecodedPng& image) { return std::make_unique<DecodedRows>(image); }

std::unique_ptr<PngRowSource> open_png(const std::string& path, const PngLimits& limits, std::string& error) {
    auto streamed = std::make_unique<StreamedRows>();
    if (!streamed->open(path, limits, error)) return nullptr;
    const DecodedPng& info = streamed->info();
    if (!info.interlaced && uint64_t(info.stride) * info.height > limits.max_whole_bytes) return streamed;
    streamed.reset();
    auto image = std::make_unique<DecodedPng>();
    if (!read_png_file(path, limits, *image, error)) return nullptr;
    return std::make_unique<OwnedDecodedRows>(std::move(image));
}

// ---------------------------------------------------------------------------
// The preview goes through the project's one PNG writer; this class adds the
// file: created at open, removed when the image is not finished.
struct PngWriter::State {
    OutputFile out;
    zr::PngRowWriter png;
};

PngWriter::~PngWriter() { abandon(); }

void PngWriter::abandon() {
    if (!m_state) return;
    m_state->out.discard();
    delete m_state;
    m_state = nullptr;
}

bool PngWriter::open(const std::string& path, uint32_t width, uint32_t height, bool grey, double ppi,
                     std::string& error) {
    abandon();
    m_path = path;
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " cannot be a PNG file";
        return false;
    }
    m_state = new State;
    if (!m_state->out.open(path, error)) {
        delete m_state;
        m_state = nullptr;
        return false;
    }
    std::string why;
    if (!m_state->png.start(m_state->out.stream(), width, height, grey ? zr::PngFormat::Grey : zr::PngFormat::Rgb,
                            ppi, why)) {
        error = "cannot write " + path + ": " + why;
        abandon();
        return false;
    }
    return true;
}

bool PngWriter::write_row(const uint8_t* row) {
    if (!m_state) return false;
    std::string why;
    if (!m_state->png.write_row(row, why)) {
        m_error = "cannot write " + m_path + ": " + why;
        abandon();
        return false;
    }
    return true;
}

bool PngWriter::finish(std::string& error) {
    if (!m_state) {
        error = m_error.empty() ? "nothing was written" : m_error;
        return false;
    }
    std::string why;
    if (!m_state->png.finish(why)) {
        error = "cannot write " + m_path + ": " + why;
        abandon();
        return false;
    }
    // Put in place of its target only now, whole.
    const bool whole = m_state->out.commit(error);
    delete m_state;
    m_state = nullptr;
    return whole;
}
