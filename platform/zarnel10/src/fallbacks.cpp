// Standard drawing functions and the visible-region test.
#include <zrender.h>

ZT_Contour_Set_Data::~ZT_Contour_Set_Data() = default;
ZT_Shared_Image::~ZT_Shared_Image() = default;

bool ZT_Contour_Set_Data::point_inside(const ZT_Point&) const { return true; }

void ZD_Standard_Draw_DCI_Polytriangle(ZT_Renderer_Data*, const ZT_Rendition&, int, const ZT_DCI_Point*) {}
void ZD_Fill_2DI_Polygon(ZT_Renderer_Data*, const ZT_Rendition&, int, const ZT_DCI_Point*, int, int, bool, bool) {}
void ZD_Standard_Draw_DCI_Image(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const ZT_Shared_Image&) {}
void ZD_Standard_Draw_DCI_Bitonal_Image(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&,
                                        const ZT_DCI_Point&, int, const uint8_t*, const ZT_Bitonal_Format&) {}
