// Print-mode queries: the selected mode entry of a record, its quality levels
// and print modes, parameter and table blocks, hint words, entry tables.
#include "vrix3_internal.h"

#include <cstring>

namespace vrix3 {

namespace {

// A decoded record and the absolute offset of its selected mode entry.
struct SelectedEntry {
    std::vector<uint8_t> rec;
    uint32_t entry = 0;
};

bool entry_fits(uint32_t rec_len, uint32_t e) {
    return uint64_t(kFirstModeEntry) + uint64_t(kModeEntrySize) * (e + 1) <= rec_len;
}

bool select_entry(const uint8_t* image, int16_t n, SelectedEntry& sel) {
    PackedRecord rec;
    if (!vrix3LocateRecord(image, n, rec)) return false;
    if (!vrix3DecodeRecord(image, n, rec.unpacked, sel.rec)) return false;
    uint32_t offset = 0;
    if (vrix3FindSelectedModeEntry(sel.rec.data(), uint32_t(sel.rec.size()), offset) != 1) return false;
    sel.entry = kFirstModeEntry + offset;
    return true;
}

int level_index(int16_t level) {
    switch (level) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        default: return -1;
    }
}

int mode_index(int16_t mode) {
    switch (mode) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return -1;
    }
}

// Absolute offset of the level block of a usable level.
bool level_block(const SelectedEntry& sel, int16_t level, uint32_t& block) {
    const int j = level_index(level);
    if (j < 0) return false;
    const uint16_t levels = vrix3GetU16(sel.rec.data() + sel.entry + 12);
    if (!(levels & level)) return false;
    block = sel.entry + kLevelBlockOffset + kLevelBlockSize * uint32_t(j);
    return true;
}

// Level block and print-mode index of a usable level and print mode.
bool mode_block(const SelectedEntry& sel, int16_t level, int16_t mode, uint32_t& block, uint32_t& m) {
    if (!level_block(sel, level, block)) return false;
    const int i = mode_index(mode);
    if (i < 0) return false;
    if (!(vrix3GetU16(sel.rec.data() + block + 4) & mode)) return false;
    m = uint32_t(i);
    return true;
}

int16_t by_id(const void* image, uint16_t id) {
    return image ? vrix3FindRecordById(static_cast<const uint8_t*>(image), id) : 0;
}

const uint8_t* bytes(const void* image) { return static_cast<const uint8_t*>(image); }

}  // namespace

int16_t vrix3FindSelectedModeEntry(const uint8_t* rec, uint32_t rec_len, uint32_t& entry_offset) {
    if (rec_len < kRecordHeaderSize) return 0;
    const uint16_t count = vrix3GetU16(rec + 32);
    if (count <= 1) {
        if (!entry_fits(rec_len, 0)) return 0;
        entry_offset = 0;
        return 1;
    }
    const uint32_t selected = vrix3GetU32(rec + 42);
    for (uint32_t e = 0; e < count && entry_fits(rec_len, e); ++e) {
        const uint32_t at = kFirstModeEntry + kModeEntrySize * e;
        if (vrix3GetU32(rec + at + 4) == selected) {
            entry_offset = kModeEntrySize * e;
            return 1;
        }
    }
    return 0;
}

int16_t vrix3GetModeEntryField(const uint8_t* image, int16_t n, int16_t code, uint16_t* out16,
                               uint32_t* out32) {
    SelectedEntry sel;
    if (!select_entry(image, n, sel)) return 0;
    const uint8_t* e = sel.rec.data() + sel.entry;
    switch (code) {
        case 4: case 8:
            if (!out32) return 0;
            *out32 = vrix3GetU32(e + code);
            return 1;
        case 12: case 14: case 16: case 18: case 20: case 22: case 32: case 34: case 44: case 46:
            if (!out16) return 0;
            *out16 = vrix3GetU16(e + code);
            return 1;
        default:
            return 0;
    }
}

int16_t vrix3GetLevelModeMask(const uint8_t* image, int16_t n, int16_t level) {
    SelectedEntry sel;
    uint32_t block = 0;
    if (!select_entry(image, n, sel) || !level_block(sel, level, block)) return 0;
    return int16_t(vrix3GetU16(sel.rec.data() + block + 4));
}

int16_t vrix3GetParamBlockField(const uint8_t* image, int16_t n, int16_t level, int16_t mode,
                                int16_t code, uint16_t* out16, uint32_t* out32) {
    const bool is16 = code >= 6 && code <= 28 && code % 2 == 0;
    const bool is32 = code >= 30 && code <= 54 && (code - 30) % 4 == 0;
    if (!is16 && !is32) return 0;
    if ((is16 && !out16) || (is32 && !out32)) return 0;
    SelectedEntry sel;
    uint32_t block = 0, m = 0;
    if (!select_entry(image, n, sel) || !mode_block(sel, level, mode, block, m)) return 0;
    const uint8_t* f = sel.rec.data() + block + kParamBlockStride * m + code;
    if (is16) {
        *out16 = vrix3GetU16(f);
    } else {
        *out32 = vrix3GetU32(f);
    }
    return 1;
}

