// The image model (see ZfImage.h): levels, conversion chains, geometry,
// histograms and two-pane sharing.
#include "ZfImage.h"

#include "ZfTransaction.h"

#include <cstdint>
#include <set>
#include <vector>

ZfImage::ZfImage() : m_pPartner(nullptr) {}

ZfImage::~ZfImage() {
    // A partner that outlives this image must not keep a dangling link.
    if (m_pPartner != nullptr && m_pPartner->m_pPartner == this) m_pPartner->m_pPartner = nullptr;
}

// Looks a level up without creating it, whereas m_levels[level] would add an empty record and make
// HasLevel true.
ZfImageLevel* ZfImage::FindLevel(int level) {
    auto it = m_levels.find(level);
    return it == m_levels.end() ? nullptr : &it->second;
}

const ZfImageLevel* ZfImage::FindLevel(int level) const {
    auto it = m_levels.find(level);
    return it == m_levels.end() ? nullptr : &it->second;
}

// ---- Levels and pixmaps -------------------------------------------------------

void ZfImage::AddPixmap(XpSharedPtr<ZfPixmap> pixmap, int level) {
    if (pixmap.get() == nullptr) return;
    const int type = pixmap->GetType();
    // Replaces a pixmap of the same type. The by-value parameter holds its own reference, so
    // filing a pixmap that is already here does not destroy it at this point.
    RemovePixmap(type, level);
    pixmap->SetResolution(level);
    ZfImageLevel& record = m_levels[level];
    record.pixmaps[type] = pixmap;
    // The original defines the level's geometry. A rectangle or margin set earlier is overwritten
    // here, so SetLevelRect and SetLevelMargin have to be called after the original is added.
    if (pixmap->IsOriginal()) {
        record.size = XpSize(pixmap->GetWidth(), pixmap->GetHeight());
        record.imageRect = XpRect(0, 0, record.size.w, record.size.h);
        record.margin = 0;
    }
}

void ZfImage::RemovePixmap(int type, int level) {
    // The level's record stays even when its last pixmap goes: HasLevel remains true and the size,
    // rectangle and margin are kept.
    if (ZfImageLevel* record = FindLevel(level)) record->pixmaps.erase(type);
}

void ZfImage::RemovePixmaps(int type) {
    for (auto& entry : m_levels) entry.second.pixmaps.erase(type);
}

void ZfImage::RemoveLevel(int level) { m_levels.erase(level); }

void ZfImage::Clear() { m_levels.clear(); }

bool ZfImage::HasLevel(int level) const { return FindLevel(level) != nullptr; }

bool ZfImage::HasPixmap(int type, int level) const {
    const ZfImageLevel* record = FindLevel(level);
    return record != nullptr && record->pixmaps.count(type) != 0;
}

XpSharedPtr<ZfPixmap> ZfImage::GetPixmap(int type, int level) const {
    if (const ZfImageLevel* record = FindLevel(level)) {
        auto it = record->pixmaps.find(type);
        if (it != record->pixmaps.end()) return it->second;
    }
    return XpSharedPtr<ZfPixmap>();
}

XpSharedPtr<ZfPixmap> ZfImage::GetOriginalPixmap(int level) const {
    if (const ZfImageLevel* record = FindLevel(level))
        for (const auto& entry : record->pixmaps)
            if (entry.second->IsOriginal()) return entry.second;
    return XpSharedPtr<ZfPixmap>();
}

