/*
 * Checks how convert tasks are queued, run, cancelled and announced, from single tasks to chains,
 * tasks in bands and tasks that wait for others. The plain tests call the queue functions or
 * Execute on the test's own thread, while the fixture tests hand tasks to a manager's worker
 * threads. Those tests usually hold a worker inside a fake converter, arrange the queue or a
 * cancel meanwhile, then release it and wait for the transaction to complete. Notifications arrive
 * separately from the work, so a count that must be exact or zero is read after pending ones have
 * been delivered.
 */
#include "ZfConvertManager.h"

#include "XpDebug_Mac.h"
#include "ZfApplication.h"
#include "ZfConvertTestKit.h"
#include "ZfNotificationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace zftest;

namespace {

// It must differ from zfNotifyConvertTaskDone, because the recorder counts by code and the tests
// tell a finished task from a finished transaction that way.
constexpr int kDone = 20022;  // completion code of the test transactions

// Lists priorities from the front of the queue, where the next task is taken. Tasks of equal
// priority look the same here, so their order has to be checked by pointer.
std::vector<int> PrioritiesOf(const ZfConvertTaskQueue& queue) {
    std::vector<int> p;
    for (const XpSharedPtr<ZfConvertTask>& t : queue) p.push_back(t->GetPriority());
    return p;
}

// Tasks 0 to 5 get priorities 5, 5, 9, 1, 9, 5. The two 9s (2, 4) come first, then the 5s in
// arrival order (0, 1, 5), then the 1 (3). Nothing is executed, so one fake can serve them all.
TEST(ZfConvertTaskQueue, InsertsByPriorityEqualOnesInArrivalOrder) {
    Fake fake;
    ZfConvertTaskQueue queue;
    std::vector<XpSharedPtr<ZfConvertTask>> tasks;
    for (int p : {5, 5, 9, 1, 9, 5}) {
        tasks.push_back(NewTask(fake, p));
        ZfInsertConvertTaskByPriority(queue, tasks.back());
    }
    const std::vector<ZfConvertTask*> expected = {tasks[2].get(), tasks[4].get(), tasks[0].get(),
                                                  tasks[1].get(), tasks[5].get(), tasks[3].get()};
    ASSERT_EQ(queue.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(queue[i].get(), expected[i]) << i;

    // New priorities: the re-sort keeps equal ones in their previous order.
    tasks[3]->SetPriority(9);  // last of the queue: goes behind the other 9s
    // The queue now reads 9, 9, 1, 5, 5, 9 from the front. A stable sort gives tasks 2, 4, 3, 1,
    // 5, 0, which is why task 3 is expected at index 2 and tasks 1 and 5 behind it.
    tasks[0]->SetPriority(1);
    ZfSortConvertTaskQueue(queue);
    EXPECT_EQ(PrioritiesOf(queue), (std::vector<int>{9, 9, 9, 5, 5, 1}));
    EXPECT_EQ(queue[2].get(), tasks[3].get());
    EXPECT_EQ(queue[3].get(), tasks[1].get());
    EXPECT_EQ(queue[4].get(), tasks[5].get());

    ZfConvertTaskQueue empty;
    ZfSortConvertTaskQueue(empty);
    EXPECT_TRUE(empty.empty());
}

// The code returned by Execute and the validity of the tiles are separate results. With {0, kZoom,
// 0} the first two converters run and the third does not; Execute gives 0, yet even the first tile
// stays invalid. Tiles become valid only when the whole chain has run through.
TEST(ZfConvertTaskComposite, RunsInOrderAndValidatesOnlyAWholeSuccess) {
    const int kZoom = kZfConvertZoomFinished;
    struct Case {
        const char* name;
        std::vector<int> results;  // of the sub-tasks' converters
        int expected;
        std::vector<int> converts;  // expected Convert calls per sub-task
        bool valid;                 // the destination tiles end valid
    } const cases[] = {
        {"all succeed", {0, 0, 0}, 0, {1, 1, 1}, true},
        {"zoom status ends the chain as a success", {0, kZoom, 0}, 0, {1, 1, 0}, false},
        {"first failure stops the chain", {0x8000, 0, 0}, 0x8000, {1, 0, 0}, false},
        {"a later failure", {0, 0, 0x8402}, 0x8402, {1, 1, 1}, false},
        {"no sub-tasks", {}, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three tiles cover the same rectangle, one for each possible sub-task, so each step's
        // validity can be read on its own.
        TiledPixmap tiles(ZF_PIXMAP_CRCBY444_16, 8, 8, {{0, 0, 8, 8}, {0, 0, 8, 8}, {0, 0, 8, 8}});
        XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));
        std::vector<Fake> fakes;
        for (size_t i = 0; i < c.results.size(); ++i) fakes.emplace_back(c.results[i]);
        for (size_t i = 0; i < fakes.size(); ++i) composite->AddTask(NewTask(fakes[i], 0, tiles.Tile(i)));
        EXPECT_EQ(composite->IsEmpty(), c.results.empty());
        EXPECT_EQ(composite->Execute(), c.expected);
        for (size_t i = 0; i < fakes.size(); ++i) {
            EXPECT_EQ(fakes[i]->converts.load(), c.converts[i]) << i;
            EXPECT_EQ(tiles.Tile(i)->IsValid(), c.valid) << i;
            // Execute runs the converters but finishes neither the sub-tasks nor the composite. In
            // the manager tests a task does end up finished after a worker has run it.
            EXPECT_FALSE(composite->GetTask(static_cast<unsigned>(i))->IsFinished()) << i;
        }
        EXPECT_FALSE(composite->IsFinished());
    }
}

// The invalidation comes after the first tile's conversion but before the chain ends and
// validates. Marking each tile valid without noticing it would bring old pixels back; the second
// tile shows that one invalidated tile does not hold back the others.
TEST(ZfConvertTaskComposite, ATileInvalidatedDuringTheRunStaysInvalid) {
    TiledPixmap tiles(ZF_PIXMAP_CRCBY444_16, 8, 8, {{0, 0, 8, 8}, {0, 0, 8, 8}});
    Fake first, second;
    // New settings arrive while the chain runs: the controller invalidates
    // the first tile after its pixels were made with the old ones.
    second->onConvert = [&] { tiles.Tile(0)->Invalidate(); };
    ZfConvertTaskComposite composite{XpSharedPtr<ZfDocument>()};
    composite.AddTask(NewTask(first, 0, tiles.Tile(0)));
    composite.AddTask(NewTask(second, 0, tiles.Tile(1)));
    EXPECT_EQ(composite.Execute(), 0);
    EXPECT_FALSE(tiles.Tile(0)->IsValid());
    EXPECT_TRUE(tiles.Tile(1)->IsValid());
}

// A skipped task returns 0, just like a successful one, so the result alone does not tell whether
// anything was converted.
TEST(ZfConvertTask, ACancelledTaskDoesNotConvert) {
    Fake fake;
    XpSharedPtr<ZfConvertTask> task = NewTask(fake);
    EXPECT_EQ(task->Cancel(), 0);  // not running: the converter is not asked
    EXPECT_EQ(task->Execute(), 0);
    EXPECT_EQ(fake->converts.load(), 0);
    EXPECT_EQ(fake->cancels.load(), 0);
}

class ZfConvertManagerTest : public ConvertApplicationTest {
protected:
    // The workers post through the global application; the manager under
    // test is a second one beside the application's own.
    void TearDown() override {
        // The manager goes first: it was built on the application's transaction manager, and its
        // workers post through the application until they are joined.
        m_manager.reset();
        ConvertApplicationTest::TearDown();
    }
    // Passing 0 asks for one worker per processor. The returned reference is good until the next
    // call or the teardown; on a second call the new manager is built before the old one is
    // destroyed.
    ZfConvertManager& Manager(int workers) {
        m_manager.reset(new ZfConvertManager(m_app->GetTransactionManager(), workers));
        return *m_manager;
    }
    // Uses EXPECT because a function that returns a value cannot contain a fatal ASSERT. The
    // transaction is only filled here; the caller decides when and how its tasks are queued.
    XpSharedPtr<ZfTransaction> Transaction(const std::vector<XpSharedPtr<ZfConvertTask>>& tasks) {
        XpSharedPtr<ZfTransaction> t = m_app->GetTransactionManager()->CreateTransaction(XpSharedPtr<ZfDocument>());
        t->SetCompletionCode(kDone);
        for (const XpSharedPtr<ZfConvertTask>& task : tasks) EXPECT_EQ(t->AddObject(XpStaticPtrCast<ZfTransactionObject>(task)), 0);
        return t;
    }
    // Everything posted so far has been delivered.
    void Deliver() { m_fence.Pass(*m_app->GetNotificationManager(), false); }

