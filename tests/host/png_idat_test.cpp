// Large 8-bit images are read past libpng: their rows must be the rows
// libpng gives, for every filter, chunking and batch of rows, and damage must
// be refused as libpng refuses it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "png_idat.h"
#include "png_io.h"
#include "temp_png.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

void put_chunk(Bytes& out, const char* type, const uint8_t* data, size_t n) {
    put32(out, uint32_t(n));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    put32(out, uint32_t(crc32(0, out.data() + start, uInt(n + 4))));
}

// The filters applied to rows as an encoder applies them, from the format's
// definitions (filter_of(y) chooses each row's filter).
Bytes filtered(const std::vector<Bytes>& rows, unsigned bpp, int (*filter_of)(uint32_t)) {
    Bytes out;
    Bytes zero(rows.empty() ? 0 : rows[0].size(), 0);
    for (uint32_t y = 0; y < rows.size(); ++y) {
        const Bytes& row = rows[y];
        const Bytes& up = y ? rows[y - 1] : zero;
        const int f = filter_of(y);
        out.push_back(uint8_t(f));
        for (size_t i = 0; i < row.size(); ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            int predicted = 0;
            if (f == 1) predicted = a;
            if (f == 2) predicted = b;
            if (f == 3) predicted = (a + b) / 2;
            if (f == 4) {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out.push_back(uint8_t(row[i] - predicted));
        }
    }
    return out;
}

struct PngParts {
    uint32_t width = 0, height = 0;
    int type = 2;
    Bytes raw;                 // the filtered rows, each with its filter byte
    size_t chunk_bytes = 0;    // the stream cut into IDAT chunks of this size (0: one chunk)
    bool empty_chunks = false; // an empty IDAT chunk before each
    Bytes stream;              // the zlib stream, when not made from raw
};

Bytes zlib_stream(const Bytes& raw, int level = 9) {
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, raw.data(), uLong(raw.size()), level);
    packed.resize(size);
    return packed;
}

Bytes png_file(const PngParts& p) {
    Bytes f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, p.width);
    put32(ihdr, p.height);
    ihdr.insert(ihdr.end(), {8, uint8_t(p.type), 0, 0, 0});
    put_chunk(f, "IHDR", ihdr.data(), ihdr.size());
    if (p.type == 3) {
        Bytes plte;
        for (int i = 0; i < 256; ++i) plte.insert(plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
        put_chunk(f, "PLTE", plte.data(), plte.size());
    }
    const Bytes stream = p.stream.empty() ? zlib_stream(p.raw) : p.stream;
    const size_t piece = p.chunk_bytes ? p.chunk_bytes : stream.size();
    for (size_t at = 0; at < stream.size(); at += piece) {
        if (p.empty_chunks) put_chunk(f, "IDAT", nullptr, 0);
        put_chunk(f, "IDAT", stream.data() + at, std::min(piece, stream.size() - at));
    }
    put_chunk(f, "IEND", nullptr, 0);
    return f;
}

// Rows whose bytes repeat from far above, so that the inflater reaches back
// across batches, with a little noise so that every filter has work.
std::vector<Bytes> test_rows(uint32_t width, uint32_t height, unsigned bpp) {
    std::vector<Bytes> rows(height, Bytes(size_t(width) * bpp));
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rows[y].size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            rows[y][i] = y >= 5 && (seed >> 16) % 4 ? rows[y - 5][i] : uint8_t(seed >> 24);
        }
    return rows;
}

size_t first_idat(const Bytes& file) {
    size_t at = 8;
    while (std::memcmp(file.data() + at + 4, "IDAT", 4) != 0)
        at += 12 + (size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3]);
    return at;
}

// What the reader gives: every row, or the message of the first it cannot.
struct Read {
    std::vector<Bytes> rows;
    std::string error;
};

