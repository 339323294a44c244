// The image pane's view model: the display level at a zoom, the display
// pixmap with its fallback, the coordinate conversions with a non-zero image
// origin, the zoom tool (drag against click), the selection, the grey-point
// pick and the pixel read-out, what the pane does with each notification
// (forwarding, handled flags, the inert second pane, the one refresh of a
// two-pane window) and a display request that runs through the real
// conversion pipeline.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentBuilders.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfPixelInformation.h"
#include "ZfViewImage.h"

namespace {

using zftest::FakePlug;
using zftest::PaneDocument;

void ExpectRect(const XpRect& expected, const XpRect& actual) {
    EXPECT_EQ(expected.left, actual.left);
    EXPECT_EQ(expected.top, actual.top);
    EXPECT_EQ(expected.right, actual.right);
    EXPECT_EQ(expected.bottom, actual.bottom);
}

class ZfViewImageTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        m_views.clear();
        m_plugs.clear();
        for (const XpSharedPtr<ZfDocument>& document : m_documents) {
            document->SetLoaded(true);
            EXPECT_EQ(0, Controller()->CancelRequests(document));
            for (int image = 0; image < kZfDocumentImageCount; ++image) {
                EXPECT_EQ(0, Controller()->CancelHistogram(document, image, 1));
                // A finished conversion stays with its image and its tasks
                // hold the document: drop it, or the two keep each other.
                ZfDocumentWriteGuard write(document);
                document->GetImage(image)->SetConvertTransaction(XpSharedPtr<ZfTransaction>());
                document->GetImage(image)->SetHistogramTransaction(XpSharedPtr<ZfTransaction>());
            }
            document->GetCommandHistory()->Clear();
        }
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }

    XpSharedPtr<ZfDocument> Make(const PaneDocument& shape) {
        m_documents.push_back(zftest::BuildPaneDocument(shape));
        return m_documents.back();
    }
    // A window stand-in that lives until the panes are gone.
    FakePlug& NewPlug() {
        m_plugs.emplace_back(new FakePlug);
        return *m_plugs.back();
    }
    // A pane of `pane` attached to the document, its window `plug`.
    ZfViewImage* Pane(const XpSharedPtr<ZfDocument>& document, int pane, FakePlug& plug) {
        m_views.emplace_back(new ZfViewImage);
        ZfViewImage* view = m_views.back().get();
        view->SetPane(pane);
        view->SetDocument(document);
        plug.Attach(*view);
        return view;
    }

    static double Zoom(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetZoom();
    }
    static bool TwoPane(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->IsTwoPane();
    }
    static int GrayPickMode(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetViewSettings()->GetGrayPickMode();
    }
    static XpRect Selection(const XpSharedPtr<ZfDocument>& document) {
        ZfDocumentReadGuard read(document);
        return document->GetSelection()->GetRect();
    }

    std::vector<XpSharedPtr<ZfDocument>> m_documents;
    std::vector<std::unique_ptr<FakePlug>> m_plugs;
    // Panes are disposed, never deleted directly: a dispatcher may still be
    // delivering to them.
    struct Disposer {
        void operator()(ZfViewImage* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewImage, Disposer>> m_views;
};

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code,
                                     const XpSharedPtr<ZfObject>& data = XpSharedPtr<ZfObject>()) {
    return XpSharedPtr<ZfNotification>(new ZfNotificationInternal(document, code, data, false, true));
}

XpSharedPtr<ZfObject> Update(int level, const XpRect& fullSize) {
    return XpSharedPtr<ZfObject>(new ZfUpdateRect(level, fullSize, fullSize));
}