    std::unique_ptr<ZfConvertManager> m_manager;
};

TEST_F(ZfConvertManagerTest, RunsTheHighestPriorityFirstAndEqualOnesInArrivalOrder) {
    ZfConvertManager& manager = Manager(1);
    RunLog log;
    // The second argument is the number a fake writes to the log when it runs, so the log gives
    // the order of execution: gate is 0, and a to d are 1 to 4.
    Fake gate(0, 0, &log), a(0, 1, &log), b(0, 2, &log), c(0, 3, &log), d(0, 4, &log);
    gate->blocking = true;
    // The five tasks are queued one at a time but belong to one transaction, so a single
    // completion marks the end of them all.
    XpSharedPtr<ZfTransaction> t =
        Transaction({NewTask(gate, 100), NewTask(a, 5), NewTask(b, 5), NewTask(c, 9), NewTask(d, 5)});
    // The gate is queued alone and must be inside its converter before the others arrive.
    // Otherwise the worker could take one of them before the queue has been put in order.
    ASSERT_EQ(manager.EnqueueTask(XpStaticPtrCast<ZfConvertTask>(t->GetObject(0))), 0);
    gate->entered.WaitFor(1);  // the only worker is busy: the rest queue up
    for (unsigned i = 1; i < 5; ++i) ASSERT_EQ(manager.EnqueueTask(XpStaticPtrCast<ZfConvertTask>(t->GetObject(i))), 0);
    // d is re-prioritised behind nobody: a re-sort keeps a, b, d in order.
    t->GetObject(4)->SetPriority(5);
    manager.ReorderQueue();
    // The running gate has left the queue, so just the four waiting tasks are counted.
    EXPECT_EQ(manager.GetQueueLength(), 4u);
    gate->Release();
    m_recorder.WaitForCount(kDone, 1);
    // c has priority 9 and runs right after the gate; a, b and d share 5 and keep their arrival
    // order, giving 0, 3, 1, 2, 4.
    EXPECT_EQ(log.Get(), (std::vector<int>{0, 3, 1, 2, 4}));
    EXPECT_EQ(manager.GetQueueLength(), 0u);
}

TEST_F(ZfConvertManagerTest, AnnouncesOnlyTasksThatConvertedSuccessfully) {
    ZfConvertManager& manager = Manager(1);
    struct Case {
        const char* name;
        int result;
        bool cancelFirst;
        int finishedWith;
        int announced;
        int converts;
    } const cases[] = {
        {"success", 0, false, 0, 1, 1},
        {"cancelled before a worker took it", 0, true, 0, 0, 0},
        {"zoom status", kZfConvertZoomFinished, false, kZfConvertZoomFinished, 0, 1},
        {"error", 0x8402, false, 0x8402, 0, 1},
    };
    std::vector<XpSharedPtr<ZfConvertTask>> kept;  // no payload address is reused
    int done = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fake fake(c.result), sentinel;
        XpSharedPtr<ZfConvertTask> task = NewTask(fake, 10);
        kept.push_back(task);
        if (c.cancelFirst) {
            EXPECT_EQ(task->Cancel(), 0);
        }
        // The sentinel's lower priority puts it behind the task on the single worker. It also
        // keeps one object uncancelled in each transaction, because a transaction whose objects
        // were all cancelled posts no completion to wait for.
        kept.push_back(NewTask(sentinel, 1));
        XpSharedPtr<ZfTransaction> t = Transaction({task, kept.back()});
        ASSERT_EQ(manager.EnqueueTransaction(t), 0);
        // The recorder is not cleared between cases, so the awaited count rises from 1 to 4.
        m_recorder.WaitForCount(kDone, ++done);  // one worker: task, then sentinel
        // Some cases expect no announcement. Without this a late one could still be on its way and
        // the check would pass too early.
        Deliver();
        EXPECT_TRUE(task->IsFinished());
        EXPECT_EQ(task->GetResult(), c.finishedWith);
        EXPECT_EQ(fake->converts.load(), c.converts);
        EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, task.get()), c.announced);
        EXPECT_EQ(sentinel->converts.load(), 1);
    }
}

