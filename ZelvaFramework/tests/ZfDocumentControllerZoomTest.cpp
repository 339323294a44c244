// Zoom and the visible area: the clamp, the zoom steps (exact, so that a
// step followed by another lands on the next one), the visible rectangle
// scaled around the point zoomed at and cut at the image, the 100 % and fit
// toggles with the zoom they save, and what each change posts.
#include <gtest/gtest.h>

#include "ZfDevelopTestKit.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfViewSettings.h"

namespace {

// The full-size display image is 3000 x 2000; the window shows 600 x 400
// image pixels at zoom 1, centred on (1000, 800).
constexpr int kImageWidth = 3000, kImageHeight = 2000;
const XpRect kVisible(700, 600, 1300, 1000);

class ZfDocumentControllerZoomTest : public zftest::DevelopTest {
protected:
    // A document with only the geometry of its full-size level: zooming
    // looks at the image rectangle and never at pixels.
    XpSharedPtr<ZfDocument> MakeZoomDocument(double zoom, const XpRect& visible = kVisible) {
        XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeJpeg));
        document->GetImage(kZfWorkingImage)->SetLevelRect(3, XpRect(0, 0, kImageWidth, kImageHeight));
        document->GetViewSettings()->SetZoom(zoom);
        document->GetViewSettings()->SetVisibleRect(visible);
        document->SetLoaded(true);
        return document;
    }

    static double Zoom(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetZoom();
    }
    static int Mode(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetZoomMode();
    }
    static XpRect Visible(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetVisibleRect();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }
};

