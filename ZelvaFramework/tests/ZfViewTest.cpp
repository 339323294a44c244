// The view-model base and the window frame: which notifications reach the
// window (by document, kind, code and load state), when they are marked
// handled and what that does to the observers behind, and disposal: a
// disposed view model keeps receiving until the ordinary queue has delivered
// once more, its window hears nothing after Dispose returned, and it is
// deleted exactly once.
//
// The tables call OnNotification directly; order, handled flags on the way
// to later observers, prompts and deferred deletion go through the real
// notification manager.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "ZfApplication.h"
#include "ZfDocumentBuilders.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfView.h"
#include "ZfViewFrame.h"

namespace {

using zftest::FakePlug;

constexpr int kTook = 1;
constexpr int kRefused = 0;
// An ordinary code of no meaning to the frame.
constexpr int kOtherCode = zfNotifyHistoryChanged;

enum Subject { kNoDocument, kAttached, kOther };

XpSharedPtr<ZfDocument> LoadedDocument(bool loaded = true) {
    zftest::PaneDocument shape;
    shape.levels = {3};
    shape.width = 32;
    shape.height = 24;
    shape.loaded = loaded;
    return zftest::BuildPaneDocument(shape);
}

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code, bool deliverToAll = true) {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, deliverToAll));
}

// Counts its deliveries and its deletion in a record that outlives it.
struct Lifetime {
    std::atomic<int> deliveries{0};
    std::atomic<int> deletions{0};
};

class CountingView : public ZfView {
public:
    explicit CountingView(Lifetime* lifetime) : m_lifetime(lifetime) {}
    ~CountingView() override { ++m_lifetime->deletions; }
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        ++m_lifetime->deliveries;
        return ZfView::OnNotification(notification);
    }

private:
    Lifetime* m_lifetime;
};

class ZfViewTest : public zftest::FrameworkTest {
protected:
    XpSharedPtr<ZfDocument> m_document = LoadedDocument();
    XpSharedPtr<ZfDocument> m_other = LoadedDocument();

    XpSharedPtr<ZfDocument> DocumentFor(Subject subject) const {
        switch (subject) {
        case kAttached: return m_document;
        case kOther: return m_other;
        default: return XpSharedPtr<ZfDocument>();
        }
    }
};

