// Writer of media database files ("vrix" files, format version "3.0") and of
// the LZ streams their compressed blobs hold. Used by the tests, the fuzz seeds
// and the sample databases.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zr::mediadb {

// ---- LZ streams ------------------------------------------------------------------
// Emits flag bits and bytes in the order the decoder takes them: a 16-bit flag
// word is placed at the point where the decoder first needs one of its bits.
class LzBitWriter {
public:
    void bits(uint32_t value, unsigned n);  // n from 1 to 16, least significant first
    void byte(uint8_t v) { out_.push_back(v); }
    const std::vector<uint8_t>& bytes() const { return out_; }

    // Token helpers (the caller keeps track of what the decoder still has to produce).
    void literal(uint8_t v);
    void near_pair(uint8_t d);                          // length 2, offset 1 to 255
    void far_pair(uint32_t d);                          // length 2, offset 256 to 2303
    void near_match(uint32_t d, uint32_t length);       // offset 0 to 255, length 3 to 264
    void far_match(uint32_t d, uint32_t length);        // offset 256 to 4351 (3 to 5) or 8447 (6 to 264)
    void end_marker();                                  // prefix 0, 0, 0 and offset byte 0
    // The long-match prefix bits alone (0, 1): used where fewer than two bytes remain.
    void long_prefix() { bits(0, 1); bits(1, 1); }

private:
    void match_length_tail(uint32_t length, bool far, uint32_t h);
    std::vector<uint8_t> out_;
    size_t word_at_ = 0;
    unsigned used_ = 16;  // bits used in the current flag word; 16 = none left
};

// Compresses data into a stream the library's expander turns back into it.
// literals_only: every byte a literal token (always a valid stream).
std::vector<uint8_t> lz_compress(const std::vector<uint8_t>& data, bool literals_only = false);

// ---- Database model --------------------------------------------------------------------
struct ParamBlock {
    uint16_t field6 = 0;
    uint16_t resolution = 0;  // parameter 1: 1 = 300 dpi, 2 = 600 dpi
    std::array<uint16_t, 5> params{};  // parameters 2 to 6
    uint16_t param7 = 0, param8 = 0;
    uint16_t resoparam_blob = 0, ed_blob = 0, table10_blob = 0;
    uint32_t preproc_hint = 0, csc1_hint = 0;
    std::array<uint32_t, 5> hints{};  // hint words 3 to 7
};

struct TableBlock {
    uint16_t code = 0;  // table-block code
    uint16_t field6 = 0;
    uint16_t entry15 = 0, entry16 = 0;
    uint16_t csc1_blob = 0, csc2_blob = 0;
    uint16_t word1 = 0, word2 = 0;
    uint16_t outgamma_blob = 0, index_blob = 0, table12_blob = 0;
};

struct PrintMode {
    ParamBlock param;
    TableBlock table;
};

struct LevelBlock {
    uint16_t mode_mask = 0;  // bits 1, 2, 4, 8
    std::array<PrintMode, 4> modes{};
};

struct ModeEntry {
    uint32_t key = 0;    // print-priority bit
    uint32_t flags = 0;  // mode flags
    uint16_t quality_mask = 0;
    std::array<uint16_t, 3> triple{};
    std::array<uint16_t, 3> table7_blob{};  // quality levels 1, 2, 4
    std::array<LevelBlock, 3> levels{};     // quality levels 1, 2, 4
};

struct Record {
    uint16_t id = 0;
    uint8_t flags = 0;
    uint8_t code_byte = 0;
    uint16_t code_word = 0;
    uint32_t attributes = 0;
    uint32_t hiding_mask = 0;
    uint16_t source_a = 0, source_b = 0, secondary_a = 0, secondary_b = 0;
    uint16_t field22 = 0;
    uint16_t table11_blob = 0;
    uint32_t filter_value = 0;
    uint16_t field30 = 0;
    std::optional<uint16_t> mode_count;  // stored mode-entry count; default: entries.size()
    uint32_t priority_mask = 0;
    uint32_t mode_mask2 = 0;
    uint32_t selected_mode = 0;
    // Names by language index, in the local code page; up to 64 bytes each.
    std::array<std::string, 20> names;
    std::vector<ModeEntry> entries;
    // Stored record length L; default: the whole decoded record. Shorter cuts
    // the record, longer pads it with zeros.
    std::optional<uint32_t> length;
};

struct Blob {
    std::vector<uint8_t> bytes;
    bool compressed = false;
    bool literals_only = false;  // compress with literal tokens only
    // When set, written after the length word instead of the encoded blob,
    // with `raw_length_word` as the length word.
    std::optional<std::vector<uint8_t>> raw;
    uint32_t raw_length_word = 0;
};

struct EntryRow {
    uint32_t first = 0, second = 0;
    std::array<uint8_t, 13> data{};
};

// Sections shared by the main database and its sub-databases.
struct Sections {
    std::vector<uint8_t> section1{0, 0, 0, 0};
    // Blob chains of sections 3 to 12 (index 0 = section 3).
    std::array<std::vector<Blob>, 10> chains;
    std::vector<EntryRow> entries15, entries16;
    std::vector<uint32_t> values;  // section 17
    std::vector<uint32_t> masks;   // section 18
    std::array<std::string, 20> languages;  // section 19, two characters each
    uint32_t global_value = 0;     // section 13
    // Replacements for whole sections (index = section number) and for their
    // directory counts, for damaged files in tests.
    std::array<std::optional<std::vector<uint8_t>>, 29> raw_section;
    std::array<std::optional<uint16_t>, 29> raw_count;
    std::vector<Blob>& chain(int section) { return chains.at(size_t(section - 3)); }
};

struct SubDatabase {
    uint16_t id = 0;
    Sections sections;
};

struct Database {
    std::string format_version = "3.0";
    std::string database_version = "2.1";
    std::string version_label = "20260101";
    std::string two_chars = "AA";
    std::string version_suffix;
    std::vector<Record> records;
    Sections sections;
    std::vector<Blob> ingamma;  // section 14
    std::vector<SubDatabase> subs;
};

// The file's bytes.
std::vector<uint8_t> write_database(const Database& db);

// Decoded record bytes (header and payload) as stored.
std::vector<uint8_t> encode_record(const Record& r);

// A file's section k (1 to 28) of the main database: offset and size, from its directory.
struct SectionSpan {
    uint64_t offset = 0;
    uint32_t size = 0;
};
SectionSpan section_span(const std::vector<uint8_t>& file, int k);
// Offset of directory entry k in the file.
inline size_t directory_entry(int k) { return 32 + 8 * size_t(k - 1); }

// A database with one record of the given identifier: one mode entry (key 2)
// with quality level 1 and print mode 1 at 300 dpi, table-block code 1 and
// the language table "EN", "DE".
Database minimal_database(uint16_t id = 1);

}  // namespace zr::mediadb
