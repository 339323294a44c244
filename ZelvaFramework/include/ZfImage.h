// The image model: everything the framework knows about one displayed image
// of a document. Its pixmaps by resolution level (3 full size, 2 unused by
// the readers, 1 reduced preview, 0 smallest preview) and, within a level,
// by pixmap type, linked into conversion chains through their convert
// sources; per level the size, image rectangle and margin; the whole-image
// and selection histograms; the partner image of the two-pane mode; the two
// pending transactions; and the development parameters.
//
// Threads: the structure (levels, pixmaps, partner, transactions,
// invalidation, sharing) is changed under the owning document's write lock
// and read under its read lock. Conversion workers add to the histograms
// without that lock, through AddHistogramCounts and
// AddSelectionHistogramCounts, which serialise on a lock of the image's own:
// a worker counts a tile into its own bins and adds them once, so the pixel
// loops take no lock and no count is lost. The development parameters carry
// their own lock.
#pragma once

#include "ZfDevelopmentParameters.h"
#include "ZfPixmap.h"

#include "XpGeometry.h"
#include "XpHistogram.h"
#include "XpSharedPtr.h"
#include "XpSyncObject.h"

#include <map>

class ZfTransaction;

// One resolution level.
struct ZfImageLevel {
    ZfImageLevel() : margin(0) {}

    // At most one pixmap per type (zfPixmapType), in type order.
    std::map<int, XpSharedPtr<ZfPixmap>> pixmaps;
    // The size of the level's original pixmap.
    XpSize size;
    // The part of the level's pixel grid that shows the image, in the
    // unturned frame of `size`.
    XpRect imageRect;
    // Border around the level's pixmaps that holds no image; outside tiles
    // and coordinate mapping.
    int margin;
};

class ZfImage {
public:
    // Histogram channels.
    enum { kRed = 0, kGreen = 1, kBlue = 2, kLuminance = 3, kChannelCount = 4 };

    // No levels, zeroed histograms, no partner, no transactions, default
    // development parameters.
    ZfImage();
    // A partner still set forgets this image.
    virtual ~ZfImage();
    ZfImage(const ZfImage&) = delete;
    ZfImage& operator=(const ZfImage&) = delete;

    // ---- Levels and pixmaps ----

    // Files `pixmap` at `level` under its type, replacing (and releasing) a
    // pixmap of the same type there, and sets the pixmap's level. An
    // original pixmap also sets the level's size to its own, the image
    // rectangle to all of it and the margin to 0. An empty pointer is
    // ignored.
    void AddPixmap(XpSharedPtr<ZfPixmap> pixmap, int level);
    void RemovePixmap(int type, int level);
    // At every level.
    void RemovePixmaps(int type);
    void RemoveLevel(int level);
    void Clear();
    bool HasLevel(int level) const;
    bool HasPixmap(int type, int level) const;
    // Empty when the level or the type is missing.
    XpSharedPtr<ZfPixmap> GetPixmap(int type, int level) const;
    // The first original pixmap of the level in type order; empty when none.
    XpSharedPtr<ZfPixmap> GetOriginalPixmap(int level) const;
    // The end of the level's conversion chain: of the level's types, leave
    // out each original's own type and each derived pixmap's source type; the
    // pixmap of the lowest type left. Empty when nothing is left.
    XpSharedPtr<ZfPixmap> GetLeafPixmap(int level) const;
    // The colour space of the pixmaps of that type at every level.
    void SetPixmapColorSpace(int type, int colorSpace);
    // Every tile of every derived pixmap becomes invalid, then pixmaps whose
    // chain meets an incomplete pixmap are invalidated whole.
    void InvalidateAll();
    // Every tile of the pixmaps of that type becomes invalid, then the same
    // propagation along the chains.
    void InvalidatePixmaps(int type);

    // ---- Geometry ----

