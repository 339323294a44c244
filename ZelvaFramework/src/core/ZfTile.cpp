// Tiles, tile arrays and the three layout operations (see ZfTile.h).
#include "ZfTile.h"

#include "ZfPixmap.h"
#include "ZfTileClaims.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

namespace {

constexpr uint64_t kValidBit = 1;

// Claims are rarely waited for (a tile that a cancelled task still writes,
// or that a short count or copy reads), so all waiters share one condition.
// A release takes the mutex only when someone waits.
std::mutex g_claimLock;
std::condition_variable g_claimReleased;
std::atomic<int> g_claimWaiters{0};

// A new invalid tile under a shared pointer; empty when memory runs out.
XpSharedPtr<ZfTile> NewTile(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect) {
    ZfTile* tile = new (std::nothrow) ZfTile(pixmap, rect);
    return XpSharedPtr<ZfTile>(tile);
}

} // namespace

// ---- ZfTile ---------------------------------------------------------------

ZfTile::ZfTile(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect)
    : m_pixmap(pixmap), m_rect(rect), m_state(0), m_claimed(0) {}

ZfTile::~ZfTile() = default;

void ZfTile::Invalidate() {
    // Clear bit 0 and step the generation: (state | 1) + 1 does both.
    uint64_t old = m_state.load(std::memory_order_relaxed);
    while (!m_state.compare_exchange_weak(old, (old | kValidBit) + 1, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
    }
}

void ZfTile::Validate() {
    m_state.fetch_or(kValidBit);
    ZfTileClaims::WakeShareWaiters();
}

bool ZfTile::IsValid() const { return (m_state.load(std::memory_order_acquire) & kValidBit) != 0; }

uint64_t ZfTile::GetGeneration() const { return m_state.load(std::memory_order_acquire) >> 1; }

bool ZfTile::ValidateIfGeneration(uint64_t generation) {
    uint64_t old = m_state.load(std::memory_order_relaxed);
    for (;;) {
        if ((old >> 1) != generation) return false;
        if (m_state.compare_exchange_weak(old, old | kValidBit, std::memory_order_seq_cst,
                                          std::memory_order_relaxed)) {
            ZfTileClaims::WakeShareWaiters();
            return true;
        }
    }
}

bool ZfTile::TryClaim() {
    int free = 0;
    return m_claimed.compare_exchange_strong(free, -1);
}

// A waiter counts itself before it tries under the mutex; a release gives
// the claim back before it looks for waiters (both sequentially
// consistent). So either the waiter's try sees the claim free, or the
// release sees the waiter and wakes it through the mutex, which the waiter
// holds until it waits.
void ZfTile::Claim() {
    if (TryClaim()) return;
    std::unique_lock<std::mutex> lock(g_claimLock);
    g_claimWaiters.fetch_add(1);
    g_claimReleased.wait(lock, [this] { return TryClaim(); });
    g_claimWaiters.fetch_sub(1);
}

bool ZfTile::TryClaimShared() {
    int held = m_claimed.load();
    while (held >= 0)
        if (m_claimed.compare_exchange_weak(held, held + 1)) return true;
    return false;
}

void ZfTile::Release() {
    int held = m_claimed.load();
    while (!m_claimed.compare_exchange_weak(held, held < 0 ? 0 : held - 1)) {
    }
    // A writer's claim given back may let a shared wait go on; a shared
    // claim given back never does (shares do not exclude each other).
    if (held < 0) ZfTileClaims::WakeShareWaiters();
    if (g_claimWaiters.load() == 0) return;
    { std::lock_guard<std::mutex> lock(g_claimLock); }
    g_claimReleased.notify_all();
}

// ---- ZfTileArray ----------------------------------------------------------

void ZfTileArray::InvalidateAll() {
    for (const XpSharedPtr<ZfTile>& tile : *this) tile->Invalidate();
}

void ZfTileArray::InvalidateRect(const XpRect& rect) {
    for (const XpSharedPtr<ZfTile>& tile : *this)
        if (tile->GetRect().Intersects(rect)) tile->Invalidate();
}

void ZfTileArray::ValidateAll() {
    for (const XpSharedPtr<ZfTile>& tile : *this) tile->Validate();
}

void ZfTileArray::ValidateRect(const XpRect& rect) {
    for (const XpSharedPtr<ZfTile>& tile : *this) {
        XpRect common;
        if (common.Intersect(tile->GetRect(), rect) && common == tile->GetRect()) tile->Validate();
    }
}

ZfTileArray ZfTileArray::GetTilesIn(const XpRect& rect) const {
    ZfTileArray found;
    for (const XpSharedPtr<ZfTile>& tile : *this)
        if (tile->GetRect().Intersects(rect)) found.push_back(tile);
    return found;
}

bool ZfTileArray::AreAllTilesValid() const {
    for (const XpSharedPtr<ZfTile>& tile : *this)
        if (!tile->IsValid()) return false;
    return true;
}

bool ZfTileArray::AreTilesValidIn(const XpRect& rect) const {
    for (const XpSharedPtr<ZfTile>& tile : *this)
        if (tile->GetRect().Intersects(rect) && !tile->IsValid()) return false;
    return true;
}

XpSharedPtr<ZfTile> ZfTileArray::FindTileAt(const XpPointTemplate<long>& point) const {
    for (const XpSharedPtr<ZfTile>& tile : *this)
        if (tile->GetRect().Contains(point)) return tile;
    return XpSharedPtr<ZfTile>();
}

// ---- Layout operations ----------------------------------------------------

int ZfBuildTileArray(const XpSharedPtr<ZfPixmap>& pixmap, const XpSize& tileSize, ZfTileArray& array, int margin) {
    if (pixmap.get() == nullptr) return kZfResultNoPixmap;
    // The column and row counts divide by the tile size.
    if (tileSize.w < 1 || tileSize.h < 1) return XP_E_GENERIC;

    const int width = pixmap->GetWidth();
    const int height = pixmap->GetHeight();
    const int columns = (width + tileSize.w - 1) / tileSize.w;
    const int rows = (height + tileSize.h - 1) / tileSize.h;
    const XpRect usable(margin, margin, width - margin, height - margin);

    ZfTileArray built;
    built.reserve(size_t(columns) * size_t(rows));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const XpRect cell(c * tileSize.w, r * tileSize.h, (c + 1) * tileSize.w, (r + 1) * tileSize.h);
            XpRect rect;
            rect.Intersect(cell, usable);  // all zero when the cell lies in the margin
            XpSharedPtr<ZfTile> tile = NewTile(pixmap, rect);
            if (tile.get() == nullptr) return XP_E_NO_MEMORY;
            built.push_back(tile);
        }
    }
    array.swap(built);
    return XP_OK;
}

bool ZfCopyTileArray(const XpSharedPtr<ZfPixmap>& owner, const ZfTileArray& from, ZfTileArray& to) {
    // Built aside first: `from` may be `to`.
    ZfTileArray copied;
    copied.reserve(from.size());
    for (const XpSharedPtr<ZfTile>& tile : from) {
        XpSharedPtr<ZfTile> copy = NewTile(owner, tile->GetRect());
        if (copy.get() == nullptr) return false;
        copied.push_back(copy);
    }
    to.swap(copied);
    return true;
}

void ZfRotateTileArray(ZfTileArray& array, int frameWidth, int frameHeight, int quarterTurns) {
    if ((quarterTurns & 3) == 0) return;
    for (const XpSharedPtr<ZfTile>& tile : array) {
        XpRect rect = tile->GetRect();
        rect.Rotate(unsigned(quarterTurns), frameWidth, frameHeight);
        tile->SetRect(rect);
    }
}
