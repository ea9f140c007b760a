// The triangle strip being drawn on this thread, shared by the host's call of
// the strip action and the polygon fill that draws the strip's triangles.
#pragma once

#include <zrender.h>

namespace zarnel {

// The last one-pixel line a strip's triangle drew: a triangle of the same
// strip that would draw the same line again (the second half of a zero-width
// quad) paints nothing new and is left out, so the strip's pixels are written
// once.
struct Strip_Line {
    bool drawn = false;
    ZT_DCI_Point first{}, last{};  // the line's ends, the least (x, y) first
    bool x_axis = false;
    int z = 0;
    int color_index = 0;
    uint32_t rgb = 0;
    const ZT_Contour_Set_Data* region = nullptr;

    bool same(const Strip_Line& o) const {
        return drawn && o.drawn && first.x == o.first.x && first.y == o.first.y && last.x == o.last.x &&
               last.y == o.last.y && x_axis == o.x_axis && z == o.z && color_index == o.color_index &&
               rgb == o.rgb && region == o.region;
    }
};

struct Strip_State {
    const ZT_Renderer_Data* device = nullptr;
    Strip_Line line;
};

// While it lives, polygon fills on `device` on this thread belong to one
// strip; scopes nest (a strip action that hands its strip to the standard
// function opens a second one).
class Strip_Scope {
public:
    explicit Strip_Scope(const ZT_Renderer_Data* device);
    ~Strip_Scope();
    Strip_Scope(const Strip_Scope&) = delete;
    Strip_Scope& operator=(const Strip_Scope&) = delete;

private:
    Strip_State m_state;
    Strip_State* m_outer;
};

// The strip of `device` being drawn on this thread, or null.
Strip_State* current_strip(const ZT_Renderer_Data* device);

}  // namespace zarnel
