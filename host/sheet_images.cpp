#include "sheet_images.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "processor.h"
#include "worker_pool.h"

#include "rgb_words.h"
#include "row_blend.h"

SheetInfo sheet_info_of(DeviceSession& session) {
    SheetInfo s;
    ZT_Plotter_Device_Data& d = *session.base();
    const zrhost_device_info device = session.describe();
    const ZT_Renderer_Options& current = d.current_renderer_options();
    s.width = current.get_window_width();
    s.height = current.get_window_height();
    s.printable_width = std::clamp(int(device.printable_width), 0, s.width + 1);
    s.printable_height = std::clamp(int(device.printable_height), 0, s.height + 1);
    s.dpi = device.resolution > 0 ? device.resolution : 100;
    s.color_system = current.get_color_system();
    s.palette = d.get_renderer_options().get_palette();
    s.bitonal_format = current.bitonal_format().format;
    s.background = device.background;
    return s;
}

namespace {
const uint8_t kBayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
        {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
}  // namespace

bool dithered_ink(uint8_t value, int64_t x, int64_t y) { return value < kBayer[y & 7][x & 7] * 4 + 2; }

// ---------------------------------------------------------------------------
ColourMatcher::ColourMatcher(const uint8_t (*rgb)[3], int excluded) : m_excluded(excluded), m_cache(1 << 18, -1) {
    std::memcpy(m_rgb, rgb, sizeof m_rgb);
}

ColourMatcher::ColourMatcher(const ZT_Palette& palette, int excluded) : m_excluded(excluded), m_cache(1 << 18, -1) {
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = palette.get_entry(i);
        m_rgb[i][0] = uint8_t(e >> 16);
        m_rgb[i][1] = uint8_t(e >> 8);
        m_rgb[i][2] = uint8_t(e);
    }
}

void ColourMatcher::search(int cell) {
    const int r = (cell >> 12) * 4 + 2, g = (cell >> 6 & 63) * 4 + 2, b = (cell & 63) * 4 + 2;
    int best = 0, best_distance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        if (i == m_excluded) continue;
        const int dr = r - m_rgb[i][0], dg = g - m_rgb[i][1], db = b - m_rgb[i][2];
        const int distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    m_cache[size_t(cell)] = int16_t(best);
}

uint8_t ColourMatcher::dithered_index_of(uint8_t r, uint8_t g, uint8_t b, int64_t x, int64_t y) {
    if (r == g && g == b) return index_of(r, g, b);
    const int threshold = kBayer[y & 7][x & 7] * 255 / 64;
    auto level = [&](uint8_t v) {
        const int scaled = v * 5;
        return uint8_t(std::min(5, scaled / 255 + (scaled % 255 > threshold ? 1 : 0)) * 51);
    };
    return index_of(level(r), level(g), level(b));
}

uint8_t ColourMatcher::index_of(uint8_t r, uint8_t g, uint8_t b) {
    const int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
    if (m_cache[size_t(cell)] < 0) search(cell);
    return uint8_t(m_cache[size_t(cell)]);
}

