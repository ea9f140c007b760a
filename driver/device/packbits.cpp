// PackBits codec: the row encoder of the command writer and its decoder.
#include "packbits.h"

#include <bit>
#include <cstring>

// The encoder works a group at a time. A group starts with no previous byte
// and takes at most 128 input bytes. Its first run of three or more equal
// bytes ends it: the bytes before the run go out as a literal, the run as a
// repeat (cut at the group's 128th byte), and the next group starts with the
// byte after the run. A group without such a run goes out whole as one
// literal. This gives exactly the groups of a byte-at-a-time encoder that
// keeps the group start, a candidate run and the previous byte, and forgets
// the previous byte after every full group; the scans below only find the
// same places a word at a time, and a run longer than its group is measured
// once and sent as repeats of 128 for each further group it fills whole.

namespace {

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the lowest-addressed byte of `word` that is not zero.
unsigned first_marked_byte(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return unsigned(std::countr_zero(word)) / 8;
    else return unsigned(std::countl_zero(word)) / 8;
}

// 0x80 in every byte of `x` that is zero, 0 elsewhere (exact, no borrows).
uint64_t zero_bytes(uint64_t x) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Halves = uint64_t __attribute__((vector_size(16)));

Bytes16 load16(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The first r in [p, e - 2) with r[0] == r[1] == r[2], or e. May read up to
// `end`, never beyond it. Sixteen places at a time (a stretch of literal
// bytes), then eight, then one.
const uint8_t* find_run(const uint8_t* p, const uint8_t* e, const uint8_t* end) {
    while (e - p > 2 && end - p >= 18) {
        const Bytes16 a = load16(p), b = load16(p + 1), c = load16(p + 2);
        const Halves hits = Halves((a == b) & (b == c));
        if (hits[0] | hits[1]) {
            const uint8_t* r = p + (hits[0] ? first_marked_byte(hits[0]) : 8 + first_marked_byte(hits[1]));
            return e - r > 2 ? r : e;
        }
        p += 16;
    }
    while (e - p > 2 && end - p >= 10) {
        const uint64_t a = load64(p), b = load64(p + 1), c = load64(p + 2);
        const uint64_t hits = zero_bytes((a ^ b) | (b ^ c));
        if (hits) {
            const uint8_t* r = p + first_marked_byte(hits);
            return e - r > 2 ? r : e;
        }
        p += 8;
    }
    for (; e - p > 2; ++p) {
        if (p[0] == p[1] && p[1] == p[2]) return p;
    }
    return e;
}

// The first position from p on whose byte is not `value`, or end.
const uint8_t* run_end(const uint8_t* p, const uint8_t* end, uint8_t value) {
    const uint64_t pattern = 0x0101010101010101ULL * value;
    while (end - p >= 8) {
        const uint64_t diff = load64(p) ^ pattern;
        if (diff) return p + first_marked_byte(diff);
        p += 8;
        // A long run (the paper of a CAD sheet) 32 bytes at a time.
        while (end - p >= 32 && ((load64(p) ^ pattern) | (load64(p + 8) ^ pattern) | (load64(p + 16) ^ pattern) |
                                 (load64(p + 24) ^ pattern)) == 0) {
            p += 32;
        }
    }
    while (p < end && *p == value) ++p;
    return p;
}

uint8_t* literal(uint8_t* out, const uint8_t* from, size_t n) {
    *out++ = uint8_t(n - 1);
    std::memcpy(out, from, n);
    return out + n;
}

}  // namespace

void ZYPRG_PackBits(const uint8_t** source, uint8_t** destination, uint32_t count) {
    const uint8_t* p = *source;
    const uint8_t* const end = p + count;
    uint8_t* out = *destination;
    while (p < end) {
        const uint8_t* const e = end - p > ZYPRG_GROUP_SIZE ? p + ZYPRG_GROUP_SIZE : end;
        const uint8_t* const run = find_run(p, e, end);
        if (run == e) {
            out = literal(out, p, size_t(e - p));
            p = e;
            continue;
        }
        if (run > p) out = literal(out, p, size_t(run - p));
        const uint8_t value = *run;
        const uint8_t* const runOut = run_end(run + 3, end, value);
        const uint8_t* q = runOut < e ? runOut : e;
        *out++ = uint8_t(257 - (q - run));
        *out++ = value;
        // A run that fills its group goes on as repeats of 128 for every
        // following group it fills whole; what is left of it starts a new group.
        for (; runOut - q >= ptrdiff_t(ZYPRG_GROUP_SIZE); q += ZYPRG_GROUP_SIZE) {
            *out++ = uint8_t(257 - ZYPRG_GROUP_SIZE);
            *out++ = value;
        }
        p = q;
    }
    *source = p;
    *destination = out;
}

uint32_t ZYPRG_CompressRow(const uint8_t* source, uint32_t count, uint8_t* destination) {
    uint8_t* out = destination;
    ZYPRG_PackBits(&source, &out, count);
    return uint32_t(out - destination);
}

namespace {

// Walks the groups of PackBits data, strictly (see ZYPRG_UnpackBits), handing
// each literal group's bytes and each repeat to the caller.
template <class Literal, class Repeat>
bool walk_groups(const uint8_t* data, size_t size, std::string& error, Literal literal, Repeat repeat) {
    size_t i = 0;
    while (i < size) {
        const uint8_t header = data[i];
        if (header < 0x80) {
            const size_t n = size_t(header) + 1;
            if (n > size - i - 1) {
                error = "literal group at " + std::to_string(i) + " runs past its command";
                return false;
            }
            literal(data + i + 1, n);
            i += 1 + n;
        } else if (header == 0x80) {
            error = "group header 0x80 at " + std::to_string(i);
            return false;
        } else if (header == 0xFF) {
            error = "repeat group of two bytes at " + std::to_string(i);
            return false;
        } else {
            if (size - i < 2) {
                error = "repeat group at " + std::to_string(i) + " runs past its command";
                return false;
            }
            repeat(size_t(257 - header), data[i + 1]);
            i += 2;
        }
    }
    return true;
}

}  // namespace

bool ZYPRG_UnpackBits(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error) {
    return walk_groups(
        data, size, error, [&](const uint8_t* bytes, size_t n) { out.insert(out.end(), bytes, bytes + n); },
        [&](size_t n, uint8_t value) { out.insert(out.end(), n, value); });
}

bool ZYPRG_UnpackedLength(const uint8_t* data, size_t size, size_t& length, std::string& error) {
    length = 0;
    return walk_groups(
        data, size, error, [&](const uint8_t*, size_t n) { length += n; }, [&](size_t n, uint8_t) { length += n; });
}