TEST_F(ZfViewTest, BaseForwardsItsDocumentAndNoDocumentAndIsHandledOnlyWhenTaken) {
    struct Case {
        bool attach;
        Subject subject;
        int answer;
        bool posted;
        bool handled;
    } const cases[] = {
        {false, kNoDocument, kTook, true, true},     {false, kNoDocument, kRefused, true, false},
        {false, kAttached, kTook, false, false},     {true, kNoDocument, kTook, true, true},
        {true, kAttached, kTook, true, true},        {true, kAttached, kRefused, true, false},
        {true, kOther, kTook, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attach " << c.attach << " subject " << c.subject << " answer " << c.answer);
        std::unique_ptr<ZfView> view(new ZfView);
        FakePlug plug(c.answer);
        plug.ConnectTo(*view);
        if (c.attach) view->SetDocument(m_document);
        XpSharedPtr<ZfNotification> n = Internal(DocumentFor(c.subject), kOtherCode);
        view->OnNotification(n);
        EXPECT_EQ(c.posted ? 1 : 0, plug.PostCount());
        EXPECT_EQ(c.handled, n->IsHandled() != 0);
        view->Connect(nullptr, nullptr, nullptr);
    }
}

TEST_F(ZfViewTest, UnconnectedBaseLeavesItsNotificationsUnhandled) {
    std::unique_ptr<ZfView> view(new ZfView);
    XpSharedPtr<ZfNotification> n = Internal(XpSharedPtr<ZfDocument>(), kOtherCode);
    view->OnNotification(n);
    EXPECT_EQ(0, n->IsHandled());
}

TEST_F(ZfViewTest, AttachedDocumentIsKeptAliveUntilDetached) {
    std::unique_ptr<ZfView> view(new ZfView);
    EXPECT_EQ(nullptr, view->GetDocument().get());
    XpWeakPtr<ZfDocument> watch;
    {
        XpSharedPtr<ZfDocument> transient = LoadedDocument();
        watch = XpWeakPtr<ZfDocument>(transient);
        view->SetDocument(transient);
    }
    EXPECT_NE(nullptr, watch.Promote().get());
    EXPECT_EQ(watch.Promote().get(), view->GetDocument().get());
    view->SetDocument(XpSharedPtr<ZfDocument>());
    EXPECT_EQ(nullptr, view->GetDocument().get());
    EXPECT_EQ(nullptr, watch.Promote().get());
}

// Real delivery: the newest view is asked first; a refused post lets the
// notification go on to the observers behind, a taken one stops it there.
TEST_F(ZfViewTest, RefusedPostGoesOnToTheNextObserverAndTakenPostStops) {
    FakePlug older(kTook), newer(kRefused);
    std::unique_ptr<ZfView> first(new ZfView);
    std::unique_ptr<ZfView> second(new ZfView);
    older.Attach(*first);
    newer.Attach(*second);
    second->SetDocument(m_document);

    Notifications().Post(Internal(m_document, kOtherCode, false));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, newer.PostCount(kOtherCode));
    EXPECT_EQ(0, older.PostCount(kOtherCode)) << "the older view is not attached to the document";
    EXPECT_EQ(1, m_recorder.Count(zfKindInternal, kOtherCode)) << "refused: delivery goes on";

    m_recorder.Clear();
    Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode, false));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(2, newer.PostCount(kOtherCode));
    EXPECT_EQ(1, older.PostCount(kOtherCode));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, kOtherCode)) << "taken by the older view: delivery stops";

    first->Connect(nullptr, nullptr, nullptr);
    second->Connect(nullptr, nullptr, nullptr);
}

TEST_F(ZfViewTest, FrameForwardsItsLoadedDocumentsFrameCodesAndProgress) {
    enum Kind { kInternal, kProgress, kInformation, kWarning, kError };
    struct Case {
        Subject subject;
        bool loaded;
        Kind kind;
        int code;
        int answer;
        bool posted;
        bool handled;
    } const cases[] = {
        {kAttached, true, kInternal, zfNotifyDocumentOpened, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyRedrawImage, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyDevelopmentChanged, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyZoomChanged, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyTwoPaneChanged, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyPixelInfo, kTook, true, false},
        {kAttached, true, kInternal, zfNotifyImageUpdated, kTook, false, false},
        {kAttached, true, kInternal, zfNotifyVisibleRectChanged, kTook, false, false},
        {kAttached, true, kProgress, zfNotifyImageUpdated, kRefused, true, true},
        {kAttached, true, kProgress, zfCommandKindOpen, kTook, true, true},
        {kAttached, true, kInformation, zfCommandKindOpen, kTook, false, false},
        {kAttached, true, kWarning, zfNotifyDocumentOpened, kTook, false, false},
        {kAttached, true, kError, zfCommandKindOpen, kTook, false, false},
        {kAttached, false, kInternal, zfNotifyDocumentOpened, kTook, false, false},
        {kAttached, false, kProgress, zfCommandKindOpen, kTook, false, false},
        {kOther, true, kInternal, zfNotifyDocumentOpened, kTook, false, false},
        {kOther, true, kProgress, zfCommandKindOpen, kTook, false, false},
        {kNoDocument, true, kInternal, zfNotifyDocumentOpened, kTook, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "subject " << c.subject << " loaded " << c.loaded << " kind " << c.kind
                                        << " code " << c.code);
        std::unique_ptr<ZfViewFrame> frame(new ZfViewFrame);
        FakePlug plug(c.answer);
        plug.ConnectTo(*frame);
        frame->SetDocument(m_document);
        m_document->SetLoaded(c.loaded);
        const XpSharedPtr<ZfDocument> document = DocumentFor(c.subject);
        ZfNotification* raw = nullptr;
        switch (c.kind) {
        case kInternal: raw = new ZfNotificationInternal(document, c.code, XpSharedPtr<ZfObject>(), false, true); break;
        case kProgress: raw = new ZfNotificationProgress(document, c.code, XpSharedPtr<ZfObject>()); break;
        case kInformation: raw = new ZfNotificationInformation(document, c.code, XpSharedPtr<ZfObject>()); break;
        case kWarning: raw = new ZfNotificationWarning(document, c.code, XpSharedPtr<ZfObject>()); break;
        case kError: raw = new ZfNotificationError(document, c.code, XpSharedPtr<ZfObject>()); break;
        }
        XpSharedPtr<ZfNotification> n(raw);
        frame->OnNotification(n);
        EXPECT_EQ(c.posted ? 1 : 0, plug.PostCount());
        EXPECT_EQ(c.handled, n->IsHandled() != 0);
        frame->Connect(nullptr, nullptr, nullptr);
    }
    m_document->SetLoaded(true);
}