// ---------------------------------------------------------------------------
namespace {

constexpr uint32_t kOne = 1u << 14;  // a weight of 1

// At least n bytes of the calling thread's own, kept for its next call
// (fresh memory costs more than the work done in it); `which` keeps the
// uses apart.
uint8_t* thread_scratch(int which, size_t n) {
    thread_local std::vector<uint8_t> scratch[2];
    std::vector<uint8_t>& buffer = scratch[which];
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}


int64_t floor_div(int64_t n, int64_t d) {  // d > 0
    const int64_t q = n / d;
    return (n % d != 0 && n < 0) ? q - 1 : q;
}

// The filter's two passes, each in the forms the images take: without
// alpha (every pixel opaque) sums of weight x colour, with alpha sums of
// weight x alpha x colour and of weight x alpha. The common cases, an opaque
// image grown or shrunk a little (each position's taps at most four
// neighbouring pixels), take loops without a branch a pixel.

// Across: a source row's pixels (RGBA, `px` indexed by source column) into
// the 4 sums of each of w window columns. Without alpha the sums are of
// weight x colour (at most 2^22), the fourth 255 x 1; with alpha of weight
// x alpha x colour (2^30, kept with 8 bits less) and weight x alpha.
template <bool kAlpha>
void across_taps(const ScaledPngRows::Taps& x, const uint8_t* px, size_t w, uint32_t* sums) {
    for (size_t o = 0; o < w; ++o) {
        uint32_t r = 0, g = 0, b = 0, a = 0;
        for (uint32_t t = x.first[o]; t < x.first[o + 1]; ++t) {
            const uint8_t* p = px + 4 * size_t(x.index[t]);
            const uint32_t wa = x.weight[t] * (kAlpha ? p[3] : 1u);
            r += wa * p[0];
            g += wa * p[1];
            b += wa * p[2];
            a += wa;
        }
        uint32_t* s = sums + 4 * o;
        s[0] = kAlpha ? (r + 128) >> 8 : r;
        s[1] = kAlpha ? (g + 128) >> 8 : g;
        s[2] = kAlpha ? (b + 128) >> 8 : b;
        s[3] = kAlpha ? a : 255 * kOne;
    }
}

// Down: window columns first to last - 1 of an output row from the rows
// its taps take, resampled across, into RGBA.
template <bool kAlpha>
void down_taps(const uint32_t* const* rows, const uint16_t* weights, uint32_t taps, int64_t first, int64_t last,
               uint8_t* o) {
    for (int64_t j = first; j < last; ++j, o += 4) {
        uint64_t r = 0, g = 0, b = 0, a = 0;
        for (uint32_t t = 0; t < taps; ++t) {
            const uint32_t* s = rows[t] + 4 * size_t(j);
            const uint64_t wt = weights[t];
            r += wt * s[0];
            g += wt * s[1];
            b += wt * s[2];
            if (kAlpha) a += wt * s[3];
        }
        if (!kAlpha) {  // sums of weight x weight x colour: 28 bits of fraction
            o[0] = uint8_t(std::min<uint64_t>(255, (r + (1u << 27)) >> 28));
            o[1] = uint8_t(std::min<uint64_t>(255, (g + (1u << 27)) >> 28));
            o[2] = uint8_t(std::min<uint64_t>(255, (b + (1u << 27)) >> 28));
            o[3] = 255;
            continue;
        }
        // a: alpha with 28 bits of fraction; r, g, b: alpha x colour with 20.
        if (a <= (uint64_t(1) << 27)) {  // at most half opaque: nothing
            o[0] = o[1] = o[2] = o[3] = 0;
            continue;
        }
        const uint64_t a20 = a >> 8;
        o[0] = uint8_t(std::min<uint64_t>(255, (r + a20 / 2) / a20));
        o[1] = uint8_t(std::min<uint64_t>(255, (g + a20 / 2) / a20));
        o[2] = uint8_t(std::min<uint64_t>(255, (b + a20 / 2) / a20));
        o[3] = uint8_t(std::min<uint64_t>(255, (a + (1u << 27)) >> 28));
    }
}

void down_opaque(const uint32_t* const* rows, const uint16_t* weights, uint32_t taps, int64_t first, int64_t last,
                 uint8_t* o) {
    if (taps > 2 || weights[0] + (taps == 2 ? weights[1] : 0) != kOne)
        return down_taps<false>(rows, weights, taps, first, last, o);
    // Each byte alike, the fourth too: 255 x 1 x 1 gives 255.
    const uint16_t w1 = taps == 2 ? weights[1] : 0;
    blend_two_rows(rows[0] + 4 * first, rows[taps - 1] + 4 * first, weights[0], w1, 4 * size_t(last - first), o);
}

}  // namespace

void ScaledPngRows::make_taps(int64_t from, int64_t count, int64_t out_size, uint32_t in_size, bool nearest,
                              Taps& taps) {
    taps = Taps();
    taps.first.reserve(size_t(std::max<int64_t>(count, 0)) + 1);
    taps.low = UINT32_MAX;
    const int64_t in = in_size, last = in - 1;
    auto add = [&](int64_t i, uint32_t w) {
        const uint32_t index = uint32_t(std::clamp<int64_t>(i, 0, last));
        if (taps.index.size() > taps.first.back() && taps.index.back() == index) {
            taps.weight.back() = uint16_t(taps.weight.back() + w);  // a clamped tap on the same pixel
        } else {
            taps.index.push_back(index);
            taps.weight.push_back(uint16_t(w));
        }
        taps.low = std::min(taps.low, index);
        taps.high = std::max(taps.high, index);
    };
    taps.identity = in == out_size;
    for (int64_t o = from; o < from + count && in > 0; ++o) {
        taps.first.push_back(uint32_t(taps.index.size()));
        if (in == out_size) {
            add(o, kOne);
        } else if (in > out_size) {
            // Shrinking: every source pixel under the output pixel by its
            // share, in units of 1 / out_size of a source pixel.
            const int64_t lo = o * in, hi = (o + 1) * in;
            const size_t at = taps.index.size();
            uint32_t sum = 0;
            for (int64_t i = lo / out_size; i * out_size < hi && i <= last; ++i) {
                const int64_t overlap = std::min(hi, (i + 1) * out_size) - std::max(lo, i * out_size);
                const uint32_t w = uint32_t((overlap * kOne + in / 2) / in);
                if (w == 0) continue;
                add(i, w);
                sum += w;
            }
            if (taps.index.size() == at) {
                add(lo / out_size, kOne);
            } else if (sum != kOne) {  // rounding: the largest share takes the rest
                const size_t big = size_t(std::max_element(taps.weight.begin() + ptrdiff_t(at), taps.weight.end()) -
                                          taps.weight.begin());
                taps.weight[big] = uint16_t(int64_t(taps.weight[big]) + int64_t(kOne) - int64_t(sum));
            }
        } else if (nearest) {
            add((2 * o + 1) * in / (2 * out_size), kOne);
        } else {
            // Growing: between the two source pixels around the output
            // pixel's centre, (o + 1/2) * in / out - 1/2.
            const int64_t num = (2 * o + 1) * in - out_size, den = 2 * out_size;
            const int64_t i0 = floor_div(num, den), frac = num - i0 * den;
            const uint32_t w1 = uint32_t((frac * kOne + den / 2) / den);
            if (w1 < kOne) add(i0, kOne - w1);
            if (w1 > 0) add(i0 + 1, w1);
        }
    }
    taps.first.push_back(uint32_t(taps.index.size()));
    if (taps.index.empty()) taps.low = taps.high = 0;
    for (size_t o = 0; o + 1 < taps.first.size(); ++o) taps.most = std::max(taps.most, taps.first[o + 1] - taps.first[o]);
}

