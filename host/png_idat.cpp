#include "png_idat.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Compressed bytes read at a time.
constexpr size_t kInput = size_t(256) << 10;

// PNG colour types.
constexpr int kGrey = 0, kColour = 2, kPalette = 3, kColourAlpha = 6;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The filters, as the format defines them: `left` is the byte a pixel
// before, `up` the byte above, `corner` the byte above `left`. Paeth's
// predictor is the one of the three nearest to left + up - corner, the first
// of them on a tie. In a photo which one is nearest changes from byte to
// byte, past a branch's guessing: for three or four bytes a pixel it is
// chosen by vector lanes, a pixel's bytes at once, without branches; for one
// byte a pixel, whose bytes follow one from another, as two choices of a
// value, up for left where it is nearer, then corner where it is nearer than
// both, which compilers make with conditional moves where they can.
inline uint8_t paeth(int left, int up, int corner) {
    const int pa = std::abs(up - corner), pb = std::abs(left - corner), pc = std::abs(left + up - 2 * corner);
    const bool up_nearer = pb < pa;
    const int nearer = up_nearer ? up : left, distance = up_nearer ? pb : pa;
    return uint8_t(pc < distance ? corner : nearer);
}

// Paeth rows are taken a run at a time: 16 bytes, or 48 where a pixel has
// three, so that runs keep to whole pixels. Where the bytes a pixel before
// a run are those above them (left is corner), Paeth predicts up; when
// nothing is added in the run, its bytes stay those above, and so on to its
// end: the run is the row above's, copied. Most of a drawing's paper and the
// insides of its lines are such runs; the others are worked a pixel at a
// time.
template <unsigned B>
constexpr size_t kRun = B == 3 ? 48 : 16;

template <unsigned B>
bool nothing_added(const uint8_t* in) {
    uint64_t any = 0;
    for (size_t at = 0; at < kRun<B>; at += 8) {
        uint64_t word;
        std::memcpy(&word, in + at, sizeof word);
        any |= word;
    }
    return any == 0;
}

// Paeth's bytes from `i` to `end` (whole pixels), a pixel at a time.
template <unsigned B>
void paeth_bytes(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t i, size_t end) {
    for (; i < end; ++i) out[i] = uint8_t(in[i] + paeth(out[i - B], up[i], up[i - B]));
}

#if defined(__SSE2__)
// A pixel's bytes in the 16-bit lanes of a vector, read and written as four
// bytes: a pixel of three is taken with the byte after it, which is worked
// for nothing and written over by the next pixel, so the row's last pixel
// is left to paeth_bytes.
template <unsigned B>
void paeth_pixels(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t i, size_t end, size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const auto lanes = [&](const uint8_t* p) {
        uint32_t v = 0;
        std::memcpy(&v, p, B);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
    };
    const auto four = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(int(v));
    };
    const auto magnitude = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const size_t stop = std::min(end, n >= 4 ? n - 3 : 0);
    __m128i left = lanes(out + i - B), corner = lanes(up + i - B);
    for (; i < stop; i += B) {
        const __m128i above = _mm_unpacklo_epi8(four(up + i), zero);
        const __m128i to_up = _mm_sub_epi16(above, corner), to_left = _mm_sub_epi16(left, corner);
        const __m128i pa = magnitude(to_up), pb = magnitude(to_left), pc = magnitude(_mm_add_epi16(to_up, to_left));
        const __m128i up_nearer = _mm_cmpgt_epi16(pa, pb);
        const __m128i nearer = _mm_or_si128(_mm_andnot_si128(up_nearer, left), _mm_and_si128(up_nearer, above));
        const __m128i corner_nearest = _mm_cmpgt_epi16(_mm_min_epi16(pa, pb), pc);
        const __m128i predicted =
            _mm_or_si128(_mm_andnot_si128(corner_nearest, nearer), _mm_and_si128(corner_nearest, corner));
        const __m128i bytes = _mm_add_epi8(_mm_packus_epi16(predicted, predicted), four(in + i));
        const uint32_t v = uint32_t(_mm_cvtsi128_si32(bytes));
        std::memcpy(out + i, &v, 4);
        left = _mm_unpacklo_epi8(bytes, zero);
        corner = above;
    }
    paeth_bytes<B>(in, up, out, i, end);
}
#else
template <unsigned B>
void paeth_pixels(const uint8_t* in, const uint8_t* up, uint8_t* out, size_t i, size_t end, size_t) {
    paeth_bytes<B>(in, up, out, i, end);
}
#endif

