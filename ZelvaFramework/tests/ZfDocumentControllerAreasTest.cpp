// The document controller's answers that need no conversion to run: finished
// areas of convert tasks become one 20008 per display level, the pixel
// read-out finds the working pixel under a point of the turned image (or the
// first lower level that is ready), and GetPixmap falls back to lower levels.
//
// The documents are built by hand: a working pixmap (type 3) as the
// original of each level with valid tiles, and a display pixmap (type 7)
// converted from it and turned by the document's rotation.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZfApplication.h"
#include "ZfConvertTask.h"
#include "ZfData.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixelInformation.h"
#include "ZfPixmap.h"

namespace {

// Full size 40 x 30 in four 20 x 15 tiles; level 1 is half of it in one
// tile. The working pixels are all different: Y = base + x + y * width,
// chroma neutral, so the developed colour tells which pixel was read.
constexpr int kWidth = 40, kHeight = 30;
constexpr int kLevel3Base = 1000, kLevel1Base = 30000;

void FillWorking(const XpSharedPtr<ZfPixmap>& working, int base) {
    XpPixmapBase* store = working->GetPixelStore();
    for (int y = 0; y < working->GetHeight(); ++y) {
        for (int x = 0; x < working->GetWidth(); ++x) {
            const uint16_t crCbY[3] = {32768, 32768, static_cast<uint16_t>(base + x + y * working->GetWidth())};
            std::memcpy(store->GetBuffer() + y * store->GetPlane(0)->GetRowBytes() + x * 6, crCbY, sizeof crCbY);
        }
    }
}

// Files a working original and a display pixmap converted from it at
// `level`, the display turned by `rotation`, every working tile valid.
void AddLevel(ZfImage* image, int level, int width, int height, const XpSize& tile, int rotation, int base) {
    XpSharedPtr<ZfPixmap> working = ZfCreatePixmap(ZF_PIXMAP_CRCBY444_16);
    ASSERT_EQ(0, working->Create(width, height));
    ASSERT_EQ(0, ZfBuildTileArray(working, tile, working->GetTileArray(), 0));
    working->GetTileArray().ValidateAll();
    FillWorking(working, base);
    image->AddPixmap(working, level);

    XpSharedPtr<ZfPixmap> display = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ASSERT_EQ(0, (rotation & 1) ? display->Create(height, width) : display->Create(width, height));
    display->SetConvertSource(working);
    display->SetRotateDirection(rotation);
    ASSERT_TRUE(ZfCopyTileArray(display, working->GetTileArray(), display->GetTileArray()));
    ZfRotateTileArray(display->GetTileArray(), width, height, rotation);
    image->AddPixmap(display, level);
}

XpSharedPtr<ZfDocument> MakeDocument(int rotation) {
    XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeJpeg));
    document->GetImageInformation()->SetRotation(rotation);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    AddLevel(image, 3, kWidth, kHeight, XpSize(20, 15), rotation, kLevel3Base);
    AddLevel(image, 1, kWidth / 2, kHeight / 2, XpSize(kWidth / 2, kHeight / 2), rotation, kLevel1Base);
    document->SetLoaded(true);
    return document;
}

// The answer the read-out must give for the working pixel with luminance y.
ZfPixelInformation Expected(const XpSharedPtr<ZfDocument>& document, const XpPointTemplate<long>& point, int y) {
    EXPECT_EQ(0, document->LockRead());
    ZfPixelInformation answer(point, point, y, 32768, 32768, document);
    document->UnlockRead();
    return answer;
}

