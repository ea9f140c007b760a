// Every query over a loaded image, with stored and random identifiers,
// levels, print modes and keys. Input: 64 bytes of parameters, then the file.
#include "fuzz_file.h"
#include "vrix3.h"

#include <vector>

namespace {

void query_record(void* img, uint16_t id, mediadb_fuzz::Params& prm) {
    uint32_t u32 = 0;
    uint16_t u16 = 0, pair[2], triple[3], params[6];
    uint8_t data[13];
    char name[64];
    vrix3GetAttributes(img, id, &u32);
    vrix3GetField3And4(img, id, pair);
    vrix3GetSourceMask(img, id, int16_t(prm.u8() % 3));
    vrix3GetSecondaryMask(img, id, int16_t(prm.u8() % 3));
    vrix3GetField22(img, id);
    vrix3GetField30(img, id, &u16);
    vrix3HasVisibleRecord(img, id);
    const char random_language[3] = {char(prm.u8()), char(prm.u8()), 0};
    for (const char* language : {"EN", "KO", "", "E", random_language}) vrix3GetLocalizedName(img, id, language, name);

    uint32_t priorities = 0;
    vrix3GetModeMask(img, id, int16_t(prm.u8() % 3), &priorities);
    vrix3GetModeMask(img, id, 1, &priorities);
    for (uint32_t key : {2u, 4u, prm.u32()}) vrix3GetModeTriple(img, id, key, triple);
    // One selection per record (priority 2, 4 or a random mask), then every
    // offered level and print mode plus one random level and mode.
    const uint8_t pick = prm.u8();
    const uint32_t mask = pick % 3 == 0 ? 2u : pick % 3 == 1 ? 4u : prm.u32();
    vrix3SelectMode(img, id, mask);
    vrix3GetModeFlags(img, id, &u32);
    const int16_t levels = vrix3GetQualityLevels(img, id);
    const int16_t random_level = int16_t(prm.u8()), random_mode = int16_t(prm.u8());
    for (int16_t level : {int16_t(1), int16_t(2), int16_t(4), random_level}) {
        if (!(levels & level) && level != random_level) continue;
        const int16_t modes = vrix3GetPrintModeMask(img, id, level);
        for (int16_t mode : {int16_t(1), int16_t(2), int16_t(4), int16_t(8), random_mode}) {
            if (!(modes & mode) && mode != random_mode) continue;
            const int16_t code = vrix3GetPrintModeCount(img, id, level, mode);
            vrix3GetPrintModeParams(img, id, level, mode, params);
            vrix3GetPrintModeParam7(img, id, level, mode, &u16);
            vrix3GetPrintModeParam8(img, id, level, mode);
            const int16_t key[3] = {level, mode, code};
            vrix3PreprocHint(img, id, key, &u32);
            vrix3Csc1Hint(img, id, key, &u32);
            vrix3GetModeHint3(img, id, key, &u32);
            vrix3GetModeHint7(img, id, key, &u32);
            vrix3GetTableWord(img, id, int16_t(1 + prm.u8() % 3), key);
            vrix3GetSection15Entry(img, id, key, &u32, data);
            vrix3GetSection16Entry(img, id, key, &u32, data);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mediadb_fuzz::LoadedInput in;
    void* img = mediadb_fuzz::load_input(data, size, in);
    if (!img) return 0;

    uint32_t u32 = 0;
    vrix3GetGlobalValue(img, &u32);
    vrix3GetMaskUnion(img, &u32);
    const int16_t values = vrix3GetValueList(img, nullptr, 0);
    if (values > 0) {
        std::vector<uint32_t> list(static_cast<size_t>(values));
        if (vrix3GetValueList(img, list.data(), uint32_t(values)) != values) std::abort();
    }
    // Field access with random indexes, codes and language indexes.
    for (int i = 0; i < 4; ++i) {
        uint8_t name[64];
        uint16_t u16 = uint16_t(in.params.u8() % 24);
        vrix3GetRecordField(img, int16_t(in.params.u16()), int16_t(in.params.u8() % 50), name, &u16, &u32);
        vrix3FindVisibleRecord(img, int16_t(in.params.u16()));
    }
    // The filters, and the fields the library itself writes.
    vrix3HideByAttribute(img, in.params.u32(), int16_t(in.params.u8() % 3));
    vrix3HideByValue(img, in.params.u32(), int16_t(in.params.u8() % 3));
    vrix3HideByModeMask(img, in.params.u8() & 1 ? 6 : in.params.u32());
    for (int16_t code : {int16_t(2), int16_t(10), int16_t(42)})
        vrix3SetRecordField(img, int16_t(1 + in.params.u8() % 4), code, in.params.u8(), in.params.u16(), in.params.u32());
    vrix3HideByAttribute(img, 0, 1);

    const int16_t visible = vrix3CountVisibleRecords(img);
    for (int16_t n = 1; n <= visible && n <= 4; ++n) {
        uint16_t id = 0;
        if (vrix3GetVisibleRecordId(img, n, &id)) query_record(img, id, in.params);
    }
    query_record(img, in.params.u16(), in.params);
    return 0;
}