TEST_F(ZfViewImageTest, DisplayLevelFollowsTheZoomAndTheLevelsPresent) {
    struct Case {
        double zoom;
        std::vector<int> levels;
        int level;         // ChooseDisplayLevel
        int pixmapLevel;   // of GetDisplayPixmap
    } const cases[] = {
        {0.279, {3, 1}, 1, 1},
        {0.28, {3, 1}, 3, 3},
        {kZfZoomMin, {3, 1, 0}, 1, 1},
        {0.1, {3}, 3, 3},        // clamped to 1/8, no level 1
        {0.2, {3, 0}, 3, 3},     // level 0 is never chosen
        {1.0, {1, 0}, 3, 1},     // no full size yet: falls back to level 1
        {0.2, {0}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " levels " << c.levels.size());
        PaneDocument shape;
        shape.zoom = c.zoom;
        shape.levels = c.levels;
        FakePlug& plug = NewPlug();
        ZfViewImage* pane = Pane(Make(shape), 0, plug);
        EXPECT_EQ(c.level, pane->ChooseDisplayLevel());
        XpSharedPtr<ZfPixmap> pixmap = pane->GetDisplayPixmap();
        ASSERT_NE(nullptr, pixmap.get());
        EXPECT_EQ(ZF_PIXMAP_DISPLAY, pixmap->GetType());
        EXPECT_EQ(c.pixmapLevel, pixmap->GetResolution());
    }
}

TEST_F(ZfViewImageTest, WithoutALoadedDocumentQueriesAreEmpty) {
    ZfViewImage detached;
    EXPECT_EQ(3, detached.ChooseDisplayLevel());
    EXPECT_EQ(nullptr, detached.GetDisplayPixmap().get());
    EXPECT_TRUE(detached.GetVisibleRect().IsEmpty());
    EXPECT_TRUE(detached.GetImageRect().IsEmpty());
    EXPECT_TRUE(detached.ViewRectToImageRect(XpRect(0, 0, 10, 10)).IsEmpty());
    EXPECT_TRUE(detached.GetSelectionRect().IsEmpty());
    EXPECT_EQ(0, detached.GetScaledImageSize().w);
    EXPECT_FALSE(detached.IsPaneShown());
    EXPECT_FALSE(detached.IsTwoPane());

    PaneDocument shape;
    shape.loaded = false;
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(Make(shape), 0, plug);
    EXPECT_TRUE(pane->GetImageRect().IsEmpty());
    EXPECT_EQ(0, pane->GetScaledImageSize().w);
    EXPECT_EQ(0, pane->GetScaledImageSize().h);
    EXPECT_EQ(nullptr, pane->GetDisplayPixmap().get());
    ExpectRect(shape.visible, pane->GetVisibleRect());
}

TEST_F(ZfViewImageTest, GeometryUsesTheTurnedImageRectangleAndItsOrigin) {
    PaneDocument shape;
    shape.width = 640;
    shape.height = 480;
    shape.margin = 10;
    shape.rotation = 1;  // the display is 480 x 640
    shape.zoom = 0.3;
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(Make(shape), 0, plug);
    const XpRect image = pane->GetImageRect();
    EXPECT_EQ(460, image.Width());
    EXPECT_EQ(620, image.Height());
    EXPECT_EQ(10, image.left);
    EXPECT_EQ(10, image.top);
    EXPECT_EQ(138, pane->GetScaledImageSize().w);  // trunc(460 * 0.3 + 0.5)
    EXPECT_EQ(186, pane->GetScaledImageSize().h);
    // A view rectangle reaching past the image is cut at it.
    ExpectRect(XpRect(10, 10, 470, 630), pane->ViewRectToImageRect(XpRect(-50, -50, 5000, 5000)));
}

