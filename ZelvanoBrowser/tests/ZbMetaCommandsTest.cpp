// The queue-control commands on a real scheduler: which file commands a data
// request makes and in what order they wait (the worker paused, the queue
// read back), a newer create-commands replacing one still waiting, cancel
// reaching hurried commands but not the one running, and hurry-up with
// nothing to hurry. Commands hold the worker at a gate the test opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFileFixtures.h"
#include "XpImageIoJpeg.h"
#include "XpTestSupport.h"
#include "ZbCommandScheduler.h"
#include "ZbCommandTestKit.h"
#include "ZbFileCommands.h"
#include "ZbMetaCommands.h"
#include "ZbTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZfFrameworkTestKit.h"

namespace {

using zbtest::CommandGate;
using zbtest::CommandLog;
using zbtest::MakeCommand;

// Checks how commands that act on the scheduler's queue change what waits there. Some tests pause
// the worker, call Execute directly and drain the queue to compare type, priority and file. Others
// let the worker run into a gate, schedule more commands behind it, open the gate and look at the
// queue or at the log of commands run and dropped. The log and the gates are declared before the
// scheduler in each test, so the scheduler is destroyed first, while commands it may still hold
// can refer to them.
typedef XpSharedPtr<std::vector<XpSharedPtr<ZbContents>>> ContentsList;

// A scheduler whose queue the test reads back.
class TestScheduler : public ZbCommandScheduler {
public:
    using ZbCommandScheduler::GetQueue;
};

// What waits in the queue, in the order the worker would take it.
struct Queued {
    int type;
    int priority;
    // Only the address is kept, to tell nodes apart. The test has to hold the shared pointers
    // itself for as long as it compares.
    const ZbContents* contents;
    bool operator==(const Queued& o) const {
        return type == o.type && priority == o.priority && contents == o.contents;
    }
};

// Googletest uses this to print entries of a failed comparison. The switch back to std::dec
// matters because std::hex would otherwise stick and the priority would be printed in hexadecimal.
std::ostream& operator<<(std::ostream& out, const Queued& q) {
    return out << std::hex << "{0x" << q.type << std::dec << ", " << q.priority << ", " << q.contents << "}";
}

// Empties the queue (the worker must be paused or held) and tells what was
// in it.
std::vector<Queued> Drain(TestScheduler& scheduler) {
    std::vector<Queued> queued;
    // An empty queue pops a null pointer, which ends the loop. The popped commands are released
    // without being executed.
    for (XpSharedPtr<ZbCommand> command = scheduler.GetQueue().Pop(); command.get() != nullptr;
         command = scheduler.GetQueue().Pop())
        queued.push_back(Queued{command->GetCommandType(), command->GetPriority(), command->GetContents().get()});
    return queued;
}

XpSharedPtr<ZbContents> File(const std::string& name) {
    return XpSharedPtr<ZbContents>(new ZbContentsItem(name.c_str(), XpSharedPtr<ZbContents>()));
}

// The vector is copied but the nodes are shared, so addresses found in the queue can be compared
// with the test's own pointers.
ContentsList List(const std::vector<XpSharedPtr<ZbContents>>& nodes) {
    return ContentsList(new std::vector<XpSharedPtr<ZbContents>>(nodes));
}

class ZbMetaCommandsTest : public zftest::FrameworkTest {
protected:
    void SetUp() override {
        zftest::FrameworkTest::SetUp();
        // The report view's columns are static and outlive a test, so they are saved here and put
        // back in TearDown. Googletest calls TearDown even after a fatal failure in the test body.
        m_savedIds = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
        ZbUIObjectLayout::SetColumnIds(zbViewModeReport, {0, 3, 36867, 7});
    }
    void TearDown() override {
        ZbUIObjectLayout::SetColumnIds(zbViewModeReport, m_savedIds);
        zftest::FrameworkTest::TearDown();
    }

    // A file node that has its thumbnail, its date taken and its large image.
    XpSharedPtr<ZbContents> CompleteFile() {
        // The node is not backed by a file of its own name. Its tags are read from a separate JPEG
        // built for this purpose, and one small pixmap serves as both thumbnail and large image.
        const XpSharedPtr<ZbContents> node = File("full.jpg");
        XpSharedPtr<XpPixmapBase> image(new XpPixmapRGBA8);
        EXPECT_EQ(0, image->Create(4, 3));
        node->SetThumbnail(image);
        node->SetLargeImage(image);
        const std::string path = m_dir.file("tags.jpg");
        EXPECT_TRUE(xptest::WriteFile(path, filefix::BuildJpeg(filefix::JpegPlan())));
        XpImageIoJpeg jpeg;
        node->SetTags(jpeg.ReadTags(XpString(path.c_str())));
        // Confirms that the date taken really arrived. Without it the node would not be complete,
        // and the expectations built on it would fail for a misleading reason.
        EXPECT_NE(nullptr, node->GetProperty(36867).get());
        return node;
    }

