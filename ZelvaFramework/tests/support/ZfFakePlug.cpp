// The fake Cocoa object of the view-model tests.
#include "ZfFakePlug.h"

#include <chrono>

namespace zftest {

namespace {
std::chrono::seconds Guard() { return std::chrono::seconds(kWaitGuardSeconds); }
} // namespace

void FakePlug::ConnectTo(ZfUIPlug& plug) { plug.Connect(&FakePlug::PostCallback, &FakePlug::UpdateCallback, this); }

// The callbacks go in before StartObserving, so a notification that reaches the view as soon as it
// observes already finds them.
void FakePlug::Attach(ZfView& view) {
    ConnectTo(view);
    view.StartObserving();
}

void FakePlug::SetAnswer(int answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answer = answer;
}

int FakePlug::PostCallback(XpSharedPtr<ZfNotification>* notification, void* data) {
    FakePlug* self = static_cast<FakePlug*>(data);
    int answer;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        // The shared pointer keeps the payload alive as long as the post is kept, so no later
        // payload can turn up at the bare address in the record. Recording comes before Enter, so
        // the post of a held callback can already be read.
        self->m_posts.push_back(Post{RecordOf(*notification), (*notification)->GetData()});
        // Read before the callback may be held: a SetAnswer during the hold changes only later
        // posts.
        answer = self->m_answer;
    }
    self->Enter();
    self->Leave();
    return answer;
}

void FakePlug::UpdateCallback(void* data) {
    FakePlug* self = static_cast<FakePlug*>(data);
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        ++self->m_updates;
    }
    self->Enter();
    self->Leave();
}

// Counts the callback in (late when the owner has disconnected), tells the
// waiters, and stays while callbacks are held.
void FakePlug::Enter() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_inside;
    if (m_disconnected) ++m_late;
    m_changed.notify_all();
    // This wait has no time limit, unlike those of the test: after HoldCallbacks, the dispatcher
    // thread stays here until ReleaseHeld.
    m_changed.wait(lock, [this] { return !m_hold; });
}

void FakePlug::Leave() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_inside;
    }
    m_changed.notify_all();
}

std::vector<FakePlug::Post> FakePlug::Posts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts;
}

std::vector<int> FakePlug::PostedCodes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int> codes;
    for (const Post& post : m_posts) codes.push_back(post.record.code);
    return codes;
}

int FakePlug::PostCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_posts.size());
}

int FakePlug::PostCount(int code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Post& post : m_posts) n += post.record.code == code;
    return n;
}

int FakePlug::UpdateCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_updates;
}

void FakePlug::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A hold, the callbacks inside and the late count carry on. After three posts and a Clear,
    // WaitForPosts(1) needs a new post.
    m_posts.clear();
    m_updates = 0;
}

bool FakePlug::WaitForPosts(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Guard(), [&] { return static_cast<int>(m_posts.size()) >= count; });
}

bool FakePlug::WaitForUpdates(int count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, Guard(), [&] { return m_updates >= count; });
}

void FakePlug::HoldCallbacks() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hold = true;
}

bool FakePlug::WaitUntilInside() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Needs HoldCallbacks first: a callback that is not held may enter and leave before this
    // thread looks, which leaves m_inside at 0.
    return m_changed.wait_for(lock, Guard(), [this] { return m_inside > 0; });
}

void FakePlug::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
    }
    m_changed.notify_all();
}

void FakePlug::MarkDisconnected() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_disconnected = true;
    // Callbacks already inside have passed the check in Enter, so they are added here. One running
    // at the mark and two starting after it give 3.
    m_late += m_inside;
}

int FakePlug::LateCallbacks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_late;
}

int FakePlug::CallbacksInside() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inside;
}

} // namespace zftest