template <unsigned B>
void undo_filter(int type, const uint8_t* in, const uint8_t* up, uint8_t* out, size_t n) {
    switch (type) {
    case 1:  // Sub
        for (size_t i = 0; i < B && i < n; ++i) out[i] = in[i];
        for (size_t i = B; i < n; ++i) out[i] = uint8_t(in[i] + out[i - B]);
        break;
    case 2:  // Up
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(in[i] + up[i]);
        break;
    case 3:  // Average
        for (size_t i = 0; i < B && i < n; ++i) out[i] = uint8_t(in[i] + (up[i] >> 1));
        for (size_t i = B; i < n; ++i) out[i] = uint8_t(in[i] + ((out[i - B] + up[i]) >> 1));
        break;
    case 4: {  // Paeth
        for (size_t i = 0; i < B && i < n; ++i) out[i] = uint8_t(in[i] + up[i]);  // left and corner are 0
        size_t i = B;
        while (i < n) {
            if (i + kRun<B> <= n && nothing_added<B>(in + i) && std::memcmp(out + i - B, up + i - B, B) == 0) {
                std::memcpy(out + i, up + i, kRun<B>);
                i += kRun<B>;
                continue;
            }
            const size_t end = std::min(n, i + kRun<B>);
            if constexpr (B == 1) paeth_bytes<B>(in, up, out, i, end);
            else paeth_pixels<B>(in, up, out, i, end, n);
            i = end;
        }
        break;
    }
    default:  // None
        std::memcpy(out, in, n);
        break;
    }
}

}  // namespace

struct IdatRows::Inflater {
    inflate_state state;
};

bool IdatRows::applies(int colour_type, int bit_depth, bool interlaced, bool see_through) {
    if (bit_depth != 8 || interlaced) return false;
    switch (colour_type) {
    case kGrey:
    case kColour: return !see_through;
    case kPalette:
    case kColourAlpha: return true;
    default: return false;
    }
}

unsigned IdatRows::pixel_bytes(int colour_type) {
    switch (colour_type) {
    case kColour: return 3;
    case kColourAlpha: return 4;
    default: return 1;
    }
}

bool IdatRows::read_file(void* file, uint8_t* out, size_t n) {
    return std::fread(out, 1, n, static_cast<std::FILE*>(file)) == n;
}

IdatRows::IdatRows(Read read, void* file, uint32_t height, size_t row_bytes, unsigned pixel_bytes, size_t batch_bytes)
    : m_read(read), m_file(file), m_height(height), m_row_bytes(row_bytes), m_pixel_bytes(pixel_bytes) {
    const size_t stored = row_bytes + 1;
    m_batch_capacity = uint32_t(std::clamp<size_t>(batch_bytes / stored, 1, std::max<uint32_t>(height, 1)));
    m_inflater.reset(new (std::nothrow) Inflater);
    m_in.reset(new (std::nothrow) uint8_t[kInput]);
    m_batch.reset(new (std::nothrow) uint8_t[m_batch_capacity * stored]);
    m_row.reset(new (std::nothrow) uint8_t[row_bytes ? row_bytes : 1]());
    m_prior.reset(new (std::nothrow) uint8_t[row_bytes ? row_bytes : 1]());
    if (!m_inflater || !m_in || !m_batch || !m_row || !m_prior) {
        fail("out of memory");
        return;
    }
    isal_inflate_init(&m_inflater->state);
    m_inflater->state.crc_flag = ISAL_DEFLATE;  // the zlib header is read here, its checksum left
}

IdatRows::~IdatRows() = default;

bool IdatRows::fail(const char* message) {
    if (!m_failed) std::snprintf(m_message, sizeof m_message, "%s", message);
    m_failed = true;
    return false;
}

// The next chunk's length and type: it must be more image data.
bool IdatRows::begin_chunk() {
    uint8_t head[8];
    if (!m_read(m_file, head, 8)) return fail("the file ends too early");
    if (std::memcmp(head + 4, "IDAT", 4) != 0) return fail("Not enough image data");
    m_chunk_left = be32(head);
    if (m_chunk_left > 0x7FFFFFFFu) return fail("PNG unsigned integer out of range");
    m_crc = uint32_t(crc32(0, head + 4, 4));
    m_in_chunk = true;
    return true;
}

// The chunk read to its end: its CRC must be the one its bytes give.
bool IdatRows::end_chunk() {
    uint8_t stored[4];
    if (!m_read(m_file, stored, 4)) return fail("the file ends too early");
    if (be32(stored) != m_crc) return fail("IDAT: CRC error");
    m_in_chunk = false;
    return true;
}

