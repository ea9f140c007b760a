// Printer command writer: the command stream of one print job in the
// printer's own language. A PJL job header with the printer-side colour
// tables embedded whole, the page's image-configuration, resolution and
// position commands, the raster rows compressed with PackBits, and the page
// and job end.
//
// The writer keeps one module-wide state (the driver handles one job at a
// time). The device resets it, fills it, and calls the operations below in
// this order for a job of one page:
//
//   ZYPRG_ResetJob; fill ZYPRG_GetState(); ZYPRG_AllocRowBuffer;
//   ZYPRG_SendJobStart (on failure: ZYPRG_FreeRowBuffer, abandon the job);
//   ZYPRG_SendPageStart; ZYPRG_SendPosition(0, 0); ZYPRG_SendRasterStart;
//   per row: ZYPRG_SkipRows for a white row, ZYPRG_SendRow for a row with ink;
//   ZYPRG_SendWhiteRows after the last row;
//   ZYPRG_SendRasterEnd; ZYPRG_SendPageEnd; ZYPRG_SendJobEnd; ZYPRG_FreeRowBuffer.
//
// Every byte goes through one write path that remembers the first failure:
// after the job end ZYPRG_WriteFailed() says whether the stream is whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "packbits.h"

enum : uint32_t {
    ZYPRG_TABLE_COUNT = 6,
    ZYPRG_PATH_SIZE = 260,        // a table path with its NUL
    ZYPRG_PAPER_NAME_SIZE = 32,   // the PJL paper name with its NUL
    ZYPRG_MOST_PLANES = 4,        // planes of a row (no page has more than three)
};

// The printer-side tables in the order they are embedded.
enum ZYPRG_Table : uint32_t {
    ZYPRG_TABLE_INGAMMA,
    ZYPRG_TABLE_CSC2,
    ZYPRG_TABLE_OUTGAMMA,
    ZYPRG_TABLE_RESOPARAM,
    ZYPRG_TABLE_ED,
    ZYPRG_TABLE_INDEX,
};

// File names of the tables in the temporary directory, in embedding order:
// "ingamma.tbl", "csc2.tbl", "outgamma.tbl", "resoparam.tbl", "ed.tbl", "index.tbl".
extern const char* const ZYPRG_TableFileNames[ZYPRG_TABLE_COUNT];

// Orientation flag values.
enum : uint8_t { ZYPRG_LONGEDGE = 0, ZYPRG_SHORTEDGE = 1 };

struct ZYPRG_State {
    // Image configuration; reset to 0, 0, -1 -1 -1, -1, 0. A negative bit
    // count is "not given".
    int8_t colour_space;
    int8_t encoding;
    int8_t component_bits[3];
    int8_t grey_bits;
    uint8_t compression;  // method of the raster-start command

    // PJL header; reset to empty, SHORTEDGE and zero margins.
    char paper_name[ZYPRG_PAPER_NAME_SIZE];  // "CUSTOM" selects the custom size lines
    uint8_t orientation;                     // ZYPRG_SHORTEDGE or ZYPRG_LONGEDGE
    int16_t top_margin, bottom_margin, left_margin, right_margin;

    // Not reset. The job resolution goes into the PJL header when the tables
    // are embedded, the raster resolution when they are not; the raster
    // resolution is always the page's resolution command.
    int32_t job_resolution_x, job_resolution_y;
    int32_t raster_resolution_x, raster_resolution_y;

    // Not reset. Tables to embed, in ZYPRG_Table order; null = not sent.
    const char* table_paths[ZYPRG_TABLE_COUNT];

    // White rows counted but not yet announced; reset and cleared by the page start.
    uint32_t pending_white_rows;

    // Not reset. Output buffer of the row encoder.
    uint8_t* row_buffer;
    size_t row_buffer_size;

    // Set by the first write that fails (or a row that is refused): the
    // stream is not whole. Cleared by the reset and the job start.
    bool write_failed;

    // Storage of the paths that ZYPRG_SetTablePaths builds.
    char table_path_storage[ZYPRG_TABLE_COUNT][ZYPRG_PATH_SIZE];
};

// The writer's module-wide state.
ZYPRG_State& ZYPRG_GetState();

// Sets the state to its reset values (see ZYPRG_State).
void ZYPRG_ResetJob();

// Copies the PJL paper name into the state. A name of more than 31
// characters is refused (false) and leaves the state as it was.
bool ZYPRG_SetPaperName(const char* name);

