// Table container reader and expansion of csc2 entries into device lookup tables.
#include <cmath>
#include <cstring>

#include "bytes.h"
#include "xvq.h"

using namespace xvq_detail;

namespace xvq_detail {

bool dlut_knots(const uint16_t axis[16], uint32_t knots[16], uint32_t slopes[15]) {
    if (axis[15] == 0) return false;
    for (int i = 0; i < 16; ++i) {
        double q = double(axis[i]) / double(axis[15]);
        double k = std::trunc(q * 4095.0);
        if (!(k >= 0.0 && k <= 4294967295.0)) return false;
        knots[i] = uint32_t(k);
    }
    for (int i = 0; i < 15; ++i) {
        int64_t d = int64_t(knots[i + 1]) - int64_t(knots[i]);
        double dd = double(d);
        uint32_t w;
        if (d <= 64 || d > 1024) return false;
        if (d <= 128) w = uint32_t(std::trunc(524288.0 / dd + 0.5)) | 0x30000u;
        else if (d <= 256) w = uint32_t(std::trunc(1048576.0 / dd + 0.5)) | 0x20000u;
        else if (d <= 512) w = uint32_t(std::trunc(2097152.0 / dd + 0.5)) | 0x10000u;
        else w = uint32_t(std::trunc(4194304.0 / dd + 0.5));
        slopes[i] = w;
    }
    return true;
}

void dlut_write_frame(uint8_t* out, uint32_t total, uint8_t cls, uint32_t blocks, const uint8_t trailer[4],
                      uint32_t mode, const uint32_t knots[16], const uint32_t slopes[15]) {
    out[0] = 0;
    out[1] = cls;
    wr_be32(out + 4, total);
    wr_be32(out + 8, blocks);
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* p = out + kDlutHeader + size_t(kDlutBlock) * b;
        wr_be32(p + 0x00, 0x00000012);
        std::memcpy(p + 0x04, trailer, 4);
        wr_be32(p + 0x08, kDlutBlock);
        wr_be32(p + 0x10, 1);
        wr_be32(p + 0x14, b + 1);
        wr_be32(p + 0x18, 0xC8000000u);
        wr_be32(p + 0x1C, mode);
        wr_be32(p + 0x20, 0x8000FFFFu);
        wr_be32(p + 0x24, 0x8000FFFFu);
        wr_be32(p + 0x34, 0x8000FFFFu);
        for (int i = 0; i < 16; ++i) wr_be32(p + kDlutKnots + 4 * i, knots[i]);
        for (int i = 0; i < 15; ++i) wr_be32(p + kDlutSlopes + 4 * i, slopes[i]);
    }
}

}  // namespace xvq_detail

