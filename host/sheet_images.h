// Images on a sheet, handed to the device as a CAD host's renderer hands
// them: converted to the device's colour system and drawn through its image
// action, or, when large or partly transparent, delivered strip by strip by
// an image source that the device asks.
#pragma once
#include <zrender.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_session.h"
#include "png_io.h"

class WorkerPool;

// What the host knows of the device it renders for: the renderer window, the
// resolution, the colour system with its palette and bitonal format, and the
// paper colour.
struct SheetInfo {
    int width = 0, height = 0;  // renderer window in dots
    // The part of the window the printer prints, from its top-left corner:
    // the window reaches past it (10 columns and a row), so images are placed
    // within this.
    int printable_width = 0, printable_height = 0;
    int dpi = 100;
    int color_system = ZT_COLOR_SYSTEM_RGB;
    ZT_Palette palette;
    int bitonal_format = 0;
    uint32_t background = 0xFFFFFFFFu;  // red in bits 0-7
    bool black_paper() const { return (background & 0x00FFFFFFu) == 0; }
    double dots_per_mm() const { return dpi / 25.4; }
};
SheetInfo sheet_info_of(DeviceSession& session);

// Luminance of a colour (0 black to 255 white).
inline uint8_t luminance(uint8_t r, uint8_t g, uint8_t b) { return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000); }
// Ordered dither: true when a grey of `value` prints ink at (x, y).
bool dithered_ink(uint8_t value, int64_t x, int64_t y);

// The nearest entry of a 256-colour table, leaving out one index (-1: none).
class ColourMatcher {
public:
    ColourMatcher(const uint8_t (*rgb)[3], int excluded);
    ColourMatcher(const ZT_Palette& palette, int excluded);
    uint8_t index_of(uint8_t r, uint8_t g, uint8_t b);
    // A colour at (x, y) of an image: greys as the nearest entry, other
    // colours dithered between the six levels a channel of the colour cube
    // has, so that gradients do not print as bands.
    uint8_t dithered_index_of(uint8_t r, uint8_t g, uint8_t b, int64_t x, int64_t y);

private:
    void search(int cell);
    uint8_t m_rgb[256][3];
    int m_excluded;
    std::vector<int16_t> m_cache;  // by 6 bits a channel; -1 not yet known
};

// Rows of an image at device resolution, top row 0, as red, green, blue and
// alpha bytes.
class ImageRows {
public:
    virtual ~ImageRows() = default;
    virtual int64_t width() const = 0;
    virtual int64_t height() const = 0;
    // Pixels x to x + n - 1 of row y.
    virtual void rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) = 0;
    // Black and white only: drawn as a bitonal image, thresholded, not dithered.
    virtual bool bitonal() const { return false; }
    virtual bool has_transparency() const { return false; }
    // Row y (0 to height - 1) as it is stored, when that is three bytes a
    // pixel of red, green and blue from the row's first pixel on: then the
    // row takes no conversion to RGBA. Null for rows stored otherwise. Asked
    // for as rgba_row is (shared rows on any thread).
    virtual const uint8_t* rgb_row(int64_t y) {
        (void)y;
        return nullptr;
    }
    // Rows that are a window of a larger image: that image's size and the
    // window's place in it (dithering and the choice of how to draw follow
    // the whole image, so a cut image prints as the same part of it).
    virtual int64_t whole_width() const { return width(); }
    virtual int64_t whole_height() const { return height(); }
    virtual int64_t left() const { return 0; }
    virtual int64_t top() const { return 0; }
    // Makes rows first to last - 1 ready to be asked for at once on several
    // threads, in any order, until the next call (the pool may do the work);
    // false when this image's rows must be asked for one at a time, in turn.
    virtual bool share_rows(int64_t first, int64_t last, WorkerPool& pool) {
        (void)first, (void)last, (void)pool;
        return false;
    }
};