    xptest::TempDir m_dir;

private:
    std::vector<int> m_savedIds;
};

TEST_F(ZbMetaCommandsTest, RequestsBecomeCommandsOnlyForFilesThatLackTheData) {
    TestScheduler scheduler;
    // With the worker paused, the commands made below stay in the queue until Drain reads them.
    ASSERT_EQ(0, scheduler.PauseExecutor());
    const XpSharedPtr<ZbContents> folder(new ZbContentsComposite("dir/", XpSharedPtr<ZbContents>()));
    const XpSharedPtr<ZbContents> full = CompleteFile();
    const XpSharedPtr<ZbContents> bare = File("bare.jpg");
    // Each pair is a command type and the priority its commands are to get. The types 0x106, 0x101
    // and 0x109 carry priority 5, so if they did make commands, these would stand out by their
    // priority.
    const std::vector<ZbDataRequest> all = {{0x103, 4}, {0x104, 3}, {0x105, 2}, {0x106, 5},
                                            {0x107, 1}, {0x108, 1}, {0x101, 5}, {0x109, 5}};
    ZbCommnadCreateCommands command(List({folder, XpSharedPtr<ZbContents>(), full, bare}), all, &scheduler, nullptr);
    EXPECT_EQ(zbCommandCreateCommands, command.GetCommandType());
    EXPECT_EQ(5, command.GetPriority());
    EXPECT_EQ(nullptr, command.GetContents().get());
    // Runs on the test's own thread, so the queue is complete when the call returns.
    command.Execute();

    // The folder and the empty pointer get nothing; the complete file only
    // the two histogram commands; codes no request may use, nothing.
    const std::vector<Queued> expected = {
        {0x103, 4, bare.get()}, {0x104, 3, bare.get()}, {0x105, 2, bare.get()},
        {0x107, 1, full.get()}, {0x108, 1, full.get()}, {0x107, 1, bare.get()}, {0x108, 1, bare.get()},
    };
    // Higher priorities come first. At priority 1 both commands of the complete file precede both
    // of the bare one, so equal priorities follow the order of the node list and then that of the
    // requests.
    EXPECT_EQ(expected, Drain(scheduler));

    // Without a list nothing happens.
    ZbCommnadCreateCommands none(ContentsList(), all, &scheduler, nullptr);
    none.Execute();
    EXPECT_TRUE(Drain(scheduler).empty());
    scheduler.ResumeExecutor();
}

TEST_F(ZbMetaCommandsTest, RequestsForManyFilesQueueByPriorityThenNodeBehindEqualWorkQueuedBefore) {
    CommandLog log;
    TestScheduler scheduler;
    ASSERT_EQ(0, scheduler.PauseExecutor());
    std::vector<XpSharedPtr<ZbContents>> files;
    for (int i = 0; i < 20; ++i) files.push_back(File("f" + std::to_string(i) + ".jpg"));
    // Work of equal priority already waiting stays ahead.
    const XpSharedPtr<ZbContents> earlier = File("earlier.jpg");
    // One earlier command has the priority of the first request and one that of the last. Priority
    // 3 has none, so that group starts directly with the first file.
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, 0x103, 4, 1, earlier), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 2, 0x105, 2, 1, earlier), false));

    ZbCommnadCreateCommands command(List(files), {{0x103, 4}, {0x104, 3}, {0x105, 2}}, &scheduler, nullptr);
    command.Execute();

    std::vector<Queued> expected;
    expected.push_back({0x103, 4, earlier.get()});
    for (const auto& f : files) expected.push_back({0x103, 4, f.get()});
    for (const auto& f : files) expected.push_back({0x104, 3, f.get()});
    expected.push_back({0x105, 2, earlier.get()});
    for (const auto& f : files) expected.push_back({0x105, 2, f.get()});
    // The whole queue is compared, 62 entries in all: three commands for each of the 20 files plus
    // the two that were waiting.
    EXPECT_EQ(expected, Drain(scheduler));
    scheduler.ResumeExecutor();
}

