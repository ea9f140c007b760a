// csc1 table checks, object build and the row conversion against a plain
// per-pixel reference model and a floating-point interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "byte_edits.h"
#include "csc1_reference.h"
#include "csc1_writer.h"
#include "processor.h"
#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Object {
    std::vector<uint64_t> mem;  // 8-byte aligned storage
    uint32_t size = 0;
    void* block() { return mem.data(); }
};

uint32_t query(const Bytes& t, uint32_t flags) { return xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, nullptr}); }

bool create(const Bytes& t, uint32_t flags, Object& o) {
    o.size = query(t, flags);
    if (!o.size) return false;
    o.mem.assign(o.size / 8 + 1, 0xDEADBEEFDEADBEEFull);
    return xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, o.block()}) == o.size;
}

zr::Csc1Table random_table(std::mt19937& rng, int n, int storage, bool loose_ends) {
    zr::Csc1Table t;
    t.n = n;
    t.storage = storage;
    for (auto& a : t.axes) {
        // Distinct high bytes keep the axis strictly rising at 8-bit precision.
        std::vector<int> hi(256);
        for (int i = 0; i < 256; ++i) hi[size_t(i)] = i;
        std::shuffle(hi.begin(), hi.end(), rng);
        hi.resize(size_t(n));
        std::sort(hi.begin(), hi.end());
        if (!loose_ends) { hi.front() = 0; hi.back() = 255; }
        a.clear();
        for (int h : hi) a.push_back(uint16_t((h << 8) | (loose_ends ? rng() & 0xFF : (h == 255 ? 0xFF : 0))));
    }
    const int bits = zr::csc1_value_bits(storage);
    t.nodes.resize(size_t(n) * n * n * 3);
    for (auto& v : t.nodes) v = uint16_t(rng() & ((1u << bits) - 1));
    return t;
}

struct Path {
    uint32_t flags;
    bool in16, out16;
};
const Path kPaths[] = {{0x00, false, false}, {0x04, false, false}, {0x06, false, true},
                       {0x05, true, false},  {0x07, true, true},   {0x01, true, false}};

const int kStride[4] = {3, 3, 4, 4};
const int kPos[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};

uint32_t ld(const Bytes& b, size_t sample, bool w16) { return w16 ? b[2 * sample] | (b[2 * sample + 1] << 8) : b[sample]; }
void st(Bytes& b, size_t sample, bool w16, uint32_t v) {
    if (w16) { b[2 * sample] = uint8_t(v); b[2 * sample + 1] = uint8_t(v >> 8); }
    else b[sample] = uint8_t(v);
}

// The reference row: every pixel on its own.
void reference_row(const RefCsc1& ref, int type, const Bytes& src, const uint8_t* mask, uint32_t count, Bytes& dst) {
    const int s = kStride[type];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t smp[3], out[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) smp[k] = ld(src, size_t(i) * s + size_t(kPos[type][k]), ref.in16);
        if (!(mask && (mask[i / 8] & (0x80 >> (i % 8))))) ref.pixel(smp, out);
        for (int k = 0; k < 3; ++k) st(dst, size_t(i) * s + size_t(kPos[type][k]), ref.out16, out[k]);
    }
}

Bytes random_pixels(std::mt19937& rng, uint32_t count, int stride, bool in16) {
    const size_t samples = size_t(count) * stride;
    Bytes b(samples * (in16 ? 2 : 1));
    for (size_t i = 0; i < samples; ++i) {
        uint32_t v = rng();
        switch (rng() % 8) {
            case 0: v = 0xFFFF; break;                       // white components
            case 1: if (i >= size_t(stride)) v = ld(b, i - size_t(stride), in16); break;  // runs
            default: break;
        }
        st(b, i, in16, in16 ? v & 0xFFFF : v & 0xFF);
    }
    // Some whole white pixels and repeated pixels.
    for (uint32_t p = 0; p + 1 < count; p += 7)
        for (int k = 0; k < stride; ++k) st(b, size_t(p) * stride + size_t(k), in16, in16 ? 0xFFFF : 0xFF);
    return b;
}

