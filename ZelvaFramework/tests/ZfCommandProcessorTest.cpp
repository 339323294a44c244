// The command processor: what a step records, posts and resets, and how the
// positions of one drag become one history entry.
#include "ZfApplication.h"
#include "ZfCommandProcessor.h"
#include "ZfCommandTestKit.h"
#include "ZfDocument.h"
#include "ZfNotificationTestKit.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using zftest::AsTest;
using zftest::MakeCommand;
using zftest::Wrap;

namespace {

// Keeps every 20007 that reaches it.
class HistoryObserver : public IZfNotificationObserver {
public:
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() != zfNotifyHistoryChanged) return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.push_back(n);
        return 0;
    }
    std::vector<XpSharedPtr<ZfNotification>> Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<XpSharedPtr<ZfNotification>> taken;
        taken.swap(m_received);
        return taken;
    }

private:
    std::mutex m_mutex;
    std::vector<XpSharedPtr<ZfNotification>> m_received;
};

class ZfCommandProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZfCreateApplication();
        m_app = ZfGetApplication();
        m_app->GetNotificationManager()->AddObserver(&m_fence);
        m_app->GetNotificationManager()->AddObserver(&m_observer);
        m_document = XpSharedPtr<ZfDocument>(new ZfDocument(zfDocumentTypeRaw));
    }
    void TearDown() override {
        // History entries hold their document: clear them, as closing does.
        m_document->GetCommandHistory()->Clear();
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_observer));
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_fence));
        delete m_app;
    }
    // The 20007 notifications posted so far.
    std::vector<XpSharedPtr<ZfNotification>> Posted() {
        m_fence.Pass(*m_app->GetNotificationManager(), false);
        return m_observer.Take();
    }
    XpSharedPtr<ZfCommand> Command(int kind, int value = 0) { return MakeCommand(kind, value, m_document); }
    ZfCommandHistory* History() { return m_document->GetCommandHistory(); }
    ZfCommandProcessor* Processor() { return m_document->GetCommandProcessor(); }
    ZfViewSettings* View() { return m_document->GetViewSettings(); }

    ZfApplication* m_app = nullptr;
    zftest::FenceObserver m_fence;
    HistoryObserver m_observer;
    XpSharedPtr<ZfDocument> m_document;
};

// One step of each kind, succeeding or failing: a success moves the history,
// ends a pick and posts 20007 with the command to all observers; a failure
// returns the command's code and changes nothing.
TEST_F(ZfCommandProcessorTest, OnlyASuccessfulStepRecordsPostsAndEndsThePick) {
    enum Step { kExecute, kUndo, kRedo };
    struct Case {
        const char* name;
        Step step;
        int commandResult;
        int undoCount, redoCount;  // afterwards, from one applied and one undone entry
    };
    const std::vector<Case> cases = {
        {"execute", kExecute, 0, 2, 0},
        {"execute fails", kExecute, 0x8123, 1, 1},
        {"undo", kUndo, 0, 0, 2},
        {"undo fails", kUndo, 0x8124, 1, 1},
        {"redo", kRedo, 0, 2, 0},
        {"redo fails", kRedo, 0x8125, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        History()->Clear();
        XpSharedPtr<ZfCommand> applied = Command(zfCommandKindHue);
        XpSharedPtr<ZfCommand> undone = Command(zfCommandKindHue);
        History()->Push(applied);
        History()->Push(undone);
        History()->MoveUndoToRedo();
        View()->SetGrayPickMode(zfGrayPickPointArmed);

        XpSharedPtr<ZfCommand> command = c.step == kExecute ? Command(zfCommandKindExposure)
                                       : c.step == kUndo    ? applied
                                                            : undone;
        zftest::TestCommand& test = AsTest(command);
        test.executeResult = test.undoResult = test.redoResult = c.commandResult;
        const int result = c.step == kExecute ? Processor()->Execute(command)
                         : c.step == kUndo    ? Processor()->Undo(command)
                                              : Processor()->Redo(command);
        EXPECT_EQ(result, c.commandResult);
        EXPECT_EQ(test.executed + test.undone + test.redone, 1);
        EXPECT_EQ(History()->GetUndoCount(), c.undoCount);
        EXPECT_EQ(History()->GetRedoCount(), c.redoCount);

        const std::vector<XpSharedPtr<ZfNotification>> posted = Posted();
        if (c.commandResult == 0) {
            EXPECT_EQ(View()->GetGrayPickMode(), zfGrayPickNone);
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0]->GetType(), zfKindInternal);
            EXPECT_EQ(posted[0]->GetDocument(), m_document);
            EXPECT_EQ(posted[0]->GetData().get(), static_cast<ZfObject*>(command.get()));
            EXPECT_TRUE(posted[0]->IsDeliverToAll());
            EXPECT_FALSE(posted[0]->IsWaitable());
            if (c.step == kExecute) {
                EXPECT_EQ(History()->GetTopUndoCommand(), command);
            }
        } else {
            EXPECT_EQ(View()->GetGrayPickMode(), zfGrayPickPointArmed);
            EXPECT_TRUE(posted.empty());
        }
    }
}

