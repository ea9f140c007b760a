// Imaging stand-in (namespace Kepra): page images of 1, 8 or 32 bits a pixel,
// kept in square tiles that are allocated when first written.
//
// Pixel formats, in memory and in every row handed in or out:
//   32 bits: four bytes a pixel, the little-endian bytes of the uint32 value
//            (put32(x, y, 0x44332211) stores the bytes 11 22 33 44).
//   8 bits:  one byte a pixel (a palette index for an RgbPaletteModel image).
//   1 bit:   eight pixels a byte, most significant bit first.
//
// Tiles: the image is cut into tiles of 2^t x 2^t pixels, t being the tile
// size given to the constructor (the device gives 5: 32 x 32 pixels, 4 KiB a
// tile at 32 bits). A tile is allocated on the first write of a pixel other
// than the image's background value and starts as the background; a tile
// never written, or written only with the background, costs nothing and reads
// as the background (so a white page costs memory only where it has ink). clear() frees every tile and makes the fill value the new
// background. Sizes, coordinates and offsets are 64-bit throughout.
//
// Why 32 x 32: on an A0 sheet at 600 dpi in 32 bits (2.23 GB dense) a CAD
// drawing of 300 lines peaks at 5.5 % of the dense size with 16-pixel tiles,
// 7.5 % with 32 and 13 % with 64; with 800 lines at 17 % with 32 and 29 %
// with 64, past a quarter. 16-pixel tiles save little more memory but read a
// dense sheet's rows far slower than 32-pixel ones (64 read no faster than
// 32). A full-bleed sheet peaks at 1.01 times the dense size (bench/zimaging).
//
// Clipping: every write outside the image is cut off without notice, whatever
// the coordinates (negative, huge, the int64 extremes); nothing is ever
// written outside the image's memory.
//
// Failure: the constructor makes an image that isValid() reports false when
// its tile index cannot be allocated (or would be unreasonably large, more
// than kMaxTiles tiles) or when the data model's depth is not 1, 8 or 32. A
// tile that cannot be allocated drops the write that needed it, and the image
// then stays invalid. An image that could not be made has the size 0 x 0, so
// it writes nothing and reads as 0; no invalid image makes a context or a row
// provider or pastes (contexts made before keep writing where they can).
//
// Ownership: contexts and row providers are made with new and deleted by the
// caller, before the image. One thread at a time.
#pragma once

#include <algorithm>
#include <deque>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace Kepra {

struct Size {
    int64_t width = 0, height = 0;
};

struct Point {
    int64_t x = 0, y = 0;
};

// A palette colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
struct RgbColor {
    uint32_t argb = 0;
    uint8_t alpha() const { return uint8_t(argb >> 24); }
    uint8_t red() const { return uint8_t(argb >> 16); }
    uint8_t green() const { return uint8_t(argb >> 8); }
    uint8_t blue() const { return uint8_t(argb); }
};

class RgbPaletteModel;

// The description of an image's pixels. The image works with the depth
// (bitsPerPixel: 1, 8 or 32); the data type and bits selector are kept as
// given.
class DataModel {
public:
    DataModel(int dataType, int bitsSelector, int bitsPerPixel);
    DataModel(const DataModel&) = default;
    DataModel& operator=(const DataModel&) = default;
    virtual ~DataModel();

    int dataType() const { return m_dataType; }
    int bitsSelector() const { return m_bitsSelector; }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    // A copy of the same kind; null when memory runs out.
    virtual DataModel* clone() const;
    // This model as a palette model, or null.
    virtual const RgbPaletteModel* paletteModel() const { return nullptr; }

private:
    int m_dataType;
    int m_bitsSelector;
    int m_bitsPerPixel;
};

// An 8-bit model whose pixels index up to 256 colours. An entry whose alpha
// is 0 is transparent for a transparent paste. Entries from `count` to 255
// read as 0 and are not transparent; colour() of an index outside 0..255
// reads as 0.
class RgbPaletteModel : public DataModel {
public:
    enum { kMaxColours = 256, kDataType = 3, kBitsSelector = 1 };
    // count is limited to 0..256; null colours give an empty palette.
    RgbPaletteModel(int count, const RgbColor* colours);

    int count() const { return m_count; }
    const RgbColor& colour(int i) const;
    bool isTransparent(int i) const;
    DataModel* clone() const override;
    const RgbPaletteModel* paletteModel() const override { return this; }

private:
    int m_count;
    RgbColor m_colours[kMaxColours];
};