void ExpectRect(const XpRect& expected, const XpRect& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

TEST_F(ZfDocumentControllerZoomTest, ZoomsAreClampedAndStepExactly) {
    enum Operation { kSet, kIn, kOut };
    struct Case {
        double from;
        Operation operation;
        double argument;  // kSet only
        double expected;
    } const cases[] = {
        {1.0, kSet, 10.0, 4.0},
        {1.0, kSet, 0.01, 0.125},
        {0.5, kSet, 0.5, 0.5},
        {0.3, kIn, 0, 1.0 / 3},
        {1.0 / 3, kIn, 0, 1.0 / 2},
        {1.0 / 2, kIn, 0, 1.0},
        {1.5, kIn, 0, 2.0},
        {4.0, kIn, 0, 4.0},
        {1.0, kOut, 0, 1.0 / 2},
        {0.4, kOut, 0, 1.0 / 3},
        {0.125, kOut, 0, 0.125},
        {3.0, kOut, 0, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " operation " << c.operation);
        XpSharedPtr<ZfDocument> document = MakeZoomDocument(c.from);
        Forget();
        int result = -1;
        switch (c.operation) {
        case kSet: result = Controller()->SetZoom(document, c.argument); break;
        case kIn: result = Controller()->ZoomInAt(document, 1000, 800); break;
        case kOut: result = Controller()->ZoomOutAt(document, 1000, 800); break;
        }
        EXPECT_EQ(0, result);
        EXPECT_EQ(c.expected, Zoom(document));
        Settle();
        EXPECT_EQ(c.expected != c.from ? 1 : 0, Posted(zfNotifyZoomChanged));
    }
}

TEST_F(ZfDocumentControllerZoomTest, RepeatedStepsWalkEveryReachableStepBothWays) {
    // A step that did not compare equal to itself the next time would be
    // taken twice (or skipped) on the way.
    const double up[] = {1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2, 1.0, 2.0, 3.0, 4.0, 4.0};
    XpSharedPtr<ZfDocument> document = MakeZoomDocument(kZfZoomMin);
    for (double expected : up) {
        EXPECT_EQ(0, Controller()->ZoomIn(document));
        EXPECT_EQ(expected, Zoom(document));
    }
    const double down[] = {3.0, 2.0, 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 4, 1.0 / 5, 1.0 / 6, 1.0 / 7, 0.125, 0.125};
    for (double expected : down) {
        EXPECT_EQ(0, Controller()->ZoomOut(document));
        EXPECT_EQ(expected, Zoom(document));
    }
    Settle();
    EXPECT_EQ(20, Posted(zfNotifyZoomChanged));
}

TEST_F(ZfDocumentControllerZoomTest, TheVisibleRectangleScalesAroundThePointAndIsCutAtTheImage) {
    struct Case {
        double from, to, x, y;
        XpRect visible;
        XpRect expected;
    } const cases[] = {
        // Twice the zoom: half the extent, around the point.
        {1.0, 2.0, 1000, 800, kVisible, XpRect(850, 700, 1150, 900)},
        // Edges are truncated toward zero.
        {1.0, 2.0, 1000.5, 800.5, XpRect(700, 600, 1301, 1001), XpRect(850, 700, 1150, 900)},
        // Near the corner the rectangle is cut at the image and shows less
        // than the window.
        {1.0, 0.5, 100, 100, kVisible, XpRect(0, 0, 700, 500)},
        {1.0, 0.5, 2900, 1950, kVisible, XpRect(2300, 1550, 3000, 2000)},
        // Entirely outside the image: nothing visible.
        {1.0, 2.0, 9000, 9000, kVisible, XpRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "around " << c.x << ", " << c.y << " to " << c.to);
        XpSharedPtr<ZfDocument> document = MakeZoomDocument(c.from, c.visible);
        EXPECT_EQ(0, Controller()->SetZoomAt(document, c.to, c.x, c.y));
        ExpectRect(c.expected, Visible(document));
        EXPECT_EQ(zfZoomModeFree, Mode(document));
    }

    // Without a point, around the centre of the visible rectangle.
    XpSharedPtr<ZfDocument> document = MakeZoomDocument(1.0);
    EXPECT_EQ(0, Controller()->ZoomIn(document));
    ExpectRect(XpRect(850, 700, 1150, 900), Visible(document));
}

TEST_F(ZfDocumentControllerZoomTest, TheHundredPercentToggleGivesBackTheZoomItLeft) {
    XpSharedPtr<ZfDocument> document = MakeZoomDocument(0.25);
    EXPECT_EQ(0, Controller()->ToggleZoom100(document));
    EXPECT_EQ(1.0, Zoom(document));
    EXPECT_EQ(zfZoomModeActualSize, Mode(document));
    EXPECT_EQ(0, Controller()->ToggleZoom100(document));
    EXPECT_EQ(0.25, Zoom(document));
    EXPECT_EQ(zfZoomModeFree, Mode(document));
    Settle();
    EXPECT_EQ(2, Posted(zfNotifyZoomChanged));

    // At 100 % already only the mode changes, and nothing is posted.
    Forget();
    document = MakeZoomDocument(1.0);
    EXPECT_EQ(0, Controller()->ToggleZoom100(document));
    EXPECT_EQ(zfZoomModeActualSize, Mode(document));
    EXPECT_EQ(0, Controller()->ToggleZoom100(document));
    EXPECT_EQ(1.0, Zoom(document));
    EXPECT_EQ(zfZoomModeFree, Mode(document));
    Settle();
    EXPECT_EQ(0, Posted(zfNotifyZoomChanged));
}

TEST_F(ZfDocumentControllerZoomTest, TheFitToggleAsksForTheFitAndGivesBackTheZoomBeforeIt) {
    XpSharedPtr<ZfDocument> document = MakeZoomDocument(2.0);
    EXPECT_EQ(0, Controller()->ToggleZoomFit(document));
    EXPECT_EQ(zfZoomModeFit, Mode(document));
    EXPECT_EQ(2.0, Zoom(document));
    Settle();
    EXPECT_EQ(1, Posted(zfNotifyZoomFit));

    // The image view's answer.
    EXPECT_EQ(0, Controller()->SetFitZoom(document, 0.3));
    EXPECT_EQ(0.3, Zoom(document));
    EXPECT_EQ(zfZoomModeFit, Mode(document));

    EXPECT_EQ(0, Controller()->ToggleZoomFit(document));
    EXPECT_EQ(2.0, Zoom(document));
    EXPECT_EQ(zfZoomModeFree, Mode(document));
    Settle();
    EXPECT_EQ(1, Posted(zfNotifyZoomFit));
    EXPECT_EQ(2, Posted(zfNotifyZoomChanged));

    // In the fit mode with nothing saved, toggling only leaves the mode.
    Forget();
    document = MakeZoomDocument(0.5);
    document->GetViewSettings()->SetZoomMode(zfZoomModeFit);
    EXPECT_EQ(0, Controller()->ToggleZoomFit(document));
    EXPECT_EQ(zfZoomModeFree, Mode(document));
    EXPECT_EQ(0.5, Zoom(document));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());
}

TEST_F(ZfDocumentControllerZoomTest, TheVisibleRectangleIsPostedOnlyWhenItChanges) {
    XpSharedPtr<ZfDocument> document = MakeZoomDocument(1.0);
    EXPECT_EQ(0, Controller()->SetVisibleRect(document, kVisible));
    Settle();
    EXPECT_EQ(0, Posted(zfNotifyVisibleRectChanged));

    const XpRect moved(710, 600, 1310, 1000);
    EXPECT_EQ(0, Controller()->SetVisibleRect(document, moved));
    ExpectRect(moved, Visible(document));
    Settle();
    EXPECT_EQ(1, Posted(zfNotifyVisibleRectChanged));
}

TEST_F(ZfDocumentControllerZoomTest, AnEmptyDocumentIsLeftAlone) {
    const XpSharedPtr<ZfDocument> none;
    EXPECT_EQ(0, Controller()->SetZoomAt(none, 2.0, 0, 0));
    EXPECT_EQ(0, Controller()->ZoomIn(none));
    EXPECT_EQ(0, Controller()->ToggleZoom100(none));
    EXPECT_EQ(0, Controller()->ToggleZoomFit(none));
    EXPECT_EQ(0, Controller()->SetFitZoom(none, 1.0));
    EXPECT_EQ(0, Controller()->SetVisibleRect(none, kVisible));
    Settle();
    EXPECT_TRUE(m_recorder.All().empty());
}

} // namespace
