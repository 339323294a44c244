// Transactions: waiting passes, progress, completion and the manager's list.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <map>
#include <mutex>
#include <thread>

#include "XpStress.h"
#include "ZfApplication.h"
#include "ZfNotificationTestKit.h"
#include "ZfTransaction.h"
#include "ZfWaitHelper.h"

using zftest::Counter;
using zftest::FenceObserver;

namespace {

// An empty document pointer, for transactions that belong to no document.
const XpSharedPtr<ZfDocument> kNoDocument;

XpSharedPtr<ZfTransactionObject> NewObject() { return XpSharedPtr<ZfTransactionObject>(new ZfTransactionObject); }

// Counts waiting passes in place of the event pump; at a chosen pass it may
// finish an object.
struct PassCounter {
    // The pump hook is a plain function without arguments, so whatever it needs has to be static.
    // SetUp resets all four values, otherwise one test's passes would count towards the next.
    static std::atomic<int> passes;
    static std::atomic<int> finishAt;
    static ZfTransactionObject* toFinish;
    static Counter* reached;
    static int Pump() {
        // n starts at 1 because the increment comes first, so finishAt 0 never matches and means
        // that no pass finishes anything.
        int n = ++passes;
        if (reached) reached->Add();
        // toFinish is a bare pointer: whoever sets it has to keep the object alive while passes
        // can still reach the chosen number.
        if (n == finishAt.load() && toFinish) toFinish->SetResult(0);
        return 0;
    }
};
std::atomic<int> PassCounter::passes{0};
std::atomic<int> PassCounter::finishAt{0};
ZfTransactionObject* PassCounter::toFinish = nullptr;
Counter* PassCounter::reached = nullptr;

class ZfTransactionWait : public ::testing::Test {
protected:
    // The counters are cleared before the hook goes in. The former pump is kept, so that TearDown
    // can put it back and later tests do not run on this counter.
    void SetUp() override {
        PassCounter::passes = 0;
        PassCounter::finishAt = 0;
        PassCounter::toFinish = nullptr;
        PassCounter::reached = nullptr;
        m_previous = ZfSetEventPumpForTesting(&PassCounter::Pump);
    }
    void TearDown() override { ZfSetEventPumpForTesting(m_previous); }

