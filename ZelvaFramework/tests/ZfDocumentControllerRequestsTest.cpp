// Image requests through the document controller: the conversion chains a
// request queues (levels, steps, the quick full-size preview, colour
// matching), the order the tasks will run in, reuse of a running
// conversion, cancellation, the selection histogram and the grey-point pick.
//
// To look at a queued conversion before it runs, every convert worker is
// first occupied with a blocking task of top priority; the test inspects
// the transaction through its public calls and releases the workers at the
// end.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WjxBuilder.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfConvertManager.h"
#include "ZfConvertTask.h"
#include "ZfConvertTestKit.h"
#include "ZfConverterICCProfile.h"
#include "ZfConverterRawWjx.h"
#include "ZfConverterZoomImage.h"
#include "ZfDerivedPixmaps.h"
#include "ZfDocument.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfImageRequest.h"
#include "ZfPixelInformation.h"
#include "ZfWaitHelper.h"

namespace {

// What one queued composite is: its level, its steps, where it writes.
struct Step {
    int level = -1;
    unsigned subTasks = 0;
    bool zoom = false;
    bool raw = false;
    bool matching = false;
    XpRect rect;
    int priority = 0;
};

std::vector<Step> StepsOf(const XpSharedPtr<ZfTransaction>& transaction) {
    std::vector<Step> steps;
    for (unsigned i = 0; i < transaction->GetObjectCount(); ++i) {
        XpSharedPtr<ZfConvertTaskComposite> composite =
            XpDynamicPtrCast<ZfConvertTaskComposite>(transaction->GetObject(i));
        EXPECT_NE(nullptr, composite.get());
        if (composite.get() == nullptr || composite->IsEmpty()) continue;
        Step step;
        step.subTasks = composite->GetTaskCount();
        step.priority = composite->GetPriority();
        for (unsigned k = 0; k < composite->GetTaskCount(); ++k) {
            XpSharedPtr<ZfConverter> converter = composite->GetTask(k)->GetConverter();
            step.zoom |= XpDynamicPtrCast<ZfConverterZoomImage>(converter).get() != nullptr;
            step.raw |= XpDynamicPtrCast<ZfConverter_RawWjx_To_CrCbY444_16>(converter).get() != nullptr;
            step.matching |= XpDynamicPtrCast<ZfConverterICCProfile>(converter).get() != nullptr;
        }
        XpSharedPtr<ZfTile> last = composite->GetTask(composite->GetTaskCount() - 1)->GetDestinationTile();
        XpSharedPtr<ZfPixmap> pixmap = last->GetPixmap().Promote();
        EXPECT_NE(nullptr, pixmap.get());
        if (pixmap.get() == nullptr) continue;
        step.rect = last->GetRect();
        step.level = pixmap->GetResolution();
        steps.push_back(step);
    }
    return steps;
}

// The composites of a conversion transaction, with the level of the
// pixmap their last step writes and whether that step is the quick preview.
struct Composite {
    XpSharedPtr<ZfConvertTaskComposite> task;
    int level = -1;
    bool zoom = false;
    XpRect rect;
};

std::vector<Composite> CompositesOf(const XpSharedPtr<ZfTransaction>& transaction) {
    std::vector<Composite> composites;
    for (unsigned i = 0; i < transaction->GetObjectCount(); ++i) {
        Composite c;
        c.task = XpDynamicPtrCast<ZfConvertTaskComposite>(transaction->GetObject(i));
        if (c.task.get() == nullptr || c.task->IsEmpty()) continue;
        const XpSharedPtr<ZfConvertTask> last = c.task->GetTask(c.task->GetTaskCount() - 1);
        const XpSharedPtr<ZfPixmap> pixmap = last->GetDestinationTile()->GetPixmap().Promote();
        EXPECT_NE(nullptr, pixmap.get());
        if (pixmap.get() == nullptr) continue;
        c.level = pixmap->GetResolution();
        c.zoom = XpDynamicPtrCast<ZfConverterZoomImage>(last->GetConverter()).get() != nullptr;
        c.rect = last->GetDestinationTile()->GetRect();
        composites.push_back(c);
    }
    return composites;
}

// The bytes of `rect` of a 32-bit pixmap, row after row.
std::vector<unsigned char> BytesOf(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect) {
    const XpPixmapBase* store = pixmap->GetPixelStore();
    const size_t rowBytes = static_cast<size_t>(store->GetPlane(0)->GetRowBytes());
    std::vector<unsigned char> bytes;
    for (int y = rect.top; y < rect.bottom; ++y) {
        const unsigned char* row = store->GetBuffer() + size_t(y) * rowBytes + size_t(rect.left) * 4;
        bytes.insert(bytes.end(), row, row + size_t(rect.right - rect.left) * 4);
    }
    return bytes;
}

// Sets every byte of `rect` of a 32-bit pixmap to `value`.
void FillBytes(const XpSharedPtr<ZfPixmap>& pixmap, const XpRect& rect, unsigned char value) {
    const XpPixmapBase* store = pixmap->GetPixelStore();
    const size_t rowBytes = static_cast<size_t>(store->GetPlane(0)->GetRowBytes());
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memset(store->GetBuffer() + size_t(y) * rowBytes + size_t(rect.left) * 4, value,
                    size_t(rect.right - rect.left) * 4);
}

// Copies of the four selection histograms of image 0.
std::vector<XpHistogram> SelectionHistograms(const XpSharedPtr<ZfDocument>& d) {
    std::vector<XpHistogram> histograms;
    for (int channel = 0; channel < ZfImage::kChannelCount; ++channel)
        histograms.push_back(d->GetImage(0)->GetSelectionHistogram(channel));
    return histograms;
}

bool SameHistograms(const std::vector<XpHistogram>& a, const std::vector<XpHistogram>& b) {
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (std::memcmp(a[c].m_bins, b[c].m_bins, sizeof a[c].m_bins) != 0) return false;
    return true;
}

int CountAt(const std::vector<Step>& steps, int level, bool zoom) {
    int n = 0;
    for (const Step& s : steps) n += (s.level == level && s.zoom == zoom);
    return n;
}

zfImageRequest DisplayRequest(int effectFlags, const XpRect& visible = XpRect(0, 0, 320, 320)) {
    zfImageRequest request;
    request.m_pixmapType = ZF_PIXMAP_DISPLAY;
    request.m_imageIndex = kZfWorkingImage;
    request.m_colorSpace = ZF_COLORSPACE_SRGB;
    request.m_level = 3;
    request.m_rect = visible;
    request.m_effectFlags = effectFlags;
    request.m_warningBits = -1;
    return request;
}

class ZfDocumentControllerRequestsTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        ReleaseWorkers();
        // Closed as the application closes them: a finished conversion stays
        // with its image and holds the document until the close lets it go.
        for (XpSharedPtr<ZfDocument>& d : m_documents) EXPECT_EQ(0, Controller()->CloseDocument(d));
        m_documents.clear();
        zftest::FrameworkTest::TearDown();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }
    static ZfConvertManager* Manager() { return ZfGetApplication()->GetConvertManager(); }

    // Occupies every worker with a task that waits for ReleaseWorkers, with
    // a blocker of its own each time (a released one holds nobody).
    void HoldWorkers() {
        m_blocker = zftest::Fake();
        zftest::HoldWorkers(m_blocker);
        m_held = true;
    }
    void ReleaseWorkers() {
        if (m_held) m_blocker->Release();
        m_held = false;
    }

    XpSharedPtr<ZfDocument> Open(const std::string& name) {
        int error = -1;
        XpSharedPtr<ZfDocument> d = Controller()->OpenDocument(m_dir.file(name).c_str(), &error);
        EXPECT_EQ(0, error);
        if (d.get() != nullptr) m_documents.push_back(d);
        return d;
    }
    // A raw file of a camera model without a size check: full size 700 x
    // 500 in six tiles, level 1 in four, level 0 in one.
    // `orientation` is the file's TIFF orientation (6: shown turned).
    XpSharedPtr<ZfDocument> OpenRaw(uint32_t orientation = 1) {
        rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
        plan.orientation = orientation;
        return OpenPlan(plan, 700, 500, "r" + std::to_string(orientation) + ".wjx");
    }
    // `plan` at that size as a file of the model without a size check.
    XpSharedPtr<ZfDocument> OpenPlan(rawtest::WjxPlan plan, int width, int height, const std::string& name) {
        plan.modelIndex = 7;
        plan.width = width;
        plan.height = height;
        EXPECT_TRUE(rawtest::WriteBytes(m_dir.file(name), rawtest::BuildWjx(plan).bytes));
        return Open(name);
    }
    XpSharedPtr<ZfDocument> OpenJpeg() {
        zftest::JpegFixture jpeg;
        jpeg.width = 700;
        jpeg.height = 500;
        EXPECT_TRUE(zftest::WriteJpeg(m_dir.file("j.jpg"), jpeg));
        return Open("j.jpg");
    }

    // Every tile of the pixmaps of that type, at every level, marked valid.
    static void Complete(const XpSharedPtr<ZfDocument>& d, int type) {
        ASSERT_EQ(0, d->LockWrite());
        for (int level = 0; level <= 3; ++level) {
            XpSharedPtr<ZfPixmap> p = d->GetImage(0)->GetPixmap(type, level);
            if (p.get() != nullptr) p->GetTileArray().ValidateAll();
        }
        d->UnlockWrite();
    }

    // Waits for a development and the selection count queued after it: the
    // count is announced (20017) and counted something. Its histograms.
    std::vector<XpHistogram> WaitForTheCount(const XpSharedPtr<ZfDocument>& d,
                                             const XpSharedPtr<ZfTransaction>& development,
                                             const XpSharedPtr<ZfTransaction>& counting) {
        EXPECT_EQ(0, development->Wait(ZfTransaction::kWaitForever));
        EXPECT_EQ(0, counting->Wait(ZfTransaction::kWaitForever));
        EXPECT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifySelectionHistogramReady, d.get()));
        const std::vector<XpHistogram> counted = SelectionHistograms(d);
        EXPECT_GT(counted[ZfImage::kLuminance].GetSum(0, 256), 0u);
        return counted;
    }
    // The selection counted anew (not by `previous`) over the finished
    // pixmap gives `counted`.
    void ExpectTheSameCountAgain(const XpSharedPtr<ZfDocument>& d, const XpRect& selected,
                                 const XpSharedPtr<ZfTransaction>& previous, const std::vector<XpHistogram>& counted) {
        ASSERT_EQ(0, Controller()->SetSelection(d, 0, selected));
        XpSharedPtr<ZfTransaction> again = d->GetImage(0)->GetHistogramTransaction();
        ASSERT_NE(nullptr, again.get());
        ASSERT_NE(previous.get(), again.get());
        ASSERT_EQ(0, again->Wait(ZfTransaction::kWaitForever));
        EXPECT_TRUE(SameHistograms(SelectionHistograms(d), counted));
    }

    xptest::TempDir m_dir;
    zftest::Fake m_blocker;
    bool m_held = false;
    std::vector<XpSharedPtr<ZfDocument>> m_documents;
};

