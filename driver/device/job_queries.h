// The pjl paper table: the host's media size names and the paper names of
// the printer's job language.
#pragma once
#include <windows.h>

enum { PJL_PAPER_ROWS = 53 };

struct PjlPaperRow {
    const WCHAR* media_size;  // beginning of the host's media size name
    const char* pjl_name;
};

// The table of an edition (by its letter; the English table for any other).
// The last row is empty and matches every name.
const PjlPaperRow* pjl_paper_table(char edition);

// The PJL paper name of a media size name: the first row whose name begins
// `size_name`; "CUSTOM" for user-defined sizes ("User-..." or
// "UserDefined..."); empty otherwise.
void find_pjl_paper_name(const PjlPaperRow* table, const WCHAR* size_name, char (&paper_name)[128]);