// Points the six table paths at `directory` followed directly by each file
// name of ZYPRG_TableFileNames. When a path would not fit in ZYPRG_PATH_SIZE
// the call is refused (false) and no table is sent.
bool ZYPRG_SetTablePaths(const char* directory);
// No table is sent (a 1-bit page).
void ZYPRG_ClearTablePaths();

// Allocates the row encoder's buffer: 8 bytes for each column of the raster.
// Frees an earlier buffer first. False when it cannot be allocated.
bool ZYPRG_AllocRowBuffer(uint32_t raster_width);
// Frees the row buffer and forgets it; a second call does nothing.
void ZYPRG_FreeRowBuffer();

// True when a write of this job failed or was short, or a row was refused:
// the stream is not whole and must not be sent.
bool ZYPRG_WriteFailed();

// Writes the configure-image-data command: the grey form when the colour
// space is 2, the grey bits are positive and no component bits are given;
// else the short form for colour spaces 2 and 18; else the fixed form.
void ZYPRG_SendImageConfig(std::FILE* stream, int8_t colour_space, int8_t encoding, int8_t bits_per_index,
                           int8_t component_bits1, int8_t component_bits2, int8_t component_bits3,
                           int8_t grey_bits);

// Writes a NUL-terminated text without its NUL.
void ZYPRG_WriteText(std::FILE* stream, const char* text);
// Writes `length` bytes.
void ZYPRG_WriteBytes(std::FILE* stream, const void* data, size_t length);

// Writes the job header: the PJL lines, then the tables whose paths are set,
// then the end of the header. `tables_omitted` is 1 for a 1-bit page (the
// PJL header then gives the raster resolution), else 0 (the job resolution).
// The custom paper size (whole media units) is used when the paper name is
// "CUSTOM". Returns 0, or -1 when a table cannot be embedded; nothing further
// is written then.
int16_t ZYPRG_SendJobStart(std::FILE* stream, uint8_t tables_omitted, int32_t custom_paper_width,
                           int32_t custom_paper_length);

// Embeds one table file whole. Returns 0 (also when the file is empty or
// cannot be read whole: nothing is written for it then), or -1 when it cannot
// be opened (with an "ERROR!: " line on standard error) or its bytes cannot
// be allocated.
int16_t ZYPRG_SendTableFile(std::FILE* stream, const char* path);

// Clears the pending white rows, writes the image configuration from the
// state and the page's resolution command.
void ZYPRG_SendPageStart(std::FILE* stream);
void ZYPRG_SendPosition(std::FILE* stream, int32_t x, int32_t y);
void ZYPRG_SendRasterStart(std::FILE* stream);
void ZYPRG_SendRasterEnd(std::FILE* stream);
void ZYPRG_SendPageEnd(std::FILE* stream);
// Writes the job end and flushes the stream, so that a failure to store the
// last bytes is seen by ZYPRG_WriteFailed too.
void ZYPRG_SendJobEnd(std::FILE* stream);

// Counts `rows` white rows; they are announced by one skip command before
// the next row with data (or by ZYPRG_SendWhiteRows).
void ZYPRG_SkipRows(std::FILE* stream, uint32_t rows);
// Announces the pending white rows, if any, with one skip command.
void ZYPRG_SendWhiteRows(std::FILE* stream);

// Writes one row with data: the pending white rows first, then each plane
// compressed, every plane but the last as "more planes of this row follow"
// and the last as "row ends". The whole row is written `repeat` times (a
// 1-bit row at a higher output resolution); each plane is compressed once.
// False, with nothing written, when the compressed planes may not fit the
// row buffer; the stream then counts as failed (ZYPRG_WriteFailed).
bool ZYPRG_SendRow(std::FILE* stream, const uint8_t* const* planes, uint32_t plane_count, uint32_t plane_bytes,
                   uint32_t repeat);

// Whether a row of `plane_count` planes of `plane_bytes` bytes each may be
// sent: the row buffer is had and holds the planes compressed.
bool ZYPRG_RowFits(uint32_t plane_count, uint32_t plane_bytes);
// Writes one row as ZYPRG_SendRow does, with its planes compressed already
// (by ZYPRG_CompressRow, `lengths[p]` bytes each, one after the other in
// `data`). The same refusal as ZYPRG_SendRow when the row does not fit.
bool ZYPRG_SendCompressedRow(std::FILE* stream, const uint8_t* data, const uint32_t* lengths, uint32_t plane_count,
                             uint32_t plane_bytes, uint32_t repeat);

