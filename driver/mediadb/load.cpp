// Loading a media database file into the caller's memory image: header check,
// section plan, run-length packing of the record table, sub-databases, path.
#include "vrix3_internal.h"

#include <cstring>
#include <new>

namespace vrix3 {

// ---- Files -------------------------------------------------------------------------

int vrix3OpenFile(const char* path, File& file) {
    file.close();
    if (!path) return 0;
    *file.slot() = std::fopen(path, "rb");
    return file.get() ? 1 : 0;
}

int vrix3ReadExact(File& file, void* out, size_t n) {
    if (!file.get()) return 0;
    if (n == 0) return 1;
    if (std::fread(out, 1, n, file.get()) != n) {
        // The stream position is no longer known: force the next seek.
        file.position() = UINT64_MAX;
        return 0;
    }
    file.position() += n;
    return 1;
}

int vrix3Seek(File& file, uint64_t offset) {
    if (!file.get() || offset > uint64_t(INT64_MAX)) return 0;
    if (file.position() == offset) return 1;
    if (fseeko(file.get(), off_t(offset), SEEK_SET) != 0) {
        file.position() = UINT64_MAX;
        return 0;
    }
    file.position() = offset;
    return 1;
}

bool vrix3FileSize(File& file, uint64_t& size) {
    if (!file.get() || fseeko(file.get(), 0, SEEK_END) != 0) return false;
    off_t end = ftello(file.get());
    if (end < 0) return false;
    size = uint64_t(end);
    file.position() = 0;
    return fseeko(file.get(), 0, SEEK_SET) == 0;
}

// ---- Run-length packing ---------------------------------------------------------------

namespace {

// Length of the run of bytes equal to in[0], at most limit; compares eight
// bytes at a time, since payloads are mostly long runs of zeros.
uint32_t run_length(const uint8_t* in, uint32_t limit) {
    const uint64_t pattern = 0x0101010101010101ull * in[0];
    uint32_t run = 1;
    while (run + 8 <= limit) {
        uint64_t chunk;
        std::memcpy(&chunk, in + run, 8);
        const uint64_t diff = chunk ^ pattern;
        if (diff) return run + uint32_t(__builtin_ctzll(diff) / 8);
        run += 8;
    }
    while (run < limit && in[run] == in[0]) ++run;
    return run;
}

}  // namespace

uint32_t vrix3RlePack(const uint8_t* in, uint32_t n, uint8_t* out) {
    uint32_t o = 0;
    uint32_t i = 0;
    while (i < n) {
        const uint8_t v = in[i];
        const uint32_t run = run_length(in + i, n - i < 255 ? n - i : 255);
        if (run >= 3 || v == 0xFF) {
            out[o++] = 0xFF;
            out[o++] = uint8_t(run);
            out[o++] = v;
        } else {
            for (uint32_t r = 0; r < run; ++r) out[o++] = v;
        }
        i += run;
    }
    out[o] = 0;  // the record's trailing zero byte
    return o + 1;
}

int64_t vrix3RleUnpack(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t out_len) {
    if (in_len == 0) return 0;
    const uint32_t tokens_end = in_len - 1;  // the trailing zero byte is no token
    uint32_t pos = 0;
    uint32_t produced = 0;
    while (pos < tokens_end && produced < out_len) {
        const uint8_t b = in[pos];
        if (b == 0xFF) {
            if (tokens_end - pos < 3) return -1;
            uint32_t count = in[pos + 1];
            const uint8_t value = in[pos + 2];
            pos += 3;
            if (count > out_len - produced) count = out_len - produced;
            std::memset(out + produced, value, count);
            produced += count;
        } else {
            out[produced++] = b;
            ++pos;
        }
    }
    return produced;
}

// ---- Image layout ------------------------------------------------------------------------

uint32_t vrix3SectionImageOffset(const uint8_t* image, int k) {
    const uint8_t* dir = image + kHeaderSize;
    uint32_t off = kHeaderSize + kDirectorySize;
    for (int s : kImageSections) {
        if (s == k) return off;
        off += vrix3DirSize(dir, s);
    }
    return k == 99 ? off : 0;
}

uint32_t vrix3SubSectionImageOffset(const uint8_t* image, uint32_t dir, int k) {
    uint32_t off = dir + kDirectorySize;
    for (int s : kSubImageSections) {
        if (s == k) return off;
        off += vrix3DirSize(image + dir, s);
    }
    return k == 99 ? off : 0;
}

uint64_t vrix3SubDatabaseImageSize(const uint8_t* dir) {
    uint64_t size = kSubHeadSize + kDirectorySize;
    for (int s : kSubImageSections) size += vrix3DirSize(dir, s);
    return size;
}

uint32_t vrix3RecordTableSize(const uint8_t* image) {
    // An empty record table has no packed table in the image; its size is 0.
    if (vrix3DirSize(image + kHeaderSize, 2) == 0) return 0;
    return vrix3GetU32(image + vrix3SectionImageOffset(image, 2));
}

uint64_t vrix3SectionFileOffset(const uint8_t* image, int k) {
    const uint8_t* dir = image + kHeaderSize;
    uint64_t off = kHeaderSize + kDirectorySize;
    for (int s = 1; s < k && s <= int(kSectionCount); ++s)
        off += s == 2 ? vrix3RecordTableSize(image) : vrix3DirSize(dir, s);
    return off;
}

int16_t vrix3RecordCount(const uint8_t* image) {
    return int16_t(vrix3DirCount(image + kHeaderSize, 2));
}

int16_t vrix3CountSubDatabases(const uint8_t* image) {
    int32_t subs = 0;
    for (RecordWalk walk(image); walk.valid(); walk.next())
        if (vrix3GetU32(walk.header() + 6) & 0x08) ++subs;
    return int16_t(subs);
}

uint32_t vrix3FindSubDatabase(const uint8_t* image, uint16_t id) {
    const int32_t subs = vrix3CountSubDatabases(image);
    uint64_t head = vrix3SectionImageOffset(image, 99);
    for (int32_t i = 0; i < subs; ++i) {
        if (vrix3GetU16(image + head) == id) return uint32_t(head);
        head += vrix3SubDatabaseImageSize(image + head + kSubHeadSize);
    }
    return 0;
}

bool vrix3SubDatabaseFileOffset(const uint8_t* image, uint16_t id, uint64_t& offset) {
    const int32_t subs = vrix3CountSubDatabases(image);
    uint64_t file_off = vrix3SectionFileOffset(image, 28);
    uint64_t head = vrix3SectionImageOffset(image, 99);
    for (int32_t i = 0; i < subs; ++i) {
        if (vrix3GetU16(image + head) == id) {
            offset = file_off;
            return true;
        }
        file_off += uint64_t(vrix3GetU32(image + head + 2)) + kSubHeadSize;
        head += vrix3SubDatabaseImageSize(image + head + kSubHeadSize);
    }
    return false;
}

uint32_t vrix3PathImageOffset(const uint8_t* image) {
    const int32_t subs = vrix3CountSubDatabases(image);
    uint64_t head = vrix3SectionImageOffset(image, 99);
    for (int32_t i = 0; i < subs; ++i) head += vrix3SubDatabaseImageSize(image + head + kSubHeadSize);
    return uint32_t(head);
}

// ---- Loading -----------------------------------------------------------------------------

namespace {

// Where the image goes: counts bytes on the measuring call, writes them within
// the caller's capacity on the filling call.
class ImageSink {
public:
    ImageSink(uint8_t* buffer, uint32_t capacity) : buf_(buffer), cap_(buffer ? capacity : UINT32_MAX) {}
    bool filling() const { return buf_ != nullptr; }
    uint64_t size() const { return pos_; }
    // Reserves n bytes and answers where they go (null when measuring).
    bool reserve(uint64_t n, uint8_t** where) {
        if (n > cap_ || pos_ > cap_ - n) return false;
        *where = buf_ ? buf_ + pos_ : nullptr;
        pos_ += n;
        return true;
    }
    bool put(const void* data, uint64_t n) {
        uint8_t* at;
        if (!reserve(n, &at)) return false;
        if (at && n) std::memcpy(at, data, n);
        return true;
    }
    bool put_u32(uint32_t v) {
        uint8_t b[4];
        vrix3PutU32(b, v);
        return put(b, 4);
    }
    // Copies n bytes from the file at offset into the image.
    bool copy_from(File& file, uint64_t offset, uint64_t n) {
        uint8_t* at;
        if (!reserve(n, &at)) return false;
        if (!at) return true;
        return vrix3Seek(file, offset) && vrix3ReadExact(file, at, n);
    }
    uint8_t* at(uint64_t offset) { return buf_ + offset; }

private:
    uint8_t* buf_;
    uint64_t cap_;
    uint64_t pos_ = 0;
};

// Sizes and file offsets of the 28 sections of one database; every section
// must lie inside the file.
struct SectionPlan {
    uint64_t offset[kSectionCount + 1] = {};
    uint32_t size[kSectionCount + 1] = {};
    uint16_t count[kSectionCount + 1] = {};
    uint64_t end = 0;
};

bool plan_sections(const uint8_t* dir, uint64_t first, uint64_t file_size, SectionPlan& plan) {
    uint64_t off = first;
    for (uint32_t k = 1; k <= kSectionCount; ++k) {
        plan.offset[k] = off;
        plan.size[k] = vrix3DirSize(dir, int(k));
        plan.count[k] = vrix3DirCount(dir, int(k));
        off += plan.size[k];
        if (off > file_size) return false;
    }
    plan.end = off;
    // The language table has a fixed size in every database.
    return plan.size[19] == kLanguageSectionSize;
}

// Packs the record table (section 2) into the sink and counts the records
// whose attribute word has bit 0x08, the sub-databases the file must hold
// (counted here rather than in a second walk of the file: same records, one
// read). Every record must lie inside the section and be at least as long as
// its header.
bool vrix3PackRecordTable(File& file, const SectionPlan& plan, ImageSink& sink, uint64_t& packed_size,
                          uint32_t& sub_count) {
    const uint64_t start = plan.offset[2];
    const uint64_t end = start + plan.size[2];
    const uint32_t count = plan.count[2];
    packed_size = 0;
    sub_count = 0;
    if (plan.size[2] == 0) return count == 0;
    if (plan.size[2] < 4) return false;

    uint8_t first[4];
    if (!vrix3Seek(file, start) || !vrix3ReadExact(file, first, 4)) return false;
    if (!sink.put_u32(plan.size[2]) || !sink.put(first, 4)) return false;
    packed_size = 8;

    std::vector<uint8_t> record;
    std::vector<uint8_t> packed;
    uint64_t pos = start + 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t lw[4];
        if (end - pos < 4 || !vrix3Seek(file, pos) || !vrix3ReadExact(file, lw, 4)) return false;
        const uint32_t length = vrix3GetU32(lw);
        if (length < kRecordHeaderSize || end - pos - 4 < length) return false;
        record.resize(length);
        if (!vrix3ReadExact(file, record.data(), length)) return false;
        const uint32_t payload = length - kRecordHeaderSize;
        packed.resize(uint64_t(payload) * 3 + 1);
        const uint32_t tail = vrix3RlePack(record.data() + kRecordHeaderSize, payload, packed.data());
        const uint64_t stored = uint64_t(kRecordHeaderSize) + tail;
        if (stored > UINT32_MAX) return false;
        if (!sink.put_u32(uint32_t(stored)) || !sink.put_u32(length) ||
            !sink.put(record.data(), kRecordHeaderSize) || !sink.put(packed.data(), tail))
            return false;
        if (vrix3GetU32(record.data() + 6) & 0x08) ++sub_count;
        packed_size += 8 + stored;
        pos += 4 + uint64_t(length);
    }
    return packed_size <= UINT32_MAX;
}

// Copies the held sections (in the given order) into the sink; on the filling
// call an empty one fails the load.
template <size_t N>
bool vrix3LoadSections(File& file, const SectionPlan& plan, const int (&order)[N], ImageSink& sink) {
    for (int k : order) {
        if (sink.filling() && plan.size[k] == 0) return false;
        if (!sink.copy_from(file, plan.offset[k], plan.size[k])) return false;
    }
    return true;
}

// Name "vrix" and format version "3.0"; the header goes to image offset 0.
bool vrix3CheckHeader(File& file, ImageSink& sink) {
    uint8_t header[kHeaderSize];
    if (!vrix3ReadExact(file, header, sizeof header)) return false;
    if (std::memcmp(header, "vrix", 5) != 0 || std::memcmp(header + 9, "3.0", 3) != 0) return false;
    return sink.put(header, sizeof header);
}

// Directory, section 1, the packed record table and sections 17, 18, 13, 15,
// 16 and 19 of the main database.
bool vrix3LoadBody(File& file, uint64_t file_size, ImageSink& sink, SectionPlan& plan, uint32_t& sub_count) {
    uint8_t dir[kDirectorySize];
    if (!vrix3ReadExact(file, dir, sizeof dir)) return false;
    if (!plan_sections(dir, kHeaderSize + kDirectorySize, file_size, plan)) return false;
    for (uint32_t k = 20; k <= kSectionCount; ++k)
        if (plan.size[k] != 0) return false;
    if (plan.count[2] > kMaxRecords) return false;
    if (!sink.put(dir, sizeof dir)) return false;
    static constexpr int kFirst[] = {1};
    if (!vrix3LoadSections(file, plan, kFirst, sink)) return false;
    uint64_t packed_size = 0;
    if (!vrix3PackRecordTable(file, plan, sink, packed_size, sub_count)) return false;
    if (sink.filling()) vrix3PutU32(sink.at(kHeaderSize + 8 + 4), uint32_t(packed_size));
    static constexpr int kAfterRecordTable[] = {17, 18, 13, 15, 16, 19};
    return vrix3LoadSections(file, plan, kAfterRecordTable, sink);
}

uint32_t load(const char* path, uint8_t* buffer, uint32_t capacity) {
    if (!path) return 0;
    // The loader reads the file from front to back in small pieces (the blob
    // sections are skipped): a stream buffer of 64 KiB saves most of the
    // reads. It is declared before the file, so it outlives the file's close.
    std::vector<char> stream_buffer(64 * 1024);
    File file;
    if (!vrix3OpenFile(path, file)) return 0;
    if (std::setvbuf(file.get(), stream_buffer.data(), _IOFBF, stream_buffer.size()) != 0) return 0;
    uint64_t file_size = 0;
    if (!vrix3FileSize(file, file_size)) return 0;
    ImageSink sink(buffer, capacity);
    SectionPlan plan;
    uint32_t sub_count = 0;
    if (!vrix3CheckHeader(file, sink) || !vrix3LoadBody(file, file_size, sink, plan, sub_count)) return 0;

    // Sub-databases, one after the other from the end of the main sections.
    uint64_t head = plan.end;
    for (uint32_t i = 0; i < sub_count; ++i) {
        uint8_t part[kSubHeadSize + kDirectorySize];
        if (file_size - head < sizeof part) return 0;
        if (!vrix3Seek(file, head) || !vrix3ReadExact(file, part, sizeof part)) return 0;
        SectionPlan sub;
        if (!plan_sections(part + kSubHeadSize, head + sizeof part, file_size, sub)) return 0;
        if (!sink.put(part, sizeof part)) return 0;
        if (!vrix3LoadSections(file, sub, kSubImageSections, sink)) return 0;
        head += kSubHeadSize + uint64_t(vrix3GetU32(part + 2));
        if (head > file_size) return 0;
    }

    // The path, for the blob readers.
    if (!sink.put(path, std::strlen(path) + 1)) return 0;
    if (sink.size() > UINT32_MAX) return 0;
    return uint32_t(sink.size());
}

}  // namespace

}  // namespace vrix3

using namespace vrix3;

extern "C" uint32_t vrix3LoadDatabase(const char* path, void* buffer, uint32_t capacity) {
    try {
        return load(path, static_cast<uint8_t*>(buffer), capacity);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" int16_t vrix3GetHeaderInfo(const void* image, vrix3Header* out) {
    if (!out || !image) return 0;
    const uint8_t* h = static_cast<const uint8_t*>(image);
    std::memset(out, 0, sizeof *out);
    std::memcpy(out->name, h, 9);
    std::memcpy(out->format_version, h + 9, 3);
    std::memcpy(out->database_version, h + 12, 3);
    std::memcpy(out->version_label, h + 15, 8);
    std::memcpy(out->two_chars, h + 23, 2);
    std::memcpy(out->version_suffix, h + 25, 3);
    return 1;
}
