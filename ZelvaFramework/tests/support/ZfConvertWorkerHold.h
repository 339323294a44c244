// Holds the convert workers of the application object: every worker runs a
// task that waits until the hold is released, so that the conversions
// requested meanwhile stay queued. For tests that must act while a
// conversion is under way, however fast the machine would finish it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "XpSharedPtr.h"
#include "ZfDocument.h"

namespace zftest {

class ConvertWorkerHold {
public:
    // Queues one waiting task per worker ahead of every other task and
    // returns once each worker runs one. The application object (and its
    // convert manager) must exist and outlive the hold.
    ConvertWorkerHold();
    // Releases the workers, ends the watch and returns once every worker
    // has left its waiting task (none of them touches the hold after).
    ~ConvertWorkerHold();
    ConvertWorkerHold(const ConvertWorkerHold&) = delete;
    ConvertWorkerHold& operator=(const ConvertWorkerHold&) = delete;

    // Lets the workers go (again: nothing).
    void Release();
    // Releases the workers from a thread of its own once every task of the
    // conversion pending for image 0 of `document` is cancelled: what
    // was queued then is never run. Release() ends the watch too.
    void ReleaseWhenCancelled(const XpSharedPtr<ZfDocument>& document);
    // How many workers took a waiting task so far.
    int Held() const { return m_held.load(); }

    // Called by the waiting tasks.
    void Wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    std::atomic<int> m_held{0};
    // Workers inside Wait (guarded by m_mutex).
    int m_waiting = 0;
    std::thread m_watch;
};

} // namespace zftest
