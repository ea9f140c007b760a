// PNG files in and out of zplot: a reader for the images a user places on a
// sheet (every colour type and bit depth, interlaced or not) that bounds what
// a file can make it allocate, and a writer for sheet previews.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// What a PNG file may make the reader allocate. An image wider or higher
// than max_width x max_height is refused (65535: more than twice the widest
// sheet, a 44-inch roll at 600 dpi being 26400 dots); a chunk's memory and
// the number of ancillary chunks kept are limited too. An image decoded
// whole may take at most max_pixel_bytes. A file must also be long enough to
// hold its image compressed (deflate packs at most 1032 bytes into one), so
// a short file cannot claim a huge one.
//
// open_png decodes an image whole when its pixels take at most
// max_whole_bytes (or it is interlaced, which needs the whole image); a
// larger one is read row by row as it is drawn, so only a few rows of it are
// held at a time.
struct PngLimits {
    uint32_t max_width = 65535, max_height = 65535;
    uint64_t max_pixel_bytes = uint64_t(1) << 30;
    uint64_t max_whole_bytes = uint64_t(64) << 20;
    uint32_t max_chunk_cache = 128;
    uint64_t max_chunk_bytes = uint64_t(8) << 20;
};

enum class PngKind {
    Bitonal,  // 1-bit grey: 8 pixels a byte, most significant bit first, a set bit white
    Grey,     // 8-bit grey
    Palette,  // 8-bit indices into `palette`
    Rgb,      // red, green, blue
    Rgba,     // red, green, blue, alpha
};

struct DecodedPng {
    PngKind kind = PngKind::Rgb;
    uint32_t width = 0, height = 0;
    size_t stride = 0;            // bytes from one row to the next
    std::vector<uint8_t> pixels;  // rows, top row first (empty for an image read row by row)
    // Palette images: colour words (alpha 24-31, red 16-23, green 8-15, blue
    // 0-7); indices past the file's palette read as opaque black.
    uint32_t palette[256] = {};
    double ppi_x = 0, ppi_y = 0;    // the file's resolution; 0 when it gives none
    // Some pixel is not fully opaque; for an image read row by row, some
    // pixel may be (the file has an alpha channel or a see-through entry).
    bool has_transparency = false;
    bool interlaced = false;
    // The file's own bit depth and colour type (0 grey, 2 RGB, 3 palette, 4
    // grey with alpha, 6 RGB with alpha), whichever kind it is read as.
    int file_bit_depth = 0, file_colour_type = -1;

    int channels() const;
    // The file's own kind: "16-bit grey", "8-bit grey with alpha", ...
    std::string file_kind() const;
    // Pixel (x, y) as red, green, blue, alpha.
    void rgba(uint32_t x, uint32_t y, uint8_t out[4]) const;
};

const char* png_kind_name(PngKind kind);

// Decodes a whole PNG file held in memory; false with the reason in `error`.
bool decode_png(const uint8_t* data, size_t size, const PngLimits& limits, DecodedPng& image, std::string& error);
bool read_png_file(const std::string& path, const PngLimits& limits, DecodedPng& image, std::string& error);

// The rows of a PNG image in its kind's layout (`info().stride` bytes each).
// Rows are best asked for top to bottom: an image read row by row goes back
// to the file's start for a row above the last one read.
class PngRowSource {
public:
    virtual ~PngRowSource() = default;
    // The image's kind, size, palette and resolution (no pixels).
    virtual const DecodedPng& info() const = 0;
    // Row y (below height); null when it cannot be read, with the reason in error().
    virtual const uint8_t* row(uint32_t y) = 0;
    virtual const std::string& error() const = 0;
};

// A PNG file, decoded whole or read row by row as PngLimits says; null with
// the reason in `error`.
std::unique_ptr<PngRowSource> open_png(const std::string& path, const PngLimits& limits, std::string& error);
// The rows of an image decoded whole, which must outlive them.
std::unique_ptr<PngRowSource> png_rows_of(const DecodedPng& image);

// Writes an 8-bit grey or red-green-blue PNG row by row to an OutputFile: the
// target is replaced only by a whole image, and nothing else is removed.
class PngWriter {
public:
    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();
    bool open(const std::string& path, uint32_t width, uint32_t height, bool grey, double ppi, std::string& error);
    bool write_row(const uint8_t* row);
    bool finish(std::string& error);
    const std::string& error() const { return m_error; }

private:
    void abandon();
    struct State;
    State* m_state = nullptr;
    std::string m_path, m_error;
};