    ZfTransactionManager m_manager;
    ZfEventPumpFunc m_previous = nullptr;
};

// Each row gives the return value of Wait and the exact number of pump passes. The rows show ten
// passes to the millisecond and one more before giving up: 0 ms ends after 1 pass, 1 ms after 10 +
// 1 = 11. An empty transaction returns 0 without any pass.
TEST_F(ZfTransactionWait, PassesCountedAgainstTheLimit) {
    struct Case {
        const char* name;
        int objects;
        // -1 waits without a limit.
        int milliseconds;
        int finishAtPass;  // 0: never
        // 0 when every object finished, 0x8201 when the limit ran out first.
        int result;
        int passes;
    } const cases[] = {
        {"empty", 0, 0, 0, 0, 0},
        {"0 ms", 1, 0, 0, 0x8201, 1},
        {"1 ms", 1, 1, 0, 0x8201, 11},
        {"finished at pass 3", 1, 1, 3, 0, 3},
        // 4294968 ms is 4294968000 us: cut to 32 bits it would be 704 us.
        {"long limit", 1, 4294968, 50, 0, 50},
        {"no limit", 2, -1, 3000, 0, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassCounter::passes = 0;
        XpSharedPtr<ZfTransaction> t = m_manager.CreateTransaction(kNoDocument);
        XpSharedPtr<ZfTransactionObject> last;
        for (int i = 0; i < c.objects; ++i) {
            last = NewObject();
            ASSERT_EQ(0, t->AddObject(last));
        }
        // With two objects the first is finished beforehand, so the wait hangs on the last one
        // alone and must not stop at the finished one.
        if (c.objects == 2) t->GetObject(0)->SetResult(0);
        PassCounter::finishAt = c.finishAtPass;
        // In the empty case last is null, which Pump checks for.
        PassCounter::toFinish = last.get();
        // For the long limit, 704 us would run out at about pass 8, well before pass 50 finishes
        // the object, so a cut limit shows up as 0x8201 here.
        EXPECT_EQ(c.result, t->Wait(c.milliseconds));
        EXPECT_EQ(c.passes, PassCounter::passes.load());
        // last goes out of scope with this round, so the bare pointer must not stay behind.
        PassCounter::toFinish = nullptr;
    }
}

TEST_F(ZfTransactionWait, EndlessWaitEndsWhenAnotherThreadFinishesTheLastObject) {
    Counter passes;
    // The pump adds to this local counter on every pass, which lets the worker know that Wait is
    // really running before it finishes anything.
    PassCounter::reached = &passes;
    XpSharedPtr<ZfTransaction> t = m_manager.CreateTransaction(kNoDocument);
    XpSharedPtr<ZfTransactionObject> first = NewObject(), second = NewObject();
    ASSERT_EQ(0, t->AddObject(first));
    ASSERT_EQ(0, t->AddObject(second));
    first->SetResult(0);
    // About 200 ms of passes, then the worker finishes.
    std::thread worker([&] {
        // Blocks until the pump has made 2000 passes. Finishing the object earlier could let Wait
        // return without having waited at all.
        passes.WaitFor(2000);
        second->SetResult(0x8110);
    });
    // The second object ends with 0x8110, yet Wait returns 0: its result tells whether everything
    // finished, not how the objects fared.
    EXPECT_EQ(0, t->Wait(-1));
    worker.join();
    // A lower bound only, as further passes may run between the worker's release and its
    // SetResult.
    EXPECT_GE(PassCounter::passes.load(), 2000);
    EXPECT_EQ(0x8110, second->GetResult());
}

TEST(ZfTransaction, ObjectsCancelRunAndReportProgress) {
    ZfTransactionManager manager;
    XpSharedPtr<ZfTransaction> first = manager.CreateTransaction(kNoDocument);
    XpSharedPtr<ZfTransaction> second = manager.CreateTransaction(kNoDocument);
    // This manager is local and new, so exact ids can be expected, unlike with the application's
    // manager in the tests below.
    EXPECT_EQ(1, first->GetId());
    EXPECT_EQ(2, second->GetId());
    EXPECT_TRUE(manager.FindTransaction(2) == second.get());
    EXPECT_TRUE(manager.FindTransaction(3) == nullptr);

    // Without objects every question about "all of them" is answered yes: 100 percent, finished
    // and cancelled at once. CollectFinished has to tell such a transaction from one whose work is
    // done.
    EXPECT_EQ(100, first->GetProgressPercent());
    EXPECT_TRUE(first->IsFinished());
    EXPECT_TRUE(first->IsAllCancelled());
    XpSharedPtr<ZfTransactionObject> a = NewObject(), b = NewObject(), c = NewObject();
    for (auto& o : {a, b, c}) ASSERT_EQ(0, first->AddObject(o));
    EXPECT_EQ(3u, first->GetObjectCount());
    // The index runs from 0, so 3 is one past the last of three objects and gives null.
    EXPECT_TRUE(first->GetObject(3) == nullptr);
    EXPECT_EQ(0, first->GetProgressPercent());
    a->SetResult(0);
    // Whole percent, rounded down: 1 of 3 is 33, and 2 of 3 below is 66.
    EXPECT_EQ(33, first->GetProgressPercent());
    // A cancelled object counts as finished for the progress although it never got a result.
    b->Cancel();
    EXPECT_EQ(66, first->GetProgressPercent());
    EXPECT_FALSE(first->IsFinished());
    EXPECT_EQ(0, first->CancelAll());
    EXPECT_EQ(100, first->GetProgressPercent());
    EXPECT_TRUE(first->IsAllCancelled());  // a too: finished first, then cancelled
    EXPECT_EQ(0, first->RunAll());

    // CancelAll stops at the first refusal.
    struct Stubborn : ZfTransactionObject {
        int Cancel() override { return 0x8000; }
        int Run() override { return 0x8111; }
    };
    XpSharedPtr<ZfTransactionObject> stubborn(new Stubborn), after = NewObject();
    ASSERT_EQ(0, second->AddObject(stubborn));
    ASSERT_EQ(0, second->AddObject(after));
    // The object's own error code comes back from RunAll unchanged.
    EXPECT_EQ(0x8111, second->RunAll());
    EXPECT_EQ(0x8000, second->CancelAll());
    // after was added behind the stubborn object, so CancelAll never got to it.
    EXPECT_FALSE(after->IsCancelled());

    EXPECT_EQ(0, manager.RemoveTransaction(first));
    EXPECT_EQ(0, manager.RemoveTransaction(first));  // not in the list any more
    EXPECT_TRUE(manager.FindTransaction(1) == nullptr);
    // One reference is left, the test's own. A higher count would mean that the manager still
    // holds the transaction after taking it off its list.
    EXPECT_EQ(1, first.UseCount());  // the manager let go
    EXPECT_EQ(0, manager.RemoveTransaction(second.get()));
    EXPECT_TRUE(manager.FindTransaction(2) == nullptr);
}

// Counts completion notifications by code, behind a fence.
struct CompletionCounter : IZfNotificationObserver {
    // Notifications may arrive on another thread than the one that asks for the counts.
    std::mutex mutex;
    std::map<int, int> byCode;
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        // The fence sends notifications of its own, with codes from kFenceCodeBase upwards. They
        // are left out, so a completion code used in these tests has to stay below that base.
        if (n->GetType() != zfKindInternal || n->GetCode() >= zftest::kFenceCodeBase) return 0;
        std::lock_guard<std::mutex> lock(mutex);
        ++byCode[n->GetCode()];
        return 0;
    }
    int Count(int code) {
        std::lock_guard<std::mutex> lock(mutex);
        // Looks before it reads, as operator[] alone would add an entry for every code asked
        // about.
        return byCode.count(code) ? byCode[code] : 0;
    }
};

class ZfTransactionCompletion : public ::testing::Test {
protected:
    // The newest observer is asked first, so the counter, added after the fence, has counted a
    // notification before the fence sees it.
    void SetUp() override {
        ZfCreateApplication();
        m_app = ZfGetApplication();
        m_app->GetNotificationManager()->AddObserver(&m_fence);
        m_app->GetNotificationManager()->AddObserver(&m_counter);
    }
    void TearDown() override {
        // Both observers are members of the fixture and registered by address, so they are taken
        // out while the application's notification manager still exists.
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_counter));
        EXPECT_EQ(zfObserverRemoved, m_app->GetNotificationManager()->RemoveObserver(&m_fence));
        delete m_app;
    }
    // Returns once the fence has passed through the queue behind the completions posted so far.
    // Counts read without it could be too low, and an expected 0 would prove nothing.
    void Deliver() { m_fence.Pass(*m_app->GetNotificationManager(), false); }

    ZfApplication* m_app = nullptr;
    FenceObserver m_fence;
    CompletionCounter m_counter;
};