// A PNG image resampled to width x height dots, of which a window (by
// default the whole) is handed out: area-averaged where it shrinks,
// interpolated where it grows (1-bit images: nearest pixel), with colours
// weighted by their alpha; at 1:1 a row is the source row converted. The
// filter is separable and in fixed point: the weights of every column and
// every row are worked out once, and each source row the window needs is
// read once (top to bottom) and resampled across once.
class ScaledPngRows : public ImageRows {
public:
    ScaledPngRows(PngRowSource& source, int64_t width, int64_t height);
    // An image decoded whole, which must outlive the rows.
    ScaledPngRows(const DecodedPng& image, int64_t width, int64_t height);
    // The window of window_width x window_height dots from dot (left, top)
    // of the resampled image, cut to it.
    ScaledPngRows(PngRowSource& source, int64_t width, int64_t height, int64_t left, int64_t top,
                  int64_t window_width, int64_t window_height);
    int64_t width() const override { return m_window_w; }
    int64_t height() const override { return m_window_h; }
    void rgba_row(int64_t y, int64_t x, int64_t n, uint8_t* out) override;
    bool bitonal() const override { return m_info.kind == PngKind::Bitonal; }
    bool has_transparency() const override { return m_info.has_transparency; }
    // At 1:1 over an RGB image; a row that cannot be read is black.
    const uint8_t* rgb_row(int64_t y) override;
    int64_t whole_width() const override { return m_width; }
    int64_t whole_height() const override { return m_height; }
    int64_t left() const override { return m_window_x; }
    int64_t top() const override { return m_window_y; }
    // The source rows the rows take are read in turn (from the first shared
    // rows on, by a thread that reads ahead) and resampled across by the
    // pool; refused when they would hold more than 64 MiB.
    bool share_rows(int64_t first, int64_t last, WorkerPool& pool) override;
    // Why a source row could not be read (what it gave is not the image);
    // empty while every row could be.
    const std::string& error() const { return m_error; }
    ~ScaledPngRows() override;

    // The source pixels and weights (in 1/16384) of each output position.
    struct Taps {
        std::vector<uint32_t> first;  // per output position, and one past the last
        std::vector<uint32_t> index;
        std::vector<uint16_t> weight;
        uint32_t low = 0, high = 0;  // the least and greatest source index used
        uint32_t most = 0;           // the most taps of one position
        bool identity = false;       // output position i is source position i
    };
    // Taps of `count` output positions from `from` on, of `out_size` made
    // from `in_size`; `nearest` takes the nearest source pixel where it grows.
    static void make_taps(int64_t from, int64_t count, int64_t out_size, uint32_t in_size, bool nearest, Taps& taps);

private:
    void set_window(int64_t left, int64_t top, int64_t window_width, int64_t window_height);
    // The taps across as sum_across takes them, where every window column's
    // are at most four neighbouring pixels of an opaque image.
    void set_neighbour_taps();
    // Source row `index` resampled across, one of the held rows, keeping
    // those of rows low to high.
    const uint32_t* across(uint32_t index, uint32_t low, uint32_t high);
    // A source row (null: none, read as blank) resampled across into the
    // 4 sums of each window column; `rgba` holds the used columns' pixels.
    void resample_across(const uint8_t* row, uint8_t* rgba, uint32_t* sums) const;
    // Window columns first to last - 1 of an output row from its taps' rows
    // resampled across.
    void resample_down(const uint32_t* const* rows, const uint16_t* weights, uint32_t taps, int64_t first,
                       int64_t last, uint8_t* out) const;
    const uint8_t* source_row(uint32_t index);
    void to_rgba(const uint8_t* row, uint32_t first, int64_t n, uint8_t* out) const;
    // Row y of the scaled rows shared by share_rows, into out (window
    // columns first to last - 1).
    void shared_row(int64_t y, int64_t first, int64_t last, uint8_t* out) const;

    std::unique_ptr<PngRowSource> m_owned;  // the rows of an image decoded whole
    PngRowSource& m_source;
    const DecodedPng& m_info;
    int64_t m_width, m_height;
    int64_t m_window_x = 0, m_window_y = 0, m_window_w = 0, m_window_h = 0;
    bool m_alpha;
    Taps m_x, m_y;
    unsigned m_pairs = 0;                 // words of weights a window column; 0: taps taken one by one
    std::vector<uint32_t> m_pair_first;   // a window column's first pixel, from m_x.low
    std::vector<uint32_t> m_pair_weights;
    std::vector<uint8_t> m_rgba;        // one source row's used columns as RGBA
    std::vector<uint32_t> m_held;       // rows resampled across: 4 sums a window column
    std::vector<int64_t> m_held_index;  // the source row in each slot, -1 none
    std::vector<const uint32_t*> m_rows;  // the held rows of one output row
    std::vector<uint8_t> m_blank;       // a row that could not be read
    std::string m_error;
    // Source rows as they were read, from `low` on; a row that could not be
    // read is held as such. The next rows are gathered in `spare` beside
    // them, then take their place.
    struct HeldRows {
        uint32_t low = 0;
        std::vector<uint8_t> rows, read, spare;
        bool holds(uint32_t index) const { return index >= low && index - low < read.size(); }
        const uint8_t* row(uint32_t index, size_t stride) const {
            return read[index - low] ? &rows[size_t(index - low) * stride] : nullptr;
        }
        // The spare, made at least n bytes long (what it held left as it is).
        uint8_t* gather(size_t n) {
            if (spare.size() < n) spare.resize(n);
            return spare.data();
        }
        // The gathered rows, from `first` on, marked as `marks` says.
        void keep(uint32_t first, std::vector<uint8_t>& marks) {
            rows.swap(spare);
            read.swap(marks);
            low = first;
        }
    };
    // Rows shared by share_rows: window rows m_shared_first to
    // m_shared_last - 1, made from the source rows of m_band and, when
    // scaled, those resampled across.
    bool shared(int64_t y) const { return y >= m_shared_first && y < m_shared_last; }
    int64_t m_shared_first = 0, m_shared_last = 0;
    HeldRows m_band;
    std::vector<uint32_t> m_band_sums;
    // Source rows read in turn on a thread of their own while the shared
    // rows are made and drawn, started by the first shared rows.
    class RowReader;
    std::unique_ptr<RowReader> m_reader;  // last: a read still going ends first
};

