// The document and its records: zoom clamping and the saved zooms, the
// selection's states, the initial values, the read-write lock as the
// document hands it out, and the pixel read-out built from a document.
#include "ZfDocument.h"
#include "ZfDocumentReader.h"
#include "ZfDocumentWriter.h"
#include "ZfOperationSettings.h"
#include "ZfPixelInformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

// A zoom is stored within 0.125 to 4.0, bounds included, and CanZoomIn and CanZoomOut turn false
// exactly at the upper and lower bound. So 5.0 is stored as 4.0 with only zooming out left, while
// 0.2 is stored as given with both ways open.
TEST(ZfViewSettings, ZoomStaysWithinItsBounds) {
    struct Case {
        double set, stored;
        bool canIn, canOut;
    };
    // The last two rows pin inputs that a plain comparison handles badly. Infinity must end at
    // 4.0, and NaN, which compares false with every number, must end at 0.125 instead of being
    // stored.
    const std::vector<Case> cases = {
        {0.1, 0.125, true, false},
        {0.125, 0.125, true, false},
        {0.2, 0.2, true, true},
        {1.0, 1.0, true, true},
        {4.0, 4.0, false, true},
        {5.0, 4.0, false, true},
        {-1.0, 0.125, true, false},
        {std::numeric_limits<double>::infinity(), 4.0, false, true},
        {std::numeric_limits<double>::quiet_NaN(), 0.125, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ZfViewSettings view;
        EXPECT_EQ(view.SetZoom(c.set), c.stored);
        EXPECT_EQ(view.GetZoom(), c.stored);
        EXPECT_EQ(view.CanZoomIn(), c.canIn);
        EXPECT_EQ(view.CanZoomOut(), c.canOut);
        // PushZoom has to clamp as SetZoom does, so it gets a fresh view of its own that the
        // SetZoom above has not touched.
        ZfViewSettings pushed;
        EXPECT_EQ(pushed.PushZoom(c.set), c.stored);
    }
}

TEST(ZfViewSettings, PushSavesTheZoomBeforeChangingItAndPopHandsBackTheLatest) {
    ZfViewSettings view;
    EXPECT_EQ(view.GetZoom(), 0.2);
    EXPECT_EQ(view.PopZoom(), 0.0);  // nothing saved: the zoom stays
    EXPECT_EQ(view.GetZoom(), 0.2);

    // SetZoom saves nothing; only PushZoom does. The first push saves 0.5 and sets 1.0, the second
    // saves 1.0 and sets 4.0, cut down from 9.0. The pops then return 1.0 and 0.5, and 0.0 once
    // nothing is left. As 0.0 lies outside the zoom range, it can't be mistaken for a saved zoom.
    view.SetZoom(0.5);
    EXPECT_EQ(view.PushZoom(1.0), 1.0);
    EXPECT_EQ(view.PushZoom(9.0), 4.0);
    EXPECT_EQ(view.PopZoom(), 1.0);
    EXPECT_EQ(view.PopZoom(), 0.5);
    EXPECT_EQ(view.PopZoom(), 0.0);
    EXPECT_EQ(view.GetZoom(), 4.0);  // popping never sets the zoom
}

// An inactive selection carries index 2, one past the document's two images. The row for image 2
// expects false even then, so IsActiveFor can't just compare indexes; it has to take the active
// state into account too.
TEST(ZfImageSelection, ActiveOnlyForTheImageItWasSetFor) {
    ZfImageSelection selection;
    const XpRect area(10, 20, 30, 40);
    struct State {
        const char* name;
        bool active;
        int index;
        bool forImage[3];
    };
    auto check = [&](const State& s) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(selection.IsActive(), s.active);
        EXPECT_EQ(selection.GetImageIndex(), s.index);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(selection.IsActiveFor(i), s.forImage[i]) << i;
    };
    check({"new", false, 2, {false, false, false}});
    EXPECT_TRUE(selection.GetRect().IsEmpty());
    selection.Set(1, area);
    check({"set for image 1", true, 1, {false, true, false}});
    selection.Set(0, area);
    check({"set for image 0", true, 0, {true, false, false}});
    selection.Clear();
    check({"cleared", false, 2, {false, false, false}});
    // Clear keeps the old rectangle, so an empty rectangle is no test for a missing selection;
    // callers have to ask IsActive or IsActiveFor.
    EXPECT_TRUE(selection.GetRect().IsEqual(area));
}

