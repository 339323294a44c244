// The helper threads' job hand-over (see XpHelperThreads.h).
#include "XpHelperThreads.h"

#include <system_error>

XpHelperThreads::XpHelperThreads(int count) {
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back(&XpHelperThreads::Run, this);
        } catch (const std::system_error&) {
            break;  // the helpers there are take the jobs
        }
    }
}

XpHelperThreads::~XpHelperThreads() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

bool XpHelperThreads::Start(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_busy || m_threads.empty() || !job) return false;
        m_busy = true;
        m_open = true;
        m_job = std::move(job);
        ++m_generation;
    }
    m_wake.notify_all();
    return true;
}

void XpHelperThreads::Finish() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_busy) return;
    m_open = false;
    m_done.wait(lock, [this] { return m_running == 0; });
    m_job = nullptr;
    m_busy = false;
}

void XpHelperThreads::Run() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
        if (m_stop) return;
        seen = m_generation;
        // A job already closed is left alone: its caller is not waiting for
        // helpers that come late.
        if (!m_open) continue;
        ++m_running;
        lock.unlock();
        m_job();
        lock.lock();
        if (--m_running == 0) m_done.notify_all();
    }
}