Read read_idat(const Bytes& file, uint32_t height, size_t row_bytes, unsigned bpp, size_t batch_bytes) {
    // The file from its first IDAT chunk on, as the reader is given it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb"),
                                                            std::fclose);
    std::fseek(source.get(), long(first_idat(file)), SEEK_SET);
    IdatRows reader(IdatRows::read_file, source.get(), height, row_bytes, bpp, batch_bytes);
    Read r;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = reader.next();
        if (!row) {
            r.error = reader.message();
            break;
        }
        r.rows.emplace_back(row, row + row_bytes);
    }
    return r;
}

// libpng's reading of the same file, whole.
Read read_libpng(const Bytes& file) {
    DecodedPng image;
    Read r;
    if (!decode_png(file.data(), file.size(), PngLimits(), image, r.error)) return r;
    for (uint32_t y = 0; y < image.height; ++y)
        r.rows.emplace_back(image.pixels.begin() + long(image.stride * y), image.pixels.begin() + long(image.stride * (y + 1)));
    return r;
}

int filter_none(uint32_t) { return 0; }
int filter_sub(uint32_t) { return 1; }
int filter_up(uint32_t) { return 2; }
int filter_average(uint32_t) { return 3; }
int filter_paeth(uint32_t) { return 4; }
int filter_mixed(uint32_t y) { return int((y * 7 + 3) % 5); }

TEST(IdatRows, GivesTheImagesRowsForEveryFilterLayoutAndChunking) {
    struct Layout {
        int type;
        unsigned bpp;
    };
    struct Filter {
        const char* name;
        int (*of)(uint32_t);
    };
    const Layout layouts[] = {{0, 1}, {2, 3}, {3, 1}, {6, 4}};
    const Filter filters[] = {{"none", filter_none},       {"sub", filter_sub},     {"up", filter_up},
                              {"average", filter_average}, {"paeth", filter_paeth}, {"mixed", filter_mixed}};
    for (const Layout& layout : layouts)
        for (const Filter& filter : filters)
            for (uint32_t width : {1u, 2u, 37u})
                for (size_t chunk : {size_t(0), size_t(1), size_t(97)})
                    for (size_t batch : {size_t(1), size_t(300), size_t(1) << 20}) {
                        const uint32_t height = 29;
                        const std::vector<Bytes> rows = test_rows(width, height, layout.bpp);
                        PngParts parts;
                        parts.width = width;
                        parts.height = height;
                        parts.type = layout.type;
                        parts.raw = filtered(rows, layout.bpp, filter.of);
                        parts.chunk_bytes = chunk;
                        parts.empty_chunks = chunk == 97;
                        const Bytes file = png_file(parts);
                        const Read libpng = read_libpng(file);
                        ASSERT_EQ(libpng.rows, rows) << "the test's own file: " << libpng.error;
                        const Read ours = read_idat(file, height, size_t(width) * layout.bpp, layout.bpp, batch);
                        EXPECT_EQ(ours.rows, rows) << "type " << layout.type << ", " << filter.name << ", width "
                                                   << width << ", chunks of " << chunk << ", batch " << batch
                                                   << ": " << ours.error;
                    }
}

// Paper (255) with marks, as a drawing is: whole rows of one colour (its
// first channel off the paper's) between rows of paper, so that runs of
// nothing added follow pixels that are not those above them, though their
// last byte is; and single marks that break runs of paper at every offset.
std::vector<Bytes> paper_rows(uint32_t width, uint32_t height, unsigned bpp) {
    std::vector<Bytes> rows(height, Bytes(size_t(width) * bpp, 255));
    for (uint32_t y = 0; y < height; ++y)
        for (size_t i = 0; i < rows[y].size(); ++i) {
            if (y % 4 == 3 && i % bpp == 0) rows[y][i] = uint8_t(40 + y);
            if ((i + 3 * y) % 23 == 0) rows[y][i] = uint8_t(i * 7 + y);
        }
    return rows;
}