// One pixel value of a model's depth. A 1-bit pixel is 1 for any non-zero
// value given; an 8-bit pixel keeps the low byte; a 32-bit pixel keeps all.
class ImagePixel {
public:
    explicit ImagePixel(const DataModel& model);
    void setToZero() { m_value = 0; }
    uint32_t value() const { return m_value; }
    void setValue(uint32_t value);
    int bitsPerPixel() const { return m_bitsPerPixel; }

private:
    int m_bitsPerPixel;
    uint32_t m_value = 0;
};

// A growable byte buffer that row providers fill.
class DataBuffer {
public:
    DataBuffer() = default;
    explicit DataBuffer(size_t size) : m_bytes(size) {}
    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    void resize(size_t size) { m_bytes.resize(size); }

private:
    std::vector<uint8_t> m_bytes;
};

// Rows of a rectangle of pixels, top to bottom. A row has
// ceil(width x bitsPerPixel / 8) bytes in the image's pixel format; the
// unused low bits of a 1-bit row's last byte are 0.
class RowProviderInterface {
public:
    virtual ~RowProviderInterface();
    virtual Size size() const = 0;
    virtual int bitsPerPixel() const = 0;
    virtual int64_t rowsLeft() const = 0;
    // Copies the next row into the first row-bytes bytes of `row`, growing
    // it when it is shorter (it never shrinks; later bytes are left alone).
    // False when no row is left or the buffer cannot grow.
    virtual bool nextRow(DataBuffer& row) = 0;
    // The next row without a copy where possible: valid until the next call
    // or until the provider is deleted; null when no row is left.
    virtual const uint8_t* nextRowPointer() = 0;
    // Passes over up to n rows; answers how many were passed.
    virtual int64_t skipRows(int64_t n);
    // The model of the pixels, when the provider knows it (a transparent
    // paste reads a palette model's transparent entries from it).
    virtual const DataModel* dataModel() const { return nullptr; }
};

class Image;

// Write access to an image. Values are converted to the image's depth as
// ImagePixel does; every write outside the image is cut off.
class ImageContext {
public:
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;

    // Inline while a pixel lies in the tile last written and the depths
    // agree; otherwise one call into the library.
    inline void put1(int64_t x, int64_t y, int bit);
    inline void put8(int64_t x, int64_t y, uint8_t value);
    inline void put32(int64_t x, int64_t y, uint32_t value);
    // `count` pixels of row y from column x on, from `data` in the image's
    // pixel format; a 1-bit row starts at the top bit of data[0] and may be
    // written at any bit column. Pixels left of column 0 are skipped in the
    // data, pixels from the image's width on are not read.
    void putRow(int64_t y, int64_t x, int64_t count, const void* data);
    // The same pixels as putRow, made by `make` in place of copied from a
    // row: make(dst, first, n) writes pixels first to first + n - 1 of the
    // row (counted from column x, in the image's pixel format) at dst. Where
    // the pixels land in a tile that is there, dst is the tile's memory, so
    // a converted row goes into the image in one pass; elsewhere it is a
    // buffer written as putRow writes (a 1-bit piece starts at its top bit),
    // read again at once. A piece is at most one tile wide. A maker that
    // takes a fifth argument is told which: true for the tile's memory.
    template <class Make>
    void makeRow(int64_t y, int64_t x, int64_t count, Make&& make);
    // Rows y to y + rows - 1 made as makeRow makes one, make(dst, row,
    // first, n) making pixels of row `row` (counted from y); tile by tile,
    // each tile's rows one after another, so the writes stay together.
    template <class Make>
    void makeRows(int64_t y, int64_t rows, int64_t x, int64_t count, Make&& make);

    Image* image() const { return m_image; }
    int access() const { return m_access; }
    int mode() const { return m_mode; }

private:
    friend class Image;
    ImageContext(Image* image, int access, int mode);
    // The pixel (x, y) in the last tile written, or null when it lies
    // elsewhere or that tile is gone.
    uint8_t* cachedPixel(int64_t x, int64_t y, int bitsPerPixel) const;
    // Any write: clipping, tile lookup (and allocation), depth conversion.
    void put(int64_t x, int64_t y, uint32_t value);

    Image* m_image;
    int m_access;
    int m_mode;
    int m_bitsPerPixel;
    int m_tileShift;
    // The last tile written: its first column and row, its columns and rows
    // inside the image, its pixels, and the tile generation it belongs to.
    uint64_t m_tileX = 0, m_tileY = 0, m_tileWidth = 0, m_tileHeight = 0;
    uint8_t* m_tile = nullptr;
    uint64_t m_tileGeneration = 0;
};

class Image {
public:
    // Images with more tiles than this are refused (isValid false).
    static constexpr int64_t kMaxTiles = int64_t(1) << 27;
    // Tile sizes are limited to this range (8 to 1024 pixels a side).
    enum { kMinTileSize = 3, kMaxTileSize = 10 };

