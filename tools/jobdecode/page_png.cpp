// PNG preview of a decoded page, written row by row with the PNG row writer.
#include "page_png.h"

#include "png_row_writer.h"
#include "processor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <vector>

namespace zr {
namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr uint64_t kLargestPngSide = 0x7FFFFFFF;

// The paper names of the job header with the paper's short and long side in
// millimetres. Paper from the loaded roll has no name, so no size.
struct PaperSize {
    const char* name;
    double shortSide, longSide;
};
const PaperSize kPaperSizes[] = {
    {"ISO_A0", 841, 1189},          {"ISO_A1", 594, 841},           {"INCH_17X24", 431.8, 609.6},
    {"ISO_A2", 420, 594},           {"ISO_A3_PLUS", 329, 483},      {"ISO_A3", 297, 420},
    {"ISO_A4", 210, 297},           {"ISO_B0", 1000, 1414},         {"ISO_B1", 707, 1000},
    {"ISO_B2", 500, 707},           {"ISO_B3", 353, 500},           {"ISO_B4", 250, 353},
    {"JIS_B0", 1030, 1456},         {"JIS_B1", 728, 1030},          {"JIS_B2", 515, 728},
    {"JIS_B3", 364, 515},           {"JIS_B4", 257, 364},           {"ANSI_E", 863.6, 1117.6},
    {"ANSI_F", 711.2, 1016},        {"ANSI_D", 558.8, 863.6},       {"ANSI_C", 431.8, 558.8},
    {"SUPER_B", 330.2, 482.6},      {"LEDGER", 279.4, 431.8},       {"LETTER", 215.9, 279.4},
    {"LEGAL", 215.9, 355.6},        {"ARCH_E1", 762, 1066.8},       {"ARCH_E2", 660.4, 965.2},
    {"ARCH_E3", 685.8, 990.6},      {"ARCH_E", 914.4, 1219.2},      {"ARCH_D", 609.6, 914.4},
    {"ARCH_C", 457.2, 609.6},       {"ARCH_B", 304.8, 457.2},       {"ARCH_A", 228.6, 304.8},
    {"DIN_C0", 917, 1297},          {"DIN_C1", 648, 917},           {"DIN_C2", 458, 648},
    {"DIN_C3", 324, 458},           {"DIN_C4", 229, 324},           {"INCH_20X24", 508, 609.6},
    {"INCH_18X22", 457.2, 558.8},   {"INCH_14X17", 355.6, 431.8},   {"INCH_10X12", 254, 304.8},
    {"INCH_10X15", 254, 381},       {"PHOTO_8X10", 203.2, 254},     {"MM_300X900", 300, 900},
    {"POSTER_20X30", 508, 762},     {"POSTER_30X40", 762, 1016},    {"INCH_42X60", 1066.8, 1524},
    {"INCH_44X62", 1117.6, 1574.8}, {"INCH_16x20", 406.4, 508},     {"A3_PLUSPLUS", 330.2, 558.8},
    {"INCH_12X16", 304.8, 406.4},
};

bool header_number(const DecodedCommandStream& s, const char* name, double& out) {
    const std::string v = s.pjl_value(name);
    if (v.empty()) return false;
    char* end = nullptr;
    out = std::strtod(v.c_str(), &end);
    return *end == '\0';
}

// Preview pixel `i` covers page pixels [i * scale, (i + 1) * scale), counted
// without a rounding drift; the last one ends at the page's edge.
std::vector<uint64_t> cover_starts(uint64_t previewPixels, uint64_t pagePixels, double scale) {
    std::vector<uint64_t> start(size_t(previewPixels) + 1);
    for (uint64_t i = 0; i < previewPixels; ++i)
        start[size_t(i)] = std::min(pagePixels, uint64_t(std::floor(double(i) * scale + 1e-9)));
    start[size_t(previewPixels)] = pagePixels;
    return start;
}

uint64_t preview_extent(uint64_t pagePixels, double scale) {
    return std::max<uint64_t>(1, uint64_t(std::ceil(double(pagePixels) / scale - 1e-9)));
}

// Buffers of the rows.
struct RowBuffers {
    std::vector<uint8_t> planes;    // a data row's planes
    std::vector<uint8_t> line;      // one image row
    std::vector<uint64_t> columns;  // first page column of each preview column
    std::vector<uint64_t> rows;     // first page row of each preview row
    std::vector<uint32_t> previewColumn;  // preview column of each page column
};

// The page as it is, one preview pixel a page pixel; a 1-bit page stays 1-bit.
bool write_whole(PngRowWriter& png, const DecodedCommandStream& s, const PagePngFormat& f, RowBuffers& b,
                 std::string& error) {
    const DecodedPage& p = s.page;
    const size_t w = size_t(p.planeBytes);
    size_t next = 0;
    for (uint64_t y = 0; y < f.height; ++y) {
        const bool data = next < p.rows.size() && p.rows[next].y == y;
        if (!data) {
            std::fill(b.line.begin(), b.line.end(), 0xFF);
        } else {
            s.read_row(next++, b.planes);
            if (p.kind == PageKind::Colour) {
                for (size_t x = 0; x < w; ++x) {
                    b.line[3 * x] = b.planes[x];
                    b.line[3 * x + 1] = b.planes[w + x];
                    b.line[3 * x + 2] = b.planes[2 * w + x];
                }
            } else if (p.kind == PageKind::Bilevel) {
                // A set bit is ink; a PNG grey bit of 0 is black.
                for (size_t x = 0; x < w; ++x) b.line[x] = uint8_t(~b.planes[x]);
            } else {
                std::memcpy(b.line.data(), b.planes.data(), w);
            }
        }
        if (!png.write_row(b.line.data(), error)) return false;
    }
    return true;
}

// The page at a lower resolution: each preview pixel the average of the page
// pixels it covers. What is summed is each sample's distance from white
// paper, so white rows and white bytes of a 1-bit page cost nothing.
class ScaledRows {
public:
    ScaledRows(const DecodedCommandStream& s, const PagePngFormat& f, const RowBuffers& b)
        : m_s(s), m_f(f), m_b(b), m_channels(f.grey ? 1 : 3) {}
    size_t line_bytes() const { return size_t(m_f.width) * m_channels; }