TEST(ZfDocument, StartsEmptyWithItsRecordsAtTheirInitialValues) {
    ZfDocument document(zfDocumentTypeTiff);
    EXPECT_EQ(document.GetType(), zfDocumentTypeTiff);
    EXPECT_EQ(document.IsBatchOwned(), 0);
    EXPECT_FALSE(document.IsLoaded());
    EXPECT_TRUE(document.GetPath().IsEmpty());
    EXPECT_TRUE(document.GetName().IsEmpty());
    EXPECT_EQ(document.GetReader().get(), nullptr);
    EXPECT_EQ(document.GetWriter().get(), nullptr);

    ZfImageInformation* info = document.GetImageInformation();
    EXPECT_EQ(info->GetImageColorSpace(), 0);
    EXPECT_EQ(info->GetWorkingColorSpace(), ZF_COLORSPACE_SRGB);
    EXPECT_EQ(info->GetRotation(), 0);
    EXPECT_EQ(info->GetTileSize().w, 320);
    EXPECT_EQ(info->GetTileSize().h, 320);
    EXPECT_EQ(info->GetTagData().get(), nullptr);
    EXPECT_EQ(info->GetDevelopmentParameters()->GetCurrentAdjusterUnlocked(), nullptr);

    ZfViewSettings* view = document.GetViewSettings();
    EXPECT_EQ(view->GetZoom(), 0.2);
    EXPECT_EQ(view->GetZoomMode(), zfZoomModeFree);
    EXPECT_TRUE(view->GetVisibleRect().IsEqual(XpRect(0, 0, 0, 0)));
    EXPECT_FALSE(view->IsTwoPane());
    EXPECT_EQ(view->GetGrayPickMode(), zfGrayPickNone);
    EXPECT_EQ(view->GetOverRangeDisplay(), 0);

    EXPECT_FALSE(document.GetSelection()->IsActive());
    EXPECT_EQ(document.GetCommandHistory()->GetCount(), 0);
    EXPECT_FALSE(document.GetCommandHistory()->IsModified());
    // The tool belongs to the operation settings and not to the document, so its initial value is
    // read from a separate, default-built object.
    EXPECT_EQ(ZfOperationSettings().GetTool(), zfToolHand);

    // Two distinct images; no third.
    ASSERT_NE(document.GetImage(0), nullptr);
    ASSERT_NE(document.GetImage(1), nullptr);
    EXPECT_NE(document.GetImage(0), document.GetImage(1));
    // An index out of range on either side gives null, so a caller with an unchecked index has to
    // test the pointer.
    EXPECT_EQ(document.GetImage(2), nullptr);
    EXPECT_EQ(document.GetImage(-1), nullptr);
}

TEST(ZfDocument, ReaderAndWriterAreSharedWithTheirHolders) {
    ZfDocument document(zfDocumentTypeRaw);
    XpSharedPtr<ZfDocumentReader> reader(new ZfDocumentReaderTIFF);
    XpSharedPtr<ZfDocumentWriter> writer(new ZfDocumentWriterTIFF(0, 1, 8));
    document.SetReader(reader);
    document.SetWriter(writer);
    XpSharedPtr<ZfDocumentReader> held = document.GetReader();
    EXPECT_EQ(held, reader);
    EXPECT_EQ(document.GetWriter(), writer);
    // The three owners are the local pointer, the document and held. The temporary pointers
    // returned for the comparisons above are gone by the end of their statements and don't count.
    EXPECT_EQ(reader.UseCount(), 3);
    // The manager empties the pointers when it removes the document; what a
    // holder took stays alive.
    document.SetReader(XpSharedPtr<ZfDocumentReader>());
    document.SetWriter(XpSharedPtr<ZfDocumentWriter>());
    EXPECT_EQ(document.GetReader().get(), nullptr);
    // The local pointer and held remain. The writer below was never kept in a second variable, so
    // only its local pointer is left.
    EXPECT_EQ(reader.UseCount(), 2);
    EXPECT_EQ(writer.UseCount(), 1);
}

// Readers share the lock; the writer may take it again. Either mistake (a
// read taken as a write, a write that is not re-entrant) hangs the test.
TEST(ZfDocument, ReadersShareTheLockAndTheWriterMayReenter) {
    ZfDocument document(zfDocumentTypeJpeg);
    ASSERT_EQ(document.LockRead(), 0);
    // The second reader has to be another thread: a re-entrant exclusive lock would let this same
    // thread in twice and hide the mistake. It is joined while the first read lock is still held,
    // so a lock that isn't shared blocks here.
    std::thread second([&] {
        EXPECT_EQ(document.LockRead(), 0);
        EXPECT_EQ(document.UnlockRead(), 0);
    });
    second.join();
    EXPECT_EQ(document.UnlockRead(), 0);

    ASSERT_EQ(document.LockWrite(), 0);
    ASSERT_EQ(document.LockWrite(), 0);
    EXPECT_EQ(document.UnlockWrite(), 0);
    EXPECT_EQ(document.UnlockWrite(), 0);
    // Each LockWrite needs its own UnlockWrite. A hold left over from the pair above would keep
    // this thread waiting and the join would not return.
    std::thread writer([&] {
        EXPECT_EQ(document.LockWrite(), 0);
        EXPECT_EQ(document.UnlockWrite(), 0);
    });
    writer.join();

    XpSingleLock operation(document.GetLock());
    XpSingleLock again(document.GetLock());  // recursive
    EXPECT_EQ(again.GetResult(), 0);
}

