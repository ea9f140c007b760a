#include "mediadb_writer.h"

#include "byte_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zr::mediadb {

// ---- LZ streams ------------------------------------------------------------------

void LzBitWriter::bits(uint32_t value, unsigned n) {
    const unsigned left = 16 - used_;
    auto put = [&](uint32_t v, unsigned count) {
        uint16_t w = uint16_t(out_[word_at_] | (out_[word_at_ + 1] << 8));
        w = uint16_t(w | (v & ((1u << count) - 1)) << used_);
        out_[word_at_] = uint8_t(w);
        out_[word_at_ + 1] = uint8_t(w >> 8);
        used_ += count;
    };
    if (left >= n) {
        put(value, n);
        return;
    }
    // The decoder fetches the next flag word here: the low bits stay in the
    // current word, the rest go to the new one.
    if (left) put(value, left);
    word_at_ = out_.size();
    out_.push_back(0);
    out_.push_back(0);
    used_ = 0;
    put(value >> left, n - left);
}

void LzBitWriter::literal(uint8_t v) {
    bits(1, 1);
    byte(v);
}

void LzBitWriter::near_pair(uint8_t d) {
    bits(0, 1);
    bits(0, 1);
    bits(0, 1);
    byte(d);
}

void LzBitWriter::far_pair(uint32_t d) {
    if (d < 256 || d > 2303) throw std::invalid_argument("far pair offset");
    const uint32_t v = d - 256;
    bits(0, 1);
    bits(0, 1);
    bits(1, 1);
    bits(v >> 8, 3);
    byte(uint8_t(v));
}

void LzBitWriter::match_length_tail(uint32_t length, bool far, uint32_t h) {
    // Called after f: writes n, m and h in the decoder's order.
    if (length <= 5) {
        bits(length - 3, 2);
        if (far) bits(h, 4);
        return;
    }
    bits(3, 2);
    bits(std::min<uint32_t>(length - 6, 3), 2);
    if (far) bits(h, 5);
}

void LzBitWriter::near_match(uint32_t d, uint32_t length) {
    if (d > 255 || length < 3 || length > 264) throw std::invalid_argument("near match");
    long_prefix();
    bits(0, 1);
    match_length_tail(length, false, 0);
    byte(uint8_t(d));
    if (length >= 9) byte(uint8_t(length - 9));
}

void LzBitWriter::far_match(uint32_t d, uint32_t length) {
    if (length < 3 || length > 264 || d < 256 || d > (length <= 5 ? 4351u : 8447u))
        throw std::invalid_argument("far match");
    const uint32_t v = d - 256;
    long_prefix();
    bits(1, 1);
    match_length_tail(length, true, v >> 8);
    byte(uint8_t(v));
    if (length >= 9) byte(uint8_t(length - 9));
}

void LzBitWriter::end_marker() {
    bits(0, 1);
    bits(0, 1);
    bits(0, 1);
    byte(0);
}

