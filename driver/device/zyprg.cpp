// Printer command writer: state, write path, job header, page and raster
// commands and rows (compressed by the PackBits codec, packbits.cpp).
#include "zyprg.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

const char* const ZYPRG_TableFileNames[ZYPRG_TABLE_COUNT] = {
    "ingamma.tbl", "csc2.tbl", "outgamma.tbl", "resoparam.tbl", "ed.tbl", "index.tbl",
};

namespace {

constexpr char ESC = 0x1B;

ZYPRG_State g_state{};

// The one write path of the writer. After the first failure nothing more is
// written: the stream is not whole and must not be sent.
void write(std::FILE* stream, const void* data, size_t length) {
    if (g_state.write_failed || length == 0) return;
    if (!stream || std::fwrite(data, 1, length, stream) != length) g_state.write_failed = true;
}

// Writes a command formatted by snprintf; every command is short.
template <typename... Args>
void writef(std::FILE* stream, const char* format, Args... args) {
    char text[160];
    int n = std::snprintf(text, sizeof text, format, args...);
    if (n < 0 || size_t(n) >= sizeof text) {
        g_state.write_failed = true;
        return;
    }
    write(stream, text, size_t(n));
}

size_t bounded_length(const char* text, size_t capacity) {
    const void* nul = std::memchr(text, 0, capacity);
    return nul ? size_t(static_cast<const char*>(nul) - text) : capacity;
}

}  // namespace

ZYPRG_State& ZYPRG_GetState() { return g_state; }

void ZYPRG_ResetJob() {
    ZYPRG_State& s = g_state;
    s.colour_space = 0;
    s.encoding = 0;
    s.component_bits[0] = s.component_bits[1] = s.component_bits[2] = -1;
    s.grey_bits = -1;
    s.compression = 0;
    std::memset(s.paper_name, 0, sizeof s.paper_name);
    s.orientation = ZYPRG_SHORTEDGE;
    s.top_margin = s.bottom_margin = s.left_margin = s.right_margin = 0;
    s.pending_white_rows = 0;
    s.write_failed = false;
}

bool ZYPRG_SetPaperName(const char* name) {
    size_t n = bounded_length(name, sizeof g_state.paper_name);
    if (n >= sizeof g_state.paper_name) return false;
    std::memset(g_state.paper_name, 0, sizeof g_state.paper_name);
    std::memcpy(g_state.paper_name, name, n);
    return true;
}

bool ZYPRG_SetTablePaths(const char* directory) {
    ZYPRG_ClearTablePaths();
    size_t dir = bounded_length(directory, ZYPRG_PATH_SIZE);
    for (uint32_t t = 0; t < ZYPRG_TABLE_COUNT; ++t) {
        if (dir + std::strlen(ZYPRG_TableFileNames[t]) >= ZYPRG_PATH_SIZE) return false;
    }
    for (uint32_t t = 0; t < ZYPRG_TABLE_COUNT; ++t) {
        char* path = g_state.table_path_storage[t];
        std::memcpy(path, directory, dir);
        std::strcpy(path + dir, ZYPRG_TableFileNames[t]);
        g_state.table_paths[t] = path;
    }
    return true;
}

void ZYPRG_ClearTablePaths() {
    for (const char*& path : g_state.table_paths) path = nullptr;
}

bool ZYPRG_AllocRowBuffer(uint32_t raster_width) {
    ZYPRG_FreeRowBuffer();
    const size_t size = size_t(raster_width) * 8;
    g_state.row_buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!g_state.row_buffer) return false;
    g_state.row_buffer_size = size;
    return true;
}

void ZYPRG_FreeRowBuffer() {
    std::free(g_state.row_buffer);
    g_state.row_buffer = nullptr;
    g_state.row_buffer_size = 0;
}

bool ZYPRG_WriteFailed() { return g_state.write_failed; }

void ZYPRG_WriteText(std::FILE* stream, const char* text) { write(stream, text, std::strlen(text)); }

void ZYPRG_WriteBytes(std::FILE* stream, const void* data, size_t length) { write(stream, data, length); }

