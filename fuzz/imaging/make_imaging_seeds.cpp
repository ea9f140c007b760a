// Writes the seed corpora of the imaging fuzz targets from the shared writers.
// Usage: make_imaging_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "container_writer.h"
#include "csc1_writer.h"
#include "csc2_writer.h"
#include "hint_writer.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

static void save(const fs::path& dir, const std::string& name, const Bytes& b) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

static zr::Csc1Table small_csc1(int n, int storage) {
    zr::Csc1Table t;
    t.n = n;
    t.storage = storage;
    for (auto& a : t.axes) a = zr::csc1_even_axis(n);
    const int top = (1 << zr::csc1_value_bits(storage)) - 1;
    for (int i = 0; i < n * n * n * 3; ++i) t.nodes.push_back(uint16_t((i * 2654435761u >> 7) % uint32_t(top + 1)));
    return t;
}

static zr::Csc2Table small_csc2(int outputs, uint8_t layout) {
    zr::Csc2Table t;
    t.outputs = outputs;
    t.layout = layout;
    t.axis = zr::csc2_even_axis();
    t.class_char = '1';
    const size_t runs = layout ? 8 : size_t(outputs);
    for (size_t i = 0; i < runs * 4096; ++i) t.nodes.push_back(uint16_t((i % 4096) / 64 * 60 + (i / 4096) * 3));
    return t;
}

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: make_imaging_seeds <corpus folder>\n"); return 2; }
    const fs::path root = argv[1];
    // Container: name selector byte, then the container.
    Bytes c = zr::write_table_container({{"x_std", {1, 2, 3}}, {"x_cad", {4, 5}}, {"h_cad", zr::write_csc1(small_csc1(2, 3))}});
    Bytes seed = {0};
    seed.insert(seed.end(), c.begin(), c.end());
    save(root / "container", "plain", seed);
    Bytes with2 = {1};
    Bytes c2 = zr::write_table_container({{"x_cad", zr::write_csc2(small_csc2(4, 0))}}, 'z');
    with2.insert(with2.end(), c2.begin(), c2.end());
    save(root / "container", "csc2", with2);
    // csc2: the entry after its magic.
    for (auto [outputs, layout] : {std::pair{4, 0}, {7, 0}, {5, 1}}) {
        Bytes e = zr::write_csc2(small_csc2(outputs, uint8_t(layout)));
        save(root / "csc2", "out" + std::to_string(outputs) + "_layout" + std::to_string(layout), Bytes(e.begin() + 4, e.end()));
    }
    // csc1: flags, count, table.
    int k = 0;
    for (int storage : {0, 1, 2, 3, 7})
        for (int n : {2, 3, 5}) {
            Bytes t = zr::write_csc1(small_csc1(n, storage));
            Bytes s = {uint8_t(k % 8), uint8_t(20 + k)};
            s.insert(s.end(), t.begin(), t.end());
            save(root / "csc1", "s" + std::to_string(storage) + "_n" + std::to_string(n), s);
            ++k;
        }
    for (const char* kind : {"gray", "thrh", "blck"}) {
        Bytes t = zr::write_csc1_special(kind);
        Bytes s = {0x13, 40};
        s.insert(s.end(), t.begin(), t.end());
        save(root / "csc1", kind, s);
    }
    // Hint: tint x, tint y, source.
    for (int ch : {1, 6, 7}) {
        zr::HintSource h;
        h.channels = ch;
        h.coding = ch % 4;
        h.axis = zr::csc2_even_axis();
        for (int i = 0; i < ch * 16; ++i) h.samples.push_back(uint16_t(i * 300));
        for (int i = 0; i < ch * 10; ++i) h.factors.push_back(uint32_t(1048576 + i * 5000));
        Bytes src = zr::write_hint_source(h);
        Bytes s = {uint8_t(int8_t(-20 * ch)), uint8_t(int8_t(5 * ch))};
        s.insert(s.end(), src.begin(), src.end());
        save(root / "hint", "ch" + std::to_string(ch), s);
    }
    // Preprocessors: 16 parameter bytes and some pixels.
    const Bytes params[] = {
        {0, 0, 0, 0, 5, 0, 0, 10, 0x00, 0x00, 0, 0, 0, 0, 0, 0},
        {50, 0xEC, 1, 10, 0xF6, 20, 0xE2, 12, 0x04, 0x1F, 0x07, 1, 10, 0xF6, 3, 9},
        {0x9C, 40, 0, 0xE2, 30, 0xE2, 30, 2, 0x0B, 0x11, 0x06, 3, 30, 0xE2, 0, 1},
        {0, 0, 0, 0, 0, 0, 0, 13, 0x13, 0x00, 0x02, 2, 0, 0, 5, 0},
    };
    k = 0;
    for (const Bytes& p : params) {
        Bytes s = p;
        for (int i = 0; i < 256; ++i) s.push_back(uint8_t(i * 31 + k));
        save(root / "preproc", "p" + std::to_string(k++), s);
    }
    return 0;
}
