// Command-stream decoder: reads the printer command stream of one job (the
// data of a packet file, or a bare stream file) strictly, command by command,
// and rebuilds the page's planes from its rows.
//
// Accepted is exactly what the driver writes: the PJL job header, embedded
// tables, one page with its image configuration, resolution, position and
// raster start, the row commands (skip, plane, last plane of a row) with
// PackBits data, and the raster, page and job end. Anything else is refused
// with the offset of the offending byte and a reason.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace zr {

enum class PageKind {
    Colour,   // three 8-bit planes a row
    Grey,     // one 8-bit plane
    Bilevel,  // one 1-bit plane (most significant bit first) at the output resolution
};

// One "@PJL SET NAME=VALUE" line of the job header, as written.
struct PjlSetting {
    std::string name;
    std::string value;
};

struct EmbeddedTable {
    size_t offset = 0;  // of the table's bytes in the stream
    size_t size = 0;
};

// Compressed bytes of one plane in the stream.
struct PlaneData {
    size_t offset = 0;
    size_t length = 0;
};

// A row that carries data; rows not listed are white.
struct DataRow {
    uint64_t y = 0;
    PlaneData planes[3];
};

struct DecodedPage {
    PageKind kind = PageKind::Colour;
    std::vector<uint8_t> imageConfig;  // the data bytes of the configure-image-data command
    int32_t resolutionX = 0, resolutionY = 0;
    bool oneResolutionCommand = false;  // one command for both directions
    int32_t positionX = 0, positionY = 0;
    int32_t compression = 0;
    uint32_t planeCount = 0;
    uint64_t planeBytes = 0;  // bytes of a plane row; 0 while no row carries data
    uint64_t height = 0;      // rows, white ones included
    uint64_t whiteRows = 0;
    uint64_t skipCommands = 0;
    std::vector<DataRow> rows;
};

struct DecodedCommandStream {
    std::vector<uint8_t> bytes;  // the stream itself
    std::vector<PjlSetting> pjl;
    std::vector<EmbeddedTable> tables;
    DecodedPage page;

    // Value of a PJL setting, or empty.
    std::string pjl_value(const std::string& name) const;
    // Name of embedded table `index` ("ingamma", "csc2", ...). The stream
    // carries no names: a table is named by its place when all six are
    // there, else the name is empty (an empty table file is left out).
    std::string table_name(size_t index) const;
    // Byte of a white row's plane: FF on 8-bit planes, 00 on a 1-bit plane.
    uint8_t white_byte() const { return page.kind == PageKind::Bilevel ? 0x00 : 0xFF; }
    // Decodes data row `index` into `out`: its planes back to back.
    void read_row(size_t index, std::vector<uint8_t>& out) const;
    // Calls `visit` for every row of the page in order, with its planes back
    // to back (white rows filled with the white byte).
    void for_each_row(const std::function<void(uint64_t y, const uint8_t* planes)>& visit) const;
    // Plane `k` of the whole page, height x planeBytes bytes.
    std::vector<uint8_t> plane(uint32_t k) const;
};

bool decode_command_stream(const uint8_t* data, size_t size, DecodedCommandStream& out, std::string& error);
bool decode_command_stream(const std::vector<uint8_t>& bytes, DecodedCommandStream& out, std::string& error);
// The same, keeping `bytes` themselves in `out` in place of a copy.
bool decode_command_stream(std::vector<uint8_t>&& bytes, DecodedCommandStream& out, std::string& error);

// The PJL settings, the embedded tables and the page, one "name: value" line each.
void print_command_stream(const DecodedCommandStream& stream, std::ostream& out);

}  // namespace zr