ScaledPngRows::ScaledPngRows(PngRowSource& source, int64_t width, int64_t height)
    : ScaledPngRows(source, width, height, 0, 0, width, height) {}

ScaledPngRows::ScaledPngRows(const DecodedPng& image, int64_t width, int64_t height)
    : m_owned(png_rows_of(image)), m_source(*m_owned), m_info(image), m_width(std::max<int64_t>(width, 0)),
      m_height(std::max<int64_t>(height, 0)), m_alpha(image.has_transparency) {
    set_window(0, 0, width, height);
}

ScaledPngRows::ScaledPngRows(PngRowSource& source, int64_t width, int64_t height, int64_t left, int64_t top,
                             int64_t window_width, int64_t window_height)
    : m_source(source), m_info(source.info()), m_width(std::max<int64_t>(width, 0)),
      m_height(std::max<int64_t>(height, 0)), m_alpha(m_info.has_transparency) {
    set_window(left, top, window_width, window_height);
}

void ScaledPngRows::set_window(int64_t left, int64_t top, int64_t window_width, int64_t window_height) {
    // The window cut to the image.
    m_window_x = std::clamp<int64_t>(left, 0, m_width);
    m_window_y = std::clamp<int64_t>(top, 0, m_height);
    m_window_w = std::clamp<int64_t>(left + window_width, m_window_x, m_width) - m_window_x;
    m_window_h = std::clamp<int64_t>(top + window_height, m_window_y, m_height) - m_window_y;
    if (m_info.width == 0 || m_info.height == 0) m_window_w = m_window_h = 0;
    const bool nearest = m_info.kind == PngKind::Bitonal;
    make_taps(m_window_x, m_window_w, m_width, m_info.width, nearest, m_x);
    make_taps(m_window_y, m_window_h, m_height, m_info.height, nearest, m_y);
    // Enough rows held for the output row with the most taps.
    size_t slots = 1;
    for (size_t o = 0; o + 1 < m_y.first.size(); ++o) slots = std::max<size_t>(slots, m_y.first[o + 1] - m_y.first[o]);
    m_held.assign(slots * size_t(m_window_w) * 4, 0);
    m_held_index.assign(slots, -1);
    m_rows.assign(slots, nullptr);
    // Room for three pixels past the last: sum_across reads 16 bytes from
    // each column's first pixel.
    m_rgba.resize(size_t(m_x.high - m_x.low + 4) * 4);
    m_blank.assign(m_info.stride, 0);
    set_neighbour_taps();
}

void ScaledPngRows::set_neighbour_taps() {
    m_pairs = 0;
    m_pair_first.clear();
    m_pair_weights.clear();
    if (m_alpha || m_x.most > 4) return;
    const unsigned pairs = m_x.most <= 2 ? 1 : 2;
    const size_t w = size_t(m_window_w);
    m_pair_first.resize(w);
    m_pair_weights.assign(w * pairs, 0);
    for (size_t o = 0; o < w; ++o) {
        const uint32_t first = m_x.first[o], start = m_x.index[first];
        m_pair_first[o] = start - m_x.low;
        for (uint32_t k = 0; k < m_x.first[o + 1] - first; ++k) {
            if (m_x.index[first + k] != start + k) {  // not neighbours: tap by tap
                m_pair_first.clear();
                m_pair_weights.clear();
                return;
            }
            m_pair_weights[o * pairs + k / 2] |= uint32_t(m_x.weight[first + k]) << (16 * (k % 2));
        }
    }
    m_pairs = pairs;
}

// Source rows first to last read in turn on a thread of its own into a ring
// of rows, as far ahead of the row last taken as the ring holds: the thread
// reads (inflates) while the rows taken are made and drawn. Taking a row
// gives back the rows before it.
class ScaledPngRows::RowReader {
public:
    RowReader(PngRowSource& source, uint32_t first, uint32_t last, size_t stride, size_t slots)
        : m_source(source), m_first(first), m_last(last), m_stride(stride), m_slots(std::max<size_t>(slots, 1)),
          m_ring(m_slots * stride), m_read_ok(m_slots, 0), m_read(first), m_given_back(first),
          m_thread(&RowReader::run, this) {}
    ~RowReader() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // Row `index` into `row` once it is read (null: it could not be, and
    // error() says why); false when the reader does not hold it (before the
    // first row or one given back, past the last).
    bool take(uint32_t index, const uint8_t*& row) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (index < m_given_back || index > m_last) return false;
        if (index > m_given_back) {
            m_given_back = index;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return m_read > index; });
        const size_t slot = size_t(index) % m_slots;
        row = index < m_failed_from && m_read_ok[slot] ? &m_ring[slot * m_stride] : nullptr;
        return true;
    }
    const std::string& error() const { return m_error; }  // after a row that could not be read