// Paeth's runs of the row above against libpng and the rows encoded: every
// pixel size, widths around the 16-byte run, Paeth throughout and mixed.
TEST(IdatRows, PaethRowsOfPaperAndMarks) {
    for (const auto& [type, bpp] : {std::pair{0, 1u}, std::pair{2, 3u}, std::pair{6, 4u}})
        for (int (*filter)(uint32_t) : {filter_paeth, filter_mixed})
            for (uint32_t width : {16u, 17u, 37u, 100u}) {
                const uint32_t height = 24;
                const std::vector<Bytes> rows = paper_rows(width, height, bpp);
                PngParts parts;
                parts.width = width;
                parts.height = height;
                parts.type = type;
                parts.raw = filtered(rows, bpp, filter);
                const Bytes file = png_file(parts);
                ASSERT_EQ(read_libpng(file).rows, rows) << "the test's own file";
                const Read ours = read_idat(file, height, size_t(width) * bpp, bpp, 300);
                EXPECT_EQ(ours.rows, rows) << "type " << type << ", width " << width << ": " << ours.error;
            }
}

TEST(IdatRows, DamageIsRefusedAsLibpngRefusesIt) {
    const uint32_t width = 13, height = 11;
    const std::vector<Bytes> rows = test_rows(width, height, 3);
    PngParts good;
    good.width = width;
    good.height = height;
    good.raw = filtered(rows, 3, filter_mixed);
    good.chunk_bytes = 40;
    const Bytes file = png_file(good);
    const size_t idat = first_idat(file);

    struct Case {
        const char* what;
        Bytes file;
        const char* message;  // also libpng's, unless null
        const char* ours;
    };
    std::vector<Case> cases;
    auto with = [&](auto change) {
        Bytes f = file;
        change(f);
        return f;
    };
    cases.push_back({"a byte of the first chunk's data", with([&](Bytes& f) { f[idat + 8 + 5] ^= 0x10; }),
                     "IDAT: CRC error", nullptr});
    // The last chunk holds the stream's end, past the last row's bytes: its
    // CRC is checked all the same before the last row is given.
    const size_t iend = file.size() - 12;
    cases.push_back({"a byte of the last chunk's data", with([&](Bytes& f) { f[iend - 5] ^= 0x01; }), "IDAT: CRC error",
                     nullptr});
    cases.push_back({"cut inside the image data", Bytes(file.begin(), file.begin() + long(idat + 60)),
                     "the file ends too early", nullptr});
    {
        PngParts p = good;
        Bytes stream = zlib_stream(p.raw);
        p.stream = zlib_stream(Bytes(p.raw.begin(), p.raw.end() - 20));  // the last row short
        cases.push_back({"too little image data", png_file(p), "Not enough image data", nullptr});
        p.raw[(width * 3 + 1) * 4] = 5;  // row 4's filter
        p.stream.clear();
        cases.push_back({"a filter past Paeth", png_file(p), "bad adaptive filter value", nullptr});
        p = good;
        p.stream = stream;
        p.stream[1] ^= 1;  // the header's check
        cases.push_back({"a damaged zlib header", png_file(p), "IDAT: incorrect header check", nullptr});
        p.stream = stream;
        p.stream[0] = 0x88;  // deflate, a window of 64 KiB
        p.stream[1] = uint8_t(31 - 0x8800 % 31);
        cases.push_back({"a window past 32 KiB", png_file(p), nullptr, "IDAT: invalid window size"});
        p.stream = stream;
        p.stream[2] = 0xFF;  // a block of the reserved type
        cases.push_back({"a deflate block of no type", png_file(p), nullptr, "IDAT: invalid block type"});
    }
    {
        // Another chunk among the image data ends it.
        Bytes f(file.begin(), file.begin() + long(idat));
        const uint32_t first = uint32_t(file[idat + 3]);
        f.insert(f.end(), file.begin() + long(idat), file.begin() + long(idat + 12 + first));
        put_chunk(f, "tEXt", reinterpret_cast<const uint8_t*>("a\0b"), 3);
        f.insert(f.end(), file.begin() + long(idat + 12 + first), file.end());
        cases.push_back({"a text chunk between two chunks of image data", f, "Not enough image data", nullptr});
    }
    for (const Case& c : cases) {
        const Read ours = read_idat(c.file, height, width * 3, 3, 64);
        EXPECT_LT(ours.rows.size(), height) << c.what;
        EXPECT_EQ(ours.error, c.message ? c.message : c.ours) << c.what;
        const Read libpng = read_libpng(c.file);
        EXPECT_LT(libpng.rows.size(), height) << c.what;
        if (c.message) {
            EXPECT_EQ(libpng.error, c.message) << c.what;
        }
    }

    // The stream's own checksum is not the reader's concern, as libpng is told.
    PngParts p = good;
    p.stream = zlib_stream(p.raw);
    p.stream.back() ^= 1;
    EXPECT_EQ(read_idat(png_file(p), height, width * 3, 3, 64).rows, rows);
}

