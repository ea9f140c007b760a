// Row encoder: hand-worked vectors, and a property test over random and
// structured rows against a byte-at-a-time model of the encoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "cmdstream_fixtures.h"
#include "sample_rows.h"

using namespace cmdtest;

namespace {

Bytes encode(const Bytes& in) {
    Bytes out(size_t(ZYPRG_CompressBound(in.size())) + 16, 0xEE);
    const uint32_t n = ZYPRG_CompressRow(in.data(), uint32_t(in.size()), out.data());
    for (size_t i = n; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the reported length";
    out.resize(n);
    return out;
}

// The encoder one byte at a time: a group start, a candidate run and the
// previous byte, which is forgotten after every full group.
Bytes model_encode(const Bytes& in) {
    Bytes out;
    auto literal = [&](size_t from, size_t to) {
        out.push_back(uint8_t(to - from - 1));
        out.insert(out.end(), in.begin() + long(from), in.begin() + long(to));
    };
    auto repeat = [&](size_t from, size_t to) {
        out.push_back(uint8_t(257 - (to - from)));
        out.push_back(in[from]);
    };
    size_t group = 0, length = 0;
    constexpr size_t kNoRun = SIZE_MAX;  // no run of equal bytes started
    size_t run = kNoRun;
    int previous = -1;
    auto emit = [&](size_t end) {
        if (run != kNoRun && end - run >= 3) {
            if (run > group) literal(group, run);
            repeat(run, end);
        } else {
            literal(group, end);
        }
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const int b = in[i];
        if (b == previous) {
            if (run == kNoRun) run = i - 1;
        } else if (run != kNoRun && i - run >= 3) {
            if (run > group) literal(group, run);
            repeat(run, i);
            group = i, length = 1, previous = b, run = kNoRun;
            continue;
        } else {
            run = kNoRun;
            previous = b;
        }
        if (++length == 128) {
            emit(i + 1);
            group = i + 1, length = 0, previous = -1, run = kNoRun;
        }
    }
    if (length) emit(in.size());
    return out;
}

// Decodes, checking the form of every group: no header 0x80, no repeat of
// fewer than three bytes, no group running past the end.
Bytes checked_decode(const Bytes& in) {
    Bytes out;
    for (size_t i = 0; i < in.size();) {
        const uint8_t h = in[i];
        EXPECT_NE(h, 0x80) << "at " << i;
        if (h < 0x80) {
            EXPECT_LE(i + 1 + h + 1, in.size()) << "literal past the end at " << i;
            if (i + 1 + h + 1 > in.size()) break;
            out.insert(out.end(), in.begin() + long(i + 1), in.begin() + long(i + 2 + h));
            i += 2 + h;
        } else {
            EXPECT_GE(257 - h, 3) << "short repeat at " << i;
            EXPECT_LT(i + 1, in.size()) << "repeat past the end at " << i;
            if (i + 1 >= in.size()) break;
            out.insert(out.end(), size_t(257 - h), in[i + 1]);
            i += 2;
        }
    }
    return out;
}

Bytes repeated(uint8_t b, size_t n) { return Bytes(n, b); }

// n bytes in which no byte equals its neighbour.
Bytes distinct(size_t n, uint8_t start = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(start + i);
    return out;
}

TEST(PackBits, Vectors) {
    struct Case {
        const char* name;
        Bytes in;
        Bytes out;
    };
    const Bytes d128 = distinct(128), d200 = distinct(200);
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one byte", hex("41"), hex("0041")},
        {"two equal bytes stay literal", hex("4141"), hex("014141")},
        {"three equal bytes", hex("414141"), hex("FE41")},
        {"128 equal bytes", repeated(0x41, 128), hex("8141")},
        {"129 equal bytes", repeated(0x41, 129), hex("81410041")},
        {"130 equal bytes", repeated(0x41, 130), hex("8141014141")},
        {"131 equal bytes", repeated(0x41, 131), hex("8141FE41")},
        {"run at the end", hex("41424242"), hex("0041FE42")},
        {"run in the middle", hex("4142424243"), hex("0041FE420043")},
        {"pair before a run", hex("4141424242"), hex("014141FE42")},
        {"pairs only", hex("414142424343"), hex("05414142424343")},
        {"128 without a repeat", d128, Bytes{0x7F} + d128},
        {"200 without a repeat", d200, Bytes{0x7F} + Bytes(d200.begin(), d200.begin() + 128) + Bytes{0x47} +
                                           Bytes(d200.begin() + 128, d200.end())},
        // A run from byte 100 is cut at the group's 128th byte and counted afresh.
        {"run across the cut", distinct(100) + repeated(0xEE, 60),
         Bytes{0x63} + distinct(100) + hex("E5EE E1EE")},
        // Two of the run before the cut stay in the full literal; two after it stay literal.
        {"pair on each side of the cut", distinct(126) + repeated(0xEE, 4),
         Bytes{0x7F} + distinct(126) + hex("EEEE 01EEEE")},
        // The byte before the cut is forgotten: it does not start a run with the bytes after it.
        {"previous byte forgotten at the cut", distinct(127, 0x10) + hex("8F8F8F50"),
         Bytes{0x7F} + distinct(127, 0x10) + hex("8F 028F8F50")},
        {"run of three after the cut", distinct(128) + repeated(0x07, 3), Bytes{0x7F} + distinct(128) + hex("FE07")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.in), c.out);
        EXPECT_EQ(model_encode(c.in), c.out);
    }
}

