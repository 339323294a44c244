// Groups of tile claims (see ZfTileClaims.h).
#include "ZfTileClaims.h"

#include <condition_variable>
#include <mutex>

namespace {

// Waits for tiles to become shareable are rare and short (a quick preview
// whose source is still being made), so all waiters share one condition.
// A waiter counts itself before it tries under the mutex; a tile made
// valid or a writer's claim given back is published before the waiters are
// counted (both sequentially consistent). So either the waiter's try sees
// the change, or the change sees the waiter and wakes it through the mutex,
// which the waiter holds until it waits.
std::mutex g_shareLock;
std::condition_variable g_shareChanged;
std::atomic<int> g_shareWaiters{0};

}  // namespace

bool ZfTileClaims::Holds(const ZfTile* tile) const {
    for (const XpSharedPtr<ZfTile>& held : m_held)
        if (held.get() == tile) return true;
    return false;
}

void ZfTileClaims::Claim(const XpSharedPtr<ZfTile>& tile) {
    if (tile.get() == nullptr || Holds(tile.get())) return;
    tile->Claim();
    m_held.push_back(tile);
}

bool ZfTileClaims::TryClaim(const XpSharedPtr<ZfTile>& tile) {
    if (tile.get() == nullptr) return false;
    if (Holds(tile.get())) return true;
    if (!tile->TryClaim()) return false;
    m_held.push_back(tile);
    return true;
}

ZfTileClaims::Outcome ZfTileClaims::TryShareValid(const ZfTileArray& tiles, const XpRect& rect) {
    const size_t before = m_held.size();
    Outcome outcome = kHeld;
    for (const XpSharedPtr<ZfTile>& tile : tiles) {
        if (!tile->GetRect().Intersects(rect)) continue;
        if (!tile->IsValid()) {
            outcome = kInvalid;
            break;
        }
        if (!tile->TryClaimShared()) {
            outcome = kBusy;
            break;
        }
        m_held.push_back(tile);
        // Looked at again under the claim: an invalidation may have come
        // between, and nothing writes the tile while the claim is held.
        if (!tile->IsValid()) {
            outcome = kInvalid;
            break;
        }
    }
    if (outcome == kHeld) return kHeld;
    while (m_held.size() > before) {
        m_held.back()->Release();
        m_held.pop_back();
    }
    return outcome;
}

bool ZfTileClaims::ShareValidBefore(const ZfTileArray& tiles, const XpRect& rect,
                                    std::chrono::steady_clock::time_point deadline, const std::atomic<int>& stop) {
    if (TryShareValid(tiles, rect) == kHeld) return true;
    std::unique_lock<std::mutex> lock(g_shareLock);
    g_shareWaiters.fetch_add(1);
    bool held = false;
    (void)g_shareChanged.wait_until(lock, deadline, [&] {
        // A full barrier between counting this waiter and looking at the tiles
        // (a read-modify-write rather than a fence, which ThreadSanitizer
        // cannot follow).
        (void)g_shareWaiters.fetch_add(0, std::memory_order_seq_cst);
        held = stop.load() == 0 && TryShareValid(tiles, rect) == kHeld;
        return held || stop.load() != 0;
    });
    g_shareWaiters.fetch_sub(1);
    return held;
}

void ZfTileClaims::WakeShareWaiters() {
    if (g_shareWaiters.load() == 0) return;
    { std::lock_guard<std::mutex> lock(g_shareLock); }
    g_shareChanged.notify_all();
}

void ZfTileClaims::ReleaseAll() {
    for (const XpSharedPtr<ZfTile>& tile : m_held) tile->Release();
    m_held.clear();
}