    // Preview row `y` into `line`, with the caller's buffers for a row's
    // planes and the sums.
    void make(uint64_t y, uint8_t* line, std::vector<uint8_t>& planes, std::vector<uint64_t>& sums) const {
        const DecodedPage& p = m_s.page;
        const RowBuffers& b = m_b;
        const unsigned channels = m_channels;
        const size_t w = size_t(p.planeBytes);
        const uint64_t dataWidth = std::min<uint64_t>(m_f.pageWidth, p.kind == PageKind::Bilevel ? w * 8 : w);
        sums.assign(line_bytes(), 0);
        // The first data row at or below the preview row's first page row.
        size_t next = size_t(std::lower_bound(p.rows.begin(), p.rows.end(), b.rows[y],
                                              [](const DataRow& r, uint64_t row) { return r.y < row; }) -
                             p.rows.begin());
        for (; next < p.rows.size() && p.rows[next].y < b.rows[y + 1]; ++next) {
            m_s.read_row(next, planes);
            const uint8_t* row = planes.data();
            if (p.kind == PageKind::Bilevel) {
                for (size_t i = 0; i < w; ++i) {
                    if (!row[i]) continue;
                    for (unsigned bit = 0; bit < 8; ++bit) {
                        const uint64_t column = uint64_t(i) * 8 + bit;
                        if (column < dataWidth && (row[i] & (0x80 >> bit))) sums[b.previewColumn[column]] += 255;
                    }
                }
            } else {
                for (uint64_t column = 0; column < dataWidth; ++column) {
                    const size_t at = size_t(channels) * b.previewColumn[column];
                    for (unsigned c = 0; c < channels; ++c) sums[at + c] += 255u - row[c * w + column];
                }
            }
        }
        const uint64_t rowCount = b.rows[y + 1] - b.rows[y];
        for (uint64_t x = 0; x < m_f.width; ++x) {
            const uint64_t count = rowCount * (b.columns[x + 1] - b.columns[x]);
            for (unsigned c = 0; c < channels; ++c) {
                const uint64_t deficit = sums[channels * x + c];
                line[channels * x + c] = uint8_t((255 * count - deficit + count / 2) / count);
            }
        }
    }

private:
    const DecodedCommandStream& m_s;
    const PagePngFormat& m_f;
    const RowBuffers& m_b;
    const unsigned m_channels;
};

// Batches of preview rows go to the PNG writer in order. With one thread the
// writer makes each batch itself first; with more, the others make the batch
// after the one being written between them, a row in turn each, on threads
// started once for the preview.
bool write_scaled(PngRowWriter& png, const DecodedCommandStream& s, const PagePngFormat& f, RowBuffers& b,
                  unsigned threads, std::string& error) {
    const ScaledRows rows(s, f, b);
    const size_t lineBytes = rows.line_bytes();
    unsigned workers = threads;
    if (workers == 0) workers = unsigned(machine_processors());
    workers = std::clamp(workers, 1u, 64u);
    const uint64_t batch = std::min<uint64_t>(f.height, uint64_t(workers) * 8);
    const uint64_t batches = (f.height + batch - 1) / batch;
    std::vector<uint8_t> lines[2] = {std::vector<uint8_t>(size_t(batch) * lineBytes),
                                     std::vector<uint8_t>(size_t(batch) * lineBytes)};
    // Rows first + k, first + k + every, ... of the batch that starts at `first`.
    const auto make_rows = [&](uint64_t first, unsigned k, unsigned every, uint8_t* out) {
        std::vector<uint8_t> planes;
        planes.reserve(size_t(s.page.planeBytes) * s.page.planeCount);
        std::vector<uint64_t> sums;
        for (uint64_t y = first + k; y < std::min(f.height, first + batch); y += every)
            rows.make(y, out + size_t(y - first) * lineBytes, planes, sums);
    };
    const auto write_rows = [&](uint64_t first, const uint8_t* in) {
        for (uint64_t y = first; y < std::min(f.height, first + batch); ++y)
            if (!png.write_row(in + size_t(y - first) * lineBytes, error)) return false;
        return true;
    };

    // The makers: batch n is made into lines[n % 2] once the writer is done
    // with batch n - 2; made[n % 2] counts the makers done with batch n.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t written = 0;  // batches written
        unsigned made[2] = {0, 0};
        unsigned makers = 0;   // set once they have all started
        bool stop = false;
        std::exception_ptr failure;
    } shared;
    const auto make = [&](unsigned k) {
        for (uint64_t n = 0; n < batches; ++n) {
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                shared.changed.wait(lock, [&] { return shared.stop || (shared.makers > 0 && n < shared.written + 2); });
                if (shared.stop) return;
            }
            try {
                make_rows(n * batch, k, shared.makers, lines[n % 2].data());
            } catch (...) {
                std::lock_guard<std::mutex> lock(shared.mutex);
                if (!shared.failure) shared.failure = std::current_exception();
                shared.stop = true;
                shared.changed.notify_all();
                return;
            }
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (++shared.made[n % 2] == shared.makers) shared.changed.notify_all();
        }
    };
    std::vector<std::thread> makers;
    makers.reserve(workers);
    for (unsigned k = 0; k + 1 < workers && k < batch; ++k) {
        try {
            makers.emplace_back(make, k);
        } catch (const std::system_error&) {
            break;  // those that started make the rows
        }
    }
    const auto stop_makers = [&] {
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.stop = true;
        }
        shared.changed.notify_all();
        for (std::thread& t : makers) t.join();
    };
    if (makers.empty()) {
        for (uint64_t n = 0; n < batches; ++n) {
            make_rows(n * batch, 0, 1, lines[0].data());
            if (!write_rows(n * batch, lines[0].data())) return false;
        }
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.makers = unsigned(makers.size());
    }
    shared.changed.notify_all();
    bool ok = true;
    try {
        for (uint64_t n = 0; n < batches && ok; ++n) {
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                shared.changed.wait(lock, [&] { return shared.failure || shared.made[n % 2] == shared.makers; });
                if (shared.failure) break;
            }
            ok = write_rows(n * batch, lines[n % 2].data());
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.made[n % 2] = 0;
            shared.written = n + 1;
            shared.changed.notify_all();
        }
    } catch (...) {
        stop_makers();
        throw;
    }
    stop_makers();
    if (shared.failure) std::rethrow_exception(shared.failure);
    return ok;
}

}  // namespace