TEST_F(ZfDocumentControllerRequestsTest, RawDevelopmentQueuesTwoStepsPerTileAndTheQuickPreview) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, t.get());
    EXPECT_EQ(t.get(), d->GetImage(0)->GetConvertTransaction().get());

    const std::vector<Step> steps = StepsOf(t);
    EXPECT_EQ(1, CountAt(steps, 0, false));
    EXPECT_EQ(4, CountAt(steps, 1, false));
    EXPECT_EQ(6, CountAt(steps, 3, false));
    // The full-size display from the upscaled level-1 display, in tiles of
    // 640 x 640: two over 700 x 500.
    EXPECT_EQ(2, CountAt(steps, 3, true));
    for (const Step& s : steps) {
        if (s.zoom) {
            EXPECT_EQ(1u, s.subTasks);
        } else {
            EXPECT_EQ(2u, s.subTasks);  // raw -> working -> display
            EXPECT_TRUE(s.raw);
        }
        EXPECT_FALSE(s.matching);
    }

    // Run order: smaller levels first; at full size the tiles meeting the
    // visible area first; priorities strictly falling along the queue.
    for (size_t i = 1; i < steps.size(); ++i) {
        EXPECT_LE(steps[i - 1].level, steps[i].level) << i;
        EXPECT_GT(steps[i - 1].priority, steps[i].priority) << i;
    }
    const XpRect visible(0, 0, 320, 320);
    bool farSeen = false;
    for (const Step& s : steps) {
        if (s.level != 3) continue;
        if (!s.rect.Intersects(visible)) farSeen = true;
        else EXPECT_FALSE(farSeen) << "a far tile runs before a visible one";
    }

    // A second request while it is queued gets the same transaction.
    EXPECT_EQ(t.get(), Controller()->RequestImage(d, DisplayRequest(7, XpRect(400, 300, 700, 500))).get());
    EXPECT_EQ(t->GetObjectCount(), static_cast<unsigned>(steps.size()));
}

