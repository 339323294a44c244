// ZfHistogramImage: colour histogram curves drawn into an RGBA pixmap. A list
// of orders says which channels are drawn, in which colour and which one is
// in front; the histograms come from one image of a document (the whole image
// or its selected area). The histogram palette draws with one, the tone-curve
// editor draws an empty grid with another.
//
// Threads: the document's histograms are read under the document's read
// lock, which the caller of Draw holds. The surface has a lock of its own
// (LockSurface): Resize, Clear and Draw take it, and whoever reads the
// pixels from another thread holds it while reading.
#pragma once

#include "ZfPixmapCache.h"

#include "XpHistogram.h"
#include "XpSharedPtr.h"

#include <cstdint>
#include <list>
#include <mutex>

class ZfDocument;

// Bits of the draw flags.
enum zfHistogramDrawFlag : int {
    ZF_HISTOGRAM_DRAW_OUTLINE = 1,
    ZF_HISTOGRAM_DRAW_FILL = 2,
    ZF_HISTOGRAM_DRAW_GRID = 4,
};

class ZfHistogramImage {
public:
    // One curve: the channel of ZfImage::GetHistogram and its colour.
    struct HistogramOrder {
        bool isEnabled;
        int channelId;
        uint8_t colorRed;
        uint8_t colorGreen;
        uint8_t colorBlue;
    };

    // No surface, no document (image 0, whole image), no orders, every draw
    // flag set.
    ZfHistogramImage();
    // Releases the document, the orders and the surface.
    virtual ~ZfHistogramImage();
    ZfHistogramImage(const ZfHistogramImage&) = delete;
    ZfHistogramImage& operator=(const ZfHistogramImage&) = delete;

    // Gives the surface a new pixel store of width x height and clears it.
    // 0, or the pixmap's creation code (the surface is then not cleared and
    // HasSurface may be false).
    [[nodiscard]] int Resize(int width, int height);
    // True when the surface has a valid pixel store.
    bool HasSurface() const;
    // The surface, owned by this object. Read its pixels under LockSurface.
    ZfPixmapCache& GetPixmap() { return m_pixmap; }
    // Held by a reader of the surface on another thread than the drawing one.
    std::unique_lock<std::mutex> LockSurface() { return std::unique_lock<std::mutex>(m_surfaceMutex); }

    // The document (shared; may be empty), the image index (0 or 1) and
    // whether the selected-area histograms are drawn. Under the surface lock,
    // so a choice never changes halfway through a drawing.
    void SetDocument(const XpSharedPtr<ZfDocument>& document, int imageType, bool selectedArea);
    // A share of the document; the index and area as set.
    XpSharedPtr<ZfDocument> GetDocument();
    int GetImageType();
    bool IsSelectedArea();

    // Kept for the callers; the drawing does not read it (1000).
    uint32_t GetMaxFrequency() const { return m_maxFrequency; }

    // zfHistogramDrawFlag bits.
    void SetDrawFlags(int flags) { m_drawFlag = flags; }
    int GetDrawFlags() const { return m_drawFlag; }

    // Appends an enabled order at the back. The three changes of the orders
    // take the surface lock (Draw reads them under it on another thread);
    // the caller does not hold it.
    void AddOrder(int channelId, uint8_t red, uint8_t green, uint8_t blue);
    // The first order of the channel; nothing when there is none.
    void SetOrderEnabled(int channelId, bool enabled);
    // Moves the first order of the channel to the front, keeping its values;
    // nothing when there is none.
    void BringOrderToFront(int channelId);
    // Read on the thread that changes the orders.
    const std::list<HistogramOrder>& GetOrders() const { return m_histogramOrders; }

    // Opaque white, then the dashed grid when the flags ask for it. Nothing
    // without a surface.
    void Clear();
    // Clears and draws the enabled orders from back to front. Nothing (the
    // surface unchanged) without a surface or a loaded document. The caller
    // holds the document's read lock. Returns 0.
    int Draw();

protected:
    // The drawing steps; the caller holds the surface lock. Pixels outside
    // the surface are skipped.
    void ClearLocked();
    // One histogram curve in (red, green, blue) blended with `alpha`/256.
    void DrawHistogram(const XpHistogram& histogram, uint8_t red, uint8_t green, uint8_t blue, int alpha);
    // Lines from (x0, y0) to (x1, y1), the far end excluded unless both ends
    // are the same pixel.
    void DrawBlendedLine(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue, int alpha);
    void DrawDashedLine(int x0, int y0, int x1, int y1, uint8_t red, uint8_t green, uint8_t blue);

private:
    uint8_t* PixelAt(int x, int y) const;
    void SetPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue) const;
    void BlendPixel(int x, int y, uint8_t red, uint8_t green, uint8_t blue, int alpha) const;
    // Walks the line and calls visit(x, y) for each pixel; see the .cpp.
    template <class Visit>
    static void WalkLine(int x0, int y0, int x1, int y1, Visit visit);

    uint32_t m_maxFrequency;
    ZfPixmapCache m_pixmap;
    int m_drawFlag;
    std::list<HistogramOrder> m_histogramOrders;
    XpSharedPtr<ZfDocument> m_pDocument;
    int m_imageType;
    bool m_selectedArea;
    std::mutex m_surfaceMutex;
};