// Two workers may finish the tasks in either order, but both announcements have to come before the
// completion. A worker that finished its last task before announcing it could let the completion
// overtake the announcement.
TEST_F(ZfConvertManagerTest, EachSuccessIsAnnouncedBeforeItsTransactionCompletes) {
    ZfConvertManager& manager = Manager(2);
    Fake a, b;
    XpSharedPtr<ZfTransaction> t = Transaction({NewTask(a), NewTask(b)});
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    m_recorder.WaitForCount(kDone, 1);
    EXPECT_EQ(m_recorder.Codes(), (std::vector<int>{zfNotifyConvertTaskDone, zfNotifyConvertTaskDone, kDone}));
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, t->GetObject(0).get()), 1);
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, t->GetObject(1).get()), 1);
}

// A plain task that returns the zoom status finishes with that status and is not announced. A
// composite turns it into 0 and is announced, so a receiver cannot take the announcement as proof
// that the tiles are valid.
TEST_F(ZfConvertManagerTest, AZoomChainCompletesAsASuccessWithoutValidTiles) {
    ZfConvertManager& manager = Manager(1);
    TiledPixmap tiles(ZF_PIXMAP_DISPLAY, 8, 8, {{0, 0, 8, 8}, {0, 0, 8, 8}});
    Fake zoom(kZfConvertZoomFinished), after;
    XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));
    composite->AddTask(NewTask(zoom, 0, tiles.Tile(0)));
    composite->AddTask(NewTask(after, 0, tiles.Tile(1)));
    XpSharedPtr<ZfTransaction> t = Transaction({XpStaticPtrCast<ZfConvertTask>(composite)});
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    m_recorder.WaitForCount(kDone, 1);
    EXPECT_EQ(composite->GetResult(), 0);
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, composite.get()), 1);
    EXPECT_EQ(after->converts.load(), 0);
    EXPECT_FALSE(tiles.Tile(0)->IsValid());
    EXPECT_FALSE(tiles.Tile(1)->IsValid());
}

