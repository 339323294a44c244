// FakePlug: the Cocoa object's stand-in for view-model tests. Connected to a
// view model's UI plug, it records every post (what a recorder keeps, plus
// the payload) and counts every update, answers posts with a settable value,
// and lets a test wait for a count. It can also hold its callbacks in flight
// (to see what a disconnect does while one runs) and tell whether a callback
// began after the owner disconnected.
//
// Thread-safe: the callbacks run on the dispatcher threads while the test
// reads on its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ZfFrameworkTestKit.h"
#include "ZfObject.h"
#include "ZfUIPlug.h"
#include "ZfView.h"

namespace zftest {

class FakePlug {
public:
    struct Post {
        Record record;
        XpSharedPtr<ZfObject> payload;
    };

    // Posts are answered with `answer` (non-zero: the window took it).
    explicit FakePlug(int answer = 1) : m_answer(answer) {}

    // Installs this object's callbacks in `plug`.
    void ConnectTo(ZfUIPlug& plug);
    // What a window does with its view model once both are complete:
    // connects this object's callbacks, then lets the view model observe.
    void Attach(ZfView& view);
    void SetAnswer(int answer);

    std::vector<Post> Posts() const;
    // The codes posted so far, in order.
    std::vector<int> PostedCodes() const;
    int PostCount() const;
    int PostCount(int code) const;
    int UpdateCount() const;
    void Clear();

    // Wait until at least that many posts (updates) arrived; false when the
    // guard time ran out.
    [[nodiscard]] bool WaitForPosts(int count);
    [[nodiscard]] bool WaitForUpdates(int count);

    // From now on each callback waits inside, after recording, until
    // ReleaseHeld; WaitUntilInside waits for one to be there.
    void HoldCallbacks();
    [[nodiscard]] bool WaitUntilInside();
    void ReleaseHeld();

    // The test's mark that the owner's disconnect has returned: a callback
    // that starts afterwards counts as late. Callbacks still running at the
    // mark count as well: the disconnect must have waited for them.
    void MarkDisconnected();
    int LateCallbacks() const;
    // Callbacks that have not returned yet.
    int CallbacksInside() const;

private:
    static int PostCallback(XpSharedPtr<ZfNotification>* notification, void* data);
    static void UpdateCallback(void* data);
    void Enter();
    void Leave();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_answer;
    std::vector<Post> m_posts;
    int m_updates = 0;
    bool m_hold = false;
    int m_inside = 0;
    bool m_disconnected = false;
    int m_late = 0;
};

} // namespace zftest
