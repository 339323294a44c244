// The claims (ZfTile.h) one piece of a worker's work holds: the tiles a
// task writes, or the tiles a count or a copy reads. Given back together by
// ReleaseAll or the destructor, by whichever thread ends the work.
//
// Threads: one holder at a time (a task in bands takes and gives back its
// claims under its own lock).
#pragma once

#include <atomic>
#include <chrono>
#include <vector>

#include "XpGeometry.h"
#include "XpSharedPtr.h"
#include "ZfTile.h"

class ZfTileClaims {
public:
    // What TryShareValid found.
    enum Outcome {
        kHeld,     // every tile is valid and held shared here
        kBusy,     // a tile is valid but written (or about to be): try again
        kInvalid,  // a tile is not valid
    };

    ZfTileClaims() = default;
    ~ZfTileClaims() { ReleaseAll(); }
    ZfTileClaims(const ZfTileClaims&) = delete;
    ZfTileClaims& operator=(const ZfTileClaims&) = delete;

    // Takes the claim of `tile` alone (waiting for it) unless it is held
    // here already; nothing for an empty pointer.
    void Claim(const XpSharedPtr<ZfTile>& tile);
    // The claim of `tile` alone without waiting: true when it is held here
    // now (taken, or held already); false when another holds a claim.
    [[nodiscard]] bool TryClaim(const XpSharedPtr<ZfTile>& tile);
    // Without waiting: a shared claim of every tile of `tiles` overlapping
    // `rect` with positive area, when each one is valid. kHeld keeps them
    // here; otherwise none of them is kept.
    [[nodiscard]] Outcome TryShareValid(const ZfTileArray& tiles, const XpRect& rect);
    // TryShareValid until it holds the tiles, `stop` is non-zero or
    // `deadline` has passed, sleeping meanwhile until a tile becomes valid
    // or a writer gives its claim back (or WakeShareWaiters is called).
    // True when the tiles are held here.
    [[nodiscard]] bool ShareValidBefore(const ZfTileArray& tiles, const XpRect& rect,
                                        std::chrono::steady_clock::time_point deadline, const std::atomic<int>& stop);
    // Wakes every ShareValidBefore to look again: a tile became valid, a
    // writer's claim was given back, or a stop flag was raised.
    static void WakeShareWaiters();
    // Gives back every claim held here.
    void ReleaseAll();

private:
    bool Holds(const ZfTile* tile) const;

    std::vector<XpSharedPtr<ZfTile>> m_held;
};