TEST(Csc1, MatchesTheReferenceModelOnRandomTablesPathsAndTypes) {
    std::mt19937 rng(12345);
    const int grids[] = {2, 3, 5, 9, 17};
    const int storages[] = {0, 1, 2, 3, 7};
    int round = 0;
    for (int n : grids)
        for (int storage : storages)
            for (bool loose : {false, true}) {
                zr::Csc1Table t = random_table(rng, n, storage, loose);
                Bytes bytes = zr::write_csc1(t);
                for (const Path& path : kPaths) {
                    Object o;
                    ASSERT_TRUE(create(bytes, path.flags, o)) << n << " " << storage;
                    RefCsc1 ref(t, path.flags);
                    const int type = round++ % 4;
                    ASSERT_EQ(xvq2_set_csc1_format(o.block(), uint32_t(type)), 1);
                    const uint32_t count = 1 + rng() % 300;
                    Bytes src = random_pixels(rng, count, kStride[type], path.in16);
                    Bytes mask((count + 7) / 8);
                    for (auto& m : mask) m = uint8_t(rng());
                    const bool use_mask = rng() % 3 == 0;
                    Bytes got(size_t(count) * kStride[type] * (path.out16 ? 2 : 1));
                    for (auto& b : got) b = uint8_t(rng());
                    Bytes want = got;
                    EXPECT_EQ(xvq2_xform_csc1(o.block(), src.data(), use_mask ? mask.data() : nullptr, count, got.data()), 1);
                    reference_row(ref, type, src, use_mask ? mask.data() : nullptr, count, want);
                    ASSERT_EQ(got, want) << "n " << n << " storage " << storage << " flags " << path.flags << " type "
                                         << type << " mask " << use_mask;
                }
            }
}

// A row converted in place, one buffer as source and destination, gives what
// separate buffers give: every path, pixel type and table kind, with and
// without mask. Rows with runs hold chains A, A, then several pixels equal to
// A's result: a run check that looked at the already converted predecessor
// would take them for a run of A.
TEST(Csc1, RowsConvertedInPlaceMatchSeparateBuffers) {
    std::mt19937 rng(31);
    const Bytes normal = zr::write_csc1(random_table(rng, 17, 3, true));
    const Bytes tables[] = {normal, zr::write_csc1_special("gray"), zr::write_csc1_special("thrh"),
                            zr::write_csc1_special("blck")};
    const char* names[] = {"normal", "gray", "thrh", "blck"};
    for (int kind = 0; kind < 4; ++kind)
        for (const Path& path : kPaths)
            for (int type = 0; type < 4; ++type)
                for (bool use_mask : {false, true}) {
                    Object o;
                    ASSERT_TRUE(create(tables[kind], path.flags, o));
                    ASSERT_EQ(xvq2_set_csc1_format(o.block(), uint32_t(type)), 1);
                    const uint32_t count = 517;
                    const size_t ip = size_t(kStride[type]) * (path.in16 ? 2 : 1);
                    const bool single = kind == 1 || kind == 3;
                    const size_t op = (single ? 1 : size_t(kStride[type])) * (path.out16 ? 2 : 1);
                    Bytes src = random_pixels(rng, count, kStride[type], path.in16);
                    for (uint32_t p = 0; p + 12 <= count; p += 24) {
                        Bytes b(src.begin() + long(p * ip), src.begin() + long((p + 1) * ip));
                        std::copy(b.begin(), b.end(), src.begin() + long((p + 1) * ip));
                        if (ip != op) continue;
                        xvq2_xform_csc1(o.block(), &src[p * ip], nullptr, 1, b.data());
                        for (uint32_t r = 2; r < 12; ++r) std::copy(b.begin(), b.end(), src.begin() + long((p + r) * ip));
                    }
                    Bytes mask((count + 7) / 8);
                    for (auto& m : mask) m = uint8_t(rng() & rng());
                    const uint8_t* m = use_mask ? mask.data() : nullptr;
                    Bytes buffer = src;
                    buffer.resize(std::max(src.size(), count * op), 0x5A);
                    Bytes want = buffer;
                    ASSERT_EQ(xvq2_xform_csc1(o.block(), src.data(), m, count, want.data()), 1);
                    ASSERT_EQ(xvq2_xform_csc1(o.block(), buffer.data(), m, count, buffer.data()), 1);
                    ASSERT_EQ(buffer, want) << names[kind] << " flags " << path.flags << " type " << type
                                            << " mask " << use_mask;
                }
}

TEST(Csc1, LongEightBitRowsMatchTheReference) {
    // Long rows take the per-call lookup of cells and fractions.
    std::mt19937 rng(7);
    zr::Csc1Table t = random_table(rng, 33, 1, false);
    Bytes bytes = zr::write_csc1(t);
    for (uint32_t flags : {0u, 4u, 6u}) {
        Object o;
        ASSERT_TRUE(create(bytes, flags, o));
        RefCsc1 ref(t, flags);
        const uint32_t count = 5000;
        Bytes src = random_pixels(rng, count, 3, false);
        Bytes got(size_t(count) * 3 * (flags & 2 ? 2 : 1)), want(got.size());
        xvq2_xform_csc1(o.block(), src.data(), nullptr, count, got.data());
        reference_row(ref, 0, src, nullptr, count, want);
        ASSERT_EQ(got, want) << flags;
    }
}

