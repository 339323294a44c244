// The progress dialog's view model: the weighted percentage over steps and
// passes, what closes a step or a pass, what reaches the dialog (and only the
// dialog), which notifications are marked handled, the abort reported once,
// the batch rules, and a job without steps or weights.
//
// Notifications are given to OnNotification directly; what the view model
// posts to every observer (20028, 20033) is watched through the real
// notification manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfData.h"
#include "ZfDocumentBuilders.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfViewProgress.h"

namespace {

using zftest::FakePlug;
using Pattern = ZfViewProgress::ProgressPattern;

constexpr int kRead = zfCommandKindOpen;
constexpr int kWrite = zfCommandKindSave;
// End codes of the steps: of no other meaning to the view model.
constexpr int kReadEnd = zfNotifyRedrawImage;
constexpr int kWriteEnd = zfNotifyDocumentSaved;
constexpr int kNoCommandType = -1;

XpSharedPtr<ZfDocument> SmallDocument() {
    zftest::PaneDocument shape;
    shape.levels = {3};
    shape.width = 32;
    shape.height = 24;
    return zftest::BuildPaneDocument(shape);
}

XpSharedPtr<ZfNotification> Internal(const XpSharedPtr<ZfDocument>& document, int code) {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(document, code, XpSharedPtr<ZfObject>(), false, true));
}

XpSharedPtr<ZfNotification> Progress(const XpSharedPtr<ZfDocument>& document, int code, int percent) {
    auto* progress = new ZfNotificationProgress(document, code, XpSharedPtr<ZfObject>());
    progress->SetPercent(percent);
    return XpSharedPtr<ZfNotification>(progress);
}

// Keeps the command type carried by each abort request.
class AbortCatcher : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        if (notification->GetCode() != zfNotifyAbortRequested) return 0;
        auto payload = XpDynamicPtrCast<ZfData<zfNotificationCode>>(notification->GetData());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commandTypes.push_back(payload.get() != nullptr ? static_cast<int>(payload->GetData()) : 0);
        return 0;
    }
    std::vector<int> CommandTypes() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commandTypes;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_commandTypes;
};

class ZfViewProgressTest : public zftest::FrameworkTest {
protected:
    void TearDown() override {
        m_views.clear();
        zftest::FrameworkTest::TearDown();
    }

    // A view model attached to m_document, its dialog m_plug.
    // Both queues are drained first: the view model hears only what the
    // test posts from here on.
    ZfViewProgress* View(const std::vector<Pattern>& patterns, int loopCount = 1) {
        EXPECT_TRUE(zftest::Drain(m_recorder));
        EXPECT_TRUE(zftest::Drain(m_recorder, true));
        m_views.emplace_back(new ZfViewProgress);
        ZfViewProgress* view = m_views.back().get();
        view->SetDocument(m_document);
        view->SetProgressPattern(patterns.data(), static_cast<int>(patterns.size()));
        view->SetLoopCount(loopCount);
        m_plug.Attach(*view);
        return view;
    }

    XpSharedPtr<ZfDocument> m_document = SmallDocument();
    XpSharedPtr<ZfDocument> m_other = SmallDocument();
    FakePlug m_plug;
    // Disposed, never deleted directly: a dispatcher may still deliver.
    struct Disposer {
        void operator()(ZfViewProgress* view) const { view->Dispose(); }
    };
    std::vector<std::unique_ptr<ZfViewProgress, Disposer>> m_views;
};

const std::vector<Pattern> kReadWrite = {{kRead, kReadEnd, 1.0}, {kWrite, kWriteEnd, 3.0}};

TEST_F(ZfViewProgressTest, PercentIsWeightedOverStepsAndPasses) {
    ZfViewProgress* view = View(kReadWrite, 2);
    view->Start(false);
    view->OnNotification(Progress(m_document, kRead, 50));
    EXPECT_DOUBLE_EQ(6.25, view->GetPercent());

    XpSharedPtr<ZfNotification> readEnd = Internal(m_document, kReadEnd);
    view->OnNotification(readEnd);
    EXPECT_NE(0, readEnd->IsHandled());
    EXPECT_EQ(1, view->GetCurrentStep());
    EXPECT_DOUBLE_EQ(12.5, view->GetPercent());

    view->OnNotification(Progress(m_document, kWrite, 50));
    EXPECT_DOUBLE_EQ(31.25, view->GetPercent());

    view->OnNotification(Internal(m_document, kWriteEnd));
    EXPECT_EQ(0, view->GetCurrentStep());
    EXPECT_DOUBLE_EQ(50.0, view->GetPercent());

    // The dialog hears of each step, about the attached document.
    EXPECT_EQ((std::vector<int>{zfNotifyProgressStep, zfNotifyProgressPass}), m_plug.PostedCodes());
    for (const FakePlug::Post& post : m_plug.Posts()) EXPECT_EQ(m_document.get(), post.record.document);
    // They went to the dialog only, never to the notification manager.
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyProgressStep));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyProgressPass));
}

