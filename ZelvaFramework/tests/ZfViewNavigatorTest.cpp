// The navigator palette's view model: the picture at the lowest level
// present, the rectangles read on attach, the frame during a drag (the
// document's changes do not move it, the same rectangle is sent once),
// detaching on close, and documents a batch run owns.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZfDocumentBuilders.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewNavigator.h"

namespace {

using zftest::FakePlug;

void ExpectRect(const XpRect& expected, const XpRect& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

class ZfViewNavigatorTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        m_views.clear();
        m_plugs.clear();
        for (const XpSharedPtr<ZfDocument>& document : m_documents) {
            EXPECT_EQ(0, ZfGetDocumentController()->CancelRequests(document));
            ZfGetDocumentManager()->RemoveDocument(document);
        }
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    // A loaded JPEG document at the front of the list (active) with the
    // working original and the display of image 0 at each listed level; the
    // full size is 64 x 48.
    XpSharedPtr<ZfDocument> Make(std::vector<int> levels) {
        XpSharedPtr<ZfDocument> document = ZfGetDocumentManager()->CreateDocumentOfType(zfDocumentTypeJpeg, true);
        EXPECT_NE(nullptr, document.get());
        {
            ZfDocumentWriteGuard write(document);
            ZfImage* image = document->GetImage(0);
            for (int level : levels) {
                const int w = 64 >> (3 - level), h = 48 >> (3 - level);
                XpSharedPtr<ZfPixmap> working =
                    zftest::AddPixmap(image, ZF_PIXMAP_CRCBY444_16, level, w, h, XpSize(w, h), XpSharedPtr<ZfPixmap>());
                zftest::AddPixmap(image, ZF_PIXMAP_DISPLAY, level, w, h, XpSize(w, h), working);
            }
            document->GetViewSettings()->SetVisibleRect(XpRect(0, 0, 32, 24));
        }
        document->SetLoaded(true);
        m_documents.push_back(document);
        return document;
    }
    ZfViewNavigator* View(FakePlug& plug) {
        m_views.emplace_back(new ZfViewNavigator);
        plug.Attach(*m_views.back());
        return m_views.back().get();
    }
    FakePlug& NewPlug() {
        m_plugs.emplace_back(new FakePlug);
        return *m_plugs.back();
    }
    static XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
        return XpSharedPtr<ZfNotification>(
            new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
    }
    static XpRect Visible(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetVisibleRect();
    }

    std::vector<XpSharedPtr<ZfDocument>> m_documents;
    std::vector<std::unique_ptr<FakePlug>> m_plugs;
    struct Disposer {
        void operator()(ZfViewNavigator* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewNavigator, Disposer>> m_views;
};

TEST_F(ZfViewNavigatorTest, AttachReadsTheRectanglesAndThePictureIsTheLowestLevel) {
    FakePlug& plug = NewPlug();
    ZfViewNavigator* view = View(plug);
    ExpectRect(XpRect(0, 0, 0, 0), view->GetVisibleRect());
    EXPECT_EQ(nullptr, view->GetNavigatorPixmap().get());

    XpSharedPtr<ZfDocument> document = Make({1, 3});
    XpSharedPtr<ZfNotification> n = Internal(document, zfNotifyDocumentOpened);
    view->OnNotification(n);
    EXPECT_NE(0, n->IsHandled());
    EXPECT_EQ(1, plug.UpdateCount());
    EXPECT_EQ(document.get(), view->GetDocument().get());
    ExpectRect(XpRect(0, 0, 64, 48), view->GetImageRect());
    ExpectRect(XpRect(0, 0, 32, 24), view->GetVisibleRect());
    {
        ZfDocumentReadGuard read(document);
        ExpectRect(document->GetImage(0)->GetImageRect(ZF_PIXMAP_DISPLAY, 0), view->GetThumbnailRect());
    }
    XpSharedPtr<ZfPixmap> picture = view->GetNavigatorPixmap();
    ASSERT_NE(nullptr, picture.get());
    EXPECT_EQ(1, picture->GetResolution());
    EXPECT_EQ(16, picture->GetWidth());

    // Closing detaches.
    view->OnNotification(Internal(document, zfNotifyDocumentClosed));
    EXPECT_EQ(nullptr, view->GetDocument().get());
    EXPECT_EQ(nullptr, view->GetNavigatorPixmap().get());
}

TEST_F(ZfViewNavigatorTest, TheSameRectangleIsSentOnce) {
    FakePlug& plug = NewPlug();
    ZfViewNavigator* view = View(plug);
    XpSharedPtr<ZfDocument> document = Make({3});
    view->OnNotification(Internal(document, zfNotifyDocumentOpened));

    // A click without a drag sends the rectangle.
    view->DragTo(XpRect(8, 8, 40, 32));
    ExpectRect(XpRect(8, 8, 40, 32), Visible(document));
    // The document's area moves elsewhere; the same rectangle again does not
    // reach the controller, so the document keeps the new area.
    ASSERT_EQ(0, ZfGetDocumentController()->SetVisibleRect(document, XpRect(0, 0, 10, 10)));
    view->DragTo(XpRect(8, 8, 40, 32));
    ExpectRect(XpRect(0, 0, 10, 10), Visible(document));
    view->DragTo(XpRect(9, 8, 41, 32));
    ExpectRect(XpRect(9, 8, 41, 32), Visible(document));
    ASSERT_TRUE(zftest::Drain(m_recorder));
}

TEST_F(ZfViewNavigatorTest, DuringADragTheDocumentDoesNotMoveTheFrame) {
    FakePlug& plug = NewPlug();
    ZfViewNavigator* view = View(plug);
    XpSharedPtr<ZfDocument> document = Make({3});
    view->OnNotification(Internal(document, zfNotifyDocumentOpened));

    view->BeginDrag();
    view->DragTo(XpRect(4, 4, 36, 28));
    // The controller's own 20012 reaches the navigator too: let it arrive.
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ExpectRect(XpRect(4, 4, 36, 28), view->GetVisibleRect());
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetVisibleRect(XpRect(20, 20, 52, 44));
    }
    const int updates = plug.UpdateCount();
    view->OnNotification(Internal(document, zfNotifyVisibleRectChanged));
    EXPECT_EQ(updates + 1, plug.UpdateCount());
    ExpectRect(XpRect(4, 4, 36, 28), view->GetVisibleRect());
    view->EndDrag();

    // After the drag the document's area moves the frame again, also after
    // a zoom change or a redraw.
    view->OnNotification(Internal(document, zfNotifyVisibleRectChanged));
    ExpectRect(XpRect(20, 20, 52, 44), view->GetVisibleRect());
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetVisibleRect(XpRect(1, 2, 3, 4));
    }
    view->OnNotification(Internal(document, zfNotifyZoomChanged));
    ExpectRect(XpRect(1, 2, 3, 4), view->GetVisibleRect());

    // A batch run's document is ignored, even the attached one.
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetVisibleRect(XpRect(5, 6, 7, 8));
    }
    document->SetBatchOwned(1);
    view->OnNotification(Internal(document, zfNotifyRedrawImage));
    view->OnNotification(Internal(document, zfNotifyDocumentClosed));
    document->SetBatchOwned(0);
    ExpectRect(XpRect(1, 2, 3, 4), view->GetVisibleRect());
    EXPECT_EQ(document.get(), view->GetDocument().get());
}

}  // namespace
