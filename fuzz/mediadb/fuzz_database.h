// Media database files for the fuzz targets. An input whose file part begins
// with "vrix" is the file itself, byte for byte; any other input describes a
// database, which the writer turns into a file: records with mode entries,
// names, blob chains with plain and compressed blobs, sub-databases (present,
// missing or spare), the small sections. A few bytes of the file are then
// overwritten as the input says, so damaged variants of well-formed files
// come out too. From an empty corpus the fuzzer so reaches whole databases
// at once, where single bytes rarely make a directory whose sections add up.
// An input that runs out reads as zeros, so the rare choices (a short record,
// a missing sub-database) sit at the top of their ranges, and zeros give the
// fullest records (every level and print mode, three mode entries, the first
// of them selected).
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mediadb_writer.h"

namespace mediadb_fuzz {

namespace mdb = zr::mediadb;

inline std::vector<uint8_t> some_bytes(FuzzedDataProvider& in, size_t most) {
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, most);
    std::vector<uint8_t> b = in.ConsumeBytes<uint8_t>(n);
    // Short inputs still give tables of some length: the rest repeats a pattern.
    for (size_t i = b.size(); i < n; ++i) b.push_back(uint8_t(i * 7 + (i >> 3)));
    return b;
}

inline mdb::Blob some_blob(FuzzedDataProvider& in) {
    mdb::Blob blob;
    blob.bytes = some_bytes(in, 600);
    blob.compressed = in.ConsumeBool();
    blob.literals_only = blob.compressed && in.ConsumeBool();
    return blob;
}

inline void some_sections(FuzzedDataProvider& in, mdb::Sections& s) {
    for (int k = 3; k <= 12; ++k)
        for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) s.chain(k).push_back(some_blob(in));
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
        s.entries15.push_back({in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(), {}});
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
        s.entries16.push_back({in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>(), {}});
    if (s.entries15.empty()) s.entries15.push_back({});
    if (s.entries16.empty()) s.entries16.push_back({});
    for (int n = in.ConsumeIntegralInRange<int>(1, 24); n > 0; --n) s.values.push_back(in.ConsumeIntegralInRange<uint32_t>(0, 40));
    for (int n = in.ConsumeIntegralInRange<int>(1, 3); n > 0; --n) s.masks.push_back(in.ConsumeIntegral<uint32_t>());
    static const char* const kCodes[] = {"EN", "DE", "IT", "ES", "FR", "KO", "SC", "E", ""};
    for (auto& code : s.languages) code = in.ConsumeBool() ? kCodes[in.ConsumeIntegralInRange<int>(0, 8)] : "";
    s.global_value = in.ConsumeIntegral<uint32_t>();
}

inline mdb::ModeEntry some_entry(FuzzedDataProvider& in) {
    static const uint32_t kKeys[] = {2, 4, 6, 8, 1};
    mdb::ModeEntry e;
    e.key = kKeys[in.ConsumeIntegralInRange<int>(0, 4)];
    e.flags = in.ConsumeIntegral<uint32_t>();
    e.quality_mask = uint16_t(7 - in.ConsumeIntegralInRange<uint16_t>(0, 7));
    e.triple = {in.ConsumeIntegral<uint16_t>(), 2, 3};
    for (auto& b : e.table7_blob) b = in.ConsumeIntegralInRange<uint16_t>(0, 3);
    for (auto& level : e.levels) {
        level.mode_mask = uint16_t(15 - in.ConsumeIntegralInRange<uint16_t>(0, 15));
        for (auto& pm : level.modes) {
            pm.param.resolution = in.ConsumeIntegralInRange<uint16_t>(0, 2);
            pm.param.param7 = in.ConsumeIntegral<uint16_t>();
            pm.param.resoparam_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.param.ed_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.param.table10_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.param.preproc_hint = in.ConsumeIntegral<uint32_t>();
            pm.param.csc1_hint = in.ConsumeIntegral<uint32_t>();
            static const uint16_t kCodes[] = {0, 1, 16, 3};
            pm.table.code = kCodes[in.ConsumeIntegralInRange<int>(0, 3)];
            pm.table.entry15 = in.ConsumeIntegralInRange<uint16_t>(0, 4);
            pm.table.entry16 = in.ConsumeIntegralInRange<uint16_t>(0, 4);
            pm.table.csc1_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.table.csc2_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.table.word1 = in.ConsumeIntegral<uint16_t>();
            pm.table.outgamma_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.table.index_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
            pm.table.table12_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
        }
    }
    return e;
}

