// The command queue on one thread: ordered insertion at the front and plain
// appending, the serving order of the three lists, replacement of waiting
// queue-control commands, and hurry-up, cancel and purge. The order of a
// queue is read by popping it empty.
#include <gtest/gtest.h>

#include <vector>

#include "ZbCommandQueue.h"
#include "ZbCommandTestKit.h"

namespace {

using zbtest::CommandLog;
using zbtest::MakeCommand;
using zbtest::MakeControlCommand;

typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ContentsList;

XpSharedPtr<ZbContents> Node(const char* name) {
    return XpSharedPtr<ZbContents>(new ZbContentsItem(name, XpSharedPtr<ZbContents>()));
}

ContentsList ListOf(std::vector<XpSharedPtr<ZbContents>> nodes) {
    return ContentsList(new std::vector<XpSharedPtr<ZbContents>>(std::move(nodes)));
}

// Pops the queue empty; the ids in serving order.
std::vector<int> Drain(ZbCommandQueue& queue, CommandLog& log) {
    const size_t before = log.ReleasedUnexecuted().size();
    for (XpSharedPtr<ZbCommand> command = queue.Pop(); command.get(); command = queue.Pop()) command->Execute();
    EXPECT_EQ(before, log.ReleasedUnexecuted().size());
    return log.ExecutedIds();
}

// Appends file commands of the given priorities, ids 1, 2, ...
void Append(ZbCommandQueue& queue, CommandLog& log, const std::vector<int>& priorities,
            const XpSharedPtr<ZbContents>& node = XpSharedPtr<ZbContents>()) {
    int id = static_cast<int>(log.ReleasedCount() + log.ExecutedCount()) + 1;
    for (int priority : priorities) queue.Push(MakeCommand(&log, id++, zbCommandReadThumbnail, priority, 1, node), false);
}

TEST(ZbCommandQueueTest, FrontInsertionGoesBehindEveryCommandOfTheSameOrHigherPriority) {
    struct Case {
        int priority;
        std::vector<int> order;  // ids; the new command is 9
    };
    // Queued: 1 (5), 2 (3), 3 (3), 4 (2).
    const Case cases[] = {
        {3, {1, 2, 3, 9, 4}}, {6, {9, 1, 2, 3, 4}}, {5, {1, 9, 2, 3, 4}},
        {4, {1, 9, 2, 3, 4}}, {2, {1, 2, 3, 4, 9}}, {1, {1, 2, 3, 4, 9}},
    };
    for (const Case& c : cases) {
        CommandLog log;
        ZbCommandQueue queue;
        Append(queue, log, {5, 3, 3, 2});
        queue.Push(MakeCommand(&log, 9, zbCommandReadThumbnail, c.priority), true);
        EXPECT_EQ(c.order, Drain(queue, log)) << "priority " << c.priority;
    }
}

TEST(ZbCommandQueueTest, AnAppendedCommandKeepsItsPlaceUntilTheQueueIsSorted) {
    CommandLog unsortedLog, sortedLog;
    ZbCommandQueue unsorted, sorted;
    for (auto* q : {&unsorted, &sorted}) {
        CommandLog& log = q == &unsorted ? unsortedLog : sortedLog;
        Append(*q, log, {2, 2, 5, 3, 5});
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), Drain(unsorted, unsortedLog));
    sorted.Sort();
    // Stable: equal priorities keep their order.
    EXPECT_EQ((std::vector<int>{3, 5, 4, 1, 2}), Drain(sorted, sortedLog));
}

