// Record queries on a loaded image: field access, the hide filters,
// iteration, lookups by media identifier, names, value and mask lists.
#include "vrix3_internal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace vrix3 {

bool vrix3LocateRecord(const uint8_t* image, int16_t n, PackedRecord& rec) {
    if (n < 1 || n > vrix3RecordCount(image)) return false;
    RecordWalk walk(image);
    while (walk.index() < n) walk.next();
    rec.p = walk.header() - 8;
    rec.stored = vrix3GetU32(rec.p);
    rec.unpacked = vrix3GetU32(rec.p + 4);
    return true;
}

bool vrix3DecodeRecord(const uint8_t* image, int16_t n, uint32_t need, std::vector<uint8_t>& out) {
    PackedRecord rec;
    if (!vrix3LocateRecord(image, n, rec)) return false;
    if (need < kRecordHeaderSize || need > rec.unpacked || rec.stored < kRecordHeaderSize) return false;
    try {
        out.assign(need, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(out.data(), rec.header(), kRecordHeaderSize);
    const int64_t produced = vrix3RleUnpack(rec.header() + kRecordHeaderSize,
                                            rec.stored - kRecordHeaderSize,
                                            out.data() + kRecordHeaderSize, need - kRecordHeaderSize);
    return produced >= 0;
}

namespace {

enum class Width { None, U8, U16, U32 };

Width field_width(int16_t code) {
    switch (code) {
        case 2: case 3: return Width::U8;
        case 0: case 4: case 14: case 16: case 18: case 20: case 22: case 24: case 30: case 32:
            return Width::U16;
        case 6: case 10: case 26: case 34: case 38: case 42: return Width::U32;
        default: return Width::None;
    }
}

uint8_t* mutable_header(void* image, const uint8_t* header) {
    return static_cast<uint8_t*>(image) + (header - static_cast<const uint8_t*>(image));
}

// Header of the first visible record with the identifier, or null.
const uint8_t* visible_header(const uint8_t* image, uint16_t id) {
    const int16_t n = vrix3FindRecordById(image, id);
    PackedRecord rec;
    if (n == 0 || !vrix3LocateRecord(image, n, rec)) return nullptr;
    return rec.header();
}

// Image offset of the directory whose section 19, 15 or 16 applies to a record
// with these attributes, or 0 when its sub-database is missing.
uint32_t directory_for(const uint8_t* image, uint16_t id, uint32_t attributes) {
    if (!(attributes & 0x08)) return kHeaderSize;
    const uint32_t head = vrix3FindSubDatabase(image, id);
    return head ? head + kSubHeadSize : 0;
}

// Start of a list section (17 or 18) of the database whose directory is at dir
// and its count, when the count fits the section.
bool list_section(const uint8_t* image, uint32_t dir, int k, const uint8_t*& values, uint32_t& count) {
    const uint32_t off = dir == kHeaderSize ? vrix3SectionImageOffset(image, k)
                                            : vrix3SubSectionImageOffset(image, dir, k);
    const uint32_t size = vrix3DirSize(image + dir, k);
    count = vrix3DirCount(image + dir, k);
    if (count && (size < 4 || (size - 4) / 4 < count)) return false;
    values = image + off + 4;
    return true;
}

// Calls fn(directory offset) for the main database and every sub-database.
template <typename Fn>
void for_each_database(const uint8_t* image, Fn fn) {
    fn(kHeaderSize);
    const int32_t subs = vrix3CountSubDatabases(image);
    uint64_t head = vrix3SectionImageOffset(image, 99);
    for (int32_t i = 0; i < subs; ++i) {
        fn(uint32_t(head + kSubHeadSize));
        head += vrix3SubDatabaseImageSize(image + head + kSubHeadSize);
    }
}

}  // namespace

int16_t vrix3FindRecordById(const uint8_t* image, uint16_t id) {
    for (RecordWalk walk(image); walk.valid(); walk.next()) {
        const uint8_t* h = walk.header();
        if (vrix3GetU16(h) == id && h[2] == 0) return int16_t(walk.index());
    }
    return 0;
}

}  // namespace vrix3

using namespace vrix3;

namespace {
const uint8_t* bytes(const void* image) { return static_cast<const uint8_t*>(image); }
}  // namespace

extern "C" {

int16_t vrix3GetRecordField(const void* image, int16_t n, int16_t code, uint8_t* out8,
                            uint16_t* out16, uint32_t* out32) {
    if (!image) return 0;
    PackedRecord rec;
    if (!vrix3LocateRecord(bytes(image), n, rec)) return 0;
    if (code == 46) {
        if (!out16 || !out8 || *out16 >= kLanguageCount) return 0;
        const uint32_t at = kRecordHeaderSize + kNameSlot * *out16;
        std::vector<uint8_t> decoded;
        if (!vrix3DecodeRecord(bytes(image), n, at + kNameSlot, decoded)) return 0;
        std::memcpy(out8, decoded.data() + at, kNameSlot);
        return 1;
    }
    const uint8_t* h = rec.header();
    switch (field_width(code)) {
        case Width::U8:
            if (!out8) return 0;
            *out8 = h[code];
            return 1;
        case Width::U16:
            if (!out16) return 0;
            *out16 = vrix3GetU16(h + code);
            return 1;
        case Width::U32:
            if (!out32) return 0;
            *out32 = vrix3GetU32(h + code);
            return 1;
        default:
            return 0;
    }
}

int16_t vrix3SetRecordField(void* image, int16_t n, int16_t code, uint8_t value8,
                            uint16_t value16, uint32_t value32) {
    if (!image) return 0;
    // Only the fields the filters keep (visibility flags, hiding mask,
    // selected mode) may change: the other fields describe the file, and a
    // changed attribute word would send the sub-database walks past the image.
    if (code != 2 && code != 10 && code != 42) return 0;
    PackedRecord rec;
    if (!vrix3LocateRecord(bytes(image), n, rec)) return 0;
    uint8_t* h = mutable_header(image, rec.header());
    if (code == 2) {
        h[code] = value8;
    } else {
        (void)value16;
        vrix3PutU32(h + code, value32);
    }
    return 1;
}

int16_t vrix3FindVisibleRecord(const void* image, int16_t n) {
    if (!image || n < 1) return 0;
    int32_t seen = 0;
    for (RecordWalk walk(bytes(image)); walk.valid(); walk.next())
        if (walk.header()[2] == 0 && ++seen == n) return int16_t(walk.index());
    return 0;
}

int16_t vrix3HideByAttribute(void* image, uint32_t mask, int16_t mode) {
    if (!image) return 0;
    int32_t kept = 0;
    for (RecordWalk walk(bytes(image)); walk.valid(); walk.next()) {
        uint8_t* h = mutable_header(image, walk.header());
        const uint8_t flags = uint8_t(h[2] & ~0x02u);
        vrix3PutU32(h + 10, 0);
        h[2] = flags;
        if (flags != 0) continue;
        const bool shares = (vrix3GetU32(h + 6) & mask) != 0;
        bool hide = false;
        if (mode == 1) {
            hide = shares;
        } else if (mode == 2) {
            hide = !shares;
        } else {
            continue;
        }
        if (hide) {
            vrix3PutU32(h + 10, mask);
            h[2] = uint8_t(flags | 0x02);
        } else {
            ++kept;
        }
    }
    return int16_t(kept);
}

int16_t vrix3HideByValue(void* image, uint32_t value, int16_t mode) {
    if (!image) return 0;
    int32_t kept = 0;
    for (RecordWalk walk(bytes(image)); walk.valid(); walk.next()) {
        uint8_t* h = mutable_header(image, walk.header());
        if (h[2] != 0) continue;
        const uint32_t v = vrix3GetU32(h + 26);
        const uint16_t id = vrix3GetU16(h);
        if (mode == 1) {
            if (v == value) {
                ++kept;
            } else {
                h[2] = 0x01;
            }
        } else if (mode == 2) {
            bool hidden = false;
            RecordWalk later = walk;
            for (later.next(); later.valid(); later.next()) {
                uint8_t* hj = mutable_header(image, later.header());
                if (hj[2] != 0 || vrix3GetU16(hj) != id) continue;
                if (v == value) {
                    // The survivor hides every later record with its identifier.
                    hj[2] = 0x01;
                    continue;
                }
                if (vrix3GetU32(hj + 26) == value) {
                    h[2] = 0x01;
                    hidden = true;
                    break;
                }
                hj[2] = 0x01;
            }
            if (!hidden) ++kept;
        }
    }
    return int16_t(kept);
}

int16_t vrix3HideByModeMask(void* image, uint32_t mask) {
    if (!image) return 0;
    int32_t kept = 0;
    for (RecordWalk walk(bytes(image)); walk.valid(); walk.next()) {
        uint8_t* h = mutable_header(image, walk.header());
        const uint8_t flags = uint8_t(h[2] & ~0x04u);
        h[2] = flags;
        if (flags != 0) continue;
        if ((vrix3GetU32(h + 34) & mask) == 0) {
            h[2] = uint8_t(flags | 0x04);
        } else {
            vrix3PutU32(h + 42, mask);
            ++kept;
        }
    }
    return int16_t(kept);
}

int16_t vrix3CountVisibleRecords(const void* image) {
    if (!image) return 0;
    int32_t visible = 0;
    for (RecordWalk walk(bytes(image)); walk.valid(); walk.next())
        if (walk.header()[2] == 0) ++visible;
    return int16_t(visible);
}

int16_t vrix3GetVisibleRecordId(const void* image, int16_t n, uint16_t* out) {
    if (!image || !out) return 0;
    const int16_t index = vrix3FindVisibleRecord(image, n);
    if (index == 0) return 0;
    return vrix3GetRecordField(image, index, 0, nullptr, out, nullptr);
}

int16_t vrix3GetAttributes(const void* image, uint16_t id, uint32_t* out) {
    if (!image || !out) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    if (!h) return 0;
    *out = vrix3GetU32(h + 6);
    return 1;
}

int16_t vrix3GetField3And4(const void* image, uint16_t id, uint16_t out[2]) {
    if (!out) return 0;
    out[0] = 0;
    if (!image) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    if (!h) return 0;
    out[0] = h[3];
    out[1] = vrix3GetU16(h + 4);
    return 1;
}

int16_t vrix3GetSourceMask(const void* image, uint16_t id, int16_t selector) {
    if (!image || (selector != 0 && selector != 1)) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    return h ? int16_t(vrix3GetU16(h + (selector == 0 ? 14 : 16))) : 0;
}

int16_t vrix3GetSecondaryMask(const void* image, uint16_t id, int16_t selector) {
    if (!image || (selector != 0 && selector != 1)) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    return h ? int16_t(vrix3GetU16(h + (selector == 0 ? 18 : 20))) : 0;
}

int16_t vrix3GetField22(const void* image, uint16_t id) {
    if (!image) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    return h ? int16_t(vrix3GetU16(h + 22)) : 0;
}

int16_t vrix3GetField30(const void* image, uint16_t id, uint16_t* out) {
    if (!image || !out) return 0;
    const uint8_t* h = visible_header(bytes(image), id);
    if (!h) return 0;
    *out = vrix3GetU16(h + 30);
    return 1;
}

int16_t vrix3HasVisibleRecord(const void* image, uint16_t id) {
    return image && vrix3FindRecordById(bytes(image), id) != 0 ? 1 : 0;
}

int16_t vrix3GetLocalizedName(const void* image, uint16_t id, const char* language, char out[64]) {
    if (!image || !language || !out) return 0;
    const uint8_t* img = bytes(image);
    const int16_t n = vrix3FindRecordById(img, id);
    if (n == 0) return 0;
    uint32_t attributes = 0;
    if (vrix3GetRecordField(img, n, 6, nullptr, nullptr, &attributes) != 1) return 0;
    const uint32_t dir = directory_for(img, id, attributes);
    if (dir == 0) return 0;
    if (vrix3DirCount(img + dir, 19) == 0 || vrix3DirSize(img + dir, 19) != kLanguageSectionSize)
        return 0;
    const uint32_t table = (dir == kHeaderSize ? vrix3SectionImageOffset(img, 19)
                                               : vrix3SubSectionImageOffset(img, dir, 19)) + 4;
    int k = -1;
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        const char* code = reinterpret_cast<const char*>(img + table + 2 * i);
        const size_t len = code[0] == 0 ? 0 : (code[1] == 0 ? 1 : 2);
        if (std::strlen(language) == len && std::memcmp(language, code, len) == 0) {
            k = int(i);
            break;
        }
    }
    if (k < 0) return -1;
    uint16_t index = uint16_t(k);
    uint8_t name[kNameSlot];
    if (vrix3GetRecordField(img, n, 46, name, &index, nullptr) != 1) return 0;
    std::memcpy(out, name, kNameSlot);
    const void* end = std::memchr(name, 0, kNameSlot);
    return int16_t(end ? static_cast<const uint8_t*>(end) - name : kNameSlot);
}

int16_t vrix3GetValueList(const void* image, uint32_t* out, uint32_t capacity) {
    if (!image) return 0;
    const uint8_t* img = bytes(image);
    if (vrix3DirCount(img + kHeaderSize, 17) == 0) return 0;
    std::vector<uint32_t> list;
    bool ok = true;
    try {
        for_each_database(img, [&](uint32_t dir) {
            const uint8_t* values = nullptr;
            uint32_t count = 0;
            if (!ok || !list_section(img, dir, 17, values, count)) {
                ok = false;
                return;
            }
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t v = vrix3GetU32(values + 4 * i);
                // The main list is kept as stored; later lists add new values only.
                if (dir == kHeaderSize || std::find(list.begin(), list.end(), v) == list.end())
                    list.push_back(v);
            }
        });
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!ok || list.size() > size_t(INT16_MAX)) return 0;
    if (out) {
        if (list.size() > capacity) return 0;
        std::copy(list.begin(), list.end(), out);
    }
    return int16_t(list.size());
}

int16_t vrix3GetMaskUnion(const void* image, uint32_t* out) {
    if (!image || !out) return 0;
    *out = 0;
    const uint8_t* img = bytes(image);
    uint32_t all = 0;
    bool ok = true;
    for_each_database(img, [&](uint32_t dir) {
        const uint8_t* values = nullptr;
        uint32_t count = 0;
        if (!ok || !list_section(img, dir, 18, values, count)) {
            ok = false;
            return;
        }
        for (uint32_t i = 0; i < count; ++i) all |= vrix3GetU32(values + 4 * i);
    });
    if (!ok) return 0;
    *out = all;
    return int16_t(std::popcount(all));
}

}  // extern "C"
