// Table blobs: finding a blob's number through the record and its print-mode
// data, walking the blob chain in the file, and expanding compressed blobs.
#include "vrix3_internal.h"

#include <new>

namespace vrix3 {

// ---- LZ expansion -----------------------------------------------------------------

bool vrix3GetByte(LzInput& in, uint32_t& v) {
    // The byte at index length reads as zero; anything further is past the input.
    if (in.pos > in.length) return false;
    v = in.pos < in.length ? in.stream[in.pos] : 0;
    ++in.pos;
    return true;
}

bool vrix3GetBits(uint32_t& bit_buffer, uint32_t& bit_count, uint32_t n, LzInput& in, uint32_t& out) {
    if (bit_count < n) {
        uint32_t lo = 0, hi = 0;
        if (!vrix3GetByte(in, lo) || !vrix3GetByte(in, hi)) return false;
        bit_buffer |= (lo | (hi << 8)) << bit_count;
        bit_count += 16;
    }
    out = bit_buffer & ((1u << n) - 1);
    bit_buffer >>= n;
    bit_count -= n;
    return true;
}

namespace {

// The decoder's reads: n bits, or one byte.
class BitReader {
public:
    BitReader(const uint8_t* stream, uint32_t length) : in_{stream, length, 0} {}
    bool byte(uint32_t& v) { return vrix3GetByte(in_, v); }
    bool bits(uint32_t n, uint32_t& v) { return vrix3GetBits(buffer_, count_, n, in_, v); }

private:
    LzInput in_;
    uint32_t buffer_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

int16_t vrix3Expand(const uint8_t* stream, uint32_t stream_length, uint8_t* buffer, uint32_t size) {
    if ((!stream && stream_length) || (!buffer && size)) return 0;
    BitReader in(stream, stream_length);
    uint32_t t = 0;  // output position; size - t bytes remain to produce
    while (t < size) {
        const uint32_t remaining = size - t;
        uint32_t bit = 0, v = 0;
        if (!in.bits(1, bit)) return 0;
        if (bit == 1) {
            if (!in.byte(v)) return 0;
            buffer[t++] = uint8_t(v);
            continue;
        }
        uint32_t b = 0;
        if (!in.bits(1, b)) return 0;
        uint32_t d = 0;
        uint32_t k = 0;
        if (b == 0 && remaining > 1) {
            uint32_t far = 0, x = 0;
            if (!in.bits(1, far)) return 0;
            if (far) {
                uint32_t h = 0;
                if (!in.bits(3, h) || !in.byte(x)) return 0;
                d = 256 * h + x + 256;
            } else {
                if (!in.byte(x)) return 0;
                if (x == 0) return 1;  // end of stream
                d = x;
            }
            k = 2;
        } else {
            uint32_t f = 0, n = 0, x = 0;
            if (!in.bits(1, f) || !in.bits(2, n)) return 0;
            k = n + 3;
            if (f == 1) {
                uint32_t h = 0;
                if (k <= 5) {
                    if (!in.bits(4, h)) return 0;
                } else {
                    uint32_t m = 0;
                    if (!in.bits(2, m) || !in.bits(5, h)) return 0;
                    k = 6 + m;
                }
                if (!in.byte(x)) return 0;
                d = 256 * h + x + 256;
            } else {
                if (k > 5) {
                    uint32_t m = 0;
                    if (!in.bits(2, m)) return 0;
                    k = 6 + m;
                }
                if (!in.byte(x)) return 0;
                d = x;
            }
            if (k == 9) {
                uint32_t e = 0;
                if (!in.byte(e)) return 0;
                k = e + 9;
            }
        }
        // A match copies from d bytes back; it may not reach before the output.
        if (d > t) return 0;
        const uint32_t from = t - d;
        for (uint32_t i = 0; i < k && t < size; ++i) buffer[t++] = buffer[from + i];
    }
    return 1;
}

// ---- Chain walk ------------------------------------------------------------------------

int16_t vrix3ReadCompressedBlob(File& file, uint32_t stream_length, uint32_t unpacked, uint8_t* buffer) {
    uint8_t skipped[2];
    if (!vrix3ReadExact(file, skipped, 2)) return 0;
    std::vector<uint8_t> stream;
    try {
        stream.assign(stream_length, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!vrix3ReadExact(file, stream.data(), stream_length)) return 0;
    return vrix3Expand(stream.data(), stream_length, buffer, unpacked);
}

uint32_t vrix3ReadBlob(const uint8_t* image, uint64_t section_offset, uint32_t count, uint32_t number,
                       void* buffer, uint32_t capacity) {
    const char* path = reinterpret_cast<const char*>(image + vrix3PathImageOffset(image));
    File file;
    uint64_t file_size = 0;
    if (!vrix3OpenFile(path, file) || !vrix3FileSize(file, file_size)) return 0;
    if (count < 1 || number < 1 || number > count) return 0;

    uint64_t pos = section_offset + 4;
    uint32_t word = 0;
    for (uint32_t k = 1;; ++k) {
        uint8_t w[4];
        if (pos > file_size || file_size - pos < 4) return 0;
        if (!vrix3Seek(file, pos) || !vrix3ReadExact(file, w, 4)) return 0;
        word = vrix3GetU32(w);
        if (k == number) break;
        pos += 4 + uint64_t(word & 0x7FFFFFFFu);
    }
    const uint32_t length = word & 0x7FFFFFFFu;
    const bool compressed = (word & 0x80000000u) != 0;
    // The blob's bytes must lie inside the file, on the size call as well.
    if (file_size - pos - 4 < length) return 0;
    uint32_t size = length;
    if (compressed) {
        uint8_t u[4];
        if (length < 6 || !vrix3ReadExact(file, u, 4)) return 0;
        size = vrix3GetU32(u);
        if (size > kMaxUnpackedBlob) return 0;
    }
    if (!buffer) return size;
    if (size > capacity) return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    if (compressed) {
        if (vrix3ReadCompressedBlob(file, length - 6, size, out) != 1) return 0;
    } else if (!vrix3ReadExact(file, out, length)) {
        return 0;
    }
    return size;
}

// ---- Readers ----------------------------------------------------------------------------

namespace {

enum class NumberFrom { TableBlock, ParamBlock, EntryHeader, RecordField };

struct BlobSource {
    int section;
    NumberFrom from;
    int16_t code;          // field code in the block or record header
    int16_t needs_table;   // required third key word, 0 for none
};

// File offset of section k of the database whose directory applies.
bool section_offset(const uint8_t* image, uint16_t id, bool sub, int k, uint64_t& offset) {
    if (!sub) {
        offset = vrix3SectionFileOffset(image, k);
        return true;
    }
    uint64_t head = 0;
    const uint32_t dir_at = vrix3FindSubDatabase(image, id);
    if (dir_at == 0 || !vrix3SubDatabaseFileOffset(image, id, head)) return false;
    const uint8_t* dir = image + dir_at + kSubHeadSize;
    offset = head + kSubHeadSize + kDirectorySize;
    for (int s = 1; s < k; ++s) offset += vrix3DirSize(dir, s);
    return true;
}

uint32_t read_table(const void* image_v, uint16_t id, const int16_t* key, const BlobSource& src,
                    void* buffer, uint32_t capacity) {
    if (!image_v) return 0;
    if (src.from != NumberFrom::RecordField && !key) return 0;
    if (src.needs_table && key[2] != src.needs_table) return 0;
    const uint8_t* image = static_cast<const uint8_t*>(image_v);
    const int16_t n = vrix3FindRecordById(image, id);
    uint32_t attributes = 0;
    if (n == 0 || vrix3GetRecordField(image, n, 6, nullptr, nullptr, &attributes) != 1) return 0;
    const bool sub = (attributes & 0x08) != 0;
    const uint8_t* dir = image + kHeaderSize;
    if (sub) {
        const uint32_t head = vrix3FindSubDatabase(image, id);
        if (head == 0) return 0;
        dir = image + head + kSubHeadSize;
    }

    uint16_t number = 0;
    switch (src.from) {
        case NumberFrom::TableBlock:
            if (vrix3GetTableBlockField(image, n, key, src.code, &number) != 1) return 0;
            break;
        case NumberFrom::ParamBlock:
            if (vrix3GetParamBlockField(image, n, key[0], key[1], src.code, &number, nullptr) != 1)
                return 0;
            break;
        case NumberFrom::EntryHeader: {
            const int16_t code = key[0] == 1 ? 22 : key[0] == 2 ? 34 : key[0] == 4 ? 46 : 0;
            if (code == 0 || vrix3GetModeEntryField(image, n, code, &number, nullptr) != 1) return 0;
            break;
        }
        case NumberFrom::RecordField:
            if (vrix3GetRecordField(image, n, src.code, nullptr, &number, nullptr) != 1) return 0;
            break;
    }
    if (number == 0) return 0;
    const uint16_t count = vrix3DirCount(dir, src.section);
    if (count == 0) return 0;
    uint64_t offset = 0;
    if (!section_offset(image, id, sub, src.section, offset)) return 0;
    return vrix3ReadBlob(image, offset, count, number, buffer, capacity);
}

uint32_t guarded(const void* image, uint16_t id, const int16_t* key, const BlobSource& src,
                 void* buffer, uint32_t capacity) {
    try {
        return read_table(image, id, key, src, buffer, capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace

}  // namespace vrix3

using namespace vrix3;

extern "C" {

uint32_t vrix3ReadCsc1Table(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                            uint32_t capacity) {
    return guarded(image, id, key, {3, NumberFrom::TableBlock, 12, 0}, buffer, capacity);
}
uint32_t vrix3ReadCsc2Table(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                            uint32_t capacity) {
    return guarded(image, id, key, {4, NumberFrom::TableBlock, 14, 0}, buffer, capacity);
}
uint32_t vrix3ReadOutGammaTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                                uint32_t capacity) {
    return guarded(image, id, key, {5, NumberFrom::TableBlock, 20, 0}, buffer, capacity);
}
uint32_t vrix3ReadIndexTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                             uint32_t capacity) {
    return guarded(image, id, key, {6, NumberFrom::TableBlock, 22, 0}, buffer, capacity);
}
uint32_t vrix3ReadTable7(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                         uint32_t capacity) {
    return guarded(image, id, key, {7, NumberFrom::EntryHeader, 0, 0}, buffer, capacity);
}
uint32_t vrix3ReadResoParamTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                                 uint32_t capacity) {
    return guarded(image, id, key, {8, NumberFrom::ParamBlock, 24, 0}, buffer, capacity);
}
uint32_t vrix3ReadEdTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity) {
    return guarded(image, id, key, {9, NumberFrom::ParamBlock, 26, 1}, buffer, capacity);
}
uint32_t vrix3ReadTable10(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity) {
    return guarded(image, id, key, {10, NumberFrom::ParamBlock, 28, 16}, buffer, capacity);
}
uint32_t vrix3ReadTable11(const void* image, uint16_t id, void* buffer, uint32_t capacity) {
    return guarded(image, id, nullptr, {11, NumberFrom::RecordField, 24, 0}, buffer, capacity);
}
uint32_t vrix3ReadTable12(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity) {
    return guarded(image, id, key, {12, NumberFrom::TableBlock, 24, 0}, buffer, capacity);
}

uint32_t vrix3ReadInGammaTable(const void* image, void* buffer, uint32_t capacity) {
    if (!image) return 0;
    const uint8_t* img = static_cast<const uint8_t*>(image);
    const uint16_t count = vrix3DirCount(img + kHeaderSize, 14);
    if (count == 0) return 0;
    try {
        return vrix3ReadBlob(img, vrix3SectionFileOffset(img, 14), count, 1, buffer, capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // extern "C"