TEST_F(ZfViewProgressTest, NullPatternKeepsTheStepsAndOutOfRangeStepsHaveNoCommandType) {
    ZfViewProgress* view = View(kReadWrite);
    view->SetProgressPattern(nullptr, 5);
    EXPECT_EQ(kRead, view->GetPatternCommandType(0));
    EXPECT_EQ(kWrite, view->GetPatternCommandType(1));
    EXPECT_EQ(kNoCommandType, view->GetPatternCommandType(-1));
    EXPECT_EQ(kNoCommandType, view->GetPatternCommandType(2));
    // The weights are kept as well.
    view->Start(false);
    view->OnNotification(Progress(m_document, kRead, 100));
    EXPECT_DOUBLE_EQ(25.0, view->GetPercent());
}

TEST_F(ZfViewProgressTest, ProgressMovesThePercentOnlyForTheCurrentStepOfTheAttachedRunningJob) {
    struct Case {
        const char* what;
        bool other;
        int code;
        bool start;
        bool handled;
    } const cases[] = {
        {"another document", true, kRead, true, false},
        {"another step's code", false, kWrite, true, true},
        {"not started", false, kRead, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZfViewProgress* view = View(kReadWrite);
        if (c.start) view->Start(false);
        const int updates = m_plug.UpdateCount();
        XpSharedPtr<ZfNotification> n = Progress(c.other ? m_other : m_document, c.code, 80);
        view->OnNotification(n);
        EXPECT_DOUBLE_EQ(0.0, view->GetPercent());
        EXPECT_EQ(updates, m_plug.UpdateCount());
        EXPECT_EQ(c.handled, n->IsHandled() != 0);
    }
    // The moving case for contrast: an update for the dialog.
    ZfViewProgress* view = View(kReadWrite);
    view->Start(false);
    const int updates = m_plug.UpdateCount();
    view->OnNotification(Progress(m_document, kRead, 80));
    EXPECT_DOUBLE_EQ(20.0, view->GetPercent());
    EXPECT_EQ(updates + 1, m_plug.UpdateCount());
}

TEST_F(ZfViewProgressTest, EachEndOfTheOnlyStepEndsAPassAndTheLastFinishes) {
    ZfViewProgress* view = View({{kWrite, kWriteEnd, 1.0}}, 3);
    view->Start(false);
    const double expected[] = {100.0 / 3, 200.0 / 3, 100.0};
    for (double percent : expected) {
        view->OnNotification(Internal(m_document, kWriteEnd));
        EXPECT_DOUBLE_EQ(percent, view->GetPercent());
    }
    EXPECT_EQ((std::vector<int>{zfNotifyProgressPass, zfNotifyProgressPass, zfNotifyProgressFinished}),
              m_plug.PostedCodes());
    // The job has ended: progress no longer moves anything.
    view->OnNotification(Progress(m_document, kWrite, 10));
    EXPECT_DOUBLE_EQ(100.0, view->GetPercent());
}

TEST_F(ZfViewProgressTest, TheLastStepsEndCodeDuringAnEarlierStepEndsThePass) {
    ZfViewProgress* view = View(kReadWrite, 2);
    view->Start(false);
    view->OnNotification(Internal(m_document, kWriteEnd));
    EXPECT_EQ(0, view->GetCurrentStep());
    EXPECT_DOUBLE_EQ(50.0, view->GetPercent());
    EXPECT_EQ((std::vector<int>{zfNotifyProgressPass}), m_plug.PostedCodes());
}

TEST_F(ZfViewProgressTest, AbortIsPostedOnceWithTheWatchedCommandType) {
    AbortCatcher catcher;
    Notifications().AddObserver(&catcher);
    ZfViewProgress* view = View(kReadWrite);
    view->SetCommandType(zfCommandKindPrint);
    view->Start(false);
    view->Abort();
    view->Abort();
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(zfObserverRemoved, Notifications().RemoveObserver(&catcher));
    EXPECT_TRUE(view->IsAborted());
    const std::vector<zftest::Record> aborts = m_recorder.Of(zfKindInternal, zfNotifyAbortRequested);
    ASSERT_EQ(1u, aborts.size());
    EXPECT_EQ(m_document.get(), aborts[0].document);
    EXPECT_EQ((std::vector<int>{zfCommandKindPrint}), catcher.CommandTypes());
    // Abort ended the job.
    view->OnNotification(Progress(m_document, kRead, 50));
    EXPECT_DOUBLE_EQ(0.0, view->GetPercent());
    // Started again after the abort, progress is told to cancel.
    view->Start(false);
    XpSharedPtr<ZfNotification> late = Progress(m_document, kRead, 60);
    view->OnNotification(late);
    EXPECT_NE(0, late->IsCancelled());
}

TEST_F(ZfViewProgressTest, WatchedPromptsReachTheDialogAndStayUnhandled) {
    struct Case {
        int kind;
        int relayed;  // 0: nothing
        bool error;
    } const cases[] = {
        {zfKindError, zfNotifyProgressError, true},
        {zfKindWarning, zfNotifyProgressWarning, false},
        {zfKindInformation, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        m_plug.Clear();
        ZfViewProgress* view = View(kReadWrite);
        view->SetCommandType(zfCommandKindPrint);
        view->Start(false);
        XpSharedPtr<ZfNotification> prompt;
        if (c.kind == zfKindError)
            prompt = XpSharedPtr<ZfNotification>(new ZfNotificationError(m_document, zfCommandKindPrint, XpSharedPtr<ZfObject>()));
        else if (c.kind == zfKindWarning)
            prompt = XpSharedPtr<ZfNotification>(new ZfNotificationWarning(m_document, zfCommandKindPrint, XpSharedPtr<ZfObject>()));
        else
            prompt = XpSharedPtr<ZfNotification>(new ZfNotificationInformation(m_document, zfCommandKindPrint, XpSharedPtr<ZfObject>()));
        view->OnNotification(prompt);
        EXPECT_EQ(0, prompt->IsHandled());
        EXPECT_EQ(c.error, view->HasError());
        const std::vector<FakePlug::Post> posts = m_plug.Posts();
        ASSERT_EQ(c.relayed != 0 ? 1u : 0u, posts.size());
        if (c.relayed != 0) {
            EXPECT_EQ(c.relayed, posts[0].record.code);
            EXPECT_EQ(prompt.get(), posts[0].payload.get());
        }
        // The same prompt of an unwatched operation is not relayed.
        view->SetCommandType(kNoCommandType);
        view->OnNotification(prompt);
        EXPECT_EQ(posts.size(), m_plug.Posts().size());
    }
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyProgressError));
    EXPECT_EQ(0, m_recorder.Count(zfKindInternal, zfNotifyProgressWarning));
}

