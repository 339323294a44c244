// Delivery by the notification manager: which observers are asked and in
// which order, re-entrant calls from callbacks, deferred deletion and
// prompts on the waiting queue.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "XpStress.h"
#include "ZfNotificationManager.h"
#include "ZfNotificationTestKit.h"

using zftest::Counter;
using zftest::FenceObserver;
using zftest::Latch;
using zftest::MakeInternal;

namespace {

constexpr std::chrono::seconds kDeadlockDeadline(60);

// Appends its name and the notification code to a shared log; optionally
// marks what it sees handled.
class LoggingObserver : public IZfNotificationObserver {
public:
    LoggingObserver(std::string name, std::vector<std::string>* log, std::mutex* logMutex, bool marksHandled = false)
        : m_name(std::move(name)), m_log(log), m_logMutex(logMutex), m_marksHandled(marksHandled) {}

    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() >= zftest::kFenceCodeBase) return 0;
        {
            std::lock_guard<std::mutex> lock(*m_logMutex);
            m_log->push_back(m_name + ":" + std::to_string(n->GetCode()));
        }
        if (m_marksHandled) n->SetHandled(1);
        return 0;
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
    std::mutex* m_logMutex;
    bool m_marksHandled;
};

// A manager with the fence registered first (asked last).
struct Harness {
    Harness() { manager.AddObserver(&fence); }
    ~Harness() { EXPECT_EQ(zfObserverRemoved, manager.RemoveObserver(&fence)); }

    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    std::vector<std::string> log;
    std::mutex logMutex;
    FenceObserver fence;
    ZfNotificationManager manager;
};

TEST(ZfNotificationManager, WhichObserversAreAsked) {
    // C is registered first, then B (which marks notifications handled in
    // the "handled" rows), then A: they are asked A, B, C.
    struct Case {
        bool waitingQueue;
        bool handled;
        bool deliverToAll;
        const char* expected;
    } const cases[] = {
        {false, false, false, "A B C"}, {false, false, true, "A B C"},
        {false, true, false, "A B"},    {false, true, true, "A B C"},
        {true, false, false, "A B C"},  {true, false, true, "A B C"},
        {true, true, false, "A B C"},   {true, true, true, "A B C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waitingQueue ? "waiting" : "ordinary") + (c.handled ? " handled" : "") +
                     (c.deliverToAll ? " to all" : ""));
        Harness h;
        LoggingObserver a("A", &h.log, &h.logMutex), b("B", &h.log, &h.logMutex, c.handled),
            cObserver("C", &h.log, &h.logMutex);
        h.manager.AddObserver(&cObserver);
        h.manager.AddObserver(&b);
        h.manager.AddObserver(&a);
        h.manager.Post(MakeInternal(7, c.waitingQueue, c.deliverToAll));
        h.fence.Pass(h.manager, c.waitingQueue);
        std::string seen;
        for (const std::string& entry : h.Log()) seen += (seen.empty() ? "" : " ") + entry.substr(0, 1);
        EXPECT_EQ(c.expected, seen);
        EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&a));
        EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&b));
        EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&cObserver));
    }
}

TEST(ZfNotificationManager, EachQueueIsFirstInFirstOut) {
    for (bool waitingQueue : {false, true}) {
        Harness h;
        LoggingObserver a("A", &h.log, &h.logMutex);
        h.manager.AddObserver(&a);
        std::vector<std::string> expected;
        for (int code = 1; code <= 200; ++code) {
            h.manager.Post(MakeInternal(code, waitingQueue, true));
            expected.push_back("A:" + std::to_string(code));
        }
        h.fence.Pass(h.manager, waitingQueue);
        EXPECT_EQ(expected, h.Log()) << (waitingQueue ? "waiting" : "ordinary");
        EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&a));
    }
}

TEST(ZfNotificationManager, AnObserverAddedDuringADeliveryIsAskedFromTheNextOne) {
    Harness h;
    LoggingObserver late("late", &h.log, &h.logMutex);
    struct Adder : IZfNotificationObserver {
        ZfNotificationManager* manager;
        IZfNotificationObserver* late;
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetCode() == 1) manager->AddObserver(late);
            return 0;
        }
    } adder;
    adder.manager = &h.manager;
    adder.late = &late;
    h.manager.AddObserver(&adder);
    h.manager.Post(MakeInternal(1, false, true));
    h.manager.Post(MakeInternal(2, false, true));
    h.fence.Pass(h.manager, false);
    EXPECT_EQ(std::vector<std::string>{"late:2"}, h.Log());
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&late));
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&adder));
}