// Eight-bit rows of three-sample pixels, converted eight pixels at a time
// where the processor allows, and by the plain code: rows around the group
// size with runs of equal pixels that start and end anywhere in a group,
// paper white among them, into a separate buffer and in place.
TEST(Csc1, EightBitRowsInGroupsMatchTheReferenceWithAndWithoutAvx2) {
    std::mt19937 rng(2024);
    struct Grid {
        int n;
        bool loose;
    };
    const Grid grids[] = {{2, false}, {17, true}, {33, false}};
    for (bool avx2 : {true, false}) {
        processor_avx2_allowed = avx2;
        for (const Grid& g : grids) {
            zr::Csc1Table t = random_table(rng, g.n, 3, g.loose);
            const Bytes bytes = zr::write_csc1(t);
            RefCsc1 ref(t, 0);
            for (int type : {0, 1})
                for (uint32_t count : {8u, 9u, 15u, 16u, 17u, 23u, 24u, 71u}) {
                    Object o;
                    ASSERT_TRUE(create(bytes, 0, o));
                    ASSERT_EQ(xvq2_set_csc1_format(o.block(), uint32_t(type)), 1);
                    Bytes src(size_t(count) * 3);
                    for (uint32_t p = 0; p < count;) {
                        // A run of 1 to 20 equal pixels: white, black or any.
                        const uint32_t run = std::min<uint32_t>(count - p, 1 + rng() % 20);
                        const uint32_t kind = rng() % 4;
                        uint8_t px[3];
                        for (auto& v : px) v = kind == 0 ? 255 : kind == 1 ? 0 : uint8_t(rng());
                        if (kind == 2) px[rng() % 3] = 255;  // white in some samples only
                        for (uint32_t r = 0; r < run; ++r, ++p) std::copy(px, px + 3, src.begin() + long(p * 3));
                    }
                    Bytes want(src.size(), 0x5A), got(src.size(), 0xA5);
                    reference_row(ref, type, src, nullptr, count, want);
                    ASSERT_EQ(xvq2_xform_csc1(o.block(), src.data(), nullptr, count, got.data()), 1);
                    EXPECT_EQ(got, want) << "avx2 " << avx2 << " n " << g.n << " type " << type << " count " << count;
                    ASSERT_EQ(xvq2_xform_csc1(o.block(), src.data(), nullptr, count, src.data()), 1);
                    EXPECT_EQ(src, want) << "in place, avx2 " << avx2 << " n " << g.n << " type " << type << " count "
                                         << count;
                }
        }
    }
    processor_avx2_allowed = true;
}

// Floating-point tetrahedral interpolation of the internal node values.
double float_interp(const RefCsc1& ref, const double c[3], int ch) {
    int cell[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        int x = 0;
        while (x < ref.n - 2 && c[a] >= ref.axis[a][size_t(x) + 1]) ++x;
        cell[a] = x;
        f[a] = (c[a] - ref.axis[a][size_t(x)]) / double(ref.axis[a][size_t(x) + 1] - ref.axis[a][size_t(x)]);
        f[a] = std::clamp(f[a], 0.0, 1.0);
    }
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [&](int p, int q) { return f[p] > f[q]; });
    int at[3] = {cell[0], cell[1], cell[2]};
    double v = ref.node(at[0], at[1], at[2])[ch], result = v;
    double prev_w = 1;
    double acc = 0;
    (void)prev_w;
    // Walk A -> B -> C -> D adding each step's fraction-weighted difference.
    for (int s = 0; s < 3; ++s) {
        int before[3] = {at[0], at[1], at[2]};
        at[order[s]] += 1;
        acc += f[order[s]] * (double(ref.node(at[0], at[1], at[2])[ch]) - ref.node(before[0], before[1], before[2])[ch]);
    }
    return result + acc;
}