private:
    void run() {
        for (uint32_t index = m_first; index <= m_last; ++index) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Rows before those kept are read too: the file is read forward.
                m_changed.wait(lock, [&] { return m_stop || uint64_t(index) < uint64_t(m_given_back) + m_slots; });
                if (m_stop) return;
            }
            const size_t slot = size_t(index) % m_slots;
            const uint8_t* row = nullptr;
            try {
                row = m_source.row(index);
            } catch (const std::exception&) {
                // Nothing more can be read: this row and the rest are not.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failed_from = index;
                if (m_error.empty()) m_error = "out of memory reading the image";
                m_read = m_last + 1;
                m_changed.notify_all();
                return;
            }
            if (row) std::memcpy(&m_ring[slot * m_stride], row, m_stride);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_read_ok[slot] = row != nullptr;
                if (!row && m_error.empty()) m_error = m_source.error();
                m_read = index + 1;
            }
            m_changed.notify_all();
        }
    }

    PngRowSource& m_source;
    const uint32_t m_first, m_last;
    const size_t m_stride, m_slots;
    std::vector<uint8_t> m_ring, m_read_ok;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint32_t m_read;        // rows before this one are read
    uint32_t m_given_back;  // rows before this one may be read over
    uint32_t m_failed_from = UINT32_MAX;  // rows from this one on cannot be read
    bool m_stop = false;
    std::string m_error;
    std::thread m_thread;  // last: it starts once the rest is set
};

ScaledPngRows::~ScaledPngRows() = default;

const uint8_t* ScaledPngRows::source_row(uint32_t index) {
    if (m_reader) {
        const uint8_t* row = nullptr;
        if (m_reader->take(index, row)) {
            if (!row && m_error.empty()) m_error = m_reader->error();
            return row;
        }
        m_reader.reset();  // a row it does not hold: the source is read here again
    }
    const uint8_t* row = m_source.row(index);
    if (row) return row;
    if (m_error.empty()) m_error = m_source.error();
    return nullptr;
}

// Pixels first to first + n - 1 of a source row as red, green, blue, alpha.
void ScaledPngRows::to_rgba(const uint8_t* row, uint32_t first, int64_t n, uint8_t* out) const {
    switch (m_info.kind) {
    case PngKind::Bitonal:
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t x = first + uint32_t(i);
            const uint8_t v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
            out[4 * i + 3] = 255;
        }
        break;
    case PngKind::Grey: {
        // Made as words (bytes v, v, v, 255 in memory), which compilers
        // put on vectors, where bytes one by one are not.
        constexpr bool little = std::endian::native == std::endian::little;
        constexpr uint32_t each = little ? 0x00010101u : 0x01010100u, opaque = little ? 0xFF000000u : 0xFFu;
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t word = row[first + i] * each | opaque;
            std::memcpy(out + 4 * i, &word, 4);
        }
        break;
    }
    case PngKind::Palette:
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t c = m_info.palette[row[first + i]];
            out[4 * i] = uint8_t(c >> 16);
            out[4 * i + 1] = uint8_t(c >> 8);
            out[4 * i + 2] = uint8_t(c);
            out[4 * i + 3] = uint8_t(c >> 24);
        }
        break;
    case PngKind::Rgb:
        words_of_rgb(row + 3 * size_t(first), n, 255, nullptr, out);
        break;
    case PngKind::Rgba:
        std::memcpy(out, row + 4 * size_t(first), size_t(n) * 4);
        break;
    }
}

const uint32_t* ScaledPngRows::across(uint32_t index, uint32_t low, uint32_t high) {
    const size_t slots = m_held_index.size(), w = size_t(m_window_w);
    // A slot that holds this row, or else one whose row the output row
    // (source rows low to high) does not take: there are as many slots as
    // the most rows an output row takes.
    size_t slot = slots;
    for (size_t i = 0; i < slots; ++i) {
        const int64_t held = m_held_index[i];
        if (held == int64_t(index)) return &m_held[i * w * 4];
        if (held < int64_t(low) || held > int64_t(high))
            if (slot == slots || held < m_held_index[slot]) slot = i;
    }
    m_held_index[slot] = int64_t(index);
    uint32_t* sums = &m_held[slot * w * 4];
    resample_across(source_row(index), m_rgba.data(), sums);
    return sums;
}

void ScaledPngRows::resample_across(const uint8_t* row, uint8_t* rgba, uint32_t* sums) const {
    const size_t w = size_t(m_window_w);
    to_rgba(row ? row : m_blank.data(), m_x.low, int64_t(m_x.high - m_x.low) + 1, rgba);
    const uint8_t* px = rgba - 4 * size_t(m_x.low);
    if (m_alpha)
        across_taps<true>(m_x, px, w, sums);
    else if (m_pairs)
        sum_across(rgba, m_pair_first.data(), m_pair_weights.data(), m_pairs, w, sums);
    else
        across_taps<false>(m_x, px, w, sums);
}

void ScaledPngRows::resample_down(const uint32_t* const* rows, const uint16_t* weights, uint32_t taps, int64_t first,
                                  int64_t last, uint8_t* o) const {
    if (m_alpha)
        down_taps<true>(rows, weights, taps, first, last, o);
    else
        down_opaque(rows, weights, taps, first, last, o);
}

