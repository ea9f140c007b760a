// Row extraction and colour processing.
#include "row_pipeline.h"

#include <algorithm>
#include <cstring>

#include "imaging/xvq.h"
#include "raster_pixels.h"
#include "zyprg.h"

namespace {

inline uint8_t grey_of(int r, int g, int b) {
    const int v = (30 * r + 59 * g + 11 * b) / 100;
    return uint8_t(std::clamp(v, 0, 255));
}

// 24-bit rows: 4 bytes a pixel, red, green, blue first; black and white are
// stored exchanged.
bool extract_rgb(const uint8_t* row, const RowJob& job, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
    bool white = true;
    const int n = job.raster_width, W = job.printable_width;
    for (int x = 0; x < n; ++x, row += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, row, 4);
        pixel = exchange_black_white(pixel);
        int r = int(pixel & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel >> 16 & 0xFF);
        if (job.rgb_grey && !(r == g && g == b)) r = g = b = grey_of(r, g, b);
        p1[x] = uint8_t(r);
        p2[x] = uint8_t(g);
        p3[x] = uint8_t(b);
        if (x < W && (r & g & b) != 255) white = false;
    }
    return white;
}

bool extract_indexed(const uint8_t* row, const RowJob& job, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
    bool white = true;
    const int n = job.raster_width, W = job.printable_width;
    for (int x = 0; x < n; ++x) {
        const int* c = job.palette[row[x]];
        p1[x] = uint8_t(c[0]);
        p2[x] = uint8_t(c[1]);
        p3[x] = uint8_t(c[2]);
        if (x < W && (c[0] & c[1] & c[2]) != 255) white = false;
    }
    return white;
}

// 1-bit rows, most significant bit first: each of the first W pixels
// becomes factor_x equal bits of plane 1.
bool extract_bits(const uint8_t* row, const RowJob& job, uint8_t* p1) {
    const int W = job.printable_width, f = job.factor_x;
    const size_t out_bytes = (size_t(W) * size_t(f) + 7) / 8;
    std::memset(p1, 0, out_bytes);
    bool white = true;
    const int whole = W / 8;
    for (int i = 0; i <= whole; ++i) {
        uint8_t byte = i < whole ? row[i] : uint8_t(W % 8 ? row[i] & uint8_t(0xFF00 >> (W % 8)) : 0);
        if (!byte) continue;
        white = false;
        for (int bit = 0; bit < 8; ++bit) {
            if (!(byte & (0x80 >> bit))) continue;
            size_t at = size_t(i * 8 + bit) * size_t(f);
            for (int k = 0; k < f; ++k, ++at) p1[at >> 3] |= uint8_t(0x80 >> (at & 7));
        }
    }
    return white;
}

}  // namespace

int ExtractRasterRow(Kepra::RowProviderInterface& rows, const RowJob& job, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
    if (rows.rowsLeft() < 1) return -1;
    const uint8_t* row = rows.nextRowPointer();
    if (!row) return -1;
    bool white;
    switch (job.page_bits) {
    case 24: white = extract_rgb(row, job, p1, p2, p3); break;
    case 8: white = extract_indexed(row, job, p1, p2, p3); break;
    default: white = extract_bits(row, job, p1); break;
    }
    return white ? 1 : 0;
}

RowPipeline::RowPipeline(const RowJob& job, void* csc1, void* preproc, bool grey_toning)
    : m_job(job), m_csc1(csc1), m_preproc(preproc), m_grey_toning(grey_toning) {
    if (m_csc1 && xvq2_get_csc1_channels(m_csc1) == 1) m_csc1_channels = 1;
}

bool RowPipeline::allocate() {
    const size_t w = size_t(std::max(m_job.raster_width, 0));
    const size_t bits = (size_t(std::max(m_job.printable_width, 0)) * size_t(std::max(m_job.factor_x, 1)) + 7) / 8;
    try {
        m_planes[0].assign(std::max(4 * w + 4, bits + 4), 0);
        m_planes[1].assign(w + 1, 0);
        m_planes[2].assign(w + 1, 0);
        m_interleaved.assign(4 * w + 4, 0);
        m_converted.assign(4 * w + 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int RowPipeline::process_row(std::FILE* stream, Kepra::RowProviderInterface& rows) {
    uint8_t* p1 = m_planes[0].data();
    uint8_t* p2 = m_planes[1].data();
    uint8_t* p3 = m_planes[2].data();
    const bool white = ExtractRasterRow(rows, m_job, p1, p2, p3) != 0;
    const uint32_t W = uint32_t(std::max(m_job.printable_width, 0));

    if (m_job.page_bits == 1) {
        if (white) {
            ZYPRG_SkipRows(stream, uint32_t(m_job.factor_y));
            return 0;
        }
        const uint32_t bytes = uint32_t((uint64_t(W) * uint64_t(m_job.factor_x) + 7) / 8);
        const uint8_t* planes[1] = {p1};
        ZYPRG_SendRow(stream, planes, 1, bytes, uint32_t(m_job.factor_y));
        return 0;
    }

    // The conversion runs for every row, white or not.
    uint8_t* in = m_interleaved.data();
    for (uint32_t x = 0; x < W; ++x) {
        in[3 * x] = p1[x];
        in[3 * x + 1] = p2[x];
        in[3 * x + 2] = p3[x];
    }
    uint8_t* out = m_converted.data();
    if (!xvq2_xform_csc1(m_csc1, in, nullptr, W, out)) return 1;
    // The table's output is the preprocessor's input, three samples a pixel;
    // a single-channel table's sample stands for all three.
    const uint8_t* pre_in = out;
    if (m_csc1_channels == 1) {
        for (uint32_t x = 0; x < W; ++x) in[3 * x] = in[3 * x + 1] = in[3 * x + 2] = out[x];
        pre_in = in;
    } else {
        for (uint32_t x = 0; x < W; ++x) {
            p1[x] = out[3 * x];
            p2[x] = out[3 * x + 1];
            p3[x] = out[3 * x + 2];
        }
        std::memcpy(in, out, size_t(W) * 3);
        pre_in = in;
    }
    if (m_csc1_channels == 1)
        for (uint32_t x = 0; x < W; ++x) p1[x] = p2[x] = p3[x] = out[x];
    const int ok = m_grey_toning ? xvq2_xform_preproc(m_preproc, pre_in, W, out)
                                 : xvq_xform_preproc3(m_preproc, pre_in, nullptr, W, out);
    if (!ok) return 2;
    if (m_grey_toning) {
        std::memcpy(p1, out, W);
    } else {
        for (uint32_t x = 0; x < W; ++x) p1[x] = out[3 * x];
        if (m_job.color_device)
            for (uint32_t x = 0; x < W; ++x) {
                p2[x] = out[3 * x + 1];
                p3[x] = out[3 * x + 2];
            }
    }
    if (white) {
        ZYPRG_SkipRows(stream, 1);
        return 0;
    }
    const uint8_t* planes[3] = {p1, p2, p3};
    ZYPRG_SendRow(stream, planes, m_job.grey_page ? 1 : 3, W, 1);
    return 0;
}

void RowPipeline::finish(std::FILE* stream) { ZYPRG_SendWhiteRows(stream); }
