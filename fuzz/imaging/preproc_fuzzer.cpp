// Both preprocessors with parameters, flags and formats from the input.
// Input: 16 parameter bytes, then pixel bytes.
// Byte 2 is also the grey-toning `reserved` value, which has no effect.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "xvq.h"

static uint16_t g_curve[4096];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    for (int i = 0; i < 4096; ++i) g_curve[i] = uint16_t(i * 16 + data[15] * (i & 7));
    const uint8_t* px = data + 16;
    const size_t pbytes = size - 16;
    const uint32_t flags = data[8] & 0x1F;
    // The pixel bytes are repeated into a row of up to 64 copies, so the long-row
    // paths (per-call folded tables) run too; 8 bytes a pixel covers every format.
    const uint32_t copies = 1 + (data[2] & 63u);
    const uint32_t count = uint32_t(pbytes / 8) * copies;
    xvq_gamma_tables gamma{data[9] & 1 ? g_curve : nullptr, data[9] & 2 ? g_curve : nullptr,
                           data[9] & 4 ? g_curve : nullptr, data[9] & 8 ? g_curve : nullptr};
    const size_t out_bytes = size_t(count) * 8;
    uint8_t* dst = static_cast<uint8_t*>(std::malloc(out_bytes + 1));
    uint8_t* src = static_cast<uint8_t*>(std::malloc(size_t(count) * 8 + 1));
    for (uint32_t c = 0; c < copies && count; ++c) std::memcpy(src + size_t(c) * (pbytes / 8) * 8, px, (pbytes / 8) * 8);

    {
        xvq2_preproc_params p{};
        p.tint_x = int8_t(data[0]);
        p.tint_y = int8_t(data[1]);
        p.reserved = int8_t(data[2]);
        p.contrast = int8_t(data[3]);
        p.brightness = int8_t(data[4]);
        p.highlight = int8_t(data[5]);
        p.shadow = int8_t(data[6]);
        p.gamma = data[9] & 0x10 ? &gamma : nullptr;
        p.flags = flags;
        const uint32_t need = xvq2_create_preproc(p);
        if (need) {
            uint8_t* mem = static_cast<uint8_t*>(std::malloc(need + 1));
            p.block = mem + (data[10] & 1);  // any alignment
            if (xvq2_create_preproc(p) != need) std::abort();
            xvq2_set_preproc_format(p.block, data[7] % 16);
            xvq2_xform_preproc(p.block, src, count, dst);
            xvq2_set_preproc_format(p.block, data[11] % 16);
            xvq2_xform_preproc(p.block, src, count, dst);
            std::free(mem);
        }
    }
    {
        xvq_balance bal{int16_t(int8_t(data[12])), int16_t(int8_t(data[13])), int16_t(int8_t(data[14]))};
        xvq_preproc3_params p{};
        p.balance = data[10] & 2 ? &bal : nullptr;
        p.gamma = data[10] & 4 ? &gamma : nullptr;
        p.saturation = int8_t(data[3] ^ data[0]);
        p.contrast = int8_t(data[3]);
        p.brightness = int8_t(data[4]);
        p.temperature = int8_t(data[5]);
        p.flags = flags;
        const uint32_t need = xvq_create_preproc3(p);
        if (need) {
            void* mem = std::malloc(need);
            p.block = mem;
            const uint32_t used = xvq_create_preproc3(p);
            if (used == 0 || used > need) std::abort();
            xvq_set_preproc3_format(mem, data[7]);
            uint8_t mask[64];
            for (size_t i = 0; i < sizeof mask; ++i) mask[i] = uint8_t(data[i % 16] * 13 + i);
            xvq_xform_preproc3(mem, src, count <= 512 ? mask : nullptr, count, dst);
            xvq_set_preproc3_format(mem, data[11]);
            xvq_xform_preproc3(mem, src, nullptr, count, dst);
            std::free(mem);
        }
    }
    std::free(src);
    std::free(dst);
    return 0;
}
