// Job preparation.
#include "raster.h"

int g_IndexedGreyFlag = 0;
int g_RgbGreyFlag = 0;
QualityTables g_DeviceQualityTables;

void RASTER_Driver::begin_picture(const ZT_Document_Info&) { m_printable = 0; }
int RASTER_Driver::probe_print_modes(const void*) { return 0; }
int RASTER_Driver::file_exists(const WCHAR*) { return 0; }
