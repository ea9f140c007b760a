// Image-processing library: table containers and device lookup tables, the
// csc1 lookup-table object with tetrahedral interpolation, the grey-toning and
// colour-adjust preprocessors and the hint-table builder.
//
// Plain functions, no allocation, no output, no exceptions. Every creation
// follows the two-call protocol: a call without a block (or without result
// data) answers the size, a second call builds inside the caller's memory.
// Every failure is reported as 0. Objects live inside the caller's block and
// point into it: the block must not move while the object is used.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------
// Size-and-bytes record for containers, entries and device lookup tables.
struct xvq_buffer {
    uint32_t size;   // bytes
    uint8_t* data;   // null on a result: size query
};

// Extracts the entry `name` of a table container. An entry holding a csc2
// table is expanded into a device lookup table. With result->data null the
// size is put into result->size; otherwise the entry is written into
// result->data, which must hold result->size bytes (at least the queried size).
int xvq_extract_table(const xvq_buffer* container, xvq_buffer* result, const char* name);

// Builds a device lookup table whose grey axis carries the hint source table's
// samples scaled for the tint position. Query: result->data null. Fill:
// result->size must equal the queried size.
int xvq_make_hint_table(const xvq_buffer* source, xvq_buffer* result, int8_t tint_x, int8_t tint_y);

// ---------------------------------------------------------------------------
// csc1 lookup-table object.
struct xvq2_csc1_params {
    uint32_t size;         // table bytes
    const uint8_t* table;  // the csc1 table
    uint32_t flags;        // csc1 hint word
    void* block;           // null: size query
};

enum : uint32_t {
    XVQ_FLAG_IN16 = 0x01,      // input samples 16-bit
    XVQ_FLAG_OUT16 = 0x02,     // output samples 16-bit
    XVQ_FLAG_PREC14 = 0x04,    // 14-bit internal precision
    XVQ_FLAG_COMBINED = 0x08,  // colour-adjust: combined tables
    XVQ_FLAG_INVERT = 0x10,    // single-channel outputs inverted
};

// Size of the object for the table (null block) or builds it (block).
uint32_t xvq2_create_csc1(xvq2_csc1_params params);
// Converts `count` pixels from `src` to `dst`; a set mask bit (most significant
// bit first) writes zero samples for that pixel. Returns 1.
int xvq2_xform_csc1(void* object, const void* src, const uint8_t* mask, uint32_t count, void* dst);
void xvq2_delete_csc1(void* object);
// Pixel format type 0 to 3; any other type is refused (returns 0) and the
// previous type stays.
int xvq2_set_csc1_format(void* object, uint32_t type);
uint32_t xvq2_get_csc1_flags(const void* object);
// Samples a converted pixel has: 3, or 1 for the single-channel special
// tables ("gray", "blck"); 0 for an object that was not built.
uint32_t xvq2_get_csc1_channels(const void* object);

// ---------------------------------------------------------------------------
// Curves shared by both preprocessors: 4096 samples each (65535 = 1.0), or null.
struct xvq_gamma_tables {
    const uint16_t* grey;
    const uint16_t* red;
    const uint16_t* green;
    const uint16_t* blue;
};

// Grey-toning preprocessor.
struct xvq2_preproc_params {
    int8_t tint_x;      // -100 to 100
    int8_t tint_y;      // -40 to 40
    int8_t reserved;
    int8_t contrast;    // -30 to 30
    int8_t brightness;  // -30 to 30
    int8_t highlight;   // -30 to 30
    int8_t shadow;      // -30 to 30
    const xvq_gamma_tables* gamma;
    uint32_t flags;
    void* block;        // null: size query
};

uint32_t xvq2_create_preproc(xvq2_preproc_params params);
void* xvq2_set_preproc_format(void* object, uint32_t format);
int xvq2_xform_preproc(void* object, const void* src, uint32_t count, void* dst);
void xvq2_delete_preproc(void* object);

// Colour-adjust preprocessor.
struct xvq_balance {
    int16_t red, green, blue;  // -30 to 30 each
};

struct xvq_preproc3_params {
    const xvq_balance* balance;
    const xvq_gamma_tables* gamma;
    int8_t saturation;   // -30 to 30
    int8_t contrast;     // -30 to 30
    int8_t brightness;   // -30 to 30
    int8_t temperature;  // -30 to 30
    uint32_t flags;
    void* block;         // null: size query
};

uint32_t xvq_create_preproc3(xvq_preproc3_params params);
void xvq_set_preproc3_format(void* object, uint32_t format);
int xvq_xform_preproc3(void* object, const void* src, const uint8_t* mask, uint32_t count, void* dst);
void xvq_delete_preproc3(void* object);
