// Host renderer stand-in: the renderer and device base classes with their
// drawing-action table, renderer options, palettes and colour cubes,
// renditions, visible-region contour sets, shared images with their image
// sources, and the standard drawing functions that a device falls back on.
//
// Coordinates: a device point has integer x, y, z; y grows upward. The
// renderer window is `window_size` dots wide and high; the device decides
// where a point lands in its page image.
#pragma once
#include <zarnel10.h>

#include <cstdint>
#include <memory>

// ---------------------------------------------------------------------------
// Small value types.
struct ZT_Int_RGB {
    int red = 0, green = 0, blue = 0;
};

struct ZT_DCI_Point {  // device point, integers
    int x = 0, y = 0, z = 0;
};

struct ZT_DC_Point {  // device point, floating
    float x = 0, y = 0, z = 0;
};

struct ZT_Point {  // world point tested against a contour set
    float x = 0, y = 0, z = 0;
};

// Colour systems of the renderer (the device's colour modes).
enum ZT_Color_System { ZT_COLOR_SYSTEM_INDEXED = 0, ZT_COLOR_SYSTEM_RGB = 1, ZT_COLOR_SYSTEM_BITONAL = 2 };

// Bitonal format of 1-bit image rows: 1 = a set bit is ink on black paper
// (a non-black colour), 3 = a set bit is black ink on non-black paper. 0 is
// no format (the renderer has not chosen one).
struct ZT_Bitonal_Format {
    int format = 0;
    int reserved = 0;
    bool operator==(const ZT_Bitonal_Format& o) const { return format == o.format; }
};

// ---------------------------------------------------------------------------
class ZT_Color_Cube;

// Palette of 256 colour words (alpha 24-31, red 16-23, green 8-15, blue
// 0-7). A value with shared storage: copies share their entries until one of
// them is changed (copy on write). A new palette is empty: every entry 0.
class ZT_Palette : public ZT_Object {
public:
    enum { ENTRIES = 256 };
    ZT_Palette();
    ZT_Palette(const ZT_Palette& o);
    ZT_Palette& operator=(const ZT_Palette& o);
    ~ZT_Palette() override;
    void set_entry(int index, uint32_t argb);  // outside 0-255: ignored
    uint32_t get_entry(int index) const;       // outside 0-255: 0
    int size() const { return ENTRIES; }
    // Writes the cube's colours into its entries; false (nothing written)
    // when the cube is not valid or does not fit into the palette.
    bool install(const ZT_Color_Cube& cube);
    // True while this palette shares its entries with another.
    bool shares_entries_with(const ZT_Palette& o) const { return m_entries == o.m_entries; }

private:
    void make_own();
    std::shared_ptr<uint32_t[]> m_entries;
};

// A colour cube of levels red x green x blue, placed in a palette from its
// first entry on. Entry first + (r * G + g) * B + b holds level r of red, g of
// green and b of blue, a level i of n being 255 * i / (n - 1) rounded to the
// nearest integer (a single level is 0).
class ZT_Color_Cube {
public:
    ZT_Color_Cube(ZT_Int_RGB levels, double gamma, int first_entry);
    void set_levels(ZT_Int_RGB levels) { m_levels = levels; m_valid = false; }
    ZT_Int_RGB get_levels() const { return m_levels; }
    void set_first_entry(int first) { m_first = first; }
    int get_first_entry() const { return m_first; }
    double get_gamma() const { return m_gamma; }
    // Checks the levels (1 to 256 each); a cube is installable only when its
    // last change was revalidated.
    bool revalidate();
    bool is_valid() const { return m_valid; }
    int entry_count() const { return m_levels.red * m_levels.green * m_levels.blue; }
    // The colour word (alpha 255) of the cube's entry i (0-based within the cube).
    uint32_t color(int i) const;

private:
    ZT_Int_RGB m_levels;
    double m_gamma;
    int m_first;
    bool m_valid = false;
};

