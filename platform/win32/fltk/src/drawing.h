// How the real-window back end draws the controls of the model: each control
// inside its own rectangle, framed controls with their frame on the
// rectangle's outermost pixels.
#pragma once
#include <zr_windows.h>

#include <string>

namespace zr_real {

// The dialog's face colour (every pixel no control draws on).
constexpr unsigned char kFace[3] = {240, 240, 240};

void draw_face(int width, int height);
// A control at its rectangle (pixels in the window's client area).
void draw_control(const ZR_WindowState& control, bool pressed);

// Trackbar geometry, shared by drawing and the mouse: the channel's ends and
// the position under an x coordinate.
struct TrackbarLayout {
    int left, right, channel_y, thumb_top, thumb_bottom;
};
TrackbarLayout trackbar_layout(const RECT& r);
int trackbar_position_at(const ZR_WindowState& trackbar, int x);

// A control text without its mnemonic marks ("&Help" shows "Help"), in UTF-8.
std::string shown_text(const std::u16string& text);

// The dialog font for the system's ANSI code page: the face (a font family
// that fontconfig resolves) and its size in pixels. The Western editions
// draw with a face of the width and line height of the templates' font (13
// pixels a line, as the base units); Korean and Chinese ones with a face that
// has Hangul and the Chinese characters.
struct DialogFont {
    const char* face;
    int pixels;
};
DialogFont dialog_font(unsigned code_page);
// Makes it the current FLTK font (needs the display).
void use_dialog_font();

// The pixels a control's text needs as drawn, and the pixels the control
// gives it (its width, less a check box's box or a button's frame); both 0
// for a control whose text is not drawn.
void text_fit(const ZR_WindowState& control, int& needed, int& room);

}  // namespace zr_real
