// The pjl paper table: the host's media size names and the paper names of
// the printer's job language.
#pragma once
#include <windows.h>

enum { PJL_PAPER_ROWS = 53 };

struct PjlPaperRow {
    const WCHAR* media_size;  // beginning of the host's media size name
    const char* pjl_name;
};

// The English table; the editions whose host names differ replace rows.
// The first row whose name begins the configured name wins, so a name that
// begins with the name of a later row stands before it. The last row is
// empty and matches every name.
inline constexpr PjlPaperRow kPjlEnglishPapers[PJL_PAPER_ROWS] = {
    {u"ISO_A0", "ISO_A0"}, {u"ISO_A1", "ISO_A1"}, {u"ISO_A2+", "INCH_17X24"}, {u"ISO_A2", "ISO_A2"},
    {u"ISO_A3+", "ISO_A3_PLUS"}, {u"ISO_A3", "ISO_A3"}, {u"ISO_A4", "ISO_A4"}, {u"ISO_B0", "ISO_B0"},
    {u"ISO_B1", "ISO_B1"}, {u"ISO_B2", "ISO_B2"}, {u"ISO_B3", "ISO_B3"}, {u"ISO_B4", "ISO_B4"},
    {u"JIS_B0", "JIS_B0"}, {u"JIS_B1", "JIS_B1"}, {u"JIS_B2", "JIS_B2"}, {u"JIS_B3", "JIS_B3"},
    {u"JIS_B4", "JIS_B4"}, {u"ANSI_E", "ANSI_E"}, {u"ANSI_F", "ANSI_F"}, {u"ANSI_D", "ANSI_D"},
    {u"ANSI_C", "ANSI_C"}, {u"ANSI_B_Super", "SUPER_B"}, {u"ANSI_B", "LEDGER"}, {u"ANSI_Letter", "LETTER"},
    {u"ANSI_Legal", "LEGAL"}, {u"ARCH_E1", "ARCH_E1"}, {u"ARCH_E2", "ARCH_E2"}, {u"ARCH_E3", "ARCH_E3"},
    {u"ARCH_E", "ARCH_E"}, {u"ARCH_D", "ARCH_D"}, {u"ARCH_C", "ARCH_C"}, {u"ARCH_B", "ARCH_B"},
    {u"ARCH_A", "ARCH_A"}, {u"DIN_C0", "DIN_C0"}, {u"DIN_C1", "DIN_C1"}, {u"DIN_C2", "DIN_C2"},
    {u"DIN_C3", "DIN_C3"}, {u"DIN_C4", "DIN_C4"}, {u"20''x24''", "INCH_20X24"}, {u"18''x22''", "INCH_18X22"},
    {u"14''x17''", "INCH_14X17"}, {u"10''x12''", "INCH_10X12"}, {u"10''x15''", "INCH_10X15"},
    {u"8''x10''", "PHOTO_8X10"}, {u"Poster_300x900", "MM_300X900"}, {u"Poster_20", "POSTER_20X30"},
    {u"Poster_30", "POSTER_30X40"}, {u"Poster_42", "INCH_42X60"}, {u"Poster_44", "INCH_44X62"},
    {u"US_Photo", "INCH_16x20"}, {u"13''x22''", "A3_PLUSPLUS"}, {u"12''x16''", "INCH_12X16"}, {u"", ""},
};

// The table of an edition (by its letter; the English table for any other).
// The last row is empty and matches every name.
const PjlPaperRow* PjlPaperTable(char edition);

// The PJL paper name of a media size name: the first row whose name begins
// `size_name`; "CUSTOM" for user-defined sizes ("User-..." or
// "UserDefined..."); empty otherwise.
void FindPjlPaperName(const PjlPaperRow* table, const WCHAR* size_name, char (&paper_name)[128]);