TEST(ZbCommandQueueTest, PopServesQueueControlThenHurriedThenNormalCommands) {
    CommandLog log;
    ZbCommandQueue queue;
    EXPECT_EQ(nullptr, queue.Pop().get());
    EXPECT_TRUE(queue.IsEmpty());

    XpSharedPtr<ZbContents> hurried = Node("h.jpg");
    queue.Push(MakeCommand(&log, 1, zbCommandReadThumbnail, 5), true);
    queue.Push(MakeCommand(&log, 2, zbCommandReadLargeImage, 2, 1, hurried), true);
    queue.HurryUp(ListOf({hurried}), 0);
    queue.Push(MakeControlCommand(&log, 3, zbCommandCancelCommands), false);
    EXPECT_FALSE(queue.IsEmpty());
    EXPECT_EQ(1, queue.GetCount());  // the normal list only
    EXPECT_EQ((std::vector<int>{3, 2, 1}), Drain(queue, log));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(ZbCommandQueueTest, ANewCreateOrHurryUpCommandReplacesTheWaitingOneOfItsType) {
    CommandLog log;
    ZbCommandQueue queue;
    queue.Push(MakeControlCommand(&log, 1, zbCommandCreateCommands), true);
    queue.Push(MakeControlCommand(&log, 2, zbCommandCancelCommands), true);
    queue.Push(MakeControlCommand(&log, 3, zbCommandHurryUpCommands), true);
    queue.Push(MakeCommand(&log, 4, zbCommandReadThumbnail, 3), true);
    queue.Push(MakeControlCommand(&log, 5, zbCommandCreateCommands), true);
    queue.Push(MakeControlCommand(&log, 6, zbCommandCancelCommands), true);
    queue.Push(MakeControlCommand(&log, 7, zbCommandHurryUpCommands), true);
    // The replaced ones are gone at once, never executed; cancel commands
    // are all kept.
    EXPECT_EQ((std::vector<int>{1, 3}), log.ReleasedUnexecuted());
    EXPECT_EQ((std::vector<int>{2, 5, 6, 7, 4}), Drain(queue, log));
}

TEST(ZbCommandQueueTest, HurryUpMovesTheListedNodesCommandsAheadGroupedByNode) {
    XpSharedPtr<ZbContents> a = Node("a.jpg"), b = Node("b.jpg"), c = Node("c.jpg");
    CommandLog log;
    ZbCommandQueue queue;
    // Normal list, in order: id (node, type, priority).
    queue.Push(MakeCommand(&log, 1, zbCommandReadThumbnail, 4, 1, a), false);
    queue.Push(MakeCommand(&log, 2, zbCommandReadThumbnail, 4, 1, b), false);
    queue.Push(MakeCommand(&log, 3, zbCommandReadThumbnail, 4, 1, c), false);
    queue.Push(MakeCommand(&log, 4, zbCommandReadTiffTag, 3, 1, a), false);
    queue.Push(MakeCommand(&log, 5, zbCommandReadTiffTag, 3, 1, b), false);
    queue.Push(MakeCommand(&log, 6, zbCommandReadLargeImage, 2, 1, b), false);
    queue.Push(MakeCommand(&log, 7, zbCommandReadLargeImage, 2, 1, a), false);
    queue.Push(MakeControlCommand(&log, 8, zbCommandHurryUpCommands), false);

    // Only a's large image: the type filter.
    queue.HurryUp(ListOf({a}), zbCommandReadLargeImage);
    // Then every command of b and a, b first: grouped by node in list
    // order; at equal priority the new ones go ahead of 7, hurried before.
    queue.HurryUp(ListOf({b, a, b}), 0);
    queue.HurryUp(ContentsList(), 0);  // no list: nothing moves
    EXPECT_EQ((std::vector<int>{8, 2, 1, 5, 4, 6, 7, 3}), Drain(queue, log));
}

TEST(ZbCommandQueueTest, CancelRemovesANodesCommandsFromBothListsButNeverQueueControl) {
    XpSharedPtr<ZbContents> a = Node("a.jpg"), b = Node("b.jpg");
    struct Case {
        int type;
        std::vector<int> left;
    };
    const Case cases[] = {
        {0, {9, 4}},                        // every type, cancelable or not, hurried or not
        {zbCommandReadLargeImage, {9, 1, 3, 4}},
        {zbCommandReadFullImage, {9, 1, 2, 3, 4}},  // a type it has none of
    };
    for (const Case& c : cases) {
        CommandLog log;
        ZbCommandQueue queue;
        queue.Push(MakeCommand(&log, 1, zbCommandReadThumbnail, 4, 1, a), false);
        queue.Push(MakeCommand(&log, 2, zbCommandReadLargeImage, 2, 1, a), false);
        queue.Push(MakeCommand(&log, 3, zbCommandSaveDiskCache, 1, 0, a), false);
        queue.Push(MakeCommand(&log, 4, zbCommandReadThumbnail, 1, 1, b), false);
        queue.Push(MakeControlCommand(&log, 9, zbCommandCancelCommands), false);
        queue.HurryUp(ListOf({a}), zbCommandReadThumbnail);
        queue.Cancel(a, c.type);
        EXPECT_EQ(c.left, Drain(queue, log)) << "type " << c.type;
    }
}

TEST(ZbCommandQueueTest, PurgeKeepsWhatMayNotBeDroppedAndSaysWhetherAnyIsLeft) {
    XpSharedPtr<ZbContents> a = Node("a.jpg");
    {
        CommandLog log;
        ZbCommandQueue queue;
        queue.Push(MakeCommand(&log, 1, zbCommandReadThumbnail, 4, 1, a), false);
        queue.Push(MakeCommand(&log, 2, zbCommandSaveDiskCache, 1, 0, a), true);
        queue.Push(MakeCommand(&log, 3, zbCommandReadLargeImage, 2, 1, a), false);
        queue.Push(MakeControlCommand(&log, 4, zbCommandCreateCommands), false);
        queue.HurryUp(ListOf({a}), zbCommandReadLargeImage);
        EXPECT_TRUE(queue.Purge());
        EXPECT_EQ((std::vector<int>{3, 1}), log.ReleasedUnexecuted());  // hurried first
        EXPECT_EQ((std::vector<int>{4, 2}), Drain(queue, log));
    }
    {
        CommandLog log;
        ZbCommandQueue queue;
        queue.Push(MakeCommand(&log, 1, zbCommandReadThumbnail, 4, 1, a), false);
        queue.Push(MakeControlCommand(&log, 2, zbCommandHurryUpCommands), false);
        EXPECT_FALSE(queue.Purge());
        EXPECT_FALSE(queue.IsEmpty());  // the queue-control command stays
        EXPECT_EQ((std::vector<int>{2}), Drain(queue, log));
    }
}

TEST(ZbCommandQueueTest, CommandsStillQueuedAreReleasedUnexecutedWithTheQueue) {
    CommandLog log;
    {
        ZbCommandQueue queue;
        Append(queue, log, {3, 1});
        queue.Push(MakeControlCommand(&log, 3, zbCommandCancelCommands), false);
    }
    EXPECT_EQ(3u, log.ReleasedUnexecuted().size());
}

} // namespace