TEST(PackBits, CursorsAdvancePastWhatWasReadAndWritten) {
    const Bytes in = hex("4142424243") + repeated(0, 10);
    Bytes out(32, 0);
    const uint8_t* src = in.data();
    uint8_t* dst = out.data();
    ZYPRG_PackBits(&src, &dst, 5);
    EXPECT_EQ(src, in.data() + 5);
    EXPECT_EQ(dst, out.data() + 6);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), hex("0041FE420043"));
}

// Rows of short runs over a small alphabet: pairs, triples and runs that meet
// the 128-byte cut in every way.
Bytes runs_row(size_t length, std::mt19937& rng) {
    Bytes out;
    static const size_t lengths[] = {1, 1, 1, 2, 2, 3, 4, 5, 127, 128, 129, 130};
    while (out.size() < length) {
        const size_t n = rng() % 4 ? 1 + rng() % 5 : lengths[rng() % std::size(lengths)];
        out.insert(out.end(), std::min(n, length - out.size()), uint8_t(rng() % 3));
    }
    return out;
}

// Rows without equal neighbours but for a few short runs at random places,
// so that a group's first run may fall anywhere, the 128-byte cut included.
Bytes sparse_runs_row(size_t length, std::mt19937& rng) {
    Bytes out;
    uint8_t next = uint8_t(rng());
    while (out.size() < length) {
        const size_t n = rng() % 30 ? 1 : 2 + rng() % 4;
        out.insert(out.end(), std::min(n, length - out.size()), next);
        next = uint8_t(next + 1 + rng() % 200);
    }
    return out;
}

TEST(PackBits, MatchesTheModelAndRoundTripsOnEveryRowKind) {
    std::mt19937 rng(12345);
    auto check = [](const Bytes& row) {
        const Bytes packed = encode(row);
        ASSERT_EQ(packed, model_encode(row));
        ASSERT_EQ(checked_decode(packed), row);
        ASSERT_LE(packed.size(), row.size() + (row.size() + 127) / 128);
    };
    for (size_t length = 0; length <= 3 * 128 + 1; ++length) {
        SCOPED_TRACE(length);
        for (uint32_t seed = 0; seed < 4; ++seed) {
            check(zr::sample_row(zr::SampleRowKind::Cad, length, seed));
            check(zr::sample_row(zr::SampleRowKind::Halftone, length, seed));
            check(zr::sample_row(zr::SampleRowKind::Noise, length, seed));
            check(runs_row(length, rng));
            check(sparse_runs_row(length, rng));
        }
        check(repeated(0xFF, length));
    }
    for (uint32_t seed = 0; seed < 8; ++seed) {
        check(zr::sample_row(zr::SampleRowKind::Cad, 26400, seed));
        check(zr::sample_row(zr::SampleRowKind::Halftone, 3300, seed));
        check(runs_row(5000, rng));
        check(sparse_runs_row(5000, rng));
    }
}

// The output bound is reached: full literal groups and a one-byte tail.
TEST(PackBits, WorstCaseMeetsTheBound) {
    for (size_t n : {size_t(1), size_t(127), size_t(128), size_t(129), size_t(385)}) {
        EXPECT_EQ(encode(distinct(n)).size(), n + (n + 127) / 128) << n;
    }
}

}  // namespace
