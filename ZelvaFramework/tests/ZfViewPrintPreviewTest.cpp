// The print dialog's view model: the request it makes for each kind, what
// counts as a complete pixmap (level, colour space, tiles), when Prepare asks
// for nothing or asks again, which conversion notifications move it on or
// update the dialog, what Close leaves behind, and the whole sequence preview
// -> print -> idle with real conversions of a JPEG document.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XpTestSupport.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfConfiguration.h"
#include "ZfConvertManager.h"
#include "ZfConvertTestKit.h"
#include "ZfData.h"
#include "ZfDocumentBuilders.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewPrintPreview.h"

namespace {

using zftest::FakePlug;

constexpr bool kPrint = true;
constexpr bool kPreview = false;
const XpSize kOneTile(8, 6);

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
}

class ZfViewPrintPreviewTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        m_views.clear();
        for (XpSharedPtr<ZfDocument>& d : m_opened) {
            EXPECT_EQ(0, Controller()->CancelRequests(d));
            {
                ZfDocumentWriteGuard write(d);
                d->GetImage(0)->SetConvertTransaction(XpSharedPtr<ZfTransaction>());
            }
            (void)ZfGetDocumentManager()->RemoveDocument(d);
        }
        m_opened.clear();
        zftest::FrameworkTest::TearDown();
    }

    static ZfDocumentController* Controller() { return ZfGetDocumentController(); }

    // Both queues are drained first: the view model hears only what the
    // test posts from here on.
    ZfViewPrintPreview* View(const XpSharedPtr<ZfDocument>& document) {
        EXPECT_TRUE(zftest::Drain(m_recorder));
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        m_views.emplace_back(new ZfViewPrintPreview);
        ZfViewPrintPreview* view = m_views.back().get();
        view->SetDocument(document);
        m_plug.Attach(*view);
        return view;
    }

    // A built document whose image 0 holds, besides its working and display
    // pixmaps, the given print-kind pixmaps.
    struct Extra {
        int type, level, colorSpace;
        bool valid;
    };
    static XpSharedPtr<ZfDocument> Built(const std::vector<Extra>& extras) {
        zftest::PaneDocument shape;
        shape.levels = {3, 1};
        shape.width = 32;
        shape.height = 24;
        XpSharedPtr<ZfDocument> document = zftest::BuildPaneDocument(shape);
        for (const Extra& e : extras) {
            const int shift = 3 - e.level;
            XpSharedPtr<ZfPixmap> p = zftest::AddPixmap(document->GetImage(0), e.type, e.level, 32 >> shift,
                                                        24 >> shift, kOneTile, XpSharedPtr<ZfPixmap>());
            p->SetColorSpace(e.colorSpace);
            if (!e.valid) p->GetTileArray().InvalidateAll();
        }
        return document;
    }

    XpSharedPtr<ZfDocument> OpenJpeg(int width = 96, int height = 64, const std::string& name = "p.jpg") {
        zftest::JpegFixture jpeg;
        jpeg.width = width;
        jpeg.height = height;
        EXPECT_TRUE(zftest::WriteJpeg(m_dir.file(name), jpeg));
        int error = -1;
        XpSharedPtr<ZfDocument> d = Controller()->OpenDocument(m_dir.file(name).c_str(), &error);
        EXPECT_EQ(0, error);
        if (d.get() != nullptr) m_opened.push_back(d);
        return d;
    }

    // Waits until the recorder (behind the view) has seen `count` completed
    // conversions of the document, so the view has handled them too.
    [[nodiscard]] bool WaitForCompletions(const XpSharedPtr<ZfDocument>& d, size_t count) {
        return m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
            size_t n = 0;
            for (const zftest::Record& r : records)
                n += r.code == zfNotifyConversionComplete && r.document == d.get();
            return n >= count;
        });
    }

    xptest::TempDir m_dir;
    FakePlug m_plug;
    std::vector<XpSharedPtr<ZfDocument>> m_opened;
    struct Disposer {
        void operator()(ZfViewPrintPreview* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewPrintPreview, Disposer>> m_views;
};

TEST_F(ZfViewPrintPreviewTest, RequestsFollowTheKindAndTheMonitorProfile) {
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    const bool use = configuration->GetUseMonitorProfile();
    const XpString path = configuration->GetMonitorProfilePath();
    configuration->SetMonitorProfilePath("/profiles/monitor.icc");
    struct Case {
        bool monitor, print;
        int type, colorSpace, level;
        const char* profile;
    } const cases[] = {
        {false, kPreview, ZF_PIXMAP_PRINT_PREVIEW, 1, 1, ""},
        {true, kPreview, ZF_PIXMAP_PRINT_PREVIEW, 2, 1, "/profiles/monitor.icc"},
        {false, kPrint, ZF_PIXMAP_PRINT, 2, 3, ""},
        {true, kPrint, ZF_PIXMAP_PRINT, 2, 3, ""},
    };
    ZfViewPrintPreview* view = View(Built({{ZF_PIXMAP_PRINT, 3, 2, true}, {ZF_PIXMAP_PRINT_PREVIEW, 1, 1, true}}));
    // Both complete (print in 2, preview in 1): nothing is asked for, and
    // the print colour space is taken.
    configuration->SetUseMonitorProfile(false);
    EXPECT_FALSE(view->Prepare(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "monitor " << c.monitor << " print " << c.print);
        configuration->SetUseMonitorProfile(c.monitor);
        const zfImageRequest r = view->MakeRequest(c.print);
        EXPECT_EQ(c.type, r.m_pixmapType);
        EXPECT_EQ(0, r.m_imageIndex);
        EXPECT_EQ(c.colorSpace, r.m_colorSpace);
        EXPECT_EQ(c.level, r.m_level);
        EXPECT_EQ(1, r.m_singleLevel);
        EXPECT_TRUE(r.m_rect == XpRect(0, 0, 0, 0));
        EXPECT_EQ(3, r.m_effectFlags);
        EXPECT_EQ(0, r.m_warningBits);
        EXPECT_EQ(1, r.m_cancelFirst);
        EXPECT_STREQ(c.profile, r.m_profilePath.c_str());
    }
    configuration->SetUseMonitorProfile(use);
    configuration->SetMonitorProfilePath(path);
}

TEST_F(ZfViewPrintPreviewTest, OnlyACompletePixmapInItsColourSpaceIsGiven) {
    // The preview's colour space without the monitor profile is 1.
    ZfConfiguration* configuration = ZfGetApplication()->GetConfiguration();
    const bool use = configuration->GetUseMonitorProfile();
    configuration->SetUseMonitorProfile(false);
    constexpr int kPv = ZF_PIXMAP_PRINT_PREVIEW;
    struct Case {
        const char* what;
        std::vector<Extra> extras;
        int level;  // of the pixmap given; -1: none
    } const cases[] = {
        {"none", {}, -1},
        {"level 1 before 3", {{kPv, 1, 1, true}, {kPv, 3, 1, true}}, 1},
        {"level 1 incomplete", {{kPv, 1, 1, false}, {kPv, 3, 1, true}}, 3},
        {"other colour space", {{kPv, 1, 2, true}}, -1},
        {"level 0 is not looked at", {{kPv, 0, 1, true}}, -1},
        {"only the other kind", {{ZF_PIXMAP_PRINT, 1, 1, true}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpSharedPtr<ZfDocument> document = Built(c.extras);
        ZfViewPrintPreview* view = View(document);
        XpSharedPtr<ZfPixmap> p = view->GetPixmap(kPreview);
        if (c.level < 0) {
            EXPECT_EQ(nullptr, p.get());
        } else {
            ASSERT_NE(nullptr, p.get());
            EXPECT_EQ(c.level, p->GetResolution());
        }
        view->SetDocument(XpSharedPtr<ZfDocument>());
        EXPECT_EQ(nullptr, view->GetPixmap(kPreview).get());
    }
    configuration->SetUseMonitorProfile(use);
}

TEST_F(ZfViewPrintPreviewTest, ConversionNotificationsMoveOnOnlyWhileRendering) {
    // Both pixmaps complete: Prepare asks for nothing and is idle.
    XpSharedPtr<ZfDocument> document =
        Built({{ZF_PIXMAP_PRINT, 3, 1, true}, {ZF_PIXMAP_PRINT_PREVIEW, 1, 1, true}});
    ZfViewPrintPreview* view = View(document);
    EXPECT_FALSE(view->Prepare(1));
    EXPECT_EQ(0, view->GetRequestType());
    EXPECT_EQ(nullptr, document->GetImage(0)->GetConvertTransaction().get());

    // Idle: 20021 and 20022 change nothing and are left unhandled.
    for (int code : {zfNotifyConvertTaskDone, zfNotifyConversionComplete}) {
        XpSharedPtr<ZfNotification> n = Internal(document, code);
        view->OnNotification(n);
        EXPECT_EQ(0, n->IsHandled());
    }
    EXPECT_EQ(0, m_plug.UpdateCount());
    EXPECT_EQ(nullptr, document->GetImage(0)->GetConvertTransaction().get());
}

TEST_F(ZfViewPrintPreviewTest, CloseLeavesNoPrintOrPreviewPixmapAndAnnouncesTheChange) {
    XpSharedPtr<ZfDocument> document =
        Built({{ZF_PIXMAP_PRINT, 3, 1, true}, {ZF_PIXMAP_PRINT, 1, 2, true}, {ZF_PIXMAP_PRINT_PREVIEW, 1, 1, true}});
    ZfViewPrintPreview* view = View(document);
    view->Close();
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyImageChanged, document.get()));
    ZfImage* image = document->GetImage(0);
    for (int level = 0; level <= 3; ++level) {
        EXPECT_FALSE(image->HasPixmap(ZF_PIXMAP_PRINT, level)) << level;
        EXPECT_FALSE(image->HasPixmap(ZF_PIXMAP_PRINT_PREVIEW, level)) << level;
    }
    // The rest of the image stays.
    EXPECT_TRUE(image->HasPixmap(ZF_PIXMAP_DISPLAY, 3));
    // Without a document, Close does nothing.
    view->SetDocument(XpSharedPtr<ZfDocument>());
    view->Close();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, zfNotifyImageChanged));
}