// Two panes sharing their pixmaps share their conversion: the second pane's
// request gets the first one's transaction instead of a second conversion
// writing the same tiles at the same time, whichever pane asks first.
TEST_F(ZfDocumentControllerRequestsTest, PanesSharingTheirPixmapsShareTheirConversion) {
    for (const int first : {kZfWorkingImage, kZfSecondPaneImage}) {
        SCOPED_TRACE(first);
        XpSharedPtr<ZfDocument> d = OpenRaw();
        ASSERT_NE(nullptr, d.get());
        ASSERT_EQ(0, Controller()->EnableTwoPane(d));
        HoldWorkers();
        zfImageRequest request = DisplayRequest(7);
        request.m_imageIndex = first;
        XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, request);
        ASSERT_NE(nullptr, t.get());
        request.m_imageIndex = first == kZfWorkingImage ? kZfSecondPaneImage : kZfWorkingImage;
        EXPECT_EQ(t.get(), Controller()->RequestImage(d, request).get());
        ReleaseWorkers();
        EXPECT_EQ(0, Controller()->CancelRequests(d));
    }
}

TEST_F(ZfDocumentControllerRequestsTest, AMovedVisibleAreaReordersTheQueuedTiles) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(3));
    ASSERT_NE(nullptr, t.get());
    // The full-size tile in the far corner, and the one at the origin.
    auto priorityAt = [&](const XpRect& rect) {
        for (const Step& s : StepsOf(t)) {
            if (s.level == 3 && s.rect.IsEqual(rect)) return s.priority;
        }
        ADD_FAILURE() << "no tile";
        return 0;
    };
    const XpRect origin(0, 0, 320, 320), corner(640, 320, 700, 500);
    EXPECT_GT(priorityAt(origin), priorityAt(corner));
    EXPECT_EQ(0, Controller()->UpdateRequestPriority(d, 0, XpRect(600, 300, 700, 500)));
    EXPECT_LT(priorityAt(origin), priorityAt(corner));
    // Smaller levels still come first.
    for (const Step& s : StepsOf(t)) {
        if (s.level < 3) {
            EXPECT_GT(s.priority, priorityAt(corner));
        }
    }
}

// Cancelling without waiting, with or without a conversion to cancel, and
// with or without the caller holding the document's write lock: nothing
// hangs, and no conversion is left pending.
TEST_F(ZfDocumentControllerRequestsTest, CancellingWithoutWaitingMayHoldTheWriteLock) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    for (bool running : {false, true}) {
        for (bool writeHeld : {false, true}) {
            SCOPED_TRACE(std::string(running ? "running" : "idle") + (writeHeld ? ", write lock held" : ""));
            if (running) {
                ASSERT_NE(nullptr, Controller()->RequestImage(d, DisplayRequest(7)).get());
            }
            if (writeHeld) {
                ASSERT_EQ(0, d->LockWrite());
            }
            EXPECT_EQ(0, Controller()->CancelConversions(d, 0, 0));
            if (writeHeld) (void)d->UnlockWrite();
            EXPECT_EQ(nullptr, d->GetImage(0)->GetConvertTransaction().get());
        }
    }
}

TEST_F(ZfDocumentControllerRequestsTest, ChainsStartAtTheLastCompletePixmap) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    // A first request makes the pixmaps; it is dropped, and the development
    // is taken as done: only the displays are stale (a tone-curve change).
    ASSERT_NE(nullptr, Controller()->RequestImage(d, DisplayRequest(7)).get());
    ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));
    EXPECT_EQ(nullptr, d->GetImage(0)->GetConvertTransaction().get());
    Complete(d, ZF_PIXMAP_CRCBY444_16);

    for (int flags : {2, 6}) {
        XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(flags));
        ASSERT_NE(nullptr, t.get());
        const std::vector<Step> steps = StepsOf(t);
        EXPECT_EQ(11u, steps.size()) << flags;  // no preview: the development need not run
        for (const Step& s : steps) {
            EXPECT_EQ(1u, s.subTasks);
            EXPECT_FALSE(s.raw || s.zoom);
        }
        ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));
    }

    // One stale display tile: one task, for that tile only.
    Complete(d, ZF_PIXMAP_DISPLAY);
    ASSERT_EQ(0, d->LockWrite());
    XpSharedPtr<ZfTile> stale = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3)->GetTileArray()[4];
    stale->Invalidate();
    d->UnlockWrite();
    XpSharedPtr<ZfTransaction> one = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, one.get());
    const std::vector<Step> steps = StepsOf(one);
    ASSERT_EQ(1u, steps.size());
    EXPECT_EQ(1u, steps[0].subTasks);
    EXPECT_TRUE(stale->GetRect().IsEqual(steps[0].rect));
    ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));

    // Another colour space makes every display tile stale.
    Complete(d, ZF_PIXMAP_DISPLAY);
    zfImageRequest adobe = DisplayRequest(2);
    adobe.m_colorSpace = ZF_COLORSPACE_ADOBE_RGB;
    XpSharedPtr<ZfTransaction> all = Controller()->RequestImage(d, adobe);
    ASSERT_NE(nullptr, all.get());
    EXPECT_EQ(11u, StepsOf(all).size());
    EXPECT_EQ(ZF_COLORSPACE_ADOBE_RGB, d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 1)->GetColorSpace());
    ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));

    // Everything complete (in the colour space asked for): nothing to do,
    // nothing queued.
    Complete(d, ZF_PIXMAP_DISPLAY);
    const size_t queued = Manager()->GetQueueLength();
    EXPECT_EQ(nullptr, Controller()->RequestImage(d, adobe).get());
    EXPECT_EQ(queued, Manager()->GetQueueLength());
    EXPECT_EQ(nullptr, d->GetImage(0)->GetConvertTransaction().get());
}

TEST_F(ZfDocumentControllerRequestsTest, JpegConvertsInOneStepAndMatchesOnlyTowardsAnExistingProfile) {
    XpSharedPtr<ZfDocument> d = OpenJpeg();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    struct {
        XpString profile;
        bool matching;
    } const cases[] = {
        {XpString(m_dir.file("no-such-profile.icc").c_str()), false},
        {XpGetBundleResourcePath("Voxa_AdobeRGB_1998.icc"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.c_str());
        ASSERT_EQ(c.matching, XpFileExists(c.profile));
        zfImageRequest request = DisplayRequest(7);
        request.m_profilePath = c.profile;
        Complete(d, ZF_PIXMAP_DISPLAY);  // the first case's pixmaps exist; start both cases alike
        ASSERT_EQ(0, d->LockWrite());
        d->GetImage(0)->InvalidatePixmaps(ZF_PIXMAP_DISPLAY);
        d->UnlockWrite();
        XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, request);
        ASSERT_NE(nullptr, t.get());
        const std::vector<Step> steps = StepsOf(t);
        EXPECT_FALSE(steps.empty());
        for (const Step& s : steps) {
            EXPECT_FALSE(s.raw || s.zoom);  // never a preview step for a single converter
            EXPECT_EQ(c.matching, s.matching);
            EXPECT_EQ(c.matching ? 2u : 1u, s.subTasks);
            EXPECT_GT(s.priority, 10000);  // JPEG conversions rank above raw ones
        }
        ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));
    }
}