// Two calls of CheckCompletion and one CollectFinished all meet the same finished transaction, and
// still at most one notification may go out. The codes differ from row to row because m_counter
// keeps adding over the whole loop.
TEST_F(ZfTransactionCompletion, PostedOnceAndNeverForCancelledWork) {
    ZfTransactionManager* manager = m_app->GetTransactionManager();
    struct Case {
        const char* name;
        int code;
        int cancelled;  // of three objects
        int posts;
    } const cases[] = {
        {"finished", 20022, 0, 1},
        {"partly cancelled", 20017, 2, 1},
        {"all cancelled", 20001, 3, 0},
        {"no completion code", -1, 0, 0},
    };
    int id = -1;  // ids follow each other (where they start depends on the tests run before)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpSharedPtr<ZfDocument> document(new ZfDocument(zfDocumentTypeJpeg));
        XpSharedPtr<ZfTransaction> t = manager->CreateTransaction(document);
        if (id >= 0) {
            EXPECT_EQ(id + 1, t->GetId());
        }
        id = t->GetId();
        t->SetCompletionCode(c.code);
        XpSharedPtr<ZfTransactionObject> objects[3] = {NewObject(), NewObject(), NewObject()};
        for (auto& o : objects) ASSERT_EQ(0, t->AddObject(o));
        EXPECT_FALSE(t->CheckCompletion());
        for (int i = 0; i < 3; ++i) {
            // Cancelled objects get a result too, as real work would. With 2 of 3 cancelled, the
            // one object left is enough for the completion to be posted.
            if (i < c.cancelled) objects[i]->Cancel();
            objects[i]->SetResult(0);
        }
        EXPECT_TRUE(t->CheckCompletion());
        // The second call returns true again: the value says that the transaction is finished, not
        // that this call posted something.
        EXPECT_TRUE(t->CheckCompletion());
        manager->CollectFinished();
        EXPECT_TRUE(manager->FindTransaction(t->GetId()) == nullptr);
        Deliver();
        if (c.code != -1) {
            EXPECT_EQ(c.posts, m_counter.Count(c.code));
        }
    }
    // -1 stands for no code at all and must not turn up as the code of a notification.
    EXPECT_EQ(0, m_counter.Count(-1));
}