class ZfDocumentControllerAreasTest : public zftest::FrameworkTest {
protected:
    void SetUp() override {
        zftest::FrameworkTest::SetUp();
        Notifications().AddObserver(&m_pixels);
        Notifications().AddObserver(&m_updates);
    }
    void TearDown() override {
        EXPECT_TRUE(zftest::Drain(m_recorder));
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_updates));
        EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&m_pixels));
        zftest::FrameworkTest::TearDown();
    }

    // Asks for the pixel under `point` and returns the answer.
    XpSharedPtr<ZfPixelInformation> ReadOut(const XpSharedPtr<ZfDocument>& document, const XpPointTemplate<long>& point) {
        const size_t before = m_pixels.Payloads().size();
        EXPECT_EQ(0, m_controller.RequestPixelInformation(document, kZfWorkingImage, point));
        EXPECT_TRUE(m_pixels.WaitForCount(before + 1));
        return XpDynamicPtrCast<ZfPixelInformation>(m_pixels.Payloads().at(before));
    }

    ZfDocumentController m_controller;
    zftest::PayloadCatcher m_pixels{zfNotifyPixelInfo};
    zftest::PayloadCatcher m_updates{zfNotifyImageUpdated};
};

void ExpectSameAnswer(const ZfPixelInformation& expected, const ZfPixelInformation& actual) {
    EXPECT_EQ(expected.m_valid, actual.m_valid);
    EXPECT_EQ(expected.m_imagePoint.x, actual.m_imagePoint.x);
    EXPECT_EQ(expected.m_imagePoint.y, actual.m_imagePoint.y);
    EXPECT_EQ(expected.m_color.y, actual.m_color.y);
    EXPECT_EQ(expected.m_color.r, actual.m_color.r);
    EXPECT_EQ(expected.m_color.g, actual.m_color.g);
    EXPECT_EQ(expected.m_color.b, actual.m_color.b);
}

TEST_F(ZfDocumentControllerAreasTest, ReadOutFindsThePixelPointedAtInEveryRotation) {
    // Working pixels near three corners and one inside, on tiles of all
    // four quadrants.
    const XpPointTemplate<long> pixels[] = {{0, 0}, {kWidth - 1, 0}, {3, kHeight - 2}, {27, 11}};
    for (int rotation = 0; rotation < 4; ++rotation) {
        XpSharedPtr<ZfDocument> document = MakeDocument(rotation);
        for (const XpPointTemplate<long>& pixel : pixels) {
            SCOPED_TRACE(::testing::Message() << "rotation " << rotation << " pixel " << pixel.x << "," << pixel.y);
            // Where the display shows that pixel: its one-pixel rectangle
            // turned the way the display pixmap is.
            XpRect shown(pixel.x, pixel.y, pixel.x + 1, pixel.y + 1);
            shown.Rotate(static_cast<unsigned>(rotation), kWidth, kHeight);
            const XpPointTemplate<long> point(shown.left, shown.top);
            XpSharedPtr<ZfPixelInformation> answer = ReadOut(document, point);
            ASSERT_TRUE(answer.get() != nullptr);
            ExpectSameAnswer(Expected(document, point, kLevel3Base + pixel.x + pixel.y * kWidth), *answer);
            EXPECT_EQ(point.x, answer->m_position.x);  // the image rectangle starts at 0, 0
        }
    }
}

TEST_F(ZfDocumentControllerAreasTest, ReadOutFallsBackToALowerLevelAndAnswersEmptyOutside) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // The full-size tile under (27, 11) is being converted again: the value
    // comes from level 1, at half the coordinates.
    image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3)->GetTileArray()[1]->Invalidate();
    const XpPointTemplate<long> point(27, 11);
    ExpectSameAnswer(Expected(document, point, kLevel1Base + 13 + 5 * (kWidth / 2)), *ReadOut(document, point));
    // A ready full-size tile still answers from level 3.
    ExpectSameAnswer(Expected(document, {5, 20}, kLevel3Base + 5 + 20 * kWidth), *ReadOut(document, {5, 20}));

    // Nothing ready at any level, and points outside the image: the default
    // answer.
    image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 1)->GetTileArray().InvalidateAll();
    const XpPointTemplate<long> unanswered[] = {{27, 11}, {-1, 3}, {kWidth, 3}, {3, kHeight}};
    for (const XpPointTemplate<long>& p : unanswered) {
        XpSharedPtr<ZfPixelInformation> answer = ReadOut(document, p);
        EXPECT_EQ(0, answer->m_valid) << p.x << "," << p.y;
    }
}