TEST(Csc1, StaysWithinTheRoundingBoundOfAFloatInterpolation) {
    // A smooth table that no affine map reproduces.
    for (int n : {9, 17, 33}) {
        zr::Csc1Table t;
        t.n = n;
        t.storage = 0;
        for (auto& a : t.axes) {
            a.resize(size_t(n));
            for (int i = 0; i < n; ++i) a[size_t(i)] = uint16_t(std::lround(65535 * std::pow(double(i) / (n - 1), 1.3)));
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    double x = t.axes[0][size_t(i)] / 65535.0, y = t.axes[1][size_t(j)] / 65535.0, z = t.axes[2][size_t(k)] / 65535.0;
                    double o[3] = {0.5 + 0.5 * std::sin(3 * x + y * z), x * x * (1 - 0.3 * z) + 0.3 * y * z,
                                   std::sqrt((x + y + z) / 3)};
                    for (double v : o) t.nodes.push_back(uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535)));
                }
        Bytes bytes = zr::write_csc1(t);
        for (uint32_t flags : {0u, 7u}) {
            Object o;
            ASSERT_TRUE(create(bytes, flags, o));
            RefCsc1 ref(t, flags);
            const bool p14 = flags & 4;
            const double F = p14 ? 1024 : 128;
            std::mt19937 rng(static_cast<uint32_t>(n));
            double worst = 0;
            for (int p = 0; p < 4000; ++p) {
                uint16_t px[3];
                for (auto& s : px) s = uint16_t(p14 ? rng() & 0xFFFF : rng() & 0xFF);
                uint16_t out16[3] = {0, 0, 0};
                uint8_t out8[3] = {0, 0, 0};
                if (p14) xvq2_xform_csc1(o.block(), px, nullptr, 1, out16);
                else { uint8_t in8[3] = {uint8_t(px[0]), uint8_t(px[1]), uint8_t(px[2])}; xvq2_xform_csc1(o.block(), in8, nullptr, 1, out8); }
                double c[3];
                for (int a = 0; a < 3; ++a) c[a] = p14 ? px[a] >> 2 : px[a];
                if (c[0] == (p14 ? 16383 : 255) && c[1] == c[0] && c[2] == c[0]) continue;
                for (int ch = 0; ch < 3; ++ch) {
                    double want = float_interp(ref, c, ch);  // internal scale
                    // Largest corner difference in the cell bounds the effect of
                    // truncated reciprocals and fractions; one more unit for the floor.
                    double spread = 0;
                    int cell[3];
                    for (int a = 0; a < 3; ++a) cell[a] = int(ref.idx[a][size_t(c[a])]);
                    for (int q = 0; q < 8; ++q) {
                        double v = ref.node(cell[0] + (q & 1), cell[1] + (q >> 1 & 1), cell[2] + (q >> 2 & 1))[ch];
                        spread = std::max(spread, std::abs(v - ref.node(cell[0], cell[1], cell[2])[ch]));
                    }
                    double bound = 1 + 3 * spread / F;
                    double got = p14 ? double(out16[ch]) * 16383.0 / 65535.0 : out8[ch];
                    double err = std::abs(got - want);
                    worst = std::max(worst, err / bound);
                    ASSERT_LE(err, bound + (p14 ? 0.5 : 0)) << "n " << n << " flags " << flags;
                }
            }
            EXPECT_GT(worst, 0.0);
        }
    }
}

TEST(Csc1, AllStorageCodesDecodeTheSameEightBitNodes) {
    std::mt19937 rng(99);
    zr::Csc1Table base = random_table(rng, 17, 3, false);
    std::vector<Bytes> rows;
    Bytes src = random_pixels(rng, 2000, 3, false);
    for (int storage : {0, 1, 2, 3, 7}) {
        zr::Csc1Table t = base;
        t.storage = storage;
        for (size_t i = 0; i < t.nodes.size(); ++i) {
            uint32_t v = base.nodes[i];
            t.nodes[i] = uint16_t(storage == 0 ? (v << 8) | v : storage == 1 ? (v << 4) | (v >> 4) : storage == 2 ? (v << 2) | (v >> 6) : v);
        }
        Object o;
        ASSERT_TRUE(create(zr::write_csc1(t), 0, o)) << storage;
        Bytes out(src.size());
        xvq2_xform_csc1(o.block(), src.data(), nullptr, 2000, out.data());
        rows.push_back(out);
    }
    for (size_t i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[0]) << i;
}

zr::Csc1Table identity_table(int n, int storage = 3) {
    zr::Csc1Table t;
    t.n = n;
    t.storage = storage;
    for (auto& a : t.axes) a = zr::csc1_even_axis(n);
    const int top = (1 << zr::csc1_value_bits(storage)) - 1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (int v : {i, j, k}) t.nodes.push_back(uint16_t(std::lround(double(v) * top / (n - 1))));
    return t;
}

