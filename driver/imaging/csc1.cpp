// csc1 lookup-table object: table check, build inside the caller's block and
// the row conversion (tetrahedral interpolation, special kinds).
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bytes.h"
#include "processor.h"
#include "xvq.h"

using namespace xvq_detail;

namespace {

constexpr uint32_t kFixedSize = 324;
constexpr uint32_t kTableAlign = 32;

enum Kind : uint8_t { kNormal = 0, kGray = 1, kThrough = 2, kBlack = 3 };

// The fixed part of the object. Tables are referenced by their offset from the
// block start, so the fixed part keeps its size on every build.
struct Csc1Object {
    uint32_t flags;
    uint32_t magic;
    uint32_t version;
    uint32_t axis_off[3];
    uint32_t nodes_off;
    uint32_t index_off[3];
    uint32_t recip_off[3];
    uint32_t used;
    uint32_t type;  // pixel format type 0..3
    uint8_t inputs, outputs, channels, grid, storage, kind;
    uint8_t in16, out16, prec14, invert;
    uint8_t built;  // set once the whole object stands
    uint16_t white[3];  // last node in the output scale
};
static_assert(sizeof(Csc1Object) + 7 <= kFixedSize, "fixed part must fit its share of the block");

inline Csc1Object* object_of(void* block) {
    auto a = reinterpret_cast<uintptr_t>(block);
    return reinterpret_cast<Csc1Object*>((a + 7) & ~uintptr_t(7));
}

uint32_t normalise_flags(uint32_t f) {
    f &= ~uint32_t(XVQ_FLAG_COMBINED);
    if (f & (XVQ_FLAG_IN16 | XVQ_FLAG_OUT16)) f |= XVQ_FLAG_PREC14;
    return f;
}

struct TableInfo {
    Kind kind;
    uint32_t magic, version;
    uint32_t n;
    uint32_t storage;
    uint64_t size;  // object size
};

uint64_t node_bytes(uint32_t storage, uint64_t nodes) {
    switch (storage) {
        case 0: return 6 * nodes;
        case 1: return nodes / 2 * 9 + (nodes % 2 ? 6 : 0);
        case 2: { static const uint64_t tail[4] = {0, 4, 8, 12}; return nodes / 4 * 15 + tail[nodes % 4]; }
        case 3: return 3 * nodes;
        default: return 0;
    }
}

// Decodes the delta stream (whole 32-bit words inside [p, p + len)): channel
// after channel, n^3 values each. With `out` null only checks the stream. A
// value that leaves 0 to 255 is kept modulo 256, or fails the stream when
// `in_range` is set (the 14-bit build, which has no use for a wrapped value).
bool decode_deltas(const uint8_t* p, uint64_t len, uint64_t nodes, bool in_range, uint8_t* out) {
    BitReader wb(p, (len / 4) * 32);  // whole 32-bit words only
    for (int ch = 0; ch < 3; ++ch) {
        uint32_t prev = 0;
        for (uint64_t i = 0; i < nodes; ++i) {
            uint32_t v, b, payload;
            if (i == 0) {
                if (!wb.take(8, v)) return false;
            } else {
                int32_t delta;
                if (!wb.take(1, b)) return false;
                if (b) {
                    if (!wb.take(5, payload)) return false;
                    delta = int32_t(payload) - 16;
                } else {
                    if (!wb.take(1, b)) return false;
                    if (b) {
                        if (!wb.take(6, payload)) return false;
                        delta = payload >= 48 ? int32_t(payload) - 32 : int32_t(payload) - 64;
                    } else {
                        if (!wb.take(1, b)) return false;
                        if (b) {
                            if (!wb.take(9, payload)) return false;
                            delta = int32_t(payload) - 256;
                        } else {
                            delta = 0;
                        }
                    }
                }
                const int32_t next = int32_t(prev) - delta;
                if (in_range && (next < 0 || next > 255)) return false;
                v = uint32_t(next) & 0xFFu;
            }
            prev = v;
            if (out) out[i * 3 + ch] = uint8_t(v);
        }
    }
    return true;
}

bool check_table(const uint8_t* t, uint64_t size, uint32_t flags, TableInfo& info) {
    if (!t || size < 4) return false;
    if (rd_be32(t) != fourcc("csc1")) return false;
    if (size < 8) return false;
    info.magic = rd_be32(t);
    info.version = rd_be32(t + 4);
    if (info.version == fourcc("gray") || info.version == fourcc("thrh") || info.version == fourcc("blck")) {
        info.kind = info.version == fourcc("gray") ? kGray : info.version == fourcc("thrh") ? kThrough : kBlack;
        info.n = 0;
        info.storage = 0;
        info.size = kFixedSize;
        return true;
    }
    info.kind = kNormal;
    if (info.version > fourcc("001z")) return false;
    if (size <= 12) return false;
    if (t[8] != 3 || t[9] != 3) return false;
    info.n = t[10];
    info.storage = t[11];
    if (info.storage > 3 && info.storage != 7) return false;
    if (info.n < 2) return false;
    const uint64_t n = info.n, nodes = n * n * n;
    const uint64_t data = 12 + 6 * n;
    if (size < data) return false;
    const bool p14 = normalise_flags(flags) & XVQ_FLAG_PREC14;
    if (info.storage == 7) {
        if (!decode_deltas(t + data, size - data, nodes, p14, nullptr)) return false;
    } else if (size - data < node_bytes(info.storage, nodes)) {
        return false;
    }
    // The axes must rise strictly after conversion; checked here already, so a
    // table that cannot be built is never answered with a size.
    for (int a = 0; a < 3; ++a)
        for (uint32_t i = 0; i + 1 < n; ++i) {
            uint32_t lo = rd_be16(t + 12 + 2 * (a * n + i)), hi = rd_be16(t + 12 + 2 * (a * n + i + 1));
            if (p14 ? (lo >> 2) >= (hi >> 2) : (lo >> 8) >= (hi >> 8)) return false;
        }
    const uint64_t w = p14 ? 2 : 1, T = p14 ? 16384 : 256;
    info.size = kFixedSize + 310 + 3 * n * w + 4 * nodes * w + 3 * T + 12 * (n - 1);
    return info.size <= 0xFFFFFFFFull;
}

// Node value v of `bits` width to the internal scale.
inline uint32_t node_internal(uint32_t v, int bits, bool p14) {
    switch (bits) {
        case 16: return p14 ? v >> 2 : v >> 8;
        case 12: return p14 ? ((v << 2) | (v >> 10)) : v >> 4;
        case 10: return p14 ? ((v << 4) | (v >> 6)) : v >> 2;
        default: return p14 ? ((v << 6) | (v >> 2)) : v;
    }
}

// Reads `count` bits at bit position `pos` (most significant first).
inline uint32_t bits_at(const uint8_t* p, uint64_t pos, unsigned count) {
    uint32_t r = 0;
    for (unsigned i = 0; i < count; ++i, ++pos) r = (r << 1) | ((p[pos >> 3] >> (7 - (pos & 7))) & 1u);
    return r;
}

// Value `ch` of node `i` for the fixed-width storage codes.
inline uint32_t stored_value(const uint8_t* d, uint32_t storage, uint64_t i, int ch) {
    switch (storage) {
        case 0: return rd_be16(d + i * 6 + 2 * ch);
        case 1: return bits_at(d + (i / 2) * 9, (i % 2) * 36 + 12 * ch, 12);
        case 2: return bits_at(d + (i / 4) * 15, (i % 4) * 30 + 10 * ch, 10);
        default: return d[i * 3 + ch];
    }
}

template <class T>
T* table_at(void* block, uint32_t off) { return reinterpret_cast<T*>(static_cast<uint8_t*>(block) + off); }
template <class T>
const T* table_at(const void* block, uint32_t off) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(block) + off);
}