// Real delivery of a prompt about the frame's document: the frame stays out
// of it, and the prompt is still answered by what stands behind.
TEST_F(ZfViewTest, FrameLeavesPromptsToTheObserversBehind) {
    std::unique_ptr<ZfViewFrame> frame(new ZfViewFrame);
    FakePlug plug;
    plug.Attach(*frame);
    frame->SetDocument(m_document);
    auto* warning = new ZfNotificationWarning(m_document, zfCommandKindOpen, XpSharedPtr<ZfObject>());
    warning->SetMessage("Frame prompt");
    XpSharedPtr<ZfNotification> prompt(warning);
    Notifications().Post(prompt);
    EXPECT_EQ(0, prompt->WaitForAnswer(zftest::kWaitGuardSeconds));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_EQ(0, plug.PostCount());
    frame->Connect(nullptr, nullptr, nullptr);
}

// The dispatchers deliver to a view model only from its StartObserving on:
// one made, connected and left waiting while another thread floods the
// queues hears nothing, however many deliveries pass it by, and once it
// observes it hears everything posted afterwards.
TEST_F(ZfViewTest, NothingReachesAViewModelBeforeItObservesAndEverythingAfter) {
    constexpr int kFloodLimit = 200000;
    constexpr int kPassedBy = 200;
    constexpr int kMarks = 5;
    const int markCode = zfNotifyPixelInfo;
    // Stops and joins the flooding thread on every way out of the test.
    struct Flood {
        std::atomic<bool> stop{false};
        std::thread poster;
        void Stop() {
            stop = true;
            if (poster.joinable()) poster.join();
        }
        ~Flood() { Stop(); }
    } flood;
    // At most kAhead posted and not yet delivered: however slowly a loaded
    // machine delivers, the backlog the test drains at the end stays short.
    constexpr size_t kAhead = 500;
    flood.poster = std::thread([&] {
        for (int i = 0; i < kFloodLimit && !flood.stop.load(); ++i) {
            Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode));
            const size_t posted = static_cast<size_t>(i) + 1;
            if (posted % kAhead == 0 &&
                !m_recorder.WaitUntil([&](const std::vector<zftest::Record>& r) { return r.size() + kAhead >= posted; }))
                break;
        }
    });
    auto floodSeen = [&](size_t count) {
        return m_recorder.WaitUntil([&](const std::vector<zftest::Record>& records) {
            return records.size() >= count;
        });
    };
    ASSERT_TRUE(floodSeen(1));

    Lifetime lifetime;
    FakePlug plug;
    auto* view = new CountingView(&lifetime);
    plug.ConnectTo(*view);
    // The dispatcher goes on delivering past the waiting view model.
    const size_t seen = m_recorder.All().size();
    const bool passedBy = floodSeen(seen + kPassedBy);
    EXPECT_EQ(0, lifetime.deliveries.load());
    EXPECT_EQ(0, plug.PostCount());

    view->StartObserving();
    view->StartObserving();  // a second call changes nothing
    for (int i = 0; i < kMarks; ++i) Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), markCode));
    flood.Stop();
    EXPECT_TRUE(passedBy);
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(kMarks, plug.PostCount(markCode)) << "each once, although StartObserving was called twice";
    view->Dispose();
    // Deleted at the end of the round that delivers the first sentinel, so
    // before the second one is delivered.
    ASSERT_TRUE(zftest::Drain(m_recorder));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, lifetime.deletions.load());
}