TEST_F(ZfTransactionCompletion, CollectFinishedKeepsUnfinishedTransactions) {
    ZfTransactionManager* manager = m_app->GetTransactionManager();
    XpSharedPtr<ZfTransaction> done = manager->CreateTransaction(kNoDocument);
    XpSharedPtr<ZfTransaction> running = manager->CreateTransaction(kNoDocument);
    XpSharedPtr<ZfTransactionObject> work = NewObject();
    ASSERT_EQ(0, running->AddObject(work));
    XpSharedPtr<ZfTransaction> filling = manager->CreateTransaction(kNoDocument);
    // This transaction has a completion code but no objects yet. IsFinished alone would already
    // call it finished.
    filling->SetCompletionCode(20022);
    ASSERT_EQ(0, done->AddObject(NewObject()));
    done->GetObject(0)->SetResult(0);
    manager->CollectFinished();
    EXPECT_TRUE(manager->FindTransaction(done->GetId()) == nullptr);
    EXPECT_TRUE(manager->FindTransaction(running->GetId()) == running.get());
    // Still being filled: left alone, and its completion comes later.
    EXPECT_TRUE(manager->FindTransaction(filling->GetId()) == filling.get());
    XpSharedPtr<ZfTransactionObject> task = NewObject();
    ASSERT_EQ(0, filling->AddObject(task));
    task->SetResult(0);
    manager->CollectFinished();
    EXPECT_TRUE(manager->FindTransaction(filling->GetId()) == nullptr);
    Deliver();
    EXPECT_EQ(1, m_counter.Count(20022));
    work->SetResult(0);
    manager->CollectFinished();
    EXPECT_TRUE(manager->FindTransaction(running->GetId()) == nullptr);
}

// Workers finish the objects of many transactions and collect, while one
// thread creates, finds, checks and removes transactions.
class ZfTransactionStress : public ZfTransactionCompletion {};

// The creator and three workers race to notice that a transaction is done, through CheckCompletion
// or CollectFinished. Whoever is first, the completion must be counted exactly once, or not at all
// if everything was cancelled.
TEST_F(ZfTransactionStress, EachCompletionIsPostedOnce) {
    xptest::Watchdog watchdog(xptest::StressDuration() + std::chrono::seconds(120), "transaction stress");
    ZfTransactionManager* manager = m_app->GetTransactionManager();
    // The code is this base plus the transaction's id, so each transaction has its own count. Id
    // 7, for example, posts 100007.
    constexpr int kCodeBase = 100000;

    std::mutex workMutex;
    std::vector<XpSharedPtr<ZfTransactionObject>> work;
    std::mutex createdMutex;
    std::vector<std::pair<int, bool>> created;  // id, all cancelled

    auto finishSome = [&] {
        XpSharedPtr<ZfTransactionObject> object;
        {
            std::lock_guard<std::mutex> lock(workMutex);
            if (work.empty()) return false;
            object = work.back();
            work.pop_back();
        }
        // Outside the lock, so that several workers can finish objects of the same transaction at
        // the same moment.
        object->SetResult(0);  // cancelled work is finished with 0 too
        return true;
    };

    xptest::StressRunner runner;
    runner.Add([&](long round) {
        XpSharedPtr<ZfTransaction> t = manager->CreateTransaction(kNoDocument);
        // Rounds 0, 5, 10 and so on cancel all their objects.
        const bool allCancelled = round % 5 == 0;
        t->SetCompletionCode(kCodeBase + t->GetId());
        std::vector<XpSharedPtr<ZfTransactionObject>> objects;
        for (int i = 0; i < 3; ++i) {
            objects.push_back(NewObject());
            ASSERT_EQ(0, t->AddObject(objects.back()));
        }
        if (allCancelled) {
            ASSERT_EQ(0, t->CancelAll());
        }
        {
            std::lock_guard<std::mutex> lock(createdMutex);
            created.emplace_back(t->GetId(), allCancelled);
        }
        {
            std::lock_guard<std::mutex> lock(workMutex);
            // The workers get the objects only after all three were added and, where wanted,
            // cancelled. Handed over earlier, a first finished object could make a half-filled
            // transaction look complete.
            for (auto& o : objects) work.push_back(o);
        }
        // An older one: the creator checks and removes it when it is done.
        XpSharedPtr<ZfTransaction> older = manager->FindTransaction(t->GetId() - 3);
        if (older.get() != nullptr && older->IsFinished()) {
            EXPECT_TRUE(older->CheckCompletion());
            // A worker may have taken it off the list in the meantime. Removing it again does no
            // harm, and older keeps it alive until here.
            manager->RemoveTransaction(older);
        }
    });
    for (int worker = 0; worker < 3; ++worker) {
        runner.Add([&](long) {
            for (int i = 0; i < 4; ++i) finishSome();
            manager->CollectFinished();
        });
    }
    runner.Run();
    // Finishes what the workers left behind. Otherwise the last transactions would never complete
    // and their count would be 0 instead of 1.
    while (finishSome()) {
    }
    manager->CollectFinished();
    Deliver();

    // Guards the loop below, which would pass without checking anything if no round had run.
    ASSERT_FALSE(created.empty());
    for (auto& [id, allCancelled] : created)
        ASSERT_EQ(allCancelled ? 0 : 1, m_counter.Count(kCodeBase + id)) << "transaction " << id;
}

} // namespace