// Counts its deletions in a counter that outlives it.
class DoomedObserver : public IZfNotificationObserver {
public:
    DoomedObserver(Counter* deleted, Counter* asked) : m_deleted(deleted), m_asked(asked) {}
    ~DoomedObserver() override { m_deleted->Add(); }
    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() < zftest::kFenceCodeBase) m_asked->Add();
        return 0;
    }

private:
    Counter* m_deleted;
    Counter* m_asked;
};

TEST(ZfNotificationManager, DeferredDeletionFollowsTheNextOrdinaryDelivery) {
    Counter deleted, asked;
    {
        Harness h;
        auto* doomed = new DoomedObserver(&deleted, &asked);
        h.manager.AddObserver(doomed);
        h.manager.DeleteObserverLater(doomed);
        // The waiting queue does not delete: the observer is still asked.
        h.manager.Post(MakeInternal(1, true, true));
        h.fence.Pass(h.manager, true);
        EXPECT_EQ(1, asked.Get());
        EXPECT_EQ(0, deleted.Get());
        // The next ordinary notification still reaches it; then it goes.
        h.manager.Post(MakeInternal(2, false, true));
        h.fence.Pass(h.manager, false);
        EXPECT_EQ(2, asked.Get());
        EXPECT_EQ(1, deleted.Get());
        h.manager.Post(MakeInternal(3, false, true));
        h.manager.Post(MakeInternal(4, true, true));
        h.fence.PassBoth(h.manager);
        EXPECT_EQ(2, asked.Get());
    }
    EXPECT_EQ(1, deleted.Get());
}

TEST(ZfNotificationManager, DeferredDeletionAtStopWhenNothingFollows) {
    Counter deleted, asked;
    {
        ZfNotificationManager manager;
        auto* registered = new DoomedObserver(&deleted, &asked);
        manager.AddObserver(registered);
        manager.DeleteObserverLater(registered);
        manager.DeleteObserverLater(new DoomedObserver(&deleted, &asked));  // never registered
        EXPECT_EQ(0, deleted.Get());
    }
    EXPECT_EQ(2, deleted.Get());
}

TEST(ZfNotificationManager, CallbacksMayCallTheManager) {
    xptest::Watchdog watchdog(kDeadlockDeadline, "re-entrant notification callbacks");
    Counter deleted, asked, seen;
    Harness h;
    // Counts everything but fences; never removed.
    struct Witness : IZfNotificationObserver {
        Counter* seen;
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetCode() < zftest::kFenceCodeBase) seen->Add();
            return 0;
        }
    } witness;
    witness.seen = &seen;
    h.manager.AddObserver(&witness);
    // Inside its callback, on either queue: posts a follow-up on the other
    // queue, registers an observer and hands it over, and removes and adds
    // itself again (the other dispatcher may skip it meanwhile).
    struct Busy : IZfNotificationObserver {
        ZfNotificationManager* manager;
        Counter* deleted;
        Counter* asked;
        std::atomic<int> calls{0};
        std::atomic<int> posted{0};
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetCode() >= zftest::kFenceCodeBase) return 0;
            ++calls;
            if (n->GetCode() < 100) {
                ++posted;
                manager->Post(MakeInternal(n->GetCode() + 100, !n->IsWaitable(), true));
            }
            auto* handed = new DoomedObserver(deleted, asked);
            manager->AddObserver(handed);
            manager->DeleteObserverLater(handed);
            // The other dispatcher may be inside too, removing it as well: then
            // one of the two cannot wait. Either way the object lives on.
            (void)manager->RemoveObserver(this);
            manager->AddObserver(this);
            return 0;
        }
    } busy;
    busy.manager = &h.manager;
    busy.deleted = &deleted;
    busy.asked = &asked;
    h.manager.AddObserver(&busy);
    for (int i = 0; i < 20; ++i) h.manager.Post(MakeInternal(i, i % 2 == 1, true));
    // Twice: follow-ups of the last originals may come after the first fence.
    h.fence.PassBoth(h.manager);
    h.fence.PassBoth(h.manager);
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&busy));
    EXPECT_GT(busy.calls.load(), 0);
    EXPECT_EQ(20 + busy.posted.load(), seen.Get());
    // Every handed-over observer goes with a later ordinary delivery (the
    // last ones right after the second ordinary fence was delivered).
    deleted.WaitFor(busy.calls.load());
    EXPECT_EQ(busy.calls.load(), deleted.Get());
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&witness));
}

