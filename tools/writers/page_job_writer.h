// A whole print job of one page written through the printer command writer,
// in the order of calls the device uses: the fixture of the command-stream
// tests and the source of the decoder's fuzz seeds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "command_stream.h"

namespace zr {

struct PageJob {
    PageKind kind = PageKind::Colour;
    uint32_t planeBytes = 0;  // bytes of each plane of a row
    uint32_t repeat = 1;      // 1-bit page: each row is sent this many times, a white row counts as many
    // Each row: its planes (three on a colour page, else one), or none for a white row.
    std::vector<std::vector<std::vector<uint8_t>>> rows;
};

// Sets the image configuration and compression of the writer state for a page kind.
void set_writer_page_kind(PageKind kind);

// Writes the job of `job` with the rest of the writer state already filled
// (paper, margins, resolutions, table paths): job start, page start,
// position, raster start, the rows, and the raster, page and job end.
// Returns the job start's result (0, or -1 when a table could not be
// embedded: nothing more is written), or -2 when the writer refused a row.
int write_page_job(std::FILE* stream, const PageJob& job, int32_t custom_width = 0, int32_t custom_length = 0);

// Writes a small table under each table file name into `directory` (the
// second one empty, the others a few letters), for jobs that embed tables.
void write_sample_tables(const std::string& directory);

}  // namespace zr