// ---------------------------------------------------------------------------
// Renderer options.
class ZT_Renderer_Options {
public:
    int get_buffer_depth() const { return m_depth; }
    void set_buffer_depth(int d) { m_depth = d; }
    float get_pixel_aspect() const { return m_aspect; }
    void set_pixel_aspect(float a) { m_aspect = a; }
    void set_window_origin(int x, int y) { m_origin_x = x; m_origin_y = y; }
    int get_window_origin_x() const { return m_origin_x; }
    int get_window_origin_y() const { return m_origin_y; }
    void set_window_size(int w, int h) { m_width = w; m_height = h; }
    int get_window_width() const { return m_width; }
    int get_window_height() const { return m_height; }
    // The options keep the palette by value (sharing its entries).
    void set_palette(const ZT_Palette& p) { m_palette = p; }
    const ZT_Palette& get_palette() const { return m_palette; }
    void set_color_system(int s) { m_color_system = s; }
    int get_color_system() const { return m_color_system; }
    void set_pattern_scale(float s) { m_pattern_scale = s; }
    float get_pattern_scale() const { return m_pattern_scale; }
    void set_bitonal_format(ZT_Bitonal_Format f) { m_bitonal = f; }
    void set_bitonal_format(int f) { m_bitonal.format = f; }
    const ZT_Bitonal_Format& bitonal_format() const { return m_bitonal; }

private:
    int m_depth = 8;
    float m_aspect = 1.0f;
    int m_origin_x = 0, m_origin_y = 0;
    int m_width = 0, m_height = 0;
    ZT_Palette m_palette;
    int m_color_system = ZT_COLOR_SYSTEM_RGB;
    float m_pattern_scale = 1.0f;
    ZT_Bitonal_Format m_bitonal;
};

class ZT_Plotter_Options {
public:
    void set_fat_dots_as_squares(bool on) { m_fat_dots_as_squares = on; }
    bool get_fat_dots_as_squares() const { return m_fat_dots_as_squares; }

private:
    bool m_fat_dots_as_squares = true;
};

// Named options a device offers the host (the raster device offers none of
// its own).
class ZT_Option_Table {
public:
    int count() const { return int(m_names.size()); }
    void add(const WCHAR* name) { m_names.emplace_back(name); }
    const ZT_String& name_at(int i) const { return m_names.at(std::size_t(i)); }

private:
    std::vector<ZT_String> m_names;
};

// ---------------------------------------------------------------------------
// Visible region: closed contours of world points (each closed from its last
// point to its first). `point_inside` uses the even-odd rule over all
// contours together: a point is inside when an odd number of contour edges
// crosses its horizontal line strictly to its right, an edge counting for the
// y values from its lower end up to but not including its upper end. So a
// point on a left or bottom boundary is inside and one on a right or top
// boundary is outside, and two regions that share a boundary never both hold
// a point of it. Computed in double precision; NaN is outside.
class ZT_Contour_Set_Data : public ZT_Object {
public:
    ~ZT_Contour_Set_Data() override;
    void add_contour(std::vector<ZT_Point> points) { m_contours.push_back(std::move(points)); }
    int contour_count() const { return int(m_contours.size()); }
    const std::vector<ZT_Point>& contour(int i) const { return m_contours.at(std::size_t(i)); }
    // The two further values the host keeps with the set (handed to image sources).
    int get_fill_rule() const { return m_fill_rule; }
    int get_flags() const { return m_flags; }
    bool point_inside(const ZT_Point& p) const;

private:
    std::vector<std::vector<ZT_Point>> m_contours;
    int m_fill_rule = 0;
    int m_flags = 0;
};

// Rendition of a drawing action: how the host wants it drawn.
enum { ZT_STYLE_SOLID = 0, ZT_STYLE_HOST_TESSELLATED = 64 };

struct ZT_Rendition {
    ZT_Smart_Pointer<ZT_Contour_Set_Data> visible_region;  // may be absent
    int style = ZT_STYLE_SOLID;
    float line_weight = 0.0f;  // 0: the thinnest line
    int color_index = 0;       // palette index (indexed colour)
    uint32_t rgb = 0;          // 0x00RRGGBB
};

// ---------------------------------------------------------------------------
// Images handed to the image actions.
struct ZT_Image_Request;
struct ZT_Image_Strip;