    // A width x height image over a copy of `model`; the fill pixel is its
    // background and fill value. A negative width or height makes an invalid
    // image.
    Image(const Size& size, const DataModel& model, const ImagePixel& fill, int tileSize);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A write context; null for an invalid image or when memory runs out.
    // The arguments are kept; every context writes.
    ImageContext* createContext(int access, int mode);
    // The value the next clear() gives every pixel. Pixels keep their values
    // until then.
    void setFillValue(const ImagePixel& fill);
    // Every pixel becomes the fill value; all tiles are freed.
    void clear();
    bool isValid() const { return m_valid; }
    Size size() const { return m_size; }
    const DataModel& dataModel() const;
    int bitsPerPixel() const { return m_bitsPerPixel; }
    uint32_t fillValue() const { return m_fill; }

    // Rows of the rectangle (offset, size) cut to the image, top to bottom;
    // the flag is not used. A rectangle that misses the image gives a
    // provider of size 0 x 0. Null for an invalid image or when memory runs
    // out. The rows are read from the image as it is when each is asked.
    RowProviderInterface* createRowProvider(const Size& size, const Point& offset, bool flag);
    // Writes the source's rows, top to bottom, with the source's first pixel
    // at `offset`; whatever falls outside the image is cut off. With
    // `transparent` and a source over a palette model, pixels whose palette
    // entry is transparent leave the image as it was. The source's depth
    // must be the image's. False when nothing could be pasted for that
    // reason, for an invalid image, or when a tile could not be allocated.
    bool paste(RowProviderInterface& source, const Point& offset, bool transparent);

    // The value of one pixel (0 outside the image).
    uint32_t pixel(int64_t x, int64_t y) const;
    // The rows above row y are given up, for a reader that reads the image
    // once from the top: the tiles that lie wholly above it are freed, and
    // with them the memory they were cut from, a block once all its tiles
    // are. Those rows read as the background afterwards.
    void releaseRowsAbove(int64_t y);

    int tileSize() const { return m_tileShift; }
    int64_t tileEdge() const { return int64_t(1) << m_tileShift; }
    int64_t allocatedTiles() const { return m_tileCount; }
    // Bytes of the allocated tiles' pixels (the tile index is not counted).
    int64_t allocatedBytes() const { return m_tileCount * int64_t(m_tileBytes); }
    // The most tiles this image may allocate (negative: no limit); a write
    // that needs one more fails as when memory runs out.
    void setTileLimit(int64_t tiles) { m_tileLimit = tiles; }

private:
    friend class ImageContext;
    friend class ImageRows;

    // The tile of index `index` in tile row `tileRow`, allocated and set to
    // the background when needed; null when it cannot be allocated.
    uint8_t* writableTile(int64_t index, int64_t tileRow);
    const uint8_t* tileAt(int64_t index) const { return m_tiles[index]; }
    // Writes n pixels of row y from column x on (inside the image) from
    // `data`, starting at pixel `first` of it.
    void writeSpan(int64_t y, int64_t x, int64_t n, const uint8_t* data, int64_t first);
    void writeValue(uint8_t* tile, int64_t x, int64_t y, uint32_t value) const;
    // Memory for one more tile, from the current block or a new one; null
    // when none can be had.
    uint8_t* nextTileMemory();
    void freeTiles();
    // A block of memory tiles are cut from: a 2 MiB block mapped on its own
    // (huge) or from the heap, and the last tile row any of its tiles lies in.
    struct Block {
        void* memory;
        bool huge;
        int64_t lastTileRow;
    };
    static void freeBlock(const Block& block);

    std::unique_ptr<DataModel> m_model;
    Size m_size;
    int m_bitsPerPixel = 0;
    int m_tileShift = 5;
    size_t m_tileRowBytes = 0;   // bytes of one row of a tile
    size_t m_tileBytes = 0;
    int64_t m_tilesAcross = 0;
    int64_t m_tilesDown = 0;
    std::unique_ptr<uint8_t*[]> m_tiles;          // m_tilesDown rows of m_tilesAcross
    std::unique_ptr<int64_t[]> m_tilesInRow;      // allocated tiles of each tile row
    int64_t m_tileCount = 0;
    int64_t m_tileLimit = -1;
    std::vector<Block> m_blocks;       // the memory the tiles are cut from
    int64_t m_releasedTileRows = 0;    // tile rows given up from the top
    uint8_t* m_blockNext = nullptr;    // the next tile of the last block
    size_t m_blockTilesLeft = 0;       // tiles left in it
    // The next 2 MiB blocks, each being mapped on the platform's helper
    // thread beside the drawing, where the job may have one.
    struct BlockAhead {
        void* block;
        uint64_t mapping;  // the helper's ticket for it
    };
    std::deque<BlockAhead> m_hugeBlocksAhead;
    uint32_t m_fill = 0;          // what clear() writes
    uint32_t m_background = 0;    // what an unallocated tile holds
    uint64_t m_generation = 1;    // changes whenever tiles are freed
    bool m_valid = false;
};