int16_t vrix3GetTableBlockCode(const uint8_t* image, int16_t n, int16_t level, int16_t mode) {
    SelectedEntry sel;
    uint32_t block = 0, m = 0;
    if (!select_entry(image, n, sel) || !mode_block(sel, level, mode, block, m)) return 0;
    return int16_t(vrix3GetU16(sel.rec.data() + block + kTableBlockBase + kTableBlockStride * m + 4));
}

int16_t vrix3GetTableBlockField(const uint8_t* image, int16_t n, const int16_t key[3], int16_t code,
                                uint16_t* out16) {
    if (!key || !out16 || code < 6 || code > 24 || code % 2 != 0) return 0;
    SelectedEntry sel;
    uint32_t block = 0, m = 0;
    if (!select_entry(image, n, sel) || !mode_block(sel, key[0], key[1], block, m)) return 0;
    *out16 = vrix3GetU16(sel.rec.data() + block + kTableBlockBase + kTableBlockStride * m + code);
    return 1;
}

namespace {

int16_t hint(const void* image, uint16_t id, const int16_t key[3], int16_t code, uint32_t* out) {
    if (!key || !out) return 0;
    const int16_t n = by_id(image, id);
    if (n == 0) return 0;
    return vrix3GetParamBlockField(bytes(image), n, key[0], key[1], code, nullptr, out);
}

uint32_t entry_table(const void* image, uint16_t id, const int16_t key[3], int section, int16_t code,
                     uint32_t* out1, uint8_t* out2) {
    if (!image || !key || !out1 || !out2) return 0;
    const uint8_t* img = bytes(image);
    const int16_t n = vrix3FindRecordById(img, id);
    if (n == 0) return 0;
    uint16_t number = 0;
    uint32_t attributes = 0;
    if (vrix3GetTableBlockField(img, n, key, code, &number) != 1 || number == 0) return 0;
    if (vrix3GetRecordField(img, n, 6, nullptr, nullptr, &attributes) != 1) return 0;
    uint32_t dir = kHeaderSize;
    if (attributes & 0x08) {
        const uint32_t head = vrix3FindSubDatabase(img, id);
        if (head == 0) return 0;
        dir = head + kSubHeadSize;
    }
    const uint16_t count = vrix3DirCount(img + dir, section);
    const uint32_t size = vrix3DirSize(img + dir, section);
    // The entry must be one the table lists and lie inside the section.
    if (count == 0 || number > count) return 0;
    const uint64_t at = 4 + uint64_t(kEntrySize) * (number - 1);
    if (at + kEntrySize > size) return 0;
    const uint32_t off = dir == kHeaderSize ? vrix3SectionImageOffset(img, section)
                                            : vrix3SubSectionImageOffset(img, dir, section);
    const uint8_t* e = img + off + at;
    *out1 = vrix3GetU32(e + 4);
    std::memcpy(out2, e + 8, 13);
    return vrix3GetU32(e);
}

}  // namespace

}  // namespace vrix3

using namespace vrix3;