template <class W>
bool build_tables(void* block, Csc1Object* o, const uint8_t* t, uint64_t tsize, const TableInfo& info,
                  uint64_t size) {
    const bool p14 = o->prec14;
    const uint32_t n = info.n;
    const uint64_t nodes = uint64_t(n) * n * n;
    const uint32_t T = p14 ? 16384 : 256;
    auto* base = static_cast<uint8_t*>(block);
    uint64_t cursor = kFixedSize;
    auto place = [&](uint64_t bytes) -> uint32_t {
        uintptr_t addr = reinterpret_cast<uintptr_t>(base) + cursor;
        uintptr_t aligned = (addr + kTableAlign - 1) & ~uintptr_t(kTableAlign - 1);
        uint64_t off = cursor + (aligned - addr);
        cursor = off + bytes;
        return uint32_t(off);
    };
    for (int a = 0; a < 3; ++a) o->axis_off[a] = place(uint64_t(n) * sizeof(W));
    o->nodes_off = place(nodes * 4 * sizeof(W));
    for (int a = 0; a < 3; ++a) o->index_off[a] = place(T);
    for (int a = 0; a < 3; ++a) o->recip_off[a] = place(4ull * (n - 1));
    if (cursor > size) return false;

    for (int a = 0; a < 3; ++a) {
        W* ax = table_at<W>(block, o->axis_off[a]);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t v = rd_be16(t + 12 + 2 * (uint64_t(a) * n + i));
            ax[i] = W(p14 ? v >> 2 : v >> 8);
        }
    }
    W* nd = table_at<W>(block, o->nodes_off);
    const uint8_t* data = t + 12 + 6ull * n;
    if (info.storage == 7) {
        // Decoded straight into the node table's byte view, then widened in place
        // from the end so no value is overwritten before it is read.
        auto* tmp = reinterpret_cast<uint8_t*>(nd);
        if (!decode_deltas(data, tsize - (12 + 6ull * n), nodes, p14, tmp)) return false;
        for (uint64_t i = nodes; i-- > 0;) {
            uint8_t v0 = tmp[i * 3], v1 = tmp[i * 3 + 1], v2 = tmp[i * 3 + 2];
            nd[i * 4 + 3] = 0;
            nd[i * 4 + 2] = W(node_internal(v2, 8, p14));
            nd[i * 4 + 1] = W(node_internal(v1, 8, p14));
            nd[i * 4 + 0] = W(node_internal(v0, 8, p14));
        }
    } else {
        static const int widths[4] = {16, 12, 10, 8};
        const int bits = widths[info.storage];
        for (uint64_t i = 0; i < nodes; ++i)
            for (int ch = 0; ch < 3; ++ch)
                nd[i * 4 + ch] = W(node_internal(stored_value(data, info.storage, i, ch), bits, p14));
    }
    for (int a = 0; a < 3; ++a) {
        const W* ax = table_at<W>(block, o->axis_off[a]);
        uint8_t* idx = table_at<uint8_t>(block, o->index_off[a]);
        uint32_t i = 0;
        for (uint32_t j = 0; j < T; ++j) {
            if (i < n - 2 && j >= ax[i + 1]) ++i;
            idx[j] = uint8_t(i);
        }
        for (uint32_t i2 = 0; i2 + 1 < n; ++i2)
            if (!(ax[i2] < ax[i2 + 1])) return false;
        auto* rc = table_at<uint32_t>(block, o->recip_off[a]);
        const double S = p14 ? 4194304.0 : 65536.0;
        for (uint32_t c = 0; c + 1 < n; ++c) rc[c] = uint32_t(std::trunc(S / double(ax[c + 1] - ax[c])));
    }
    const W* last = nd + (nodes - 1) * 4;
    for (int ch = 0; ch < 3; ++ch) {
        uint32_t v = last[ch];
        if (!p14) o->white[ch] = uint16_t(v);
        else if (!o->out16) o->white[ch] = uint16_t(v >> 6);
        else o->white[ch] = uint16_t(((v << 2) | (v >> 12)) & 0xFFFF);
    }
    o->used = uint32_t(cursor);
    return true;
}