inline uint8_t* ImageContext::cachedPixel(int64_t x, int64_t y, int bitsPerPixel) const {
    // Unsigned differences: a pixel left of or above the tile (any negative
    // or extreme coordinate included) wraps to a huge value and fails.
    const uint64_t dx = uint64_t(x) - m_tileX, dy = uint64_t(y) - m_tileY;
    if (dx >= m_tileWidth || dy >= m_tileHeight || bitsPerPixel != m_bitsPerPixel ||
        m_tileGeneration != m_image->m_generation)
        return nullptr;
    if (bitsPerPixel == 1) return m_tile + ((dy << m_tileShift) + dx) / 8;
    return m_tile + ((dy << m_tileShift) + dx) * uint64_t(bitsPerPixel / 8);
}

inline void ImageContext::put1(int64_t x, int64_t y, int bit) {
    if (uint8_t* p = cachedPixel(x, y, 1)) {
        const uint8_t mask = uint8_t(0x80u >> (uint64_t(x) - m_tileX) % 8);
        *p = bit ? uint8_t(*p | mask) : uint8_t(*p & ~mask);
    } else {
        put(x, y, bit != 0 ? 1u : 0u);
    }
}

inline void ImageContext::put8(int64_t x, int64_t y, uint8_t value) {
    if (uint8_t* p = cachedPixel(x, y, 8))
        *p = value;
    else
        put(x, y, value);
}

inline void ImageContext::put32(int64_t x, int64_t y, uint32_t value) {
    if (uint8_t* p = cachedPixel(x, y, 32)) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
        p[3] = uint8_t(value >> 24);
    } else {
        put(x, y, value);
    }
}

template <class Make>
void ImageContext::makeRow(int64_t y, int64_t x, int64_t count, Make&& make) {
    makeRows(y, 1, x, count, [&](uint8_t* dst, int64_t, int64_t first, int64_t n) { make(dst, first, n); });
}

template <class Make>
void ImageContext::makeRows(int64_t y, int64_t rows, int64_t x, int64_t count, Make&& make) {
    Image& image = *m_image;
    const int64_t width = image.m_size.width, height = image.m_size.height;
    if (count <= 0 || rows <= 0 || x >= width || y >= height) return;
    // Cut to the image: pixels left of column 0 and rows above row 0 are
    // passed over (`skipped` of them), any from `limit` on left out.
    auto cut = [](int64_t& at, int64_t& n, int64_t limit, int64_t& skipped) {
        skipped = 0;
        if (at < 0) {
            const uint64_t before = uint64_t(0) - uint64_t(at);
            if (uint64_t(n) <= before) return false;
            skipped = int64_t(before);
            n -= skipped;
            at = 0;
        }
        n = std::min(n, limit - at);
        return true;
    };
    int64_t first, row;
    if (!cut(x, count, width, first) || !cut(y, rows, height, row)) return;
    const int shift = m_tileShift, bpp = m_bitsPerPixel;
    const int64_t edge = int64_t(1) << shift, mask = edge - 1;
    constexpr bool kTold = std::is_invocable_v<Make&, uint8_t*, int64_t, int64_t, int64_t, bool>;
    // A band of rows that share their tiles at a time, tile by tile.
    for (int64_t band = 0; band < rows;) {
        const int64_t py = y + band, inBand = std::min(edge - (py & mask), rows - band);
        uint8_t* const* tiles = image.m_tiles.get() + (py >> shift) * image.m_tilesAcross;
        for (int64_t done = 0; done < count;) {
            const int64_t px = x + done, column = px & mask, k = std::min(edge - column, count - done);
            for (int64_t r = 0; r < inBand; ++r) {
                auto makeInto = [&](uint8_t* dst, bool inTile) {
                    if constexpr (kTold) make(dst, row + band + r, first + done, k, inTile);
                    else make(dst, row + band + r, first + done, k);
                };
                if (uint8_t* tile = tiles[px >> shift]; tile && bpp != 1) {
                    makeInto(tile + size_t((py + r) & mask) * image.m_tileRowBytes + size_t(column) * size_t(bpp / 8),
                             true);
                } else {
                    // A tile not there yet (the background leaves it so), or bits.
                    alignas(32) uint8_t piece[(size_t(1) << Image::kMaxTileSize) * 4];
                    makeInto(piece, false);
                    image.writeSpan(py + r, px, k, piece, 0);
                }
            }
            done += k;
        }
        band += inBand;
    }
}

}  // namespace Kepra
