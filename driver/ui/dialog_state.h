// What the two dialogs share module-wide: the detail settings exchange, the
// dialog's own copy of the quality tables and print-mode working table, and
// what the priority list builder leaves for the handlers. One dialog at a
// time uses them.
#pragma once
#include "shared_tables.h"

// The six values the Media Detailed Settings dialog edits.
struct DetailSettings {
    int PaperHeadEdge = 0;
    int DryScan = 0;
    int DryPage = 0;
    int SaftyLead = 0;
    int CutSpeed = 0;
    int HeadAdjust = 0;
};
extern DetailSettings g_DetailSettings;

// The dialog's quality tables and working table (the device keeps its own).
QualityTables& DialogQualityTables();

// Set by the priority list builder: the entry a media change selects, and
// whether the media offers "Line Drawing/Text".
extern int g_DefaultPriorityIndex;
extern int g_LinePriorityFlag;
