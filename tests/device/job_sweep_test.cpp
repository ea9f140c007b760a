// Every model, every media the user can choose and every print mode of the
// sample media databases, at 300 and 600 dots per inch: the jobs that start
// printable and why the others do not, printed as a table. The sample
// databases must let every media print in every mode made for the device
// resolution.
#include <cstdio>
#include <map>

#include "job_fixture.h"

namespace device_test {
namespace {

// What a sample database offers, without its colour tables.
mdb::Database layout_of(int model) {
    return mdb::sample_database(model, [](std::string_view, const zr::SampleTableKey&) { return std::vector<uint8_t>{}; });
}

// One job of the sweep as the user sets it up in the dialog: the row of the
// quality list is the place of the level among the levels that offer a
// print mode at the device resolution, in the order 4, 2, 1.
struct SweepJob {
    int model;
    uint16_t media;
    uint32_t priority;
    int level, mode, row, dpi;
    bool mode_fits_resolution;
};

std::vector<SweepJob> sweep_jobs() {
    std::vector<SweepJob> jobs;
    for (int model = 0; model < 3; ++model) {
        const mdb::Database db = layout_of(model);
        for (const mdb::Record& r : db.records) {
            if (r.attributes & 0x10) continue;  // hidden from the user
            for (const mdb::ModeEntry& e : r.entries)
                for (int dpi : {300, 600}) {
                    const uint16_t code = dpi == 300 ? 1 : 2;
                    int row = 0;
                    for (int j : {2, 1, 0}) {  // levels 4, 2, 1
                        const int level = 1 << j;
                        if (!(e.quality_mask & level)) continue;
                        const mdb::LevelBlock& block = e.levels[size_t(j)];
                        bool offered = false;
                        for (int m = 0; m < 4; ++m) {
                            if (!(block.mode_mask & (1 << m))) continue;
                            const bool fits = block.modes[size_t(m)].param.resolution == code;
                            offered = offered || fits;
                            jobs.push_back({model, r.id, e.key, level, 1 << m, row, dpi, fits});
                        }
                        if (offered) ++row;
                    }
                }
        }
    }
    return jobs;
}

const char* outcome_name(JobBox box) {
    switch (box) {
    case JobBox::None: return "printable";
    case JobBox::Install: return "install box";
    case JobBox::PrinterError: return "printer-error box";
    case JobBox::Media: return "media box";
    case JobBox::PrintMode: return "print-mode box";
    }
    return "?";
}

TEST_F(JobTest, SweepOverTheSampleDatabases) {
    // The sample databases the build writes into its printer-driver directory.
    const fs::path samples = bin_dir().parent_path() / "drivers";
    for (int model = 0; model < 3; ++model)
        ASSERT_TRUE(fs::exists(samples / mdb::sample_file_name(model))) << samples;
    ZR_SetPrinterDriverDirectory(ZR_FromUtf8(samples.string()).c_str());
    const std::vector<SweepJob> jobs = sweep_jobs();
    ASSERT_FALSE(jobs.empty());

    // The shipped resolution/colour/memory entries in turn (colour, true
    // colour, grey, monochrome), so that every page kind meets the media.
    ZT_Smart_Pointer<ZT_ResColorMem_Capabilities> rcm_caps = edition.caps()->get_res_color_mem_capabilities();
    ZT_Smart_Pointer<ZT_ResColorMem_Configuration> rcm = edition.config()->get_res_color_mem_configuration();
    ASSERT_GE(rcm_caps->count(), 4);

    struct Row {
        int jobs = 0;
        std::map<JobBox, int> outcomes;
    };
    std::map<std::tuple<int, uint16_t, uint32_t>, Row> table;
    std::map<JobBox, int> totals;
    int index = 0;
    for (const SweepJob& j : jobs) {
        const int entry = index++ % 4;
        const ZT_ResColorMem* e = rcm_caps->entry_at(entry);
        ZT_Resolution dpi;
        ASSERT_TRUE(e->get_resolution(j.dpi == 300 ? 0 : 1, dpi));
        ASSERT_EQ(int(dpi.x), j.dpi);
        rcm->set_selected_entry(entry);
        rcm->set_selected_resolution(j.dpi == 300 ? 0 : 1);
        ZT_ResColorMem_Settings s;
        s.color_count = e->get_color_type();
        s.value = e->get_grey_value();
        s.resolution = dpi;
        rcm->set_current_setting(s);
        choose(j.model, j.media, int(j.priority), j.level, j.mode, j.row);
        make_device();
        start_job();

        JobBox outcome = JobBox::None;
        if (!boxes.empty()) {
            for (JobBox kind : {JobBox::Install, JobBox::PrinterError, JobBox::Media, JobBox::PrintMode})
                if (boxes[0].text == expected_box(kind, u"LX2210").text ||
                    boxes[0].text == expected_box(kind, u"LX2310").text ||
                    boxes[0].text == expected_box(kind, u"LX2410").text)
                    outcome = kind;
        }
        ASSERT_EQ(device->m_printable == 1, outcome == JobBox::None && boxes.empty());
        Row& row = table[{j.model, j.media, j.priority}];
        ++row.jobs;
        ++row.outcomes[outcome];
        ++totals[outcome];
        // Every mode made for the device resolution prints; the others are
        // not offered at it.
        EXPECT_EQ(outcome, j.mode_fits_resolution ? JobBox::None : JobBox::PrintMode)
            << "model " << j.model << " media 0x" << std::hex << j.media << std::dec << " priority " << j.priority
            << " level " << j.level << " mode " << j.mode << " at " << j.dpi << " dpi, colour entry " << entry;
    }

    std::printf("\n%-6s %-7s %-9s %5s %10s  %s\n", "model", "media", "priority", "jobs", "printable", "not printable");
    for (const auto& [key, row] : table) {
        const auto& [model, media, priority] = key;
        std::string others;
        for (const auto& [kind, n] : row.outcomes)
            if (kind != JobBox::None) others += std::to_string(n) + " " + outcome_name(kind) + " ";
        const auto printable = row.outcomes.find(JobBox::None);
        std::printf("%-6s 0x%04X  %-9s %5d %10d  %s\n", ZR_ToUtf8(std::u16string(model == 0   ? u"LX2210"
                                                                                 : model == 1 ? u"LX2310"
                                                                                              : u"LX2410"))
                                                            .c_str(),
                    media, priority == 2 ? "line" : "image", row.jobs,
                    printable == row.outcomes.end() ? 0 : printable->second, others.c_str());
    }
    std::printf("%d jobs:", int(jobs.size()));
    for (const auto& [kind, n] : totals) std::printf(" %d %s;", n, outcome_name(kind));
    std::printf("\n");
}

}  // namespace
}  // namespace device_test