TEST_F(ZfViewPrintPreviewTest, RendersThePreviewThenThePrintPixmapAndGoesIdle) {
    XpSharedPtr<ZfDocument> d = OpenJpeg();
    ASSERT_NE(nullptr, d.get());
    ZfViewPrintPreview* view = View(d);
    // Each request is looked at while every worker is held: its conversion
    // cannot complete and move the dialog on before the test sees it.
    zftest::Fake first;
    zftest::HoldWorkers(first);
    EXPECT_TRUE(view->Prepare(1));
    EXPECT_EQ(ZF_PIXMAP_PRINT_PREVIEW, view->GetRequestType());
    first->Release();
    ASSERT_TRUE(WaitForCompletions(d, 2));
    EXPECT_FALSE(view->IsPending());
    EXPECT_EQ(0, view->GetRequestType());
    XpSharedPtr<ZfPixmap> preview = view->GetPixmap(kPreview);
    XpSharedPtr<ZfPixmap> print = view->GetPixmap(kPrint);
    ASSERT_NE(nullptr, preview.get());
    ASSERT_NE(nullptr, print.get());
    EXPECT_EQ(1, preview->GetResolution());
    EXPECT_EQ(3, print->GetResolution());
    EXPECT_GE(m_plug.UpdateCount(), 2);

    // Another print colour space: the print pixmap of colour space 1 counts
    // as missing and is made again; the preview is kept. While the print
    // pixmap renders, finished tasks do not update the dialog; only its
    // completion does.
    const int updates = m_plug.UpdateCount();
    zftest::Fake second;
    zftest::HoldWorkers(second);
    EXPECT_TRUE(view->Prepare(2));
    EXPECT_EQ(ZF_PIXMAP_PRINT, view->GetRequestType());
    second->Release();
    ASSERT_TRUE(WaitForCompletions(d, 3));
    EXPECT_FALSE(view->IsPending());
    EXPECT_EQ(updates + 1, m_plug.UpdateCount());
    print = view->GetPixmap(kPrint);
    ASSERT_NE(nullptr, print.get());
    EXPECT_EQ(2, print->GetColorSpace());
    EXPECT_EQ(preview.get(), view->GetPixmap(kPreview).get());
    EXPECT_FALSE(view->Prepare(2));

    view->Close();
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyImageChanged, d.get()));
    EXPECT_EQ(nullptr, view->GetPixmap(kPrint).get());
    EXPECT_EQ(nullptr, view->GetPixmap(kPreview).get());
}