// Finds the end of a level's conversion chain by striking out the types that something else is
// made from. With type 6 as the original, 3 made from 6 and 1 made from 3, the original strikes 6
// and pixmap 1 strikes 3, which leaves 1. A level holding nothing but originals gives an empty
// pointer.
XpSharedPtr<ZfPixmap> ZfImage::GetLeafPixmap(int level) const {
    const ZfImageLevel* record = FindLevel(level);
    if (record == nullptr) return XpSharedPtr<ZfPixmap>();
    // A type stays a leaf candidate until something is found to be made
    // from it (or it is an original, which is never the end of a chain).
    std::set<int> candidates;
    for (const auto& entry : record->pixmaps) candidates.insert(entry.first);
    for (const auto& entry : record->pixmaps) {
        const ZfPixmap& p = *entry.second;
        if (p.IsOriginal())
            candidates.erase(entry.first);
        else
            candidates.erase(p.GetConvertSource()->GetType());
    }
    if (candidates.empty()) return XpSharedPtr<ZfPixmap>();
    // With several chain ends the lowest type number wins, since std::set is ordered. The find
    // cannot miss: the candidates are keys of this same map.
    return record->pixmaps.find(*candidates.begin())->second;
}

void ZfImage::SetPixmapColorSpace(int type, int colorSpace) {
    for (auto& entry : m_levels) {
        auto it = entry.second.pixmaps.find(type);
        if (it != entry.second.pixmaps.end()) it->second->SetColorSpace(colorSpace);
    }
}

void ZfImage::InvalidateAll() {
    // Originals are spared: their tiles stand for data that was read, and no conversion would make
    // them valid again.
    for (auto& entry : m_levels)
        for (auto& typed : entry.second.pixmaps)
            if (!typed.second->IsOriginal()) typed.second->GetTileArray().InvalidateAll();
    PropagateInvalidState();
}

// Unlike InvalidateAll this does not spare an original of the given type. Pixmaps of other types
// made from the invalidated ones follow through PropagateInvalidState.
void ZfImage::InvalidatePixmaps(int type) {
    for (auto& entry : m_levels) {
        auto it = entry.second.pixmaps.find(type);
        if (it != entry.second.pixmaps.end()) it->second->GetTileArray().InvalidateAll();
    }
    PropagateInvalidState();
}

void ZfImage::PropagateInvalidState() {
    // One pass: a pixmap only becomes incomplete through an ancestor that its
    // own walk meets as well.
    for (auto& entry : m_levels) {
        for (auto& typed : entry.second.pixmaps) {
            ZfPixmap& p = *typed.second;
            for (XpSharedPtr<ZfPixmap> link = p.GetConvertSource(); link.get() != nullptr;
                 link = link->GetConvertSource()) {
                // One invalid tile in an ancestor costs the descendant all its tiles, not just the
                // matching one. The walk can stop there, as nothing is left to invalidate.
                if (!link->GetTileArray().AreAllTilesValid()) {
                    p.GetTileArray().InvalidateAll();
                    break;
                }
            }
        }
    }
}

// ---- Geometry ---------------------------------------------------------------------

void ZfImage::SetLevelRect(int level, const XpRect& rect) { m_levels[level].imageRect = rect; }

// Creates the level's record if there is none yet, as SetLevelRect does.
void ZfImage::SetLevelMargin(int level, int margin) { m_levels[level].margin = margin; }

int ZfImage::GetLevelMargin(int level) const {
    const ZfImageLevel* record = FindLevel(level);
    return record ? record->margin : 0;
}

// The stored rectangle lies in the unturned frame of the original. It is turned into the frame of
// the pixmap of `type`; if the level has no such pixmap, it is returned unturned.
XpRect ZfImage::GetImageRect(int type, int level) const {
    const ZfImageLevel* record = FindLevel(level);
    if (record == nullptr) return XpRect();
    XpRect rect = record->imageRect;
    auto it = record->pixmaps.find(type);
    if (it != record->pixmaps.end())
        rect.Rotate(unsigned(it->second->GetRotateDirection()), record->size.w, record->size.h);
    return rect;
}

