// Test fixtures for the media database library: database files written into
// a private temporary folder and loaded with the two-call protocol.
#pragma once
#include "mediadb_writer.h"
#include "scratch_folder.h"
#include "vrix3.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace mediadb_test {

// The folder of this test program's files, removed with them at its exit.
inline std::string temp_dir() {
    static const ScratchFolder folder{"mediadb_test_"};
    return folder.path().string();
}

inline std::string write_file(const std::vector<uint8_t>& bytes, const std::string& name = "db.zqp") {
    const std::string path = temp_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A loaded image; empty when either call failed.
struct Image {
    std::vector<uint8_t> bytes;
    uint32_t measured = 0;
    uint32_t filled = 0;
    bool ok() const { return filled != 0; }
    void* get() { return bytes.data(); }
};

inline Image load_path(const std::string& path) {
    Image img;
    img.measured = vrix3LoadDatabase(path.c_str(), nullptr, 0);
    if (img.measured == 0) return img;
    img.bytes.assign(img.measured, 0);
    img.filled = vrix3LoadDatabase(path.c_str(), img.bytes.data(), img.measured);
    if (img.filled == 0) img.bytes.clear();
    return img;
}

inline Image load(const std::vector<uint8_t>& file, const std::string& name = "db.zqp") {
    return load_path(write_file(file, name));
}

inline Image load(const zr::mediadb::Database& db, const std::string& name = "db.zqp") {
    return load(zr::mediadb::write_database(db), name);
}

inline void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + size_t(i)) = uint8_t(v >> (8 * i));
}
inline void patch16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

// A record with one mode entry per key, each offering the given levels and
// print modes; parameter and table fields derived from level and mode.
inline zr::mediadb::Record record_with_modes(uint16_t id, std::vector<uint32_t> keys, uint16_t levels = 7,
                                             uint16_t modes = 0xF) {
    zr::mediadb::Record r;
    r.id = id;
    r.source_b = 0x0101;
    for (uint32_t k : keys) r.priority_mask |= k;
    r.selected_mode = keys.empty() ? 0 : keys[0];
    r.names[0] = "Media " + std::to_string(id);
    for (uint32_t key : keys) {
        zr::mediadb::ModeEntry e;
        e.key = key;
        e.flags = 0x100 * key + 1;
        e.quality_mask = levels;
        e.triple = {uint16_t(key), 2, 3};
        for (int j = 0; j < 3; ++j) {
            e.levels[size_t(j)].mode_mask = modes;
            for (int m = 0; m < 4; ++m) {
                auto& pm = e.levels[size_t(j)].modes[size_t(m)];
                const uint16_t tag = uint16_t(100 * key + 10 * j + m);
                pm.param.resolution = uint16_t(m % 2 + 1);
                pm.param.params = {uint16_t(tag + 1), uint16_t(tag + 2), uint16_t(tag + 3), uint16_t(tag + 4),
                                   uint16_t(tag + 5)};
                pm.param.param7 = uint16_t(tag + 7);
                pm.param.param8 = uint16_t(tag + 8);
                pm.param.preproc_hint = 0x10000u + tag;
                pm.param.csc1_hint = 0x20000u + tag;
                for (size_t h = 0; h < 5; ++h) pm.param.hints[h] = 0x30000u * uint32_t(h + 1) + tag;
                pm.table.code = uint16_t(tag);
                pm.table.word1 = uint16_t(tag + 16);
                pm.table.word2 = uint16_t(tag + 18);
            }
        }
        r.entries.push_back(e);
    }
    return r;
}

}  // namespace mediadb_test
