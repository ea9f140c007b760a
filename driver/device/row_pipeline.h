// Row extraction and colour processing of job output: every raster row is
// read into three 8-bit planes, converted through the csc1 lookup table and
// the grey-toning or colour-adjust preprocessor (8- and 24-bit pages) or
// widened to the output resolution (1-bit pages), and written as compressed
// row commands; runs of white rows become one skip command.
#pragma once
#include <Zimaging.h>

#include <cstdint>
#include <cstdio>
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

class RowPipeline {
public:
    // The processing of one job. `csc1` and `preproc` are built objects of
    // the image-processing library (csc1 may be null on a 1-bit page);
    // `grey_toning` says which preprocessor it is. Nothing is owned.
    RowPipeline(const RowJob& job, void* csc1, void* preproc, bool grey_toning);

    // Buffers for the job; false when they cannot be allocated.
    bool allocate();

    // One row: extraction, conversion, commands. Returns 0, or the failed
    // step: 1 the lookup-table conversion, 2 the preprocessor conversion.
    int process_row(std::FILE* stream, Kepra::RowProviderInterface& rows);
    // After the last row: announces the white rows still pending.
    void finish(std::FILE* stream);

    // The planes of the last row (tests).
    const uint8_t* plane(int i) const { return m_planes[i].data(); }

private:
    RowJob m_job;
    void* m_csc1;
    void* m_preproc;
    bool m_grey_toning;
    int m_csc1_channels = 3;
    std::vector<uint8_t> m_planes[3];
    std::vector<uint8_t> m_interleaved;
    std::vector<uint8_t> m_converted;
};