void ZYPRG_SendImageConfig(std::FILE* stream, int8_t colour_space, int8_t encoding, int8_t bits_per_index,
                           int8_t component_bits1, int8_t component_bits2, int8_t component_bits3,
                           int8_t grey_bits) {
    auto given = [](int8_t bits) { return uint8_t(bits < 0 ? 0 : bits); };
    if (colour_space == 2 && grey_bits > 0 && component_bits1 < 0 && component_bits2 < 0 && component_bits3 < 0) {
        const uint8_t grey[16] = {ESC, '*', 'v', '1', '0', 'W', 2, 1, 0, 0, 0, 0, uint8_t(grey_bits), 0, 0, 0};
        write(stream, grey, sizeof grey);
    } else if (colour_space == 2 || colour_space == 18) {
        const uint8_t colour[11] = {ESC, '*', 'v', '6', 'W', uint8_t(colour_space), uint8_t(encoding),
                                    given(bits_per_index), given(component_bits1), given(component_bits2),
                                    given(component_bits3)};
        write(stream, colour, sizeof colour);
    } else {
        static const uint8_t fixed[16] = {ESC, '*', 'v', '1', '0', 'W', 5, 1, 0, 0, 0, 0, 1, 0, 0, 0};
        write(stream, fixed, sizeof fixed);
    }
}

int16_t ZYPRG_SendJobStart(std::FILE* stream, uint8_t tables_omitted, int32_t custom_paper_width,
                           int32_t custom_paper_length) {
    ZYPRG_State& s = g_state;
    s.write_failed = false;
    writef(stream, "%c%%-12345X", ESC);
    ZYPRG_WriteText(stream, "@PJL\n@PJL RESET\n");
    const bool raster = tables_omitted != 0;
    writef(stream, "@PJL SET HRESOLUTION=%d\n@PJL SET VRESOLUTION=%d\n",
           int(raster ? s.raster_resolution_x : s.job_resolution_x),
           int(raster ? s.raster_resolution_y : s.job_resolution_y));
    const std::string_view paper(s.paper_name, bounded_length(s.paper_name, sizeof s.paper_name));
    ZYPRG_WriteText(stream, "@PJL SET PAPER=");
    write(stream, paper.data(), paper.size());
    ZYPRG_WriteText(stream, "\n");
    if (paper == "CUSTOM") {
        // Tenths of the media unit; computed wide so that no size can wrap.
        writef(stream, "@PJL SET PAPERLENGTH=%lld\n@PJL SET PAPERWIDTH=%lld\n",
               10LL * custom_paper_length, 10LL * custom_paper_width);
    } else {
        writef(stream, "@PJL SET PAPERORIENT=%s\n", s.orientation == ZYPRG_LONGEDGE ? "LONGEDGE" : "SHORTEDGE");
    }
    writef(stream, "@PJL SET TOPMARGIN=%d\n@PJL SET BOTTOMMARGIN=%d\n@PJL SET LEFTMARGIN=%d\n@PJL SET RIGHTMARGIN=%d\n",
           int(s.top_margin), int(s.bottom_margin), int(s.left_margin), int(s.right_margin));
    writef(stream, "%c%%0A%cE", ESC, ESC);
    for (const char* path : s.table_paths) {
        if (path && ZYPRG_SendTableFile(stream, path) < 0) return -1;
    }
    writef(stream, "%c&a1N", ESC);
    return 0;
}

int16_t ZYPRG_SendTableFile(std::FILE* stream, const char* path) {
    std::FILE* table = std::fopen(path, "rb");
    if (!table) {
        std::fprintf(stderr, "ERROR!: Can't open the file \"%s\".\n", path);
        return -1;
    }
    long length = -1;
    if (std::fseek(table, 0, SEEK_END) == 0) length = std::ftell(table);
    // A length that cannot be taken reads as nothing: the table is left out.
    if (length <= 0 || std::fseek(table, 0, SEEK_SET) != 0) {
        std::fclose(table);
        return 0;
    }
    void* bytes = std::malloc(size_t(length));
    if (!bytes) {
        std::fclose(table);
        return -1;
    }
    if (std::fread(bytes, 1, size_t(length), table) == size_t(length)) {
        writef(stream, "%c$b%ldW", ESC, length);
        write(stream, bytes, size_t(length));
    }
    std::free(bytes);
    std::fclose(table);
    return 0;
}

