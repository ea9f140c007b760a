// Internal operations of the media database library, shared by its source
// files and reachable by its tests and fuzz targets. Not part of the driver's
// interface.
#ifndef ZR_MEDIADB_VRIX3_INTERNAL_H
#define ZR_MEDIADB_VRIX3_INTERNAL_H

#include "vrix3.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace vrix3 {

// ---- Layout constants ----------------------------------------------------------
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDirectorySize = 224;
constexpr uint32_t kSectionCount = 28;
constexpr uint32_t kRecordHeaderSize = 46;
constexpr uint32_t kNameSlot = 64;
constexpr uint32_t kLanguageCount = 20;
constexpr uint32_t kNamesEnd = 46 + 64 * 20;  // 1326
constexpr uint32_t kFirstModeEntry = 1342;
constexpr uint32_t kModeEntrySize = 2138;
constexpr uint32_t kLevelBlockOffset = 68;
constexpr uint32_t kLevelBlockSize = 690;
constexpr uint32_t kParamBlockStride = 60;
constexpr uint32_t kTableBlockBase = 306;
constexpr uint32_t kTableBlockStride = 96;
constexpr uint32_t kLanguageSectionSize = 44;
constexpr uint32_t kEntrySize = 21;
constexpr uint32_t kSubHeadSize = 6;
constexpr uint32_t kMaxRecords = 32767;
// Largest unpacked size a compressed blob may claim; real table containers are
// a few megabytes at most.
constexpr uint32_t kMaxUnpackedBlob = 64u << 20;

// Sections the image holds, in image order.
constexpr int kImageSections[] = {1, 2, 17, 18, 13, 15, 16, 19};
// The same for a sub-database part (its record table is never held).
constexpr int kSubImageSections[] = {1, 17, 18, 13, 15, 16, 19};

// ---- Little-endian access --------------------------------------------------------
inline uint16_t vrix3GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t vrix3GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void vrix3PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void vrix3PutU32(uint8_t* p, uint32_t v) {
    vrix3PutU16(p, uint16_t(v));
    vrix3PutU16(p + 2, uint16_t(v >> 16));
}

// Directory entry k (1 to 28) of a 224-byte directory.
inline uint16_t vrix3DirCount(const uint8_t* dir, int k) { return vrix3GetU16(dir + 8 * (k - 1)); }
inline uint32_t vrix3DirSize(const uint8_t* dir, int k) { return vrix3GetU32(dir + 8 * (k - 1) + 4); }

// ---- Files -----------------------------------------------------------------------
// An open file for reading; closes it exactly once when it goes out of scope.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }
    void close() {
        if (f_) std::fclose(f_);
        f_ = nullptr;
        pos_ = 0;
    }
    std::FILE* get() const { return f_; }
    std::FILE** slot() { return &f_; }
    // Read position as far as this object knows it (a seek to it is skipped).
    uint64_t& position() { return pos_; }

private:
    std::FILE* f_ = nullptr;
    uint64_t pos_ = 0;
};

int vrix3OpenFile(const char* path, File& file);
int vrix3ReadExact(File& file, void* out, size_t n);
int vrix3Seek(File& file, uint64_t offset);
// Size of the open file in bytes; false when it cannot be told.
bool vrix3FileSize(File& file, uint64_t& size);

// ---- Run-length packing of record payloads -------------------------------------------
// Packs n bytes into out (room for 3 * n + 1 bytes); returns the bytes written
// plus one (the record's trailing zero byte, written too).
uint32_t vrix3RlePack(const uint8_t* in, uint32_t n, uint8_t* out);
// Unpacks the tokens among the first in_len - 1 stored bytes (the last stored
// byte is the trailing zero) into out, producing at most out_len bytes. Returns
// the bytes produced, or -1 for a token cut short by the end of the input.
int64_t vrix3RleUnpack(const uint8_t* in, uint32_t in_len, uint8_t* out, uint32_t out_len);

// ---- Image layout -------------------------------------------------------------------
// Offset of section k of the main database in the image (k = 99: just past
// section 19); 0 for a section the image does not hold.
uint32_t vrix3SectionImageOffset(const uint8_t* image, int k);
// The same inside the sub-database part whose directory is at image offset dir.
uint32_t vrix3SubSectionImageOffset(const uint8_t* image, uint32_t dir, int k);
// 230 + its seven held sections.
uint64_t vrix3SubDatabaseImageSize(const uint8_t* dir);
// File offset of section k of the main database (record table at its unpacked size).
uint64_t vrix3SectionFileOffset(const uint8_t* image, int k);
// Unpacked size of the record table (0 when the file's record table is empty).
uint32_t vrix3RecordTableSize(const uint8_t* image);
int16_t vrix3RecordCount(const uint8_t* image);