bool page_width_from_header(const DecodedCommandStream& s, uint64_t& pixels, std::string& error) {
    const std::string paper = s.pjl_value("PAPER");
    double paperWidth = 0;
    if (paper == "CUSTOM") {
        if (!header_number(s, "PAPERWIDTH", paperWidth)) {
            error = "the job's custom paper has no width";
            return false;
        }
        paperWidth /= 10;
    } else {
        const PaperSize* size = nullptr;
        for (const PaperSize& p : kPaperSizes)
            if (paper == p.name) size = &p;
        if (!size) {
            error = paper.empty() ? "the job takes the paper of the loaded roll, whose width it does not give"
                                  : "the job's paper " + paper + " has no size known here";
            return false;
        }
        paperWidth = s.pjl_value("PAPERORIENT") == "LONGEDGE" ? size->longSide : size->shortSide;
    }
    double left = 0, right = 0;
    header_number(s, "LEFTMARGIN", left);
    header_number(s, "RIGHTMARGIN", right);
    const double width = (paperWidth - (left + right) / 10) * s.page.resolutionX / kMillimetresPerInch;
    if (!(width >= 1) || width > double(kLargestPngSide) * 8) {
        error = "the job's paper and margins leave no printable width";
        return false;
    }
    pixels = uint64_t(std::llround(width));
    return true;
}