// The progress dialog's Abort posts 20028 with the operation it watches.
XpSharedPtr<ZfNotification> AbortOf(const XpSharedPtr<ZfDocument>& document, int operation) {
    XpSharedPtr<ZfObject> payload(new ZfData<zfNotificationCode>(static_cast<zfNotificationCode>(operation)));
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, zfNotifyAbortRequested, payload, false, true));
}

TEST_F(ZfViewPrintPreviewTest, AbortOfPrintingCancelsTheRenderingAndKeepsWhatIsComplete) {
    // Large enough that its rendering usually outlasts the few calls below;
    // where it ended before, only what holds either way is checked.
    XpSharedPtr<ZfDocument> d = OpenJpeg(2400, 1600, "large.jpg");
    ASSERT_NE(nullptr, d.get());
    XpSharedPtr<ZfDocument> other = OpenJpeg();
    ASSERT_NE(nullptr, other.get());
    ZfViewPrintPreview* view = View(d);
    ASSERT_TRUE(view->Prepare(1));
    auto rendered = [&] { return view->GetPixmap(kPreview).get() != nullptr && view->GetPixmap(kPrint).get() != nullptr; };
    // Aborts of another operation, or about another document, or without
    // the operation, leave the rendering alone: it goes on unless it is
    // over.
    for (const XpSharedPtr<ZfNotification>& n : {AbortOf(d, zfCommandKindSave), AbortOf(other, zfCommandKindPrint),
                                                 Internal(d, zfNotifyAbortRequested)}) {
        view->OnNotification(n);
        EXPECT_TRUE(view->GetRequestType() != 0 || rendered());
    }
    const int updates = m_plug.UpdateCount();
    view->OnNotification(AbortOf(d, zfCommandKindPrint));
    EXPECT_FALSE(view->IsPending());
    EXPECT_EQ(0, view->GetRequestType());
    EXPECT_GE(m_plug.UpdateCount(), updates + 1);
    {
        // Nothing runs on or waits to run.
        ZfDocumentReadGuard read(d);
        const XpSharedPtr<ZfTransaction> conversion = d->GetImage(0)->GetConvertTransaction();
        EXPECT_TRUE(conversion.get() == nullptr || conversion->IsFinished());
    }
    EXPECT_EQ(0u, ZfGetApplication()->GetConvertManager()->GetQueueLength());
    // The cancelled conversion's completion asks for nothing.
    view->OnNotification(Internal(d, zfNotifyConversionComplete));
    EXPECT_EQ(0, view->GetRequestType());
    // Prepare renders again whatever is missing.
    EXPECT_EQ(!rendered(), view->Prepare(1));
    view->Close();
}

