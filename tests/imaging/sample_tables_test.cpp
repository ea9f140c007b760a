// Colour tables of the sample databases: every named entry the device asks
// for is there and builds.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sample_colour_tables.h"
#include "xvq.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool extract(const Bytes& container, const char* name, Bytes& out) {
    xvq_buffer in{uint32_t(container.size()), const_cast<uint8_t*>(container.data())}, r{0, nullptr};
    if (xvq_extract_table(&in, &r, name) != 1) return false;
    out.assign(r.size, 0);
    r.data = out.data();
    return xvq_extract_table(&in, &r, name) == 1;
}

const std::map<std::string, std::vector<const char*>> kEntries = {
    {"csc1", {"h_cad", "h_srgb_per", "h_srgb_col", "h_srgb_sat", "h_through", "h_mono", "h_black"}},
    {"csc2", {"x_cad", "x_std", "x_mono", "x_black"}},
    {"outgamma", {"x_cad", "x_std", "x_mono", "x_black"}},
    {"ingamma", {"x_08"}},
    {"ed", {"x_std"}},
    {"resoparam", {"x_std"}},
    {"index", {"x_std"}},
};

TEST(SampleTables, EveryBlobHoldsTheNamedEntries) {
    for (int model = 0; model < 3; ++model) {
        zr::SampleTableKey key;
        key.model = model;
        key.media = model + 1;
        key.dpi = model == 1 ? 300 : 600;
        key.glossy = model == 2;
        for (const auto& [table, names] : kEntries) {
            Bytes blob = zr::sample_colour_blob(table, key);
            ASSERT_FALSE(blob.empty()) << table;
            EXPECT_EQ(blob, zr::sample_colour_blob(table, key)) << "deterministic";
            for (const char* name : names) {
                Bytes entry;
                ASSERT_TRUE(extract(blob, name, entry)) << table << " " << name;
                if (table == "csc2") { EXPECT_EQ(entry.size(), 16u + 65760u * (model == 2 ? 2 : 1)); }
            }
        }
    }
}

TEST(SampleTables, Csc1EntriesBuildAndRenderSensibly) {
    zr::SampleTableKey key;
    Bytes blob = zr::sample_colour_blob("csc1", key);
    for (const char* name : kEntries.at("csc1")) {
        Bytes t;
        ASSERT_TRUE(extract(blob, name, t)) << name;
        for (uint32_t flags : {0u, 4u}) {
            uint32_t size = xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, nullptr});
            ASSERT_NE(size, 0u) << name;
            std::vector<uint64_t> mem(size / 8 + 1);
            ASSERT_EQ(xvq2_create_csc1({uint32_t(t.size()), t.data(), flags, mem.data()}), size);
            const uint8_t px[12] = {255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0};
            uint8_t out[12];
            xvq2_xform_csc1(mem.data(), px, nullptr, 4, out);
            const std::string n = name;
            EXPECT_GE(out[0], 250) << name << ": white stays paper white";
            EXPECT_LE(out[3], 40) << name << ": black stays dark";
            if (n == "h_mono" || n == "h_black") {
                for (int p = 0; p < 4; ++p) {
                    EXPECT_EQ(out[3 * p], out[3 * p + 1]) << name;  // three equal outputs
                    EXPECT_EQ(out[3 * p], out[3 * p + 2]) << name;
                }
            }
            if (n == "h_through") {  // the truncated reciprocal of the last cell may lose one unit
                for (int i = 0; i < 12; ++i) EXPECT_NEAR(out[i], px[i], 1) << name;
            }
            if (n == "h_cad" || n == "h_srgb_sat") {
                EXPECT_GT(out[9], 200) << name;  // red stays red
                EXPECT_LT(out[10], 60) << name;
            }
        }
    }
}

TEST(SampleTables, UnknownTablesAreEmpty) {
    EXPECT_TRUE(zr::sample_colour_blob("nothing", zr::SampleTableKey{}).empty());
}

}  // namespace
