// Ends the run loop's wait on X events read ahead (GNUstep's X11 back end):
// a pipe watched in the modes the back end watches its connection in, and a
// byte written to it whenever the back end finds events already read.
#import <AppKit/AppKit.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "PlatformEventsReadAhead.h"
#include "PlatformMethodReplacement.h"

// The pipe's reading end in the run loop: a byte on it ends the wait; it is
// read empty there.
@interface PLReadAheadWake : NSObject <RunLoopEvents> {
@public
    int m_readEnd;
    int m_writeEnd;
    // A byte is on its way (written, not read yet).
    BOOL m_signalled;
}
@end

@implementation PLReadAheadWake

- (void)receivedEvent:(void*)data type:(RunLoopEventType)type extra:(void*)extra forMode:(NSString*)mode {
    (void)data;
    (void)type;
    (void)extra;
    (void)mode;
    char bytes[64];
    while (read(m_readEnd, bytes, sizeof bytes) > 0) {
    }
    m_signalled = NO;
}

@end

namespace platform_layer {

namespace {

using ShouldBlockImp = BOOL (*)(id, SEL, BOOL*);

ShouldBlockImp g_shouldBlock = nullptr;
PLReadAheadWake* g_wake = nil;

// The back end's answer (NO: events are pending in Xlib's queue, to be
// handed over at this turn of the run loop without waiting), and the pipe
// readable when so: the turn then ends with input, not with a further wait.
BOOL ShouldBlock(id server, SEL selector, BOOL* trigger) {
    const BOOL block = g_shouldBlock(server, selector, trigger);
    if (!block && !g_wake->m_signalled) {
        const char byte = 0;
        if (write(g_wake->m_writeEnd, &byte, 1) == 1) g_wake->m_signalled = YES;
    }
    return block;
}

} // namespace

void EndWaitsOnEventsReadAhead() {
    if (g_shouldBlock != nullptr) return;
    // Nothing to wake for when the back end has no such answer.
    if (InstanceMethodImplementation<ShouldBlockImp>(BackEndServerClass(), "runLoopShouldBlock:") == nullptr) return;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    g_wake = [PLReadAheadWake new];
    g_wake->m_readEnd = ends[0];
    g_wake->m_writeEnd = ends[1];
    g_wake->m_signalled = NO;
    // The modes the back end watches its connection in.
    NSString* const modes[] = {NSDefaultRunLoopMode, NSConnectionReplyMode, NSModalPanelRunLoopMode,
                               NSEventTrackingRunLoopMode};
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    for (NSString* mode : modes) {
        [loop addEvent:reinterpret_cast<void*>(static_cast<intptr_t>(ends[0]))
                  type:ET_RDESC
               watcher:g_wake
               forMode:mode];
    }
    g_shouldBlock = ReplaceBackEndMethod("runLoopShouldBlock:", &ShouldBlock);
}

} // namespace platform_layer