// Read row by row, an image of any colour type and depth gives the rows it
// gives decoded whole, whether or not it is read past libpng: only images
// whose rows need no transform may be.
TEST(IdatRows, OnlyImagesWhoseRowsNeedNoTransformAreReadPastLibpng) {
    struct Kind {
        int type, depth;
        bool see_through;
        bool past_libpng;
    };
    const Kind kinds[] = {{0, 8, false, true},  {2, 8, false, true},  {3, 8, false, true},  {6, 8, false, true},
                          {0, 8, true, false},  {2, 8, true, false},  {4, 8, false, false}, {0, 1, false, false},
                          {0, 4, false, false}, {3, 2, false, false}, {2, 16, false, false}, {6, 16, false, false}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(IdatRows::applies(k.type, k.depth, false, k.see_through), k.past_libpng) << k.type << "/" << k.depth;
        const unsigned channels = k.type == 2 ? 3 : k.type == 6 ? 4 : k.type == 4 ? 2 : 1;
        const size_t row_bytes = (size_t(9) * channels * k.depth + 7) / 8;
        std::vector<Bytes> rows = test_rows(unsigned(row_bytes), 6, 1);
        for (Bytes& r : rows) r.resize(row_bytes);
        Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes ihdr;
        put32(ihdr, 9);
        put32(ihdr, 6);
        ihdr.insert(ihdr.end(), {uint8_t(k.depth), uint8_t(k.type), 0, 0, 0});
        put_chunk(file, "IHDR", ihdr.data(), ihdr.size());
        if (k.type == 3) {
            Bytes plte(3 * (1 << k.depth), 77);
            put_chunk(file, "PLTE", plte.data(), plte.size());
        }
        if (k.see_through) {
            const Bytes trns = k.type == 0 ? Bytes{0, 7} : Bytes{0, 7, 0, 8, 0, 9};
            put_chunk(file, "tRNS", trns.data(), trns.size());
        }
        const Bytes stream = zlib_stream(filtered(rows, std::max(1u, channels * k.depth / 8), filter_mixed));
        put_chunk(file, "IDAT", stream.data(), stream.size());
        put_chunk(file, "IEND", nullptr, 0);

        DecodedPng whole;
        std::string error;
        ASSERT_TRUE(decode_png(file.data(), file.size(), PngLimits(), whole, error)) << error;
        const TempPng temp(file, "zplot_idat_kinds_test.png");
        PngLimits limits;
        limits.max_whole_bytes = 0;  // row by row
        const std::unique_ptr<PngRowSource> streamed = open_png(temp.path, limits, error);
        ASSERT_TRUE(streamed) << error;
        EXPECT_EQ(streamed->info().kind, whole.kind);
        for (uint32_t y : {0u, 1u, 5u, 2u}) {
            const uint8_t* row = streamed->row(y);
            ASSERT_NE(row, nullptr) << k.type << "/" << k.depth << " row " << y << ": " << streamed->error();
            EXPECT_EQ(Bytes(row, row + whole.stride), Bytes(whole.pixels.begin() + long(whole.stride * y),
                                                            whole.pixels.begin() + long(whole.stride * (y + 1))))
                << k.type << "/" << k.depth << " row " << y;
        }
    }
}

}  // namespace
