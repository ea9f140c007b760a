#include "drawing.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <windows.h>

#include <algorithm>
#include <vector>

namespace zr_real {
namespace {

struct Rgb {
    unsigned char r, g, b;
};
constexpr Rgb kText = {0, 0, 0};
constexpr Rgb kGreyText = {120, 120, 120};
constexpr Rgb kShadow = {160, 160, 160};
constexpr Rgb kLight = {255, 255, 255};
constexpr Rgb kFieldFrame = {122, 122, 122};
constexpr Rgb kButtonFace = {225, 225, 225};
constexpr Rgb kButtonPressed = {204, 228, 247};
constexpr Rgb kButtonFrame = {173, 173, 173};
constexpr Rgb kDefaultFrame = {0, 120, 215};
constexpr Rgb kGreyFace = {204, 204, 204};
constexpr Rgb kBar = {6, 176, 37};

void color(Rgb c) { fl_color(c.r, c.g, c.b); }

void frame(int x, int y, int w, int h, Rgb c) {
    color(c);
    fl_rect(x, y, w, h);
}

struct Area {
    int x, y, w, h;
};
Area area(const RECT& r) { return {int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)}; }

// Text with its mnemonic underlined, from (x, baseline).
void text_at(const std::u16string& text, int x, int baseline, Rgb c) {
    std::string shown;
    std::string before_mark;
    bool marked = false;
    std::string marked_char;
    std::u16string rest;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&' && !marked) {
                marked = true;
                before_mark = shown;
                marked_char = ZR_ToUtf8(std::u16string(1, text[i]));
            }
        }
        shown += ZR_ToUtf8(std::u16string(1, text[i]));
    }
    color(c);
    fl_draw(shown.c_str(), x, baseline);
    if (marked) {
        int from = x + int(fl_width(before_mark.c_str()));
        int to = from + int(fl_width(marked_char.c_str()));
        fl_line(from, baseline + 1, to - 1, baseline + 1);
    }
}

int text_width(const std::u16string& text) { return int(fl_width(shown_text(text).c_str())); }

Rgb text_color(const ZR_WindowState& s) { return s.enabled ? kText : kGreyText; }

void draw_label(const ZR_WindowState& s) {
    Area a = area(s.rect);
    const DWORD align = s.style & SS_TYPEMASK;
    int x = a.x;
    int width = text_width(s.text);
    if ((s.ex_style & WS_EX_RIGHT) || align == SS_RIGHT) x = a.x + a.w - width;
    else if (align == SS_CENTER) x = a.x + (a.w - width) / 2;
    text_at(s.text, x, a.y + fl_height() - fl_descent(), text_color(s));
}

// An etched or sunken line: shadow on its first row, light below it.
void draw_line(const ZR_WindowState& s) {
    Area a = area(s.rect);
    color(kShadow);
    fl_line(a.x, a.y, a.x + a.w - 1, a.y);
    if (a.h > 1) {
        color(kLight);
        fl_line(a.x, a.y + 1, a.x + a.w - 1, a.y + 1);
    }
}

void draw_icon(const ZR_WindowState& s) {
    ZR_IconImage image;
    if (!ZR_GetIconImage(s.icon, image) || image.width <= 0 || image.height <= 0) return;
    std::vector<unsigned char> rgba(size_t(image.width) * size_t(image.height) * 4);
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
        uint32_t p = image.argb[i];
        unsigned char r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF, alpha = p >> 24;
        if (!s.enabled) r = g = b = (unsigned char)((r * 30 + g * 59 + b * 11) / 100 / 2 + 100);
        rgba[i * 4] = r;
        rgba[i * 4 + 1] = g;
        rgba[i * 4 + 2] = b;
        rgba[i * 4 + 3] = alpha;
    }
    Fl_RGB_Image picture(rgba.data(), image.width, image.height, 4);
    picture.draw(int(s.rect.left), int(s.rect.top));
}

// The frame of a group box runs through the middle of its caption.
void draw_group_box(const ZR_WindowState& s) {
    Area a = area(s.rect);
    int top = a.y + fl_height() / 2;
    color(kShadow);
    fl_rect(a.x, top, a.w - 1, a.y + a.h - top - 1);
    color(kLight);
    fl_line(a.x + 1, top + 1, a.x + a.w - 3, top + 1);
    fl_line(a.x + 1, top + 1, a.x + 1, a.y + a.h - 3);
    fl_line(a.x, a.y + a.h - 1, a.x + a.w - 1, a.y + a.h - 1);
    fl_line(a.x + a.w - 1, top, a.x + a.w - 1, a.y + a.h - 1);
    if (s.text.empty()) return;
    int width = text_width(s.text);
    fl_color(kFace[0], kFace[1], kFace[2]);
    fl_rectf(a.x + 6, a.y, width + 4, fl_height());
    text_at(s.text, a.x + 8, a.y + fl_height() - fl_descent(), text_color(s));
}

