// The tiled image: geometry, tile allocation, clearing and single pixels.
#include <Zimaging.h>
#include <windows.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "pixels.h"

namespace Kepra {

namespace {

// Tiles needed to cover `extent` pixels with tiles of 2^shift pixels.
int64_t tilesFor(int64_t extent, int shift) {
    return (extent >> shift) + ((extent & ((int64_t(1) << shift) - 1)) != 0 ? 1 : 0);
}

constexpr size_t kHugeBlock = size_t(1) << 21;
// Blocks held mapped ahead of the drawing.
constexpr size_t kBlocksAhead = 4;

// A 2 MiB block aligned to and asking for a huge page. It is mapped on its
// own, so that freeing it gives its memory back to the system at once, for
// whatever the process writes next (the job's files), wherever it lies.
void* huge_block() {
    void* span = mmap(nullptr, 2 * kHugeBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (span == MAP_FAILED) return nullptr;
    uint8_t* const start = static_cast<uint8_t*>(span);
    uint8_t* const block = start + (kHugeBlock - reinterpret_cast<uintptr_t>(start) % kHugeBlock) % kHugeBlock;
    if (block > start) munmap(start, size_t(block - start));
    if (block + kHugeBlock < start + 2 * kHugeBlock) munmap(block + kHugeBlock, size_t(start + kHugeBlock - block));
    madvise(block, kHugeBlock, MADV_HUGEPAGE);
    return block;
}

void free_huge_block(void* block) { munmap(block, kHugeBlock); }

// The block's memory mapped: the first touch of fresh memory (the system
// clearing it) costs more than filling it, so a large image has its next
// blocks mapped by the platform's helpers while the drawing fills the
// current one.
void map_block(void* block) {
    volatile uint8_t* bytes = static_cast<uint8_t*>(block);
    for (size_t at = 0; at < kHugeBlock; at += 4096) bytes[at] = 0;
}

}  // namespace

Image::Image(const Size& size, const DataModel& model, const ImagePixel& fill, int tileSize)
    : m_model(model.clone()),
      m_bitsPerPixel(model.bitsPerPixel()),
      m_tileShift(std::clamp(tileSize, int(kMinTileSize), int(kMaxTileSize))) {
    const bool depthKnown = m_bitsPerPixel == 1 || m_bitsPerPixel == 8 || m_bitsPerPixel == 32;
    if (!m_model || !depthKnown || size.width < 0 || size.height < 0) return;
    const int64_t across = tilesFor(size.width, m_tileShift), down = tilesFor(size.height, m_tileShift);
    const __int128 tiles = __int128(across) * down;
    if (tiles > kMaxTiles) return;
    if (tiles > 0) {
        m_tiles.reset(new (std::nothrow) uint8_t*[size_t(tiles)]());
        m_tilesInRow.reset(new (std::nothrow) int64_t[size_t(down)]());
        if (!m_tiles || !m_tilesInRow) {
            m_tiles.reset();
            m_tilesInRow.reset();
            return;
        }
    }
    const int64_t edge = int64_t(1) << m_tileShift;
    m_size = size;
    m_tilesAcross = across;
    m_tilesDown = down;
    m_tileRowBytes = pixels::rowBytes(edge, m_bitsPerPixel);
    m_tileBytes = m_tileRowBytes * size_t(edge);
    m_fill = m_background = pixels::toDepth(fill.value(), m_bitsPerPixel);
    m_valid = true;
}

Image::~Image() {
    freeTiles();
    for (const BlockAhead& ahead : m_hugeBlocksAhead) {
        ZR_WaitForHelper(ahead.mapping);
        free_huge_block(ahead.block);
    }
}

const DataModel& Image::dataModel() const {
    static const DataModel none(0, 0, 0);
    return m_model ? *m_model : none;
}

ImageContext* Image::createContext(int access, int mode) {
    if (!m_valid) return nullptr;
    return new (std::nothrow) ImageContext(this, access, mode);
}

void Image::setFillValue(const ImagePixel& fill) { m_fill = pixels::toDepth(fill.value(), m_bitsPerPixel); }

void Image::clear() {
    freeTiles();
    m_background = m_fill;
}

void Image::freeTiles() {
    if (m_tileCount > 0) {
        std::fill_n(m_tiles.get(), m_tilesAcross * m_tilesDown, nullptr);
        std::fill_n(m_tilesInRow.get(), m_tilesDown, 0);
        m_tileCount = 0;
    }
    // Blocks being mapped ahead are kept for the page drawn next.
    for (const Block& block : m_blocks) freeBlock(block);
    m_blocks.clear();
    m_blockNext = nullptr;
    m_blockTilesLeft = 0;
    m_releasedTileRows = 0;
    ++m_generation;
}

void Image::releaseRowsAbove(int64_t y) {
    if (!m_valid) return;
    const int64_t done = std::min(std::max<int64_t>(y, 0) >> m_tileShift, m_tilesDown);
    if (done <= m_releasedTileRows) return;
    for (int64_t row = m_releasedTileRows; row < done; ++row) {
        std::fill_n(m_tiles.get() + row * m_tilesAcross, m_tilesAcross, nullptr);
        m_tileCount -= m_tilesInRow[row];
        m_tilesInRow[row] = 0;
    }
    m_releasedTileRows = done;
    // A block goes once every tile cut from it lies in the rows given up;
    // the block being cut goes with its tiles left.
    const auto gone = [done](const Block& block) { return block.lastTileRow < done; };
    if (!m_blocks.empty() && gone(m_blocks.back())) {
        m_blockNext = nullptr;
        m_blockTilesLeft = 0;
    }
    for (const Block& block : m_blocks)
        if (gone(block)) freeBlock(block);
    std::erase_if(m_blocks, gone);
    ++m_generation;
}

void Image::freeBlock(const Block& block) {
    if (block.huge)
        free_huge_block(block.memory);
    else
        std::free(block.memory);
}

// Tiles are cut from blocks of memory, in the order they are first written,
// so only written tiles take memory. A block holds as many tiles as the image
// has so far (16 at first), up to 2 MiB: a large page takes its memory in
// few pieces, and a block of 2 MiB is aligned to and asks for a huge page, so
// that the system maps a dense page's memory in few steps, not a 4 KiB page
// at a time.
uint8_t* Image::nextTileMemory() {
    if (m_blockTilesLeft == 0) {
        const size_t perHugeBlock = std::max<size_t>(1, kHugeBlock / m_tileBytes);
        const size_t tiles = std::min(std::max<size_t>(16, size_t(m_tileCount)), perHugeBlock);
        const bool huge = tiles * m_tileBytes == kHugeBlock;
        void* block = nullptr;
        if (huge) {
            // The next block mapped ahead, waited for if the helpers are
            // still on it: they clear several blocks at once, faster than
            // the drawing would clear one of its own as it fills it.
            if (!m_hugeBlocksAhead.empty()) {
                ZR_WaitForHelper(m_hugeBlocksAhead.front().mapping);
                block = m_hugeBlocksAhead.front().block;
                m_hugeBlocksAhead.pop_front();
            } else {
                block = huge_block();
            }
            // A page that has reached whole blocks is likely to want more.
            while (m_hugeBlocksAhead.size() < kBlocksAhead) {
                void* next = huge_block();
                if (!next) break;
                try {
                    m_hugeBlocksAhead.push_back(BlockAhead{next, 0});
                } catch (const std::bad_alloc&) {
                    free_huge_block(next);
                    break;
                }
                if (!ZR_GiveToHelper([next] { map_block(next); }, m_hugeBlocksAhead.back().mapping)) {
                    m_hugeBlocksAhead.pop_back();
                    free_huge_block(next);
                    break;
                }
            }
        } else {
            block = std::malloc(tiles * m_tileBytes);
        }
        if (!block) return nullptr;
        try {
            m_blocks.push_back(Block{block, huge, 0});
        } catch (const std::bad_alloc&) {
            freeBlock(Block{block, huge, 0});
            return nullptr;
        }
        m_blockNext = static_cast<uint8_t*>(block);
        m_blockTilesLeft = tiles;
    }
    uint8_t* tile = m_blockNext;
    m_blockNext += m_tileBytes;
    --m_blockTilesLeft;
    return tile;
}

uint8_t* Image::writableTile(int64_t index, int64_t tileRow) {
    uint8_t*& slot = m_tiles[index];
    if (slot) return slot;
    uint8_t* tile = nullptr;
    if (m_tileLimit < 0 || m_tileCount < m_tileLimit) tile = nextTileMemory();
    if (!tile) {
        m_valid = false;
        return nullptr;
    }
    Block& block = m_blocks.back();
    block.lastTileRow = std::max(block.lastTileRow, tileRow);
    pixels::fill(tile, m_tileBytes, m_background, m_bitsPerPixel);
    slot = tile;
    ++m_tileCount;
    ++m_tilesInRow[tileRow];
    return tile;
}

void Image::writeValue(uint8_t* tile, int64_t x, int64_t y, uint32_t value) const {
    const int64_t mask = (int64_t(1) << m_tileShift) - 1;
    uint8_t* row = tile + size_t(y & mask) * m_tileRowBytes;
    const size_t column = size_t(x & mask);
    switch (m_bitsPerPixel) {
        case 32:
            row += column * 4;
            row[0] = uint8_t(value);
            row[1] = uint8_t(value >> 8);
            row[2] = uint8_t(value >> 16);
            row[3] = uint8_t(value >> 24);
            break;
        case 8:
            row[column] = uint8_t(value);
            break;
        default: {
            const uint8_t bit = uint8_t(0x80u >> (column & 7));
            if (value)
                row[column >> 3] |= bit;
            else
                row[column >> 3] &= uint8_t(~bit);
        }
    }
}

void Image::writeSpan(int64_t y, int64_t x, int64_t n, const uint8_t* data, int64_t first) {
    const int shift = m_tileShift;
    const int64_t edge = int64_t(1) << shift, mask = edge - 1;
    const int64_t tileRow = y >> shift;
    const size_t rowOffset = size_t(y & mask) * m_tileRowBytes;
    const size_t pixelBytes = size_t(m_bitsPerPixel / 8);
    while (n > 0) {
        const int64_t column = x & mask;
        const int64_t k = std::min(edge - column, n);
        const int64_t index = tileRow * m_tilesAcross + (x >> shift);
        // A segment of the background into a tile that is not there changes
        // nothing: the tile stays unallocated.
        uint8_t* tile = m_tiles[index];
        if (!tile && !pixels::allValue(data, uint64_t(first), uint64_t(k), m_background, m_bitsPerPixel))
            tile = writableTile(index, tileRow);
        if (tile) {
            uint8_t* dst = tile + rowOffset;
            if (m_bitsPerPixel == 1)
                pixels::copyBits(dst, uint64_t(column), data, uint64_t(first), uint64_t(k));
            else if (m_bitsPerPixel == 32 && k <= 4)  // the short runs of lines: no call
                for (int64_t i = 0; i < k; ++i) std::memcpy(dst + size_t(column + i) * 4, data + size_t(first + i) * 4, 4);
            else
                std::memcpy(dst + size_t(column) * pixelBytes, data + size_t(first) * pixelBytes, size_t(k) * pixelBytes);
        }
        x += k;
        first += k;
        n -= k;
    }
}

uint32_t Image::pixel(int64_t x, int64_t y) const {
    if (uint64_t(x) >= uint64_t(m_size.width) || uint64_t(y) >= uint64_t(m_size.height)) return 0;
    const int shift = m_tileShift;
    const int64_t mask = (int64_t(1) << shift) - 1;
    const uint8_t* tile = tileAt((y >> shift) * m_tilesAcross + (x >> shift));
    if (!tile) return m_background;
    const uint8_t* row = tile + size_t(y & mask) * m_tileRowBytes;
    const size_t column = size_t(x & mask);
    switch (m_bitsPerPixel) {
        case 32:
            row += column * 4;
            return uint32_t(row[0]) | uint32_t(row[1]) << 8 | uint32_t(row[2]) << 16 | uint32_t(row[3]) << 24;
        case 8:
            return row[column];
        default:
            return (row[column >> 3] >> (7 - (column & 7))) & 1u;
    }
}

}  // namespace Kepra
