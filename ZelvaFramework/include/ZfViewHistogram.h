// ZfViewHistogram: the view model of the histogram palette. It follows the
// active document (never one a batch run owns) and keeps a histogram image
// showing image 0's whole-image histograms, or the selected area's of the
// image the selection belongs to. Whole-image updates do not replace a shown
// selection histogram; a selection change that leaves no selection returns
// to the whole image. On close it clears the picture but keeps the document
// until the next attach.
//
// Threads: the notifications run on a dispatcher thread and draw into the
// histogram image; the palette reads the surface on the main thread under
// ZfHistogramImage::LockSurface.
#pragma once

#include "ZfHistogramImage.h"
#include "ZfView.h"

#include <atomic>

class ZfViewHistogram : public ZfView {
public:
    // Outline and fill, no grid; curves red, green, blue, luminance, red in
    // front.
    ZfViewHistogram();
    ~ZfViewHistogram() override = default;

    bool HasHistogramSurface() const { return m_histogramImage.HasSurface(); }
    // ZfHistogramImage::Resize: 0 or the pixmap's creation code.
    [[nodiscard]] int ResizeHistogram(int width, int height) { return m_histogramImage.Resize(width, height); }
    // The surface (owned by this object), null without one.
    ZfPixmapCache* GetHistogramPixmap();
    ZfHistogramImage& GetHistogramImage() { return m_histogramImage; }
    // Draws the histogram image's document under the attached document's
    // read lock; nothing without an attached document or a surface.
    void Redraw();
    // The colour-type pop-up and the channel buttons.
    void SetChannelEnabled(int channelId, bool enabled) { m_histogramImage.SetOrderEnabled(channelId, enabled); }
    void BringChannelToFront(int channelId) { m_histogramImage.BringOrderToFront(channelId); }
    bool ShowsSelection() const { return m_showsSelection.load(); }

    // See the .cpp for the table of codes. Returns 0.
    int OnNotification(XpSharedPtr<ZfNotification> notification) override;

private:
    void ClearHistogram();
    // Chooses the image and area for `document` after an attach: the image
    // whose selection is active, else image 0's whole image.
    void ShowFor(const XpSharedPtr<ZfDocument>& document);

    ZfHistogramImage m_histogramImage;
    std::atomic<bool> m_showsSelection;
};