TEST_F(ZfDocumentControllerRequestsTest, JpegGreysAreShownWithoutATint) {
    for (const int grey : {128, 60, 201}) {
        SCOPED_TRACE(grey);
        constexpr int kWidth = 64, kHeight = 48;
        const std::string name = "grey" + std::to_string(grey) + ".jpg";
        const filefix::Bytes jpeg =
            filefix::EncodeJpeg(filefix::Bytes(size_t(kWidth) * kHeight * 3, static_cast<unsigned char>(grey)), kWidth,
                                kHeight, 90);
        ASSERT_TRUE(xptest::WriteFile(m_dir.file(name), jpeg));
        XpSharedPtr<ZfDocument> d = Open(name);
        ASSERT_NE(nullptr, d.get());
        XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7, XpRect(0, 0, kWidth, kHeight)));
        ASSERT_NE(nullptr, t.get());
        ASSERT_EQ(0, t->Wait(zftest::kWaitGuardSeconds * 1000));

        ZfDocumentReadGuard read(d);
        ASSERT_TRUE(read.Held());
        XpSharedPtr<ZfPixmap> display = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
        ASSERT_NE(nullptr, display.get());
        const XpPixmapBase* store = display->GetPixelStore();
        const ptrdiff_t rowBytes = store->GetPlane(0)->GetRowBytes();
        int tinted = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const unsigned char* p = store->GetBuffer() + y * rowBytes + x * 4;
                tinted += p[0] != grey || p[1] != grey || p[2] != grey;
            }
        EXPECT_EQ(0, tinted);
    }
}

TEST_F(ZfDocumentControllerRequestsTest, AStepWithoutAConverterQueuesNothing) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    // The full-size display made straight from the sensor data: no
    // converter does that step.
    ASSERT_EQ(0, d->LockWrite());
    ZfImage* image = d->GetImage(0);
    XpSharedPtr<ZfPixmap> raw = image->GetOriginalPixmap(3);
    XpSharedPtr<ZfPixmap> display = ZfCreatePixmap(ZF_PIXMAP_DISPLAY);
    ASSERT_EQ(0, display->Create(raw->GetWidth(), raw->GetHeight()));
    display->SetConvertSource(raw);
    image->AddPixmap(display, 3);
    ASSERT_TRUE(ZfPrepareDerivedPixmaps(d, ZF_PIXMAP_DISPLAY, 0));
    ASSERT_TRUE(ZfCopyTileArray(display, raw->GetTileArray(), display->GetTileArray()));
    d->UnlockWrite();

    HoldWorkers();
    const size_t queued = Manager()->GetQueueLength();
    EXPECT_EQ(nullptr, Controller()->RequestImage(d, DisplayRequest(7)).get());
    EXPECT_EQ(queued, Manager()->GetQueueLength());  // levels 0 and 1 were built, then dropped
    EXPECT_EQ(nullptr, image->GetConvertTransaction().get());
}

TEST_F(ZfDocumentControllerRequestsTest, CancellingWithWaitLeavesNothingQueued) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, t.get());
    ASSERT_GT(Manager()->GetQueueLength(), 0u);

    std::thread canceller([&] { EXPECT_EQ(0, Controller()->CancelRequests(d)); });
    while (!t->IsAllCancelled()) std::this_thread::yield();  // the cancel has reached the tasks
    ReleaseWorkers();
    canceller.join();

    EXPECT_TRUE(t->IsFinished());
    EXPECT_EQ(0u, Manager()->GetQueueLength());
    EXPECT_EQ(nullptr, d->GetImage(0)->GetConvertTransaction().get());
}

// A cancel that waits also waits for the conversions given up before
// without waiting (a development step gives up the one running): their
// workers may still be in a task that writes into the pixmaps, which the
// waiting caller goes on to turn or drop.
// The waiting passes' pump of the test below: the first pass releases the
// held workers.
std::function<void()> g_onWaitingPass;
int ReleaseOnWaitingPass() {
    if (g_onWaitingPass) {
        g_onWaitingPass();
        g_onWaitingPass = nullptr;
    }
    return 0;
}

TEST_F(ZfDocumentControllerRequestsTest, ACancelThatWaitsAlsoWaitsForWorkGivenUpBefore) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, t.get());
    EXPECT_EQ(0, Controller()->CancelConversions(d, 0, 0));
    EXPECT_EQ(nullptr, d->GetImage(0)->GetConvertTransaction().get());
    ASSERT_FALSE(t->IsFinished());

    // The workers go on only once the cancel waits.
    g_onWaitingPass = [this] { ReleaseWorkers(); };
    const ZfEventPumpFunc before = ZfSetEventPumpForTesting(ReleaseOnWaitingPass);
    EXPECT_EQ(0, Controller()->CancelConversions(d, 0, 1));
    EXPECT_TRUE(t->IsFinished());
    (void)ZfSetEventPumpForTesting(before);
    g_onWaitingPass = nullptr;
    ReleaseWorkers();
    EXPECT_EQ(0, t->Wait(ZfTransaction::kWaitForever));
}

TEST_F(ZfDocumentControllerRequestsTest, ARequestThatCancelsFirstReplacesTheRunningConversion) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    XpSharedPtr<ZfTransaction> first = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, first.get());

    zfImageRequest again = DisplayRequest(7);
    again.m_cancelFirst = 1;
    XpSharedPtr<ZfTransaction> second;
    std::thread requester([&] { second = Controller()->RequestImage(d, again); });
    while (!first->IsAllCancelled()) std::this_thread::yield();  // the cancel has reached the tasks
    ReleaseWorkers();  // lets the workers drain them, which the request waits for
    requester.join();

    EXPECT_TRUE(first->IsFinished());
    ASSERT_NE(nullptr, second.get());
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(second.get(), d->GetImage(0)->GetConvertTransaction().get());
}

TEST_F(ZfDocumentControllerRequestsTest, AFinishedConversionStaysAfterCancelling) {
    XpSharedPtr<ZfDocument> d = OpenJpeg();
    ASSERT_NE(nullptr, d.get());
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, t.get());
    ASSERT_EQ(0, t->Wait(ZfTransaction::kWaitForever));
    EXPECT_EQ(0, Controller()->CancelRequests(d));
    EXPECT_EQ(t.get(), d->GetImage(0)->GetConvertTransaction().get());
    // The completion was announced as 100 % progress.
    EXPECT_TRUE(m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
        for (const zftest::Record& r : records)
            if (r.kind == zfKindProgress && r.code == zfNotifyImageUpdated && r.percent == 100) return true;
        return false;
    }));
}

