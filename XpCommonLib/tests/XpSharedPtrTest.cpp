// Shared pointer: counts and lifetimes, assignment, equality, casts, weak
// references and concurrent copies. Use-after-free faults show under ASan.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "XpSharedPtr.h"

namespace {

// Counts its destructions in a counter owned by the test.
struct Tracked {
    // The counter is only pointed to, so it must outlive the last shared pointer to the object.
    // That is why the tests declare it first.
    explicit Tracked(int* destroyed, int initial = 0) : m_destroyed(destroyed), value(initial) {}
    virtual ~Tracked() { ++*m_destroyed; }
    int* m_destroyed;
    int value;
};

// Polymorphic but unrelated to Both, so a dynamic cast to it from a Both object must fail.
struct OtherType {
    virtual ~OtherType() = default;
};

// A class whose second base does not lie at its start.
struct FirstBase {
    // The virtual destructor makes the class polymorphic, which dynamic_cast needs in its source
    // type. The data member gives the base a size, so the second base starts at a later address.
    virtual ~FirstBase() = default;
    long first = 1;
};
struct SecondBase {
    virtual ~SecondBase() = default;
    long second = 2;
};
// Converting a Both pointer to SecondBase changes the address, so the object can't be freed
// correctly from the converted address alone without knowing the real type.
struct Both : FirstBase, SecondBase {
    explicit Both(int* destroyed) : m_destroyed(destroyed) {}
    ~Both() override { ++*m_destroyed; }
    int* m_destroyed;
};

// Each node owns its successor, so destroying a node also releases the share held in next.
struct Node {
    explicit Node(int* destroyed) : m_destroyed(destroyed) {}
    ~Node() { ++*m_destroyed; }
    int* m_destroyed;
    XpSharedPtr<Node> next;
};

} // namespace

TEST(XpSharedPtr, EmptyPointerOwnsACounterOfItsOwn) {
    XpSharedPtr<Tracked> a;
    XpSharedPtr<Tracked> b;
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_NE(a.ref, nullptr);
    EXPECT_NE(a.ref, b.ref);
    // The count of 1 stands for the empty pointer itself. A count above zero therefore doesn't
    // prove that there is an object.
    EXPECT_EQ(a.ref->UseCount(), 1);
    XpSharedPtr<Tracked> fromNull(nullptr);
    EXPECT_EQ(fromNull.UseCount(), 1);
    EXPECT_EQ(fromNull.get(), nullptr);
}