// Image to view and back with an image origin of (8, 8): exact from image
// rectangles at zooms of 1 and above, from view rectangles at 1 and below.
TEST_F(ZfViewImageTest, CoordinatesRoundTripAtEveryZoomWithAnOffsetOrigin) {
    const double zooms[] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0};
    const XpRect imageRects[] = {XpRect(8, 8, 9, 9), XpRect(20, 31, 57, 70), XpRect(100, 200, 631, 471)};
    const XpRect viewRects[] = {XpRect(0, 0, 1, 1), XpRect(3, 5, 17, 29), XpRect(1, 2, 50, 40)};
    for (double zoom : zooms) {
        SCOPED_TRACE(testing::Message() << "zoom " << zoom);
        PaneDocument shape;
        shape.margin = 8;
        shape.zoom = zoom;
        FakePlug& plug = NewPlug();
        const XpSharedPtr<ZfDocument> document = Make(shape);
        ZfViewImage* pane = Pane(document, 0, plug);
        const XpPointTemplate<long> origin(8, 8);
        if (zoom >= 1.0) {
            for (const XpRect& r : imageRects) {
                ExpectRect(r, ZfViewImage::ViewToImage(ZfViewImage::ImageToView(r, origin, zoom), origin, zoom));
                // The same through the document: a selection shown and selected again.
                ASSERT_EQ(0, Controller()->SetSelection(document, 0, r));
                pane->SelectArea(pane->GetSelectionRect());
                ExpectRect(r, Selection(document));
            }
        }
        if (zoom <= 1.0) {
            for (const XpRect& v : viewRects) {
                ExpectRect(v, ZfViewImage::ImageToView(ZfViewImage::ViewToImage(v, origin, zoom), origin, zoom));
                pane->SelectArea(v);
                ExpectRect(v, pane->GetSelectionRect());
            }
        }
    }
}

TEST_F(ZfViewImageTest, SelectionBelongsToItsPaneAndAnEmptyAreaSelectsNothing) {
    PaneDocument shape;
    shape.twoPane = true;
    shape.selectionPane = 1;
    shape.selection = XpRect(10, 10, 20, 20);
    FakePlug& plug0 = NewPlug();
    FakePlug& plug1 = NewPlug();
    const XpSharedPtr<ZfDocument> document = Make(shape);
    ZfViewImage* main = Pane(document, 0, plug0);
    ZfViewImage* second = Pane(document, 1, plug1);
    EXPECT_TRUE(main->GetSelectionRect().IsEmpty());
    ExpectRect(XpRect(10, 10, 20, 20), second->GetSelectionRect());

    m_recorder.Clear();
    main->SelectArea(XpRect(5000, 5000, 5100, 5100));  // outside the image
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifySelectionChanged));
    ExpectRect(XpRect(10, 10, 20, 20), second->GetSelectionRect());

    main->ClearSelection();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifySelectionChanged));
    EXPECT_TRUE(second->GetSelectionRect().IsEmpty());
}

// At zoom 1 with the image origin at (10, 10); the visible area is 12 x 9
// image pixels.
TEST_F(ZfViewImageTest, ZoomToolTellsADragFromAClick) {
    struct Case {
        XpRect view;
        bool zoomIn;
        double zoom;
    } const cases[] = {
        {XpRect(50, 50, 54, 52), true, 3.0},       // 4 x 2 image pixels: min(12/4, 9/2)
        {XpRect(50, 50, 54, 52), false, 1.0 / 3},
        {XpRect(50, 50, 52, 54), true, 9.0 / 4},   // 2 x 4: min(12/2, 9/4)
        {XpRect(50, 50, 53, 53), true, 2.0},       // 3 x 3: a click, one step up
        {XpRect(50, 50, 53, 53), false, 0.5},      // one step down
        {XpRect(50, 50, 50, 50), true, 2.0},       // a point
        {XpRect(-40, -40, -20, -20), true, 2.0},   // a drag outside the image is a click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view.left << "," << c.view.top << "," << c.view.right << ","
                                        << c.view.bottom << " in " << c.zoomIn);
        PaneDocument shape;
        shape.margin = 10;
        shape.zoom = 1.0;
        shape.visible = XpRect(100, 100, 112, 109);
        FakePlug& plug = NewPlug();
        const XpSharedPtr<ZfDocument> document = Make(shape);
        ZfViewImage* pane = Pane(document, 0, plug);
        pane->ZoomAt(c.view, c.zoomIn);
        EXPECT_DOUBLE_EQ(c.zoom, Zoom(document));
    }
}

