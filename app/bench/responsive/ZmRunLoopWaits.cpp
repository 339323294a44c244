// The benchmark program's poll(): the C library's, with the main thread's
// run-loop waits noted on the way (see ZmStallMonitor.h). <poll.h> stays out
// of this file, so that no declaration of the header's can differ from the
// definition below.
#include <dlfcn.h>
#include <pthread.h>

#include <cstring>
#include <unordered_map>

#include "ZmRunLoopWaits.h"

struct pollfd;

namespace zmbench {

namespace {

using PollFunction = int (*)(struct pollfd*, unsigned long, int);

pthread_t g_mainThread;
bool g_watching = false;
WaitObserver g_observer = nullptr;

// Whether the caller at `address` is GNUstep's run loop (its library);
// answered once per call site. Main thread only.
bool FromRunLoop(void* address) {
    static std::unordered_map<void*, bool> known;
    const auto found = known.find(address);
    if (found != known.end()) return found->second;
    Dl_info info;
    const bool runLoop = dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
                         std::strstr(info.dli_fname, "libgnustep-base") != nullptr;
    known.emplace(address, runLoop);
    return runLoop;
}

} // namespace

void WatchRunLoopWaits(WaitObserver observer) {
    g_mainThread = pthread_self();
    g_observer = observer;
    g_watching = true;
}

} // namespace zmbench

extern "C" int poll(struct pollfd* fds, unsigned long count, int timeout) {
    static const auto real = reinterpret_cast<zmbench::PollFunction>(dlsym(RTLD_NEXT, "poll"));
    if (!zmbench::g_watching || timeout == 0 || !pthread_equal(pthread_self(), zmbench::g_mainThread) ||
        !zmbench::FromRunLoop(__builtin_return_address(0)))
        return real(fds, count, timeout);
    zmbench::g_observer(true);
    const int result = real(fds, count, timeout);
    zmbench::g_observer(false);
    return result;
}
