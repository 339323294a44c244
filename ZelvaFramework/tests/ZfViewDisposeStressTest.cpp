// Disposal of view models while both dispatcher threads deliver to them: the
// ordinary dispatcher deletes each disposed view model once, never while the
// waiting dispatcher is inside it, and no window callback starts after
// Dispose returned. Meant to run under AddressSanitizer (a deletion during a
// delivery is a use after free) and ThreadSanitizer; the rounds are bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ZfApplication.h"
#include "ZfFakePlug.h"
#include "ZfFrameworkTestKit.h"
#include "ZfView.h"

namespace {

constexpr int kRounds = 150;
constexpr int kNotificationsPerQueue = 4;
constexpr int kCode = zfNotifyHistoryChanged;

std::atomic<int> g_deletions{0};

// Reads its own members in every delivery, so a delivery to a deleted
// object touches freed memory.
class BusyView : public ZfView {
public:
    explicit BusyView(int id) : m_id(id), m_seen(0) {}
    ~BusyView() override {
        m_id = -1;
        ++g_deletions;
    }
    int OnNotification(XpSharedPtr<ZfNotification> notification) override {
        EXPECT_GE(m_id, 0);
        ++m_seen;
        return ZfView::OnNotification(notification);
    }

private:
    int m_id;
    std::atomic<int> m_seen;
};

XpSharedPtr<ZfNotification> Make(bool waitable) {
    return XpSharedPtr<ZfNotification>(
        new ZfNotificationInternal(XpSharedPtr<ZfDocument>(), kCode, XpSharedPtr<ZfObject>(), waitable, true));
}

class ZfViewDisposeStress : public zftest::FrameworkTest {};

TEST_F(ZfViewDisposeStress, DisposeWhileBothQueuesDeliver) {
    g_deletions = 0;
    std::vector<std::unique_ptr<zftest::FakePlug>> plugs;
    std::vector<BusyView*> views;
    for (int round = 0; round < kRounds; ++round) {
        plugs.emplace_back(new zftest::FakePlug);
        views.push_back(new BusyView(round));
        plugs.back()->Attach(*views.back());
    }
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kNotificationsPerQueue; ++i) {
            Notifications().Post(Make(true));
            Notifications().Post(Make(false));
        }
        views[round]->Dispose();
        plugs[round]->MarkDisconnected();
    }
    // One more ordinary delivery after the last hand-over, then both queues
    // are empty.
    ASSERT_TRUE(zftest::Drain(m_recorder, true));
    ASSERT_TRUE(zftest::Drain(m_recorder));
    EXPECT_EQ(kRounds, g_deletions.load());
    for (const auto& plug : plugs) {
        EXPECT_EQ(0, plug->LateCallbacks());
        EXPECT_EQ(0, plug->CallbacksInside());
    }
}

} // namespace