// Each converter stays inside until the latch opens, so the counter can reach the processor count
// only if that many tasks run at the same time. With fewer workers the wait would not end.
TEST_F(ZfConvertManagerTest, RunsOneTaskPerProcessorAtOnce) {
    const int processors = XpGetProcessorCount();
    ZfConvertManager& manager = Manager(0);
    EXPECT_EQ(manager.GetWorkerCount(), static_cast<size_t>(processors));
    Counter entered;
    Latch release;
    std::vector<Fake> fakes(processors);
    std::vector<XpSharedPtr<ZfConvertTask>> tasks;
    for (Fake& f : fakes) {
        f->onConvert = [&] {
            entered.Add();
            release.Wait();
        };
        tasks.push_back(NewTask(f));
    }
    XpSharedPtr<ZfTransaction> t = Transaction(tasks);
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    entered.WaitFor(processors);  // every worker inside a converter at once
    release.Open();
    // The converters refer to the counter and the latch on this stack, while the manager lives
    // until the teardown. The test must not return before the tasks are done.
    m_recorder.WaitForCount(kDone, 1);
}

TEST_F(ZfConvertManagerTest, ACancelReachesTheRunningConverterOnceAndSkipsTheRest) {
    ZfConvertManager& manager = Manager(1);
    TiledPixmap tiles(ZF_PIXMAP_CRCBY444_16, 8, 8, {{0, 0, 8, 8}, {0, 0, 8, 8}});
    Fake running, later, sentinel;
    running->blocking = true;  // returns once cancelled
    XpSharedPtr<ZfConvertTaskComposite> composite(new ZfConvertTaskComposite(XpSharedPtr<ZfDocument>()));
    composite->AddTask(NewTask(running, 0, tiles.Tile(0)));
    composite->AddTask(NewTask(later, 0, tiles.Tile(1)));
    // The queue goes by the composite's own priority, not by that of its sub-tasks. 10 against the
    // sentinel's 1 makes the single worker take the composite first.
    composite->SetPriority(10);
    XpSharedPtr<ZfTransaction> t = Transaction({XpStaticPtrCast<ZfConvertTask>(composite), NewTask(sentinel, 1)});
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    running->entered.WaitFor(1);
    // The cancel arrives while the first sub-task is converting, and it is what lets the blocked
    // converter return. The second sub-task has not started, so it is neither converted nor asked
    // to cancel.
    EXPECT_EQ(composite->Cancel(), 0);
    m_recorder.WaitForCount(kDone, 1);
    Deliver();
    EXPECT_EQ(running->cancels.load(), 1);
    EXPECT_EQ(later->converts.load(), 0);
    EXPECT_EQ(later->cancels.load(), 0);
    EXPECT_TRUE(composite->IsFinished());
    // A cancelled composite also finishes with 0; what sets it apart from a success is the invalid
    // tiles and the missing announcement.
    EXPECT_EQ(composite->GetResult(), 0);
    EXPECT_FALSE(tiles.Tile(0)->IsValid());
    EXPECT_FALSE(tiles.Tile(1)->IsValid());
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, composite.get()), 0);
}