// ---------------------------------------------------------------------------
// Row conversion.

// Sample positions of the three components in a pixel of each format type.
struct Layout {
    int stride;
    int pos[3];  // where c0, c1, c2 are read and where R0, R1, R2 are written
};
constexpr Layout kLayouts[4] = {{3, {0, 1, 2}}, {3, {2, 1, 0}}, {4, {2, 1, 0}}, {4, {1, 2, 3}}};


template <bool In16, bool P14>
inline uint32_t to_internal(uint32_t s) {
    if constexpr (In16) return s >> 2;
    else if constexpr (P14) return (s << 6) | (s >> 2);
    else return s;
}
template <bool P14, bool Out16>
inline uint32_t to_output(uint32_t r) {
    if constexpr (!P14) return r & 0xFF;
    else if constexpr (Out16) return ((r << 2) | (r >> 12)) & 0xFFFF;
    else return (r >> 6) & 0xFF;
}

// Cell offset into the node table and fraction of one input component.
struct AxisHit {
    uint32_t off;
    uint32_t frac;
};

template <class W, bool P14>
inline AxisHit axis_hit(const W* ax, const uint8_t* idx, const uint32_t* rc, uint32_t c, uint32_t stride) {
    constexpr unsigned S = P14 ? 12 : 9;
    uint32_t x = idx[c];
    int32_t d = int32_t(c) - int32_t(ax[x]);
    int32_t w = int32_t(ax[x + 1]) - int32_t(ax[x]);
    // An input outside its cell (below the first or above the last axis
    // value) is held at the cell's edge, so the result stays between nodes.
    d = d < 0 ? 0 : (d > w ? w : d);
    return {x * stride, (uint32_t(d) * rc[x]) >> S};
}

// The tables of an object that a row reads, and the node steps from a cell's
// first corner A to the corners B, C and D of its tetrahedra.
template <class W>
struct Lattice {
    const W* nodes;
    const W* ax[3];
    const uint8_t* idx[3];
    const uint32_t* rc[3];
    uint32_t steps[3];  // one node further along x, y, z
    // Corner steps of B and C for each ordering of the fractions.
    uint32_t stepB[8], stepC[8];
    uint32_t stepD;
};