TEST_F(ZfDocumentControllerRequestsTest, ASelectionHistogramFollowsDisplayRequestsOfAllLevels) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    ASSERT_EQ(0, d->LockWrite());
    d->GetSelection()->Set(0, XpRect(100, 100, 300, 200));
    d->UnlockWrite();
    HoldWorkers();

    zfImageRequest single = DisplayRequest(7);
    single.m_singleLevel = 1;
    ASSERT_NE(nullptr, Controller()->RequestImage(d, single).get());
    EXPECT_EQ(nullptr, d->GetImage(0)->GetHistogramTransaction().get());
    ASSERT_EQ(0, Controller()->CancelConversions(d, 0, 0));

    ASSERT_NE(nullptr, Controller()->RequestImage(d, DisplayRequest(7)).get());
    XpSharedPtr<ZfTransaction> histogram = d->GetImage(0)->GetHistogramTransaction();
    ASSERT_NE(nullptr, histogram.get());
    ASSERT_EQ(1u, histogram->GetObjectCount());
    EXPECT_EQ(30001, histogram->GetObject(0)->GetPriority());  // counted at level 1
}

// The selection histogram counts level 1 of the working pixmap only once
// its development is done, whichever way the queue runs: with the level's
// tiles held back behind tasks that occupy every worker, the count has not
// finished when every task ahead of them has run, and the histogram that
// then comes equals the one counted over the finished pixmap. The same for
// the count a selection starts and the one a request starts.
TEST_F(ZfDocumentControllerRequestsTest, ASelectionHistogramWaitsForTheDevelopmentOfItsLevel) {
    for (const bool byRequest : {false, true}) {
        SCOPED_TRACE(byRequest ? "counted after a request" : "counted after a selection");
        XpSharedPtr<ZfDocument> d = OpenRaw();
        ASSERT_NE(nullptr, d.get());
        const XpRect selected(300, 200, 650, 480);
        if (byRequest) {
            ASSERT_EQ(0, d->LockWrite());
            d->GetSelection()->Set(0, selected);
            d->UnlockWrite();
        }
        HoldWorkers();
        XpSharedPtr<ZfTransaction> development = Controller()->RequestImage(d, DisplayRequest(7));
        ASSERT_NE(nullptr, development.get());
        if (!byRequest) {
            ASSERT_EQ(0, Controller()->SetSelection(d, 0, selected));
        }
        XpSharedPtr<ZfTransaction> counting = d->GetImage(0)->GetHistogramTransaction();
        ASSERT_NE(nullptr, counting.get());

        zftest::Fake late;
        late->blocking = true;
        const int workers = static_cast<int>(Manager()->GetWorkerCount());
        for (int i = 0; i < workers; ++i) ASSERT_EQ(0, Manager()->EnqueueTask(zftest::NewTask(late, 25000)));
        int heldBack = 0;
        for (const Composite& c : CompositesOf(development)) {
            if (c.level != 1) continue;
            c.task->SetPriority(20000);
            ++heldBack;
        }
        ASSERT_GT(heldBack, 0);
        Manager()->ReorderQueue();
        ReleaseWorkers();
        late->entered.WaitFor(workers);  // everything queued ahead of them has run
        EXPECT_FALSE(counting->IsFinished());
        late->Release();
        const std::vector<XpHistogram> counted = WaitForTheCount(d, development, counting);
        ExpectTheSameCountAgain(d, selected, counting, counted);
        m_recorder.Clear();
    }
}

// The quick full-size preview fills only display tiles that are not
// finished: run after the real development of a tile under it, it leaves
// that tile as the development wrote it, and still fills its other tiles.
TEST_F(ZfDocumentControllerRequestsTest, TheQuickPreviewNeverOverwritesAFinishedTile) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();  // the test runs the tasks itself, in the order it wants
    XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, t.get());
    const std::vector<Composite> composites = CompositesOf(t);
    const Composite* preview = nullptr;
    for (const Composite& c : composites)
        if (c.zoom && (preview == nullptr || c.rect.left < preview->rect.left)) preview = &c;
    ASSERT_NE(nullptr, preview);
    const Composite* finished = nullptr;
    const Composite* open = nullptr;
    for (const Composite& c : composites) {
        if (c.level != 3 || c.zoom || !c.rect.Intersects(preview->rect)) continue;
        if (finished == nullptr) finished = &c;
        else if (open == nullptr) open = &c;
    }
    ASSERT_NE(nullptr, finished);
    ASSERT_NE(nullptr, open);
    XpSharedPtr<ZfPixmap> display = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);

    ASSERT_EQ(0, finished->task->Execute());
    XpSharedPtr<ZfTile> finishedTile = display->GetTileArray().FindTileAt(
        XpPointTemplate<long>(finished->rect.left, finished->rect.top));
    ASSERT_NE(nullptr, finishedTile.get());
    ASSERT_TRUE(finishedTile->IsValid());
    const std::vector<unsigned char> developed = BytesOf(display, finished->rect);
    // A new pixmap's memory may be a freed one's of an earlier test that
    // held this very picture: marked with bytes no pixel of it has.
    FillBytes(display, open->rect, 0xA5);
    const std::vector<unsigned char> openBefore = BytesOf(display, open->rect);
    for (const Composite& c : composites) {
        if (c.level < 3) {
            ASSERT_EQ(0, c.task->Execute());
        }
    }
    ASSERT_EQ(0, preview->task->Execute());

    EXPECT_TRUE(developed == BytesOf(display, finished->rect)) << "the preview overwrote a finished tile";
    EXPECT_FALSE(openBefore == BytesOf(display, open->rect)) << "the preview filled nothing";
    EXPECT_EQ(0, Controller()->CancelConversions(d, 0, 0));
}