void draw_push_button(const ZR_WindowState& s, bool pressed) {
    Area a = area(s.rect);
    const bool is_default = (s.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    color(!s.enabled ? kGreyFace : pressed ? kButtonPressed : kButtonFace);
    fl_rectf(a.x, a.y, a.w, a.h);
    frame(a.x, a.y, a.w, a.h, s.enabled && is_default ? kDefaultFrame : kButtonFrame);
    if (s.enabled && is_default) frame(a.x + 1, a.y + 1, a.w - 2, a.h - 2, kDefaultFrame);
    int width = text_width(s.text);
    int baseline = a.y + (a.h + fl_height()) / 2 - fl_descent();
    text_at(s.text, a.x + (a.w - width) / 2 + (pressed ? 1 : 0), baseline + (pressed ? 1 : 0), text_color(s));
    if (s.focused) {
        fl_color(0, 0, 0);
        fl_line_style(FL_DOT);
        fl_rect(a.x + 3, a.y + 3, a.w - 6, a.h - 6);
        fl_line_style(0);
    }
}

void draw_check_box(const ZR_WindowState& s) {
    Area a = area(s.rect);
    const int box = std::min(13, a.h);
    int top = a.y + (a.h - box) / 2;
    color(s.enabled ? kLight : kGreyFace);
    fl_rectf(a.x, top, box, box);
    frame(a.x, top, box, box, s.enabled ? Rgb{51, 51, 51} : kShadow);
    if (s.check == BST_CHECKED) {
        color(text_color(s));
        for (int d = 0; d < 2; ++d) {
            fl_line(a.x + 3, top + 6 + d, a.x + 5, top + 8 + d);
            fl_line(a.x + 5, top + 8 + d, a.x + 9, top + 4 + d);
        }
    }
    text_at(s.text, a.x + box + 5, a.y + (a.h + fl_height()) / 2 - fl_descent(), text_color(s));
    if (s.focused) {
        // A dotted frame around the text, as the platform marks the focus.
        fl_color(0, 0, 0);
        fl_line_style(FL_DOT);
        int width = std::min(text_width(s.text) + 3, a.w - box - 3);
        fl_rect(a.x + box + 3, a.y, width, a.h);
        fl_line_style(0);
    }
}

void draw_combo_box(const ZR_WindowState& s) {
    Area a = area(s.rect);
    color(s.enabled ? kLight : kGreyFace);
    fl_rectf(a.x, a.y, a.w, a.h);
    frame(a.x, a.y, a.w, a.h, s.enabled ? kFieldFrame : kShadow);
    // The drop-down arrow.
    const int button = std::min(17, a.w / 2);
    int cx = a.x + a.w - button / 2 - 2, cy = a.y + a.h / 2;
    color(s.enabled ? Rgb{64, 64, 64} : kShadow);
    fl_polygon(cx - 4, cy - 2, cx + 4, cy - 2, cx, cy + 2);
    if (s.selection >= 0 && size_t(s.selection) < s.items.size()) {
        fl_push_clip(a.x + 2, a.y + 1, a.w - button - 4, a.h - 2);
        std::string t = ZR_ToUtf8(s.items[size_t(s.selection)]);
        color(text_color(s));
        fl_draw(t.c_str(), a.x + 4, a.y + (a.h + fl_height()) / 2 - fl_descent());
        fl_pop_clip();
    }
    if (s.focused) {
        fl_color(0, 0, 0);
        fl_line_style(FL_DOT);
        fl_rect(a.x + 2, a.y + 2, a.w - button - 4, a.h - 4);
        fl_line_style(0);
    }
}

// Ticks above the channel, the thumb pointing up to them.
void draw_trackbar(const ZR_WindowState& s) {
    TrackbarLayout t = trackbar_layout(s.rect);
    color(kShadow);
    fl_rectf(t.left, t.channel_y, t.right - t.left, 4);
    color(kLight);
    fl_line(t.left, t.channel_y + 3, t.right - 1, t.channel_y + 3);
    const int span = std::max(1, s.range_max - s.range_min);
    auto x_of = [&](int position) { return t.left + (position - s.range_min) * (t.right - t.left - 1) / span; };
    if ((s.style & TBS_AUTOTICKS) && s.tic_frequency > 0) {
        color(s.enabled ? kText : kShadow);
        for (int p = s.range_min; p <= s.range_max; p += s.tic_frequency)
            fl_line(x_of(p), int(s.rect.top) + 2, x_of(p), int(s.rect.top) + 5);
    }
    if (s.focused) {
        fl_color(0, 0, 0);
        fl_line_style(FL_DOT);
        fl_rect(int(s.rect.left), int(s.rect.top), int(s.rect.right - s.rect.left), int(s.rect.bottom - s.rect.top));
        fl_line_style(0);
    }
    int x = x_of(std::clamp(s.position, s.range_min, s.range_max));
    color(s.enabled ? (s.focused ? kDefaultFrame : Rgb{0, 90, 180}) : kShadow);
    fl_begin_polygon();
    fl_vertex(x - 5, t.thumb_bottom);
    fl_vertex(x + 5, t.thumb_bottom);
    fl_vertex(x + 5, t.thumb_top + 5);
    fl_vertex(x, t.thumb_top);
    fl_vertex(x - 5, t.thumb_top + 5);
    fl_end_polygon();
}

void draw_progress_bar(const ZR_WindowState& s) {
    Area a = area(s.rect);
    color(kLight);
    fl_rectf(a.x, a.y, a.w, a.h);
    frame(a.x, a.y, a.w, a.h, kButtonFrame);
    const int span = s.range_max - s.range_min;
    if (span <= 0) return;
    long filled = long(std::clamp(s.position - s.range_min, 0, span)) * (a.w - 2) / span;
    color(kBar);
    if (filled > 0) fl_rectf(a.x + 1, a.y + 1, int(filled), a.h - 2);
}

}  // namespace