TEST(ZfNotificationManager, RemoveObserverWaitsForADeliveryOnAnotherThread) {
    Harness h;
    Latch inside, release;
    struct Slow : IZfNotificationObserver {
        Latch* inside;
        Latch* release;
        std::atomic<bool> returned{false};
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetCode() != 1) return 0;
            inside->Open();
            release->Wait();
            returned = true;
            return 0;
        }
    } slow;
    slow.inside = &inside;
    slow.release = &release;
    h.manager.AddObserver(&slow);
    h.manager.Post(MakeInternal(1, true, true));
    inside.Wait();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&slow));
        removed = true;
    });
    // The remover is blocked at least until the callback may return; the
    // ordinary queue keeps flowing meanwhile.
    h.manager.Post(MakeInternal(2, false, true));
    h.fence.Pass(h.manager, false);
    EXPECT_FALSE(removed.load());
    release.Open();
    remover.join();
    EXPECT_TRUE(slow.returned.load());
}

// Two observers, one answering ordinary and one waitable notifications, that
// remove each other from inside their callbacks while both are inside. Each
// deletes its partner at once when the removal reports nothing inside it any
// more, else hands it over. They know who is alive, so a call of a freed
// observer is seen even without a sanitizer.
class Partner : public IZfNotificationObserver {
public:
    struct Shared {
        ZfNotificationManager* manager = nullptr;
        std::mutex mutex;
        std::set<const Partner*> alive;
        std::atomic<int> violations{0};
        std::atomic<int> removed{0};
        std::atomic<int> stillInside{0};
        Counter deleted;
    };

    Partner(Shared* shared, bool waitable) : m_shared(shared), m_waitable(waitable) {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->alive.insert(this);
    }
    ~Partner() override {
        {
            std::lock_guard<std::mutex> lock(m_shared->mutex);
            m_shared->alive.erase(this);
        }
        m_shared->deleted.Add();
    }
    void Pair(Partner* partner, Latch* mine, Latch* theirs) {
        m_partner = partner;
        m_mine = mine;
        m_theirs = theirs;
    }

    int OnNotification(XpSharedPtr<ZfNotification> n) override {
        if (n->GetCode() >= zftest::kFenceCodeBase || n->IsWaitable() != m_waitable) return 0;
        CheckAlive();
        m_mine->Open();
        m_theirs->Wait();  // both are inside now
        const zfObserverRemoval result = m_shared->manager->RemoveObserver(m_partner);
        if (result == zfObserverRemoved) {
            ++m_shared->removed;
            delete m_partner;
        } else {
            ++m_shared->stillInside;
            m_shared->manager->DeleteObserverLater(m_partner);
        }
        // Still alive after the removal returned, whichever way it went.
        CheckAlive();
        ++m_calls;
        return 0;
    }

private:
    void CheckAlive() {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->alive.count(this) == 0) ++m_shared->violations;
    }

    Shared* m_shared;
    const bool m_waitable;
    Partner* m_partner = nullptr;
    Latch* m_mine = nullptr;
    Latch* m_theirs = nullptr;
    int m_calls = 0;
};