template <class W>
inline Lattice<W> lattice_of(const uint8_t* block, const Csc1Object* o) {
    Lattice<W> t;
    const uint32_t n = o->grid;
    t.steps[0] = 4 * n * n;
    t.steps[1] = 4 * n;
    t.steps[2] = 4;
    t.nodes = table_at<W>(block, o->nodes_off);
    for (int a = 0; a < 3; ++a) {
        t.ax[a] = table_at<W>(block, o->axis_off[a]);
        t.idx[a] = table_at<uint8_t>(block, o->index_off[a]);
        t.rc[a] = table_at<uint32_t>(block, o->recip_off[a]);
    }
    static constexpr int order[8][2] = {{0, 1}, {1, 0}, {0, 1}, {1, 2}, {0, 2}, {0, 1}, {2, 0}, {2, 1}};
    for (int k = 0; k < 8; ++k) {
        t.stepB[k] = t.steps[order[k][0]];
        t.stepC[k] = t.steps[order[k][0]] + t.steps[order[k][1]];
    }
    t.stepD = t.steps[0] + t.steps[1] + t.steps[2];
    return t;
}

// The written results of the point in the cells hx, hy, hz: tetrahedral
// interpolation between the nodes of its cell.
template <class W, bool P14, bool Out16>
inline void interpolate(const Lattice<W>& t, AxisHit hx, AxisHit hy, AxisHit hz, uint32_t res[3]) {
    constexpr unsigned T = P14 ? 10 : 7;
    constexpr uint32_t One = 1u << T;
    const uint32_t fx = hx.frac, fy = hy.frac, fz = hz.frac;
    // The weights of A, B, C, D: the tetrahedron's three differences
    // folded into one non-negative sum, A x 2^T + fa (B - A) +
    // fb (C - B) + fc (D - C) with fa >= fb >= fc.
    const uint32_t k = uint32_t(fx < fy) | (uint32_t(fx < fz) << 1) | (uint32_t(fy < fz) << 2);
    uint32_t hi = fx > fy ? fx : fy;
    hi = hi > fz ? hi : fz;
    uint32_t lo = fx < fy ? fx : fy;
    lo = lo < fz ? lo : fz;
    const uint32_t mid = fx + fy + fz - hi - lo;
    const uint32_t w0 = One - hi, w1 = hi - mid, w2 = mid - lo, w3 = lo;
    const W* A = t.nodes + hx.off + hy.off + hz.off;
    const W* B = A + t.stepB[k];
    const W* C = A + t.stepC[k];
    const W* D = A + t.stepD;
    if constexpr (!P14 && std::endian::native == std::endian::little) {
        // 8-bit nodes: the three channels side by side in 16-bit lanes
        // (channel 0 in bits 0-15, 2 in 16-31, 1 in 32-47); no lane
        // exceeds 128 x 255.
        auto lanes = [](const W* p) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            const uint64_t x = v;
            return (x & 0x00FF00FFull) | ((x & 0xFF00ull) << 24);
        };
        const uint64_t acc = (w0 * lanes(A) + w1 * lanes(B) + w2 * lanes(C) + w3 * lanes(D)) >> T;
        res[0] = uint32_t(acc) & 0xFF;
        res[1] = uint32_t(acc >> 32) & 0xFF;
        res[2] = uint32_t(acc >> 16) & 0xFF;
    } else if constexpr (P14 && std::endian::native == std::endian::little) {
        // 14-bit nodes: channels 0 and 2 in the 32-bit lanes of one
        // word, channel 1 in another; no lane exceeds 1024 x 16383.
        auto even = [](const W* p) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return v & 0x0000FFFF0000FFFFull;
        };
        auto odd = [](const W* p) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            return (v >> 16) & 0x0000FFFF0000FFFFull;
        };
        const uint64_t e = (w0 * even(A) + w1 * even(B) + w2 * even(C) + w3 * even(D)) >> T;
        const uint64_t od = (w0 * odd(A) + w1 * odd(B) + w2 * odd(C) + w3 * odd(D)) >> T;
        res[0] = to_output<P14, Out16>(uint32_t(e) & 0x3FFFFF);
        res[1] = to_output<P14, Out16>(uint32_t(od) & 0x3FFFFF);
        res[2] = to_output<P14, Out16>(uint32_t(e >> 32));
    } else {
        for (int ch = 0; ch < 3; ++ch) {
            uint32_t r = (w0 * A[ch] + w1 * B[ch] + w2 * C[ch] + w3 * D[ch]) >> T;
            res[ch] = to_output<P14, Out16>(r);
        }
    }
}

