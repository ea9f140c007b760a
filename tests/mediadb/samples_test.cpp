// The sample databases: realistic contents for each model, and every blob of
// every media and print mode found again through the readers.
#include "mediadb_samples.h"
#include "mediadb_test_util.h"

#include <filesystem>
#include <string_view>

using namespace mediadb_test;
namespace mdb = zr::mediadb;

namespace {

// Arbitrary payloads standing in for the colour tables; a few kinds are left
// out for some media to exercise "no blob".
std::vector<uint8_t> fake_blob(std::string_view table, const zr::SampleTableKey& key) {
    if (table == "index" && key.media % 3 == 0) return {};
    size_t n = table == "csc1" ? 3000 : table == "csc2" ? 1200 : 40 + table.size();
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t((i % 11 == 0 ? i : i / 13) + table[0] + key.model * 3 + key.media * 5 + key.dpi / 300 +
                       (key.glossy ? 1 : 0));
    return b;
}

struct Table {
    const char* name;
    uint32_t (*read)(const void*, uint16_t, const int16_t*, void*, uint32_t);
};
const Table kTables[] = {{"csc1", vrix3ReadCsc1Table},     {"csc2", vrix3ReadCsc2Table},
                         {"outgamma", vrix3ReadOutGammaTable}, {"ed", vrix3ReadEdTable},
                         {"resoparam", vrix3ReadResoParamTable}, {"index", vrix3ReadIndexTable}};

std::vector<uint8_t> read_blob(const Table& t, Image& img, uint16_t id, const int16_t key[3]) {
    const uint32_t size = t.read(img.get(), id, key, nullptr, 0);
    if (size == 0) return {};
    std::vector<uint8_t> out(size);
    EXPECT_EQ(t.read(img.get(), id, key, out.data(), size), size);
    return out;
}

}  // namespace

TEST(MediaDbSamples, ContentsOfEachModel) {
    for (int model = 0; model < 3; ++model) {
        SCOPED_TRACE(model);
        const mdb::Database db = mdb::sample_database(model, fake_blob);
        Image img = load(mdb::write_database(db), mdb::sample_file_name(model));
        ASSERT_TRUE(img.ok());
        vrix3Header h;
        vrix3GetHeaderInfo(img.get(), &h);
        EXPECT_STREQ(h.format_version, "3.0");
        EXPECT_GE(std::stod(h.database_version), 2.0);

        const auto media = mdb::sample_media(model);
        EXPECT_GE(media.size(), 13u);
        vrix3HideByAttribute(img.get(), 0x10, 1);
        EXPECT_EQ(vrix3CountVisibleRecords(img.get()), int16_t(media.size() - 1));  // one not selectable

        uint32_t priorities_seen = 0;
        int own_sub = 0;
        for (const mdb::SampleMedia& m : media) {
            SCOPED_TRACE(m.id);
            uint32_t attributes = 0;
            if (!m.selectable) {
                EXPECT_EQ(vrix3GetAttributes(img.get(), m.id, &attributes), 0);
                continue;
            }
            ASSERT_EQ(vrix3GetAttributes(img.get(), m.id, &attributes), 1);
            own_sub += (attributes & 0x08) ? 1 : 0;
            for (const char* language : mdb::kSampleLanguages) {
                char name[64];
                EXPECT_GT(vrix3GetLocalizedName(img.get(), m.id, language, name), 0) << language;
            }
            const uint16_t sources = uint16_t(vrix3GetSourceMask(img.get(), m.id, 1));
            EXPECT_NE(sources, 0);
            if (model == 2) { EXPECT_EQ(sources & 0x001F, 0); }  // roll feeders only
            uint32_t priorities = 0;
            ASSERT_GT(vrix3GetModeMask(img.get(), m.id, 1, &priorities), 0);
            priorities_seen |= priorities;
            for (uint32_t priority : {2u, 4u}) {
                if (!(priorities & priority)) continue;
                ASSERT_EQ(vrix3SelectMode(img.get(), m.id, priority), 1);
                uint32_t flags = 0;
                ASSERT_EQ(vrix3GetModeFlags(img.get(), m.id, &flags), 1);
                EXPECT_EQ((flags & 0x100) != 0, priority == 4);
                EXPECT_EQ(vrix3GetQualityLevels(img.get(), m.id), 7);
                for (int16_t level : {1, 2, 4}) {
                    for (int16_t mode : {1, 2}) {
                        uint16_t params[6];
                        ASSERT_EQ(vrix3GetPrintModeParams(img.get(), m.id, level, mode, params), 1);
                        EXPECT_EQ(params[0], mode);  // 300 dpi, then 600 dpi
                        const int16_t code = vrix3GetPrintModeCount(img.get(), m.id, level, mode);
                        EXPECT_EQ(code, 1);
                        const int16_t key[3] = {level, mode, code};
                        uint32_t hint = 0xFF;
                        ASSERT_EQ(vrix3PreprocHint(img.get(), m.id, key, &hint), 1);
                        EXPECT_EQ(hint & 3, 0u);
                        ASSERT_EQ(vrix3Csc1Hint(img.get(), m.id, key, &hint), 1);
                        EXPECT_EQ(hint & 3, 0u);
                        const zr::SampleTableKey tk{model, m.media, mode == 1 ? 300 : 600, m.glossy};
                        for (const Table& t : kTables)
                            EXPECT_EQ(read_blob(t, img, m.id, key), fake_blob(t.name, tk)) << t.name;
                    }
                }
            }
        }
        EXPECT_EQ(priorities_seen, 6u);
        EXPECT_EQ(own_sub, 1);
        const uint32_t gamma = vrix3ReadInGammaTable(img.get(), nullptr, 0);
        EXPECT_EQ(gamma, fake_blob("ingamma", {model, 0, 600, false}).size());
    }
}