std::vector<uint8_t> lz_compress(const std::vector<uint8_t>& data, bool literals_only) {
    LzBitWriter w;
    const size_t n = data.size();
    if (literals_only) {
        for (uint8_t b : data) w.literal(b);
        return w.bytes();
    }
    constexpr uint32_t kWindow = 8447;
    constexpr uint32_t kMaxLen = 264;
    constexpr int kChain = 48;
    constexpr size_t kHashSize = 1 << 15;
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(n, -1);
    std::vector<int64_t> pair_head(1 << 16, -1);
    auto hash3 = [&](size_t i) {
        return ((uint32_t(data[i]) << 10) ^ (uint32_t(data[i + 1]) << 5) ^ data[i + 2]) & (kHashSize - 1);
    };
    auto insert = [&](size_t i) {
        if (i + 1 < n) pair_head[(data[i] << 8) | data[i + 1]] = int64_t(i);
        if (i + 2 < n) {
            const uint32_t h = hash3(i);
            prev[i] = head[h];
            head[h] = int64_t(i);
        }
    };
    size_t pos = 0;
    while (pos < n) {
        const size_t remaining = n - pos;
        uint32_t best_len = 0, best_d = 0;
        if (remaining >= 3) {
            const size_t limit = std::min<size_t>(kMaxLen, remaining);
            int64_t cand = head[hash3(pos)];
            for (int steps = 0; cand >= 0 && steps < kChain; ++steps, cand = prev[size_t(cand)]) {
                const uint32_t d = uint32_t(pos - size_t(cand));
                if (d > kWindow) break;
                uint32_t len = 0;
                while (len < limit && data[size_t(cand) + len] == data[pos + len]) ++len;
                const bool encodable = len >= 6 || (len >= 3 && d <= 4351);
                if (encodable && len > best_len) {
                    best_len = len;
                    best_d = d;
                    if (len == limit) break;
                }
            }
        }
        if (best_len < 2 && remaining >= 2) {
            const int64_t cand = pair_head[(data[pos] << 8) | data[pos + 1]];
            if (cand >= 0 && pos - size_t(cand) <= 2303) {
                best_len = 2;
                best_d = uint32_t(pos - size_t(cand));
            }
        }
        if (best_len == 2) {
            if (best_d <= 255) {
                w.near_pair(uint8_t(best_d));
            } else {
                w.far_pair(best_d);
            }
        } else if (best_len >= 3) {
            if (best_d <= 255) {
                w.near_match(best_d, best_len);
            } else {
                w.far_match(best_d, best_len);
            }
        } else {
            w.literal(data[pos]);
            best_len = 1;
        }
        for (uint32_t i = 0; i < best_len; ++i) insert(pos + i);
        pos += best_len;
    }
    return w.bytes();
}

// ---- Database files ---------------------------------------------------------------------

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

std::vector<uint8_t> encode_level(const LevelBlock& level) {
    std::vector<uint8_t> b(690, 0);
    put16(b, 4, level.mode_mask);
    for (size_t m = 0; m < 4; ++m) {
        const ParamBlock& p = level.modes[m].param;
        const size_t at = 60 * m;
        put16(b, at + 6, p.field6);
        put16(b, at + 8, p.resolution);
        for (size_t i = 0; i < 5; ++i) put16(b, at + 10 + 2 * i, p.params[i]);
        put16(b, at + 20, p.param7);
        put16(b, at + 22, p.param8);
        put16(b, at + 24, p.resoparam_blob);
        put16(b, at + 26, p.ed_blob);
        put16(b, at + 28, p.table10_blob);
        put32(b, at + 30, p.preproc_hint);
        put32(b, at + 34, p.csc1_hint);
        for (size_t i = 0; i < 5; ++i) put32(b, at + 38 + 4 * i, p.hints[i]);
        const TableBlock& t = level.modes[m].table;
        const size_t tb = 306 + 96 * m;
        put16(b, tb + 4, t.code);
        put16(b, tb + 6, t.field6);
        put16(b, tb + 8, t.entry15);
        put16(b, tb + 10, t.entry16);
        put16(b, tb + 12, t.csc1_blob);
        put16(b, tb + 14, t.csc2_blob);
        put16(b, tb + 16, t.word1);
        put16(b, tb + 18, t.word2);
        put16(b, tb + 20, t.outgamma_blob);
        put16(b, tb + 22, t.index_blob);
        put16(b, tb + 24, t.table12_blob);
    }
    return b;
}

std::vector<uint8_t> encode_entry(const ModeEntry& e) {
    std::vector<uint8_t> b(68, 0);
    put32(b, 4, e.key);
    put32(b, 8, e.flags);
    put16(b, 12, e.quality_mask);
    for (size_t i = 0; i < 3; ++i) put16(b, 14 + 2 * i, e.triple[i]);
    put16(b, 22, e.table7_blob[0]);
    put16(b, 34, e.table7_blob[1]);
    put16(b, 46, e.table7_blob[2]);
    for (const LevelBlock& level : e.levels) {
        const std::vector<uint8_t> lb = encode_level(level);
        b.insert(b.end(), lb.begin(), lb.end());
    }
    return b;
}

