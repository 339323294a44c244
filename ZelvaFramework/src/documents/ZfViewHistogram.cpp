// The histogram palette's view model: which notifications change the shown
// histograms and when the picture is drawn again.
#include "ZfViewHistogram.h"

#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfImageSelection.h"

namespace {

constexpr int kHandled = 1;
constexpr int kFrontToBack[4][4] = {
    {ZfImage::kRed, 255, 120, 120},
    {ZfImage::kGreen, 120, 255, 120},
    {ZfImage::kBlue, 120, 120, 255},
    {ZfImage::kLuminance, 120, 120, 120},
};

// The image whose selection is active: 0, 1, or -1 for none.
int SelectedImage(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentReadGuard read(document);
    if (document->GetSelection()->IsActiveFor(0)) return 0;
    if (document->GetSelection()->IsActiveFor(1)) return 1;
    return -1;
}

bool IsActiveDocument(const XpSharedPtr<ZfDocument>& document) {
    ZfDocumentManager* manager = ZfGetDocumentManager();
    return manager != nullptr && manager->GetActiveDocument().get() == document.get();
}

} // namespace

ZfViewHistogram::ZfViewHistogram() : m_showsSelection(false) {
    m_histogramImage.SetDrawFlags(ZF_HISTOGRAM_DRAW_OUTLINE | ZF_HISTOGRAM_DRAW_FILL);
    for (const auto& order : kFrontToBack)
        m_histogramImage.AddOrder(order[0], static_cast<uint8_t>(order[1]), static_cast<uint8_t>(order[2]),
                                  static_cast<uint8_t>(order[3]));
}

ZfPixmapCache* ZfViewHistogram::GetHistogramPixmap() {
    return m_histogramImage.HasSurface() ? &m_histogramImage.GetPixmap() : nullptr;
}

void ZfViewHistogram::Redraw() {
    XpSharedPtr<ZfDocument> attached = GetDocument();
    if (attached.get() == nullptr || !m_histogramImage.HasSurface()) return;
    // The histograms read are those of the histogram image's document, which
    // after another document's update is not the attached one: that is the
    // document to hold still.
    XpSharedPtr<ZfDocument> drawn = m_histogramImage.GetDocument();
    ZfDocumentReadGuard read(drawn.get() != nullptr ? drawn : attached);
    (void)m_histogramImage.Draw();
}

void ZfViewHistogram::ClearHistogram() {
    if (m_histogramImage.HasSurface()) m_histogramImage.Clear();
}

void ZfViewHistogram::ShowFor(const XpSharedPtr<ZfDocument>& document) {
    const int selected = SelectedImage(document);
    m_showsSelection = selected >= 0;
    m_histogramImage.SetDocument(document, selected >= 0 ? selected : 0, selected >= 0);
}

// 20001, 20005  the active document: attach, show its histograms, draw
// 20004         the attached document closed: clear the picture (the
//               document stays attached until the next attach)
// 20008         a level-0 update whose leaf pixmap is complete: the whole
//               image of the notification's document, unless a selection
//               is shown
// 20016         no selection left: back to the whole image
// 20017         selection histograms ready: the selected area
// The last three follow the document the notification names, which need not
// be the attached one.
int ZfViewHistogram::OnNotification(XpSharedPtr<ZfNotification> notification) {
    XpSharedPtr<ZfDocument> document = notification->GetDocument();
    if (document.get() == nullptr || document->IsBatchOwned()) return 0;
    switch (notification->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyDocumentActivated:
        if (!IsActiveDocument(document)) return 0;
        SetDocument(document);
        ShowFor(document);
        Redraw();
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    case zfNotifyDocumentClosed:
        if (!IsAttachedDocument(notification)) return 0;
        m_histogramImage.SetDocument(XpSharedPtr<ZfDocument>(), 0, false);
        ClearHistogram();
        UpdateUI();
        notification->SetHandled(kHandled);
        break;
    case zfNotifyImageUpdated: {
        if (notification->GetType() != zfKindInternal || !document->IsLoaded()) return 0;
        const auto* update = dynamic_cast<const ZfUpdateRect*>(notification->GetData().get());
        if (update == nullptr || update->GetLevel() != 0) return 0;
        bool complete = false;
        {
            ZfDocumentReadGuard read(document);
            XpSharedPtr<ZfPixmap> leaf = document->GetImage(0)->GetLeafPixmap(update->GetLevel());
            complete = leaf.get() != nullptr && leaf->GetTileArray().AreAllTilesValid();
        }
        if (!complete || m_showsSelection) return 0;
        m_histogramImage.SetDocument(document, 0, false);
        Redraw();
        UpdateUI();
        break;
    }
    case zfNotifySelectionChanged:
        if (SelectedImage(document) >= 0) return 0;
        m_histogramImage.SetDocument(document, 0, false);
        Redraw();
        m_showsSelection = false;
        UpdateUI();
        break;
    case zfNotifySelectionHistogramReady: {
        const int selected = SelectedImage(document);
        if (selected < 0) return 0;
        m_histogramImage.SetDocument(document, selected, true);
        Redraw();
        m_showsSelection = true;
        UpdateUI();
        break;
    }
    default:
        break;
    }
    return 0;
}