TEST(XpSharedPtr, CopiesKeepTheObjectUntilTheLastGoes) {
    int destroyed = 0;
    // The pointer itself is on the heap so that the test can end its life before that of the copy.
    auto* first = new XpSharedPtr<Tracked>(new Tracked(&destroyed, 7));
    EXPECT_EQ(first->UseCount(), 1);
    XpSharedPtr<Tracked> copy(*first);
    EXPECT_EQ(copy.UseCount(), 2);
    EXPECT_EQ(copy.ref, first->ref);
    delete first;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(copy.UseCount(), 1);
    EXPECT_EQ(copy->value, 7);
    {
        // The count goes to 2 here and back to 1 when copy is reassigned. The object then dies
        // with last at the end of the block.
        XpSharedPtr<Tracked> last(copy);
        copy = XpSharedPtr<Tracked>();  // assignment releases the old share
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(XpSharedPtr, AssignmentToItselfOrACopyKeepsTheCounts) {
    int destroyed = 0;
    XpSharedPtr<Tracked> p(new Tracked(&destroyed));
    XpSharedPtr<Tracked>& alias = p;
    // The count is 1, so releasing the old share before taking the new one would destroy the
    // object during the assignment.
    p = alias;
    EXPECT_EQ(p.UseCount(), 1);
    XpSharedPtr<Tracked> copy(p);
    // Both sides already share one counter, so each assignment has to leave the count at 2.
    p = copy;
    copy = p;
    EXPECT_EQ(p.UseCount(), 2);
    EXPECT_EQ(destroyed, 0);
}

TEST(XpSharedPtr, AssignmentFromAPointerOwnedByTheReleasedObject) {
    // p = p->next: releasing p's node destroys the very pointer assigned from.
    int destroyed = 0;
    XpSharedPtr<Node> head(new Node(&destroyed));
    head->next = XpSharedPtr<Node>(new Node(&destroyed));
    Node* second = head->next.get();
    // The source lies inside the node that head is about to release, so the new share has to be
    // taken first. The second node's count goes from 1 to 2, then back to 1 when the first node
    // dies together with its next.
    head = head->next;
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(head.get(), second);
    EXPECT_EQ(head.UseCount(), 1);
}

TEST(XpSharedPtr, EqualityComparesObjectAddressesOnly) {
    int destroyed = 0;
    XpSharedPtr<Tracked> a(new Tracked(&destroyed, 1));
    XpSharedPtr<Tracked> b(new Tracked(&destroyed, 1));  // same value, other object
    XpSharedPtr<Tracked> a2(a);
    // The two empty pointers have different counters but the same null address, so they are equal.
    EXPECT_TRUE(XpSharedPtr<Tracked>() == XpSharedPtr<Tracked>());
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == a2);
    EXPECT_TRUE(a == a.get());
    EXPECT_FALSE(a == b.get());
    Tracked* none = nullptr;
    EXPECT_TRUE(XpSharedPtr<Tracked>() == none);
}

TEST(XpSharedPtr, StaticCastSharesTheCounterAndAdjustsTheAddress) {
    int destroyed = 0;
    XpSharedPtr<Both> both(new Both(&destroyed));
    XpSharedPtr<SecondBase> second = XpStaticPtrCast<SecondBase>(both);
    EXPECT_EQ(second.get(), static_cast<SecondBase*>(both.get()));
    // The comparison goes through void* because comparing the typed pointers would convert one to
    // the other's type and hide the offset.
    EXPECT_NE(static_cast<void*>(second.get()), static_cast<void*>(both.get()));
    EXPECT_EQ(second->second, 2);
    EXPECT_EQ(second.ref, both.ref);
    EXPECT_EQ(both.UseCount(), 2);

    XpSharedPtr<Both> back = XpStaticPtrCast<Both>(second);
    EXPECT_TRUE(back == both);
    EXPECT_EQ(both.UseCount(), 3);
    both = XpSharedPtr<Both>();
    // The count falls from 3 to 1 and leaves second as the last owner. Its address is not the
    // start of the Both object, so the final release tests whether deletion still uses the right
    // one.
    back = XpSharedPtr<Both>();
    EXPECT_EQ(destroyed, 0);
    second = XpSharedPtr<SecondBase>();
    EXPECT_EQ(destroyed, 1) << "deleted once, through the counter's own type";
}

TEST(XpSharedPtr, DynamicCast) {
    int destroyed = 0;
    // The temporary pointer to Both shares the counter only until the end of this statement, so
    // base is then the sole owner.
    XpSharedPtr<FirstBase> base = XpStaticPtrCast<FirstBase>(XpSharedPtr<Both>(new Both(&destroyed)));
    ASSERT_EQ(base.UseCount(), 1);

    // A cast from one base to its sibling works only because the object really is a Both; the two
    // base types are not related to each other.
    XpSharedPtr<SecondBase> cross = XpDynamicPtrCast<SecondBase>(base);
    EXPECT_NE(cross.get(), nullptr);
    EXPECT_EQ(cross.ref, base.ref);
    EXPECT_EQ(base.UseCount(), 2);

    XpSharedPtr<OtherType> wrong = XpDynamicPtrCast<OtherType>(base);
    EXPECT_EQ(wrong.get(), nullptr);
    // The failed result is an ordinary empty pointer with its own counter. Sharing base's counter
    // would keep the object alive through a pointer that shows none.
    EXPECT_NE(wrong.ref, base.ref) << "a failed cast never shares the source's counter";
    EXPECT_EQ(wrong.UseCount(), 1);
    EXPECT_EQ(base.UseCount(), 2) << "the source's count is unchanged";

    XpSharedPtr<FirstBase> empty;
    XpSharedPtr<SecondBase> fromEmpty = XpDynamicPtrCast<SecondBase>(empty);
    EXPECT_EQ(fromEmpty.get(), nullptr);
    EXPECT_NE(fromEmpty.ref, empty.ref);
    EXPECT_EQ(empty.UseCount(), 1);
    EXPECT_EQ(fromEmpty.UseCount(), 1);

    cross = XpSharedPtr<SecondBase>();
    base = XpSharedPtr<FirstBase>();
    EXPECT_EQ(destroyed, 1);
}

TEST(XpWeakPtr, PromotesWhileTheObjectLivesAndOutlivesIt) {
    int destroyed = 0;
    auto* strong = new XpSharedPtr<Tracked>(new Tracked(&destroyed, 5));
    // A weak reference does not add to UseCount: the 2 seen below comes from strong and promoted
    // alone.
    XpWeakPtr<Tracked> weak(*strong);
    XpWeakPtr<Tracked> weakCopy(weak);
    {
        XpSharedPtr<Tracked> promoted = weak.Promote();
        ASSERT_TRUE(promoted == *strong);
        EXPECT_EQ(promoted->value, 5);
        EXPECT_EQ(strong->UseCount(), 2);
    }
    // The counter's address is saved now because it can't be read through strong once that is
    // deleted. The two weak references keep the counter itself valid.
    XpSharedPtrDetail::_XpSharedCounterBase* counter = strong->ref;
    delete strong;  // the last strong reference
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(counter->UseCount(), 0) << "the counter lives on for the weak holders";

    XpSharedPtr<Tracked> late = weak.Promote();
    EXPECT_EQ(late.get(), nullptr);
    // The old counter is still allocated, so a new one can't happen to get the same address, and
    // the inequality proves that late has its own.
    EXPECT_NE(late.ref, counter);
    EXPECT_EQ(weakCopy.Promote().get(), nullptr);
    EXPECT_EQ(destroyed, 1);
    // Both weak references release the counter now; ASan catches any use
    // after the last one.
}

TEST(XpWeakPtr, EmptyWeakPromotesToEmpty) {
    XpWeakPtr<Tracked> none;
    XpWeakPtr<Tracked> assigned;
    assigned = none;
    EXPECT_EQ(assigned.Promote().get(), nullptr);

    XpSharedPtr<Tracked> empty;
    XpWeakPtr<Tracked> ofEmpty(empty);
    // Promotion can't be judged by the count alone here, since the empty pointer's counter stands
    // at 1 with no object behind it. The temporary result is gone before the next check, so that
    // count is 1 again.
    EXPECT_EQ(ofEmpty.Promote().get(), nullptr) << "no object, although the count is 1";
    EXPECT_EQ(empty.UseCount(), 1);
}

TEST(XpSharedPtr, ContainersAsTheObjectReleaseEachElementOnce) {
    int destroyed = 0;
    XpSharedPtr<Tracked> kept(new Tracked(&destroyed, 99));
    // Orders by value, and the values 0 to 4 and 99 differ, so the set keeps all six. It
    // dereferences both sides, so an empty pointer must not be inserted.
    struct Less {
        bool operator()(const XpSharedPtr<Tracked>& a, const XpSharedPtr<Tracked>& b) const {
            return a->value < b->value;
        }
    };
    {
        XpSharedPtr<std::set<XpSharedPtr<Tracked>, Less>> set(new std::set<XpSharedPtr<Tracked>, Less>);
        XpSharedPtr<std::vector<XpSharedPtr<Tracked>>> vec(new std::vector<XpSharedPtr<Tracked>>);
        for (int i = 0; i < 5; ++i) {
            XpSharedPtr<Tracked> item(new Tracked(&destroyed, i));
            set->insert(item);
            vec->push_back(item);
        }
        set->insert(kept);
        vec->push_back(kept);
        // The three shares are kept itself, the one in the set and the one in the vector.
        EXPECT_EQ(kept.UseCount(), 3);
        // Copying this pointer shares the vector and doesn't copy its elements, so the count of
        // kept stays at 3.
        XpSharedPtr<std::vector<XpSharedPtr<Tracked>>> vecCopy(vec);
        vec = XpSharedPtr<std::vector<XpSharedPtr<Tracked>>>();
        EXPECT_EQ(kept.UseCount(), 3) << "the vector lives on in its copy";
    }
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(kept.UseCount(), 1) << "each container released its element once";
}

// All threads copy from one pointer that none of them changes. In each pass, other first gives up
// its own empty counter and then joins the shared one. A lost increment or decrement would leave
// the final count different from 1 or destroy the object early.
TEST(XpSharedPtr, ConcurrentCopiesOfOnePointer) {
    int destroyed = 0;
    {
        XpSharedPtr<Tracked> shared(new Tracked(&destroyed));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&shared] {
                for (int i = 0; i < 250000; ++i) {
                    XpSharedPtr<Tracked> copy(shared);
                    XpSharedPtr<Tracked> other;
                    other = copy;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(shared.UseCount(), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(XpWeakPtr, PromotionRacingTheLastReleaseNeverRevivesTheObject) {
    struct Flagged {
        explicit Flagged(std::atomic<int>* counter) : destroyed(counter) {}
        ~Flagged() {
            // Cleared on destruction, so a promoted pointer to a dead object can be told from a
            // live one while the memory is still readable.
            alive = false;
            ++*destroyed;
        }
        std::atomic<int>* destroyed;
        bool alive = true;
    };
    const int rounds = 4000;
    std::atomic<int> destroyed{0};
    // Both round counters start at -1 so that round 0 also has to wait for its signal.
    std::atomic<int> published{-1};  // round whose weak reference is ready
    std::atomic<int> finished{-1};   // round the promoter is done with
    // A plain pointer is enough: it is written before published is stored and read only after
    // published is seen, which orders the two threads.
    XpWeakPtr<Flagged>* weakSlot = nullptr;
    // A round without promotion leaves the 1 in sawLiveObject, so it counts as good. Only a
    // promoted pointer to a dead object can clear it.
    std::vector<char> sawLiveObject(rounds, 1), promoted(rounds, 0);
    int badRounds = 0;

    // One promoter for all rounds, so both sides start each round together.
    // Each side yields while it waits for the other: on a machine with more
    // runnable threads than processors a bare spin kept the other side off
    // its processor for a whole time slice, every round.
    std::thread promoter([&] {
        for (int round = 0; round < rounds; ++round) {
            while (published.load() < round) std::this_thread::yield();
            {
                XpSharedPtr<Flagged> p = weakSlot->Promote();
                if (p.get() != nullptr) {
                    promoted[round] = 1;
                    sawLiveObject[round] = p->alive;  // a revived object would be freed memory
                }
            }
            // Stored after the block has released p, so by then the promoter holds no share and
            // the destruction count for the round is final.
            finished.store(round);
        }
    });
    for (int round = 0; round < rounds; ++round) {
        auto* strong = new XpSharedPtr<Flagged>(new Flagged(&destroyed));
        XpWeakPtr<Flagged> weak(*strong);
        // The slot points to a local of this pass. It stays valid because the loop body doesn't
        // end before the promoter reports the round finished.
        weakSlot = &weak;
        published.store(round);
        // Shifts the deletion against the promotion by 0 to 199 steps, for example 0 in round 0
        // and 10 in round 30 (210 % 200). The volatile counter keeps the empty loop from being
        // removed.
        for (volatile int spin = 0; spin < (round * 7) % 200; ++spin) {
        }
        // Either this release or the promoter's destroys the object, depending on who is last. In
        // both cases the total must be round + 1 once the round is finished.
        delete strong;
        while (finished.load() < round) std::this_thread::yield();
        // No ASSERT here: the promoter must be able to finish its rounds.
        if (!sawLiveObject[round] || destroyed.load() != round + 1) ++badRounds;
    }
    promoter.join();
    EXPECT_EQ(badRounds, 0) << "rounds that revived an object or deleted it twice";
    int promotedRounds = 0;
    for (char p : promoted) promotedRounds += p;
    // Both outcomes should occur; only their safety is checked.
    RecordProperty("PromotedRounds", promotedRounds);
}