// The host's image source: delivers an image strip by strip.
struct ZT_Image_Source {
    // Inclusive source rectangle; source y grows upward like device y.
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    ZT_Image_Strip* (*request)(const ZT_Image_Request* request, void* user, void** context) = nullptr;
    void (*release)(ZT_Image_Strip* strip, void* user, void* context) = nullptr;
    void* user = nullptr;
    void* context = nullptr;
    uint8_t busy = 0;            // 1 while a strip is out
    uint8_t draw_directly = 0;   // 1: write pixels straight into the page
    double transform[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int attribute = 0;
    int16_t attribute16 = 0;
    int color[3] = {0, 0, 0};
};

// One request for a strip. The strip's rows are source rows first_row to
// last_row; the strip record delivers them from last_row (the top row) down
// to first_row, one row every `stride` bytes.
struct ZT_Image_Request {
    int x0 = 0, first_row = 0, x1 = 0, last_row = 0;
    int x0_again = 0, first_row_again = 0, x1_again = 0, last_row_again = 0;
    int attribute = 0;
    int16_t attribute16 = 0;
    int format = 0;          // 3: 32-bit, 1: 8-bit or 2-bit, 0: 1-bit
    int depth = 0;           // bits a pixel: 32, 8, 2 or 1
    uint8_t background[3] = {0, 0, 0};
    uint8_t transparent_key[3] = {0, 0, 0};
    uint8_t foreground[3] = {0, 0, 0};
    int serial = 0;
    const uint8_t (*palette)[3] = nullptr;  // 256 red, green, blue triples
    int16_t reserved = 0;
    double scale = 1.0;
    double transform[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int16_t strip_count = 0;
    int16_t strip_number = 0;  // from 1
    int polygon_points = 0;
    const int* polygon = nullptr;  // polygon_points pairs x, y
    int polygon_fill_rule = 0;
    int polygon_flags = 0;
};

struct ZT_Image_Strip {
    const uint8_t* rows = nullptr;
    int stride = 0;
    int16_t status1 = 0, status2 = 0;  // non-zero: the source failed
};

// Formats of a shared image.
enum {
    ZT_IMAGE_BITONAL = 1,   // 1 bit a pixel, MSB first; a set bit is the rendition's colour, a clear one is not drawn
    ZT_IMAGE_INDEX8 = 2,    // palette indices
    ZT_IMAGE_RGB32 = 3,     // 32-bit colour words 0x00RRGGBB
    ZT_IMAGE_SOURCE = 8,    // pixels come from an image source
};

class ZT_Shared_Image : public ZT_Object {
public:
    ~ZT_Shared_Image() override;
    int get_format() const { return m_format; }
    int get_width() const { return m_width; }
    int get_row_count() const { return m_rows; }
    int get_stride() const { return m_stride; }
    const uint8_t* get_pixels() const { return m_pixels; }  // top row first
    ZT_Image_Source* get_image_source() const { return m_source; }
    // An image of rows in memory (not owned), or of an image source (not owned).
    void set_pixels(int format, int width, int rows, int stride, const uint8_t* pixels) {
        m_format = format; m_width = width; m_rows = rows; m_stride = stride; m_pixels = pixels;
    }
    void set_image_source(ZT_Image_Source* source) {
        m_format = ZT_IMAGE_SOURCE; m_source = source;
        m_width = source ? source->x1 - source->x0 + 1 : 0;
        m_rows = source ? source->y1 - source->y0 + 1 : 0;
    }

private:
    int m_format = 0, m_width = 0, m_rows = 0, m_stride = 0;
    const uint8_t* m_pixels = nullptr;
    ZT_Image_Source* m_source = nullptr;
};

// ---------------------------------------------------------------------------
// Drawing actions. The host calls an enabled action with the device and the
// action's arguments; the device writes a record as {device, function, 0, 1}.
class ZT_Renderer_Data;

enum {
    ZT_ACTION_DCI_POLYTRIANGLE = 13,
    ZT_ACTION_DCI_DOT = 87,
    ZT_ACTION_DC_IMAGE = 89,
    ZT_ACTION_DCI_IMAGE = 91,
    ZT_ACTION_RGB32_IMAGE = 97,
    ZT_ACTION_INDEX8_IMAGE = 101,
    ZT_ACTION_BITONAL_IMAGE = 105,
    ZT_ACTION_CLEAR = 114,
    ZT_ACTION_COUNT = 128,
};

typedef void (*ZT_Action_Function)();

struct ZT_Action_Record {
    ZT_Renderer_Data* owner = nullptr;
    ZT_Action_Function function = nullptr;
    int reserved = 0;
    int enabled = 0;
};

// Signatures of the actions by number.
typedef void (*ZT_Dot_Action)(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const uint32_t* color);
typedef void (*ZT_Polytriangle_Action)(ZT_Renderer_Data*, const ZT_Rendition&, int count, const ZT_DCI_Point* points);
typedef void (*ZT_DC_Image_Action)(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DC_Point&, const ZT_Shared_Image&);
typedef void (*ZT_DCI_Image_Action)(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point&, const ZT_Shared_Image&);
typedef void (*ZT_Bitonal_Image_Action)(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point& first,
                                        const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                        const ZT_Bitonal_Format& format);
typedef void (*ZT_Pixel_Image_Action)(ZT_Renderer_Data*, const ZT_Rendition&, const ZT_DCI_Point& first,
                                      const ZT_DCI_Point& second, int stride, const uint8_t* rows);
typedef void (*ZT_Clear_Action)(ZT_Renderer_Data*);

template <class F>
ZT_Action_Function zt_action(F f) { return reinterpret_cast<ZT_Action_Function>(f); }

// ---------------------------------------------------------------------------
// What the host tells a device about the document of a job.
struct ZT_Document_Info {
    ZT_String document_name;
};

// ---------------------------------------------------------------------------
// Renderer base. Its virtual operations stand in the order in which the host
// calls them by position; the device base continues the table.
class ZT_Counted : public ZT_Object {
public:
    ~ZT_Counted() override;
};

class ZT_Renderer_Data : public ZT_Counted {
public:
    ZT_Renderer_Data();
    ~ZT_Renderer_Data() override;

