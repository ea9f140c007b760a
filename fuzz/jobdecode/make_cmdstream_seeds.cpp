// Writes seed command streams for the decoder's fuzz target through the
// command writer: each page kind, with and without tables, custom paper, both
// resolution commands, repeated 1-bit rows, a white page.
//
//   make_cmdstream_seeds <directory>
#include <cstdio>
#include <filesystem>
#include <string>

#include "page_job_writer.h"
#include "sample_rows.h"
#include "zyprg.h"

namespace {

zr::PageJob page(zr::PageKind kind, uint32_t planeBytes, uint32_t height, uint32_t repeat) {
    zr::PageJob job;
    job.kind = kind;
    job.planeBytes = planeBytes;
    job.repeat = repeat;
    const size_t planes = kind == zr::PageKind::Colour ? 3 : 1;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<std::vector<uint8_t>> row;
        if (y % 3 != 1) {
            for (size_t k = 0; k < planes; ++k)
                row.push_back(zr::sample_row(zr::SampleRowKind((y + k) % 3), planeBytes, y * 3 + uint32_t(k)));
        }
        job.rows.push_back(row);
    }
    return job;
}

struct Seed {
    const char* name;
    zr::PageJob job;
    const char* paper;
    int32_t resolutionX, resolutionY;
    bool tables;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_cmdstream_seeds <directory>\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Small tables in a scratch directory beside the seeds.
    const std::filesystem::path tables = dir / "tables.tmp";
    std::filesystem::create_directories(tables);
    zr::write_sample_tables(tables.string());

    const Seed seeds[] = {
        {"colour", page(zr::PageKind::Colour, 40, 6, 1), "ISO_A1", 600, 600, true},
        {"grey-custom", page(zr::PageKind::Grey, 33, 5, 1), "CUSTOM", 300, 300, true},
        {"bilevel", page(zr::PageKind::Bilevel, 9, 5, 2), "ANSI_D", 2400, 1200, false},
        {"white", page(zr::PageKind::Grey, 8, 0, 1), "", 600, 600, false},
    };
    int written = 0;
    for (Seed seed : seeds) {
        if (std::string(seed.name) == "white") seed.job.rows.assign(4, {});
        ZYPRG_ResetJob();
        zr::set_writer_page_kind(seed.job.kind);
        ZYPRG_SetPaperName(seed.paper);
        ZYPRG_State& s = ZYPRG_GetState();
        s.job_resolution_x = s.job_resolution_y = seed.resolutionX;
        s.raster_resolution_x = seed.resolutionX, s.raster_resolution_y = seed.resolutionY;
        s.top_margin = 30, s.bottom_margin = 230, s.left_margin = 42, s.right_margin = 58;
        s.orientation = written % 2 ? ZYPRG_LONGEDGE : ZYPRG_SHORTEDGE;
        if (seed.tables) ZYPRG_SetTablePaths((tables.string() + "/").c_str());
        else ZYPRG_ClearTablePaths();
        const std::string path = (dir / seed.name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || zr::write_page_job(f, seed.job, 210, 297) != 0 || ZYPRG_WriteFailed() || std::fclose(f) != 0) {
            std::fprintf(stderr, "make_cmdstream_seeds: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::filesystem::remove_all(tables);
    std::printf("%d seeds in %s\n", written, dir.c_str());
    return 0;
}