extern "C" {

int16_t vrix3GetModeMask(const void* image, uint16_t id, int16_t selector, uint32_t* out) {
    if (!out) return 0;
    *out = 0;
    const int16_t n = by_id(image, id);
    if (n == 0 || (selector != 0 && selector != 1)) return 0;
    uint32_t mask = 0;
    uint16_t count = 0;
    if (vrix3GetRecordField(image, n, selector == 0 ? 38 : 34, nullptr, nullptr, &mask) != 1 ||
        vrix3GetRecordField(image, n, 32, nullptr, &count, nullptr) != 1)
        return 0;
    *out = mask;
    return int16_t(count);
}

int16_t vrix3SelectMode(void* image, uint16_t id, uint32_t mask) {
    const int16_t n = by_id(image, id);
    uint32_t modes = 0;
    if (n == 0 || vrix3GetRecordField(image, n, 34, nullptr, nullptr, &modes) != 1) return 0;
    if (!(modes & mask)) return 0;
    return vrix3SetRecordField(image, n, 42, 0, 0, mask);
}

int16_t vrix3GetModeTriple(const void* image, uint16_t id, uint32_t key, uint16_t out[3]) {
    if (!out) return 0;
    const int16_t n = by_id(image, id);
    PackedRecord rec;
    std::vector<uint8_t> decoded;
    if (n == 0 || !vrix3LocateRecord(bytes(image), n, rec)) return 0;
    if (!vrix3DecodeRecord(bytes(image), n, rec.unpacked, decoded)) return 0;
    const uint16_t count = vrix3GetU16(decoded.data() + 32);
    for (uint32_t e = 0; e < count && entry_fits(rec.unpacked, e); ++e) {
        const uint8_t* entry = decoded.data() + kFirstModeEntry + kModeEntrySize * e;
        if (vrix3GetU32(entry + 4) == key) {
            out[0] = vrix3GetU16(entry + 14);
            out[1] = vrix3GetU16(entry + 16);
            out[2] = vrix3GetU16(entry + 18);
            return 1;
        }
    }
    return 0;
}

int16_t vrix3GetModeFlags(const void* image, uint16_t id, uint32_t* out) {
    if (!out) return 0;
    const int16_t n = by_id(image, id);
    return n ? vrix3GetModeEntryField(bytes(image), n, 8, nullptr, out) : 0;
}

int16_t vrix3GetQualityLevels(const void* image, uint16_t id) {
    const int16_t n = by_id(image, id);
    uint16_t levels = 0;
    if (n == 0 || vrix3GetModeEntryField(bytes(image), n, 12, &levels, nullptr) != 1) return 0;
    return int16_t(levels);
}

int16_t vrix3GetPrintModeMask(const void* image, uint16_t id, int16_t level) {
    const int16_t n = by_id(image, id);
    return n ? vrix3GetLevelModeMask(bytes(image), n, level) : 0;
}

int16_t vrix3GetPrintModeCount(const void* image, uint16_t id, int16_t level, int16_t mode) {
    const int16_t n = by_id(image, id);
    return n ? vrix3GetTableBlockCode(bytes(image), n, level, mode) : 0;
}

int16_t vrix3GetPrintModeParams(const void* image, uint16_t id, int16_t level, int16_t mode,
                                uint16_t out[6]) {
    if (!out) return 0;
    const int16_t n = by_id(image, id);
    if (n == 0) return 0;
    for (int i = 0; i < 6; ++i)
        if (vrix3GetParamBlockField(bytes(image), n, level, mode, int16_t(8 + 2 * i), &out[i],
                                    nullptr) != 1)
            return 0;
    return 1;
}

int16_t vrix3GetPrintModeParam7(const void* image, uint16_t id, int16_t level, int16_t mode,
                                uint16_t* out) {
    if (!out) return 0;
    const int16_t n = by_id(image, id);
    return n ? vrix3GetParamBlockField(bytes(image), n, level, mode, 20, out, nullptr) : 0;
}

int16_t vrix3GetPrintModeParam8(const void* image, uint16_t id, int16_t level, int16_t mode) {
    const int16_t n = by_id(image, id);
    uint16_t v = 0;
    if (n == 0 || vrix3GetParamBlockField(bytes(image), n, level, mode, 22, &v, nullptr) != 1) return 0;
    return int16_t(v);
}

int16_t vrix3PreprocHint(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 30, out);
}
int16_t vrix3Csc1Hint(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 34, out);
}
int16_t vrix3GetModeHint3(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 38, out);
}
int16_t vrix3GetModeHint4(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 42, out);
}
int16_t vrix3GetModeHint5(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 46, out);
}
int16_t vrix3GetModeHint6(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 50, out);
}
int16_t vrix3GetModeHint7(const void* image, uint16_t id, const int16_t key[3], uint32_t* out) {
    return hint(image, id, key, 54, out);
}

int16_t vrix3GetTableWord(const void* image, uint16_t id, int16_t selector, const int16_t key[3]) {
    if (!key || (selector != 1 && selector != 2)) return 0;
    const int16_t n = by_id(image, id);
    uint16_t v = 0;
    if (n == 0 || vrix3GetTableBlockField(bytes(image), n, key, selector == 1 ? 16 : 18, &v) != 1)
        return 0;
    return int16_t(v);
}

uint32_t vrix3GetSection15Entry(const void* image, uint16_t id, const int16_t key[3], uint32_t* out1,
                                uint8_t out2[13]) {
    return entry_table(image, id, key, 15, 8, out1, out2);
}

uint32_t vrix3GetSection16Entry(const void* image, uint16_t id, const int16_t key[3], uint32_t* out1,
                                uint8_t out2[13]) {
    return entry_table(image, id, key, 16, 10, out1, out2);
}

int16_t vrix3GetGlobalValue(const void* image, uint32_t* out) {
    if (!image || !out) return 0;
    const uint8_t* img = bytes(image);
    if (vrix3DirCount(img + kHeaderSize, 13) == 0 || vrix3DirSize(img + kHeaderSize, 13) != 12) return 0;
    *out = vrix3GetU32(img + vrix3SectionImageOffset(img, 13) + 8);
    return 1;
}

}  // extern "C"