const uint8_t* ScaledPngRows::rgb_row(int64_t y) {
    if (!(m_x.identity && m_y.identity) || m_info.kind != PngKind::Rgb || y < 0 || y >= m_window_h) return nullptr;
    const uint32_t index = m_y.index[m_y.first[size_t(y)]];
    const uint8_t* row = shared(y) ? m_band.row(index, m_info.stride) : source_row(index);
    return (row ? row : m_blank.data()) + 3 * size_t(m_window_x);
}

void ScaledPngRows::rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) {
    // Pixels outside the window are transparent.
    if (y < 0 || y >= m_window_h || n <= 0) {
        if (n > 0) std::memset(out, 0, size_t(n) * 4);
        return;
    }
    const int64_t first = std::clamp<int64_t>(x, 0, m_window_w), last = std::clamp<int64_t>(x + n, 0, m_window_w);
    if (first > x) std::memset(out, 0, size_t(first - x) * 4);
    if (x + n > last) std::memset(out + 4 * (std::max(last, x) - x), 0, size_t(x + n - std::max(last, x)) * 4);
    if (first >= last) return;
    uint8_t* o = out + 4 * (first - x);
    const uint32_t row_first = m_y.first[size_t(y)], row_end = m_y.first[size_t(y) + 1];
    if (m_x.identity && m_y.identity) {  // 1:1: the source row converted
        const uint32_t index = m_y.index[row_first];
        const uint8_t* row = shared(y) ? m_band.row(index, m_info.stride) : source_row(index);
        if (row)
            to_rgba(row, uint32_t(m_window_x + first), last - first, o);
        else
            std::memset(o, 0, size_t(last - first) * 4);
        return;
    }
    if (shared(y)) return shared_row(y, first, last, o);
    // The rows this output row takes, resampled across, then down.
    const uint32_t taps = row_end - row_first;
    const uint32_t low = m_y.index[row_first], high = m_y.index[row_end - 1];
    for (uint32_t t = 0; t < taps; ++t) m_rows[t] = across(m_y.index[row_first + t], low, high);
    resample_down(m_rows.data(), &m_y.weight[row_first], taps, first, last, o);
}

bool ScaledPngRows::share_rows(int64_t first, int64_t last, WorkerPool& pool) {
    m_shared_first = m_shared_last = 0;
    first = std::clamp<int64_t>(first, 0, m_window_h);
    last = std::clamp<int64_t>(last, first, m_window_h);
    if (first == last || m_window_w == 0) return true;
    const uint32_t low = m_y.index[m_y.first[size_t(first)]], high = m_y.index[m_y.first[size_t(last)] - 1];
    const bool scaled = !(m_x.identity && m_y.identity);
    const size_t count = size_t(high - low) + 1, stride = m_info.stride, w = size_t(m_window_w);
    const size_t bytes = count * (stride + (scaled ? w * 16 : 0));
    if (bytes > (size_t(64) << 20)) return false;
    // The source is read in turn, as the rows would read it one by one, on
    // the reader's thread from the first shared rows on; a row the last
    // shared rows asked for too is taken from them (read or not), since a
    // file read forward cannot go back to it.
    uint32_t unheld = low;
    while (unheld <= high && m_band.holds(unheld)) ++unheld;
    if (!m_reader && unheld <= high) {
        // Rows for a few bands ahead, at least 16 MiB of them, no more than are left.
        const size_t slots = std::min(std::max(2 * count, (size_t(16) << 20) / std::max<size_t>(stride, 1)),
                                      size_t(m_y.high - unheld) + 1);
        try {
            m_reader = std::make_unique<RowReader>(m_source, unheld, m_y.high, stride, slots);
        } catch (const std::exception&) {
            // No thread or memory to spare: the rows are read here.
        }
    }
    uint8_t* rows = m_band.gather(count * stride);
    std::vector<uint8_t> read(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = low + uint32_t(i);
        const uint8_t* row = m_band.holds(index) ? m_band.row(index, stride) : source_row(index);
        read[i] = row != nullptr;
        if (row) std::memcpy(rows + i * stride, row, stride);
    }
    m_band.keep(low, read);
    if (scaled) {
        m_band_sums.resize(count * w * 4);
        pool.run(int64_t(count), [&](int64_t begin, int64_t end) {
            uint8_t* rgba = thread_scratch(0, m_rgba.size());
            for (int64_t i = begin; i < end; ++i)
                resample_across(m_band.row(low + uint32_t(i), stride), rgba, &m_band_sums[size_t(i) * w * 4]);
        });
    }
    m_shared_first = first;
    m_shared_last = last;
    return true;
}

void ScaledPngRows::shared_row(int64_t y, int64_t first, int64_t last, uint8_t* o) const {
    const uint32_t row_first = m_y.first[size_t(y)], taps = m_y.first[size_t(y) + 1] - row_first;
    const size_t w = size_t(m_window_w);
    const uint32_t* few[16];
    std::vector<const uint32_t*> many(taps > 16 ? taps : 0);
    const uint32_t** rows = taps > 16 ? many.data() : few;
    for (uint32_t t = 0; t < taps; ++t) rows[t] = &m_band_sums[size_t(m_y.index[row_first + t] - m_band.low) * w * 4];
    resample_down(rows, &m_y.weight[row_first], taps, first, last, o);
}