// Two documents opened from one raw file of odd size, whose last tile
// column and last tile row lie wholly in the border the raw engine does not
// develop, their working pixmaps filled with different patterns before the
// full-size display is made: every byte of the working and the display
// pixmaps, the edge tiles' included, ends the same in both.
TEST_F(ZfDocumentControllerRequestsTest, TwoOpensOfOneFileGiveTheSameBytesToTheEdges) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Default();
    plan.modelIndex = 7;
    plan.width = 645;   // tile columns from 0, 320 and 640
    plan.height = 325;  // tile rows from 0 and 320
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("odd.wjx"), rawtest::BuildWjx(plan).bytes));
    const XpRect whole(0, 0, plan.width, plan.height);
    std::vector<unsigned char> working[2], display[2];
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        XpSharedPtr<ZfDocument> d = Open("odd.wjx");
        ASSERT_NE(nullptr, d.get());
        XpSharedPtr<ZfPixmap> developed;
        {
            ZfDocumentWriteGuard write(d);
            ASSERT_TRUE(ZfPrepareDerivedPixmaps(d, ZF_PIXMAP_DISPLAY, kZfWorkingImage));
            developed = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
            ASSERT_NE(nullptr, developed.get());
            ASSERT_EQ(plan.width, developed->GetWidth());
            std::memset(developed->GetBuffer(), k == 0 ? 0x00 : 0xFF, size_t(plan.width) * size_t(plan.height) * 6);
        }
        XpSharedPtr<ZfTransaction> t = Controller()->RequestImage(d, DisplayRequest(7, whole));
        ASSERT_NE(nullptr, t.get());
        ASSERT_EQ(0, t->Wait(ZfTransaction::kWaitForever));
        ZfDocumentReadGuard read(d);
        XpSharedPtr<ZfPixmap> shown = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
        ASSERT_NE(nullptr, shown.get());
        for (const XpSharedPtr<ZfTile>& tile : shown->GetTileArray()) EXPECT_TRUE(tile->IsValid());
        working[k].assign(developed->GetBuffer(),
                          developed->GetBuffer() + size_t(plan.width) * size_t(plan.height) * 6);
        display[k] = BytesOf(shown, whole);
    }
    EXPECT_TRUE(working[0] == working[1]);
    EXPECT_TRUE(display[0] == display[1]);
}

// The patterned raw (bright left half, dark right half) through the whole
// development path: the exposure of the development parameters reaches the
// raw engine and moves the picture by about a factor of two per stop in the
// developed values, the halves staying apart and inside the range; the
// display follows in the same direction.
TEST_F(ZfDocumentControllerRequestsTest, ExposureMovesThePatternedRawByItsStops) {
    const int width = 700, height = 500;
    XpSharedPtr<ZfDocument> d = OpenPlan(rawtest::WjxPlan::Pattern(), width, height, "pattern.wjx");
    ASSERT_NE(nullptr, d.get());
    ZfDevelopmentParameters parameters;
    {
        ZfDocumentReadGuard read(d);
        parameters = d->GetImage(0)->GetDevelopmentParameters();
    }
    ASSERT_NE(nullptr, parameters.GetCurrentAdjuster());
    ASSERT_EQ(0.0f, parameters.GetCurrentAdjuster()->m_exposure);

    // Mean developed Y (0..1) and mean displayed R, G, B (0..255) of a
    // window in the middle of each half.
    struct Means {
        double developed[2];
        double shown[2];
    };
    const XpRect windows[2] = {XpRect(100, 150, 250, 350), XpRect(450, 150, 600, 350)};
    auto develop = [&](float stops) {
        Means m{};
        // The exposure slider stores half its stops (two stops at its ends).
        parameters.GetCurrentAdjuster()->m_exposure = stops / 2;
        EXPECT_EQ(0, Controller()->ApplyDevelopmentParameters(d, 0, parameters, 7));
        XpSharedPtr<ZfTransaction> t =
            Controller()->RequestImage(d, DisplayRequest(7, XpRect(0, 0, width, height)));
        EXPECT_NE(nullptr, t.get());
        if (t.get() == nullptr) return m;
        EXPECT_EQ(0, t->Wait(ZfTransaction::kWaitForever));
        ZfDocumentReadGuard read(d);
        XpSharedPtr<ZfPixmap> working = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
        XpSharedPtr<ZfPixmap> shown = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
        EXPECT_NE(nullptr, working.get());
        EXPECT_NE(nullptr, shown.get());
        if (working.get() == nullptr || shown.get() == nullptr) return m;
        const uint16_t* crcby = reinterpret_cast<const uint16_t*>(working->GetBuffer());
        for (int half = 0; half < 2; ++half) {
            const XpRect& w = windows[half];
            double y = 0;
            for (int row = w.top; row < w.bottom; ++row)
                for (int x = w.left; x < w.right; ++x) y += crcby[(size_t(row) * size_t(width) + size_t(x)) * 3 + 2];
            const double pixels = double(w.right - w.left) * double(w.bottom - w.top);
            m.developed[half] = y / pixels / 65535.0;
            const std::vector<unsigned char> rgba = BytesOf(shown, w);
            double sum = 0;
            for (size_t k = 0; k < rgba.size(); k += 4) sum += rgba[k] + rgba[k + 1] + rgba[k + 2];
            m.shown[half] = sum / pixels / 3;
        }
        return m;
    };

    const Means asShot = develop(0);
    const Means brighter = develop(1);
    const Means darker = develop(-1);
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half == 0 ? "left half" : "right half");
        EXPECT_GT(brighter.developed[half] / asShot.developed[half], 1.6);
        EXPECT_LT(brighter.developed[half] / asShot.developed[half], 2.2);
        EXPECT_GT(darker.developed[half] / asShot.developed[half], 0.45);
        EXPECT_LT(darker.developed[half] / asShot.developed[half], 0.65);
        EXPECT_GT(brighter.shown[half], asShot.shown[half] + 10);
        EXPECT_LT(darker.shown[half], asShot.shown[half] - 5);
    }
    // As shot: the left clearly brighter, neither half near either end.
    EXPECT_GT(asShot.developed[0], 2 * asShot.developed[1]);
    EXPECT_GT(asShot.shown[0], asShot.shown[1] + 40);
    EXPECT_LT(asShot.shown[0], 230);
    EXPECT_GT(asShot.shown[1], 10);
}