TEST(MediaDbSamples, NamesInTheEditionsCodePages) {
    Image img = load(mdb::write_database(mdb::sample_database(1, fake_blob)));
    ASSERT_TRUE(img.ok());
    struct Case {
        uint16_t id;
        const char* language;
        std::string name;
    };
    const Case cases[] = {
        {0x0101, "EN", "Plain Paper"},
        {0x0101, "KO", "\xBA\xB8\xC5\xEB\x20\xBF\xEB\xC1\xF6"},
        {0x0101, "SC", "\xC6\xD5\xCD\xA8\xD6\xBD"},
        {0x0103, "FR", "Papier recycl\xE9"},
    };
    for (const Case& c : cases) {
        char out[64];
        const int16_t n = vrix3GetLocalizedName(img.get(), c.id, c.language, out);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(out, size_t(n)), c.name) << c.language;
    }
}

TEST(MediaDbSamples, SomeBlobsAreCompressedAndIdenticalOnesShared) {
    const mdb::Database db = mdb::sample_database(0, fake_blob);
    size_t compressed = 0, plain = 0;
    for (int k = 3; k <= 9; ++k)
        for (const mdb::Blob& b : db.sections.chains[size_t(k - 3)]) (b.compressed ? compressed : plain)++;
    EXPECT_GT(compressed, 0u);
    EXPECT_GT(plain, 0u);
    // One csc1 blob per media and resolution, however many levels use it.
    EXPECT_EQ(db.sections.chains[0].size(), 2 * (mdb::sample_media(0).size() - 1));
}

// The build writes the sample databases once, with make_sample_databases,
// into its printer-driver directory: the three files load.
TEST(MediaDbSamples, TheBuildsThreeFilesLoad) {
    const std::string dir = std::string(ZR_BINARY_DIR) + "/drivers";
    for (int model = 0; model < 3; ++model) {
        Image img = load_path(dir + "/" + mdb::sample_file_name(model));
        ASSERT_TRUE(img.ok()) << model;
        vrix3HideByAttribute(img.get(), 0x10, 1);
        EXPECT_GE(vrix3CountVisibleRecords(img.get()), 12);
    }
    std::string error;
    EXPECT_FALSE(mdb::write_sample_databases(temp_dir() + "/no/such/dir", error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}
