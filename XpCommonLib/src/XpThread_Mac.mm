// Threads over POSIX threads and the GNUstep runtime. The start routine
// registers the thread with the runtime and runs the entry inside a pool of
// its own; a scope guard frees the start block, releases the pool and
// unregisters the thread both when the entry returns and when it ends the
// thread with Exit (glibc's pthread_exit unwinds the stack, so the guard's
// destructor runs then too). The reacting slice is set through
// sched_setattr, which the C library does not wrap.
#import <Foundation/Foundation.h>

#include "XpAutoreleasePool.h"
#include "XpThread_Mac.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <memory>
#include <new>
#include <optional>

int XpMapSchedResult(int result) {
    switch (result) {
    case 0: return XP_OK;
    case EINVAL:
    case ENOTSUP: return XP_E_THREAD_NOTSUP;
    case ENOSYS: return XP_E_THREAD_NOSYS;
    default: return XP_E_THREAD_INVALID;
    }
}

// The body of the one GNUstep thread that turns the runtime multi-threaded.
@interface XpThreadRuntimeStarter : NSObject
+ (void)runNothing:(id)ignored;
@end

@implementation XpThreadRuntimeStarter
+ (void)runNothing:(id)ignored {
    (void)ignored;
}
@end

namespace {

struct StartBlock {
    XpThread::EntryFunc entry;
    void* argument;
    std::atomic<pid_t>* tid;
};

// Runs on the new thread for the whole run of its entry; the destructor is
// the way out for a normal return and for pthread_exit alike.
class ThreadRun {
public:
    // Takes the start block over; it goes when the run ends.
    explicit ThreadRun(StartBlock* block) : m_block(block) {
        m_registered = GSRegisterCurrentThread();
        m_pool.emplace();
    }
    ~ThreadRun() {
        m_block.reset();
        m_pool.reset();
        if (m_registered) GSUnregisterCurrentThread();
    }
    ThreadRun(const ThreadRun&) = delete;
    ThreadRun& operator=(const ThreadRun&) = delete;

private:
    std::unique_ptr<StartBlock> m_block;
    std::optional<XpAutoreleasePool> m_pool;
    BOOL m_registered = NO;
};

bool IsRealTimePolicy(int policy) { return policy == SCHED_FIFO || policy == SCHED_RR; }

// The kernel's sched_attr (first version, 48 bytes; the kernel takes any
// size from it on).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
};
constexpr uint64_t kSchedFlagResetOnFork = 0x01;

} // namespace

XpThread::XpThread() : m_thread(), m_tid(0) {}

XpThread::~XpThread() {}

