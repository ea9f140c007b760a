// Row extraction and colour processing, on as many workers as the job gets.
#include "row_pipeline.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "processor.h"
#include "vrix3.h"
#include "xvq.h"
#include "zyprg.h"

namespace {

std::atomic<int> g_row_workers{0};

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

using Block = std::unique_ptr<uint8_t, void (*)(void*)>;

// A zero-filled block of n bytes (at least one); null inside when none.
Block zeroed(size_t n) { return Block(static_cast<uint8_t*>(std::calloc(n ? n : 1, 1)), &std::free); }

}  // namespace

namespace row_passes {

// The passes run four or sixteen pixels at a time, in vectors of four
// 32-bit lanes (the GCC and Clang vector extensions, which every target has)
// or, for palette rows, in words: no branch for a pixel, and the white test
// an AND of every colour. The words are read and written in memory order.
static_assert(std::endian::native == std::endian::little, "pixels are taken apart as little-endian words");

namespace {

using Lanes = uint32_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

Lanes load_lanes(const uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store_lanes(uint8_t* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Four page pixels as colours (red, green, blue in the low three bytes of
// each lane, the top byte 0): black and white exchanged back as
// exchange_black_white does, then, with `ToGrey`, three of their grey_of.
template <bool ToGrey>
Lanes colours_of(Lanes pixels) {
    constexpr uint32_t kRgb = 0x00FFFFFFu;
    Lanes c = pixels & kRgb;
    c ^= Lanes((c == 0) | (c == kRgb)) & kRgb;
    if constexpr (ToGrey) {
        // A grey pixel is its own grey: the weights add up to 100.
        const Lanes r = c & 0xFF, g = c >> 8 & 0xFF, b = c >> 16;
        c = (30 * r + 59 * g + 11 * b) / 100 * 0x010101u;
    }
    return c;
}

// The colours of four lanes as 12 bytes at `out`, written as two 8-byte
// stores, the second of which writes two bytes past the 12.
void store_triples(uint8_t* out, Lanes c) {
    Halves h = Halves(c);
    h = (h & 0xFFFFFFu) | (h >> 8 & 0xFFFFFF000000u);
    const uint64_t low = h[0], high = h[1];
    std::memcpy(out, &low, 8);
    std::memcpy(out + 6, &high, 8);
}

template <bool ToGrey>
bool extract_rgb_lanes(const uint8_t* row, uint32_t width, uint8_t* rgb) {
    Lanes all = Lanes{} | 0x00FFFFFFu;
    uint32_t x = 0;
    // While five pixels or more are left, the stores' two bytes past a
    // vector's triples fall on the next pixel's.
    for (; width - x > 4; x += 4) {
        const Lanes c = colours_of<ToGrey>(load_lanes(row + 4 * size_t(x)));
        all &= c;
        store_triples(rgb + 3 * size_t(x), c);
    }
    if (x < width) {
        // The last one to four pixels, padded with zero pixels, which are
        // white and stay white.
        const uint32_t n = width - x;
        uint8_t in[16] = {}, out[16];
        std::memcpy(in, row + 4 * size_t(x), 4 * size_t(n));
        const Lanes c = colours_of<ToGrey>(load_lanes(in));
        all &= c;
        store_triples(out, c);
        std::memcpy(rgb + 3 * size_t(x), out, 3 * size_t(n));
    }
    return (all[0] & all[1] & all[2] & all[3]) == 0x00FFFFFFu;
}

}  // namespace

bool extract_rgb(const uint8_t* row, uint32_t width, bool to_grey, uint8_t* rgb) {
    return to_grey ? extract_rgb_lanes<true>(row, width, rgb) : extract_rgb_lanes<false>(row, width, rgb);
}

PaletteWords palette_words(const int (*palette)[3]) {
    PaletteWords words{};
    for (size_t i = 0; palette && i < words.size(); ++i) {
        const int* c = palette[i];
        words[i] = uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
                   ((c[0] & c[1] & c[2]) == 255 ? 0xFF000000u : 0);
    }
    return words;
}

bool extract_indexed(const uint8_t* row, uint32_t width, const PaletteWords& palette, uint8_t* rgb) {
    uint32_t all = ~0u;
    uint32_t x = 0;
    // Four colours' 12 bytes as three words.
    for (; width - x >= 4; x += 4, rgb += 12) {
        const uint32_t a = palette[row[x]], b = palette[row[x + 1]], c = palette[row[x + 2]], d = palette[row[x + 3]];
        all &= a & b & c & d;
        const uint32_t words[3] = {(a & 0xFFFFFFu) | b << 24, (b & 0xFFFFFFu) >> 8 | c << 16, (c & 0xFFFFFFu) >> 16 | d << 8};
        std::memcpy(rgb, words, 12);
    }
    for (; x < width; ++x, rgb += 3) {
        const uint32_t c = palette[row[x]];
        all &= c;
        rgb[0] = uint8_t(c);
        rgb[1] = uint8_t(c >> 8);
        rgb[2] = uint8_t(c >> 16);
    }
    return all >> 24 == 0xFF;
}

void split_planes(const uint8_t* triples, uint32_t width, uint8_t* p1, uint8_t* p2, uint8_t* p3) {
    uint32_t x = 0;
    // Sixteen triples (48 bytes, twelve words) at a time: lane k takes the
    // words 3k, 3k + 1 and 3k + 2, which hold the four triples 4k to 4k + 3,
    // and each plane's four bytes of them are gathered into one lane.
    for (; width - x >= 16; x += 16) {
        const uint8_t* t = triples + 3 * size_t(x);
        const Lanes a = load_lanes(t), b = load_lanes(t + 16), c = load_lanes(t + 32);
        const Lanes w0 = __builtin_shufflevector(__builtin_shufflevector(a, b, 0, 3, 6, 7), c, 0, 1, 2, 5);
        const Lanes w1 = __builtin_shufflevector(__builtin_shufflevector(a, b, 1, 4, 7, 7), c, 0, 1, 2, 6);
        const Lanes w2 = __builtin_shufflevector(__builtin_shufflevector(a, b, 2, 5, 5, 5), c, 0, 1, 4, 7);
        store_lanes(p1 + x, (w0 & 0xFF) | (w0 >> 24) << 8 | (w1 >> 16 & 0xFF) << 16 | (w2 >> 8 & 0xFF) << 24);
        store_lanes(p2 + x, (w0 >> 8 & 0xFF) | (w1 & 0xFF) << 8 | (w1 >> 24) << 16 | (w2 >> 16 & 0xFF) << 24);
        store_lanes(p3 + x, (w0 >> 16 & 0xFF) | (w1 >> 8 & 0xFF) << 8 | (w2 & 0xFF) << 16 | (w2 >> 24) << 24);
    }
    for (; x < width; ++x) {
        p1[x] = triples[3 * x];
        p2[x] = triples[3 * x + 1];
        p3[x] = triples[3 * x + 2];
    }
}

}  // namespace row_passes

void set_row_worker_count(int count) { g_row_workers = std::max(count, 0); }

int row_workers_for(int rows) {
    const int asked = g_row_workers.load();
    return std::clamp(asked > 0 ? asked : machine_processors(), 1, std::max(rows, 1));
}

// ---------------------------------------------------------------------------
// A built lookup table and preprocessor, deleted and freed together.
struct RowPipeline::ColourObjects {
    Block csc1{nullptr, &std::free}, preproc{nullptr, &std::free};
    bool grey_toning = false;
    ~ColourObjects() {
        if (csc1) xvq2_delete_csc1(csc1.get());
        if (preproc) {
            if (grey_toning) xvq2_delete_preproc(preproc.get());
            else xvq_delete_preproc3(preproc.get());
        }
    }
};

void RowPipeline::ObjectsDeleter::operator()(ColourObjects* objects) const { delete objects; }

// One converted row on its way to the stream: its planes compressed one
// after the other, or white, or the step that failed.
struct RowPipeline::Slot {
    std::vector<uint8_t> packed;
    uint32_t lengths[3] = {0, 0, 0};
    bool white = false;
    ColourFailure failed = ColourFailure::None;
    bool ready = false;
};

// What one worker converts with: its colour objects, its row provider and
// its buffers of one row.
struct RowPipeline::Worker {
    Objects objects;
    Kepra::RowProviderInterface* rows = nullptr;
    std::unique_ptr<Kepra::RowProviderInterface> own_rows;
    int next = 0;                // the row the provider gives next
    std::vector<uint8_t> rgb;    // extracted pixels, then the preprocessor's input
    std::vector<uint8_t> table;  // the lookup table's output
    std::vector<uint8_t> final;  // the preprocessor's output
    std::vector<uint8_t> planes; // the planes of a row with ink
    Slot slot;                   // the row of a single worker
};

RowPipeline::RowPipeline(const RowJob& job) : m_job(job) {}

RowPipeline::~RowPipeline() = default;

bool RowPipeline::has_lookup_table() const { return m_first && m_first->objects && m_first->objects->csc1; }

// The grey-toning preprocessor takes R, G, B and gives one grey sample
// (format 10); the colour-adjust one takes and gives R, G, B (format 0).
// Then the lookup table, when its bytes were read. Null when either
// cannot be built.
RowPipeline::Objects RowPipeline::make_objects() const {
    Objects objects(new (std::nothrow) ColourObjects);
    if (!objects) return nullptr;
    objects->grey_toning = m_grey_toning;
    uint32_t size = 0;
    xvq2_preproc_params grey{};
    xvq_preproc3_params colour{};
    if (m_grey_toning) {
        grey.brightness = m_brightness;
        grey.flags = m_preproc_hint;
        size = xvq2_create_preproc(grey);
    } else {
        colour.saturation = m_saturation;
        colour.brightness = m_brightness;
        colour.flags = m_preproc_hint;
        size = xvq_create_preproc3(colour);
    }
    if (size) objects->preproc = zeroed(size);
    if (!size || !objects->preproc) return nullptr;
    if (m_grey_toning) {
        grey.block = objects->preproc.get();
        xvq2_create_preproc(grey);
        xvq2_set_preproc_format(objects->preproc.get(), 10);
    } else {
        colour.block = objects->preproc.get();
        xvq_create_preproc3(colour);
        xvq_set_preproc3_format(objects->preproc.get(), 0);
    }
    if (!m_csc1_size) return objects;
    xvq2_csc1_params p{};
    p.size = uint32_t(m_csc1_table.size());
    p.table = m_csc1_table.data();
    p.flags = m_csc1_hint;
    objects->csc1 = zeroed(m_csc1_size);
    if (!objects->csc1) return nullptr;
    p.block = objects->csc1.get();
    xvq2_create_csc1(p);
    return objects;
}

ColourFailure RowPipeline::set_up_colour(const ColourSettings& settings) {
    // The rows are 8-bit: 16-bit samples are never asked for.
    const uint32_t wide = XVQ_FLAG_IN16 | XVQ_FLAG_OUT16;
    if (settings.preproc_hint(settings.database, settings.media_id, settings.key, &m_preproc_hint) != 1)
        return ColourFailure::PreprocessorHint;
    m_preproc_hint &= ~wide;
    m_brightness = settings.brightness;
    m_saturation = settings.saturation;
    m_grey_toning = settings.grey_toning;
    m_first.reset(new Worker);
    m_first->objects = make_objects();
    if (!m_first->objects) return ColourFailure::Preprocessor;
    // The csc1 hint goes into the same word, its result not checked.
    m_csc1_hint = m_preproc_hint;
    vrix3Csc1Hint(settings.database, settings.media_id, settings.key, &m_csc1_hint);
    m_csc1_hint &= ~wide;

    std::FILE* file = settings.csc1_path ? std::fopen(settings.csc1_path, "rb") : nullptr;
    if (!file) return ColourFailure::None;  // no lookup table
    std::fseek(file, 0, SEEK_END);
    const long length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    bool read = false;
    if (length > 0 && length < INT_MAX) {
        try {
            m_csc1_table.assign(size_t(length), 0);
            read = std::fread(m_csc1_table.data(), 1, size_t(length), file) == size_t(length);
        } catch (const std::bad_alloc&) {
        }
    }
    std::fclose(file);
    xvq2_csc1_params p{};
    p.size = read ? uint32_t(length) : 0;
    p.table = m_csc1_table.data();
    p.flags = m_csc1_hint;
    m_csc1_size = read ? xvq2_create_csc1(p) : 0;
    Block csc1 = zeroed(m_csc1_size);
    if (!m_csc1_size || !csc1) {
        m_csc1_size = 0;
        m_csc1_table.clear();
        return ColourFailure::LookupTable;
    }
    p.block = csc1.get();
    xvq2_create_csc1(p);
    m_first->objects->csc1 = std::move(csc1);
    m_csc1_channels = xvq2_get_csc1_channels(m_first->objects->csc1.get()) == 1 ? 1 : 3;
    return ColourFailure::None;
}

namespace {

uint32_t row_bytes_of(const RowJob& job) {
    const uint64_t W = uint64_t(std::max(job.printable_width, 0));
    return uint32_t(job.page_bits == 1 ? (W * uint64_t(std::max(job.factor_x, 1)) + 7) / 8 : W);
}

uint32_t plane_count_of(const RowJob& job) { return job.page_bits == 1 || job.grey_page ? 1 : 3; }

}  // namespace

bool RowPipeline::allocate() {
    if (!m_first) m_first.reset(new (std::nothrow) Worker);
    if (!m_first) return false;
    const size_t W = size_t(std::max(m_job.printable_width, 0));
    try {
        for (std::vector<uint8_t>* buffer : {&m_first->rgb, &m_first->table, &m_first->final})
            buffer->assign(3 * W + 4, 0);
        m_first->planes.assign(std::max<size_t>(3 * W, row_bytes_of(m_job)) + 4, 0);
        m_first->slot.packed.assign(plane_count_of(m_job) * size_t(ZYPRG_CompressBound(row_bytes_of(m_job))) + 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Reads, converts and compresses one row into the slot. Touches nothing
// but the worker and the slot: workers run it side by side.
void RowPipeline::convert_row(Worker& w, int row, Slot& slot) const {
    Kepra::RowProviderInterface& rows = *w.rows;
    if (row > w.next) rows.skipRows(row - w.next);
    w.next = row + 1;
    const uint8_t* source = rows.rowsLeft() >= 1 ? rows.nextRowPointer() : nullptr;
    slot.failed = ColourFailure::None;
    const uint32_t bytes = row_bytes_of(m_job);
    if (m_job.page_bits == 1) {
        slot.white = !source || extract_bits(source, m_job, w.planes.data());
        if (!slot.white) slot.lengths[0] = ZYPRG_CompressRow(w.planes.data(), bytes, slot.packed.data());
        return;
    }
    // The conversion runs for every row, white or not.
    const uint32_t W = bytes;
    uint8_t* rgb = w.rgb.data();
    uint8_t* table = w.table.data();
    uint8_t* final = w.final.data();
    slot.white = true;
    if (source)
        slot.white = m_job.page_bits == 24 ? row_passes::extract_rgb(source, W, m_job.rgb_grey != 0, rgb)
                                           : row_passes::extract_indexed(source, W, m_palette, rgb);
    if (!xvq2_xform_csc1(w.objects->csc1.get(), rgb, nullptr, W, table)) {
        slot.failed = ColourFailure::RowLookupTable;
        return;
    }
    // The table's output is the preprocessor's input, three samples a pixel;
    // a single-channel table's sample stands for all three.
    const uint8_t* pre_in = table;
    if (m_csc1_channels == 1) {
        for (uint32_t x = 0; x < W; ++x) rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = table[x];
        pre_in = rgb;
    }
    void* preproc = w.objects->preproc.get();
    const int ok = m_grey_toning ? xvq2_xform_preproc(preproc, pre_in, W, final)
                                 : xvq_xform_preproc3(preproc, pre_in, nullptr, W, final);
    if (!ok) {
        slot.failed = ColourFailure::RowPreprocessor;
        return;
    }
    if (slot.white) return;

    // The planes, made once: plane 1 from the preprocessor (its only sample
    // when grey-toning); planes 2 and 3 from it on a colour device, else
    // from the lookup table.
    uint8_t* out = slot.packed.data();
    if (m_job.grey_page && m_grey_toning) {
        slot.lengths[0] = ZYPRG_CompressRow(final, W, out);
        return;
    }
    uint8_t* p1 = w.planes.data();
    uint8_t* p2 = p1 + W;
    uint8_t* p3 = p2 + W;
    // A split writes all three planes: what it makes of a plane not wanted
    // from it is overwritten below (or, on a grey page, not sent).
    const bool from_final = !m_grey_toning && m_job.color_device;
    const bool split_23 = !m_job.grey_page && (from_final || m_csc1_channels == 3);
    if (split_23) row_passes::split_planes(from_final ? final : table, W, p1, p2, p3);
    else if (!m_grey_toning) row_passes::split_planes(final, W, p1, p2, p3);
    if (m_grey_toning) std::memcpy(p1, final, W);
    else if (split_23 && !from_final)
        for (uint32_t x = 0; x < W; ++x) p1[x] = final[3 * x];
    if (!m_job.grey_page && !split_23) {
        std::memcpy(p2, table, W);
        std::memcpy(p3, table, W);
    }
    const uint8_t* planes[3] = {p1, p2, p3};
    for (uint32_t p = 0; p < plane_count_of(m_job); ++p) {
        slot.lengths[p] = ZYPRG_CompressRow(planes[p], W, out);
        out += slot.lengths[p];
    }
}

// The commands of one converted row, on the calling thread in row order.
ColourFailure RowPipeline::send_row(std::FILE* stream, const Slot& slot) const {
    if (slot.failed != ColourFailure::None) return slot.failed;
    const uint32_t repeat = m_job.page_bits == 1 ? uint32_t(m_job.factor_y) : 1;
    if (slot.white) ZYPRG_SkipRows(stream, repeat);
    else ZYPRG_SendCompressedRow(stream, slot.packed.data(), slot.lengths, plane_count_of(m_job), row_bytes_of(m_job),
                                 repeat);
    return ColourFailure::None;
}

ColourFailure RowPipeline::write_rows(std::FILE* stream, Kepra::RowProviderInterface& provider,
                                      const RowProviderSource& more, int rows, const std::function<bool()>& go_on,
                                      bool& stopped) {
    stopped = false;
    if (m_job.page_bits == 8) m_palette = row_passes::palette_words(m_job.palette);
    m_first->rows = &provider;
    m_first->next = 0;
    // Further workers, each equipped whole or not at all.
    std::vector<std::unique_ptr<Worker>> workers;
    const int wanted = row_workers_for(rows);
    for (int i = 1; i < wanted; ++i) {
        std::unique_ptr<Worker> w(new (std::nothrow) Worker);
        if (!w) break;
        w->own_rows.reset(more ? more() : nullptr);
        w->rows = w->own_rows.get();
        // A 1-bit page is widened, not converted: no colour objects.
        const bool converted = m_job.page_bits != 1;
        if (converted) w->objects = make_objects();
        if (!w->rows || (converted && !w->objects)) break;
        try {
            w->rgb = m_first->rgb;
            w->table = m_first->table;
            w->final = m_first->final;
            w->planes = m_first->planes;
        } catch (const std::bad_alloc&) {
            break;
        }
        workers.push_back(std::move(w));
    }
    if (!workers.empty()) {
        workers.insert(workers.begin(), std::move(m_first));
        bool started = false;
        const ColourFailure failed = write_rows_parallel(stream, workers, rows, go_on, stopped, started);
        m_first = std::move(workers.front());
        if (started) return failed;
    }
    Slot& slot = m_first->slot;
    for (int row = 0; row < rows; ++row) {
        if (!go_on()) {
            stopped = true;
            return ColourFailure::None;
        }
        convert_row(*m_first, row, slot);
        if (const ColourFailure failed = send_row(stream, slot); failed != ColourFailure::None) return failed;
    }
    ZYPRG_SendWhiteRows(stream);
    return ColourFailure::None;
}

// Workers take the rows a run at a time, each row into its slot in a ring a
// few runs deep for each worker; the calling thread steps, asks go_on and
// sends the slots in row order, and frees each for the row that many ahead.
// Waking a thread costs another processor an interrupt, which can cost more
// than a row's sending: a waiting worker is woken once a whole run of slots
// is free, and the calling thread only for the row it waits for.
ColourFailure RowPipeline::write_rows_parallel(std::FILE* stream, std::vector<std::unique_ptr<Worker>>& workers,
                                               int rows, const std::function<bool()>& go_on, bool& stopped,
                                               bool& started) {
    constexpr int kRun = 4;
    const size_t packed = plane_count_of(m_job) * size_t(ZYPRG_CompressBound(row_bytes_of(m_job))) + 4;
    const int depth = int(workers.size()) * 2 * kRun;
    std::vector<Slot> ring(static_cast<size_t>(depth));
    try {
        for (Slot& s : ring) s.packed.assign(packed, 0);
    } catch (const std::bad_alloc&) {
        return ColourFailure::None;  // not started: the rows go on one worker
    }
    std::mutex mutex;
    std::condition_variable work, done;
    int next_row = 0, sent = 0;
    bool stop = false;
    auto run = [&](Worker& w) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stop || next_row >= rows || next_row + kRun <= sent + depth; });
            if (stop || next_row >= rows) return;
            const int first = next_row, end = std::min(rows, first + kRun);
            next_row = end;
            for (int row = first; row < end && !stop; ++row) {
                Slot& slot = ring[size_t(row % depth)];
                lock.unlock();
                convert_row(w, row, slot);
                lock.lock();
                slot.ready = true;
                if (row == sent) done.notify_one();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers.size());
    ColourFailure failed = ColourFailure::None;
    for (auto& w : workers) {
        try {
            threads.emplace_back(run, std::ref(*w));
        } catch (const std::system_error&) {
            break;  // the threads that started take every row
        }
    }
    started = !threads.empty();
    if (!started) return ColourFailure::None;
    try {
        for (int row = 0; row < rows; ++row) {
            if (!go_on()) {
                stopped = true;
                break;
            }
            Slot& slot = ring[size_t(row % depth)];
            {
                std::unique_lock<std::mutex> lock(mutex);
                done.wait(lock, [&] { return slot.ready; });
            }
            failed = send_row(stream, slot);
            if (failed != ColourFailure::None) break;
            std::lock_guard<std::mutex> lock(mutex);
            slot.ready = false;
            sent = row + 1;
            if (sent % kRun == 0) work.notify_one();
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        work.notify_all();
        for (std::thread& t : threads) t.join();
        throw;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    work.notify_all();
    for (std::thread& t : threads) t.join();
    if (!stopped && failed == ColourFailure::None) ZYPRG_SendWhiteRows(stream);
    return failed;
}
