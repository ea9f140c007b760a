// A page's job written through the printer command writer.
#include "page_job_writer.h"

#include "zyprg.h"

#include <fstream>

namespace zr {

void set_writer_page_kind(PageKind kind) {
    ZYPRG_State& s = ZYPRG_GetState();
    s.compression = 2;
    switch (kind) {
    case PageKind::Colour:
        s.colour_space = 2, s.encoding = 3, s.grey_bits = -1;
        s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = 8;
        break;
    case PageKind::Grey:
        s.colour_space = 2, s.encoding = 1, s.grey_bits = 8;
        s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = -1;
        break;
    case PageKind::Bilevel:
        s.colour_space = 5, s.encoding = 6, s.grey_bits = 1;
        s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = -1;
        break;
    }
}

int write_page_job(std::FILE* f, const PageJob& job, int32_t custom_width, int32_t custom_length) {
    const bool bilevel = job.kind == PageKind::Bilevel;
    if (!ZYPRG_AllocRowBuffer(job.planeBytes + 10)) return -2;
    const int16_t rc = ZYPRG_SendJobStart(f, bilevel ? 1 : 0, custom_width, custom_length);
    if (rc < 0) {
        ZYPRG_FreeRowBuffer();
        return rc;
    }
    ZYPRG_SendPageStart(f);
    ZYPRG_SendPosition(f, 0, 0);
    ZYPRG_SendRasterStart(f);
    const uint32_t each = bilevel ? job.repeat : 1;
    bool refused = false;
    for (const auto& row : job.rows) {
        if (row.empty()) {
            ZYPRG_SkipRows(f, each);
            continue;
        }
        const uint8_t* planes[3] = {};
        for (size_t k = 0; k < row.size() && k < 3; ++k) planes[k] = row[k].data();
        refused |= !ZYPRG_SendRow(f, planes, uint32_t(row.size()), job.planeBytes, each);
    }
    ZYPRG_SendWhiteRows(f);
    ZYPRG_SendRasterEnd(f);
    ZYPRG_SendPageEnd(f);
    ZYPRG_SendJobEnd(f);
    ZYPRG_FreeRowBuffer();
    return refused ? -2 : 0;
}

void write_sample_tables(const std::string& directory) {
    for (uint32_t t = 0; t < ZYPRG_TABLE_COUNT; ++t)
        std::ofstream(directory + "/" + ZYPRG_TableFileNames[t], std::ios::binary)
            << std::string(t == 1 ? 0 : 3 + t, char('a' + t));
}

}  // namespace zr
