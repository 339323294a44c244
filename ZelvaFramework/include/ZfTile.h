// Tiles: the rectangles a pixmap is converted in. A ZfTile is one rectangle of
// one pixmap with a valid flag; a ZfTileArray is the list of tiles a pixmap
// owns. The three layout operations cut a pixmap into a grid
// (ZfBuildTileArray), repeat a layout on another pixmap (ZfCopyTileArray) and
// turn a layout by quarter turns (ZfRotateTileArray).
//
// Ownership runs one way: a pixmap owns its tile array, the array owns its
// tiles, and a tile refers back to its pixmap only weakly. A conversion task
// that still holds a tile after the pixmap has gone finds an empty pointer
// when it promotes the reference, and ends with kZfResultNoPixmap.
//
// Threads: layouts are built, copied, turned and invalidated under the owning
// document's write lock. The valid flag is the one field that conversion
// workers change without that lock: it is set with release ordering after the
// tile's pixels are written and read with acquire ordering, so whoever sees a
// valid tile also sees its pixels.
//
// Claims: a conversion worker writes a tile's pixels only while it holds the
// tile's claim alone, and a worker that reads a tile's pixels without the
// document's lock (a count, a copy) holds a shared claim. So no two workers
// ever write one tile at once and nothing is written under a worker's read;
// a writer also leaves a tile that is valid under its claim as it is. A
// claim belongs to the work, not to a thread: another thread may give it
// back (a task in row bands).
#pragma once

#include "ZfObject.h"

#include "XpGeometry.h"
#include "XpResult.h"
#include "XpSharedPtr.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZfPixmap;

// A tile's pixmap has gone (or a pixmap pointer was empty).
constexpr int kZfResultNoPixmap = XP_E_NULL_ARGUMENT;  // 0x8402

class ZfTile : public ZfObject {
public:
    // Keeps a weak reference to `pixmap` and a copy of `rect`; invalid.
    ZfTile(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect);
    ~ZfTile() override;
    ZfTile(const ZfTile&) = delete;
    ZfTile& operator=(const ZfTile&) = delete;

    // The weak reference to the pixmap. Promote() it before touching pixels:
    // an empty result means the pixmap has been released.
    XpWeakPtr<ZfPixmap> GetPixmap() const { return m_pixmap; }

    const XpRect& GetRect() const { return m_rect; }
    void SetRect(const XpRect& rect) { m_rect = rect; }

    // Clears the valid flag and starts a new generation, so that a conversion
    // that began before this call can no longer validate the tile through
    // ValidateIfGeneration.
    void Invalidate();
    // Sets the valid flag (release: call after the pixels are written).
    void Validate();
    // The valid flag (acquire: the pixels are visible when it is true).
    bool IsValid() const;

    // The current generation; a converter reads it before it starts on the
    // tile's pixels.
    uint64_t GetGeneration() const;
    // Sets the valid flag only when no invalidation happened since
    // `generation` was read, in one atomic step. True when the tile is now
    // valid through this call.
    [[nodiscard]] bool ValidateIfGeneration(uint64_t generation);

    // The claim alone (for writing): taken when nobody holds any claim,
    // true; never waits.
    [[nodiscard]] bool TryClaim();
    // The claim alone, waiting until every holder has given back theirs.
    void Claim();
    // A shared claim (for reading): taken unless a writer holds the claim,
    // true; never waits.
    [[nodiscard]] bool TryClaimShared();
    // Gives back one claim of either kind, taken before by the caller's
    // work (what the holder wrote is seen by the next holder).
    void Release();

private:
    XpWeakPtr<ZfPixmap> m_pixmap;
    XpRect m_rect;
    // Bit 0: the valid flag; bits 1 and up: the generation. One word, so that
    // "still the same generation" and "set valid" are a single
    // compare-and-set and an invalidation can never slip in between.
    std::atomic<uint64_t> m_state;
    // The claim: 0 free, -1 held alone, n > 0 held shared n times.
    std::atomic<int> m_claimed;
};

// The tiles of one pixmap, held strongly and in layout order; users iterate
// it as a vector. Destroying or emptying the array releases the tiles.
class ZfTileArray : public std::vector<XpSharedPtr<ZfTile>> {
public:
    ZfTileArray() = default;
    ZfTileArray(const ZfTileArray&) = default;
    ZfTileArray& operator=(const ZfTileArray&) = default;
    virtual ~ZfTileArray() = default;

    void InvalidateAll();
    // Tiles overlapping `rect` with positive area become invalid.
    void InvalidateRect(const XpRect& rect);
    void ValidateAll();
    // Tiles lying wholly inside `rect` become valid; a tile only partly
    // covered stays as it is.
    void ValidateRect(const XpRect& rect);
    // A new array sharing (not copying) the tiles that overlap `rect` with
    // positive area, in array order.
    ZfTileArray GetTilesIn(const XpRect& rect) const;
    // True when every tile is valid (and for an empty array).
    bool AreAllTilesValid() const;
    // False when any tile overlapping `rect` with positive area is invalid.
    bool AreTilesValidIn(const XpRect& rect) const;
    // The first tile, in array order, containing the point (right and bottom
    // edges lie outside); an empty pointer when none does.
    XpSharedPtr<ZfTile> FindTileAt(const XpPointTemplate<long>& point) const;
};

// Cuts `pixmap` into a grid of tileSize cells, row by row, each cell clipped
// to the pixmap inset by `margin` on every side; a cell lying wholly in the
// margin still gives a tile, with the rectangle (0, 0, 0, 0). `array` is
// emptied first and receives the new tiles, all invalid. Returns 0;
// kZfResultNoPixmap for an empty pixmap pointer, XP_E_GENERIC for a tile size
// below 1 x 1 and XP_E_NO_MEMORY when a tile cannot be made, in each case
// leaving `array` untouched.
[[nodiscard]] int ZfBuildTileArray(const XpSharedPtr<ZfPixmap>& pixmap, const XpSize& tileSize, ZfTileArray& array,
                                   int margin);

// Replaces `to` with one new invalid tile of `owner` per tile of `from`, same
// rectangles, same order. `from` and `to` may be the same array. False, with
// `to` untouched, when memory runs out.
[[nodiscard]] bool ZfCopyTileArray(const XpSharedPtr<ZfPixmap>& owner, const ZfTileArray& from, ZfTileArray& to);

// Turns every tile's rectangle by quarterTurns in a frameWidth x frameHeight
// frame (XpRect::Rotate); the pixels of ZfPixmapCache::Rotate move the same
// way, so the turned layout covers the turned pixels. Valid flags stay.
void ZfRotateTileArray(ZfTileArray& array, int frameWidth, int frameHeight, int quarterTurns);