// A composite in bands: one whole-tile step (never run itself: it names the
// tile that is marked valid) and a band per fake, each band one task.
struct Banded {
    // Three fakes give one composite with three bands over a single 8 x 8 tile. The band tasks
    // carry no tile of their own, so validity can be checked only on the tile of the whole-tile
    // step.
    explicit Banded(std::vector<Fake>& bands) : tiles(ZF_PIXMAP_CRCBY444_16, 8, 8, {{0, 0, 8, 8}}) {
        composite = XpSharedPtr<ZfConvertTaskBanded>(new ZfConvertTaskBanded(XpSharedPtr<ZfDocument>()));
        composite->AddTask(NewTask(whole, 0, tiles.Tile(0)));
        for (Fake& f : bands) composite->AddBand({NewTask(f)});
    }
    XpSharedPtr<ZfConvertTask> Task() const { return XpStaticPtrCast<ZfConvertTask>(composite); }
    TiledPixmap tiles;
    Fake whole;
    XpSharedPtr<ZfConvertTaskBanded> composite;
};

TEST_F(ZfConvertManagerTest, ATaskInBandsIsTakenByAWorkerPerBandAndAnnouncedOnce) {
    ZfConvertManager& manager = Manager(3);
    Counter entered;
    Latch release;
    std::vector<Fake> bands(3);
    for (Fake& f : bands) {
        f->onConvert = [&] {
            entered.Add();
            release.Wait();
        };
    }
    Banded banded(bands);
    XpSharedPtr<ZfTransaction> t = Transaction({banded.Task()});
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    // One queued task occupies three workers. If the bands ran one after the other, the second
    // could not enter while the first is held, and this wait would not end.
    entered.WaitFor(3);  // the three bands of one tile run at once
    EXPECT_EQ(manager.GetQueueLength(), 0u);
    // The converters have been entered but have not returned, so the tile must not count as valid
    // yet.
    EXPECT_FALSE(banded.tiles.Tile(0)->IsValid());
    release.Open();
    m_recorder.WaitForCount(kDone, 1);
    Deliver();
    EXPECT_EQ(banded.composite->GetResult(), 0);
    for (Fake& f : bands) EXPECT_EQ(f->converts.load(), 1);
    EXPECT_EQ(banded.whole->converts.load(), 0);
    EXPECT_TRUE(banded.tiles.Tile(0)->IsValid());
    // The total is checked as well as the count for the composite, so an announcement made for a
    // single band would be noticed.
    EXPECT_EQ(m_recorder.Count(zfNotifyConvertTaskDone), 1);
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, banded.composite.get()), 1);
}

