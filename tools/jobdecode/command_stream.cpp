// Command-stream decoder: the job header, the page set-up, the rows and the end.
#include "command_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string_view>

#include "packbits.h"

namespace zr {
namespace {

constexpr uint8_t ESC = 0x1B;
constexpr size_t kMostTables = 6;
constexpr const char* kTableNames[kMostTables] = {"ingamma", "csc2", "outgamma", "resoparam", "ed", "index"};

// Image configurations of the three page kinds, after ESC "*v6W" or ESC "*v10W".
const uint8_t kColourConfig[] = {0x02, 0x03, 0x00, 0x08, 0x08, 0x08};
const uint8_t kGreyConfig[] = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};
const uint8_t kBilevelConfig[] = {0x05, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

class Failure {
public:
    Failure(size_t offset, std::string reason) : offset_(offset), reason_(std::move(reason)) {}
    std::string what() const { return "at offset " + std::to_string(offset_) + ": " + reason_; }

private:
    size_t offset_;
    std::string reason_;
};

std::string printable(std::string_view s) {
    std::ostringstream o;
    for (unsigned char c : s) {
        if (c == ESC) o << "ESC ";
        else if (c == '\n') o << "\\n";
        else if (c >= 0x20 && c < 0x7F) o << c;
        else o << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned(c) << std::dec;
    }
    return o.str();
}

// Reads the stream front to back; every reader throws a Failure at the first
// byte that is not what the driver writes there.
class Parser {
public:
    Parser(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    void decode(DecodedCommandStream& out);

private:
    [[noreturn]] void fail(const std::string& reason) const { throw Failure(pos_, reason); }
    [[noreturn]] void fail_at(size_t at, const std::string& reason) const { throw Failure(at, reason); }

    bool starts_with(std::string_view s) const {
        return s.size() <= n_ - pos_ && std::memcmp(p_ + pos_, s.data(), s.size()) == 0;
    }
    bool take(std::string_view s) {
        if (!starts_with(s)) return false;
        pos_ += s.size();
        return true;
    }
    void expect(std::string_view s, const char* what) {
        if (!take(s)) fail(std::string("expected ") + what + " (" + printable(s) + ")");
    }
    void expect_byte(char c, const char* what) {
        if (pos_ >= n_ || p_[pos_] != uint8_t(c)) fail("expected '" + printable(std::string(1, c)) + "' ending " + what);
        ++pos_;
    }
    // A decimal number as the driver prints it: an optional minus sign, then
    // digits without leading zeros.
    int64_t number(int64_t lowest, int64_t highest, const char* what) {
        const size_t start = pos_;
        bool negative = pos_ < n_ && p_[pos_] == '-';
        if (negative) ++pos_;
        const size_t digits = pos_;
        int64_t v = 0;
        while (pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '9') {
            if (v > (std::numeric_limits<int64_t>::max() - 9) / 10) fail_at(start, std::string(what) + " out of range");
            v = v * 10 + (p_[pos_] - '0');
            ++pos_;
        }
        if (pos_ == digits) fail_at(start, std::string("expected a number for ") + what);
        if (pos_ - digits > 1 && p_[digits] == '0') fail_at(start, std::string(what) + " has a leading zero");
        if (negative && v == 0) fail_at(start, std::string(what) + " is minus zero");
        if (negative) v = -v;
        if (v < lowest || v > highest) fail_at(start, std::string(what) + " out of range");
        return v;
    }
    // `count` bytes of data following a command.
    size_t data(int64_t count, const char* what) {
        if (uint64_t(count) > n_ - pos_) fail(std::string(what) + " runs past the end of the stream");
        size_t at = pos_;
        pos_ += size_t(count);
        return at;
    }

    void pjl_header(DecodedCommandStream& out);
    std::string pjl_setting(DecodedCommandStream& out, const char* name);
    void pjl_number(DecodedCommandStream& out, const char* name, int64_t lowest, int64_t highest);
    void tables(DecodedCommandStream& out);
    void page_set_up(DecodedPage& page);
    void rows(DecodedPage& page);

    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
    std::string reason_;
};

constexpr int64_t kInt16Min = std::numeric_limits<int16_t>::min(), kInt16Max = std::numeric_limits<int16_t>::max();
constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min(), kInt32Max = std::numeric_limits<int32_t>::max();

std::string Parser::pjl_setting(DecodedCommandStream& out, const char* name) {
    expect(std::string("@PJL SET ") + name + "=", "a PJL setting");
    const size_t start = pos_;
    const void* nl = std::memchr(p_ + pos_, '\n', n_ - pos_);
    if (!nl) fail("PJL line without its line end");
    const size_t end = size_t(static_cast<const uint8_t*>(nl) - p_);
    std::string value(reinterpret_cast<const char*>(p_ + start), end - start);
    for (size_t i = 0; i < value.size(); ++i) {
        if (uint8_t(value[i]) < 0x20 || uint8_t(value[i]) == 0x7F) fail_at(start + i, "control byte in a PJL value");
    }
    pos_ = end + 1;
    out.pjl.push_back({name, value});
    return value;
}

void Parser::pjl_number(DecodedCommandStream& out, const char* name, int64_t lowest, int64_t highest) {
    expect(std::string("@PJL SET ") + name + "=", "a PJL setting");
    const size_t start = pos_;
    number(lowest, highest, name);
    std::string value(reinterpret_cast<const char*>(p_ + start), pos_ - start);
    expect_byte('\n', "a PJL line");
    out.pjl.push_back({name, value});
}

void Parser::pjl_header(DecodedCommandStream& out) {
    expect("\x1B%-12345X", "the job's opening escape");
    expect("@PJL\n", "the PJL header");
    expect("@PJL RESET\n", "the PJL reset line");
    pjl_number(out, "HRESOLUTION", 1, kInt32Max);
    pjl_number(out, "VRESOLUTION", 1, kInt32Max);
    const size_t paperAt = pos_;
    const std::string paper = pjl_setting(out, "PAPER");
    if (paper.size() > 31) fail_at(paperAt, "PJL paper name longer than 31 characters");
    if (paper == "CUSTOM") {
        // Tenths of the media unit, from whole units.
        pjl_number(out, "PAPERLENGTH", 10LL * kInt32Min, 10LL * kInt32Max);
        pjl_number(out, "PAPERWIDTH", 10LL * kInt32Min, 10LL * kInt32Max);
    } else {
        const size_t at = pos_;
        const std::string orient = pjl_setting(out, "PAPERORIENT");
        if (orient != "SHORTEDGE" && orient != "LONGEDGE")
            fail_at(at, "paper orientation is neither SHORTEDGE nor LONGEDGE");
    }
    for (const char* margin : {"TOPMARGIN", "BOTTOMMARGIN", "LEFTMARGIN", "RIGHTMARGIN"})
        pjl_number(out, margin, kInt16Min, kInt16Max);
    expect("\x1B%0A", "the end of the PJL header");
    expect("\x1B" "E", "the printer reset");
}

void Parser::tables(DecodedCommandStream& out) {
    while (starts_with("\x1B$b")) {
        if (out.tables.size() == kMostTables) fail("more than six embedded tables");
        pos_ += 3;
        const int64_t size = number(1, std::numeric_limits<int64_t>::max(), "table size");
        expect_byte('W', "a table command");
        out.tables.push_back({data(size, "table"), size_t(size)});
    }
    expect("\x1B&a1N", "the end of the job header");
}

void Parser::page_set_up(DecodedPage& page) {
    const size_t configAt = pos_;
    expect("\x1B*v", "the image configuration");
    const int64_t length = number(0, kInt32Max, "image configuration length");
    expect_byte('W', "the image configuration");
    const size_t at = data(length, "image configuration");
    page.imageConfig.assign(p_ + at, p_ + at + length);
    auto is = [&](const uint8_t* config, size_t n) {
        return page.imageConfig.size() == n && std::equal(config, config + n, page.imageConfig.begin());
    };
    if (is(kColourConfig, sizeof kColourConfig)) page.kind = PageKind::Colour, page.planeCount = 3;
    else if (is(kGreyConfig, sizeof kGreyConfig)) page.kind = PageKind::Grey, page.planeCount = 1;
    else if (is(kBilevelConfig, sizeof kBilevelConfig)) page.kind = PageKind::Bilevel, page.planeCount = 1;
    else fail_at(configAt, "image configuration of none of the three page kinds");

    if (take("\x1B*t")) {
        page.resolutionX = page.resolutionY = int32_t(number(1, kInt32Max, "resolution"));
        expect_byte('R', "the resolution command");
        page.oneResolutionCommand = true;
    } else {
        expect("\x1B$r", "a resolution command");
        page.resolutionX = int32_t(number(1, kInt32Max, "horizontal resolution"));
        expect_byte('X', "the horizontal resolution");
        expect("\x1B$r", "the vertical resolution");
        page.resolutionY = int32_t(number(1, kInt32Max, "vertical resolution"));
        expect_byte('Y', "the vertical resolution");
        if (page.resolutionX == page.resolutionY) fail("equal resolutions sent as two commands");
    }
    expect("\x1B*p", "the position command");
    page.positionX = int32_t(number(kInt32Min, kInt32Max, "x position"));
    expect_byte('x', "the x position");
    page.positionY = int32_t(number(kInt32Min, kInt32Max, "y position"));
    expect_byte('Y', "the position command");
    expect("\x1B*r1A", "the raster start");
    expect("\x1B*b", "the compression command");
    const size_t methodAt = pos_;
    page.compression = int32_t(number(kInt32Min, kInt32Max, "compression method"));
    expect_byte('M', "the compression command");
    if (page.compression != 2) fail_at(methodAt, "compression method other than 2 (PackBits)");
}

void Parser::rows(DecodedPage& page) {
    bool widthKnown = false;
    uint32_t planesOfRow = 0;
    DataRow row;
    while (!starts_with("\x1B*rC")) {
        const size_t commandAt = pos_;
        expect("\x1B*b", "a row command or the raster end");
        const int64_t count = number(0, kInt32Max, "row command count");
        if (pos_ >= n_) fail("row command without its letter");
        const uint8_t letter = p_[pos_++];
        if (letter == 'Y') {
            if (planesOfRow) fail_at(commandAt, "skip command inside a row");
            if (count < 1) fail_at(commandAt, "skip command of no rows");
            page.height += uint64_t(count);
            page.whiteRows += uint64_t(count);
            ++page.skipCommands;
            continue;
        }
        if (letter != 'V' && letter != 'W') fail_at(commandAt, "unknown row command");
        if (letter == 'V' && planesOfRow + 1 >= page.planeCount)
            fail_at(commandAt,
                    page.planeCount == 1 ? "plane command on a page of one plane" : "too many planes in a row");
        if (letter == 'W' && planesOfRow + 1 != page.planeCount) fail_at(commandAt, "row ends before its last plane");
        PlaneData& pd = row.planes[planesOfRow];
        pd.length = size_t(count);
        pd.offset = data(count, "plane data");
        size_t planeLength = 0;
        if (!ZYPRG_UnpackedLength(p_ + pd.offset, pd.length, planeLength, reason_))
            fail_at(pd.offset, "plane data: " + reason_);
        if (!widthKnown) {
            page.planeBytes = planeLength;
            widthKnown = true;
        } else if (planeLength != page.planeBytes) {
            fail_at(commandAt, "plane of " + std::to_string(planeLength) + " bytes on a page of " +
                                   std::to_string(page.planeBytes) + "-byte planes");
        }
        if (++planesOfRow == page.planeCount) {
            row.y = page.height++;
            page.rows.push_back(row);
            planesOfRow = 0;
        }
    }
    if (planesOfRow) fail("raster end inside a row");
    pos_ += 4;
}

void Parser::decode(DecodedCommandStream& out) {
    pjl_header(out);
    tables(out);
    page_set_up(out.page);
    if (out.page.kind == PageKind::Bilevel) {
        if (!out.tables.empty()) fail_at(out.tables.front().offset, "tables embedded for a 1-bit page");
        // A 1-bit page's header announces the page's own resolution.
        if (out.pjl_value("HRESOLUTION") != std::to_string(out.page.resolutionX) ||
            out.pjl_value("VRESOLUTION") != std::to_string(out.page.resolutionY))
            fail("PJL resolution of a 1-bit page differs from the page's");
    }
    rows(out.page);
    expect("\x1B$E", "the page end");
    expect("\x1B%-12345X", "the job end");
    if (pos_ != n_) fail("bytes after the job end");
}

}  // namespace

namespace {

// Everything but the stream's bytes.
bool parse_command_stream(const uint8_t* data, size_t size, DecodedCommandStream& out, std::string& error) {
    out = DecodedCommandStream{};
    error.clear();
    try {
        Parser(data, size).decode(out);
    } catch (const Failure& f) {
        error = f.what();
        out = DecodedCommandStream{};
        return false;
    }
    return true;
}

}  // namespace

bool decode_command_stream(const uint8_t* data, size_t size, DecodedCommandStream& out, std::string& error) {
    if (!parse_command_stream(data, size, out, error)) return false;
    out.bytes.assign(data, data + size);
    return true;
}

bool decode_command_stream(const std::vector<uint8_t>& bytes, DecodedCommandStream& out, std::string& error) {
    return decode_command_stream(bytes.data(), bytes.size(), out, error);
}

bool decode_command_stream(std::vector<uint8_t>&& bytes, DecodedCommandStream& out, std::string& error) {
    std::vector<uint8_t> kept = std::move(bytes);
    if (!parse_command_stream(kept.data(), kept.size(), out, error)) return false;
    out.bytes = std::move(kept);
    return true;
}

std::string DecodedCommandStream::pjl_value(const std::string& name) const {
    for (const PjlSetting& s : pjl)
        if (s.name == name) return s.value;
    return {};
}

std::string DecodedCommandStream::table_name(size_t index) const {
    if (tables.size() == kMostTables && index < kMostTables) return kTableNames[index];
    return {};
}

void DecodedCommandStream::read_row(size_t index, std::vector<uint8_t>& out) const {
    out.clear();
    std::string ignored;
    for (uint32_t k = 0; k < page.planeCount; ++k) {
        const PlaneData& d = page.rows.at(index).planes[k];
        ZYPRG_UnpackBits(bytes.data() + d.offset, d.length, out, ignored);
    }
}

void DecodedCommandStream::for_each_row(const std::function<void(uint64_t, const uint8_t*)>& visit) const {
    const std::vector<uint8_t> white(size_t(page.planeBytes) * page.planeCount, white_byte());
    std::vector<uint8_t> row;
    size_t next = 0;
    for (uint64_t y = 0; y < page.height; ++y) {
        if (next < page.rows.size() && page.rows[next].y == y) {
            read_row(next++, row);
            visit(y, row.data());
        } else {
            visit(y, white.data());
        }
    }
}

std::vector<uint8_t> DecodedCommandStream::plane(uint32_t k) const {
    std::vector<uint8_t> out;
    out.reserve(size_t(page.planeBytes * page.height));
    const size_t w = size_t(page.planeBytes);
    for_each_row([&](uint64_t, const uint8_t* planes) { out.insert(out.end(), planes + k * w, planes + (k + 1) * w); });
    return out;
}

void print_command_stream(const DecodedCommandStream& s, std::ostream& out) {
    for (const PjlSetting& p : s.pjl) out << "pjl " << p.name << ": " << p.value << '\n';
    out << "embedded tables: " << s.tables.size() << '\n';
    for (size_t i = 0; i < s.tables.size(); ++i) {
        const std::string name = s.table_name(i);
        out << "table " << i + 1 << (name.empty() ? "" : " (" + name + ")") << ": " << s.tables[i].size << " bytes\n";
    }
    const DecodedPage& p = s.page;
    static const char* const kinds[] = {"colour (three 8-bit planes)", "grey (one 8-bit plane)",
                                        "1-bit (one 1-bit plane)"};
    out << "page: " << kinds[int(p.kind)] << '\n';
    out << "image configuration:";
    for (uint8_t b : p.imageConfig) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        out << ' ' << hex;
    }
    out << '\n';
    out << "resolution: " << p.resolutionX << " x " << p.resolutionY << " dpi ("
        << (p.oneResolutionCommand ? "one command" : "two commands") << ")\n";
    out << "position: " << p.positionX << ", " << p.positionY << '\n';
    out << "compression: " << p.compression << '\n';
    const uint64_t pixels = p.kind == PageKind::Bilevel ? p.planeBytes * 8 : p.planeBytes;
    out << "size: " << pixels << " x " << p.height << " pixels (" << p.planeBytes << " bytes a plane row)\n";
    out << "rows: " << p.rows.size() << " with data, " << p.whiteRows << " white in " << p.skipCommands
        << " skip commands\n";
}

}  // namespace zr
