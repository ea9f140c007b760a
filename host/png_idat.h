// The rows of a large 8-bit PNG image, not interlaced, read straight from its
// image data. Most of reading such an image is inflating it, and ISA-L
// inflates faster than zlib does under libpng; the rest is what
// libpng does for these images: each IDAT chunk's CRC checked, the zlib
// header checked, each row's filter undone. The stream's own checksum is not
// computed (the chunks' CRCs cover every byte), as the libpng reader is told.
//
// Only images whose rows come out of libpng as the file holds them are read
// this way (see applies); libpng still reads the header and everything before
// the image data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class IdatRows {
public:
    // Reads exactly n bytes of the file; false when the file ends first.
    using Read = bool (*)(void* file, uint8_t* out, size_t n);
    // That for a std::FILE.
    static bool read_file(void* file, uint8_t* out, size_t n);

    // Grey or colour without a see-through entry, colour with alpha, palette
    // indices: 8 bits a sample, not interlaced.
    static bool applies(int colour_type, int bit_depth, bool interlaced, bool see_through);
    // Bytes a pixel for such an image (colour_type as in the file).
    static unsigned pixel_bytes(int colour_type);

    // `read` gives the file from the first IDAT chunk's length on. The rows
    // are inflated `batch_bytes` at a time (at least one row).
    IdatRows(Read read, void* file, uint32_t height, size_t row_bytes, unsigned pixel_bytes,
             size_t batch_bytes = size_t(1) << 20);
    ~IdatRows();
    IdatRows(const IdatRows&) = delete;
    IdatRows& operator=(const IdatRows&) = delete;

    // The next row, top first, valid until the call after next; null when it
    // cannot be had, with the reason in message(). The last row is given only
    // once its chunk's CRC is checked.
    const uint8_t* next();
    const char* message() const { return m_message; }

private:
    bool fail(const char* message);
    bool begin_chunk();
    bool end_chunk();
    bool read_data(uint32_t& n);
    bool fill();
    bool read_zlib_header();
    bool inflate_batch();
    bool unfilter(const uint8_t* raw);
    bool finish();

    struct Inflater;
    std::unique_ptr<Inflater> m_inflater;
    Read m_read;
    void* m_file;
    uint32_t m_height;
    size_t m_row_bytes;
    unsigned m_pixel_bytes;
    uint32_t m_next = 0;  // the next row given
    // The compressed bytes read and not yet inflated, from the chunk whose
    // data has m_chunk_left bytes still to read.
    std::unique_ptr<uint8_t[]> m_in;
    bool m_in_chunk = false;
    uint32_t m_chunk_left = 0;
    uint32_t m_crc = 0;
    uint8_t m_header[2];
    unsigned m_header_got = 0;
    // Rows inflated, each its filter byte and row_bytes: m_batch_rows of
    // them, m_batch_next the next to unfilter.
    std::unique_ptr<uint8_t[]> m_batch;
    uint32_t m_batch_capacity, m_batch_rows = 0, m_batch_next = 0;
    // The row given and the one above it (zeros above the top row).
    std::unique_ptr<uint8_t[]> m_row, m_prior;
    bool m_failed = false;
    char m_message[128] = "";
};