// ---------------------------------------------------------------------------
namespace {

// A pixel laid over white paper.
void over_white(const uint8_t* p, uint8_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = uint8_t((p[c] * p[3] + 255 * (255 - p[3]) + 127) / 255);
}

int64_t strip_row_bytes(int depth, int64_t width) {
    switch (depth) {
    case 32: return 4 * width;
    case 1: return (width + 31) / 32 * 4;
    default: return (width + 3) / 4 * 4;
    }
}

bool is_colour(const uint8_t* rgb, uint8_t r, uint8_t g, uint8_t b) { return rgb[0] == r && rgb[1] == g && rgb[2] == b; }

// The rows made at once: strips up to about this many bytes.
constexpr int64_t kMadeBytes = int64_t(4) << 20;

std::atomic<int> g_image_workers{0};

int image_workers() {
    const int asked = g_image_workers.load();
    return asked > 0 ? asked : machine_processors();
}

}  // namespace

void set_image_workers(int count) { g_image_workers = std::max(count, 0); }

HostImageSource::HostImageSource(ImageRows& rows) : m_rows(rows) {
    m_source.x0 = 0;
    m_source.y0 = 0;
    m_source.x1 = int(std::min<int64_t>(rows.width(), INT32_MAX) - 1);
    m_source.y1 = int(std::min<int64_t>(rows.height(), INT32_MAX) - 1);
    m_source.request = &HostImageSource::request;
    m_source.release = &HostImageSource::release;
    m_source.user = this;
}

HostImageSource::~HostImageSource() {
    if (m_pool) try {
            m_pool->wait();
        } catch (...) {
            // rows made ahead and never asked for
        }
}

ZT_Image_Strip* HostImageSource::request(const ZT_Image_Request* request, void* user, void**) {
    auto* self = static_cast<HostImageSource*>(user);
    return (self && request) ? self->serve(*request) : nullptr;
}

void HostImageSource::release(ZT_Image_Strip*, void* user, void*) {
    if (auto* self = static_cast<HostImageSource*>(user)) self->m_out = false;
}

ZT_Image_Strip* HostImageSource::serve(const ZT_Image_Request& q) {
    m_strip = ZT_Image_Strip();
    const bool known_depth = q.depth == 1 || q.depth == 2 || q.depth == 8 || q.depth == 32;
    if (m_out || !known_depth || q.x0 != m_source.x0 || q.x1 != m_source.x1 || q.first_row > q.last_row ||
        q.first_row < m_source.y0 || q.last_row > m_source.y1 || (q.depth != 32 && !q.palette)) {
        m_strip.status1 = 1;  // a strip the source cannot give
        return &m_strip;
    }
    const int64_t width = int64_t(q.x1) - q.x0 + 1, rows = int64_t(q.last_row) - q.first_row + 1;
    const int64_t row_bytes = strip_row_bytes(q.depth, width);
    // The strip's top row, the highest requested, is image row top.
    const int64_t top = int64_t(m_source.y1) - q.last_row;
    if (!m_made.holds(q, m_source.draw_directly, top, rows)) {
        // The rows of the strips that follow are made with these: the strips
        // are asked for from the top down, in the same form.
        if (!take_ahead(q, top, rows)) make_rows(q, top, band_rows(top, rows, row_bytes), row_bytes);
        start_ahead(q, rows, row_bytes);
    }
    m_strip.rows = &m_made.pixels[size_t((top - m_made.top) * row_bytes)];
    m_strip.stride = int(row_bytes);
    m_out = true;
    ++m_served;
    return &m_strip;
}

bool HostImageSource::Band::holds(const ZT_Image_Request& q, uint8_t made_directly, int64_t first, int64_t rows) const {
    return count > 0 && first >= top && first + rows <= top + count && q.depth == request.depth &&
           q.palette == request.palette && std::memcmp(q.transparent_key, request.transparent_key, 3) == 0 &&
           made_directly == directly;
}

void HostImageSource::Band::hold(const ZT_Image_Request& q, uint8_t made_directly, int64_t first, int64_t rows) {
    request = q;
    directly = made_directly;
    top = first;
    count = rows;
}

uint8_t* HostImageSource::Band::reserve(size_t bytes) {
    if (bytes > size) {
        pixels.reset(new uint8_t[bytes]);
        size = bytes;
    }
    return pixels.get();
}

int64_t HostImageSource::band_rows(int64_t top, int64_t strip_rows, int64_t row_bytes) const {
    const int64_t strips = std::max<int64_t>(1, kMadeBytes / std::max<int64_t>(strip_rows * row_bytes, 1));
    const int64_t image_rows = int64_t(m_source.y1) - m_source.y0 + 1;
    return std::clamp<int64_t>(strips * strip_rows, strip_rows, std::max(image_rows - top, strip_rows));
}

void HostImageSource::make_rows(const ZT_Image_Request& q, int64_t top, int64_t count, int64_t row_bytes) {
    m_made.count = 0;
    uint8_t* pixels = m_made.reserve(size_t(row_bytes * count));
    if (q.depth == 8 && (m_matcher_palette != q.palette || !m_matcher)) {
        m_matcher = std::make_unique<ColourMatcher>(q.palette, q.transparent_key[0]);
        m_matcher_palette = q.palette;
    }
    // Indexed rows share the colour matcher's cache, so they are made in turn.
    const int workers = image_workers();
    bool shared = false;
    if (q.depth != 8 && workers > 1 && count > 1) {
        if (!m_pool) m_pool = std::make_unique<WorkerPool>(workers);
        shared = m_pool->size() > 1 && m_rows.share_rows(top, top + count, *m_pool);
    }
    if (shared)
        m_pool->run(count, [&](int64_t first, int64_t end) { make_band_rows(q, top, row_bytes, pixels, first, end); });
    else
        make_band_rows(q, top, row_bytes, pixels, 0, count);
    m_made.hold(q, m_source.draw_directly, top, count);
}