TEST_F(ZfViewImageTest, ZoomDragCentresOnTheDraggedArea) {
    PaneDocument shape;
    shape.margin = 10;
    shape.zoom = 0.5;
    shape.visible = XpRect(0, 0, 120, 90);
    FakePlug& plug = NewPlug();
    const XpSharedPtr<ZfDocument> document = Make(shape);
    ZfViewImage* pane = Pane(document, 0, plug);
    // Image (210, 110, 250, 140): 40 x 30, so the zoom grows three times.
    pane->ZoomAt(XpRect(100, 50, 120, 65), true);
    EXPECT_DOUBLE_EQ(1.5, Zoom(document));
    const XpRect visible = pane->GetVisibleRect();
    EXPECT_NEAR(230, (visible.left + visible.right) / 2.0, 1.0);
    EXPECT_NEAR(125, (visible.top + visible.bottom) / 2.0, 1.0);
}

TEST_F(ZfViewImageTest, VisibleRectIsStoredOnlyWhenShownAndChanged) {
    PaneDocument shape;
    FakePlug& plug0 = NewPlug();
    FakePlug& plug1 = NewPlug();
    const XpSharedPtr<ZfDocument> document = Make(shape);
    ZfViewImage* main = Pane(document, 0, plug0);
    ZfViewImage* second = Pane(document, 1, plug1);
    m_recorder.Clear();
    main->SetVisibleRect(shape.visible);                // unchanged
    second->SetVisibleRect(XpRect(1, 1, 50, 50));       // second pane not shown
    main->SetVisibleRect(XpRect(10, 20, 330, 260));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyVisibleRectChanged));
    ExpectRect(XpRect(10, 20, 330, 260), main->GetVisibleRect());
}

// The controller accepts a pick only when its area meets the image
// (4, 4, 60, 44); at zoom 1 the view point (55, 39) is the image's last
// pixel and (56, 39) the first one past it, so only a one-pixel area makes
// the first pick succeed and the second fail.
TEST_F(ZfViewImageTest, GrayPickOfAPointSendsThatOnePixel) {
    struct Case {
        XpRect view;
        int mode;  // after the pick, from zfGrayPickPointArmed
    } const cases[] = {
        {XpRect(55, 39, 55, 39), zfGrayPickChosen},
        {XpRect(56, 39, 56, 39), zfGrayPickPointArmed},
        {XpRect(55, 40, 55, 40), zfGrayPickPointArmed},
        {XpRect(50, 30, 90, 90), zfGrayPickChosen},  // not cut at the image
        {XpRect(60, 30, 90, 90), zfGrayPickPointArmed},
    };
    PaneDocument shape;
    shape.width = 64;
    shape.height = 48;
    shape.levels = {3};
    shape.margin = 4;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(document, 0, plug);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << c.view.left << "," << c.view.top);
        {
            ZfDocumentWriteGuard write(document);
            document->GetViewSettings()->SetGrayPickMode(zfGrayPickPointArmed);
        }
        if (c.view.IsEmpty())
            pane->PickGrayPoint(XpPointTemplate<long>(c.view.left, c.view.top));
        else
            pane->PickGrayArea(c.view);
        EXPECT_EQ(c.mode, GrayPickMode(document));
    }
    // Without a loaded document nothing is picked.
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetGrayPickMode(zfGrayPickPointArmed);
    }
    document->SetLoaded(false);
    pane->PickGrayPoint(XpPointTemplate<long>(55, 39));
    document->SetLoaded(true);
    EXPECT_EQ(zfGrayPickPointArmed, GrayPickMode(document));
}