TEST_F(ZfDocumentControllerAreasTest, FinishedDisplayTilesBecomeOneAreaPerLevelSmallestFirst) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // Level 1 display in a 2 x 2 layout of its own for this test.
    XpSharedPtr<ZfPixmap> small = image->GetPixmap(ZF_PIXMAP_DISPLAY, 1);
    ASSERT_EQ(0, ZfBuildTileArray(small, XpSize(10, 8), small->GetTileArray(), 0));
    XpSharedPtr<ZfPixmap> large = image->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    XpSharedPtr<ZfPixmap> working = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);

    auto step = [&](const XpSharedPtr<ZfTile>& destination) {
        return XpSharedPtr<ZfConvertTask>(
            new ZfConvertTask(document, XpSharedPtr<ZfConverter>(), working->GetTileArray()[0], destination));
    };
    // Three level-1 tiles and two level-3 tiles, the larger level first, a
    // working tile among them and a nested composite.
    XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(document));
    composite->AddTask(step(large->GetTileArray()[3]));
    composite->AddTask(step(working->GetTileArray()[0]));
    composite->AddTask(step(small->GetTileArray()[0]));
    composite->AddTask(step(small->GetTileArray()[3]));
    XpSharedPtr<ZfConvertTaskComposite> nested(new ZfConvertTaskComposite(document));
    nested->AddTask(step(large->GetTileArray()[2]));
    nested->AddTask(step(small->GetTileArray()[1]));
    composite->AddTask(XpStaticPtrCast<ZfConvertTask>(nested));

    XpSharedPtr<ZfNotification> done(new ZfNotificationInternal(
        document, zfNotifyConvertTaskDone, XpStaticPtrCast<ZfObject>(composite), false, false));
    EXPECT_EQ(0, m_controller.PostFinishedAreas(done));
    ASSERT_TRUE(zftest::Drain(m_recorder));

    std::vector<XpSharedPtr<ZfObject>> payloads = m_updates.Payloads();
    ASSERT_EQ(2u, payloads.size());
    struct {
        int level;
        XpRect rect, fullSize;
    } const expected[] = {
        {1, XpRect(0, 0, 20, 15), XpRect(0, 0, 40, 30)},   // tiles 0, 1 and 3 of the 2 x 2 layout
        {3, XpRect(0, 15, 40, 30), XpRect(0, 15, 40, 30)},  // the two lower full-size tiles
    };
    for (size_t i = 0; i < 2; ++i) {
        XpSharedPtr<ZfUpdateRect> update = XpStaticPtrCast<ZfUpdateRect>(payloads[i]);
        EXPECT_EQ(expected[i].level, update->GetLevel());
        EXPECT_TRUE(expected[i].rect.IsEqual(update->GetRect())) << i;
        EXPECT_TRUE(expected[i].fullSize.IsEqual(update->GetFullSizeRect())) << i;
    }
}

TEST_F(ZfDocumentControllerAreasTest, OnlyLiveDisplayPixmapsGiveAreas) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    XpSharedPtr<ZfPixmap> working = image->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
    // An export pixmap and a display pixmap that is released before the
    // areas are collected.
    XpSharedPtr<ZfPixmap> output = ZfCreatePixmap(ZF_PIXMAP_RGB_16);
    ASSERT_TRUE(ZfCopyTileArray(output, working->GetTileArray(), output->GetTileArray()));
    XpSharedPtr<ZfPixmap> released = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ASSERT_TRUE(ZfCopyTileArray(released, working->GetTileArray(), released->GetTileArray()));
    XpSharedPtr<ZfTile> releasedTile = released->GetTileArray()[0];
    released = XpSharedPtr<ZfPixmap>();

    const XpSharedPtr<ZfTile> destinations[] = {working->GetTileArray()[1], output->GetTileArray()[2], releasedTile};
    for (const XpSharedPtr<ZfTile>& destination : destinations) {
        std::map<int, XpRect> areas;
        XpSharedPtr<ZfConvertTask> task(
            new ZfConvertTask(document, XpSharedPtr<ZfConverter>(), working->GetTileArray()[0], destination));
        EXPECT_EQ(0, m_controller.CollectFinishedAreas(task, areas));
        EXPECT_TRUE(areas.empty());
    }
}

