#include "dialog_state.h"

DetailSettings g_DetailSettings;
int g_DefaultPriorityIndex = 0;
int g_LinePriorityFlag = 0;

QualityTables& dialog_quality_tables() {
    static QualityTables tables = [] {
        QualityTables t;
        init_quality_tables(t);
        return t;
    }();
    return tables;
}