TEST_F(ZfViewImageTest, PointerPositionIsPostedInImageCoordinatesOfThePane) {
    PaneDocument shape;
    shape.margin = 4;
    shape.zoom = 2.0;
    shape.twoPane = true;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    zftest::PayloadCatcher points(zfNotifyPixelInfoRequest);
    Notifications().AddObserver(&points);
    FakePlug& plug0 = NewPlug();
    FakePlug& plug1 = NewPlug();
    ZfViewImage* main = Pane(document, 0, plug0);
    ZfViewImage* second = Pane(document, 1, plug1);
    main->MouseMoved(XpPointTemplate<long>(10, 7));
    second->MouseMoved(XpPointTemplate<long>(0, 0));
    main->MouseExited();
    ASSERT_TRUE(points.WaitForCount(3));
    struct Expected {
        int pane, x, y;
    } const expected[] = {{0, 9, 7}, {1, 4, 4}, {0, -1, -1}};  // 10 / 2 -> 5; 7 / 2 -> 3 (view rows 6 and 7)
    const std::vector<XpSharedPtr<ZfObject>> payloads = points.Payloads();
    for (int i = 0; i < 3; ++i) {
        auto* point = dynamic_cast<ZfPointImage*>(payloads[i].get());
        ASSERT_NE(nullptr, point);
        EXPECT_EQ(expected[i].pane, point->m_pane);
        EXPECT_EQ(expected[i].x, point->m_x);
        EXPECT_EQ(expected[i].y, point->m_y);
    }
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&points));
}

TEST_F(ZfViewImageTest, DisplayRequestFollowsColourManagement) {
    PaneDocument shape;
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(Make(shape), 1, plug);
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    const bool savedUse = configuration->GetUseMonitorProfile();
    const XpString savedPath = configuration->GetMonitorProfilePath();
    configuration->SetMonitorProfilePath("/profiles/monitor.icc");
    for (bool use : {false, true}) {
        SCOPED_TRACE(use);
        configuration->SetUseMonitorProfile(use);
        const zfImageRequest request = pane->MakeDisplayRequest(XpRect(1, 2, 3, 4), zfEffectDisplayPixmaps);
        EXPECT_EQ(ZF_PIXMAP_DISPLAY, request.m_pixmapType);
        EXPECT_EQ(1, request.m_imageIndex);
        EXPECT_EQ(use ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB, request.m_colorSpace);
        EXPECT_EQ(3, request.m_level);
        EXPECT_EQ(0, request.m_singleLevel);
        ExpectRect(XpRect(1, 2, 3, 4), request.m_rect);
        EXPECT_EQ(zfEffectDisplayPixmaps, request.m_effectFlags);
        EXPECT_EQ(-1, request.m_warningBits);
        EXPECT_EQ(0, request.m_cancelFirst);
        EXPECT_STREQ(use ? "/profiles/monitor.icc" : "", request.m_profilePath.c_str());
    }
    configuration->SetUseMonitorProfile(savedUse);
    configuration->SetMonitorProfilePath(savedPath);
}

// Direct calls: level 3 is drawn (zoom 1), the visible area is
// (0, 0, 320, 240).
TEST_F(ZfViewImageTest, UpdatesReachTheWindowOnlyAtTheDrawnLevelAndInView) {
    struct Case {
        int kind;
        XpSharedPtr<ZfObject> payload;
        bool posted;
        bool handled;
    } const cases[] = {
        {zfKindInternal, Update(3, XpRect(10, 10, 50, 50)), true, true},
        {zfKindInternal, Update(0, XpRect(10, 10, 50, 50)), false, true},
        {zfKindInternal, Update(1, XpRect(10, 10, 50, 50)), false, true},
        {zfKindInternal, Update(3, XpRect(320, 0, 400, 100)), false, true},  // touches, does not meet
        {zfKindInternal, XpSharedPtr<ZfObject>(), false, true},
        {zfKindProgress, Update(3, XpRect(10, 10, 50, 50)), false, false},
    };
    PaneDocument shape;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " payload " << (c.payload.get() != nullptr));
        FakePlug& plug = NewPlug();
        ZfViewImage* pane = Pane(document, 0, plug);
        XpSharedPtr<ZfNotification> n =
            c.kind == zfKindInternal
                ? Internal(document, zfNotifyImageUpdated, c.payload)
                : XpSharedPtr<ZfNotification>(new ZfNotificationProgress(document, zfNotifyImageUpdated, c.payload));
        pane->OnNotification(n);
        EXPECT_EQ(c.posted ? 1 : 0, plug.PostCount());
        EXPECT_EQ(c.handled, n->IsHandled() != 0);
    }
    // At a zoom that draws level 1, a level-1 update is the one passed on.
    {
        ZfDocumentWriteGuard write(document);
        document->GetViewSettings()->SetZoom(0.2);
    }
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(document, 0, plug);
    pane->OnNotification(Internal(document, zfNotifyImageUpdated, Update(1, XpRect(10, 10, 50, 50))));
    pane->OnNotification(Internal(document, zfNotifyImageUpdated, Update(3, XpRect(10, 10, 50, 50))));
    EXPECT_EQ(1, plug.PostCount());
}