// Development changes on a large raw document, one after the other without
// waiting (as slider moves make them), while another thread reads the
// finished display tiles as a view draws them. Under ThreadSanitizer: no
// display byte is written by two workers at once or after its tile was
// finished. Everywhere: the display ends as the real development of the
// last settings, tile for tile.
TEST_F(ZfDocumentControllerRequestsTest, DevelopmentChangesWhileTheFinishedDisplayIsRead) {
    XpSharedPtr<ZfDocument> d = OpenPlan(rawtest::WjxPlan::Default(), 1280, 960, "large.wjx");
    ASSERT_NE(nullptr, d.get());
    XpSharedPtr<ZfTransaction> first = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, first.get());
    ASSERT_EQ(0, first->Wait(ZfTransaction::kWaitForever));

    std::atomic<bool> stop{false};
    std::atomic<long> tilesRead{0};
    std::atomic<unsigned> checksum{0};
    zftest::Latch reading;  // opened once the reader has read a finished tile
    std::thread reader([&] {
        while (!stop.load()) {
            {
                ZfDocumentReadGuard read(d);
                for (const int level : {1, 3}) {
                    XpSharedPtr<ZfPixmap> display = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, level);
                    if (display.get() == nullptr) continue;
                    for (const XpSharedPtr<ZfTile>& tile : display->GetTileArray()) {
                        if (tile->GetRect().IsEmpty() || !tile->IsValid()) continue;
                        unsigned sum = 0;
                        for (unsigned char byte : BytesOf(display, tile->GetRect())) sum += byte;
                        checksum.fetch_add(sum);
                        tilesRead.fetch_add(1);
                    }
                }
            }
            if (tilesRead.load() > 0) reading.Open();
            std::this_thread::yield();  // lets the development changes take the write lock
        }
    });

    // The changes begin while the reader reads: it has read the finished
    // display at least once.
    reading.Wait();
    ZfDevelopmentParameters parameters;
    {
        ZfDocumentReadGuard read(d);
        parameters = d->GetImage(0)->GetDevelopmentParameters();
    }
    XpSharedPtr<ZfTransaction> last;
    for (int change = 1; change <= 3; ++change) {
        parameters.GetCurrentAdjuster()->m_exposure = 0.5f * static_cast<float>(change);
        ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(d, 0, parameters, 7));
        last = Controller()->RequestImage(d, DisplayRequest(7));
        ASSERT_NE(nullptr, last.get());
    }
    ASSERT_EQ(0, last->Wait(ZfTransaction::kWaitForever));
    stop.store(true);
    reader.join();
    EXPECT_GT(tilesRead.load(), 0);

    // Developed again from the raw data with the same settings, without the
    // preview: no tile changes.
    XpSharedPtr<ZfPixmap> shown = d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3);
    std::vector<std::vector<unsigned char>> before;
    for (const XpSharedPtr<ZfTile>& tile : shown->GetTileArray()) {
        EXPECT_TRUE(tile->IsValid());
        before.push_back(BytesOf(shown, tile->GetRect()));
    }
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(d, 0, parameters, 3));
    XpSharedPtr<ZfTransaction> again = Controller()->RequestImage(d, DisplayRequest(3));
    ASSERT_NE(nullptr, again.get());
    ASSERT_EQ(0, again->Wait(ZfTransaction::kWaitForever));
    ASSERT_EQ(shown.get(), d->GetImage(0)->GetPixmap(ZF_PIXMAP_DISPLAY, 3).get());
    int differing = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const XpSharedPtr<ZfTile>& tile = shown->GetTileArray()[i];
        EXPECT_TRUE(tile->IsValid());
        differing += BytesOf(shown, tile->GetRect()) != before[i];
    }
    EXPECT_EQ(0, differing);
}

TEST_F(ZfDocumentControllerRequestsTest, ASelectionOnATurnedImageIsCountedWhereItIsShown) {
    // Shown 500 x 700: the selection lies below the sensor's 500 rows but
    // inside the turned image.
    XpSharedPtr<ZfDocument> d = OpenRaw(6);
    ASSERT_NE(nullptr, d.get());
    ASSERT_NE(0, d->GetImageInformation()->GetRotation());
    ASSERT_EQ(0, d->LockWrite());
    d->GetSelection()->Set(0, XpRect(100, 600, 200, 650));
    d->UnlockWrite();
    HoldWorkers();
    ASSERT_NE(nullptr, Controller()->RequestImage(d, DisplayRequest(7)).get());
    XpSharedPtr<ZfTransaction> histogram = d->GetImage(0)->GetHistogramTransaction();
    ASSERT_NE(nullptr, histogram.get());
    // Counted on the unturned working pixmap of level 1, inside it.
    XpSharedPtr<ZfConvertTask> task = XpDynamicPtrCast<ZfConvertTask>(histogram->GetObject(0));
    ASSERT_NE(nullptr, task.get());
    const XpRect counted = task->GetSourceTile()->GetRect();
    XpSharedPtr<ZfPixmap> working = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 1);
    EXPECT_FALSE(counted.IsEmpty());
    EXPECT_LE(counted.right, working->GetWidth());
    EXPECT_LE(counted.bottom, working->GetHeight());
}

TEST_F(ZfDocumentControllerRequestsTest, APickOutsideIsRefusedAndOneInsideIsAnswered) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    HoldWorkers();
    const size_t queued = Manager()->GetQueueLength();
    EXPECT_EQ(0x8000, Controller()->PickUpColor(d, XpRect(800, 10, 801, 11)));
    EXPECT_EQ(0x8000, Controller()->PickUpColor(d, XpRect(-5, -5, -4, -4)));
    EXPECT_EQ(queued, Manager()->GetQueueLength());
    ReleaseWorkers();

    EXPECT_EQ(0, Controller()->PickUpColor(d, XpRect(100, 50, 101, 51)));
    EXPECT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyColorPicked, d.get()));
}

// The picked colour of the grey-point pick (20 series internal
// notification zfNotifyColorPicked), as the development palette's view model
// receives it.
class PickedColours : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetType() != zfKindInternal || notification->GetCode() != zfNotifyColorPicked) return 0;
        if (auto* color = dynamic_cast<const ZfPickUpColorInformation*>(notification->GetData().get())) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_colours.push_back(*color);
        }
        return 0;
    }
    std::vector<ZfPickUpColorInformation> Colours() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_colours;
    }

private:
    std::mutex m_mutex;
    std::vector<ZfPickUpColorInformation> m_colours;
};