TEST(ZfNotificationManager, ObserversRemovingEachOtherAreNeverCalledOnceFreed) {
    xptest::Watchdog watchdog(kDeadlockDeadline, "observers removing each other");
    Harness h;
    Partner::Shared shared;
    shared.manager = &h.manager;
    // Either dispatcher may come to the removal first: many rounds see both.
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        Latch ordinaryInside, waitingInside;
        auto* ordinary = new Partner(&shared, false);
        auto* waiting = new Partner(&shared, true);
        ordinary->Pair(waiting, &ordinaryInside, &waitingInside);
        waiting->Pair(ordinary, &waitingInside, &ordinaryInside);
        h.manager.AddObserver(ordinary);
        h.manager.AddObserver(waiting);
        h.manager.Post(MakeInternal(1, false, true));
        h.manager.Post(MakeInternal(2, true, true));
        h.fence.PassBoth(h.manager);
        // A handed-over partner goes with the next ordinary delivery.
        h.fence.Pass(h.manager, false);
        shared.deleted.WaitFor(2 * (round + 1));
    }
    // Exactly one of the two removals of a round could not wait.
    EXPECT_EQ(kRounds, shared.removed.load());
    EXPECT_EQ(kRounds, shared.stillInside.load());
    EXPECT_EQ(0, shared.violations.load());
    EXPECT_EQ(2 * kRounds, shared.deleted.Get());
    EXPECT_TRUE(shared.alive.empty());
}

TEST(ZfNotificationManager, APromptIsAnsweredOnTheWaitingQueue) {
    Harness h;
    struct Answerer : IZfNotificationObserver {
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetType() == zfKindWarning) n->SetAnswer(zfPromptYes);
            return 0;
        }
    } answerer;
    h.manager.AddObserver(&answerer);
    XpSharedPtr<ZfNotification> prompt(new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), 10003,
                                                                  XpSharedPtr<ZfObject>()));
    h.manager.Post(prompt);
    EXPECT_EQ(0, prompt->WaitForAnswer(-1));
    EXPECT_EQ(zfPromptYes, prompt->GetAnswer());
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&answerer));
}

TEST(ZfNotificationManager, OrdinaryNotificationsFlowWhileAPromptIsOpen) {
    Harness h;
    Latch shown, answered;
    Counter ordinary;
    // Plays the message panel: holds the prompt until the test answers it.
    struct Panel : IZfNotificationObserver {
        Latch* shown;
        Latch* answered;
        Counter* ordinary;
        int OnNotification(XpSharedPtr<ZfNotification> n) override {
            if (n->GetType() == zfKindError) {
                shown->Open();
                answered->Wait();
                n->SetAnswer(zfPromptOK);
            } else if (n->GetCode() < zftest::kFenceCodeBase && !n->IsWaitable()) {
                ordinary->Add();
            }
            return 0;
        }
    } panel;
    panel.shown = &shown;
    panel.answered = &answered;
    panel.ordinary = &ordinary;
    h.manager.AddObserver(&panel);
    XpSharedPtr<ZfNotification> prompt(new ZfNotificationError(XpSharedPtr<ZfDocument>(), 10002,
                                                                XpSharedPtr<ZfObject>()));
    h.manager.Post(prompt);
    shown.Wait();
    for (int i = 0; i < 50; ++i) h.manager.Post(MakeInternal(i, false, true));
    ordinary.WaitFor(50);
    EXPECT_FALSE(prompt->IsAnswered());
    answered.Open();
    EXPECT_EQ(0, prompt->WaitForAnswer(-1));
    EXPECT_EQ(zfObserverRemoved, h.manager.RemoveObserver(&panel));
}

TEST(ZfNotificationManager, QueuedNotificationsAreReleasedAtDestruction) {
    XpSharedPtr<ZfNotification> queued = MakeInternal(1, false, true);
    Latch inside, release;
    struct Blocker : IZfNotificationObserver {
        Latch* inside;
        Latch* release;
        int OnNotification(XpSharedPtr<ZfNotification>) override {
            inside->Open();
            release->Wait();
            return 0;
        }
    } blocker;
    blocker.inside = &inside;
    blocker.release = &release;
    auto manager = std::make_unique<ZfNotificationManager>();
    manager->AddObserver(&blocker);
    manager->Post(MakeInternal(0, false, true));
    inside.Wait();  // the dispatcher is inside the first delivery
    manager->Post(queued);
    EXPECT_EQ(2, queued.UseCount());
    std::thread stopper([&] { manager.reset(); });
    release.Open();
    stopper.join();
    // Delivered or dropped, the manager holds no reference any more.
    EXPECT_EQ(1, queued.UseCount());
}

} // namespace