std::vector<uint8_t> encode_blob(const Blob& blob) {
    ByteWriter w;
    if (blob.raw) {
        w.le32(blob.raw_length_word);
        w.raw(*blob.raw);
        return w.bytes();
    }
    if (!blob.compressed) {
        w.le32(uint32_t(blob.bytes.size()));
        w.raw(blob.bytes);
        return w.bytes();
    }
    const std::vector<uint8_t> stream = lz_compress(blob.bytes, blob.literals_only);
    w.le32(0x80000000u | uint32_t(stream.size() + 6));
    w.le32(uint32_t(blob.bytes.size()));
    w.le16(0);
    w.raw(stream);
    return w.bytes();
}

struct Section {
    std::vector<uint8_t> bytes;
    uint16_t count = 0;
};

Section chain_section(const std::vector<Blob>& chain) {
    Section s;
    if (chain.empty()) return s;
    ByteWriter w;
    w.le32(0);
    for (const Blob& b : chain) w.raw(encode_blob(b));
    s.bytes = std::move(w.bytes());
    s.count = uint16_t(chain.size());
    return s;
}

Section entry_section(const std::vector<EntryRow>& rows) {
    ByteWriter w;
    w.le32(0);
    for (const EntryRow& r : rows) {
        w.le32(r.first);
        w.le32(r.second);
        w.raw(r.data.data(), r.data.size());
    }
    return {std::move(w.bytes()), uint16_t(rows.size())};
}

Section list_section(const std::vector<uint32_t>& values) {
    ByteWriter w;
    w.le32(0);
    for (uint32_t v : values) w.le32(v);
    return {std::move(w.bytes()), uint16_t(values.size())};
}

// Sections 1 to 28 of one database; records only for the main database.
std::array<Section, 29> build_sections(const Sections& s, const std::vector<Record>* records,
                                       const std::vector<Blob>* ingamma) {
    std::array<Section, 29> out{};
    out[1] = {s.section1, uint16_t(s.section1.empty() ? 0 : 1)};
    if (records) {
        ByteWriter w;
        w.le32(0);
        for (const Record& r : *records) {
            const std::vector<uint8_t> rec = encode_record(r);
            w.le32(uint32_t(rec.size()));
            w.raw(rec);
        }
        out[2] = {std::move(w.bytes()), uint16_t(records->size())};
    }
    for (int k = 3; k <= 12; ++k) out[size_t(k)] = chain_section(s.chains[size_t(k - 3)]);
    {
        ByteWriter w;
        w.le32(0);
        w.le32(0);
        w.le32(s.global_value);
        out[13] = {std::move(w.bytes()), 1};
    }
    if (ingamma) out[14] = chain_section(*ingamma);
    out[15] = entry_section(s.entries15);
    out[16] = entry_section(s.entries16);
    out[17] = list_section(s.values);
    out[18] = list_section(s.masks);
    {
        ByteWriter w;
        w.le32(0);
        for (const std::string& code : s.languages) w.text(code, 2);
        out[19] = {std::move(w.bytes()), 20};
    }
    for (size_t k = 1; k <= 28; ++k) {
        if (s.raw_section[k]) out[k].bytes = *s.raw_section[k];
        if (s.raw_count[k]) out[k].count = *s.raw_count[k];
    }
    return out;
}

void write_directory(ByteWriter& w, const std::array<Section, 29>& sections) {
    for (size_t k = 1; k <= 28; ++k) {
        w.le16(sections[k].count);
        w.le16(0);
        w.le32(uint32_t(sections[k].bytes.size()));
    }
}

}  // namespace