void ZYPRG_SendPageStart(std::FILE* stream) {
    ZYPRG_State& s = g_state;
    s.pending_white_rows = 0;
    ZYPRG_SendImageConfig(stream, s.colour_space, s.encoding, 0, s.component_bits[0], s.component_bits[1],
                          s.component_bits[2], s.grey_bits);
    if (s.raster_resolution_x == s.raster_resolution_y)
        writef(stream, "%c*t%dR", ESC, int(s.raster_resolution_x));
    else
        writef(stream, "%c$r%dX%c$r%dY", ESC, int(s.raster_resolution_x), ESC, int(s.raster_resolution_y));
}

void ZYPRG_SendPosition(std::FILE* stream, int32_t x, int32_t y) { writef(stream, "%c*p%dx%dY", ESC, int(x), int(y)); }

void ZYPRG_SendRasterStart(std::FILE* stream) {
    writef(stream, "%c*r1A%c*b%dM", ESC, ESC, int(g_state.compression));
}

void ZYPRG_SendRasterEnd(std::FILE* stream) { writef(stream, "%c*rC", ESC); }

void ZYPRG_SendPageEnd(std::FILE* stream) { writef(stream, "%c$E", ESC); }

void ZYPRG_SendJobEnd(std::FILE* stream) {
    writef(stream, "%c%%-12345X", ESC);
    if (!g_state.write_failed && (!stream || std::fflush(stream) != 0)) g_state.write_failed = true;
}

void ZYPRG_SkipRows(std::FILE* stream, uint32_t rows) {
    // The count is sent as a signed decimal: announce before it could pass its range.
    constexpr uint32_t kMostRows = 0x7FFFFFFF;
    while (rows > kMostRows - g_state.pending_white_rows) {
        rows -= kMostRows - g_state.pending_white_rows;
        g_state.pending_white_rows = kMostRows;
        ZYPRG_SendWhiteRows(stream);
    }
    g_state.pending_white_rows += rows;
}

void ZYPRG_SendWhiteRows(std::FILE* stream) {
    if (g_state.pending_white_rows == 0) return;
    writef(stream, "%c*b%dY", ESC, int(g_state.pending_white_rows));
    g_state.pending_white_rows = 0;
}

bool ZYPRG_SendRow(std::FILE* stream, const uint8_t* const* planes, uint32_t plane_count, uint32_t plane_bytes,
                   uint32_t repeat) {
    ZYPRG_State& s = g_state;
    if (!ZYPRG_RowFits(plane_count, plane_bytes)) {
        // The stream now lacks a row: it must not be sent.
        s.write_failed = true;
        return false;
    }
    uint32_t lengths[ZYPRG_MOST_PLANES];
    uint8_t* out = s.row_buffer;
    for (uint32_t p = 0; p < plane_count; ++p) {
        lengths[p] = ZYPRG_CompressRow(planes[p], plane_bytes, out);
        out += lengths[p];
    }
    return ZYPRG_SendCompressedRow(stream, s.row_buffer, lengths, plane_count, plane_bytes, repeat);
}

bool ZYPRG_RowFits(uint32_t plane_count, uint32_t plane_bytes) {
    const ZYPRG_State& s = g_state;
    return plane_count != 0 && plane_count <= ZYPRG_MOST_PLANES && s.row_buffer &&
           plane_count * ZYPRG_CompressBound(plane_bytes) <= s.row_buffer_size;
}

bool ZYPRG_SendCompressedRow(std::FILE* stream, const uint8_t* data, const uint32_t* lengths, uint32_t plane_count,
                             uint32_t plane_bytes, uint32_t repeat) {
    if (!ZYPRG_RowFits(plane_count, plane_bytes)) {
        g_state.write_failed = true;
        return false;
    }
    ZYPRG_SendWhiteRows(stream);
    for (uint32_t r = 0; r < repeat; ++r) {
        const uint8_t* next = data;
        for (uint32_t p = 0; p < plane_count; ++p) {
            writef(stream, "%c*b%u%c", ESC, unsigned(lengths[p]), p + 1 < plane_count ? 'V' : 'W');
            write(stream, next, lengths[p]);
            next += lengths[p];
        }
    }
    return true;
}
