// Job output.
#include "raster.h"

void RASTER_Driver::end_picture() { m_raster.release(); }