void HostImageSource::make_band_rows(const ZT_Image_Request& q, int64_t top, int64_t row_bytes, uint8_t* pixels,
                                     int64_t first, int64_t end) {
    uint8_t* rgba = thread_scratch(1, size_t(int64_t(q.x1) - q.x0 + 1) * 4);
    for (int64_t k = first; k < end; ++k) {
        uint8_t* out = pixels + size_t(k * row_bytes);
        // Every byte of a 32-bit row is written; rows of fewer bits are set
        // bit by bit or end in padding, which is zero.
        if (q.depth != 32) std::memset(out, 0, size_t(row_bytes));
        make_row(q, top + k, out, rgba);
    }
}

void HostImageSource::start_ahead(const ZT_Image_Request& q, int64_t strip_rows, int64_t row_bytes) {
    const int64_t top = m_made.top + m_made.count, image_rows = int64_t(m_source.y1) - m_source.y0 + 1;
    if (!m_pool || m_pool->size() < 2 || q.depth == 8 || top >= image_rows) return;
    const int64_t count = band_rows(top, strip_rows, row_bytes);
    if (!m_rows.share_rows(top, top + count, *m_pool)) return;
    uint8_t* pixels = m_ahead.reserve(size_t(row_bytes * count));
    m_ahead.hold(q, m_source.draw_directly, top, count);
    m_pool->start(count, [this, q, top, row_bytes, pixels](int64_t first, int64_t end) {
        make_band_rows(q, top, row_bytes, pixels, first, end);
    });
}

bool HostImageSource::take_ahead(const ZT_Image_Request& q, int64_t top, int64_t strip_rows) {
    if (m_ahead.count == 0) return false;
    try {
        m_pool->wait();
    } catch (...) {
        m_ahead.count = 0;  // rows not all made
        throw;
    }
    const bool asked = m_ahead.holds(q, m_source.draw_directly, top, strip_rows);
    if (asked) std::swap(m_made, m_ahead);
    m_ahead.count = 0;
    return asked;
}

void HostImageSource::make_row(const ZT_Image_Request& q, int64_t y, uint8_t* out, uint8_t* rgba) {
    const int64_t width = int64_t(q.x1) - q.x0 + 1;
    if (q.depth == 32) {
        // The fourth byte of a pixel drawn: 255 where the device draws the
        // strip straight into the page, where 0 marks a transparent pixel;
        // else 0, as in the image action's colour words, so that white lands
        // in the page as its paper value (the host draws images without a
        // visible region, which would also send them straight in).
        const uint8_t drawn = m_source.draw_directly == 1 ? 255 : 0;
        if (!m_rows.has_transparency()) {
            // Opaque: RGB rows converted straight into the strip; others
            // made in it, then each pixel a word, the key colour's blue
            // moved by one.
            if (const uint8_t* rgb = m_rows.rgb_row(y)) {
                words_of_rgb(rgb, width, drawn, q.transparent_key, out);
                return;
            }
            m_rows.rgba_row(y, 0, width, out);
            const uint8_t key_bytes[4] = {q.transparent_key[0], q.transparent_key[1], q.transparent_key[2], 0};
            const uint8_t mask_bytes[4] = {255, 255, 255, 0}, blue_bytes[4] = {0, 0, 1, 0}, top_bytes[4] = {0, 0, 0, drawn};
            uint32_t key, mask, blue, top;
            std::memcpy(&key, key_bytes, 4);
            std::memcpy(&mask, mask_bytes, 4);
            std::memcpy(&blue, blue_bytes, 4);
            std::memcpy(&top, top_bytes, 4);
            for (int64_t x = 0; x < width; ++x) {
                uint32_t w;
                std::memcpy(&w, out + 4 * x, 4);
                w &= mask;
                w ^= blue & (0u - uint32_t(w == key));
                w |= top;
                std::memcpy(out + 4 * x, &w, 4);
            }
            return;
        }
        m_rows.rgba_row(y, 0, width, rgba);
        const uint8_t* p = rgba;
        for (int64_t x = 0; x < width; ++x, p += 4, out += 4) {
            uint8_t c[3] = {p[0], p[1], p[2]};
            if (p[3] == 0) {
                std::memset(out, 0, 4);
                continue;
            }
            if (p[3] != 255) over_white(p, c);
            if (is_colour(c, q.transparent_key[0], q.transparent_key[1], q.transparent_key[2])) c[2] ^= 1;
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out[3] = drawn;
        }
        return;
    }
    m_rows.rgba_row(y, 0, width, rgba);
    const bool threshold = m_rows.bitonal();
    // The dither's phase follows the whole image.
    const int64_t dx = m_rows.left();
    y += m_rows.top();
    // The 2-bit values of ink and paper: the request palette's black and white rows.
    uint8_t ink = 1, paper = 2;
    if (q.depth == 2) {
        for (uint8_t v = 3; v >= 1; --v) {
            if (is_colour(q.palette[v], 0, 0, 0)) ink = v;
            else if (is_colour(q.palette[v], 255, 255, 255)) paper = v;
        }
    }
    for (int64_t x = 0; x < width; ++x) {
        const uint8_t* p = rgba + size_t(x) * 4;
        const bool transparent = p[3] == 0;
        uint8_t c[3];
        over_white(p, c);
        const uint8_t grey = luminance(c[0], c[1], c[2]);
        const bool dark = threshold ? grey < 128 : dithered_ink(grey, x + dx, y);
        switch (q.depth) {
        case 8:
            out[x] = transparent ? q.transparent_key[0] : m_matcher->dithered_index_of(c[0], c[1], c[2], x + dx, y);
            break;
        case 2:
            out[x] = transparent ? q.transparent_key[0] : dark ? ink : paper;
            break;
        case 1:
            if (!transparent && dark) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            break;
        }
    }
}