void* XpThread::StartRoutine(void* startBlock) {
    StartBlock* block = static_cast<StartBlock*>(startBlock);
    // The handle lives until Join, which cannot finish before this thread.
    block->tid->store(gettid(), std::memory_order_release);
    EntryFunc entry = block->entry;
    void* argument = block->argument;
    int result;
    {
        ThreadRun run(block);
        result = entry(argument);
    }
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

XpThread* XpThread::Create(EntryFunc entry, void* argument) {
    if (entry == nullptr) return nullptr;
    // The runtime must know the creating thread before any other registers,
    // and it must turn multi-threaded here, before the first thread runs.
    // GNUstep makes that change when a second thread first registers: for a
    // thread of its own it does so on the starting thread before the thread
    // exists, but for one that registers itself (ours) on the new thread,
    // where the classes that set up their locks then (text storage, lazy
    // locks) would do so while the starting thread already uses them. A
    // thread of GNUstep's own that ends at once makes the change here. Its
    // thread object is kept for the process: whichever thread let it go last
    // would free what the ended thread allocated, handed over by GNUstep's
    // reference count alone, which ThreadSanitizer cannot see.
    static std::once_flag runtimeKnowsCreator;
    static NSThread* runtimeStarter = nil;
    std::call_once(runtimeKnowsCreator, [] {
        XpAutoreleasePool pool;
        [NSThread currentThread];
        if (![NSThread isMultiThreaded]) {
            runtimeStarter = [[NSThread alloc] initWithTarget:[XpThreadRuntimeStarter class]
                                                     selector:@selector(runNothing:)
                                                       object:nil];
            [runtimeStarter start];
        }
    });

    std::unique_ptr<XpThread> handle;
    std::unique_ptr<StartBlock> block;
    try {
        handle.reset(new XpThread);
        block.reset(new StartBlock{entry, argument, &handle->m_tid});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (pthread_create(&handle->m_thread, nullptr, &XpThread::StartRoutine, block.get()) != 0)
        return nullptr;
    block.release();          // the new thread's now: ThreadRun frees it
    return handle.release();  // the caller's, until Join
}

int XpThread::Join(XpThread* thread) {
    if (thread == nullptr) return XP_E_THREAD_INVALID;
    if (thread->IsCurrentThread()) return XP_E_THREAD_JOIN_SELF;
    void* value = nullptr;
    int exitValue = 0;
    if (pthread_join(thread->m_thread, &value) == 0 && value != PTHREAD_CANCELED)
        exitValue = static_cast<int>(reinterpret_cast<intptr_t>(value));
    delete thread;
    return exitValue;
}

void XpThread::Exit(int value) { pthread_exit(reinterpret_cast<void*>(static_cast<intptr_t>(value))); }

int XpThread::Yield() { return sched_yield(); }

int XpThread::SetCurrentThreadReacting() {
    const int scheduler = sched_getscheduler(0);
    if (scheduler == -1) return XpMapSchedResult(errno);
    if ((scheduler & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) return XP_E_THREAD_NOTSUP;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (nice == -1 && errno != 0) return XpMapSchedResult(errno);
    SchedAttr attr = {};
    attr.size = sizeof(attr);
    attr.policy = SCHED_OTHER;
    // The nice value is part of the call: the one read above, so that it
    // stays. Reset-on-fork keeps the slice from the threads this one starts
    // (the workers the slice is meant to overtake among them).
    attr.nice = nice;
    attr.runtime = static_cast<uint64_t>(kReactingSliceMicroseconds) * 1000u;
    attr.flags = kSchedFlagResetOnFork;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) == 0) return XP_OK;
    return XpMapSchedResult(errno);
}

int XpThread::Sleep(int milliseconds) {
    if (milliseconds <= 0) return 0;
    // nanosleep rather than usleep(ms * 1000): no overflow for long sleeps.
    struct timespec span;
    span.tv_sec = milliseconds / 1000;
    span.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    return nanosleep(&span, nullptr) == 0 ? 0 : -1;
}

bool XpThread::IsCurrentThread() const { return pthread_equal(m_thread, pthread_self()) != 0; }

bool XpThread::IsSameThread(const XpThread& other) const { return pthread_equal(m_thread, other.m_thread) != 0; }

pid_t XpThread::Tid() const {
    // Published by the thread as its first step; only a caller that asks at
    // once after Create can get here first.
    pid_t tid;
    while ((tid = m_tid.load(std::memory_order_acquire)) == 0) sched_yield();
    return tid;
}

int XpThread::GetPriority() const {
    int policy = 0;
    struct sched_param param;
    if (pthread_getschedparam(m_thread, &policy, &param) != 0) return 0;
    if (IsRealTimePolicy(policy)) return param.sched_priority;
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid()));
    if (nice == -1 && errno != 0) return 0;
    return -nice;
}

int XpThread::SetPriority(int priority) {
    int policy = 0;
    struct sched_param param;
    int r = pthread_getschedparam(m_thread, &policy, &param);
    if (r != 0) return XpMapSchedResult(r);
    if (IsRealTimePolicy(policy)) {
        param.sched_priority = priority;
        return XpMapSchedResult(pthread_setschedparam(m_thread, policy, &param));
    }
    if (priority < kMinNicePriority || priority > kMaxNicePriority) return XP_E_THREAD_NOTSUP;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(Tid()), -priority) == 0) return 0;
    // Raising needs privilege; without it the change is accepted with no effect.
    if (errno == EACCES || errno == EPERM) return 0;
    return XpMapSchedResult(errno);
}

int XpThread::StepPriority(int step) {
    int policy = 0;
    struct sched_param param;
    int r = pthread_getschedparam(m_thread, &policy, &param);
    if (r != 0) return XpMapSchedResult(r);
    int current = param.sched_priority;
    if (!IsRealTimePolicy(policy)) {
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(Tid()));
        if (nice == -1 && errno != 0) return XpMapSchedResult(errno);
        current = -nice;
    }
    return SetPriority(current + step);
}

int XpThread::IncreasePriority() { return StepPriority(+1); }

int XpThread::DecreasePriority() { return StepPriority(-1); }
