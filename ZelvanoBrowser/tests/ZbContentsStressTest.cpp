// Contents nodes under concurrent use, as the folder watcher, the view model
// and the look-ups use them: one thread adds and removes children of a folder
// while two others iterate the folder's sets and look files up in the tree;
// and a node asks for its parent while the parent is being released. Checked
// afterwards: every set seen was ordered, unique and complete, every look-up
// of a file that is always there found it, and the folder ends as the writer
// left it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "XpStress.h"
#include "ZbContentsTree.h"

namespace {

constexpr int kStable = 50;
constexpr int kVolatile = 64;

std::string StableName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "stable_%03ld.jpg", i % kStable);
    return name;
}
std::string VolatileName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "vol_%02ld.jpg", i % kVolatile);
    return name;
}

xptest::Watchdog StressWatchdog(const char* what) {
    return xptest::Watchdog(xptest::StressDuration() * 10 + std::chrono::seconds(60), what);
}

TEST(ZbContentsStress, ChildrenChangeWhileOthersIterateAndLookUp) {
    ZbContentsTree tree;
    ASSERT_EQ(ZB_OK, tree.AddContents("file://", ""));
    for (int i = 0; i < kStable; ++i) ASSERT_EQ(ZB_OK, tree.AddContents(("file:///s/" + StableName(i)).c_str()));
    const XpSharedPtr<ZbContents> folder = tree.FindContents("file:///s/");
    ASSERT_NE(nullptr, folder.get());

    bool present[kVolatile] = {};  // the writer's own record
    std::atomic<long> badSets{0}, missedLookUps{0}, wrongLookUps{0};

    xptest::StressRunner runner;
    runner.Add([&](long round) {
        const int i = static_cast<int>(round % kVolatile);
        const XpString name = VolatileName(i).c_str();
        if (present[i]) {
            folder->RemoveChild(XpSharedPtr<ZbContents>(new ZbContentsItem(name, folder)));
        } else {
            ASSERT_EQ(ZB_OK, folder->AddChild(XpSharedPtr<ZbContents>(new ZbContentsItem(name, folder))));
        }
        present[i] = !present[i];
    });
    for (int reader = 0; reader < 2; ++reader) {
        runner.Add([&](long round) {
            const ZbContentsSetPtr set = folder->GetChildren();
            int stable = 0;
            XpString previous;
            bool first = true;
            for (const XpSharedPtr<ZbContents>& node : *set) {
                const XpString name = node->GetName();
                if (!first && std::strcmp(previous.c_str(), name.c_str()) >= 0) ++badSets;
                if (std::strncmp(name.c_str(), "stable_", 7) == 0) ++stable;
                if (node->GetParent() != folder) ++badSets;
                previous = name;
                first = false;
            }
            if (stable != kStable) ++badSets;

            const std::string stableUrl = "file:///s/" + StableName(round);
            const XpSharedPtr<ZbContents> found = tree.FindContents(stableUrl.c_str());
            if (found.get() == nullptr) ++missedLookUps;
            else if (stableUrl != found->GetUrl().c_str()) ++wrongLookUps;
            const std::string volatileUrl = "file:///s/" + VolatileName(round);
            const XpSharedPtr<ZbContents> maybe = tree.FindContents(volatileUrl.c_str());
            if (maybe.get() != nullptr && volatileUrl != maybe->GetUrl().c_str()) ++wrongLookUps;
        });
    }
    {
        const xptest::Watchdog watchdog = StressWatchdog("children stress");
        runner.Run();
    }

    EXPECT_EQ(0, badSets.load());
    EXPECT_EQ(0, missedLookUps.load());
    EXPECT_EQ(0, wrongLookUps.load());
    const ZbContentsSetPtr last = folder->GetChildren();
    size_t expected = kStable;
    for (int i = 0; i < kVolatile; ++i) {
        expected += present[i] ? 1 : 0;
        EXPECT_EQ(present[i], folder->FindChild(VolatileName(i).c_str()).get() != nullptr) << i;
    }
    EXPECT_EQ(expected, last->size());
}

TEST(ZbContentsStress, ParentAskedForWhileItIsReleased) {
    std::mutex slotMutex;
    XpSharedPtr<ZbContents> slot;  // the newest child; its parent is let go at once
    std::atomic<long> wrong{0};

    xptest::StressRunner runner;
    runner.Add([&](long) {
        XpSharedPtr<ZbContents> parent(new ZbContentsComposite("p/", XpSharedPtr<ZbContents>()));
        XpSharedPtr<ZbContents> child(new ZbContentsItem("c.jpg", parent));
        ASSERT_EQ(ZB_OK, parent->AddChild(child));
        {
            std::lock_guard<std::mutex> lock(slotMutex);
            slot = child;
        }
        parent = XpSharedPtr<ZbContents>();  // races the readers' GetParent
    });
    for (int reader = 0; reader < 2; ++reader) {
        runner.Add([&](long) {
            XpSharedPtr<ZbContents> child;
            {
                std::lock_guard<std::mutex> lock(slotMutex);
                child = slot;
            }
            if (child.get() == nullptr) return;
            const XpSharedPtr<ZbContents> parent = child->GetParent();
            if (parent.get() != nullptr && parent->GetUrl() != "p/") ++wrong;
            const XpSharedPtr<ZbContents> self = child->GetSharedSelf();
            if (self.get() != nullptr && self.get() != child.get()) ++wrong;
        });
    }
    {
        const xptest::Watchdog watchdog = StressWatchdog("parent release stress");
        runner.Run();
    }
    EXPECT_EQ(0, wrong.load());
    // Once the run is over every parent is gone.
    std::lock_guard<std::mutex> lock(slotMutex);
    ASSERT_NE(nullptr, slot.get());
    EXPECT_EQ(nullptr, slot->GetParent().get());
    EXPECT_EQ(nullptr, slot->GetSharedSelf().get());
}

} // namespace