// Direct calls on the main pane and on a second pane whose document is not
// in the two-pane mode: the second pane takes nothing but 20014 (whose
// payload sets the mode) and 20023.
TEST_F(ZfViewImageTest, SecondPaneStaysInertOutsideTheTwoPaneMode) {
    struct Case {
        int code;
        XpSharedPtr<ZfObject> payload;
        bool mainPosts, mainUpdates, secondPosts;
        bool mainHandled, secondHandled;
    } const cases[] = {
        {zfNotifyDocumentOpened, {}, true, false, false, true, false},
        {zfNotifyRedrawImage, {}, true, false, false, true, false},
        {zfNotifyImageUpdated, Update(3, XpRect(0, 0, 10, 10)), true, false, false, true, false},
        {zfNotifyDevelopmentChanged, XpSharedPtr<ZfObject>(new ZfData<zfDevelopmentEffectFlags>(zfEffectDisplayPixmaps)),
         false, false, false, true, false},
        {zfNotifyZoomChanged, {}, true, false, false, true, false},
        {zfNotifyZoomFit, {}, true, false, false, true, false},
        {zfNotifyVisibleRectChanged, {}, true, false, false, true, false},
        {zfNotifySelectionChanged, {}, false, true, false, true, false},
        {zfNotifyBeforeAfterSynced, {}, false, true, false, true, false},
        {zfNotifyToolChanged, {}, true, false, true, true, true},
        {zfNotifyHistoryChanged, {}, false, false, false, false, false},
        {zfNotifyPixelInfo, {}, false, false, false, false, false},
    };
    PaneDocument shape;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        FakePlug& plug0 = NewPlug();
        FakePlug& plug1 = NewPlug();
        ZfViewImage* main = Pane(document, 0, plug0);
        ZfViewImage* second = Pane(document, 1, plug1);
        XpSharedPtr<ZfNotification> toMain = Internal(document, c.code, c.payload);
        XpSharedPtr<ZfNotification> toSecond = Internal(document, c.code, c.payload);
        main->OnNotification(toMain);
        second->OnNotification(toSecond);
        EXPECT_EQ(c.mainPosts ? 1 : 0, plug0.PostCount());
        EXPECT_EQ(c.mainUpdates ? 1 : 0, plug0.UpdateCount());
        EXPECT_EQ(c.secondPosts ? 1 : 0, plug1.PostCount());
        EXPECT_EQ(0, plug1.UpdateCount());
        EXPECT_EQ(c.mainHandled, toMain->IsHandled() != 0);
        EXPECT_EQ(c.secondHandled, toSecond->IsHandled() != 0);
    }

    // 20014 reaches the second pane, sets the mode from its payload, and the
    // pane is shown from then on.
    FakePlug& plug = NewPlug();
    ZfViewImage* second = Pane(document, 1, plug);
    XpSharedPtr<ZfNotification> on = Internal(document, zfNotifyTwoPaneChanged, XpSharedPtr<ZfObject>(new ZfData<bool>(true)));
    second->OnNotification(on);
    EXPECT_TRUE(on->IsHandled() != 0);
    EXPECT_EQ(1, plug.PostCount());
    EXPECT_TRUE(TwoPane(document));
    EXPECT_TRUE(second->IsPaneShown());
    second->OnNotification(Internal(document, zfNotifyZoomChanged));
    EXPECT_EQ(2, plug.PostCount());
    // Without a payload the mode stays.
    second->OnNotification(Internal(document, zfNotifyTwoPaneChanged));
    EXPECT_TRUE(TwoPane(document));
}

