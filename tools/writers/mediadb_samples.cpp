#include "mediadb_samples.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <stdexcept>
#include <system_error>

namespace zr::mediadb {

const char* const kSampleLanguages[7] = {"EN", "DE", "IT", "ES", "FR", "KO", "SC"};

namespace {

// Code page of each language's names.
const char* const kCodePages[7] = {"CP1252", "CP1252", "CP1252", "CP1252", "CP1252", "CP949", "CP936"};

std::string to_code_page(const char* utf8, const char* code_page) {
    iconv_t cd = iconv_open(code_page, "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error(std::string("no converter for ") + code_page);
    std::string in(utf8);
    std::string out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (rc == size_t(-1)) throw std::runtime_error(std::string("cannot convert a media name to ") + code_page);
    out.resize(out.size() - dst_left);
    return out;
}

enum Kind { Paper, Coated, Photo, Tracing, Film, Special };

struct MediaDef {
    uint16_t id;
    Kind kind;
    bool glossy;
    uint32_t priorities;   // 2 line drawing and text, 4 image
    bool on_small_model;   // offered by the LX2210
    bool own_subdatabase;
    bool selectable;
    const char* names[7];  // EN, DE, IT, ES, FR, KO, SC (UTF-8 here)
};

const MediaDef kMedia[] = {
    {0x0101, Paper, false, 6, true, false, true,
     {"Plain Paper", "Normalpapier", "Carta comune", "Papel normal", "Papier ordinaire", "보통 용지", "普通纸"}},
    {0x0102, Paper, false, 6, true, false, true,
     {"Bright White Paper", "Hochweißes Papier", "Carta bianca brillante", "Papel blanco brillante",
      "Papier blanc brillant", "고백색 용지", "亮白纸"}},
    {0x0103, Paper, false, 6, true, false, true,
     {"Recycled Paper", "Recyclingpapier", "Carta riciclata", "Papel reciclado", "Papier recyclé",
      "재생 용지", "再生纸"}},
    {0x0111, Coated, false, 6, true, false, true,
     {"Coated Paper", "Gestrichenes Papier", "Carta patinata", "Papel estucado", "Papier couché",
      "코트지", "涂层纸"}},
    {0x0112, Coated, false, 6, true, false, true,
     {"Heavyweight Coated Paper", "Schweres gestrichenes Papier", "Carta patinata pesante",
      "Papel estucado grueso", "Papier couché épais", "고중량 코트지", "厚涂层纸"}},
    {0x0121, Photo, true, 4, true, false, true,
     {"Glossy Photo Paper", "Fotopapier glänzend", "Carta fotografica lucida",
      "Papel fotográfico brillante", "Papier photo brillant", "광택 인화지", "光面相纸"}},
    {0x0122, Photo, true, 4, true, false, true,
     {"Semi-gloss Photo Paper", "Fotopapier seidenglänzend", "Carta fotografica semilucida",
      "Papel fotográfico semibrillante", "Papier photo semi-brillant", "반광택 인화지", "半光面相纸"}},
    {0x0123, Photo, false, 4, true, false, true,
     {"Matte Photo Paper", "Fotopapier matt", "Carta fotografica opaca", "Papel fotográfico mate",
      "Papier photo mat", "무광 인화지", "亚光相纸"}},
    {0x0131, Tracing, false, 2, true, false, true,
     {"Tracing Paper", "Transparentpapier", "Carta da lucido", "Papel de calco", "Papier calque",
      "트레이싱지", "描图纸"}},
    {0x0141, Film, false, 6, true, false, true,
     {"Matte Film", "Mattfolie", "Pellicola opaca", "Película mate", "Film mat", "무광 필름", "亚光胶片"}},
    {0x0142, Film, false, 2, true, false, true,
     {"Clear Film", "Klarsichtfolie", "Pellicola trasparente", "Película transparente",
      "Film transparent", "투명 필름", "透明胶片"}},
    {0x0143, Film, true, 4, false, false, true,
     {"Backlit Film", "Leuchtkastenfolie", "Pellicola retroilluminata", "Película retroiluminada",
      "Film rétroéclairé", "백라이트 필름", "背光胶片"}},
    {0x0151, Special, false, 6, true, false, true,
     {"Synthetic Paper", "Synthetikpapier", "Carta sintetica", "Papel sintético", "Papier synthétique",
      "합성지", "合成纸"}},
    {0x0152, Special, true, 4, true, true, true,
     {"Canvas", "Leinwand", "Tela", "Lienzo", "Toile", "캔버스", "画布"}},
    {0x0153, Special, false, 6, false, false, true,
     {"Adhesive Vinyl", "Selbstklebende Vinylfolie", "Vinile adesivo", "Vinilo adhesivo",
      "Vinyle adhésif", "접착 비닐", "背胶乙烯"}},
    {0x01F0, Special, false, 2, true, false, false,
     {"Head Cleaning Sheet", "Reinigungsblatt", "Foglio di pulizia", "Hoja de limpieza",
      "Feuille de nettoyage", "헤드 청소 용지", "清洁纸"}},
};

// Paper-source mask (word B) of a media kind on a model. The LX2410 has the
// roll and sheet feeders only; the other two also take the manual feed (0x10).
uint16_t source_mask(int model, Kind kind) {
    if (model == 2) {
        switch (kind) {
            case Paper: return 0x0100 | 0x0200 | 0x0080 | 0x1000;
            case Coated: return 0x0100 | 0x0080;
            case Photo: return 0x0200 | 0x1000;
            case Tracing: return 0x0400 | 0x2000;
            case Film: return 0x0400 | 0x0800 | 0x2000;
            case Special: return 0x0800 | 0x0080;
        }
    }
    switch (kind) {
        case Paper: return 0x0100 | 0x0001 | 0x0002 | 0x0080 | 0x0010;
        case Coated: return 0x0100 | 0x0001 | 0x0080;
        case Photo: return 0x0200 | 0x0002 | 0x1000;
        case Tracing: return 0x0400 | 0x0004 | 0x0010;
        case Film: return 0x0400 | 0x0008 | 0x2000;
        case Special: return 0x0800 | 0x0008;
    }
    return 0;
}

// Blob chains of one database, with identical blobs stored once.
class ChainBuilder {
public:
    explicit ChainBuilder(Sections& s) : s_(s) {}
    uint16_t add(int section, std::vector<uint8_t> bytes, bool compressed) {
        if (bytes.empty()) return 0;
        auto& known = seen_[section];
        std::string key(bytes.begin(), bytes.end());
        auto it = known.find(key);
        if (it != known.end()) return it->second;
        std::vector<Blob>& chain = s_.chain(section);
        Blob blob;
        blob.bytes = bytes;
        blob.compressed = compressed;
        chain.push_back(std::move(blob));
        const uint16_t number = uint16_t(chain.size());
        known.emplace(std::move(key), number);
        return number;
    }

private:
    Sections& s_;
    std::map<int, std::map<std::string, uint16_t>> seen_;  // the blobs' bytes as keys
};

ModeEntry make_entry(uint32_t key, const MediaDef& m, int model, int media_index, ChainBuilder& chains,
                     const ColourBlobSource& blobs) {
    ModeEntry e;
    e.key = key;
    const bool image = key == 4;
    // Colour (1), colour CAD (8), monochrome (2), monochrome with black ink (0x10);
    // image priority uses the image quality table (0x100).
    e.flags = image ? (m.kind == Photo ? 0x113u : 0x11Bu) : 0x1Bu;
    e.quality_mask = 1 | 2 | 4;
    e.triple = {uint16_t(image && m.glossy ? 4 : 2), uint16_t(2), uint16_t(1)};
    for (int j = 0; j < 3; ++j) {
        LevelBlock& level = e.levels[size_t(j)];
        const uint16_t quality = uint16_t(1 << j);  // 1, 2, 4
        level.mode_mask = 1 | 2;                  // 300 and 600 dpi
        for (int mi = 0; mi < 2; ++mi) {
            const int dpi = mi == 0 ? 300 : 600;
            SampleTableKey k{model, media_index, dpi, m.glossy};
            PrintMode& pm = level.modes[size_t(mi)];
            ParamBlock& p = pm.param;
            p.resolution = uint16_t(mi == 0 ? 1 : 2);
            // Passes, output resolution (0 1200x1200, 1 2400x1200, 2 2400x2400:
            // the second word after the resolution code), direction, dot
            // size and ink limit.
            p.params = {uint16_t(2 << j), uint16_t(j), uint16_t(quality == 1 ? 1 : 0), uint16_t(1 + j),
                        uint16_t(m.kind == Photo ? 90 : 100)};
            p.param7 = uint16_t(dpi / 100);
            p.param8 = 1;
            p.preproc_hint = (quality == 4 && m.glossy) ? 0x4u : 0u;
            p.csc1_hint = 0;
            p.resoparam_blob = chains.add(8, blobs("resoparam", k), false);
            p.ed_blob = chains.add(9, blobs("ed", k), false);
            TableBlock& t = pm.table;
            t.code = 1;
            t.entry15 = 1;
            t.entry16 = 1;
            t.csc1_blob = chains.add(3, blobs("csc1", k), true);
            t.csc2_blob = chains.add(4, blobs("csc2", k), true);
            t.outgamma_blob = chains.add(5, blobs("outgamma", k), false);
            t.index_blob = chains.add(6, blobs("index", k), false);
        }
    }
    return e;
}

void fill_common(Sections& s, uint32_t value, uint32_t mask) {
    for (size_t i = 0; i < 7; ++i) s.languages[i] = kSampleLanguages[i];
    s.values = {value};
    s.masks = {mask};
    EntryRow row;
    row.first = 1;
    row.second = value;
    s.entries15 = {row};
    s.entries16 = {row};
}

}  // namespace

const char* sample_file_name(int model) {
    static const char* const names[3] = {"VRLX221M.ZQP", "VRLX231M.ZQP", "VRLX241M.ZQP"};
    return model >= 0 && model < 3 ? names[model] : nullptr;
}

std::vector<SampleMedia> sample_media(int model) {
    std::vector<SampleMedia> out;
    int index = 0;
    for (const MediaDef& m : kMedia) {
        if (model != 0 || m.on_small_model)
            out.push_back({m.id, index, m.glossy, m.own_subdatabase, m.selectable});
        ++index;
    }
    return out;
}

Database sample_database(int model, const ColourBlobSource& blobs) {
    static const char* const suffixes[3] = {"", "", "r1"};
    Database db;
    db.database_version = "2.3";
    db.version_label = "26.12.01";
    db.two_chars = "LX";
    db.version_suffix = suffixes[model];
    db.sections.global_value = uint32_t(2210 + 100 * model);
    fill_common(db.sections, 1, 0x0F);
    ChainBuilder chains(db.sections);
    std::vector<uint8_t> ingamma = blobs("ingamma", SampleTableKey{model, 0, 600, false});
    if (!ingamma.empty()) {
        Blob blob;
        blob.bytes = std::move(ingamma);
        blob.compressed = true;
        db.ingamma.push_back(std::move(blob));
    }

    int index = 0;
    for (const MediaDef& m : kMedia) {
        const int media_index = index++;
        if (model == 0 && !m.on_small_model) continue;
        Record r;
        r.id = m.id;
        r.code_byte = uint8_t(m.id & 0xFF);
        r.code_word = uint16_t(0x1000 + (m.id & 0xFF));
        r.attributes = (m.own_subdatabase ? 0x08u : 0u) | (m.selectable ? 0u : 0x10u);
        r.source_a = source_mask(model, m.kind);
        r.source_b = source_mask(model, m.kind);
        r.filter_value = 1;
        r.priority_mask = m.priorities;
        r.mode_mask2 = m.priorities;
        r.selected_mode = (m.priorities & 2) ? 2 : 4;
        for (size_t l = 0; l < 7; ++l) r.names[l] = to_code_page(m.names[l], kCodePages[l]);

        SubDatabase* sub = nullptr;
        if (m.own_subdatabase) {
            db.subs.push_back({m.id, {}});
            sub = &db.subs.back();
            fill_common(sub->sections, 2, 0x30);
        }
        // A media with its own sub-database keeps its blobs there.
        ChainBuilder own_chains(sub ? sub->sections : db.sections);
        ChainBuilder& target = sub ? own_chains : chains;
        for (uint32_t key : {2u, 4u})
            if (m.priorities & key) r.entries.push_back(make_entry(key, m, model, media_index, target, blobs));
        db.records.push_back(std::move(r));
    }
    return db;
}

bool write_sample_databases(const std::string& dir, std::string& error, const ColourBlobSource& blobs) {
    // A folder that is not there fails before any database is built.
    std::error_code folder_error;
    if (!std::filesystem::is_directory(dir, folder_error)) {
        error = dir + ": not a folder";
        return false;
    }
    for (int model = 0; model < 3; ++model) {
        std::vector<uint8_t> bytes;
        try {
            bytes = write_database(sample_database(model, blobs));
        } catch (const std::exception& e) {
            error = e.what();
            return false;
        }
        const std::string path = dir + "/" + sample_file_name(model);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !ok) {
            error = path + ": write failed";
            return false;
        }
    }
    return true;
}

}  // namespace zr::mediadb