    virtual void* get_extension();
    virtual ZT_Renderer_Options& get_renderer_options();
    virtual const ZT_Renderer_Options& get_renderer_options() const;
    virtual void optimize_current_options();
    virtual void optimize_current_renderer_options();
    virtual ZT_Option_Table* get_option_table();

    // The current renderer options (what the renderer draws with now).
    ZT_Renderer_Options& current_renderer_options() { return m_current_options; }
    const ZT_Renderer_Options& current_renderer_options() const { return m_current_options; }

    // The action table.
    const ZT_Action_Record& action(int number) const;
    void set_action(int number, const ZT_Action_Record& record);
    // Turns the host's standard actions on or off (off: only what the device
    // registers is called; everything else goes to the standard functions).
    void set_standard_actions(bool on);
    bool standard_actions() const { return m_standard_actions; }

protected:
    ZT_Renderer_Options m_renderer_options;
    ZT_Renderer_Options m_current_options;
    ZT_Option_Table m_option_table;

private:
    ZT_Action_Record m_actions[ZT_ACTION_COUNT];
    bool m_standard_actions = true;
};

// ---------------------------------------------------------------------------
// Host side: how the renderer calls a device's actions. Each call goes to the
// registered, enabled action; where none is registered the standard function
// draws through the device's other actions.
void ZR_Draw_Dot(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p, const uint32_t* color = nullptr);
void ZR_Draw_Polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count, const ZT_DCI_Point* points);
void ZR_Draw_DC_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DC_Point& p, const ZT_Shared_Image& image);
void ZR_Draw_DCI_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p, const ZT_Shared_Image& image);
void ZR_Draw_Bitonal_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                           const ZT_DCI_Point& second, int stride, const uint8_t* rows, const ZT_Bitonal_Format& format);
void ZR_Draw_Index8_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                          const ZT_DCI_Point& second, int stride, const uint8_t* rows);
void ZR_Draw_RGB32_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                         const ZT_DCI_Point& second, int stride, const uint8_t* rows);
void ZR_Clear(ZT_Renderer_Data* device);

// ---------------------------------------------------------------------------
// Standard drawing functions. They draw through the device's registered
// actions, so what they draw lands where the device puts its own drawing.
//
// Output. Pixels are written as runs on one device row, cut beforehand to the
// renderer window of the current renderer options: columns 0 to window width
// and rows 0 to window height, both inclusive (the page is one dot larger
// than the window size); nothing outside is ever passed to an action. A run
// goes, by the colour system of the current renderer options, to
//   indexed (0): action 101 as a one-row image of palette indices;
//   RGB (1):     action 97 as a one-row image of 32-bit words 0x00RRGGBB
//                (stride 4 x run length);
//   bitonal (2): action 105 as a one-row image in the bitonal format of the
//                current renderer options, with that format: in format 3 a set
//                bit is a colour whose low 24 bits are 0 (black), in format 1
//                a colour whose low 24 bits are not 0;
// each at most 4096 pixels long, first corner left, second corner right.
// When that action is not registered (or, bitonal, the format is neither 1
// nor 3), the run is drawn dot by dot through action 87 with the pixel's
// colour as the colour argument (the palette index, or the colour word, whose
// bit the device decides). Without either action nothing is drawn.
//
// Triangle strip: every triangle of the strip (points i, i+1, i+2) goes
// through `ZD_Fill_2DI_Polygon` with weight 1 and `wider` true when the
// triangle's bounding box is wider than it is tall.
void ZD_Standard_Draw_DCI_Polytriangle(ZT_Renderer_Data* device, const ZT_Rendition& r, int count,
                                       const ZT_DCI_Point* points);
