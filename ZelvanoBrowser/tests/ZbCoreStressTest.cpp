// The browser core's life cycle under load: a core is made, initialised,
// set to enumerate a folder that another thread keeps changing, asked for
// data, and destroyed with work still queued, over and over for the stress
// budget. The sanitizer builds turn any race, use after free or leak of
// these rounds into a failure; the test itself checks that no observer is
// called once it has been removed and that every destruction ends (a
// watchdog ends a hang).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ImageFileFixtures.h"
#include "WjxBuilder.h"
#include "XpStress.h"
#include "XpTestSupport.h"
#include "ZbCore.h"
#include "ZbSettingsTestKit.h"

namespace {

// Counts what reaches it after its removal, and hands out the children of
// the first completed enumeration.
class ProbeObserver : public ZbContentsObserver {
public:
    void OnContentsNotification(const XpSharedPtr<ZbContentsNotification>& notification) override {
        if (removed.load()) ++callsAfterRemoval;
        if (notification->GetType() != zbNotifyEnumeration || notification->GetValue() == zbEnumerationStarted)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended) return;
            m_ended = true;
            m_children = notification->GetContentsSet();
        }
        m_changed.notify_all();
    }

    // The files of the folder when its enumeration has ended; false when
    // none ended within the guard time.
    bool WaitForChildren(std::vector<XpSharedPtr<ZbContents>>* files) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(zftest::kWaitGuardSeconds), [this] { return m_ended; }))
            return false;
        if (m_children.get() != nullptr)
            for (const XpSharedPtr<ZbContents>& child : *m_children)
                if (child->GetChildren().get() == nullptr) files->push_back(child);
        m_children = ZbContentsSetPtr();
        return true;
    }

    std::atomic<bool> removed{false};
    std::atomic<int> callsAfterRemoval{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
    ZbContentsSetPtr m_children;
};

class ZbCoreStress : public zbtest::BrowserTest {
protected:
    std::string Path(const std::string& name) const { return m_dir.file(name); }

    xptest::TempDir m_dir;
};

TEST_F(ZbCoreStress, CoresComeAndGoWhileTheFolderChanges) {
    filefix::JpegPlan plan;
    plan.width = 96;
    plan.height = 64;
    const std::vector<unsigned char> jpeg = filefix::BuildJpeg(plan);
    for (int i = 0; i < 24; ++i) ASSERT_TRUE(xptest::WriteFile(Path("p" + std::to_string(i) + ".jpg"), jpeg));
    ASSERT_TRUE(rawtest::WriteBytes(Path("r.wjx"), rawtest::BuildWjx(rawtest::WjxPlan::Default()).bytes));
    ASSERT_EQ(0, ::mkdir(Path("sub").c_str(), 0755));

    // The writer adds, rewrites, renames and deletes files of the folder
    // until the rounds are over.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (long step = 0; !done.load(); ++step) {
            const std::string a = Path("w" + std::to_string(step % 6) + ".jpg");
            const std::string b = Path("v" + std::to_string(step % 6) + ".jpg");
            switch (step % 4) {
            case 0: (void)xptest::WriteFile(a, jpeg); break;
            case 1: (void)xptest::WriteFile(a, std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)); break;
            case 2: (void)::rename(a.c_str(), b.c_str()); break;
            default: (void)::unlink(b.c_str()); break;
            }
            std::this_thread::yield();
        }
    });

    const auto end = std::chrono::steady_clock::now() + xptest::StressDuration();
    long rounds = 0;
    do {
        xptest::Watchdog watchdog(std::chrono::seconds(zftest::kWaitGuardSeconds), "a round of the core's life cycle");
        std::unique_ptr<ZbCore> core(new ZbCore);
        ASSERT_EQ(0, core->Initialize());
        ProbeObserver probe;
        core->AddContentsObserver(&probe);
        ASSERT_EQ(0, core->StartEnumeration(m_dir.path().c_str(), static_cast<int>(rounds % 2)));
        // Every third core goes while its enumeration may still run.
        if (rounds % 3 != 0) {
            std::vector<XpSharedPtr<ZbContents>> files;
            ASSERT_TRUE(probe.WaitForChildren(&files));
            if (!files.empty()) {
                const ZbContentsListPtr list(new std::vector<XpSharedPtr<ZbContents>>(files));
                EXPECT_EQ(0, core->RequestData(list, {{0x103, 4}, {0x104, 3}, {0x105, 2}}));
                core->HurryUp(ZbContentsListPtr(new std::vector<XpSharedPtr<ZbContents>>(1, files.back())));
                core->CancelCommands(files.front(), {0x105});
                core->Cancel(files[files.size() / 2], 0);
            }
        }
        core->RemoveContentsObserver(&probe);
        probe.removed = true;
        core.reset();
        EXPECT_EQ(0, probe.callsAfterRemoval.load());
        ++rounds;
    } while (std::chrono::steady_clock::now() < end);
    done = true;
    writer.join();
}

}  // namespace