// An image source over image rows: every strip the device asks for is made
// in the depth, palette and colour slots of its request, from the highest
// requested row down. Transparent pixels get the request's transparent value;
// others are laid over white paper.
class HostImageSource {
public:
    explicit HostImageSource(ImageRows& rows);
    ~HostImageSource();  // where the worker pool is a whole type
    HostImageSource(const HostImageSource&) = delete;
    HostImageSource& operator=(const HostImageSource&) = delete;
    ZT_Image_Source& source() { return m_source; }
    int strips_served() const { return m_served; }

private:
    static ZT_Image_Strip* request(const ZT_Image_Request* request, void* user, void** context);
    static void release(ZT_Image_Strip* strip, void* user, void* context);
    ZT_Image_Strip* serve(const ZT_Image_Request& request);
    // Rows made at once: image rows `top` to top + count - 1 in the form of
    // `request`, as many bytes as `size`.
    struct Band {
        std::unique_ptr<uint8_t[]> pixels;
        size_t size = 0;
        ZT_Image_Request request;
        uint8_t directly = 0;
        int64_t top = 0, count = 0;
        bool holds(const ZT_Image_Request& q, uint8_t directly, int64_t top, int64_t count) const;
        void hold(const ZT_Image_Request& q, uint8_t directly, int64_t top, int64_t count);
        uint8_t* reserve(size_t bytes);
    };
    // The rows of the band that starts at image row `top`.
    int64_t band_rows(int64_t top, int64_t strip_rows, int64_t row_bytes) const;
    // The rows of several strips into m_made, each row_bytes long; made by a
    // pool of threads where the rows can be shared.
    void make_rows(const ZT_Image_Request& request, int64_t top, int64_t count, int64_t row_bytes);
    // Rows first to end - 1 of a band that starts at image row `top`.
    void make_band_rows(const ZT_Image_Request& request, int64_t top, int64_t row_bytes, uint8_t* pixels,
                        int64_t first, int64_t end);
    // Image row y into out; `rgba` holds the row's pixels on the way.
    void make_row(const ZT_Image_Request& request, int64_t y, uint8_t* out, uint8_t* rgba);
    // The band after m_made, started on the pool's threads while the device
    // draws m_made's strips; and taken as m_made once it holds the rows asked
    // for (false when none was started or it holds others).
    void start_ahead(const ZT_Image_Request& request, int64_t strip_rows, int64_t row_bytes);
    bool take_ahead(const ZT_Image_Request& request, int64_t top, int64_t strip_rows);

    ImageRows& m_rows;
    ZT_Image_Source m_source;
    ZT_Image_Strip m_strip;
    Band m_made, m_ahead;
    std::unique_ptr<WorkerPool> m_pool;  // after the bands: it ends its work first
    std::unique_ptr<ColourMatcher> m_matcher;
    const void* m_matcher_palette = nullptr;
    int m_served = 0;
    bool m_out = false;
};

// The threads that make an image's rows: `count`, 0 for every processor
// zplot may use, 1 for the drawing thread alone.
void set_image_workers(int count);

// How an image went to the device.
struct DrawnImage {
    bool through_strips = false;
    int strips = 0;
};
// Draws `rows` with its top-left pixel at device point (left, top): through
// the colour system's image action, or through an image source when the
// image holds more than one strip's bytes, has transparent pixels, or
// `strips` asks for it.
DrawnImage draw_image(ZT_Renderer_Data* device, const SheetInfo& sheet, ImageRows& rows, int left, int top,
                      bool strips = false);
// A rendition that draws in `rgb` (0xRRGGBB) on this sheet.
ZT_Rendition rendition_for(const SheetInfo& sheet, uint32_t rgb);