#if defined(__x86_64__)
#define ZR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Byte `at` of each lane's pixel read from a row of three-sample pixels into
// the lane's low byte: pixels 0-3 from the first 16 bytes, pixels 4-7 from
// the 16 bytes at byte 8.
ZR_AVX2 __m256i sample_picker(int at) {
    alignas(32) int8_t m[32];
    for (int j = 0; j < 8; ++j)
        for (int b = 0; b < 4; ++b) m[4 * j + b] = b ? int8_t(-1) : int8_t(3 * (j % 4) + at + (j < 4 ? 0 : 4));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// Each lane's low 16 bits in both of its halves.
ZR_AVX2 __m256i both_halves(__m256i w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }

// The weighted sum of the corners' node bytes at `shift` and shift + 16, in
// the 16-bit halves of each lane; no half exceeds 128 x 255.
ZR_AVX2 __m256i corner_sum(const __m256i w[4], const __m256i n[4], int shift) {
    const __m256i bytes = _mm256_set1_epi32(0x00FF00FF);
    __m256i acc = _mm256_setzero_si256();
    for (int c = 0; c < 4; ++c)
        acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(w[c], _mm256_and_si256(_mm256_srli_epi32(n[c], shift), bytes)));
    return _mm256_srli_epi16(acc, 7);
}

ZR_AVX2 __m256i lane7(__m256i v) { return _mm256_permutevar8x32_epi32(v, _mm256_set1_epi32(7)); }

// Eight-bit pixels of three samples, eight at a time: lane by lane the sums of
// interpolate<uint8_t, false, false>, with the cells and fractions gathered
// from the call's lookup and the corners from the node table. A group equal
// throughout to the pixel before it takes that pixel's results. Converts the
// whole groups of eight and returns how many pixels that is.
template <int Type>
__attribute__((target("avx2"))) uint32_t line8_avx2(const Lattice<uint8_t>& t, const AxisHit (*lut)[256],
                                                    const uint32_t white[3], const uint8_t* src, uint32_t count,
                                                    uint8_t* dst) {
    constexpr Layout L = kLayouts[Type];
    static_assert(L.stride == 3, "pixels of three samples only");
    const __m256i pick[3] = {sample_picker(L.pos[0]), sample_picker(L.pos[1]), sample_picker(L.pos[2])};
    // Result byte ch of lane j to byte 3j + pos[ch] of its half.
    alignas(32) int8_t put_bytes[32];
    for (int b = 0; b < 32; ++b) put_bytes[b] = -1;
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j)
            for (int ch = 0; ch < 3; ++ch) put_bytes[16 * h + 3 * j + L.pos[ch]] = int8_t(4 * j + ch);
    const __m256i put = _mm256_load_si256(reinterpret_cast<const __m256i*>(put_bytes));
    const __m256i one = _mm256_set1_epi32(128), full = _mm256_set1_epi32(255);
    const __m256i stepB = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.stepB));
    const __m256i stepC = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.stepC));
    const __m256i stepD = _mm256_set1_epi32(int(t.stepD));
    const __m256i whites = _mm256_set1_epi32(int(white[0] | (white[1] << 8) | (white[2] << 16)));
    const int* nodes = reinterpret_cast<const int*>(t.nodes);
    const int* off[3];
    const int* frac[3];
    for (int a = 0; a < 3; ++a) {
        off[a] = reinterpret_cast<const int*>(&lut[a][0].off);
        frac[a] = reinterpret_cast<const int*>(&lut[a][0].frac);
    }
    __m256i prev[3] = {_mm256_set1_epi32(-1), _mm256_set1_epi32(-1), _mm256_set1_epi32(-1)};
    __m256i prev_res = _mm256_setzero_si256();
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8, src += 24, dst += 24) {
        const __m256i px = _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        __m256i s[3], same = _mm256_set1_epi32(-1);
        for (int ch = 0; ch < 3; ++ch) {
            s[ch] = _mm256_shuffle_epi8(px, pick[ch]);
            same = _mm256_and_si256(same, _mm256_cmpeq_epi32(s[ch], prev[ch]));
        }
        __m256i res = prev_res;
        if (_mm256_movemask_epi8(same) != -1) {
            __m256i f[3], a = _mm256_setzero_si256();
            for (int ch = 0; ch < 3; ++ch) {
                f[ch] = _mm256_i32gather_epi32(frac[ch], s[ch], 8);
                a = _mm256_add_epi32(a, _mm256_i32gather_epi32(off[ch], s[ch], 8));
            }
            const __m256i k = _mm256_or_si256(
                _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(f[1], f[0]), _mm256_set1_epi32(1)),
                                _mm256_and_si256(_mm256_cmpgt_epi32(f[2], f[0]), _mm256_set1_epi32(2))),
                _mm256_and_si256(_mm256_cmpgt_epi32(f[2], f[1]), _mm256_set1_epi32(4)));
            const __m256i hi = _mm256_max_epu32(_mm256_max_epu32(f[0], f[1]), f[2]);
            const __m256i lo = _mm256_min_epu32(_mm256_min_epu32(f[0], f[1]), f[2]);
            const __m256i mid = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(f[0], f[1]), f[2]), hi), lo);
            const __m256i w[4] = {both_halves(_mm256_sub_epi32(one, hi)), both_halves(_mm256_sub_epi32(hi, mid)),
                                  both_halves(_mm256_sub_epi32(mid, lo)), both_halves(lo)};
            const __m256i n[4] = {
                _mm256_i32gather_epi32(nodes, a, 1),
                _mm256_i32gather_epi32(nodes, _mm256_add_epi32(a, _mm256_permutevar8x32_epi32(stepB, k)), 1),
                _mm256_i32gather_epi32(nodes, _mm256_add_epi32(a, _mm256_permutevar8x32_epi32(stepC, k)), 1),
                _mm256_i32gather_epi32(nodes, _mm256_add_epi32(a, stepD), 1)};
            // Channels 0 and 2 from one sum, channel 1 from the other.
            res = _mm256_or_si256(corner_sum(w, n, 0), _mm256_slli_epi32(corner_sum(w, n, 8), 8));
            const __m256i is_white = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpeq_epi32(s[0], full), _mm256_cmpeq_epi32(s[1], full)),
                _mm256_cmpeq_epi32(s[2], full));
            res = _mm256_blendv_epi8(res, whites, is_white);
            for (int ch = 0; ch < 3; ++ch) prev[ch] = lane7(s[ch]);
            prev_res = lane7(res);
        }
        // Bytes 12-15 of the first store are written again by the second.
        const __m256i out = _mm256_shuffle_epi8(res, put);
        const __m128i high = _mm256_extracti128_si256(out, 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(out));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 12), high);
        const uint32_t last4 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(high, 8)));
        std::memcpy(dst + 20, &last4, 4);
    }
    return i;
}
#undef ZR_AVX2
#endif

