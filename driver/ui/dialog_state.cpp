#include "dialog_state.h"

DetailSettings g_DetailSettings;
int g_DefaultPriorityIndex = 0;
int g_LinePriorityFlag = 0;

QualityTables& DialogQualityTables() {
    static QualityTables tables = [] {
        QualityTables t;
        InitQualityTables(t);
        return t;
    }();
    return tables;
}
