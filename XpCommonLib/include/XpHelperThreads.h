// Helper threads kept for work split over every processor: a fixed set of
// plain threads that wait between jobs, so that a caller who shares a piece
// of work with them (a reduction in row bands, say) does not pay for
// starting and ending threads each time. One job runs at a time; a caller
// who finds the helpers busy is told so at once and does the work its own
// way.
//
// The helpers are plain threads (not registered with the Objective-C
// runtime, no autorelease pool): a job must not touch runtime objects.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class XpHelperThreads {
public:
    // Starts up to `count` helpers; fewer when the system refuses a thread
    // (GetCount says how many run; none for a count of 0 or less).
    explicit XpHelperThreads(int count);
    // Ends the helpers and waits for them. A job started must have been
    // waited for (Finish) before.
    ~XpHelperThreads();
    XpHelperThreads(const XpHelperThreads&) = delete;
    XpHelperThreads& operator=(const XpHelperThreads&) = delete;

    int GetCount() const { return static_cast<int>(m_threads.size()); }

    // Has every helper that wakes before Finish call `job` once, at the same
    // time as the caller goes on. False, with nothing started, when another
    // job is under way or there are no helpers. The job (and whatever it
    // uses) must stay valid until Finish returns; it must not throw.
    [[nodiscard]] bool Start(std::function<void()> job);

    // Only after a Start that returned true, by the same caller: closes the
    // job to helpers that have not taken it yet and waits until every helper
    // that did has returned from it. The helpers are then free for the next
    // job.
    void Finish();

private:
    void Run();

    std::mutex m_lock;
    std::condition_variable m_wake;     // a job was started, or the end
    std::condition_variable m_done;     // the last helper left the job
    std::function<void()> m_job;
    uint64_t m_generation = 0;          // counts the jobs started
    bool m_open = false;                // helpers may still take the job
    bool m_busy = false;                // from Start to Finish
    bool m_stop = false;
    int m_running = 0;                  // helpers inside the job
    std::vector<std::thread> m_threads;
};
