// Row extraction and colour processing of job output: the colour-processing
// objects of a job are built here from the media database's hints and the
// csc1 table file; every raster row is read, converted through the csc1
// lookup table and the grey-toning or colour-adjust preprocessor (8- and
// 24-bit pages) or widened to the output resolution (1-bit pages), split
// into planes, compressed and written as row commands; runs of white rows
// become one skip command.
//
// Rows are independent, so they are converted and compressed by workers,
// each with its own colour objects, buffers and row provider, while the
// calling thread keeps everything the host sees in row order: the step
// before each row (the image bar and the cancel query) and every command of
// the stream. The stream is the same to the byte for any number of workers.
#pragma once
#include <Zimaging.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "vrix3.h"

// What a job's rows need to know of the device.
struct RowJob {
    int page_bits = 24;          // 24, 8 or 1
    bool grey_page = false;      // one plane per row
    bool color_device = true;    // m_color_flag
    int rgb_grey = 0;            // reduce RGB rows to grey
    int raster_width = 0;        // pixels extracted per row (m_raster_width)
    int printable_width = 0;     // W: pixels processed and written
    int factor_x = 1, factor_y = 1;
    const int (*palette)[3] = nullptr;  // palette colour table of 8-bit pages
};

// What the colour processing of a job is built from.
struct ColourSettings {
    const void* database = nullptr;  // the media database image
    uint16_t media_id = 0;           // VrixID
    const int16_t* key = nullptr;    // print-mode key: method, mode, table-block code
    // The preprocessor hint query: the library's, or what the job output
    // asks in its place.
    int16_t (*preproc_hint)(const void* database, uint16_t id, const int16_t key[3], uint32_t* out) = vrix3PreprocHint;
    int8_t brightness = 0;           // code of the brightness row
    int8_t saturation = 0;           // colour-adjust preprocessor
    bool grey_toning = false;        // the grey-toning preprocessor, else colour-adjust
    const char* csc1_path = nullptr; // the csc1 table file; null: none
};

// The step of the colour set-up or of a row that failed.
enum class ColourFailure { None, PreprocessorHint, Preprocessor, LookupTable, RowLookupTable, RowPreprocessor };

// The number of row workers of the next jobs: 0 follows the machine (the
// processors this process may run on), 1 converts on the calling thread.
void set_row_worker_count(int count);
// The number of workers a job of `rows` rows gets.
int row_workers_for(int rows);

// The pixel passes of a row, one at a time (for their benchmark and tests).
namespace row_passes {

// `width` pixels of a 32-bit page row (red, green, blue in the first three
// bytes, pure black and white stored exchanged) as red, green, blue triples;
// with `to_grey` a pixel whose three samples differ becomes three of its
// grey. True when every pixel is white.
bool extract_rgb(const uint8_t* row, uint32_t width, bool to_grey, uint8_t* rgb);

// A palette colour table in words: red, green and blue in the low three
// bytes, 0xFF in the top byte when the colour is white.
using PaletteWords = std::array<uint32_t, 256>;
PaletteWords palette_words(const int (*palette)[3]);
// `width` palette indices as red, green, blue triples; true when all are white.
bool extract_indexed(const uint8_t* row, uint32_t width, const PaletteWords& palette, uint8_t* rgb);

// `width` triples split into three planes of their first, second and third samples.
void split_planes(const uint8_t* triples, uint32_t width, uint8_t* p1, uint8_t* p2, uint8_t* p3);

}  // namespace row_passes

// A new row provider over the job's rows, from its first row (the caller
// deletes it); null when none can be had.
using RowProviderSource = std::function<Kepra::RowProviderInterface*()>;

class RowPipeline {
public:
    explicit RowPipeline(const RowJob& job);
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // Builds the preprocessor and, when its file opens, the csc1 lookup
    // table, in that order; the first step that fails.
    ColourFailure set_up_colour(const ColourSettings& settings);
    // True when a csc1 lookup table was built.
    bool has_lookup_table() const;

    // Buffers of the first worker; false when they cannot be allocated.
    bool allocate();

    // All `rows` rows: the first worker reads `provider`, further workers
    // (as many as row_workers_for gives and can be equipped) a provider each
    // from `more`. Before each row, in order, `go_on` is asked (the rows
    // before it are written by then, and no provider reads them again);
    // false stops the rows (a cancel) and sets `stopped`. Ends with the
    // pending white rows unless stopped. None, or the row step that failed
    // (the rows before it are written).
    ColourFailure write_rows(std::FILE* stream, Kepra::RowProviderInterface& provider, const RowProviderSource& more,
                             int rows, const std::function<bool()>& go_on, bool& stopped);

private:
    struct Worker;
    struct Slot;
    struct ColourObjects;
    struct ObjectsDeleter {
        void operator()(ColourObjects* objects) const;
    };
    using Objects = std::unique_ptr<ColourObjects, ObjectsDeleter>;

    Objects make_objects() const;
    void convert_row(Worker& worker, int row, Slot& slot) const;
    ColourFailure send_row(std::FILE* stream, const Slot& slot) const;
    ColourFailure write_rows_parallel(std::FILE* stream, std::vector<std::unique_ptr<Worker>>& workers, int rows,
                                      const std::function<bool()>& go_on, bool& stopped, bool& started);

    RowJob m_job;
    row_passes::PaletteWords m_palette{};
    uint32_t m_preproc_hint = 0, m_csc1_hint = 0;
    int8_t m_brightness = 0, m_saturation = 0;
    bool m_grey_toning = false;
    std::vector<uint8_t> m_csc1_table;
    uint32_t m_csc1_size = 0;
    int m_csc1_channels = 3;
    std::unique_ptr<Worker> m_first;
};