namespace {

// One axis of a level-to-level mapping: v' = m2 + (v - m1) * span2 / span1.
// The product is formed in 64 bits so that large coordinates cannot
// overflow; the quotient truncates toward zero like the 32-bit form.
struct AxisMap {
    int m1, m2, span1, span2;
    // With m1 = 8, m2 = 2, span1 = 400 and span2 = 100, v = 208 gives 2 + 200 * 100 / 400 = 52. A
    // v of 5, inside the margin, gives -300 / 400 = 0 and so 2, the margin's edge.
    int operator()(long v) const { return m2 + int((int64_t(v) - m1) * span2 / span1); }
};

} // namespace

// Changes `rect` only when it returns true. Equal levels succeed at once, even without a pixmap of
// `type`; otherwise both levels need one.
bool ZfImage::MapRect(XpRect& rect, int type, int fromLevel, int toLevel) const {
    if (fromLevel == toLevel) return true;
    const XpSharedPtr<ZfPixmap> from = GetPixmap(type, fromLevel);
    const XpSharedPtr<ZfPixmap> to = GetPixmap(type, toLevel);
    if (from.get() == nullptr || to.get() == nullptr) return false;
    const int m1 = GetLevelMargin(fromLevel), m2 = GetLevelMargin(toLevel);
    // The spans come from the pixmaps of `type`, so they follow its turned sides. The margin is
    // one number for all four sides and needs no turning.
    const AxisMap x{m1, m2, from->GetWidth() - 2 * m1, to->GetWidth() - 2 * m2};
    const AxisMap y{m1, m2, from->GetHeight() - 2 * m1, to->GetHeight() - 2 * m2};
    // A source level that is all margin has nothing to scale from.
    if (x.span1 == 0 || y.span1 == 0) return false;
    rect = XpRect(x(rect.left), y(rect.top), x(rect.right), y(rect.bottom));
    return true;
}

bool ZfImage::MapPoint(XpPointTemplate<long>& point, int type, int fromLevel, int toLevel) const {
    // Maps the point as a rectangle without area, so it follows the same rounding as a rectangle's
    // corner.
    XpRect r(int(point.x), int(point.y), int(point.x), int(point.y));
    if (!MapRect(r, type, fromLevel, toLevel)) return false;
    point = XpPointTemplate<long>(r.left, r.top);
    return true;
}

// ---- Histograms ----------------------------------------------------------------

void ZfImage::ClearHistograms() {
    XpSingleLock lock(&m_countLock);
    for (XpHistogram& h : m_histograms) h.Clear();
}

void ZfImage::ClearSelectionHistograms() {
    XpSingleLock lock(&m_countLock);
    for (XpHistogram& h : m_selectionHistograms) h.Clear();
}

namespace {

// Takes no lock itself: the callers hold m_countLock around it, so one set of counts goes in as a
// whole.
void AddCounts(XpHistogram* into, const XpHistogram (&counts)[ZfImage::kChannelCount]) {
    for (int c = 0; c < ZfImage::kChannelCount; ++c)
        for (unsigned b = 0; b < XpHistogram::kBinCount; ++b) into[c].m_bins[b] += counts[c].m_bins[b];
}

} // namespace

// Returns a copy made under the lock, which stays steady while counting goes on. A channel out of
// range gives a default histogram. Two calls for two channels may have an addition between them,
// so they need not belong to the same state.
XpHistogram ZfImage::CopyHistogram(int channel, bool selection) {
    XpHistogram copy;
    if (channel < 0 || channel >= kChannelCount) return copy;
    XpSingleLock lock(&m_countLock);
    copy = selection ? m_selectionHistograms[channel] : m_histograms[channel];
    return copy;
}

void ZfImage::AddHistogramCounts(const XpHistogram (&counts)[kChannelCount]) {
    XpSingleLock lock(&m_countLock);
    AddCounts(m_histograms, counts);
}

void ZfImage::AddSelectionHistogramCounts(const XpHistogram (&counts)[kChannelCount]) {
    XpSingleLock lock(&m_countLock);
    AddCounts(m_selectionHistograms, counts);
}

// ---- Transactions ---------------------------------------------------------------