int16_t vrix3CountSubDatabases(const uint8_t* image);
// Image offset of the 6-byte head of the sub-database with that identifier, or
// 0 when there is none.
uint32_t vrix3FindSubDatabase(const uint8_t* image, uint16_t id);
// File offset of the head of that sub-database; false when there is none.
bool vrix3SubDatabaseFileOffset(const uint8_t* image, uint16_t id, uint64_t& offset);
// Image offset of the stored path.
uint32_t vrix3PathImageOffset(const uint8_t* image);

// ---- Records --------------------------------------------------------------------------
// Position of record n in the packed record table: p points at its stored length S.
struct PackedRecord {
    const uint8_t* p = nullptr;
    uint32_t stored = 0;    // S
    uint32_t unpacked = 0;  // L
    const uint8_t* header() const { return p + 8; }
};
bool vrix3LocateRecord(const uint8_t* image, int16_t n, PackedRecord& rec);
// Walks the packed record table in table order, one step per record. The
// record count reaches 32767, so indexes are counted in 32 bits.
class RecordWalk {
public:
    explicit RecordWalk(const uint8_t* image)
        : p_(image + vrix3SectionImageOffset(image, 2) + 8), count_(vrix3RecordCount(image)) {}
    bool valid() const { return n_ <= count_; }
    int32_t index() const { return n_; }
    int32_t count() const { return count_; }
    const uint8_t* header() const { return p_ + 8; }
    void next() {
        p_ += 8 + uint64_t(vrix3GetU32(p_));
        ++n_;
    }

private:
    const uint8_t* p_;
    int32_t count_;
    int32_t n_ = 1;
};
// Index of the first visible record with that identifier, 0 when none.
int16_t vrix3FindRecordById(const uint8_t* image, uint16_t id);
// Decodes the first `need` bytes of record n (header and payload); fails when
// the record is shorter than that.
bool vrix3DecodeRecord(const uint8_t* image, int16_t n, uint32_t need, std::vector<uint8_t>& out);

// ---- Print-mode blocks ----------------------------------------------------------------
int16_t vrix3FindSelectedModeEntry(const uint8_t* rec, uint32_t rec_len, uint32_t& entry_offset);
int16_t vrix3GetModeEntryField(const uint8_t* image, int16_t n, int16_t code, uint16_t* out16,
                               uint32_t* out32);
int16_t vrix3GetLevelModeMask(const uint8_t* image, int16_t n, int16_t level);
int16_t vrix3GetParamBlockField(const uint8_t* image, int16_t n, int16_t level, int16_t mode,
                                int16_t code, uint16_t* out16, uint32_t* out32);
int16_t vrix3GetTableBlockCode(const uint8_t* image, int16_t n, int16_t level, int16_t mode);
int16_t vrix3GetTableBlockField(const uint8_t* image, int16_t n, const int16_t key[3],
                                int16_t code, uint16_t* out16);

// ---- Blobs and decompression ----------------------------------------------------------
uint32_t vrix3ReadBlob(const uint8_t* image, uint64_t section_offset, uint32_t count,
                       uint32_t number, void* buffer, uint32_t capacity);
int16_t vrix3ReadCompressedBlob(File& file, uint32_t stream_length, uint32_t unpacked,
                                uint8_t* buffer);
// Read position in a compressed stream of `length` bytes.
struct LzInput {
    const uint8_t* stream;
    uint32_t length;
    uint32_t pos;
};
// Takes one byte; the byte just past the stream reads as zero, nothing beyond.
bool vrix3GetByte(LzInput& in, uint32_t& v);
// Takes n bits (1 to 16), least significant first, appending the next two
// stream bytes above the buffered bits when fewer than n are buffered.
bool vrix3GetBits(uint32_t& bit_buffer, uint32_t& bit_count, uint32_t n, LzInput& in, uint32_t& out);
// Expands a compressed stream into size bytes of buffer. The byte just past the
// stream reads as zero; nothing beyond it is read. Returns 1, or 0 when the
// stream runs out or a match reaches before the start of the output.
int16_t vrix3Expand(const uint8_t* stream, uint32_t stream_length, uint8_t* buffer, uint32_t size);

}  // namespace vrix3

#endif  // ZR_MEDIADB_VRIX3_INTERNAL_H