TEST_F(ZfViewPrintPreviewTest, ACompletionArrivingAfterCloseAsksForNothing) {
    XpSharedPtr<ZfDocument> d = OpenJpeg();
    ASSERT_NE(nullptr, d.get());
    ZfViewPrintPreview* view = View(d);
    EXPECT_TRUE(view->Prepare(1));
    view->Close();
    EXPECT_FALSE(view->IsPending());
    // A completion that was already queued when the dialog closed.
    view->OnNotification(Internal(d, zfNotifyConversionComplete));
    EXPECT_EQ(0, view->GetRequestType());
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ZfDocumentReadGuard read(d);
    for (int level = 0; level <= 3; ++level) EXPECT_FALSE(d->GetImage(0)->HasPixmap(ZF_PIXMAP_PRINT_PREVIEW, level));
}

TEST_F(ZfViewPrintPreviewTest, ACompletionHandledWhileTheDialogClosesLeavesNothingBehind) {
    XpSharedPtr<ZfDocument> d = OpenJpeg();
    ASSERT_NE(nullptr, d.get());
    ZfViewPrintPreview* view = View(d);
    // A dispatcher thread handles a completion at the moment the dialog
    // closes on the main thread. Whichever comes first, once Close has
    // returned and the completion has been handled, nothing renders and no
    // print or preview pixmap is left.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        EXPECT_TRUE(view->Prepare(1));
        std::atomic<int> step(0);
        std::thread dispatcher([&] {
            step.store(1);
            while (step.load() != 2) std::this_thread::yield();
            view->OnNotification(Internal(d, zfNotifyConversionComplete));
        });
        while (step.load() != 1) std::this_thread::yield();
        step.store(2);
        view->Close();
        dispatcher.join();
        EXPECT_FALSE(view->IsPending());
        EXPECT_EQ(0, view->GetRequestType());
        ZfDocumentReadGuard read(d);
        ZfImage* image = d->GetImage(0);
        const XpSharedPtr<ZfTransaction> conversion = image->GetConvertTransaction();
        EXPECT_TRUE(conversion.get() == nullptr || conversion->IsFinished());
        for (int level = 0; level <= 3; ++level) {
            EXPECT_FALSE(image->HasPixmap(ZF_PIXMAP_PRINT_PREVIEW, level)) << level;
            EXPECT_FALSE(image->HasPixmap(ZF_PIXMAP_PRINT, level)) << level;
        }
    }
}

} // namespace