void ZfImage::SetConvertTransaction(const XpSharedPtr<ZfTransaction>& transaction) {
    m_pConvertTransaction = transaction;
}

XpSharedPtr<ZfTransaction> ZfImage::GetConvertTransaction() const { return m_pConvertTransaction; }

void ZfImage::SetHistogramTransaction(const XpSharedPtr<ZfTransaction>& transaction) {
    m_pHistogramTransaction = transaction;
}

XpSharedPtr<ZfTransaction> ZfImage::GetHistogramTransaction() const { return m_pHistogramTransaction; }

// ---- Two-pane sharing -------------------------------------------------------------

void ZfImage::ShareWith(ZfImage* other) {
    if (m_pPartner != nullptr || other == nullptr || other == this) return;
    // Copies the level records but not the pixmaps behind the pointers: both images now refer to
    // the same pixmaps and tiles. Adding or removing a pixmap, or setting a margin, later affects
    // one image alone.
    other->m_levels = m_levels;
    {
        // Histograms are copied by value, so later counts go to the image they are added to. The
        // lock spans the loop so that all channels come from one state.
        XpSingleLock lock(&m_countLock);
        for (int c = 0; c < kChannelCount; ++c) {
            other->m_histograms[c] = m_histograms[c];
            other->m_selectionHistograms[c] = m_selectionHistograms[c];
        }
    }
    m_pPartner = other;
    other->m_pPartner = this;
    other->m_pConvertTransaction = m_pConvertTransaction;
    other->m_pHistogramTransaction = m_pHistogramTransaction;
    other->m_developmentParameters = m_developmentParameters;
}

// Unlinks both images. This one gives up its transactions while the partner keeps its own. With
// keepChains nonzero the pixmaps stay shared; with 0 this image gets its own copies and the
// partner keeps the present ones.
void ZfImage::Unshare(int keepChains) {
    if (m_pPartner == nullptr) return;
    if (m_pPartner->m_pPartner == this) m_pPartner->m_pPartner = nullptr;
    m_pPartner = nullptr;
    m_pConvertTransaction = XpSharedPtr<ZfTransaction>();
    m_pHistogramTransaction = XpSharedPtr<ZfTransaction>();
    if (keepChains != 0) return;
    // CloneChain indexes m_levels with a key that exists, so nothing is inserted during this loop.
    for (auto& entry : m_levels) CloneChain(entry.first);
}

// Replaces the leaf's chain with copies, walking from the leaf towards the original. For 6 -> 3 ->
// 1 it copies 1, then 3, links the new 1 to the new 3, and stops at 6, which stays shared. Pixmaps
// off that chain stay shared as well.
void ZfImage::CloneChain(int levelNumber) {
    ZfImageLevel& level = m_levels[levelNumber];
    std::vector<int> cloned;
    XpSharedPtr<ZfPixmap> previous;
    // The leaf is looked up once, before the map changes, and the walk follows the old pixmaps'
    // links, so replacing entries does not disturb it.
    for (XpSharedPtr<ZfPixmap> current = GetLeafPixmap(levelNumber);
         current.get() != nullptr && !current->IsOriginal(); current = current->GetConvertSource()) {
        const int type = current->GetType();
        XpSharedPtr<ZfPixmap> clone = current->Clone();
        if (clone.get() == nullptr) {
            // Out of memory. Kept, the partner's pixmap would take this
            // image's new parameters too: drop it and the copies above it,
            // so the chain is derived afresh when it is next asked for.
            level.pixmaps.erase(type);
            for (int t : cloned) level.pixmaps.erase(t);
            return;
        }
        level.pixmaps[type] = clone;
        // The copy one step up is converted from this copy; the last copy
        // keeps the shared original as its source (Clone copied the link).
        if (previous.get() != nullptr) previous->SetConvertSource(clone);
        // Remembered so that a later failed Clone can remove the copies made so far.
        cloned.push_back(type);
        previous = clone;
    }
}
