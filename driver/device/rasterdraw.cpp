// Drawing actions: what the host renders lands in the page raster.
#include "raster.h"

void raster_plotter_draw_dci_dot(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const uint32_t*) {}
void raster_plotter_draw_over400dpi_dci_dot(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&,
                                            const uint32_t*) {}
void raster_plotter_draw_dci_polytriangle(ZT_Renderer_Data*, const ZT_Rendition&, int, const ZT_DCI_Point*) {}
void raster_plotter_draw_dc_image_action(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DC_Point&,
                                         const ZT_Shared_Image&) {}
void raster_plotter_draw_dci_image_action(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&,
                                          const ZT_Shared_Image&) {}
void raster_plotter_draw_dci_bitonal_image(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&,
                                           const ZT_DCI_Point&, int, const uint8_t*, const ZT_Bitonal_Format&) {}
void raster_plotter_draw_index8_image(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const ZT_DCI_Point&,
                                      int, const uint8_t*) {}
void raster_plotter_draw_rgb32_image(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const ZT_DCI_Point&,
                                     int, const uint8_t*) {}
void raster_plotter_clear_drawing_buffer(ZT_Renderer_Data*) {}