TEST_F(ZfViewImageTest, OtherDocumentsAndUnloadedDocumentsAreIgnored) {
    PaneDocument shape;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    const XpSharedPtr<ZfDocument> other = Make(shape);
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(document, 0, plug);
    XpSharedPtr<ZfNotification> aboutOther = Internal(other, zfNotifyZoomChanged);
    pane->OnNotification(aboutOther);
    document->SetLoaded(false);
    XpSharedPtr<ZfNotification> unloaded = Internal(document, zfNotifyZoomChanged);
    pane->OnNotification(unloaded);
    document->SetLoaded(true);
    EXPECT_EQ(0, plug.PostCount());
    EXPECT_EQ(0, aboutOther->IsHandled());
    EXPECT_EQ(0, unloaded->IsHandled());
}

// Real delivery: a change of colour management reaches both panes of a
// two-pane window, and only the main pane has the display colours made
// again, so the document hears one 20009.
TEST_F(ZfViewImageTest, TwoPaneWindowRefreshesItsColoursOnce) {
    PaneDocument shape;
    shape.twoPane = true;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    FakePlug& plug0 = NewPlug();
    FakePlug& plug1 = NewPlug();
    Pane(document, 0, plug0);
    Pane(document, 1, plug1);
    m_recorder.Clear();
    ZfPostNotification(Internal(XpSharedPtr<ZfDocument>(), zfNotifyColorManagementChanged));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ASSERT_TRUE(zftest::Drain(m_recorder));  // the 20009 that the refresh posted
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyDevelopmentChanged));
}

// Real delivery and real conversion: a development change reaches a pane
// over a document whose display is not made yet; the pane requests it, the
// finished areas come back as 20008, and only those at the drawn level that
// meet the visible area reach the window. (The change leaves out the quick
// upscaled preview of the full size.)
TEST_F(ZfViewImageTest, PaneRequestsTheDisplayOnAChangeAndForwardsItsUpdates) {
    PaneDocument shape;
    shape.width = 1280;
    shape.height = 960;
    shape.visible = XpRect(0, 0, 320, 240);
    shape.displayValid = false;
    const XpSharedPtr<ZfDocument> document = Make(shape);
    FakePlug& plug = NewPlug();
    ZfViewImage* pane = Pane(document, 0, plug);
    ZfPostNotification(Internal(document, zfNotifyDevelopmentChanged,
                                XpSharedPtr<ZfObject>(new ZfData<zfDevelopmentEffectFlags>(
                                    static_cast<zfDevelopmentEffectFlags>(zfEffectAllPixmaps | zfEffectDisplayPixmaps)))));
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyConversionComplete, document.get()));
    ASSERT_TRUE(zftest::Drain(m_recorder));

    const std::vector<FakePlug::Post> posts = plug.Posts();
    int updates = 0;
    for (const FakePlug::Post& post : posts) {
        if (post.record.code != zfNotifyImageUpdated) continue;
        ++updates;
        auto* update = dynamic_cast<ZfUpdateRect*>(post.payload.get());
        ASSERT_NE(nullptr, update);
        EXPECT_EQ(3, update->GetLevel());
        EXPECT_TRUE(update->GetFullSizeRect().Intersects(shape.visible));
    }
    EXPECT_GE(updates, 1);
    // The full-size display exists; the level-1 updates were posted too,
    // just not passed on.
    EXPECT_LT(updates, m_recorder.Count(zfKindInternal, zfNotifyImageUpdated));
    XpSharedPtr<ZfPixmap> display = pane->GetDisplayPixmap();
    ASSERT_NE(nullptr, display.get());
    EXPECT_EQ(3, display->GetResolution());
}

} // namespace
