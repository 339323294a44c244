// The main-thread prompt pump over AppKit's event queue.
#import <AppKit/AppKit.h>

#include "ZfWaitHelper.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "XpAutoreleasePool.h"
#include "ZfNotification.h"

namespace {

std::atomic<ZfEventPumpFunc> g_pumpForTesting{nullptr};

// The application's event queue belongs to the main thread. (On Linux the
// main thread's kernel id is the process id.)
bool IsMainThread() { return syscall(SYS_gettid) == getpid(); }

} // namespace

ZfWaitablePromptRecord* ZfNewWaitablePromptRecord(ZfObjcObject target, ZfObjcSelector selector,
                                                  const XpSharedPtr<ZfNotification>& notification) {
    return new ZfWaitablePromptRecord{target, selector, notification};
}

void ZfServeWaitablePromptRecord(ZfWaitablePromptRecord* record) {
    if (record == nullptr) return;
    XpAutoreleasePool pool;
    NSValue* value = [NSValue valueWithPointer:&record->notification];
    [record->target performSelector:record->selector withObject:value];
    delete record;  // drops the record's reference of the notification
}

ZfEventPumpFunc ZfSetEventPumpForTesting(ZfEventPumpFunc pump) { return g_pumpForTesting.exchange(pump); }

int ZfPumpMainThreadEvent() {
    if (ZfEventPumpFunc pump = g_pumpForTesting.load()) return pump();
    // Readers, writers, the batch thread and the dispatchers wait too; only
    // the main thread may take events, and only once AppKit runs.
    if (!IsMainThread() || NSApp == nil) return 0;

    XpAutoreleasePool pool;
    NSEvent* event = [NSApp nextEventMatchingMask:NSApplicationDefinedMask
                                        untilDate:nil
                                           inMode:NSDefaultRunLoopMode
                                          dequeue:YES];
    int served = 0;
    if (event != nil && [event type] == NSApplicationDefined) {
        served = 1;
        ZfServeWaitablePromptRecord(reinterpret_cast<ZfWaitablePromptRecord*>([event data1]));
    }
    return served;
}
