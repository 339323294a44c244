/*
 * Checks how a thread group lowers its threads when it is made inactive and restores them when it
 * is made active, and how the manager keeps one group active among several. Most tests replace the
 * scheduling calls by a fake that keeps priorities in a map, so results and the exact sequence of
 * calls can be compared. The groups under test fill the protected thread list and saved priority
 * themselves. The last test does the same to a running thread.
 */
#include "ZfPriorityThreadGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Scheduling calls on stand-in threads: priorities live in a map, every call
// is logged, and one thread can be told to fail its next calls.
class FakePriority : public IZfThreadPriority {
public:
    // Looking up an unknown thread adds it with priority 0, so the constructor of TestGroup enters
    // each thread first.
    int GetPriority(XpThread* t) override { return priority[t]; }
    int SetPriority(XpThread* t, int p) override {
        // Logged before the failure check, so a refused call counts in the log as well.
        log.push_back("set");
        if (t == failing) return failCode;
        priority[t] = p;
        return 0;
    }
    int DecreasePriority(XpThread* t) override {
        log.push_back("down");
        if (t == failing) return failCode;
        --priority[t];
        return 0;
    }
    std::map<XpThread*, int> priority;
    std::vector<std::string> log;
    XpThread* failing = nullptr;
    int failCode = 0;
};

// Stand-in handles: addresses that the fake uses as map keys only.
XpThread* FakeThread(int i) {
    // Static, so the addresses stay the same and distinct for the whole run. An index must lie in
    // 0 to 15.
    static char slots[16];
    return reinterpret_cast<XpThread*>(&slots[i]);
}

// The tag gives each instantiation its own key and its own handles: tag 0 starts at slot 0, tag 1
// at slot 4. More than four threads in a group would run into the next tag's slots.
template <int Tag>
class TestGroup : public ZfPriorityThreadGroup {
public:
    explicit TestGroup(FakePriority* fake, int threads = 0, int saved = -1) {
        SetThreadPriority(fake);
        for (int i = 0; i < threads; ++i) {
            XpThread* t = FakeThread(Tag * 4 + i);
            fake->priority[t] = saved;
            m_threadGroup.push_back(t);
        }
        // The group starts active, so the priority to return to has to be put in place here,
        // matching what the fake holds.
        m_activePriority = saved;
    }
    const void* GetGroupKey() const override { return &s_key; }
    static const void* Key() { return &s_key; }

private:
    // Only the address matters: it differs between tags, while groups of the same tag share it.
    static const char s_key;
};
template <int Tag>
const char TestGroup<Tag>::s_key = 0;

TEST(ZfPriorityThreadGroup, StepsBetweenSavedAndOneBelow) {
    FakePriority fake;
    TestGroup<0> group(&fake, 2, -1);
    EXPECT_TRUE(group.IsActive());

    EXPECT_EQ(group.SetActive(1), 0);  // already active: nothing called
    EXPECT_TRUE(fake.log.empty());

    // Lowering is relative and raising is absolute: -1 goes down to -2, then is set back to the
    // saved -1. Without the guard against a repeated SetActive(0) the second call would reach -3.
    EXPECT_EQ(group.SetActive(0), 0);
    EXPECT_EQ(group.SetActive(0), 0);  // not lowered twice in a row
    EXPECT_EQ(fake.priority[FakeThread(0)], -2);
    EXPECT_EQ(group.SetActive(1), 0);
    EXPECT_EQ(fake.priority[FakeThread(0)], -1);
    EXPECT_EQ(group.SetActive(0), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fake.priority[FakeThread(i)], -2) << i;
    EXPECT_EQ(fake.log, (std::vector<std::string>{"down", "down", "set", "set", "down", "down"}));
}

TEST(ZfPriorityThreadGroup, WithoutThreadsOnlyTheFlagChanges) {
    FakePriority fake;
    TestGroup<0> group(&fake);
    EXPECT_EQ(group.SetActive(0), 0);
    EXPECT_FALSE(group.IsActive());
    EXPECT_EQ(group.SetActive(1), 0);
    EXPECT_TRUE(group.IsActive());
    EXPECT_TRUE(fake.log.empty());
}

TEST(ZfPriorityThreadGroup, AFailingCallStopsTheLoopAndIsReturned) {
    FakePriority fake;
    TestGroup<0> group(&fake, 3, 5);
    fake.failing = FakeThread(1);
    fake.failCode = 0x8207;
    // The first thread goes from 5 to 4, the second refuses, and the third is never asked, which
    // leaves two log entries. The threads changed before the failure are not put back.
    EXPECT_EQ(group.SetActive(0), 0x8207);
    EXPECT_FALSE(group.IsActive());  // the new state is kept
    EXPECT_EQ(fake.priority[FakeThread(0)], 4);
    EXPECT_EQ(fake.priority[FakeThread(2)], 5);  // after the failure: untouched
    EXPECT_EQ(fake.log.size(), 2u);
}