TEST(Csc1, SizesFollowTheFormula) {
    Bytes t17 = zr::write_csc1(identity_table(17));
    EXPECT_EQ(query(t17, 0), 324u + 310 + 3 * 17 + 4 * 4913 + 3 * 256 + 12 * 16);
    EXPECT_EQ(query(t17, 4), 324u + 310 + 3 * 17 * 2 + 4 * 4913 * 2 + 3 * 16384 + 12 * 16);
    for (const char* kind : {"gray", "thrh", "blck"}) EXPECT_EQ(query(zr::write_csc1_special(kind), 0), 324u) << kind;
}

TEST(Csc1, TableChecks) {
    imaging_test::expect_byte_edits(zr::write_csc1(identity_table(3)),
                                    {
                                        {"magic", 0, 'C', false},
                                        {"version 001z", 6, '1', true, 7, 'z'},
                                        {"version 0020", 6, '2', false},
                                        {"inputs 2", 8, 2, false},
                                        {"outputs 4", 9, 4, false},
                                        {"storage 4", 11, 4, false},
                                        {"storage 3", 11, 3, true},
                                        {"grid 1", 10, 1, false},
                                        {"grid 0", 10, 0, false},
                                    },
                                    [](const Bytes& t) {
                                        Object o;
                                        return create(t, 0, o);
                                    });
    Bytes t = zr::write_csc1(identity_table(3));
    EXPECT_EQ(query(Bytes(t.begin(), t.begin() + 12), 0), 0u);
    EXPECT_EQ(query(Bytes(t.begin(), t.begin() + 3), 0), 0u);
    EXPECT_EQ(query(Bytes(t.begin(), t.begin() + 7), 0), 0u);
    Bytes special = zr::write_csc1_special("thrh");
    EXPECT_EQ(query(Bytes(special.begin(), special.begin() + 7), 0), 0u);
}

TEST(Csc1, NodeDataMustBeCompleteForItsStorageCode) {
    for (int storage : {0, 1, 2, 3, 7}) {
        for (int n : {17, 4, 5}) {
            Bytes t = zr::write_csc1(identity_table(n, storage));
            EXPECT_NE(query(t, 0), 0u);
            // For code 7 drop a whole stream word; for the others one byte.
            Bytes shorter(t.begin(), t.end() - (storage == 7 ? 4 : 1));
            EXPECT_EQ(query(shorter, 0), 0u) << storage << " " << n;
        }
    }
    // n = 17: 2456 pairs of 12-bit nodes in 9 bytes and a last node in 6 bytes;
    // 1228 groups of 10-bit nodes in 15 bytes and a last node in 4 bytes.
    EXPECT_EQ(zr::write_csc1(identity_table(17, 1)).size(), 12u + 6 * 17 + 2456 * 9 + 6);
    EXPECT_EQ(zr::write_csc1(identity_table(17, 2)).size(), 12u + 6 * 17 + 1228 * 15 + 4);
}