// The colour scene photographed under a 3200 K light that the camera took
// for daylight (a full-size file of model 0: the pick reads the developed
// colour back through that model's camera curve). "As Shot" leaves its grey
// warm; a grey-point pick on the grey band, applied as the palette applies
// it, makes the grey neutral within a few levels and leaves skin warm and
// sky blue; the preset for the light's own temperature does the same.
TEST_F(ZfDocumentControllerRequestsTest, AGreyPointPickOnTheScenesGreyMakesItNeutral) {
    rawtest::WjxPlan plan = rawtest::WjxPlan::Scene(3200, 5500);
    plan.width = 3360;
    plan.height = 2460;
    ASSERT_TRUE(rawtest::WriteBytes(m_dir.file("scene.wjx"), rawtest::BuildWjx(plan).bytes));
    XpSharedPtr<ZfDocument> d = Open("scene.wjx");
    ASSERT_NE(nullptr, d.get());
    ZfDevelopmentParameters parameters;
    {
        ZfDocumentReadGuard read(d);
        parameters = d->GetImage(0)->GetDevelopmentParameters();
    }
    ASSERT_NE(nullptr, parameters.GetCurrentAdjuster());
    ASSERT_EQ(1, parameters.GetCurrentAdjuster()->m_whiteBalanceMode);

    // Windows inside the grey, skin and sky bands of the picture (the bands
    // are a third of the sensor's width each).
    const XpRect windows[3] = {XpRect(400, 1000, 560, 1160), XpRect(1500, 1000, 1660, 1160),
                               XpRect(2700, 1000, 2860, 1160)};
    struct Colour {
        double cb, cr;
    };
    // True when the full-size working tiles under every window are developed.
    auto windowsDeveloped = [&]() {
        ZfDocumentReadGuard read(d);
        XpSharedPtr<ZfPixmap> working = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
        if (working.get() == nullptr) return false;
        for (const XpRect& w : windows)
            if (!working->GetTileArray().AreTilesValidIn(w)) return false;
        return true;
    };
    // Each window's mean colour difference (8-bit levels, 0 for none) after
    // developing with the parameters. The tiles meeting the visible area
    // (the windows' row) run first at full size; once those under the
    // windows are done the rest of the picture is cancelled: developing all
    // of it would only cost time.
    auto develop = [&]() {
        std::vector<Colour> means;
        EXPECT_EQ(0, Controller()->ApplyDevelopmentParameters(d, 0, parameters, 7));
        XpSharedPtr<ZfTransaction> t =
            Controller()->RequestImage(d, DisplayRequest(7, XpRect(windows[0].left, windows[0].top, windows[2].right,
                                                                   windows[2].bottom)));
        EXPECT_NE(nullptr, t.get());
        if (t.get() == nullptr) return means;
        for (;;) {
            // Each finished step is announced as progress: look again after
            // every notification that came since the last look.
            const size_t seen = m_recorder.All().size();
            if (windowsDeveloped()) break;
            const bool announced =
                m_recorder.WaitUntil([seen](const std::vector<zftest::Record>& r) { return r.size() > seen; });
            EXPECT_TRUE(announced) << "no progress while the windows' tiles are undeveloped";
            if (!announced) return means;
        }
        EXPECT_EQ(0, Controller()->CancelRequests(d));
        for (const XpRect& w : windows) {
            ZfDocumentReadGuard read(d);
            XpSharedPtr<ZfPixmap> working = d->GetImage(0)->GetPixmap(ZF_PIXMAP_CRCBY444_16, 3);
            EXPECT_NE(nullptr, working.get());
            if (working.get() == nullptr) return means;
            const uint16_t* crcby = reinterpret_cast<const uint16_t*>(working->GetBuffer());
            double cb = 0, cr = 0;
            for (int y = w.top; y < w.bottom; ++y)
                for (int x = w.left; x < w.right; ++x) {
                    const uint16_t* v = crcby + (size_t(y) * size_t(working->GetWidth()) + size_t(x)) * 3;
                    cr += v[0] / 257.0 - 128.0;
                    cb += v[1] / 257.0 - 128.0;
                }
            const double n = double(w.right - w.left) * double(w.bottom - w.top);
            means.push_back(Colour{cb / n, cr / n});
        }
        return means;
    };
    auto expectNeutralGrey = [](const std::vector<Colour>& m, const char* what) {
        ASSERT_EQ(3u, m.size());
        SCOPED_TRACE(what);
        EXPECT_LT(std::fabs(m[0].cb), 3.0) << "grey Cb " << m[0].cb << ", Cr " << m[0].cr;
        EXPECT_LT(std::fabs(m[0].cr), 3.0) << "grey Cb " << m[0].cb << ", Cr " << m[0].cr;
        EXPECT_GT(m[1].cr - m[1].cb, 15.0) << "skin";
        EXPECT_GT(m[2].cb - m[2].cr, 15.0) << "sky";
    };

    const std::vector<Colour> asShot = develop();
    ASSERT_EQ(3u, asShot.size());
    EXPECT_GT(asShot[0].cr - asShot[0].cb, 30.0) << "grey Cb " << asShot[0].cb << ", Cr " << asShot[0].cr;

    PickedColours picked;
    Notifications().AddObserver(&picked);
    EXPECT_EQ(0, Controller()->PickUpColor(d, XpRect(470, 1070, 471, 1071)));
    EXPECT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyColorPicked, d.get()));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&picked));
    const std::vector<ZfPickUpColorInformation> colours = picked.Colours();
    ASSERT_EQ(1u, colours.size());
    // What the view model stores for a picked grey.
    voxa_tavik::Adjuster* adjuster = parameters.GetCurrentAdjuster();
    adjuster->m_whiteBalanceMode = 3;
    adjuster->m_spoitY = colours[0].GetY();
    adjuster->m_spoitCb = colours[0].GetCb();
    adjuster->m_spoitCr = colours[0].GetCr();
    expectNeutralGrey(develop(), "grey point");

    // The preset whose temperature is the light's (the 3200 K point).
    adjuster->m_whiteBalanceMode = 11;
    expectNeutralGrey(develop(), "3200 K preset");
}

} // namespace

// A selection made while its level's development is stale and nothing is
// queued to redo it (new settings applied, the display not asked for yet):
// the count finds no developed tile, gives up and announces nothing, so the
// palette never shows an empty count as the selection's histogram. The
// development asked for next counts it again, and that count is announced
// and equals the one over the finished pixmap.
TEST_F(ZfDocumentControllerRequestsTest, ACountOverAStaleLevelAnnouncesNothingUntilTheDevelopmentCountsIt) {
    XpSharedPtr<ZfDocument> d = OpenRaw();
    ASSERT_NE(nullptr, d.get());
    XpSharedPtr<ZfTransaction> first = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, first.get());
    ASSERT_EQ(0, first->Wait(ZfTransaction::kWaitForever));
    ZfDevelopmentParameters parameters;
    {
        ZfDocumentReadGuard read(d);
        parameters = d->GetImage(0)->GetDevelopmentParameters();
    }
    parameters.GetCurrentAdjuster()->m_exposure = 0.5f;
    ASSERT_EQ(0, Controller()->ApplyDevelopmentParameters(d, 0, parameters, 7));

    const XpRect selected(300, 200, 650, 480);
    ASSERT_EQ(0, Controller()->SetSelection(d, 0, selected));
    XpSharedPtr<ZfTransaction> stale = d->GetImage(0)->GetHistogramTransaction();
    ASSERT_NE(nullptr, stale.get());
    ASSERT_EQ(0, stale->Wait(ZfTransaction::kWaitForever));
    EXPECT_TRUE(stale->IsAllCancelled());
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifySelectionHistogramReady));

    XpSharedPtr<ZfTransaction> development = Controller()->RequestImage(d, DisplayRequest(7));
    ASSERT_NE(nullptr, development.get());
    XpSharedPtr<ZfTransaction> counting = d->GetImage(0)->GetHistogramTransaction();
    ASSERT_NE(nullptr, counting.get());
    ASSERT_NE(stale.get(), counting.get());
    const std::vector<XpHistogram> counted = WaitForTheCount(d, development, counting);
    EXPECT_EQ(0, counting->GetObject(0)->GetResult());
    ExpectTheSameCountAgain(d, selected, counting, counted);
}