inline mdb::Record some_record(FuzzedDataProvider& in, size_t index) {
    mdb::Record r;
    r.id = uint16_t(1 + (index + in.ConsumeIntegralInRange<size_t>(0, 5)) % 6);
    r.flags = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<uint8_t>(0, 7);
    r.code_byte = in.ConsumeIntegral<uint8_t>();
    static const uint32_t kAttributes[] = {0, 0x08, 0x10, 0x18, 0x01};
    r.attributes = kAttributes[in.ConsumeIntegralInRange<int>(0, 4)];
    r.source_a = in.ConsumeIntegral<uint16_t>();
    r.source_b = in.ConsumeIntegral<uint16_t>();
    r.table11_blob = in.ConsumeIntegralInRange<uint16_t>(0, 3);
    r.filter_value = in.ConsumeIntegralInRange<uint32_t>(0, 3);
    r.priority_mask = in.ConsumeIntegralInRange<uint32_t>(0, 7);
    static const uint32_t kSelected[] = {2, 4, 6, 8, 1, 0, 3};
    r.selected_mode = kSelected[in.ConsumeIntegralInRange<int>(0, 6)];
    for (int n = 3 - in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) r.entries.push_back(some_entry(in));
    if (in.ConsumeBool()) r.mode_count = in.ConsumeIntegralInRange<uint16_t>(0, 4);
    for (auto& name : r.names)
        if (in.ConsumeBool()) name = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 70));
    // Short records: a header alone, or cut inside the names or a mode entry.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 7) r.length = in.ConsumeIntegralInRange<uint32_t>(46, 5000);
    return r;
}

// The file described by the input (see the top of this file).
inline std::vector<uint8_t> described_database(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    mdb::Database db;
    static const char* const kFormats[] = {"3.0", "3.0", "3.0", "2.9"};
    db.format_version = kFormats[in.ConsumeIntegralInRange<int>(0, 3)];
    db.database_version = in.ConsumeBool() ? "2.1" : "1.5";
    db.version_suffix = in.ConsumeBool() ? "" : "a01";
    some_sections(in, db.sections);
    for (int n = in.ConsumeIntegralInRange<int>(0, 2); n > 0; --n) db.ingamma.push_back(some_blob(in));
    for (size_t n = 5 - in.ConsumeIntegralInRange<size_t>(0, 5), i = 0; i < n; ++i) db.records.push_back(some_record(in, i));
    // One sub-database for each record that asks for one, sometimes under
    // another identifier (missing), sometimes one more (spare).
    for (const mdb::Record& r : db.records) {
        if (!(r.attributes & 0x08)) continue;
        mdb::SubDatabase sub;
        sub.id = in.ConsumeIntegralInRange<int>(0, 9) == 9 ? uint16_t(r.id + 1) : r.id;
        some_sections(in, sub.sections);
        db.subs.push_back(sub);
    }
    std::vector<uint8_t> file = mdb::write_database(db);
    // A few bytes of the file overwritten where the input says.
    for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0 && !file.empty(); --n)
        file[in.ConsumeIntegralInRange<size_t>(0, file.size() - 1)] = in.ConsumeIntegral<uint8_t>();
    return file;
}

// The file part of an input: itself when it begins with "vrix", else the
// database it describes.
inline std::vector<uint8_t> file_of(const uint8_t* data, size_t size) {
    if (size >= 4 && std::memcmp(data, "vrix", 4) == 0) return std::vector<uint8_t>(data, data + size);
    return described_database(data, size);
}

}  // namespace mediadb_fuzz