// A 2-point table (8 nodes a channel) with a delta stream given as bit text,
// most significant bit first, padded to whole 32-bit words.
Bytes delta_table(const std::string& bits) {
    Bytes t = {'c', 's', 'c', '1', '0', '0', '1', '0', 3, 3, 2, 7};
    for (int a = 0; a < 3; ++a)
        for (uint8_t v : {0x00, 0x00, 0xFF, 0xFF}) t.push_back(v);
    Bytes stream((bits.size() + 31) / 32 * 4, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') stream[i / 8] |= uint8_t(0x80 >> (i % 8));
    t.insert(t.end(), stream.begin(), stream.end());
    return t;
}

// Delta codes step from value to value: a stream whose values leave 0 to 255
// is damaged. At 8-bit precision the value is kept modulo 256; a 14-bit build
// would turn it into a different colour, so that table is refused on the
// size query already.
TEST(Csc1, DeltaStreamsThatLeaveTheByteRange) {
    const std::string zeros7 = "000000000000000000000";  // seven deltas of 0
    const std::string rest = "00000000" + zeros7 + "00000000" + zeros7;  // channels 1 and 2: all 0
    // Channel 0: 5, then delta +15 (prefix 1, payload 31): 5 - 15 = -10.
    const Bytes wraps = delta_table("00000101" "1" "11111" + zeros7.substr(3) + rest);
    // The same nodes without leaving the range: 5, then delta -241 (prefix
    // 001, payload 15): 246.
    const Bytes direct = delta_table("00000101" "001" "000001111" + zeros7.substr(3) + rest);
    for (uint32_t flags : {0x04u, 0x05u, 0x06u, 0x07u}) {
        EXPECT_EQ(query(wraps, flags), 0u) << flags;
        EXPECT_NE(query(direct, flags), 0u) << flags;
    }
    Object a, b;
    ASSERT_TRUE(create(wraps, 0, a));
    ASSERT_TRUE(create(direct, 0, b));
    const Bytes px = {0, 0, 255, 0, 0, 128, 10, 20, 30};
    Bytes out_a(9), out_b(9);
    xvq2_xform_csc1(a.block(), px.data(), nullptr, 3, out_a.data());
    xvq2_xform_csc1(b.block(), px.data(), nullptr, 3, out_b.data());
    EXPECT_EQ(out_a, out_b);
    // Node (0, 0, 1) is 246: fraction 127 of 128 towards it from 5.
    EXPECT_EQ(out_a[0], 5 + (127 * (246 - 5) >> 7));
}

TEST(Csc1, AxisMustRiseAfterConversion) {
    zr::Csc1Table t = identity_table(17);
    t.axes[1][1] = 0x1200;
    t.axes[1][2] = 0x12FF;
    Bytes b = zr::write_csc1(t);
    Object o;
    EXPECT_FALSE(create(b, 0, o));
    EXPECT_TRUE(create(b, 4, o));
}

TEST(Csc1, ABlockThatWasNeverBuiltConvertsNothing) {
    std::vector<uint64_t> zeroed(64, 0);
    uint8_t px[3] = {1, 2, 3}, out[3] = {9, 9, 9};
    EXPECT_EQ(xvq2_xform_csc1(zeroed.data(), px, nullptr, 1, out), 0);
    EXPECT_EQ(out[0], 9);
}

TEST(Csc1, FlagsAreNormalised) {
    Bytes t = zr::write_csc1(identity_table(2));
    for (auto [in, want] : {std::pair{0x01u, 0x05u}, {0x02u, 0x06u}, {0x08u, 0x00u}, {0x18u, 0x10u}}) {
        Object o;
        ASSERT_TRUE(create(t, in, o));
        EXPECT_EQ(xvq2_get_csc1_flags(o.block()), want);
    }
}

TEST(Csc1, NodesFractionsAndTheWhiteShortcut) {
    Object o;
    zr::Csc1Table t = identity_table(17);
    // Last node deliberately off the identity so the white shortcut shows.
    t.nodes[t.nodes.size() - 3] = 250;
    ASSERT_TRUE(create(zr::write_csc1(t), 0, o));
    struct Case {
        uint8_t in[3];
        uint8_t out[3];
    };
    const Case cases[] = {
        {{16, 32, 48}, {16, 32, 48}},       // node values, fractions 0
        {{8, 0, 0}, {8, 0, 0}},             // fraction 64 of 128: half-way
        {{255, 255, 255}, {250, 255, 255}}, // white values of the last node
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& k : cases) {
        uint8_t out[3] = {1, 1, 1};
        xvq2_xform_csc1(o.block(), k.in, nullptr, 1, out);
        EXPECT_EQ(out[0], k.out[0]);
        EXPECT_EQ(out[1], k.out[1]);
        EXPECT_EQ(out[2], k.out[2]);
    }
    // The even axis ends with a cell of 15 (reciprocal 4369, truncated): an
    // input of 255 outside the white shortcut falls short of the last node.
    uint8_t in[3] = {254, 255, 255}, out[3];
    xvq2_xform_csc1(o.block(), in, nullptr, 1, out);
    EXPECT_EQ(out[1], 254);
}

TEST(Csc1, InputsOutsideTheAxesStayAtTheEdgeNodes) {
    // Axes from 64 to 192 (8-bit scale): inputs below and above are held at the
    // first and last node instead of extrapolating out of range.
    zr::Csc1Table t;
    t.n = 3;
    t.storage = 3;
    for (auto& a : t.axes) a = {64 << 8, 128 << 8, 192 << 8};
    for (int i = 0; i < 27; ++i) {
        const int x = i / 9, y = i / 3 % 3, z = i % 3;
        for (int v : {x, y, z}) t.nodes.push_back(uint16_t(v == 0 ? 10 : v == 1 ? 128 : 250));
    }
    for (uint32_t flags : {0u, 4u, 7u}) {
        Object o;
        ASSERT_TRUE(create(zr::write_csc1(t), flags, o));
        const bool in16 = flags & 1, out16 = flags & 2;
        auto run = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t out[3]) {
            uint16_t in16v[3] = {uint16_t(a * 257), uint16_t(b * 257), uint16_t(c * 257)}, o16[3];
            uint8_t in8[3] = {uint8_t(a), uint8_t(b), uint8_t(c)}, o8[3];
            if (in16 && out16) { xvq2_xform_csc1(o.block(), in16v, nullptr, 1, o16); for (int k = 0; k < 3; ++k) out[k] = o16[k] >> 8; }
            else { xvq2_xform_csc1(o.block(), in8, nullptr, 1, o8); for (int k = 0; k < 3; ++k) out[k] = o8[k]; }
        };
        uint32_t lo[3], hi[3];
        run(0, 10, 30, lo);
        run(254, 230, 200, hi);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lo[k], 10, 1) << flags;
            EXPECT_NEAR(hi[k], 250, 1) << flags;
        }
    }
}