// ---------------------------------------------------------------------------
ZT_Rendition rendition_for(const SheetInfo& sheet, uint32_t rgb) {
    ZT_Rendition r;
    r.rgb = rgb & 0x00FFFFFFu;
    int best = 0, best_distance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = sheet.palette.get_entry(i);
        const int dr = int(e >> 16 & 0xFF) - int(rgb >> 16 & 0xFF), dg = int(e >> 8 & 0xFF) - int(rgb >> 8 & 0xFF),
                  db = int(e & 0xFF) - int(rgb & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    r.color_index = best;
    return r;
}

DrawnImage draw_image(ZT_Renderer_Data* device, const SheetInfo& sheet, ImageRows& rows, int left, int top,
                      bool strips) {
    DrawnImage drawn;
    const int64_t w = rows.width(), h = rows.height();
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return drawn;
    const bool bitonal = sheet.color_system == ZT_COLOR_SYSTEM_BITONAL || rows.bitonal();
    const int64_t row_bytes = bitonal ? (w + 7) / 8 : sheet.color_system == ZT_COLOR_SYSTEM_INDEXED ? w : 4 * w;
    const int64_t whole_w = rows.whole_width(), whole_h = rows.whole_height();
    const int64_t whole_row_bytes =
        bitonal ? (whole_w + 7) / 8 : sheet.color_system == ZT_COLOR_SYSTEM_INDEXED ? whole_w : 4 * whole_w;
    const ZT_Rendition r = rendition_for(sheet, 0);
    if (strips || rows.has_transparency() || whole_row_bytes * whole_h > 0x80000) {
        HostImageSource source(rows);
        // Transparent pixels leave the page only when drawn straight into it.
        source.source().draw_directly = rows.has_transparency() ? 1 : 0;
        ZT_Shared_Image image;
        image.set_image_source(&source.source());
        ZR_Draw_DCI_Image(device, r, ZT_DCI_Point{left, top, 0}, image);
        drawn.through_strips = true;
        drawn.strips = source.strips_served();
        return drawn;
    }
    std::vector<uint8_t> pixels(size_t(row_bytes * h), 0);
    std::vector<uint8_t> rgba(size_t(w) * 4);
    std::unique_ptr<ColourMatcher> matcher;
    if (!bitonal && sheet.color_system == ZT_COLOR_SYSTEM_INDEXED)
        matcher = std::make_unique<ColourMatcher>(sheet.palette, -1);
    const int64_t dx = rows.left(), dy = rows.top();  // the dither's phase follows the whole image
    for (int64_t y = 0; y < h; ++y) {
        rows.rgba_row(y, 0, w, rgba.data());
        uint8_t* out = &pixels[size_t(y * row_bytes)];
        for (int64_t x = 0; x < w; ++x) {
            uint8_t c[3];
            over_white(&rgba[size_t(x) * 4], c);
            if (bitonal) {
                const uint8_t grey = luminance(c[0], c[1], c[2]);
                if (rows.bitonal() ? grey < 128 : dithered_ink(grey, x + dx, y + dy))
                    out[x >> 3] |= uint8_t(0x80 >> (x & 7));
            } else if (matcher) {
                out[x] = matcher->dithered_index_of(c[0], c[1], c[2], x + dx, y + dy);
            } else {
                const uint32_t word = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
                std::memcpy(out + 4 * x, &word, 4);
            }
        }
    }
    const ZT_DCI_Point first{left, top, 0};
    const ZT_DCI_Point second{int(std::clamp<int64_t>(int64_t(left) + w - 1, INT32_MIN, INT32_MAX)),
                              int(std::clamp<int64_t>(int64_t(top) - h + 1, INT32_MIN, INT32_MAX)), 0};
    if (bitonal) {
        ZT_Bitonal_Format format;
        format.format = sheet.bitonal_format ? sheet.bitonal_format : 3;
        ZR_Draw_Bitonal_Image(device, r, first, second, int(row_bytes), pixels.data(), format);
    } else if (matcher) {
        ZR_Draw_Index8_Image(device, r, first, second, int(row_bytes), pixels.data());
    } else {
        ZR_Draw_RGB32_Image(device, r, first, second, int(row_bytes), pixels.data());
    }
    return drawn;
}