bool page_png_format(const DecodedCommandStream& s, const PagePngOptions& options, PagePngFormat& f,
                     std::string& error) {
    const DecodedPage& p = s.page;
    f = PagePngFormat{};
    if (p.resolutionX <= 0 || p.resolutionY <= 0) {
        error = "the page has no resolution";
        return false;
    }
    if (p.height == 0) {
        error = "the page has no rows";
        return false;
    }
    if (p.planeBytes > 0) {
        f.pageWidth = p.kind == PageKind::Bilevel ? p.planeBytes * 8 : p.planeBytes;
    } else if (options.blankDots > 0 && options.blankDotsDpi > 0) {
        f.pageWidth = uint64_t(std::llround(double(options.blankDots) * p.resolutionX / options.blankDotsDpi));
    } else if (!page_width_from_header(s, f.pageWidth, error)) {
        error = "the page has no row of data and " + error;
        return false;
    }
    f.pageHeight = p.height;
    const double own = std::min(p.resolutionX, p.resolutionY);
    f.dpi = options.dpi > 0 ? std::min(options.dpi, own) : own;
    f.width = preview_extent(f.pageWidth, p.resolutionX / f.dpi);
    f.height = preview_extent(f.pageHeight, p.resolutionY / f.dpi);
    f.grey = p.kind != PageKind::Colour;
    if (f.width > kLargestPngSide || f.height > kLargestPngSide) {
        error = "the page is too large for a PNG image; give a lower resolution";
        return false;
    }
    return true;
}

bool write_page_png(const DecodedCommandStream& s, std::FILE* out, std::string& error, const PagePngOptions& options) {
    PagePngFormat f;
    if (!page_png_format(s, options, f, error)) return false;
    const DecodedPage& p = s.page;
    const unsigned channels = f.grey ? 1 : 3;
    // A whole 1-bit page keeps its bytes; every other row has a byte a sample.
    const bool whole = f.width == f.pageWidth && f.height == f.pageHeight;
    const bool oneBit = whole && p.kind == PageKind::Bilevel;
    RowBuffers buffers;
    try {
        buffers.planes.reserve(size_t(p.planeBytes) * p.planeCount);
        if (whole) {
            buffers.line.assign(oneBit ? size_t((f.width + 7) / 8) : size_t(f.width) * channels, 0xFF);
        } else {
            buffers.columns = cover_starts(f.width, f.pageWidth, p.resolutionX / f.dpi);
            buffers.rows = cover_starts(f.height, f.pageHeight, p.resolutionY / f.dpi);
            buffers.previewColumn.resize(size_t(f.pageWidth));
            for (uint64_t x = 0; x < f.width; ++x)
                for (uint64_t column = buffers.columns[x]; column < buffers.columns[x + 1]; ++column)
                    buffers.previewColumn[size_t(column)] = uint32_t(x);
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory for a preview row; give a lower resolution";
        return false;
    }
    PngRowWriter png;
    const PngFormat format = oneBit ? PngFormat::Bilevel : f.grey ? PngFormat::Grey : PngFormat::Rgb;
    if (!png.start(out, uint32_t(f.width), uint32_t(f.height), format, f.dpi, error)) return false;
    try {
        if (!(whole ? write_whole(png, s, f, buffers, error) : write_scaled(png, s, f, buffers, options.threads, error))) return false;
    } catch (const std::bad_alloc&) {
        error = "not enough memory for the preview's rows; give a lower resolution";
        return false;
    }
    return png.finish(error);
}

bool write_page_png(const DecodedCommandStream& s, const std::string& path, std::string& error,
                    const PagePngOptions& options) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool ok = write_page_png(s, f, error, options);
    if (std::fclose(f) != 0 && ok) {
        error = "cannot write " + path;
        ok = false;
    }
    return ok;
}

}  // namespace zr