namespace {

constexpr uint32_t kCsc2AxisStart = 12;
constexpr uint32_t kCsc2StreamStart = 108;  // 12 + 2 x 3 inputs x 16 points
constexpr uint32_t kCsc2Grid = 16;
constexpr uint32_t kCsc2Nodes = 4096;

struct Csc2Info {
    uint32_t outputs;
    uint32_t blocks;
    uint32_t runs;      // channel runs in the stream
    bool layout_eight;  // layout flag non-zero
    uint8_t cls;
    const uint8_t* trailer;
    uint32_t knots[16];
    uint32_t slopes[15];
};

// Bits read most significant first from the node stream [begin, end).

// Decodes every channel run; with `out` null only checks that the stream
// holds every value. Values go to their planes when `out` is given.
bool csc2_decode(const uint8_t* entry, uint32_t len, const Csc2Info& info, uint8_t* out) {
    BitReader br(entry + kCsc2StreamStart, uint64_t(len - 6 - kCsc2StreamStart) * 8);
    for (uint32_t c = 0; c < info.runs; ++c) {
        uint32_t blk, plane, half;
        if (info.layout_eight) { blk = 0; plane = c / 2; half = c % 2; }
        else { blk = c / 6; plane = (c % 6) / 2; half = (c % 6) % 2; }
        uint32_t prev = 0;
        for (uint32_t node = 0; node < kCsc2Nodes; ++node) {
            uint32_t v;
            if (node == 0) {
                if (!br.take(12, v)) return false;
            } else {
                uint32_t b, payload;
                int32_t delta;
                if (!br.take(1, b)) return false;
                if (b) delta = 0;
                else {
                    if (!br.take(1, b)) return false;
                    if (b) {
                        if (!br.take(8, payload)) return false;
                        delta = int32_t(payload) - 128;
                    } else {
                        if (!br.take(1, b)) return false;
                        if (b) {
                            if (!br.take(9, payload)) return false;
                            delta = payload < 256 ? int32_t(payload) - 384 : int32_t(payload) - 128;
                        } else {
                            if (!br.take(13, payload)) return false;
                            delta = int32_t(payload) - 4096;
                        }
                    }
                }
                v = uint32_t(int32_t(prev) + delta) & 0xFFFFu;
            }
            prev = v;
            if (out) wr_be16(out + dlut_node_offset(blk, plane, half, node), uint16_t(v));
        }
    }
    return true;
}

// Field rules, knots and stream of a csc2 entry; everything that needs no
// output buffer, so the size query already refuses a table that cannot be built.
bool csc2_check(const uint8_t* e, uint32_t len, Csc2Info& info) {
    // Header, axis tables, at least two stream words, trailer.
    if (len <= 12) return false;
    if (rd_be32(e + 4) != fourcc("0012")) return false;
    if (e[8] != 3) return false;
    if (e[9] < 4 || e[9] > 12) return false;
    if (e[10] != kCsc2Grid) return false;
    if (e[11] != 8) return false;  // unsupported coding
    if (len <= kCsc2StreamStart + 8 || len < kCsc2StreamStart + 8 + 6) return false;
    info.outputs = e[9];
    info.blocks = (info.outputs + 5) / 6;
    info.cls = e[len - 2];
    if (!class_char_ok(info.cls)) return false;  // unsupported class
    info.layout_eight = e[len - 1] != 0;
    info.runs = info.layout_eight ? 8 : info.outputs;
    info.trailer = e + (len - 6);
    uint16_t axis[16];
    for (int i = 0; i < 16; ++i) axis[i] = rd_be16(e + kCsc2AxisStart + 2 * i);
    if (!dlut_knots(axis, info.knots, info.slopes)) return false;
    return csc2_decode(e, len, info, nullptr);
}

bool name_matches(const uint8_t* stored, const char* name) {
    for (int i = 0; i < 31; ++i) {
        uint8_t a = stored[i], b = uint8_t(name[i]);
        if (a != b) return false;
        if (a == 0) return true;
    }
    return true;
}

}  // namespace

int xvq_extract_table(const xvq_buffer* container, xvq_buffer* result, const char* name) {
    if (!container || !container->data || container->size == 0 || !result || !name) return 0;
    const uint8_t* c = container->data;
    const uint64_t csize = container->size;
    if (csize < 32) return 0;
    if (rd_be32(c) != fourcc("KWRS") || rd_be32(c + 4) != fourcc("XVQ2")) return 0;
    uint32_t version = rd_be32(c + 8);
    if (version < fourcc("0030") || version > fourcc("003z")) return 0;
    if (c[31] != 0x1A) return 0;
    if (csize < 40) return 0;
    uint32_t count = rd_be16(c + 32);
    if (csize < 40 + 40ull * count) return 0;
    const uint8_t* entry = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = c + 40 + 40ull * i;
        if (name_matches(e, name)) { entry = e; break; }
    }
    if (!entry) return 0;
    uint64_t off = rd_be32(entry + 32), len = rd_be32(entry + 36);
    if (off + len > csize) return 0;
    const uint8_t* bytes = c + off;

    bool is_csc2 = len >= 4 && rd_be32(bytes) == fourcc("csc2");
    if (!is_csc2) {
        if (!result->data) { result->size = uint32_t(len); return 1; }
        if (result->size < len) return 0;
        if (len) std::memcpy(result->data, bytes, len);
        result->size = uint32_t(len);
        return 1;
    }
    Csc2Info info;
    if (!csc2_check(bytes, uint32_t(len), info)) return 0;
    const uint64_t need = dlut_size(info.blocks);
    if (!result->data) { result->size = uint32_t(need); return 1; }
    if (result->size < need) return 0;
    std::memset(result->data, 0, result->size);
    dlut_write_frame(result->data, uint32_t(need), info.cls, info.blocks, info.trailer,
                     info.layout_eight ? kModeEight : kModeGrid, info.knots, info.slopes);
    if (!csc2_decode(bytes, uint32_t(len), info, result->data)) return 0;
    result->size = uint32_t(need);
    return 1;
}