TEST_F(ZfConvertManagerTest, ACancelledTaskInBandsEndsOnlyAfterItsRunningBands) {
    // Two workers for three bands: both run a band, the third share waits.
    ZfConvertManager& manager = Manager(2);
    std::vector<Fake> bands(3);
    Counter ended;
    for (Fake& f : bands) {
        f->blocking = true;  // returns once cancelled
        f->onConvert = [&] { ended.Add(); };
    }
    Banded banded(bands);
    XpSharedPtr<ZfTransaction> t = Transaction({banded.Task()});
    ASSERT_EQ(manager.EnqueueTransaction(t), 0);
    // Bands are handed out in order, so with two workers the first two must be running before the
    // cancel. That leaves the third as the one that never starts.
    bands[0]->entered.WaitFor(1);
    bands[1]->entered.WaitFor(1);
    EXPECT_EQ(banded.composite->Cancel(), 0);
    // Waits on the transaction itself, because no completion will be posted here and waiting for
    // the recorder would never end.
    ASSERT_EQ(t->Wait(ZfTransaction::kWaitForever), 0);
    // Finished only once both running bands had returned.
    EXPECT_EQ(ended.Get(), 2);
    Deliver();
    EXPECT_EQ(m_recorder.Count(kDone), 0);  // every object cancelled: no completion is posted
    EXPECT_EQ(bands[0]->cancels.load(), 1);
    EXPECT_EQ(bands[1]->cancels.load(), 1);
    // The third band had no worker when the cancel came, and it must be skipped when a worker
    // becomes free.
    EXPECT_EQ(bands[2]->converts.load(), 0);
    EXPECT_EQ(banded.composite->GetResult(), 0);
    EXPECT_FALSE(banded.tiles.Tile(0)->IsValid());
    EXPECT_EQ(m_recorder.CountFor(zfNotifyConvertTaskDone, banded.composite.get()), 0);
    EXPECT_EQ(manager.GetQueueLength(), 0u);
}