TEST(ZfPriorityThreadGroupManager, ActivationLeavesExactlyTheMatchingGroupActive) {
    FakePriority fake;
    TestGroup<0> documents(&fake, 1, -1);
    TestGroup<1> browser(&fake, 1, -1);
    ZfPriorityThreadGroupManager manager;
    manager.AddGroup(&documents);
    manager.AddGroup(&browser);

    // Both groups begin active, so only documents needs a call: one "down" in the log, and browser
    // is not set again.
    manager.ActivateGroup(TestGroup<1>::Key());
    manager.ActivateGroup(TestGroup<1>::Key());  // the second call changes nothing
    EXPECT_FALSE(documents.IsActive());
    EXPECT_TRUE(browser.IsActive());
    EXPECT_EQ(fake.priority[FakeThread(0)], -2);
    EXPECT_EQ(fake.priority[FakeThread(4)], -1);
    EXPECT_EQ(fake.log.size(), 1u);

    manager.SetActiveGroup(&documents);
    EXPECT_TRUE(documents.IsActive());
    EXPECT_FALSE(browser.IsActive());
    EXPECT_EQ(fake.priority[FakeThread(0)], -1);
    EXPECT_EQ(fake.priority[FakeThread(4)], -2);

    // A key no group has: every group inactive, each lowered once.
    manager.ActivateGroup(&fake);
    manager.ActivateGroup(&fake);
    EXPECT_FALSE(documents.IsActive());
    EXPECT_FALSE(browser.IsActive());
    EXPECT_EQ(fake.priority[FakeThread(0)], -2);
    EXPECT_EQ(fake.priority[FakeThread(4)], -2);
}

TEST(ZfPriorityThreadGroupManager, RemoveTakesEveryEntryOfTheGroup) {
    FakePriority fake;
    TestGroup<0> a(&fake, 1, 0);
    TestGroup<1> b(&fake, 1, 0);
    ZfPriorityThreadGroupManager manager;
    manager.AddGroup(&a);
    manager.AddGroup(&b);
    // Added a second time on purpose: the manager keeps duplicates, and one RemoveGroup takes
    // both, from 3 entries to 1.
    manager.AddGroup(&a);
    EXPECT_EQ(manager.GetGroupCount(), 3u);
    manager.RemoveGroup(&a);
    EXPECT_EQ(manager.GetGroupCount(), 1u);
    manager.ActivateGroup(TestGroup<1>::Key());
    // A null key matches no group, so b, just left active by its own key, is lowered.
    manager.ActivateGroup(nullptr);
    EXPECT_TRUE(a.IsActive());  // removed groups are not touched
    EXPECT_FALSE(b.IsActive());
    manager.ClearGroups();
    EXPECT_EQ(manager.GetGroupCount(), 0u);
}

// One real thread: deactivating lowers it one step through XpThread. A raise
// back may be refused without privilege; it is accepted either way.
struct Parked {
    // The thread only waits on this event, which keeps it alive while its priority is read and
    // changed.
    XpManualEvent release{false};
    static int Entry(void* arg) { return static_cast<Parked*>(arg)->release.Lock(-1); }
};

class RealGroup : public ZfPriorityThreadGroup {
public:
    const void* GetGroupKey() const override { return this; }
    // Takes the thread's present priority as the one SetActive(1) goes back to, so it must run
    // before any lowering.
    void Adopt(XpThread* t) {
        m_threadGroup.push_back(t);
        m_activePriority = t->GetPriority();
    }
    void Forget() { m_threadGroup.clear(); }
};

TEST(ZfPriorityThreadGroup, LowersARealThreadByOneStep) {
    Parked parked;
    XpThread* thread = XpThread::Create(&Parked::Entry, &parked);
    ASSERT_NE(thread, nullptr);
    RealGroup group;
    group.Adopt(thread);
    const int saved = group.GetActivePriority();
    // A thread already at the lowest priority has no step left to go down, so the checks are
    // skipped.
    if (saved > XpThread::kMinNicePriority) {
        EXPECT_EQ(group.SetActive(0), 0);
        EXPECT_EQ(thread->GetPriority(), saved - 1);
        EXPECT_EQ(group.SetActive(1), 0);
        const int back = thread->GetPriority();
        EXPECT_TRUE(back == saved || back == saved - 1) << back;
    }
    // The group lets go of the thread before it ends, so no stale pointer stays in the list. The
    // event must be set before Join, which would otherwise wait for a thread that never finishes.
    group.Forget();
    parked.release.SetEvent(true);
    EXPECT_EQ(XpThread::Join(thread), 0);
}

}  // namespace
