// The histogram palette's view model: the curve set it starts with, which
// document and area it shows after an attach, a close, a whole-image update
// (also of a document other than the attached one) and the two selection
// notifications, and the picture drawn from the shown histograms.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ZfData.h"
#include "ZfDocumentBuilders.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewHistogram.h"

namespace {

using zftest::FakePlug;

class ZfViewHistogramTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        m_views.clear();
        m_plugs.clear();
        for (const XpSharedPtr<ZfDocument>& document : m_documents) ZfGetDocumentManager()->RemoveDocument(document);
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    // A loaded JPEG document in the manager's list (at the front: active)
    // whose image 0 has a complete level-0 display pixmap (made from a
    // working original) and one pixel
    // counted in bin 0 of `channel`.
    XpSharedPtr<ZfDocument> Make(bool atFront, int channel) {
        XpSharedPtr<ZfDocument> document = ZfGetDocumentManager()->CreateDocumentOfType(zfDocumentTypeJpeg, atFront);
        EXPECT_NE(nullptr, document.get());
        {
            ZfDocumentWriteGuard write(document);
            ZfImage* image = document->GetImage(0);
            XpSharedPtr<ZfPixmap> working =
                zftest::AddPixmap(image, ZF_PIXMAP_CRCBY444_16, 0, 8, 6, XpSize(8, 6), XpSharedPtr<ZfPixmap>());
            zftest::AddPixmap(image, ZF_PIXMAP_DISPLAY, 0, 8, 6, XpSize(8, 6), working);
            image->GetHistogram(channel).m_bins[0] = 1;
            document->GetImage(1)->GetSelectionHistogram(channel).m_bins[0] = 1;
        }
        document->SetLoaded(true);
        m_documents.push_back(document);
        return document;
    }
    ZfViewHistogram* View(FakePlug& plug) {
        m_views.emplace_back(new ZfViewHistogram);
        plug.Attach(*m_views.back());
        return m_views.back().get();
    }
    FakePlug& NewPlug() {
        m_plugs.emplace_back(new FakePlug);
        return *m_plugs.back();
    }
    static XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code,
                                                const XpSharedPtr<ZfObject>& data = XpSharedPtr<ZfObject>()) {
        return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, data, false, true));
    }
    static XpSharedPtr<ZfObject> Update(int level) {
        const XpRect all(0, 0, 8, 6);
        return XpSharedPtr<ZfObject>(new ZfUpdateRect(level, all, all));
    }
    static void Select(const XpSharedPtr<ZfDocument>& document, int image) {
        ZfDocumentWriteGuard write(document);
        if (image < 0) {
            document->GetSelection()->Clear();
        } else {
            document->GetSelection()->Set(image, XpRect(0, 0, 2, 2));
        }
    }

    std::vector<XpSharedPtr<ZfDocument>> m_documents;
    std::vector<std::unique_ptr<FakePlug>> m_plugs;
    struct Disposer {
        void operator()(ZfViewHistogram* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewHistogram, Disposer>> m_views;
};

TEST_F(ZfViewHistogramTest, StartsWithFourCurvesOutlineAndFillNoGrid) {
    FakePlug& plug = NewPlug();
    ZfViewHistogram* view = View(plug);
    EXPECT_EQ(ZF_HISTOGRAM_DRAW_OUTLINE | ZF_HISTOGRAM_DRAW_FILL, view->GetHistogramImage().GetDrawFlags());
    struct Expected {
        int channel, r, g, b;
    };
    const Expected expected[] = {{0, 255, 120, 120}, {1, 120, 255, 120}, {2, 120, 120, 255}, {3, 120, 120, 120}};
    const auto& orders = view->GetHistogramImage().GetOrders();
    ASSERT_EQ(4u, orders.size());
    auto it = orders.begin();
    for (const Expected& e : expected) {
        EXPECT_TRUE(it->isEnabled);
        EXPECT_EQ(e.channel, it->channelId);
        EXPECT_EQ(e.r, it->colorRed);
        EXPECT_EQ(e.g, it->colorGreen);
        EXPECT_EQ(e.b, it->colorBlue);
        ++it;
    }
    EXPECT_FALSE(view->HasHistogramSurface());
    EXPECT_EQ(nullptr, view->GetHistogramPixmap());
    EXPECT_FALSE(view->ShowsSelection());
}

TEST_F(ZfViewHistogramTest, AttachShowsTheActiveDocumentAndItsSelection) {
    FakePlug& plug = NewPlug();
    ZfViewHistogram* view = View(plug);
    ASSERT_EQ(0, view->ResizeHistogram(3, 2));
    XpSharedPtr<ZfDocument> back = Make(false, ZfImage::kGreen);
    XpSharedPtr<ZfDocument> front = Make(true, ZfImage::kRed);

    // Not the active document: nothing.
    XpSharedPtr<ZfNotification> n = Internal(back, zfNotifyDocumentOpened);
    view->OnNotification(n);
    EXPECT_EQ(nullptr, view->GetDocument().get());
    EXPECT_EQ(0, plug.UpdateCount());

    n = Internal(front, zfNotifyDocumentActivated);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_EQ(front.get(), view->GetDocument().get());
    EXPECT_EQ(front.get(), view->GetHistogramImage().GetDocument().get());
    EXPECT_FALSE(view->GetHistogramImage().IsSelectedArea());
    EXPECT_EQ(1, plug.UpdateCount());
    // Red in front at alpha 128 over white, drawn in the bottom row.
    {
        auto lock = view->GetHistogramImage().LockSurface();
        const uint8_t* p = view->GetHistogramPixmap()->GetBuffer() +
                           view->GetHistogramPixmap()->GetPixelStore()->GetPlane(0)->GetRowBytes() + 4;
        EXPECT_EQ(255, p[0]);
        EXPECT_EQ(187, p[1]);
        EXPECT_EQ(187, p[2]);
    }

    // A selection on image 1 is shown on attach.
    Select(front, 1);
    view->OnNotification(Internal(front, zfNotifyDocumentOpened));
    EXPECT_TRUE(view->ShowsSelection());
    EXPECT_EQ(1, view->GetHistogramImage().GetImageType());
    EXPECT_TRUE(view->GetHistogramImage().IsSelectedArea());

    // A batch-owned document is never followed.
    front->SetBatchOwned(1);
    view->OnNotification(Internal(front, zfNotifySelectionChanged));
    front->SetBatchOwned(0);
    EXPECT_TRUE(view->ShowsSelection());
}

TEST_F(ZfViewHistogramTest, CloseClearsThePictureButKeepsTheDocument) {
    FakePlug& plug = NewPlug();
    ZfViewHistogram* view = View(plug);
    ASSERT_EQ(0, view->ResizeHistogram(3, 2));
    XpSharedPtr<ZfDocument> front = Make(true, ZfImage::kRed);
    view->OnNotification(Internal(front, zfNotifyDocumentOpened));
    XpSharedPtr<ZfNotification> n = Internal(front, zfNotifyDocumentClosed);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_EQ(front.get(), view->GetDocument().get());
    EXPECT_EQ(nullptr, view->GetHistogramImage().GetDocument().get());
    auto lock = view->GetHistogramImage().LockSurface();
    const uint8_t* p = view->GetHistogramPixmap()->GetBuffer();
    for (int i = 0; i < 4 * 3; ++i) EXPECT_EQ(255, p[i]);
}

TEST_F(ZfViewHistogramTest, FollowsLevelZeroUpdatesOfAnyDocumentUnlessASelectionIsShown) {
    FakePlug& plug = NewPlug();
    ZfViewHistogram* view = View(plug);
    ASSERT_EQ(0, view->ResizeHistogram(3, 2));
    XpSharedPtr<ZfDocument> other = Make(false, ZfImage::kGreen);
    XpSharedPtr<ZfDocument> front = Make(true, ZfImage::kRed);
    view->OnNotification(Internal(front, zfNotifyDocumentOpened));

    // Not level 0, or an incomplete picture: no change.
    view->OnNotification(Internal(other, zfNotifyImageUpdated, Update(1)));
    EXPECT_EQ(front.get(), view->GetHistogramImage().GetDocument().get());
    {
        ZfDocumentWriteGuard write(other);
        other->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 0)->GetTileArray().InvalidateAll();
    }
    view->OnNotification(Internal(other, zfNotifyImageUpdated, Update(0)));
    EXPECT_EQ(front.get(), view->GetHistogramImage().GetDocument().get());
    {
        ZfDocumentWriteGuard write(other);
        other->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 0)->GetTileArray().ValidateAll();
    }

    // The other document's complete level 0: its whole image is shown.
    const int updates = plug.UpdateCount();
    view->OnNotification(Internal(other, zfNotifyImageUpdated, Update(0)));
    EXPECT_EQ(other.get(), view->GetHistogramImage().GetDocument().get());
    EXPECT_EQ(front.get(), view->GetDocument().get());
    EXPECT_EQ(updates + 1, plug.UpdateCount());

    // Selection histograms ready: the selected area; updates no longer
    // replace it; a change that leaves no selection returns to the whole
    // image.
    Select(front, 1);
    view->OnNotification(Internal(front, zfNotifySelectionHistogramReady));
    EXPECT_TRUE(view->ShowsSelection());
    EXPECT_EQ(front.get(), view->GetHistogramImage().GetDocument().get());
    EXPECT_EQ(1, view->GetHistogramImage().GetImageType());
    view->OnNotification(Internal(other, zfNotifyImageUpdated, Update(0)));
    EXPECT_EQ(front.get(), view->GetHistogramImage().GetDocument().get());
    view->OnNotification(Internal(front, zfNotifySelectionChanged));  // still selected
    EXPECT_TRUE(view->ShowsSelection());
    Select(front, -1);
    view->OnNotification(Internal(front, zfNotifySelectionHistogramReady));  // nothing selected: no change
    EXPECT_TRUE(view->ShowsSelection());
    view->OnNotification(Internal(front, zfNotifySelectionChanged));
    EXPECT_FALSE(view->ShowsSelection());
    EXPECT_FALSE(view->GetHistogramImage().IsSelectedArea());
    EXPECT_EQ(0, view->GetHistogramImage().GetImageType());
}

}  // namespace