TEST_F(ZfViewTest, DisposedViewHearsOneMoreOrdinaryDeliveryThenIsDeletedOnce) {
    Lifetime lifetime;
    FakePlug plug;
    auto* view = new CountingView(&lifetime);
    plug.Attach(*view);
    view->Dispose();
    plug.MarkDisconnected();
    EXPECT_EQ(0, lifetime.deletions.load()) << "nothing was delivered since";

    Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    // The dispatcher deletes after each round; the round that delivered the
    // set-up's drain sentinel may still be ending when Dispose runs, and then
    // deletes the view before the notification above reaches it.
    const int heard = lifetime.deliveries.load();
    EXPECT_LE(heard, 1) << "asked at most once more, then gone before the drain's sentinel";
    EXPECT_EQ(1, lifetime.deletions.load());
    EXPECT_EQ(0, plug.PostCount());
    EXPECT_EQ(0, plug.LateCallbacks());

    Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(heard, lifetime.deliveries.load()) << "nothing reaches a deleted view";
    EXPECT_EQ(1, lifetime.deletions.load());
}

// The waiting queue delivers to a disposed view without deleting it; the
// ordinary queue's next delivery does. The ordinary dispatcher is kept
// inside a frame's window callback meanwhile, so it cannot delete; the
// frame takes nothing of the waiting queue.
TEST_F(ZfViewTest, WaitingQueueNeverDeletesADisposedView) {
    FakePlug blockerPlug;
    std::unique_ptr<ZfViewFrame> blocker(new ZfViewFrame);
    blockerPlug.Attach(*blocker);
    blocker->SetDocument(m_document);
    blockerPlug.HoldCallbacks();
    Notifications().Post(Internal(m_document, zfNotifyDocumentOpened));
    ASSERT_TRUE(blockerPlug.WaitUntilInside());

    Lifetime lifetime;
    auto* view = new CountingView(&lifetime);
    view->StartObserving();
    view->Dispose();
    Notifications().Post(XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), kOtherCode, XpSharedPtr<ZfObject>(), true, true)));
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    EXPECT_EQ(2, lifetime.deliveries.load()) << "the notification and the drain's sentinel";
    EXPECT_EQ(0, lifetime.deletions.load());

    blockerPlug.ReleaseHeld();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, lifetime.deletions.load());
    blocker->Connect(nullptr, nullptr, nullptr);
}

// Dispose called while the window's callback runs on the dispatcher: it
// returns only after the callback did, and no callback starts afterwards.
TEST_F(ZfViewTest, DisposeWaitsForTheWindowCallbackInFlight) {
    Lifetime lifetime;
    FakePlug plug;
    auto* view = new CountingView(&lifetime);
    plug.Attach(*view);
    plug.HoldCallbacks();
    Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode));
    ASSERT_TRUE(plug.WaitUntilInside());

    std::mutex mutex;
    std::condition_variable changed;
    bool disposing = false;
    std::thread owner([&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            disposing = true;
        }
        changed.notify_all();
        view->Dispose();
        plug.MarkDisconnected();
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return disposing; });
    }
    plug.ReleaseHeld();
    owner.join();
    EXPECT_EQ(0, plug.LateCallbacks()) << "a callback was still running when Dispose returned";

    Notifications().Post(Internal(XpSharedPtr<ZfDocument>(), kOtherCode));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(1, plug.PostCount());
    EXPECT_EQ(0, plug.LateCallbacks());
    EXPECT_EQ(1, lifetime.deletions.load());
}

} // namespace
