// Plain per-pixel model of the csc1 arithmetic: no caches, no precomputed
// per-call tables, tetrahedron chosen by comparing the products, built from
// the writer's node values rather than from the table bytes.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "csc1_writer.h"

struct RefCsc1 {
    int n = 0;
    bool p14 = false, in16 = false, out16 = false;
    std::vector<uint32_t> axis[3];
    std::vector<uint32_t> nodes;  // n^3 x 3, internal scale
    std::vector<uint32_t> idx[3];
    std::vector<uint32_t> recip[3];
    uint32_t white[3] = {0, 0, 0};

    RefCsc1(const zr::Csc1Table& t, uint32_t flags) {
        flags &= ~8u;
        if (flags & 3) flags |= 4;
        in16 = flags & 1;
        out16 = flags & 2;
        p14 = flags & 4;
        n = t.n;
        const uint32_t T = p14 ? 16384 : 256;
        for (int a = 0; a < 3; ++a) {
            for (uint16_t v : t.axes[size_t(a)]) axis[a].push_back(p14 ? v >> 2 : v >> 8);
            uint32_t i = 0;
            for (uint32_t j = 0; j < T; ++j) {
                if (i < uint32_t(n) - 2 && j >= axis[a][i + 1]) ++i;
                idx[a].push_back(i);
            }
            for (int c = 0; c + 1 < n; ++c)
                recip[a].push_back(uint32_t(std::trunc((p14 ? 4194304.0 : 65536.0) / double(axis[a][size_t(c) + 1] - axis[a][size_t(c)]))));
        }
        const int bits = zr::csc1_value_bits(t.storage);
        for (uint16_t v16 : t.nodes) {
            uint32_t v = v16;
            uint32_t r;
            if (bits == 16) r = p14 ? v >> 2 : v >> 8;
            else if (bits == 12) r = p14 ? (v << 2) | (v >> 10) : v >> 4;
            else if (bits == 10) r = p14 ? (v << 4) | (v >> 6) : v >> 2;
            else r = p14 ? (v << 6) | (v >> 2) : v;
            nodes.push_back(r);
        }
        const size_t last = (size_t(n) * n * n - 1) * 3;
        for (int c = 0; c < 3; ++c) white[c] = store(nodes[last + size_t(c)]);
    }

    uint32_t to_internal(uint32_t s) const { return in16 ? s >> 2 : p14 ? (s << 6) | (s >> 2) : s; }
    uint32_t store(uint32_t r) const { return !p14 ? r & 0xFF : out16 ? ((r << 2) | (r >> 12)) & 0xFFFF : (r >> 6) & 0xFF; }
    const uint32_t* node(int i, int j, int k) const { return &nodes[((size_t(i) * n + size_t(j)) * n + size_t(k)) * 3]; }

    // One pixel of samples s0, s1, s2 (components c0, c1, c2) to three stored results.
    void pixel(const uint32_t s[3], uint32_t out[3]) const {
        const uint32_t M = p14 ? 16383 : 255;
        const unsigned S = p14 ? 12 : 9, Tsh = p14 ? 10 : 7;
        uint32_t c[3] = {to_internal(s[0]), to_internal(s[1]), to_internal(s[2])};
        if (c[0] == M && c[1] == M && c[2] == M) { for (int k = 0; k < 3; ++k) out[k] = white[k]; return; }
        int cell[3];
        uint32_t P[3], f[3];
        for (int a = 0; a < 3; ++a) {
            cell[a] = int(idx[a][c[a]]);
            int64_t d = int64_t(c[a]) - int64_t(axis[a][size_t(cell[a])]);
            int64_t w = int64_t(axis[a][size_t(cell[a]) + 1]) - int64_t(axis[a][size_t(cell[a])]);
            if (d < 0) d = 0;
            if (d > w) d = w;
            P[a] = uint32_t(d) * recip[a][size_t(cell[a])];
            f[a] = P[a] >> S;
        }
        const uint32_t Px = P[0], Py = P[1], Pz = P[2];
        int tet;
        if (Px < Py) tet = Px < Pz ? (Py < Pz ? 6 : 5) : 4;
        else tet = Py < Pz ? (Px < Pz ? 3 : 2) : 1;
        const int x = cell[0], y = cell[1], z = cell[2];
        const uint32_t *A = node(x, y, z), *D = node(x + 1, y + 1, z + 1), *B, *C;
        switch (tet) {
            case 1: B = node(x + 1, y, z); C = node(x + 1, y + 1, z); break;
            case 2: B = node(x + 1, y, z); C = node(x + 1, y, z + 1); break;
            case 3: B = node(x, y, z + 1); C = node(x + 1, y, z + 1); break;
            case 4: B = node(x, y + 1, z); C = node(x + 1, y + 1, z); break;
            case 5: B = node(x, y + 1, z); C = node(x, y + 1, z + 1); break;
            default: B = node(x, y, z + 1); C = node(x, y + 1, z + 1); break;
        }
        for (int k = 0; k < 3; ++k) {
            int16_t ba = int16_t(B[k] - A[k]), cb = int16_t(C[k] - B[k]), dc = int16_t(D[k] - C[k]);
            int16_t dX, dY, dZ;
            switch (tet) {
                case 1: dX = ba; dY = cb; dZ = dc; break;
                case 2: dX = ba; dY = dc; dZ = cb; break;
                case 3: dX = cb; dY = dc; dZ = ba; break;
                case 4: dX = cb; dY = ba; dZ = dc; break;
                case 5: dX = dc; dY = ba; dZ = cb; break;
                default: dX = dc; dY = cb; dZ = ba; break;
            }
            int32_t sum = int32_t(f[0]) * dX + int32_t(f[1]) * dY + int32_t(f[2]) * dZ;
            uint32_t r = (A[k] + uint32_t(sum >> Tsh)) & 0xFFFF;
            out[k] = store(r);
        }
    }
};