TEST_F(ZfViewProgressTest, WriteCancelledAndLogLinesReachTheDialogHandled) {
    ZfViewProgress* view = View(kReadWrite);
    view->Start(false);
    XpSharedPtr<ZfNotification> cancelled = Internal(m_document, zfNotifyWriteCancelled);
    XpSharedPtr<ZfNotification> logLine = Internal(m_other, zfNotifyLogLine);
    view->OnNotification(cancelled);
    view->OnNotification(logLine);
    EXPECT_NE(0, cancelled->IsHandled());
    EXPECT_NE(0, logLine->IsHandled());
    EXPECT_EQ((std::vector<int>{zfNotifyWriteCancelled, zfNotifyLogLine}), m_plug.PostedCodes());
    // A cancelled write of another document is not the job's.
    XpSharedPtr<ZfNotification> foreign = Internal(m_other, zfNotifyWriteCancelled);
    view->OnNotification(foreign);
    EXPECT_EQ(0, foreign->IsHandled());
}

TEST_F(ZfViewProgressTest, BatchModeFollowsEachFileAndEndsOnBatchComplete) {
    ZfViewProgress* view = View({{kWrite, kWriteEnd, 1.0}}, 4);
    view->SetDocument(XpSharedPtr<ZfDocument>());
    view->Start(true);
    ASSERT_TRUE(m_recorder.WaitFor(zfKindInternal, zfNotifyProgressStarted));
    EXPECT_EQ(nullptr, m_recorder.Of(zfKindInternal, zfNotifyProgressStarted)[0].document);

    // A file opened by the batch becomes the attached document.
    view->OnNotification(Internal(m_document, zfNotifyDocumentOpened));
    EXPECT_EQ(m_document.get(), view->GetDocument().get());
    view->OnNotification(Internal(m_document, kWriteEnd));
    // A failed file ends its pass whichever document it names.
    view->OnNotification(Internal(m_other, zfNotifyBatchItemFailed));
    EXPECT_DOUBLE_EQ(50.0, view->GetPercent());
    view->OnNotification(Internal(m_other, zfNotifyBatchComplete));
    EXPECT_EQ((std::vector<int>{zfNotifyDocumentOpened, zfNotifyProgressPass, zfNotifyProgressPass,
                                zfNotifyBatchComplete}),
              m_plug.PostedCodes());

    // Out of batch mode, neither opening nor failures concern the dialog.
    view->OnNotification(Internal(m_other, zfNotifyDocumentOpened));
    view->OnNotification(Internal(m_other, zfNotifyBatchItemFailed));
    EXPECT_EQ(m_document.get(), view->GetDocument().get());
    EXPECT_DOUBLE_EQ(50.0, view->GetPercent());
    EXPECT_EQ(4, m_plug.PostCount());
}