// The read-out of a document takes the curves of its working image (R, G, B
// and Y in the parameters' order) and its two colour spaces.
TEST(ZfPixelInformation, ReadsTheWorkingImagesCurvesAndTheDocumentsColourSpaces) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeRaw));
    const XpPointTemplate<long> point{5, 6}, position{1, 2};
    const int y = 20000, cb = 30000, cr = 40000;
    // Null curves and equal colour spaces give the reference colour, computed without any curve.
    // The last two fields are the working space and then the image's space.
    const zfPixelColorSettings plain{nullptr, nullptr, nullptr, nullptr, ZF_COLORSPACE_SRGB, ZF_COLORSPACE_SRGB};
    const zfPixelColor expected = ZfComputePixelColor(y, cb, cr, plain);

    // The sampled identity curves may be a step or two off the identity.
    constexpr int kIdentitySlack = 4;

    // Default curves, equal colour spaces: the plain conversion.
    document->GetImageInformation()->SetImageColorSpace(ZF_COLORSPACE_SRGB);
    ZfPixelInformation info(point, position, y, cb, cr, document);
    EXPECT_EQ(info.m_valid, 1);
    EXPECT_EQ(info.m_imagePoint.x, 5);
    EXPECT_EQ(info.m_position.y, 2);
    EXPECT_NEAR(info.m_color.r, expected.r, kIdentitySlack);
    EXPECT_NEAR(info.m_color.g, expected.g, kIdentitySlack);
    EXPECT_NEAR(info.m_color.b, expected.b, kIdentitySlack);
    EXPECT_NEAR(info.m_color.y, expected.y, kIdentitySlack);

    // Inverting one curve at a time changes only its own channel.
    struct CurveCase {
        int curve;
        const char* channel;
    };
    for (const CurveCase& c : std::vector<CurveCase>{{0, "r"}, {1, "g"}, {2, "b"}}) {
        SCOPED_TRACE(c.channel);
        XpDevelopmentParameters& parameters = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters();
        XpToneCurve* curve = parameters.GetToneCurve(c.curve);
        // Moving the two end points of the default curve to (0, 1) and (1, 0) makes it fall in a
        // straight line, so a 16-bit value v comes out near 65535 - v.
        curve->SetControlPoint(0, XpToneCurve::Point{0.0, 1.0});
        curve->SetControlPoint(1, XpToneCurve::Point{1.0, 0.0});
        const ZfPixelInformation inverted(point, position, y, cb, cr, document);
        const int got[3] = {inverted.m_color.r, inverted.m_color.g, inverted.m_color.b};
        const int plainValue[3] = {expected.r, expected.g, expected.b};
        for (int i = 0; i < 3; ++i) {
            if (i == c.curve) {
                EXPECT_NEAR(got[i], 65535 - plainValue[i], 64) << i;
            } else {
                EXPECT_NEAR(got[i], plainValue[i], kIdentitySlack) << i;
            }
        }
        // The luminance is expected to stay put while a channel is inverted, so it must not be
        // worked out again from the changed R, G and B.
        EXPECT_NEAR(inverted.m_color.y, expected.y, kIdentitySlack);
        // All passes share one document. Without the reset, the pass for G would still find R
        // inverted and fail its check of the unchanged channels.
        curve->Reset();
    }
    // The Y curve (index 3) acts on the luminance.
    XpToneCurve* yCurve = document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(3);
    yCurve->SetControlPoint(0, XpToneCurve::Point{0.0, 1.0});
    yCurve->SetControlPoint(1, XpToneCurve::Point{1.0, 0.0});
    // With y at 20000 the read-out should be near 45535.
    EXPECT_NEAR(ZfPixelInformation(point, position, y, cb, cr, document).m_color.y, 65535 - y, 64);
    // The colour space check below compares with values computed without curves, so the Y curve
    // has to be back at its default first.
    yCurve->Reset();

    // A working colour space other than the image's moves the colour.
    document->GetImageInformation()->SetWorkingColorSpace(ZF_COLORSPACE_ADOBE_RGB);
    const zfPixelColorSettings moved{nullptr, nullptr, nullptr, nullptr, ZF_COLORSPACE_ADOBE_RGB, ZF_COLORSPACE_SRGB};
    const zfPixelColor toAdobe = ZfComputePixelColor(y, cb, cr, moved);
    // This keeps the next check meaningful: with the two results more than 100 apart, a read-out
    // that ignored the working space could not land within the slack of 4.
    ASSERT_GT(std::abs(toAdobe.r - expected.r), 100);
    EXPECT_NEAR(ZfPixelInformation(point, position, y, cb, cr, document).m_color.r, toAdobe.r, kIdentitySlack);
}

} // namespace
