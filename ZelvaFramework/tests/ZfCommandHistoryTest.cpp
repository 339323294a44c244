#include "ZfCommandHistory.h"
#include "ZfCommandTestKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using zftest::AsTest;
using zftest::MakeCommand;
using zftest::Wrap;

namespace {

// A history session as a script: p pushes a new command, u and r move one
// entry (undo, redo), s marks saved, c clears. `modified` holds IsModified
// after each step ('M' modified, '-' not).
struct SessionCase {
    const char* name;
    const char* script;
    const char* modified;
    int undoCount, redoCount;
};

TEST(ZfCommandHistory, SavedMarkFollowsTheUndoDepth) {
    const std::vector<SessionCase> cases = {
        {"a new history is not modified; undoing back to depth 0 is not either", "pu", "M-", 0, 1},
        {"undo then redo returns to the saved depth", "ppsur", "MM-M-", 2, 0},
        // The saved state (depth 3) was in the redo entries that the new
        // command dropped: no depth is the saved one any more.
        {"saved at 3, two undos, a new command", "pppsuupuurr", "MMM-MMMMMMM", 2, 0},
        // Saved at 1 lies below the depth of the new command and survives.
        {"saved at 1, depth 3, one undo, a new command", "psppupuu", "M-MMMMM-", 1, 2},
        {"a cleared history is modified until saved again", "pscs", "M-M-", 0, 0},
        {"a new command empties the redo stack", "pppuup", "MMMMMM", 2, 0},
        {"moves on empty stacks change nothing", "ur", "--", 0, 0},
    };
    for (const SessionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ZfCommandHistory history;
        std::string modified;
        for (const char* op = c.script; *op; ++op) {
            switch (*op) {
            case 'p': history.Push(MakeCommand(zfCommandKindExposure)); break;
            case 'u': history.MoveUndoToRedo(); break;
            case 'r': history.MoveRedoToUndo(); break;
            case 's': history.MarkSaved(); break;
            case 'c': history.Clear(); break;
            }
            modified += history.IsModified() ? 'M' : '-';
        }
        EXPECT_EQ(modified, c.modified);
        EXPECT_EQ(history.GetUndoCount(), c.undoCount);
        EXPECT_EQ(history.GetRedoCount(), c.redoCount);
        EXPECT_EQ(history.GetCount(), c.undoCount + c.redoCount);
        EXPECT_EQ(history.CanUndo(), c.undoCount > 0);
        EXPECT_EQ(history.CanRedo(), c.redoCount > 0);
    }
}

TEST(ZfCommandHistory, IndexedAccessCountsFromTheTopsAndTheTimeLineInExecutionOrder) {
    ZfCommandHistory history;
    EXPECT_EQ(history.GetTopUndoCommand().get(), nullptr);
    EXPECT_EQ(history.GetTopRedoCommand().get(), nullptr);
    EXPECT_EQ(history.GetCommand(0).get(), nullptr);

    std::vector<XpSharedPtr<ZfCommand>> a;
    for (int i = 0; i < 4; ++i) {
        a.push_back(MakeCommand(zfCommandKindContrast, i));
        history.Push(a.back());
    }
    history.MoveUndoToRedo();
    history.MoveUndoToRedo();  // undo: a0 a1, redo: a3 a2 (a2 on top)

    EXPECT_EQ(history.GetTopUndoCommand(), a[1]);
    EXPECT_EQ(history.GetTopRedoCommand(), a[2]);

    const std::vector<std::pair<int, ZfCommand*>> undo = {{-1, nullptr}, {0, a[1].get()}, {1, a[0].get()}, {2, nullptr}};
    for (const auto& [index, expected] : undo) EXPECT_EQ(history.GetUndoCommand(index).get(), expected) << index;
    const std::vector<std::pair<int, ZfCommand*>> redo = {{-1, nullptr}, {0, a[2].get()}, {1, a[3].get()}, {2, nullptr}};
    for (const auto& [index, expected] : redo) EXPECT_EQ(history.GetRedoCommand(index).get(), expected) << index;

    const std::vector<std::pair<int, ZfCommand*>> timeLine = {
        {-1, nullptr}, {0, a[0].get()}, {1, a[1].get()}, {2, a[2].get()}, {3, a[3].get()}, {4, nullptr}};
    for (const auto& [index, expected] : timeLine) EXPECT_EQ(history.GetCommand(index).get(), expected) << index;
}

TEST(ZfCommandHistory, ClearReleasesTheCommands) {
    ZfCommandHistory history;
    XpSharedPtr<ZfCommand> command = MakeCommand(zfCommandKindHue);
    history.Push(command);
    history.Push(MakeCommand(zfCommandKindHue));
    history.MoveUndoToRedo();
    EXPECT_EQ(command.UseCount(), 2);
    history.Clear();
    EXPECT_EQ(command.UseCount(), 1);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_TRUE(history.IsModified());
}

TEST(ZfCommandUnfinished, ForwardsToTheWrappedCommand) {
    XpSharedPtr<ZfCommand> inner = MakeCommand(zfCommandKindExposure);
    zftest::TestCommand& test = AsTest(inner);
    test.executeResult = 0x8123;
    test.undoResult = 0x8124;
    test.redoResult = 0;
    ZfCommandUnfinished wrapper(inner);

    EXPECT_EQ(wrapper.GetKind(), zfCommandKindUnfinished);
    EXPECT_EQ(wrapper.GetCommand(), inner);
    EXPECT_EQ(wrapper.Execute(), 0x8123);
    EXPECT_EQ(wrapper.Undo(), 0x8124);
    EXPECT_EQ(wrapper.Redo(), 0);
    EXPECT_EQ(test.executed, 1);
    EXPECT_EQ(test.undone, 1);
    EXPECT_EQ(test.redone, 1);

    ZfCommandUnfinished empty{XpSharedPtr<ZfCommand>()};
    EXPECT_EQ(empty.Execute(), kZfResultCommandRefused);
    EXPECT_EQ(empty.Undo(), kZfResultCommandRefused);
    EXPECT_EQ(empty.Redo(), kZfResultCommandRefused);
    EXPECT_EQ(empty.GetDocument().get(), nullptr);
}

TEST(ZfCommandUnfinished, MergesOnlyWrappersOfMergingCommands) {
    struct MergeCase {
        const char* name;
        XpSharedPtr<ZfCommand> later;
        int result;
    };
    const std::vector<MergeCase> cases = {
        {"a wrapper of the same kind", Wrap(MakeCommand(zfCommandKindContrast, 7)), 0},
        {"a wrapper of another kind", Wrap(MakeCommand(zfCommandKindSaturation, 7)), kZfResultCommandRefused},
        {"the same kind, not wrapped", MakeCommand(zfCommandKindContrast, 7), kZfResultCommandRefused},
        {"a wrapper of nothing", Wrap(XpSharedPtr<ZfCommand>()), kZfResultCommandRefused},
        {"an empty pointer", XpSharedPtr<ZfCommand>(), kZfResultCommandRefused},
        // Kind 10001 without being a wrapper: nothing to merge with.
        {"a plain command of kind 10001", MakeCommand(zfCommandKindUnfinished, 7), kZfResultCommandRefused},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        XpSharedPtr<ZfCommand> inner = MakeCommand(zfCommandKindContrast, 1);
        ZfCommandUnfinished wrapper(inner);
        EXPECT_EQ(wrapper.Merge(c.later), c.result);
        EXPECT_EQ(AsTest(inner).Value(), c.result == 0 ? 7 : 1);
    }
    ZfCommandUnfinished empty{XpSharedPtr<ZfCommand>()};
    EXPECT_EQ(empty.Merge(Wrap(MakeCommand(zfCommandKindContrast))), kZfResultCommandRefused);
}

TEST(ZfCommandHistory, FinishAndDropTouchOnlyAWrapperOnTop) {
    XpSharedPtr<ZfCommand> exposure = MakeCommand(zfCommandKindExposure);

    {
        SCOPED_TRACE("finishing replaces the wrapper by the wrapped command");
        ZfCommandHistory history;
        history.Push(Wrap(exposure));
        history.FinishUnfinished();
        EXPECT_EQ(history.GetTopUndoCommand(), exposure);
        EXPECT_EQ(history.GetUndoCount(), 1);
        history.FinishUnfinished();  // no wrapper on top any more
        EXPECT_EQ(history.GetTopUndoCommand(), exposure);
        // Dropping only takes wrappers: the finished entry stays.
        history.DropUnfinished(zfCommandKindExposure);
        EXPECT_EQ(history.GetUndoCount(), 1);
    }
    {
        SCOPED_TRACE("dropping a tone-curve edit leaves an exposure drag");
        ZfCommandHistory history;
        history.MarkSaved();
        history.Push(Wrap(exposure));
        history.DropUnfinished(zfCommandKindToneCurve);
        EXPECT_EQ(history.GetUndoCount(), 1);
        history.DropUnfinished(zfCommandKindExposure);
        EXPECT_EQ(history.GetUndoCount(), 0);
        EXPECT_FALSE(history.IsModified());
        EXPECT_EQ(AsTest(exposure).undone, 0);  // removed, not undone
    }
    {
        SCOPED_TRACE("a wrapper below the top is left alone; empty stacks are no fault");
        ZfCommandHistory history;
        history.FinishUnfinished();
        history.DropUnfinished(zfCommandKindExposure);
        XpSharedPtr<ZfCommand> wrapper = Wrap(exposure);
        history.Push(wrapper);
        history.Push(MakeCommand(zfCommandKindHue));
        history.FinishUnfinished();
        history.DropUnfinished(zfCommandKindExposure);
        EXPECT_EQ(history.GetUndoCommand(1), wrapper);
        EXPECT_EQ(history.GetUndoCount(), 2);
    }
}

// The views read the history on the dispatcher threads while the main thread
// records, undoes and redoes. Readers check what one call can promise: an
// entry handed out is a live command (a torn read of a stack would hand out a
// freed or half-copied pointer); the sanitizer builds see the rest.
TEST(ZfCommandHistoryStress, ReadersRaceTheRecordingThread) {
    ZfCommandHistory history;
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::atomic<long> seen{0};
    std::atomic<bool> sawOne{false};

    auto reader = [&](int which) {
        started.fetch_add(1);
        long local = 0;
        do {
            const int count = history.GetCount();
            EXPECT_GE(count, 0);
            for (int i = 0; i < 12; ++i) {
                XpSharedPtr<ZfCommand> c = which == 0 ? history.GetUndoCommand(i)
                                         : which == 1 ? history.GetRedoCommand(i)
                                                      : history.GetCommand(i);
                if (c.get()) {
                    EXPECT_EQ(c->GetKind(), zfCommandKindExposure);
                    ++local;
                    sawOne.store(true);
                }
            }
            XpSharedPtr<ZfCommand> top = history.GetTopUndoCommand();
            if (top.get()) {
                EXPECT_EQ(top->GetKind(), zfCommandKindExposure);
            }
            (void)history.IsModified();
            (void)history.CanRedo();
        } while (!done.load());
        seen.fetch_add(local);
    };

    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader, i);
    while (started.load() < 3) std::this_thread::yield();

    for (int round = 0; round < 20000; ++round) {
        switch (round % 7) {
        case 0: case 1: case 2: history.Push(MakeCommand(zfCommandKindExposure)); break;
        case 3: case 4: history.MoveUndoToRedo(); break;
        case 5: history.MoveRedoToUndo(); break;
        case 6: if (round % 70 == 6) history.Clear(); else history.MarkSaved(); break;
        }
    }
    // On a busy machine the readers may not have run during the writes: leave
    // one command in place until a reader has seen one, so the readers are
    // known to have read a filled history at least once.
    history.Push(MakeCommand(zfCommandKindExposure));
    while (!sawOne.load()) std::this_thread::yield();
    done.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_GT(seen.load(), 0);
}

} // namespace