// Polygon fill: one closed contour of `count` points (`contours` must be 1;
// any other value draws nothing), in the rendition's colour (its colour index
// when indexed, its RGB colour otherwise).
//
// Coverage. Pixel centres lie at the integer points. A pixel is painted when
// its centre lies inside the polygon (even-odd rule), or on its boundary on a
// left edge (the inside lies to the right, towards greater x) or on a top
// edge (a horizontal edge with the inside below it, towards smaller device y,
// i.e. further down the page). Row by row: an edge counts on row y when its
// lower end < y <= its upper end; crossings are paired from the left and each
// pair paints x from ceil(left crossing) to ceil(right crossing) - 1, in exact
// integer arithmetic. Polygons that share an edge (the triangles of a strip
// or a fan) therefore paint every pixel of the shared edge once and leave no
// gap between them; a triangle's lowest row and right-hand edge go to its
// neighbours.
//
// Lines. A polygon whose points all lie on one line (or are all one point)
// has no inside and would vanish: a zero-width hairline strip, a line
// tessellated thinner than a dot, a single dot. It is drawn instead as a
// one-pixel line along its long axis, x when `wider` is true, y otherwise
// (the device passes the axis along which the bounding box is longer): at
// every integer position from its least to its greatest coordinate on that
// axis, the pixel nearest the middle of its extent across the axis (halves
// rounded up), ends included, and joined to the previous position where the
// two are more than one pixel apart. So consecutive segments of a hairline
// meet at their shared points and never break up; pixels of such lines (and
// only those) may be painted more than once. Within one strip (the host's
// `ZR_Draw_Polytriangle`, or `ZD_Standard_Draw_DCI_Polytriangle`), a triangle
// whose line is the one the triangle before it drew, in the same rendition
// (the second half of a zero-width quad), draws nothing: such a line is
// written once. Every polygon with an inside
// keeps the exact coverage above, even where it covers no pixel centre: a
// sliver of a line one dot wide leaves its pixels to its neighbour instead of
// thickening the line. `weight` (the host's line weight in dots) changes
// nothing: the strip's triangles already carry the line's width, and a wider
// substitute would paint over its neighbours. `outline` true draws only the
// edges, each as such a line along its own long axis.
//
// Visible region: when the rendition carries one, only pixels whose centre
// (as a ZT_Point of the device x, y, z) is inside it are drawn, dot by dot
// through action 87 (nothing when the device has no dot action).
void ZD_Fill_2DI_Polygon(ZT_Renderer_Data* device, const ZT_Rendition& r, int count, const ZT_DCI_Point* points,
                         int contours, int weight, bool wider, bool outline);
// An image of rows in memory (`ZT_IMAGE_BITONAL`, `ZT_IMAGE_INDEX8` or
// `ZT_IMAGE_RGB32`; other formats draw nothing): its top row on device row
// p.y, row k on device row p.y - k (down the page), pixel j at column p.x + j;
// a stride of 0 or less means packed rows. Drawn row by row as above, the
// pixels cut to the window. Bitonal images draw their set bits in the
// rendition's colour and leave clear bits untouched; indexed images take the
// renderer options' palette where the colour system is not indexed, and RGB
// images the nearest entry of that palette (the first of equals) where it is.
// The visible region is not tested.
void ZD_Standard_Draw_DCI_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& p,
                                const ZT_Shared_Image& image);
// A bitonal image between two corners, as the device's bitonal action takes
// it: columns from the lesser to the greater x, row i of `rows` (every
// `stride` bytes; 0 or less: packed) on device row (greater y) - i, one bit a
// pixel from the most significant bit on. In `format` 3 a set bit is black and
// a clear bit white (the paper); in format 1 a set bit is a non-black colour,
// drawn white, and a clear bit black; other formats draw nothing. Every pixel
// is drawn as described under Output: on a bitonal renderer the rows are
// turned into its bitonal format and go to action 105 with that format (so a
// device whose bitonal action hands other formats back here ends there);
// other colour systems get black and white through their image action (an
// indexed one the palette entries nearest to them), and without one the
// pixels go dot by dot.
void ZD_Standard_Draw_DCI_Bitonal_Image(ZT_Renderer_Data* device, const ZT_Rendition& r, const ZT_DCI_Point& first,
                                        const ZT_DCI_Point& second, int stride, const uint8_t* rows,
                                        const ZT_Bitonal_Format& format);

// ---------------------------------------------------------------------------
// Device base: the life of a device through its pictures.
struct ZT_Int_Rect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class ZT_Device_Data : public ZT_Renderer_Data {
public:
    ~ZT_Device_Data() override;
    virtual int establish_configuration();
    virtual int establish_all();
    virtual void begin_picture(const ZT_Document_Info& info);
    virtual void begin_picture_all(const ZT_Document_Info& info);
    virtual void end_picture();
    virtual void end_picture_all();
    virtual void update(const ZT_Int_Rect& rect);
    virtual void update_all();
    virtual void host_notify();
};
