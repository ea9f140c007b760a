// Shared fixtures of the command writer and decoder tests: a stream in
// memory, and a whole job written for a page the way the device drives the
// writer.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_stream.h"
#include "job_fixtures.h"
#include "zyprg.h"

namespace cmdtest {

using jobtest::Bytes;
using jobtest::hex;
using jobtest::operator+;

// ESC followed by the characters of `s`.
inline std::string esc(std::string_view s) { return "\x1B" + std::string(s); }

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A stream whose bytes stay in memory.
class MemoryStream {
public:
    MemoryStream() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryStream() {
        if (file_) std::fclose(file_);
        std::free(data_);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    std::FILE* file() const { return file_; }
    std::string str() {
        std::fflush(file_);
        return std::string(data_, size_);
    }
    Bytes bytes() {
        std::string s = str();
        return Bytes(s.begin(), s.end());
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

// A page to write: each row white (no planes) or its planes, each `planeBytes` long.
struct TestPage {
    zr::PageKind kind = zr::PageKind::Colour;
    uint32_t planeBytes = 0;
    uint32_t repeat = 1;  // 1-bit page: each row is written this many times
    std::vector<std::vector<Bytes>> rows;
};

// Fills the image configuration of the state for a page kind, as the device does.
inline void setPageKind(zr::PageKind kind) {
    ZYPRG_State& s = ZYPRG_GetState();
    s.compression = 2;
    switch (kind) {
    case zr::PageKind::Colour:
        s.colour_space = 2, s.encoding = 3;
        s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = 8;
        break;
    case zr::PageKind::Grey:
        s.colour_space = 2, s.encoding = 1, s.grey_bits = 8;
        break;
    case zr::PageKind::Bilevel:
        s.colour_space = 5, s.encoding = 6, s.grey_bits = 1;
        break;
    }
}

// Writes the rows of `page` between the raster start and the raster end.
inline void writeRows(std::FILE* f, const TestPage& page) {
    for (const std::vector<Bytes>& row : page.rows) {
        if (row.empty()) {
            ZYPRG_SkipRows(f, page.kind == zr::PageKind::Bilevel ? page.repeat : 1);
            continue;
        }
        const uint8_t* planes[3];
        for (size_t k = 0; k < row.size(); ++k) planes[k] = row[k].data();
        ASSERT_TRUE(ZYPRG_SendRow(f, planes, uint32_t(row.size()), page.planeBytes,
                                  page.kind == zr::PageKind::Bilevel ? page.repeat : 1));
    }
    ZYPRG_SendWhiteRows(f);
}

// The whole job of one page with the state already filled, in the device's
// order of calls. Returns the job start's result.
inline int16_t writeJob(std::FILE* f, const TestPage& page, int32_t customWidth = 0, int32_t customLength = 0) {
    const uint8_t flag = page.kind == zr::PageKind::Bilevel ? 1 : 0;
    EXPECT_TRUE(ZYPRG_AllocRowBuffer(page.planeBytes + 10));
    const int16_t rc = ZYPRG_SendJobStart(f, flag, customWidth, customLength);
    if (rc < 0) {
        ZYPRG_FreeRowBuffer();
        return rc;
    }
    ZYPRG_SendPageStart(f);
    ZYPRG_SendPosition(f, 0, 0);
    ZYPRG_SendRasterStart(f);
    writeRows(f, page);
    ZYPRG_SendRasterEnd(f);
    ZYPRG_SendPageEnd(f);
    ZYPRG_SendJobEnd(f);
    ZYPRG_FreeRowBuffer();
    return rc;
}

// A job of `page` with plain settings (no tables, 600 dpi, paper "ISO_A1").
inline Bytes plainJob(const TestPage& page) {
    ZYPRG_ResetJob();
    setPageKind(page.kind);
    EXPECT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    ZYPRG_ClearTablePaths();
    ZYPRG_State& s = ZYPRG_GetState();
    s.job_resolution_x = s.job_resolution_y = 600;
    s.raster_resolution_x = s.raster_resolution_y = 600;
    MemoryStream m;
    EXPECT_EQ(writeJob(m.file(), page), 0);
    EXPECT_FALSE(ZYPRG_WriteFailed());
    return m.bytes();
}

}  // namespace cmdtest