// A conversion's completion reaches the view model after the convert worker
// has let its transaction count as finished; by then the writer that waited
// on it may have saved the file and closed the pass. Ends that come in once
// the last pass has closed change nothing (the last file's late conversion
// end showed 130.3 %, a second save end 133.3 %).
TEST_F(ZfViewProgressTest, EndsArrivingAfterTheLastPassLeaveTheJobAtItsEnd) {
    const std::vector<Pattern> convertWrite = {{zfNotifyImageUpdated, zfNotifyConversionComplete, 10.0},
                                               {kWrite, kWriteEnd, 1.0}};
    struct Case {
        const char* what;
        std::vector<int> late;  // about the last file, after its save
    } const cases[] = {
        {"its conversion end", {zfNotifyConversionComplete}},
        {"its save end once more", {kWriteEnd}},
        {"both, after the batch's end", {zfNotifyBatchComplete, zfNotifyConversionComplete, kWriteEnd}},
    };
    const XpSharedPtr<ZfDocument> files[] = {m_document, m_other, SmallDocument()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_plug.Clear();
        ZfViewProgress* view = View(convertWrite, 3);
        view->SetDocument(XpSharedPtr<ZfDocument>());
        view->Start(true);
        std::vector<int> expected;
        for (const XpSharedPtr<ZfDocument>& file : files) {
            view->OnNotification(Internal(file, zfNotifyDocumentOpened));
            expected.push_back(zfNotifyDocumentOpened);
            if (file != files[2]) {
                view->OnNotification(Internal(file, zfNotifyConversionComplete));
                expected.push_back(zfNotifyProgressStep);
            }
            view->OnNotification(Internal(file, kWriteEnd));
            expected.push_back(file != files[2] ? zfNotifyProgressPass : zfNotifyProgressFinished);
        }
        EXPECT_DOUBLE_EQ(100.0, view->GetPercent());
        for (int code : c.late) {
            XpSharedPtr<ZfNotification> late = Internal(files[2], code);
            view->OnNotification(late);
            if (code == zfNotifyBatchComplete) expected.push_back(zfNotifyBatchComplete);
            EXPECT_DOUBLE_EQ(100.0, view->GetPercent()) << code;
        }
        EXPECT_EQ(0, view->GetCurrentStep());
        EXPECT_EQ(expected, m_plug.PostedCodes());
    }
}

TEST_F(ZfViewProgressTest, AJobWithoutStepsOrWeightsKeepsItsPercent) {
    struct Case {
        const char* what;
        std::vector<Pattern> patterns;
        std::vector<int> posted;  // after the two end codes of the write step
        double finalPercent;
    } const cases[] = {
        {"zero weights", {{kRead, kReadEnd, 0.0}, {kWrite, kWriteEnd, 0.0}},
         {zfNotifyProgressPass, zfNotifyProgressFinished}, 100.0},
        {"no steps", {}, {}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_plug.Clear();
        ZfViewProgress* view = View(c.patterns, 2);
        view->Start(false);
        XpSharedPtr<ZfNotification> n = Progress(m_document, kRead, 40);
        view->OnNotification(n);
        EXPECT_NE(0, n->IsHandled());
        EXPECT_DOUBLE_EQ(0.0, view->GetPercent());
        view->OnNotification(Internal(m_document, kWriteEnd));
        EXPECT_FALSE(std::isnan(view->GetPercent()));
        view->OnNotification(Internal(m_document, kWriteEnd));
        EXPECT_DOUBLE_EQ(c.finalPercent, view->GetPercent());
        EXPECT_EQ(c.posted, m_plug.PostedCodes());
    }
}

} // namespace