TEST_F(ZfDocumentControllerAreasTest, TaskOfAClosedDocumentIsTakenWithoutAnArea) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    XpSharedPtr<ZfPixmap> large = document->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    XpSharedPtr<ZfConvertTask> task(new ZfConvertTask(document, XpSharedPtr<ZfConverter>(), large->GetTileArray()[0],
                                                      large->GetTileArray()[0]));
    document->SetLoaded(false);
    XpSharedPtr<ZfNotification> done(
        new ZfNotificationInternal(document, zfNotifyConvertTaskDone, XpStaticPtrCast<ZfObject>(task), false, false));
    m_controller.OnNotification(done);
    EXPECT_NE(0, done->IsHandled());
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyImageUpdated));
    EXPECT_EQ(0, m_recorder.Count(zfKindProgress, zfNotifyImageUpdated));
}

TEST_F(ZfDocumentControllerAreasTest, ObservedRequestsAreAnswered) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    // The image view's read-out request arrives as 20013.
    XpSharedPtr<ZfPointImage> where(new ZfPointImage);
    where->m_x = 5;
    where->m_y = 20;
    ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
        document, zfNotifyPixelInfoRequest, XpStaticPtrCast<ZfObject>(where), false, true)));
    ASSERT_TRUE(m_pixels.WaitForCount(1));
    ExpectSameAnswer(Expected(document, {5, 20}, kLevel3Base + 5 + 20 * kWidth),
                     *XpDynamicPtrCast<ZfPixelInformation>(m_pixels.Payloads()[0]));

    // An image change asks for a redraw, but not for a closed document.
    auto changed = [&] {
        ZfPostNotification(XpSharedPtr<ZfNotification>(
            new ZfNotificationInternal(document, zfNotifyImageChanged, XpSharedPtr<ZfObject>(), false, true)));
        EXPECT_TRUE(zftest::Drain(m_recorder));  // the redraw is posted before the sentinel is delivered
        EXPECT_TRUE(zftest::Drain(m_recorder));
    };
    changed();
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyRedrawImage));
    document->SetLoaded(false);
    changed();
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyRedrawImage));
}

TEST_F(ZfDocumentControllerAreasTest, GetPixmapFallsBackOnlyWhenAsked) {
    XpSharedPtr<ZfDocument> document = MakeDocument(0);
    ZfImage* image = document->GetImage(kZfWorkingImage);
    // Level 2 holds nothing; level 0 holds nothing either.
    EXPECT_EQ(nullptr, m_controller.GetPixmap(document, ZF_PIXMAP_DISPLAY, 0, 2, 0).get());
    EXPECT_EQ(image->GetPixmap(ZF_PIXMAP_DISPLAY, 1).get(),
              m_controller.GetPixmap(document, ZF_PIXMAP_DISPLAY, 0, 2, 1).get());
    EXPECT_EQ(image->GetPixmap(ZF_PIXMAP_DISPLAY, 3).get(),
              m_controller.GetPixmap(document, ZF_PIXMAP_DISPLAY, 0, 3, 1).get());
    EXPECT_EQ(nullptr, m_controller.GetPixmap(document, ZF_PIXMAP_DISPLAY, 0, 0, 1).get());
    document->SetLoaded(false);
    EXPECT_EQ(nullptr, m_controller.GetPixmap(document, ZF_PIXMAP_DISPLAY, 0, 3, 1).get());
}

} // namespace
