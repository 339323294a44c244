// The display pixmap: its store and its quarter turns.
//
// Turning copies every 32-bit pixel once into a new store. A half turn walks
// both stores row by row. A quarter turn reads rows and writes columns; done
// naively, every write of a 4000-pixel-wide image touches a new cache line
// and page, so the copy runs in square blocks small enough that the block's
// source rows and destination rows both stay in the first-level cache.
#include "ZfPixmapCache.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// A whole RGBA pixel moved as one word; the buffer is also written bytewise
// by the converters, hence may_alias.
typedef uint32_t __attribute__((may_alias)) Pixel32;

// Side of the square blocks of a quarter turn: 64 x 64 pixels are 16 KiB on
// each side.
constexpr int kBlock = 64;

struct Frame {
    unsigned char* data;
    int width, height, rowBytes;

    Pixel32* Row(int y) const { return reinterpret_cast<Pixel32*>(data + size_t(y) * size_t(rowBytes)); }
};

bool FrameOf(const XpPixmapBase& store, Frame* frame) {
    const XpPlaneBase* plane = store.GetPlane(0);
    if (plane == nullptr || store.GetBuffer() == nullptr) return false;
    *frame = Frame{store.GetBuffer(), store.GetWidth(), store.GetHeight(), plane->GetRowBytes()};
    return true;
}

// d = 2: (x, y) -> (W - 1 - x, H - 1 - y).
void TurnHalf(const Frame& from, const Frame& to) {
    const int w = from.width;
    for (int y = 0; y < from.height; ++y) {
        const Pixel32* src = from.Row(y);
        Pixel32* dst = to.Row(from.height - 1 - y) + (w - 1);
        for (int x = 0; x < w; ++x) *(dst - x) = src[x];
    }
}

// d = 1: (x, y) -> (y, W - 1 - x); d = 3: (x, y) -> (H - 1 - y, x).
// Each destination row of a block is filled left to right from one source
// column of the block.
void TurnQuarter(const Frame& from, const Frame& to, bool counterClockwise) {
    const int w = from.width, h = from.height;
    for (int by = 0; by < h; by += kBlock) {
        const int yEnd = std::min(by + kBlock, h);
        for (int bx = 0; bx < w; bx += kBlock) {
            const int xEnd = std::min(bx + kBlock, w);
            for (int x = bx; x < xEnd; ++x) {
                if (counterClockwise) {
                    // Source column x becomes destination row W - 1 - x, y ascending.
                    Pixel32* dst = to.Row(w - 1 - x);
                    for (int y = by; y < yEnd; ++y) dst[y] = from.Row(y)[x];
                } else {
                    // Source column x becomes destination row x, at column H - 1 - y.
                    Pixel32* dst = to.Row(x) + (h - 1);
                    for (int y = by; y < yEnd; ++y) *(dst - y) = from.Row(y)[x];
                }
            }
        }
    }
}

} // namespace

ZfPixmapCache::ZfPixmapCache(int type) : m_private(nullptr), m_pixmapType(type) {}

XpSharedPtr<ZfPixmap> ZfPixmapCache::Clone() const {
    return CopyInto(XpSharedPtr<ZfPixmap>(new (std::nothrow) ZfPixmapCache(m_pixmapType)));
}

int ZfPixmapCache::CreatePixelStore() { return InstallNewStore<XpPixmapRGBA8>(); }

void ZfPixmapCache::Rotate(int direction) {
    const int turns = (direction - m_rotateDirection) & 3;
    if (turns == 0 || !m_pPixmap) return;
    Frame from;
    if (!FrameOf(*m_pPixmap, &from)) return;

    // Made completely before anything of this pixmap changes: a store that
    // cannot be had leaves pixels, tiles and direction as they were.
    std::unique_ptr<XpPixmapRGBA8> turned(new (std::nothrow) XpPixmapRGBA8);
    if (!turned) return;
    const bool sideways = turns != 2;
    if (turned->Create(sideways ? from.height : from.width, sideways ? from.width : from.height) != XP_OK) return;
    Frame to;
    if (!FrameOf(*turned, &to)) return;

    if (sideways)
        TurnQuarter(from, to, turns == 1);
    else
        TurnHalf(from, to);
    ZfRotateTileArray(m_tileArray, from.width, from.height, turns);
    m_pPixmap = std::move(turned);
    m_rotateDirection = direction;
}