namespace {

// The palette changes the curves on the main thread and the workers add the
// counts of developed tiles while a dispatcher redraws the picture: the
// drawing reads the counts and the curve list only under their locks
// (ThreadSanitizer watches), and the last drawing, once all is still, shows
// the final counts in the final order.
TEST_F(ZfViewHistogramTest, RedrawsWhileCountsAreAddedAndTheCurvesChange) {
    FakePlug& plug = NewPlug();
    ZfViewHistogram* view = View(plug);
    ASSERT_EQ(0, view->ResizeHistogram(64, 32));
    XpSharedPtr<ZfDocument> front = Make(true, ZfImage::kRed);
    view->OnNotification(Internal(front, zfNotifyDocumentOpened));

    XpHistogram counts[ZfImage::kChannelCount];
    for (XpHistogram& h : counts)
        for (unsigned b = 0; b < XpHistogram::kBinCount; ++b) h.m_bins[b] = b % 7;
    std::atomic<bool> stop{false};
    std::atomic<int> added{0}, drawn{0};
    std::thread worker([&] {
        while (!stop.load()) {
            front->GetImage(0)->AddHistogramCounts(counts);
            ++added;
        }
    });
    std::thread dispatcher([&] {
        while (!stop.load()) {
            view->Redraw();
            ++drawn;
        }
    });
    // Each side has run before the curves change, and while they do.
    while (added.load() == 0 || drawn.load() == 0) std::this_thread::yield();
    for (int round = 0; round < 400; ++round) {
        view->BringChannelToFront(round % ZfImage::kChannelCount);
        view->SetChannelEnabled((round + 1) % ZfImage::kChannelCount, round % 3 != 0);
    }
    stop.store(true);
    worker.join();
    dispatcher.join();

    std::vector<int> frontToBack;
    for (const ZfHistogramImage::HistogramOrder& order : view->GetHistogramImage().GetOrders())
        frontToBack.push_back(order.channelId);
    EXPECT_EQ(4u, frontToBack.size());
    EXPECT_EQ(399 % ZfImage::kChannelCount, frontToBack.front());
    view->Redraw();
    auto lock = view->GetHistogramImage().LockSurface();
    ZfPixmapCache* picture = view->GetHistogramPixmap();
    const int rowBytes = picture->GetPixelStore()->GetPlane(0)->GetRowBytes();
    int curvePixels = 0;
    for (int y = 0; y < picture->GetHeight(); ++y)
        for (int x = 0; x < 4 * picture->GetWidth(); ++x) curvePixels += picture->GetBuffer()[y * rowBytes + x] != 255;
    EXPECT_GT(curvePixels, 0);
}

} // namespace