template <class W, bool In16, bool P14, bool Out16, int Type>
void line_normal(const uint8_t* block, const Csc1Object* o, const uint8_t* src, const uint8_t* mask,
                 uint32_t count, uint8_t* dst) {
    constexpr Layout L = kLayouts[Type];
    constexpr int IB = In16 ? 2 : 1, OB = Out16 ? 2 : 1;
    constexpr uint32_t M = P14 ? 16383 : 255;
    const Lattice<W> t = lattice_of<W>(block, o);

    // With 8-bit input every component has 256 possible values: their cells
    // and fractions are looked up once per call.
    AxisHit lut8[3][In16 ? 1 : 256];
    if constexpr (!In16) {
        for (int a = 0; a < 3; ++a)
            for (uint32_t v = 0; v < 256; ++v)
                lut8[a][v] = axis_hit<W, P14>(t.ax[a], t.idx[a], t.rc[a], to_internal<false, P14>(v), t.steps[a]);
    }

    // The last unmasked pixel read and its written results: an equal pixel
    // (paper white included) takes them again without any lookup.
    uint64_t prev_key = ~uint64_t(0);
    uint32_t res[3] = {0, 0, 0};
    const uint32_t white[3] = {o->white[0], o->white[1], o->white[2]};
    constexpr int IS = L.stride * IB, OS = L.stride * OB;
    uint32_t i = 0;
#if defined(__x86_64__)
    if constexpr (!In16 && !P14 && L.stride == 3) {
        if (!mask && processor_has_avx2()) {
            i = line8_avx2<Type>(t, lut8, white, src, count, dst);
            src += IS * i;
            dst += OS * i;
        }
    }
#endif
    while (i < count) {
        const uint32_t s0 = load_sample<In16>(src, L.pos[0]);
        const uint32_t s1 = load_sample<In16>(src, L.pos[1]);
        const uint32_t s2 = load_sample<In16>(src, L.pos[2]);
        if (masked(mask, i)) {
            for (int ch = 0; ch < 3; ++ch) store_sample<Out16>(dst, L.pos[ch], 0);
            ++i; src += IS; dst += OS;
            continue;
        }
        const uint64_t key = (uint64_t(s0) << 32) | (uint64_t(s1) << 16) | s2;
        const bool repeated = key == prev_key;
        if (!repeated) {
            prev_key = key;
            const uint32_t c0 = to_internal<In16, P14>(s0), c1 = to_internal<In16, P14>(s1), c2 = to_internal<In16, P14>(s2);
            if (c0 == M && c1 == M && c2 == M) {
                res[0] = white[0]; res[1] = white[1]; res[2] = white[2];
            } else if constexpr (In16) {
                interpolate<W, P14, Out16>(t, axis_hit<W, P14>(t.ax[0], t.idx[0], t.rc[0], c0, t.steps[0]),
                                           axis_hit<W, P14>(t.ax[1], t.idx[1], t.rc[1], c1, t.steps[1]),
                                           axis_hit<W, P14>(t.ax[2], t.idx[2], t.rc[2], c2, t.steps[2]), res);
            } else {
                interpolate<W, P14, Out16>(t, lut8[0][s0], lut8[1][s1], lut8[2][s2], res);
            }
        }
        for (int ch = 0; ch < 3; ++ch) store_sample<Out16>(dst, L.pos[ch], res[ch]);
        ++i; src += IS; dst += OS;
        if constexpr (!In16 && L.stride == 3) {
            // A run of equal pixels (flat fills, paper white) is copied four
            // pixels at a time once a pixel has repeated its predecessor. The
            // pattern is built from the samples read, not from the row: a row
            // converted in place already holds the result there.
            if (repeated && !mask && i + 4 <= count) {
                uint8_t in_pat[12], out_pat[12 * OB];
                for (int p = 0; p < 4; ++p) {
                    in_pat[3 * p + L.pos[0]] = uint8_t(s0);
                    in_pat[3 * p + L.pos[1]] = uint8_t(s1);
                    in_pat[3 * p + L.pos[2]] = uint8_t(s2);
                    std::memcpy(out_pat + OS * p, dst - OS, OS);
                }
                while (i + 4 <= count && std::memcmp(src, in_pat, 12) == 0) {
                    std::memcpy(dst, out_pat, 4 * OS);
                    i += 4; src += 12; dst += 4 * OS;
                }
            }
        }
    }
}