std::vector<uint8_t> encode_record(const Record& r) {
    std::vector<uint8_t> b(1342, 0);
    put16(b, 0, r.id);
    b[2] = r.flags;
    b[3] = r.code_byte;
    put16(b, 4, r.code_word);
    put32(b, 6, r.attributes);
    put32(b, 10, r.hiding_mask);
    put16(b, 14, r.source_a);
    put16(b, 16, r.source_b);
    put16(b, 18, r.secondary_a);
    put16(b, 20, r.secondary_b);
    put16(b, 22, r.field22);
    put16(b, 24, r.table11_blob);
    put32(b, 26, r.filter_value);
    put16(b, 30, r.field30);
    put16(b, 32, r.mode_count.value_or(uint16_t(r.entries.size())));
    put32(b, 34, r.priority_mask);
    put32(b, 38, r.mode_mask2);
    put32(b, 42, r.selected_mode);
    for (size_t k = 0; k < 20; ++k) {
        const std::string& name = r.names[k];
        std::memcpy(b.data() + 46 + 64 * k, name.data(), std::min<size_t>(name.size(), 64));
    }
    for (const ModeEntry& e : r.entries) {
        const std::vector<uint8_t> eb = encode_entry(e);
        b.insert(b.end(), eb.begin(), eb.end());
    }
    if (r.length) b.resize(*r.length, 0);
    return b;
}

std::vector<uint8_t> write_database(const Database& db) {
    ByteWriter w;
    w.text("vrix", 9);
    w.text(db.format_version, 3);
    w.text(db.database_version, 3);
    w.text(db.version_label, 8);
    w.text(db.two_chars, 2);
    w.text(db.version_suffix, 3);
    w.zeros(4);
    const auto main = build_sections(db.sections, &db.records, &db.ingamma);
    write_directory(w, main);
    for (size_t k = 1; k <= 28; ++k) w.raw(main[k].bytes);
    for (const SubDatabase& sub : db.subs) {
        const auto sections = build_sections(sub.sections, nullptr, nullptr);
        ByteWriter part;
        write_directory(part, sections);
        for (size_t k = 1; k <= 28; ++k) part.raw(sections[k].bytes);
        w.le16(sub.id);
        w.le32(uint32_t(part.size()));
        w.raw(part.bytes());
    }
    return w.bytes();
}

SectionSpan section_span(const std::vector<uint8_t>& file, int k) {
    auto size_of = [&](int s) {
        const size_t at = directory_entry(s) + 4;
        return uint32_t(file.at(at)) | uint32_t(file.at(at + 1)) << 8 | uint32_t(file.at(at + 2)) << 16 |
               uint32_t(file.at(at + 3)) << 24;
    };
    SectionSpan span;
    span.offset = 256;
    for (int s = 1; s < k; ++s) span.offset += size_of(s);
    span.size = size_of(k);
    return span;
}

Database minimal_database(uint16_t id) {
    Database db;
    db.sections.languages[0] = "EN";
    db.sections.languages[1] = "DE";
    db.sections.values = {1};
    db.sections.masks = {1};
    db.sections.entries15.push_back({});
    db.sections.entries16.push_back({});
    Record r;
    r.id = id;
    r.source_a = r.source_b = 0x0101;
    r.priority_mask = 2;
    r.selected_mode = 2;
    r.names[0] = "Plain Paper";
    r.names[1] = "Normalpapier";
    ModeEntry e;
    e.key = 2;
    e.flags = 0x1;
    e.quality_mask = 1;
    e.triple = {1, 1, 0};
    e.levels[0].mode_mask = 1;
    e.levels[0].modes[0].param.resolution = 1;
    e.levels[0].modes[0].table.code = 1;
    r.entries.push_back(e);
    db.records.push_back(r);
    return db;
}

}  // namespace zr::mediadb
