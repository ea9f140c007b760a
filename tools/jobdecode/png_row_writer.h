// The project's one PNG writer: an image written row by row with libpng to
// an open file, as 1-bit grey, 8-bit grey or 8-bit red-green-blue. Used by
// the job decoder's page preview and by zplot's sheet previews.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace zr {

enum class PngFormat {
    Bilevel,  // 1-bit grey: 8 pixels a byte, most significant bit first, a set bit white
    Grey,     // 8-bit grey
    Rgb,      // red, green, blue
};

class PngRowWriter {
public:
    PngRowWriter() = default;
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;
    ~PngRowWriter();

    // Writes the image header to `file` (not owned, never closed here);
    // `ppi` > 0 records the resolution. False, with libpng's reason or the
    // write failure in `error`, and nothing more can be written.
    bool start(std::FILE* file, uint32_t width, uint32_t height, PngFormat format, double ppi, std::string& error);
    // One row of the image, top row first, in the format's layout.
    bool write_row(const uint8_t* row, std::string& error);
    // The image end, after the last row.
    bool finish(std::string& error);

private:
    struct State;
    void release();
    State* m_state = nullptr;
};

}  // namespace zr