template <bool In16, bool P14, bool Out16, int Type>
void line_special(const Csc1Object* o, const uint8_t* src, const uint8_t* mask, uint32_t count, uint8_t* dst) {
    constexpr Layout L = kLayouts[Type];
    constexpr int IB = In16 ? 2 : 1, OB = Out16 ? 2 : 1;
    constexpr uint32_t M = P14 ? 16383 : 255;
    const bool single = o->channels == 1;
    const int ostride = single ? OB : L.stride * OB;
    for (uint32_t i = 0; i < count; ++i, src += L.stride * IB, dst += ostride) {
        uint32_t c0 = to_internal<In16, P14>(load_sample<In16>(src, L.pos[0]));
        uint32_t c1 = to_internal<In16, P14>(load_sample<In16>(src, L.pos[1]));
        uint32_t c2 = to_internal<In16, P14>(load_sample<In16>(src, L.pos[2]));
        const bool m = masked(mask, i);
        if (o->kind == kThrough) {
            store_sample<Out16>(dst, L.pos[0], m ? 0 : to_output<P14, Out16>(c0));
            store_sample<Out16>(dst, L.pos[1], m ? 0 : to_output<P14, Out16>(c1));
            store_sample<Out16>(dst, L.pos[2], m ? 0 : to_output<P14, Out16>(c2));
            continue;
        }
        uint32_t v;
        if (o->kind == kGray) {
            uint32_t y = P14 ? (19661 * c0 + 39322 * c1 + 6553 * c2) >> 16 : (307 * c0 + 615 * c1 + 102 * c2) >> 10;
            v = o->invert ? M - y : y;
        } else {
            bool white = c0 == M && c1 == M && c2 == M;
            v = (white != bool(o->invert)) ? M : 0;
        }
        store_sample<Out16>(dst, 0, m ? 0 : to_output<P14, Out16>(v));
    }
}

using LineFn = void (*)(const uint8_t*, const Csc1Object*, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);

template <bool In16, bool P14, bool Out16, int Type>
void run_line(const uint8_t* block, const Csc1Object* o, const uint8_t* s, const uint8_t* m, uint32_t c,
              uint8_t* d) {
    if (o->kind != kNormal) line_special<In16, P14, Out16, Type>(o, s, m, c, d);
    else if constexpr (P14) line_normal<uint16_t, In16, P14, Out16, Type>(block, o, s, m, c, d);
    else line_normal<uint8_t, In16, P14, Out16, Type>(block, o, s, m, c, d);
}

