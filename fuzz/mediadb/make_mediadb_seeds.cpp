// make_mediadb_seeds <dir>: writes seed inputs for the media database fuzz
// targets from the writer into <dir>/{load,query,blob,expand}.
#include "mediadb_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mdb = zr::mediadb;

namespace {

void save(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 29 < 10 ? (i / 5 + seed) : (i * seed) & 0x3F);
    return b;
}

mdb::Blob blob(std::vector<uint8_t> bytes, bool compressed) {
    mdb::Blob b;
    b.bytes = std::move(bytes);
    b.compressed = compressed;
    return b;
}

mdb::Record rich_record(uint16_t id, uint32_t attributes) {
    mdb::Record r;
    r.id = id;
    r.attributes = attributes;
    r.source_b = 0x0101;
    r.priority_mask = 6;
    r.selected_mode = 2;
    r.filter_value = id;
    r.table11_blob = 1;
    r.names[0] = "Media";
    r.names[1] = std::string(64, 'M');
    for (uint32_t key : {2u, 4u}) {
        mdb::ModeEntry e;
        e.key = key;
        e.flags = key == 4 ? 0x11B : 0x1B;
        e.quality_mask = 7;
        e.table7_blob = {1, 2, 1};
        for (auto& level : e.levels) {
            level.mode_mask = 3;
            for (int m = 0; m < 2; ++m) {
                auto& pm = level.modes[size_t(m)];
                pm.param.resolution = uint16_t(m + 1);
                pm.param.resoparam_blob = pm.param.ed_blob = 1;
                pm.param.table10_blob = 2;
                pm.table.code = m == 0 ? 1 : 16;
                pm.table.entry15 = pm.table.entry16 = 1;
                pm.table.csc1_blob = pm.table.csc2_blob = uint16_t(m + 1);
                pm.table.outgamma_blob = pm.table.index_blob = pm.table.table12_blob = 1;
            }
        }
        r.entries.push_back(e);
    }
    return r;
}

void fill_chains(mdb::Sections& s, unsigned seed) {
    for (int k = 3; k <= 12; ++k) {
        s.chain(k).push_back(blob(pattern(40, seed + unsigned(k)), false));
        s.chain(k).push_back(blob(pattern(300, seed + unsigned(k)), true));
    }
    s.entries15 = {{1, 2, {}}};
    s.entries16 = {{3, 4, {}}};
    s.values = {seed, 7};
    s.masks = {0x3};
    s.languages[0] = "EN";
    s.languages[1] = "KO";
}

std::vector<std::vector<uint8_t>> databases() {
    std::vector<std::vector<uint8_t>> out;
    out.push_back(mdb::write_database(mdb::minimal_database(1)));
    mdb::Database bare;
    out.push_back(mdb::write_database(bare));

    mdb::Database rich = mdb::minimal_database(1);
    fill_chains(rich.sections, 1);
    rich.ingamma.push_back(blob(pattern(500, 9), true));
    rich.records.push_back(rich_record(2, 0));
    rich.records.push_back(rich_record(3, 0x08));
    mdb::SubDatabase sub;
    sub.id = 3;
    fill_chains(sub.sections, 5);
    rich.subs.push_back(sub);
    out.push_back(mdb::write_database(rich));

    mdb::Database hidden = mdb::minimal_database(4);
    hidden.records.push_back(rich_record(4, 0x10));
    hidden.records[0].flags = 1;
    out.push_back(mdb::write_database(hidden));
    return out;
}

std::vector<uint8_t> with_params(const std::vector<uint8_t>& file, unsigned variant) {
    std::vector<uint8_t> b(64, 0);
    for (size_t i = 0; i < 64; ++i) b[i] = uint8_t(variant == 0 ? (i % 4 == 0 ? 1 : 2) : (i * 37 + variant));
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_mediadb_seeds <dir>\n");
        return 2;
    }
    const std::string root = argv[1];
    const auto dbs = databases();
    for (size_t i = 0; i < dbs.size(); ++i) {
        save(root + "/load", "db" + std::to_string(i), dbs[i]);
        for (unsigned v = 0; v < 2; ++v) {
            save(root + "/query", "db" + std::to_string(i) + "_" + std::to_string(v), with_params(dbs[i], v));
            save(root + "/blob", "db" + std::to_string(i) + "_" + std::to_string(v), with_params(dbs[i], v));
        }
    }
    // Streams: the encoder's output for a few inputs, and every token kind.
    std::vector<std::vector<uint8_t>> inputs = {pattern(100, 1), pattern(3000, 2),
                                                std::vector<uint8_t>(600, 0x41), {1, 2, 3}};
    for (size_t i = 0; i < inputs.size(); ++i) {
        for (bool literals : {false, true}) {
            std::vector<uint8_t> s = {uint8_t(inputs[i].size()), uint8_t(inputs[i].size() >> 8), 0};
            const auto stream = mdb::lz_compress(inputs[i], literals);
            s.insert(s.end(), stream.begin(), stream.end());
            save(root + "/expand", "lz" + std::to_string(i) + (literals ? "l" : "m"), s);
        }
    }
    mdb::LzBitWriter w;
    for (int i = 0; i < 300; ++i) w.literal(uint8_t(i * 7));
    w.near_pair(5);
    w.far_pair(280);
    w.near_match(3, 4);
    w.near_match(9, 7);
    w.near_match(2, 40);
    w.far_match(290, 5);
    w.far_match(299, 8);
    w.far_match(260, 100);
    w.end_marker();
    std::vector<uint8_t> s = {0x00, 0x04, 0};
    s.insert(s.end(), w.bytes().begin(), w.bytes().end());
    save(root + "/expand", "tokens", s);
    return 0;
}