// The chunk's next bytes, up to a buffer of them, counted into its CRC.
bool IdatRows::read_data(uint32_t& n) {
    n = uint32_t(std::min<size_t>(m_chunk_left, kInput));
    if (!m_read(m_file, m_in.get(), n)) return fail("the file ends too early");
    m_crc = uint32_t(crc32_z(m_crc, m_in.get(), n));
    m_chunk_left -= n;
    return true;
}

// More compressed bytes: the rest of this chunk, or of the chunks after it.
bool IdatRows::fill() {
    while (!m_in_chunk || m_chunk_left == 0) {
        if (m_in_chunk && !end_chunk()) return false;
        if (!begin_chunk()) return false;
    }
    uint32_t n = 0;
    if (!read_data(n)) return false;
    m_inflater->state.next_in = m_in.get();
    m_inflater->state.avail_in = n;
    return true;
}

// The stream's two header bytes, which may lie in two chunks: deflate, a
// window of at most 32 KiB, no preset dictionary (as zlib checks them).
bool IdatRows::read_zlib_header() {
    inflate_state& z = m_inflater->state;
    while (m_header_got < 2) {
        if (z.avail_in == 0 && !fill()) return false;
        m_header[m_header_got++] = *z.next_in++;
        --z.avail_in;
    }
    const unsigned method = m_header[0] & 0x0F, window = m_header[0] >> 4;
    if ((unsigned(m_header[0]) << 8 | m_header[1]) % 31 != 0) return fail("IDAT: incorrect header check");
    if (method != 8) return fail("IDAT: unknown compression method");
    if (window > 7) return fail("IDAT: invalid window size");
    if (m_header[1] & 0x20) return fail("IDAT: missing LZ dictionary");
    z.hist_bits = window + 8;  // a reference further back is damage
    return true;
}

// The next rows, up to a batch, inflated whole.
bool IdatRows::inflate_batch() {
    if (m_header_got < 2 && !read_zlib_header()) return false;
    inflate_state& z = m_inflater->state;
    m_batch_rows = std::min(m_batch_capacity, m_height - m_next);
    m_batch_next = 0;
    z.next_out = m_batch.get();
    z.avail_out = uint32_t(m_batch_rows * (m_row_bytes + 1));
    // Inflated output may wait inside the inflater for room: it is asked
    // first, and given more input only when it has nothing more to give.
    for (;;) {
        const uint32_t in_before = z.avail_in, out_before = z.avail_out;
        switch (isal_inflate(&z)) {
        case ISAL_DECOMP_OK:
        case ISAL_END_INPUT:
        case ISAL_OUT_OVERFLOW: break;
        case ISAL_INVALID_BLOCK: return fail("IDAT: invalid block type");
        case ISAL_INVALID_SYMBOL: return fail("IDAT: invalid code");
        case ISAL_INVALID_LOOKBACK: return fail("IDAT: invalid distance too far back");
        default: return fail("IDAT: damaged compressed data");
        }
        if (z.avail_out == 0) break;
        if (z.block_state == ISAL_BLOCK_FINISH) return fail("Not enough image data");
        if (z.avail_in == 0) {
            if (!fill()) return false;
        } else if (z.avail_in == in_before && z.avail_out == out_before) {
            return fail("IDAT: damaged compressed data");  // no way forward
        }
    }
    return true;
}

bool IdatRows::unfilter(const uint8_t* raw) {
    const int type = raw[0];
    if (type > 4) return fail("bad adaptive filter value");
    const uint8_t* in = raw + 1;
    switch (m_pixel_bytes) {
    case 3: undo_filter<3>(type, in, m_prior.get(), m_row.get(), m_row_bytes); break;
    case 4: undo_filter<4>(type, in, m_prior.get(), m_row.get(), m_row_bytes); break;
    default: undo_filter<1>(type, in, m_prior.get(), m_row.get(), m_row_bytes); break;
    }
    return true;
}

// After the last row: the rest of its chunk read, and the CRC checked.
bool IdatRows::finish() {
    for (uint32_t n = 0; m_chunk_left > 0;)
        if (!read_data(n)) return false;
    return !m_in_chunk || end_chunk();
}

const uint8_t* IdatRows::next() {
    if (m_failed) return nullptr;
    if (m_next >= m_height) {
        fail("no such row");
        return nullptr;
    }
    if (m_batch_next == m_batch_rows && !inflate_batch()) return nullptr;
    std::swap(m_row, m_prior);
    if (!unfilter(m_batch.get() + size_t(m_batch_next) * (m_row_bytes + 1))) return nullptr;
    ++m_batch_next;
    if (++m_next == m_height && !finish()) return nullptr;
    return m_row.get();
}