// A task that waits for others goes back into the queue behind them while
// they are queued, and runs once they are finished; while one of them
// runs, a cancel ends the wait without converting.
TEST_F(ZfConvertManagerTest, ATaskAfterOthersRunsOnceTheyAreFinished) {
    RunLog log;
    // This fake is used by both blocks, so its convert count at the end covers both scenarios
    // together.
    Fake first(0, 1, &log), second(0, 2, &log), after(0, 3, &log);
    {
        ZfConvertManager& manager = Manager(1);
        Fake hold;
        hold->blocking = true;
        ASSERT_EQ(manager.EnqueueTask(NewTask(hold, 100)), 0);
        // The only worker is held while the three tasks are queued, so the dependent one is
        // certain to be taken while the tasks it waits for are still in the queue.
        hold->entered.WaitFor(1);
        const XpSharedPtr<ZfConvertTask> p1 = NewTask(first, 5), p2 = NewTask(second, 3);
        const XpSharedPtr<ZfConvertTask> counting(new ZfConvertTaskAfter(
            XpSharedPtr<ZfDocument>(), after.shared, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>(), {p1, p2}));
        // With priorities 10, 5 and 3 the dependent task is taken first, finds the other two
        // queued and goes back behind them. Waiting in place would block the only worker that
        // could run them.
        counting->SetPriority(10);  // taken first
        XpSharedPtr<ZfTransaction> t = Transaction({counting, p1, p2});
        ASSERT_EQ(manager.EnqueueTransaction(t), 0);
        hold->Release();
        ASSERT_EQ(t->Wait(ZfTransaction::kWaitForever), 0);
        EXPECT_EQ(log.Get(), (std::vector<int>{1, 2, 3}));
        // The task's own priority has dropped from 10 to below 3, so a later re-sort would not
        // bring it to the front again.
        EXPECT_LT(counting->GetPriority(), p2->GetPriority());
        EXPECT_EQ(counting->GetResult(), 0);
    }
    {
        // Two workers are needed now: one stays in the slow converter while the other is free to
        // take the dependent task.
        ZfConvertManager& manager = Manager(2);
        Fake slow;
        slow->blocking = true;
        const XpSharedPtr<ZfConvertTask> running = NewTask(slow, 5);
        const XpSharedPtr<ZfConvertTask> waiting(new ZfConvertTaskAfter(
            XpSharedPtr<ZfDocument>(), after.shared, XpSharedPtr<ZfTile>(), XpSharedPtr<ZfTile>(), {running}));
        // The running task is left out of the transaction, so cancelling the transaction reaches
        // the waiting task alone and leaves the slow converter blocked.
        XpSharedPtr<ZfTransaction> t = Transaction({waiting});
        ASSERT_EQ(manager.EnqueueTask(running), 0);
        slow->entered.WaitFor(1);
        ASSERT_EQ(manager.EnqueueTransaction(t), 0);
        EXPECT_EQ(t->CancelAll(), 0);
        ASSERT_EQ(t->Wait(ZfTransaction::kWaitForever), 0);
        // The wait has returned although the prerequisite is still running, so it was the cancel
        // that ended it.
        EXPECT_FALSE(running->IsFinished());
        // The slow converter has to return before its worker can be joined in the teardown.
        slow->Release();
    }
    // The one conversion comes from the first block; the cancelled task of the second added none.
    EXPECT_EQ(after->converts.load(), 1);
}