TEST(Csc1, FourteenBitWhiteCoversTheTopSixteenBitInputs) {
    Object o;
    zr::Csc1Table t = identity_table(3, 0);
    t.nodes[t.nodes.size() - 1] = 1000;
    ASSERT_TRUE(create(zr::write_csc1(t), 0x07, o));
    for (uint16_t v : {65532, 65535}) {
        uint16_t in[3] = {v, v, v}, out[3];
        xvq2_xform_csc1(o.block(), in, nullptr, 1, out);
        uint32_t r = 1000 >> 2;
        EXPECT_EQ(out[2], uint16_t((r << 2) | (r >> 12))) << v;
    }
}

TEST(Csc1, MaskAndCountZero) {
    Object o;
    ASSERT_TRUE(create(zr::write_csc1(identity_table(17)), 0, o));
    Bytes src(16 * 3, 100), dst(16 * 3, 7);
    const uint8_t mask[2] = {0xA0, 0x80};
    xvq2_xform_csc1(o.block(), src.data(), mask, 16, dst.data());
    for (int p = 0; p < 16; ++p) {
        const bool zero = p == 0 || p == 2 || p == 8;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(dst[size_t(p) * 3 + size_t(k)], zero ? 0 : 100) << p;
    }
    Bytes untouched(6, 9);
    EXPECT_EQ(xvq2_xform_csc1(o.block(), src.data(), nullptr, 0, untouched.data()), 1);
    EXPECT_EQ(untouched, Bytes(6, 9));
}

TEST(Csc1, FormatTypesAboveThreeAreRefused) {
    Object o;
    ASSERT_TRUE(create(zr::write_csc1(identity_table(5)), 0, o));
    ASSERT_EQ(xvq2_set_csc1_format(o.block(), 3), 1);
    EXPECT_EQ(xvq2_set_csc1_format(o.block(), 4), 0);
    // Type 3 stays: the first sample is skipped and left alone.
    uint8_t src[4] = {9, 10, 20, 30}, dst[4] = {77, 0, 0, 0};
    xvq2_xform_csc1(o.block(), src, nullptr, 1, dst);
    EXPECT_EQ(dst[0], 77);
    EXPECT_EQ(dst[1], 10);
    EXPECT_EQ(dst[3], 30);
}