TEST_F(ZfCommandProcessorTest, NothingToWorkOnIsRefusedWithoutRunningAnything) {
    XpSharedPtr<ZfCommand> noDocument = MakeCommand(zfCommandKindExposure);
    EXPECT_EQ(Processor()->Execute(XpSharedPtr<ZfCommand>()), kZfResultCommandRefused);
    EXPECT_EQ(Processor()->Undo(XpSharedPtr<ZfCommand>()), kZfResultCommandRefused);
    EXPECT_EQ(Processor()->Redo(XpSharedPtr<ZfCommand>()), kZfResultCommandRefused);
    EXPECT_EQ(Processor()->Execute(noDocument), kZfResultCommandRefused);
    EXPECT_EQ(AsTest(noDocument).executed, 0);

    // ZfExecuteCommand drops the result: a failing command leaves no trace.
    XpSharedPtr<ZfCommand> failing = Command(zfCommandKindExposure);
    AsTest(failing).executeResult = 0x8123;
    ZfExecuteCommand(failing);
    ZfExecuteCommand(noDocument);
    ZfExecuteCommand(XpSharedPtr<ZfCommand>());
    EXPECT_EQ(AsTest(failing).executed, 1);
    EXPECT_EQ(History()->GetCount(), 0);
    EXPECT_TRUE(Posted().empty());

    XpSharedPtr<ZfCommand> good = Command(zfCommandKindExposure);
    ZfExecuteCommand(good);
    EXPECT_EQ(History()->GetTopUndoCommand(), good);
    EXPECT_EQ(Posted().size(), 1u);
}

// Each row is one step through ZfExecuteCommand: a drag position (wrapped)
// or a direct command of a kind, or the release of the control. The history
// must end with one entry per drag and per direct command.
TEST_F(ZfCommandProcessorTest, OneDragIsOneEntry) {
    struct Step {
        char what;  // 'd' drag position, 'c' direct command, 'f' release (FinishUnfinished)
        int kind;
        int value;
        int undoCount;  // afterwards
    };
    const std::vector<Step> steps = {
        {'d', zfCommandKindContrast, 1, 1},
        {'d', zfCommandKindContrast, 2, 1},   // merged into the contrast drag
        {'d', zfCommandKindExposure, 3, 2},   // another slider: an entry of its own
        {'d', zfCommandKindExposure, 4, 2},
        {'f', 0, 0, 2},
        {'d', zfCommandKindExposure, 5, 3},   // released: the same slider starts anew
        {'c', zfCommandKindExposure, 6, 4},   // direct commands never merge
        {'d', zfCommandKindExposure, 7, 5},   // nor does a drag start into one
        {'d', zfCommandKindExposure, 8, 5},
    };
    std::vector<XpSharedPtr<ZfCommand>> made;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.value);
        if (s.what == 'f') {
            History()->FinishUnfinished();
        } else {
            XpSharedPtr<ZfCommand> command = Command(s.kind, s.value);
            made.push_back(command);
            ZfExecuteCommand(s.what == 'd' ? Wrap(command) : command);
            EXPECT_EQ(AsTest(command).executed, 1);
        }
        EXPECT_EQ(History()->GetUndoCount(), s.undoCount);
    }
    // Every position was posted, merged or not.
    EXPECT_EQ(Posted().size(), made.size());

    // The entries hold the first command of each drag with the drag's last
    // position; the finished drag is no wrapper any more.
    const std::vector<std::pair<int, int>> entries = {  // kind of the entry, value
        {zfCommandKindUnfinished, 8}, {zfCommandKindExposure, 6}, {zfCommandKindUnfinished, 5},
        {zfCommandKindExposure, 4}, {zfCommandKindUnfinished, 2}};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        XpSharedPtr<ZfCommand> entry = History()->GetUndoCommand(static_cast<int>(i));
        ASSERT_TRUE(entry.get());
        EXPECT_EQ(entry->GetKind(), entries[i].first);
        XpSharedPtr<ZfCommand> inner =
            entry->GetKind() == zfCommandKindUnfinished ? static_cast<ZfCommandUnfinished*>(entry.get())->GetCommand()
                                                        : entry;
        EXPECT_EQ(AsTest(inner).Value(), entries[i].second);
    }
    EXPECT_EQ(History()->GetUndoCommand(3), made[2]);  // the exposure drag, finished

    // Undoing the merged top entry reverts the first command of the drag.
    EXPECT_EQ(Processor()->Undo(History()->GetTopUndoCommand()), 0);
    EXPECT_EQ(AsTest(made[6]).undone, 1);
    EXPECT_EQ(AsTest(made[7]).undone, 0);
}

} // namespace
