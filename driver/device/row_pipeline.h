// Row extraction and colour processing of job output: the colour-processing
// objects of a job are built here from the media database's hints and the
// csc1 table file; every raster row is read into three 8-bit planes,
// converted through the csc1 lookup table and the grey-toning or
// colour-adjust preprocessor (8- and 24-bit pages) or widened to the output
// resolution (1-bit pages), and written as compressed row commands; runs of
// white rows become one skip command.
#pragma once
#include <Zimaging.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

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

// Extracts one row into the planes. Returns 1 for a white row, 0 for a row
// with ink, -1 when the provider has no further row.
int ExtractRasterRow(Kepra::RowProviderInterface& rows, const RowJob& job, uint8_t* plane1, uint8_t* plane2,
                     uint8_t* plane3);

// What the colour processing of a job is built from.
struct ColourSettings {
    const void* database = nullptr;  // the media database image
    uint16_t media_id = 0;           // VrixID
    const int16_t* key = nullptr;    // print-mode key: method, mode, table-block code
    int8_t brightness = 0;           // code of the brightness row
    int8_t saturation = 0;           // colour-adjust preprocessor
    bool grey_toning = false;        // the grey-toning preprocessor, else colour-adjust
    const char* csc1_path = nullptr; // the csc1 table file; null: none
};

// The step of the colour set-up or of a row that failed.
enum class ColourFailure { None, PreprocessorHint, Preprocessor, LookupTable, RowLookupTable, RowPreprocessor };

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
    bool has_lookup_table() const { return bool(m_objects.csc1); }

    // Buffers for the job; false when they cannot be allocated.
    bool allocate();

    // All rows: `rows` rows from `provider`, each preceded by `go_on`, which
    // answers false to stop (a cancel). Ends with the pending white rows
    // unless stopped. None, or the row step that failed; `stopped` says
    // whether go_on stopped the rows.
    ColourFailure write_rows(std::FILE* stream, Kepra::RowProviderInterface& provider, int rows,
                             const std::function<bool()>& go_on, bool& stopped);

    // One row: extraction, conversion, commands. None, or the step that failed.
    ColourFailure process_row(std::FILE* stream, Kepra::RowProviderInterface& rows);
    // After the last row: announces the white rows still pending.
    void finish(std::FILE* stream);

    // The planes of the last row (tests).
    const uint8_t* plane(int i) const { return m_planes[i].data(); }

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<uint8_t, FreeDeleter>;

    // A built lookup table and preprocessor; deleted and freed with it.
    struct ColourObjects {
        Block csc1, preproc;
        bool grey_toning = false;
        ~ColourObjects();
    };

    ColourFailure make_preprocessor(ColourObjects& objects) const;

    RowJob m_job;
    uint32_t m_preproc_hint = 0, m_csc1_hint = 0;
    int8_t m_brightness = 0, m_saturation = 0;
    Block m_csc1_table;
    ColourObjects m_objects;
    int m_csc1_channels = 3;
    std::vector<uint8_t> m_planes[3];
    std::vector<uint8_t> m_interleaved;
    std::vector<uint8_t> m_converted;
};
