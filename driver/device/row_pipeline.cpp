// Row extraction and colour processing.
#include "row_pipeline.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "imaging/xvq.h"
#include "mediadb/vrix3.h"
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
        int r = row[0], g = row[1], b = row[2];
        if ((r & g & b) == 255) r = g = b = 0;
        else if ((r | g | b) == 0) r = g = b = 255;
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

namespace {

// A zero-filled block of n bytes (at least one), or null.
uint8_t* zeroed(size_t n) { return static_cast<uint8_t*>(std::calloc(n ? n : 1, 1)); }

}  // namespace

RowPipeline::RowPipeline(const RowJob& job) : m_job(job) {}

RowPipeline::~RowPipeline() = default;

RowPipeline::ColourObjects::~ColourObjects() {
    if (csc1) xvq2_delete_csc1(csc1.get());
    if (preproc) {
        if (grey_toning) xvq2_delete_preproc(preproc.get());
        else xvq_delete_preproc3(preproc.get());
    }
}

// The grey-toning preprocessor takes R, G, B and gives one grey sample
// (format 10); the colour-adjust one takes and gives R, G, B (format 0).
ColourFailure RowPipeline::make_preprocessor(ColourObjects& objects) const {
    uint32_t size = 0;
    xvq2_preproc_params grey{};
    xvq_preproc3_params colour{};
    if (objects.grey_toning) {
        grey.brightness = m_brightness;
        grey.flags = m_preproc_hint;
        size = xvq2_create_preproc(grey);
    } else {
        colour.saturation = m_saturation;
        colour.brightness = m_brightness;
        colour.flags = m_preproc_hint;
        size = xvq_create_preproc3(colour);
    }
    if (size) objects.preproc.reset(zeroed(size));
    if (!size || !objects.preproc) return ColourFailure::Preprocessor;
    if (objects.grey_toning) {
        grey.block = objects.preproc.get();
        xvq2_create_preproc(grey);
        xvq2_set_preproc_format(objects.preproc.get(), 10);
    } else {
        colour.block = objects.preproc.get();
        xvq_create_preproc3(colour);
        xvq_set_preproc3_format(objects.preproc.get(), 0);
    }
    return ColourFailure::None;
}

ColourFailure RowPipeline::set_up_colour(const ColourSettings& settings) {
    // The rows are 8-bit: 16-bit samples are never asked for.
    const uint32_t wide = XVQ_FLAG_IN16 | XVQ_FLAG_OUT16;
    if (vrix3PreprocHint(settings.database, settings.media_id, settings.key, &m_preproc_hint) != 1)
        return ColourFailure::PreprocessorHint;
    m_preproc_hint &= ~wide;
    m_brightness = settings.brightness;
    m_saturation = settings.saturation;
    m_objects.grey_toning = settings.grey_toning;
    if (const ColourFailure failed = make_preprocessor(m_objects); failed != ColourFailure::None) return failed;
    // The csc1 hint goes into the same word, its result not checked.
    m_csc1_hint = m_preproc_hint;
    vrix3Csc1Hint(settings.database, settings.media_id, settings.key, &m_csc1_hint);
    m_csc1_hint &= ~wide;

    std::FILE* file = settings.csc1_path ? std::fopen(settings.csc1_path, "rb") : nullptr;
    if (!file) return ColourFailure::None;  // no lookup table
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length > 0 && length < INT_MAX) m_csc1_table.reset(zeroed(size_t(length)));
    const bool read = m_csc1_table && std::fread(m_csc1_table.get(), 1, size_t(length), file) == size_t(length);
    std::fclose(file);
    xvq2_csc1_params p{};
    p.size = read ? uint32_t(length) : 0;
    p.table = m_csc1_table.get();
    p.flags = m_csc1_hint;
    const uint32_t size = read ? xvq2_create_csc1(p) : 0;
    if (size) m_objects.csc1.reset(zeroed(size));
    if (!size || !m_objects.csc1) {
        m_csc1_table.reset();
        return ColourFailure::LookupTable;
    }
    p.block = m_objects.csc1.get();
    xvq2_create_csc1(p);
    m_csc1_channels = xvq2_get_csc1_channels(m_objects.csc1.get()) == 1 ? 1 : 3;
    return ColourFailure::None;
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

ColourFailure RowPipeline::process_row(std::FILE* stream, Kepra::RowProviderInterface& rows) {
    uint8_t* p1 = m_planes[0].data();
    uint8_t* p2 = m_planes[1].data();
    uint8_t* p3 = m_planes[2].data();
    const bool white = ExtractRasterRow(rows, m_job, p1, p2, p3) != 0;
    const uint32_t W = uint32_t(std::max(m_job.printable_width, 0));

    if (m_job.page_bits == 1) {
        if (white) {
            ZYPRG_SkipRows(stream, uint32_t(m_job.factor_y));
            return ColourFailure::None;
        }
        const uint32_t bytes = uint32_t((uint64_t(W) * uint64_t(m_job.factor_x) + 7) / 8);
        const uint8_t* planes[1] = {p1};
        ZYPRG_SendRow(stream, planes, 1, bytes, uint32_t(m_job.factor_y));
        return ColourFailure::None;
    }

    // The conversion runs for every row, white or not.
    uint8_t* in = m_interleaved.data();
    for (uint32_t x = 0; x < W; ++x) {
        in[3 * x] = p1[x];
        in[3 * x + 1] = p2[x];
        in[3 * x + 2] = p3[x];
    }
    uint8_t* out = m_converted.data();
    if (!xvq2_xform_csc1(m_objects.csc1.get(), in, nullptr, W, out)) return ColourFailure::RowLookupTable;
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
    void* preproc = m_objects.preproc.get();
    const int ok = m_objects.grey_toning ? xvq2_xform_preproc(preproc, pre_in, W, out)
                                         : xvq_xform_preproc3(preproc, pre_in, nullptr, W, out);
    if (!ok) return ColourFailure::RowPreprocessor;
    if (m_objects.grey_toning) {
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
        return ColourFailure::None;
    }
    const uint8_t* planes[3] = {p1, p2, p3};
    ZYPRG_SendRow(stream, planes, m_job.grey_page ? 1 : 3, W, 1);
    return ColourFailure::None;
}

void RowPipeline::finish(std::FILE* stream) { ZYPRG_SendWhiteRows(stream); }

ColourFailure RowPipeline::write_rows(std::FILE* stream, Kepra::RowProviderInterface& provider, int rows,
                                      const std::function<bool()>& go_on, bool& stopped) {
    stopped = false;
    for (int row = 0; row < rows; ++row) {
        if (!go_on()) {
            stopped = true;
            return ColourFailure::None;
        }
        if (const ColourFailure failed = process_row(stream, provider); failed != ColourFailure::None) return failed;
    }
    finish(stream);
    return ColourFailure::None;
}