template <int Type>
LineFn pick(uint32_t mode) {
    switch (mode) {
        case 0: return run_line<false, false, false, Type>;
        case 1: return run_line<false, true, false, Type>;
        case 2: return run_line<false, true, true, Type>;
        case 3: return run_line<true, true, false, Type>;
        default: return run_line<true, true, true, Type>;
    }
}

// The five sample-width and precision variants.
uint32_t path_of(const Csc1Object* o) {
    if (!o->prec14) return 0;
    if (!o->in16) return o->out16 ? 2 : 1;
    return o->out16 ? 4 : 3;
}

}  // namespace

uint32_t xvq2_create_csc1(xvq2_csc1_params p) {
    TableInfo info;
    if (!check_table(p.table, p.size, p.flags, info)) return 0;
    if (!p.block) return uint32_t(info.size);
    std::memset(p.block, 0, size_t(info.size));
    Csc1Object* o = object_of(p.block);
    const uint32_t f = normalise_flags(p.flags);
    o->flags = f;
    o->magic = info.magic;
    o->version = info.version;
    o->in16 = (f & XVQ_FLAG_IN16) != 0;
    o->out16 = (f & XVQ_FLAG_OUT16) != 0;
    o->prec14 = (f & XVQ_FLAG_PREC14) != 0;
    o->invert = (f & XVQ_FLAG_INVERT) != 0;
    o->kind = info.kind;
    o->type = 0;
    o->inputs = 3;
    if (info.kind != kNormal) {
        o->outputs = o->channels = info.kind == kThrough ? 3 : 1;
        o->used = kFixedSize;
        o->built = 1;
        return kFixedSize;
    }
    o->outputs = 3;
    o->channels = 3;
    o->grid = uint8_t(info.n);
    o->storage = uint8_t(info.storage);
    bool ok = o->prec14 ? build_tables<uint16_t>(p.block, o, p.table, p.size, info, info.size)
                        : build_tables<uint8_t>(p.block, o, p.table, p.size, info, info.size);
    if (!ok || o->used > info.size) return 0;
    o->built = 1;
    return uint32_t(info.size);
}

int xvq2_xform_csc1(void* object, const void* src, const uint8_t* mask, uint32_t count, void* dst) {
    if (!object) return 0;
    const Csc1Object* o = object_of(object);
    if (!o->built) return 0;  // a block whose creation failed converts nothing
    if (count == 0) return 1;
    LineFn fn;
    switch (o->type) {
        case 1: fn = pick<1>(path_of(o)); break;
        case 2: fn = pick<2>(path_of(o)); break;
        case 3: fn = pick<3>(path_of(o)); break;
        default: fn = pick<0>(path_of(o)); break;
    }
    const auto* block = static_cast<const uint8_t*>(object);
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    // Bytes of one pixel read and written.
    const uint32_t stride = kLayouts[o->type].stride;
    const uint64_t in_px = uint64_t(stride) * (o->in16 ? 2 : 1);
    const uint64_t out_px = uint64_t(o->channels == 1 ? 1 : stride) * (o->out16 ? 2 : 1);
    const bool overlap = d < s + in_px * count && s < d + out_px * count;
    if (!overlap || out_px <= in_px) {
        // Front to back: a pixel's result never reaches a pixel not yet read
        // when the row is converted in place.
        fn(block, o, s, mask, count, d);
        return 1;
    }
    // Results wider than the pixels (8-bit samples to 16-bit) converted in
    // place: back to front, each piece read out of the row before its results
    // are written, so no result lands on a pixel that is still to be read.
    constexpr uint32_t kPiece = 256;  // a multiple of 8, so each piece starts a mask byte
    uint8_t piece[kPiece * 8];
    for (uint32_t start = (count - 1) / kPiece * kPiece;; start -= kPiece) {
        const uint32_t n = count - start < kPiece ? count - start : kPiece;
        std::memcpy(piece, s + in_px * start, size_t(in_px * n));
        fn(block, o, piece, mask ? mask + start / 8 : nullptr, n, d + out_px * start);
        if (start == 0) break;
        count = start;
    }
    return 1;
}

void xvq2_delete_csc1(void*) {}

int xvq2_set_csc1_format(void* object, uint32_t type) {
    if (!object || type > 3) return 0;
    object_of(object)->type = type;
    return 1;
}

uint32_t xvq2_get_csc1_flags(const void* object) {
    if (!object) return 0;
    return object_of(const_cast<void*>(object))->flags;
}

uint32_t xvq2_get_csc1_channels(const void* object) {
    if (!object) return 0;
    const Csc1Object* o = object_of(const_cast<void*>(object));
    return o->built ? o->channels : 0;
}
