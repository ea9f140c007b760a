// Media database library: reads the per-model media database files ("vrix"
// files, format version "3.0") into a caller-owned memory image and answers
// queries on it.
//
// Conventions:
// - Every function is a plain C function with the vrix3 prefix; none throws,
//   prints or keeps state between calls.
// - 16-bit results: 0 means failure. Functions that hand a stored value back
//   as their result cannot tell a stored 0 from a failure. vrix3GetLocalizedName
//   answers -1 for a language code the database does not list.
// - Sizes are 32-bit. The two-call protocol: a first call with a null buffer
//   answers the number of bytes needed; the second call gets a buffer of that
//   size and its capacity, and fails (0) when the data now needs more than the
//   capacity (the file can change between the two calls).
// - An image is only valid after a filling vrix3LoadDatabase call returned
//   nonzero. The filters change the image in place.
// - Media identifiers are 16 bits; record indexes run from 1.
// - A print-mode key is three 16-bit values: quality level (1, 2, 4), print
//   mode (1, 2, 4, 8) and the table-block code of that level and mode.
// - Files are opened by narrow path for reading only.
#ifndef ZR_MEDIADB_VRIX3_H
#define ZR_MEDIADB_VRIX3_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Unpacked file header: six zero-terminated character fields, 34 bytes.
typedef struct vrix3Header {
    char name[10];
    char format_version[4];
    char database_version[4];
    char version_label[9];
    char two_chars[3];
    char version_suffix[4];
} vrix3Header;

// ---- Loading -------------------------------------------------------------
// Loads the file at path. buffer null: answers the image size. buffer given:
// fills the image into it (capacity = its size in bytes) and answers the size.
uint32_t vrix3LoadDatabase(const char* path, void* buffer, uint32_t capacity);
int16_t vrix3GetHeaderInfo(const void* image, vrix3Header* out);

// ---- Records and filters ---------------------------------------------------
// Field codes are the byte offsets of the fields in the record header; code 46
// reads the 64-byte name for the language index passed in *out16 into out8.
int16_t vrix3GetRecordField(const void* image, int16_t n, int16_t code, uint8_t* out8,
                            uint16_t* out16, uint32_t* out32);
int16_t vrix3SetRecordField(void* image, int16_t n, int16_t code, uint8_t value8,
                            uint16_t value16, uint32_t value32);
int16_t vrix3FindVisibleRecord(const void* image, int16_t n);

int16_t vrix3HideByAttribute(void* image, uint32_t mask, int16_t mode);
int16_t vrix3HideByValue(void* image, uint32_t value, int16_t mode);
int16_t vrix3HideByModeMask(void* image, uint32_t mask);

int16_t vrix3CountVisibleRecords(const void* image);
int16_t vrix3GetVisibleRecordId(const void* image, int16_t n, uint16_t* out);
int16_t vrix3GetAttributes(const void* image, uint16_t id, uint32_t* out);
int16_t vrix3GetField3And4(const void* image, uint16_t id, uint16_t out[2]);
int16_t vrix3GetSourceMask(const void* image, uint16_t id, int16_t selector);
int16_t vrix3GetSecondaryMask(const void* image, uint16_t id, int16_t selector);
int16_t vrix3GetField22(const void* image, uint16_t id);
int16_t vrix3GetField30(const void* image, uint16_t id, uint16_t* out);
int16_t vrix3HasVisibleRecord(const void* image, uint16_t id);
// The name's length (0 to 64; a 64-byte name is not terminated in out), 0 on
// failure, -1 when the language table does not list the code.
int16_t vrix3GetLocalizedName(const void* image, uint16_t id, const char* language,
                              char out[64]);

// Merged value list of the main database and every sub-database. out null:
// answers the number of values; out given: copies them (capacity = number of
// values out can hold) and answers the number.
int16_t vrix3GetValueList(const void* image, uint32_t* out, uint32_t capacity);
int16_t vrix3GetMaskUnion(const void* image, uint32_t* out);

// ---- Print modes and hints -------------------------------------------------
int16_t vrix3GetModeMask(const void* image, uint16_t id, int16_t selector, uint32_t* out);
int16_t vrix3SelectMode(void* image, uint16_t id, uint32_t mask);
int16_t vrix3GetModeTriple(const void* image, uint16_t id, uint32_t key, uint16_t out[3]);
int16_t vrix3GetModeFlags(const void* image, uint16_t id, uint32_t* out);
int16_t vrix3GetQualityLevels(const void* image, uint16_t id);
int16_t vrix3GetPrintModeMask(const void* image, uint16_t id, int16_t level);
int16_t vrix3GetPrintModeCount(const void* image, uint16_t id, int16_t level, int16_t mode);
int16_t vrix3GetPrintModeParams(const void* image, uint16_t id, int16_t level, int16_t mode,
                                uint16_t out[6]);
int16_t vrix3GetPrintModeParam7(const void* image, uint16_t id, int16_t level, int16_t mode,
                                uint16_t* out);
int16_t vrix3GetPrintModeParam8(const void* image, uint16_t id, int16_t level, int16_t mode);
int16_t vrix3PreprocHint(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3Csc1Hint(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetModeHint3(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetModeHint4(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetModeHint5(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetModeHint6(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetModeHint7(const void* image, uint16_t id, const int16_t key[3], uint32_t* out);
int16_t vrix3GetTableWord(const void* image, uint16_t id, int16_t selector, const int16_t key[3]);
uint32_t vrix3GetSection15Entry(const void* image, uint16_t id, const int16_t key[3],
                                uint32_t* out1, uint8_t out2[13]);
uint32_t vrix3GetSection16Entry(const void* image, uint16_t id, const int16_t key[3],
                                uint32_t* out1, uint8_t out2[13]);
int16_t vrix3GetGlobalValue(const void* image, uint32_t* out);

// ---- Table blobs -------------------------------------------------------------
// buffer null: the blob's unpacked size; buffer given: the blob's bytes written
// into it (capacity = its size in bytes) and the same size; 0 on failure.
uint32_t vrix3ReadCsc1Table(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                            uint32_t capacity);
uint32_t vrix3ReadCsc2Table(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                            uint32_t capacity);
uint32_t vrix3ReadOutGammaTable(const void* image, uint16_t id, const int16_t key[3],
                                void* buffer, uint32_t capacity);
uint32_t vrix3ReadIndexTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                             uint32_t capacity);
uint32_t vrix3ReadTable7(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                         uint32_t capacity);
uint32_t vrix3ReadResoParamTable(const void* image, uint16_t id, const int16_t key[3],
                                 void* buffer, uint32_t capacity);
uint32_t vrix3ReadEdTable(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity);
uint32_t vrix3ReadTable10(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity);
uint32_t vrix3ReadTable11(const void* image, uint16_t id, void* buffer, uint32_t capacity);
uint32_t vrix3ReadTable12(const void* image, uint16_t id, const int16_t key[3], void* buffer,
                          uint32_t capacity);
uint32_t vrix3ReadInGammaTable(const void* image, void* buffer, uint32_t capacity);

#ifdef __cplusplus
}
#endif

#endif  // ZR_MEDIADB_VRIX3_H