    // Both create an empty level record when the level is missing.
    void SetLevelRect(int level, const XpRect& rect);
    void SetLevelMargin(int level, int margin);
    // 0 for a missing level.
    int GetLevelMargin(int level) const;
    // The level's image rectangle as seen in the pixmap of that type: turned
    // by the pixmap's rotate direction in the frame of the level's size; as
    // stored when there is no such pixmap; all zero for a missing level.
    XpRect GetImageRect(int type, int level) const;
    // Scales `rect` in place from one level to another, margins onto
    // margins: x' = m2 + (x - m1) * (W2 - 2 m2) / (W1 - 2 m1), y alike, with
    // the sizes of the pixmaps of `type` at the two levels, divisions
    // truncating. True, and `rect` unchanged, when the levels are equal;
    // false, and `rect` unchanged, when either level lacks the pixmap or the
    // source level has no area inside its margin.
    bool MapRect(XpRect& rect, int type, int fromLevel, int toLevel) const;
    bool MapPoint(XpPointTemplate<long>& point, int type, int fromLevel, int toLevel) const;

    // ---- Histograms ----

    // Channel 0 to 3 (kRed .. kLuminance). Read them once the counting
    // conversions are finished.
    XpHistogram& GetHistogram(int channel) { return m_histograms[channel]; }
    XpHistogram& GetSelectionHistogram(int channel) { return m_selectionHistograms[channel]; }
    // A copy of the whole-image (`selection` false) or selection histogram
    // of channel 0 to 3, taken under the counting lock: whole even while
    // conversions still count. An empty histogram for another channel.
    XpHistogram CopyHistogram(int channel, bool selection);
    void ClearHistograms();
    void ClearSelectionHistograms();
    // Adds the counts of one tile, channel by channel, to the whole-image
    // (selection) histograms under the image's counting lock.
    void AddHistogramCounts(const XpHistogram (&counts)[kChannelCount]);
    void AddSelectionHistogramCounts(const XpHistogram (&counts)[kChannelCount]);

    // ---- Parameters and transactions ----

    // Assignment under the parameters' own lock.
    void SetDevelopmentParameters(const ZfDevelopmentParameters& parameters) { m_developmentParameters = parameters; }
    // The image's set and `parameters` change contents (no copy; see
    // XpDevelopmentParameters::Swap): the image then has what `parameters`
    // had, and `parameters` what the image had.
    void ExchangeDevelopmentParameters(ZfDevelopmentParameters& parameters) {
        m_developmentParameters.Swap(parameters);
    }
    ZfDevelopmentParameters& GetDevelopmentParameters() { return m_developmentParameters; }
    void SetConvertTransaction(const XpSharedPtr<ZfTransaction>& transaction);
    XpSharedPtr<ZfTransaction> GetConvertTransaction() const;
    void SetHistogramTransaction(const XpSharedPtr<ZfTransaction>& transaction);
    XpSharedPtr<ZfTransaction> GetHistogramTransaction() const;

    // ---- Two-pane sharing ----

    bool IsShared() const { return m_pPartner != nullptr; }
    // Makes `other` show this image: the same pixmaps (shared), copies of
    // the histograms, the same transactions, an assigned copy of the
    // parameters, and each the other's partner. Nothing when this image
    // already has a partner (or `other` is null or this image).
    void ShareWith(ZfImage* other);
    // Ends the partnership (nothing without a partner); this image's
    // transactions are dropped. With keepChains 0 this image gets its own
    // copies of the derived pixmaps on each level's chain below the leaf
    // (all tiles invalid; originals stay shared), so that new parameters
    // can be applied to it alone. Otherwise both keep the same pixmaps.
    void Unshare(int keepChains);

private:
    ZfImageLevel* FindLevel(int level);
    const ZfImageLevel* FindLevel(int level) const;
    // Invalidates every pixmap whose conversion chain meets a pixmap with an
    // invalid tile.
    void PropagateInvalidState();
    // keepChains 0 of Unshare for one level.
    void CloneChain(int level);

    std::map<int, ZfImageLevel> m_levels;
    XpHistogram m_histograms[kChannelCount];
    XpHistogram m_selectionHistograms[kChannelCount];
    ZfImage* m_pPartner;
    XpSharedPtr<ZfTransaction> m_pConvertTransaction;
    XpSharedPtr<ZfTransaction> m_pHistogramTransaction;
    ZfDevelopmentParameters m_developmentParameters;
    // Serialises the converters' additions to the histograms.
    XpCriticalSection m_countLock;
};