std::string shown_text(const std::u16string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return ZR_ToUtf8(out);
}

TrackbarLayout trackbar_layout(const RECT& r) {
    const int h = int(r.bottom - r.top);
    TrackbarLayout t;
    t.left = int(r.left) + 8;
    t.right = int(r.right) - 8;
    t.thumb_top = int(r.top) + 7;
    t.thumb_bottom = int(r.top) + std::min(h - 3, 26);
    t.channel_y = (t.thumb_top + t.thumb_bottom) / 2;
    return t;
}

int trackbar_position_at(const ZR_WindowState& s, int x) {
    TrackbarLayout t = trackbar_layout(s.rect);
    const int span = s.range_max - s.range_min;
    const int width = std::max(1, t.right - t.left - 1);
    int offset = std::clamp(x - t.left, 0, width);
    return s.range_min + (offset * span + width / 2) / width;
}

DialogFont dialog_font(unsigned code_page) {
    if (code_page == 949 || code_page == 936) return {"WenQuanYi Micro Hei", 12};
    return {"Liberation Sans", 11};
}

void use_dialog_font() {
    // Two faces of the program's own: the one of the code page in force is used.
    static bool registered = false;
    if (!registered) {
        // A leading space: the name is the family, in its regular style.
        static std::string western = std::string(" ") + dialog_font(1252).face;
        static std::string eastern = std::string(" ") + dialog_font(949).face;
        Fl::set_font(FL_FREE_FONT, western.c_str());
        Fl::set_font(Fl_Font(FL_FREE_FONT + 1), eastern.c_str());
        registered = true;
    }
    unsigned code_page = GetACP();
    DialogFont f = dialog_font(code_page);
    fl_font(code_page == 949 || code_page == 936 ? Fl_Font(FL_FREE_FONT + 1) : FL_FREE_FONT, f.pixels);
}

void text_fit(const ZR_WindowState& s, int& needed, int& room) {
    needed = room = 0;
    const int width = int(s.rect.right - s.rect.left);
    switch (s.kind) {
        case ZR_WindowKind::Label: room = width; break;
        case ZR_WindowKind::CheckBox: room = width - std::min(13, int(s.rect.bottom - s.rect.top)) - 5; break;
        case ZR_WindowKind::PushButton: room = width - 6; break;       // inside the frame and the focus mark
        case ZR_WindowKind::GroupBox: room = width - 16; break;        // from 8 in, to the frame's corner
        default: return;
    }
    if (s.text.empty()) {
        room = 0;
        return;
    }
    use_dialog_font();
    needed = int(fl_width(shown_text(s.text).c_str()) + 0.999);
}

void draw_face(int width, int height) {
    fl_color(kFace[0], kFace[1], kFace[2]);
    fl_rectf(0, 0, width, height);
}

void draw_control(const ZR_WindowState& s, bool pressed) {
    if (!s.visible) return;
    Area a = area(s.rect);
    fl_push_clip(a.x, a.y, a.w, a.h);
    use_dialog_font();
    switch (s.kind) {
        case ZR_WindowKind::Label: draw_label(s); break;
        case ZR_WindowKind::Line: draw_line(s); break;
        case ZR_WindowKind::Icon: draw_icon(s); break;
        case ZR_WindowKind::GroupBox: draw_group_box(s); break;
        case ZR_WindowKind::PushButton: draw_push_button(s, pressed); break;
        case ZR_WindowKind::CheckBox: draw_check_box(s); break;
        case ZR_WindowKind::ComboBox: draw_combo_box(s); break;
        case ZR_WindowKind::Trackbar: draw_trackbar(s); break;
        case ZR_WindowKind::ProgressBar: draw_progress_bar(s); break;
        case ZR_WindowKind::Dialog: break;
    }
    fl_pop_clip();
}

}  // namespace zr_real
