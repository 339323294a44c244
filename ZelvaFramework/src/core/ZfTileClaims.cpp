// Groups of tile claims (see ZfTileClaims.h).
#include "ZfTileClaims.h"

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

void ZfTileClaims::ReleaseAll() {
    for (const XpSharedPtr<ZfTile>& tile : m_held) tile->Release();
    m_held.clear();
}