// "gray" at 14-bit precision weighs the components 19661, 39322 and 6553 of
// 65536: each component alone and mixed, from 8-bit and from 16-bit input,
// to 8-bit and to 16-bit output.
TEST(Csc1, FourteenBitGreyWeights) {
    struct Case {
        uint16_t in[3];  // 16-bit samples
        uint32_t y;      // (19661 c0 + 39322 c1 + 6553 c2) >> 16 of the 14-bit components
    };
    const Case cases[] = {
        {{65535, 0, 0}, (19661u * 16383) >> 16},            // 4914
        {{0, 65535, 0}, (39322u * 16383) >> 16},            // 9829
        {{0, 0, 65535}, (6553u * 16383) >> 16},             // 1638
        {{4000, 40000, 20000}, (19661u * 1000 + 39322u * 10000 + 6553u * 5000) >> 16},
        {{65535, 65535, 0}, (19661u * 16383 + 39322u * 16383) >> 16},
        // Components whose weighted sum lies less than one component above
        // or below a multiple of 65536: a weight one too small or one too
        // large moves the result by one.
        {{40, 0, 0}, (19661u * 10) >> 16},       // 3 x 65536 + 2
        {{21852, 0, 0}, (19661u * 5463) >> 16},  // 1639 x 65536 - 5461
        {{0, 20, 0}, (39322u * 5) >> 16},        // 3 x 65536 + 2
        {{0, 37452, 0}, (39322u * 9363) >> 16},  // 5618 x 65536 - 9362
        {{0, 0, 40}, (6553u * 10) >> 16},        // 65536 - 6
        {{0, 0, 16404}, (6553u * 4101) >> 16},   // 410 x 65536 + 4093
    };
    Object wide, narrow;
    ASSERT_TRUE(create(zr::write_csc1_special("gray"), 0x07, wide));    // 16-bit in and out
    ASSERT_TRUE(create(zr::write_csc1_special("gray"), 0x05, narrow));  // 16-bit in, 8-bit out
    for (const auto& k : cases) {
        uint16_t out16 = 0;
        uint8_t out8 = 0;
        xvq2_xform_csc1(wide.block(), k.in, nullptr, 1, &out16);
        xvq2_xform_csc1(narrow.block(), k.in, nullptr, 1, &out8);
        EXPECT_EQ(out16, uint16_t((k.y << 2) | (k.y >> 12))) << k.in[0] << " " << k.in[1] << " " << k.in[2];
        EXPECT_EQ(out8, uint8_t(k.y >> 6)) << k.in[0] << " " << k.in[1] << " " << k.in[2];
    }
    // 8-bit input widened to 14 bits: (s << 6) | (s >> 2).
    Object eight;
    ASSERT_TRUE(create(zr::write_csc1_special("gray"), 0x04, eight));
    const uint8_t px[3] = {200, 0, 0};
    uint8_t out = 0;
    xvq2_xform_csc1(eight.block(), px, nullptr, 1, &out);
    EXPECT_EQ(out, uint8_t(((19661u * ((200u << 6) | (200u >> 2))) >> 16) >> 6));
}

TEST(Csc1, SpecialKinds) {
    struct Case {
        const char* kind;
        uint32_t flags;
        uint8_t in[3];
        uint16_t out;
    };
    const Case cases[] = {
        {"gray", 0, {255, 255, 255}, 255}, {"gray", 0x10, {255, 255, 255}, 0}, {"gray", 0, {255, 0, 0}, 76},
        {"blck", 0, {255, 255, 254}, 0},   {"blck", 0x10, {255, 255, 254}, 255}, {"blck", 0, {255, 255, 255}, 255},
        {"blck", 0x10, {255, 255, 255}, 0}, {"gray", 0x04, {255, 255, 255}, 255},
        // 8-bit grey of one component whose weighted sum lies less than the
        // component above or below a multiple of 1024, so each weight shows
        // to the unit: 307 x 10 = 2 x 1024 + 1022, 307 x 87 = 26 x 1024 + 85,
        // 615 x 128 = 76 x 1024 + 896, 615 x 5 = 3 x 1024 + 3,
        // 102 x 10 = 1024 - 4, 102 x 81 = 8 x 1024 + 70.
        {"gray", 0, {10, 0, 0}, 2}, {"gray", 0, {87, 0, 0}, 26}, {"gray", 0, {0, 128, 0}, 76},
        {"gray", 0, {0, 5, 0}, 3},  {"gray", 0, {0, 0, 10}, 0},  {"gray", 0, {0, 0, 81}, 8},
    };
    for (const auto& k : cases) {
        Object o;
        ASSERT_TRUE(create(zr::write_csc1_special(k.kind), k.flags, o));
        uint8_t out[3] = {0xAA, 0xAA, 0xAA};
        xvq2_xform_csc1(o.block(), k.in, nullptr, 1, out);
        EXPECT_EQ(out[0], k.out) << k.kind << " " << k.flags;
        EXPECT_EQ(out[1], 0xAA) << "one sample per pixel";
    }
    // 14-bit grey of full white is 16383, written to 16 bits as 65535.
    Object g;
    ASSERT_TRUE(create(zr::write_csc1_special("gray"), 0x07, g));
    uint16_t in[3] = {65535, 65535, 65535}, out[2] = {0, 0};
    xvq2_xform_csc1(g.block(), in, nullptr, 1, out);
    EXPECT_EQ(out[0], 65535);
    Object th;
    ASSERT_TRUE(create(zr::write_csc1_special("thrh"), 0, th));
    uint8_t px[6] = {1, 2, 3, 4, 5, 6}, o6[6];
    const uint8_t mask = 0x40;
    xvq2_xform_csc1(th.block(), px, &mask, 2, o6);
    EXPECT_EQ(Bytes(o6, o6 + 6), (Bytes{1, 2, 3, 0, 0, 0}));
}

}  // namespace