TEST_F(ZbMetaCommandsTest, ANewerRequestReplacesOneStillWaiting) {
    CommandLog log;
    CommandGate first, second;
    TestScheduler scheduler;
    const XpSharedPtr<ZbContents> a = File("a.jpg"), b = File("b.jpg");
    // This command occupies the worker, so the two requests scheduled next have to wait together,
    // which is the state the replacement needs.
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, 0x105, 2, 1, XpSharedPtr<ZbContents>(),
                                                [&] { EXPECT_TRUE(first.Wait()); }),
                                    true));
    // Waits until the worker is inside the command. Otherwise a request could be served before the
    // other one was scheduled.
    ASSERT_TRUE(first.WaitEntered());
    ASSERT_EQ(0, scheduler.Schedule(XpSharedPtr<ZbCommand>(new ZbCommnadCreateCommands(
                                        List({a}), {{0x103, 4}}, &scheduler, nullptr)),
                                    true));
    ASSERT_EQ(0, scheduler.Schedule(XpSharedPtr<ZbCommand>(new ZbCommnadCreateCommands(
                                        List({b}), {{0x103, 4}}, &scheduler, nullptr)),
                                    true));
    // Holds the worker once the request has been served.
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 2, 0x102, 5, 1, XpSharedPtr<ZbContents>(),
                                                [&] { EXPECT_TRUE(second.Wait()); }),
                                    true));
    first.Open();
    // The second holding command has priority 5, like the request itself, and was scheduled after
    // it. The worker therefore reaches it once the request is served but before the new command of
    // priority 4.
    ASSERT_TRUE(second.WaitEntered());
    EXPECT_EQ((std::vector<Queued>{{0x103, 4, b.get()}}), Drain(scheduler));
    // Opened only after the queue has been read, since a free worker would take the command for b
    // itself.
    second.Open();
}

TEST_F(ZbMetaCommandsTest, CancelReachesHurriedCommandsButNotTheOneRunning) {
    CommandLog log;
    CommandGate gate;
    TestScheduler scheduler;
    const XpSharedPtr<ZbContents> n = File("n.jpg"), m = File("m.jpg");
    // Command 1 has the same type and node as the ones to be cancelled. It is already running when
    // the cancel arrives, so it must still finish.
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, 0x105, 2, 1, n, [&] { EXPECT_TRUE(gate.Wait()); }), true));
    ASSERT_TRUE(gate.WaitEntered());
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 2, 0x105, 2, 1, n), true));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 3, 0x105, 2, 1, n), true));
    // Commands 4 and 5 each miss one half of the cancel: 4 has the node but another type, and 5
    // has the type but another node. Both have to run.
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 4, 0x103, 4, 1, n), true));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 5, 0x105, 2, 1, m), true));
    // Hurry-up is scheduled ahead of the cancel, so commands 2 and 3 have already been hurried
    // when the cancel looks for them.
    ASSERT_EQ(0, scheduler.Schedule(
                     XpSharedPtr<ZbCommand>(new ZbCommnadHurryUpCommands(List({n}), &scheduler)), true));
    ASSERT_EQ(0, scheduler.Schedule(XpSharedPtr<ZbCommand>(new ZbCommnadCancelCommands(
                                        n, std::vector<int>{0x105}, &scheduler)),
                                    true));
    gate.Open();
    ASSERT_TRUE(log.WaitForExecuted(3));
    // Stopping the worker before reading the log means that no command can still be added to
    // either list while it is compared.
    ASSERT_EQ(0, scheduler.StopExecutor());
    EXPECT_EQ((std::vector<int>{1, 4, 5}), log.ExecutedIds());
    EXPECT_EQ((std::vector<int>{2, 3}), log.ReleasedUnexecuted());

    // Without a scheduler the queue-control commands do nothing.
    ZbCommnadCancelCommands(n, std::vector<int>{0}, nullptr).Execute();
    ZbCommnadHurryUpCommands(List({n}), nullptr).Execute();
}

TEST_F(ZbMetaCommandsTest, HurryingUpNothingChangesNothing) {
    CommandLog log;
    TestScheduler scheduler;
    ASSERT_EQ(0, scheduler.PauseExecutor());
    const XpSharedPtr<ZbContents> n = File("n.jpg");
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 1, 0x105, 2, 1, n), false));
    ASSERT_EQ(0, scheduler.Schedule(MakeCommand(&log, 2, 0x103, 4, 1, n), false));
    // An empty list and a null list are separate cases, and both have to leave the queue alone.
    ZbCommnadHurryUpCommands(List({}), &scheduler).Execute();
    ZbCommnadHurryUpCommands(ContentsList(), &scheduler).Execute();
    // Priority 2 stands ahead of priority 4 because that is the order in which the two were
    // scheduled. A hurry-up that sorted the queue again would swap them and be caught here.
    EXPECT_EQ((std::vector<Queued>{{0x105, 2, n.get()}, {0x103, 4, n.get()}}), Drain(scheduler));
    scheduler.ResumeExecutor();
}

}  // namespace