// Called directly, Execute runs the bands in turn on this thread, which makes the outcome exact.
// For {0, 0x8402, 0x8000} the second band fails, the third is not started, and the first failure's
// code is returned.
TEST(ZfConvertTaskBanded, AFailedBandStopsTheRestAndGivesItsCode) {
    struct Case {
        const char* name;
        std::vector<int> results;  // of the bands, run one after the other here
        int expected;
        std::vector<int> converts;
        bool valid;
    } const cases[] = {
        {"all succeed", {0, 0, 0}, 0, {1, 1, 1}, true},
        {"second fails", {0, 0x8402, 0x8000}, 0x8402, {1, 1, 0}, false},
        {"first fails", {0x8000, 0, 0}, 0x8000, {1, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Fake> bands;
        for (int r : c.results) bands.emplace_back(r);
        Banded banded(bands);
        EXPECT_EQ(banded.composite->Execute(), c.expected);
        for (size_t i = 0; i < bands.size(); ++i) EXPECT_EQ(bands[i]->converts.load(), c.converts[i]) << i;
        EXPECT_EQ(banded.tiles.Tile(0)->IsValid(), c.valid);
    }
    // Cancelled before it ran: no band runs, nothing is valid.
    std::vector<Fake> bands(2);
    Banded banded(bands);
    // Cancelling before the run gives 0 from Execute, as with a plain task, so the counts and the
    // tile show that nothing was done.
    EXPECT_EQ(banded.composite->Cancel(), 0);
    EXPECT_EQ(banded.composite->Execute(), 0);
    EXPECT_EQ(bands[0]->converts.load() + bands[1]->converts.load(), 0);
    EXPECT_FALSE(banded.tiles.Tile(0)->IsValid());
}

TEST_F(ZfConvertManagerTest, DestructionFinishesTheRunningTaskAndDropsTheQueue) {
    ZfConvertManager& manager = Manager(1);
    Fake gate;
    gate->blocking = true;
    std::vector<Fake> queued(3);
    XpSharedPtr<ZfConvertTask> first = NewTask(gate, 10);
    std::vector<XpSharedPtr<ZfConvertTask>> rest;
    for (Fake& f : queued) rest.push_back(NewTask(f, 1));
    ASSERT_EQ(manager.EnqueueTask(first), 0);
    gate->entered.WaitFor(1);
    for (const auto& task : rest) ASSERT_EQ(manager.EnqueueTask(task), 0);
    // Destroying the manager waits for the worker, which is stuck in the gate, so the release must
    // come from another thread. Releasing first would let the worker empty the queue before the
    // stop.
    std::thread opener([&] { gate->Release(); });
    m_manager.reset();  // joins the worker, whichever comes first
    // Joined before the locals it refers to go away; destroying a thread that is still joinable
    // would end the program.
    opener.join();
    // The running task is never dropped: whichever thread gets ahead, it ends finished and with
    // its own result.
    EXPECT_TRUE(first->IsFinished());
    EXPECT_EQ(first->GetResult(), 0);
    for (size_t i = 0; i < rest.size(); ++i) {
        // Run before the stop or dropped unrun; a dropped one is held by us
        // alone.
        if (rest[i]->IsFinished()) {
            EXPECT_EQ(queued[i]->converts.load(), 1);
        } else {
            // A use count of 1 means that the manager gave up its reference along with the queue.
            EXPECT_EQ(queued[i]->converts.load(), 0);
            EXPECT_EQ(rest[i].UseCount(), 1);
        }
    }
}

TEST_F(ZfConvertManagerTest, AStoppedManagerRefusesTasks) {
    ZfConvertManager& manager = Manager(2);
    manager.Stop();
    // A second stop must be harmless, and the teardown then destroys a manager that is already
    // stopped.
    manager.Stop();
    Fake fake;
    XpSharedPtr<ZfConvertTask> task = NewTask(fake);
    EXPECT_EQ(manager.EnqueueTask(task), kZfResultNoWorker);
    EXPECT_EQ(manager.GetQueueLength(), 0u);
    // The refused task is offered again inside a transaction, which must be refused with the same
    // code.
    XpSharedPtr<ZfTransaction> t = Transaction({task});
    EXPECT_EQ(manager.EnqueueTransaction(t), kZfResultNoWorker);
    // An empty transaction has nothing that needs a worker, so it is accepted even after the stop.
    XpSharedPtr<ZfTransaction> none = Transaction({});
    EXPECT_EQ(manager.EnqueueTransaction(none), 0);
}

TEST(ZfConvertManagerApplication, IsAGroupAndEndsItsWorkersFirst) {
    // The test owns the application through a plain pointer instead of using the fixture, because
    // it has to choose the moment of destruction itself.
    ZfApplication* app = new ZfApplication;
    ZfConvertManager* manager = app->GetConvertManager();
    EXPECT_EQ(app->GetPriorityThreadGroupManager()->GetGroupCount(), 1u);
    // Activating no group leaves the manager inactive, and activating its own key brings it back.
    // The task below needs the manager active so that a worker can take it.
    app->GetPriorityThreadGroupManager()->ActivateGroup(nullptr);
    EXPECT_FALSE(manager->IsActive());
    app->GetPriorityThreadGroupManager()->ActivateGroup(manager->GetGroupKey());
    EXPECT_TRUE(manager->IsActive());

    // A task still running when the application goes: it finishes and is
    // collected before the transaction manager is destroyed.
    Fake gate;
    gate->blocking = true;
    XpSharedPtr<ZfTransaction> t = app->GetTransactionManager()->CreateTransaction(XpSharedPtr<ZfDocument>());
    XpSharedPtr<ZfConvertTask> task = NewTask(gate);
    ASSERT_EQ(t->AddObject(XpStaticPtrCast<ZfTransactionObject>(task)), 0);
    ASSERT_EQ(manager->EnqueueTransaction(t), 0);
    gate->entered.WaitFor(1);
    // The delete waits for the running task, so the gate has to be opened from another thread or
    // neither could go on.
    std::thread opener([&] { gate->Release(); });
    delete app;
    opener.join();
    // After the delete the manager pointer is no longer valid. The task can still be asked because
    // the test holds its own reference to it.
    EXPECT_TRUE(task->IsFinished());
}

}  // namespace
