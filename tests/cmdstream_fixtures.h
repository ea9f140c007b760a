// Shared fixtures of the command writer and decoder tests: a stream in
// memory, and whole jobs written for a page the way the device drives the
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
#include "page_job_writer.h"
#include "zyprg.h"

namespace cmdtest {

using jobtest::Bytes;
using jobtest::hex;
using jobtest::operator+;

// ESC followed by the characters of `s`.
inline std::string esc(std::string_view s) { return std::string("\x1B").append(s); }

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

using TestPage = zr::PageJob;

// A job of `page` with plain settings (no tables, 600 dpi, paper "ISO_A1").
inline Bytes plain_job(const TestPage& page) {
    ZYPRG_ResetJob();
    zr::set_writer_page_kind(page.kind);
    EXPECT_TRUE(ZYPRG_SetPaperName("ISO_A1"));
    ZYPRG_ClearTablePaths();
    ZYPRG_State& s = ZYPRG_GetState();
    s.job_resolution_x = s.job_resolution_y = 600;
    s.raster_resolution_x = s.raster_resolution_y = 600;
    MemoryStream m;
    EXPECT_EQ(zr::write_page_job(m.file(), page), 0);
    EXPECT_FALSE(ZYPRG_WriteFailed());
    return m.bytes();
}

}  // namespace cmdtest
