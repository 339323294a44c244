// A click the X server delivered while the application was busy: Xlib reads
// it ahead during a timer's round trip to the server, in the middle of a
// wait for the next event. The wait hands it out, in each mode the
// application waits for input in (the main loop, a dialog's run, a button's
// tracking), rather than sleeping on until another X event comes.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSDisplayServer.h>
#include <gtest/gtest.h>

#include "PlatformEventsReadAhead.h"
#include "XpTestApplication.h"

// Last: Xlib's macros (None, Bool) would clash with the headers above.
#include <X11/Xlib.h>

// A timer's work that reads a press and release ahead: another connection
// sends them to the window, and a round trip of the application's own
// connection makes Xlib read them into its queue.
@interface PlatformReadAheadSender : NSObject {
@public
    Display* sender;
    Display* application;
    Window window;
    bool sent;
}
- (void)sendAndReadAhead:(NSTimer*)timer;
@end

@implementation PlatformReadAheadSender
- (void)sendAndReadAhead:(NSTimer*)timer {
    (void)timer;
    const int types[] = {ButtonPress, ButtonRelease};
    for (int type : types) {
        XEvent event = {};
        event.xbutton.type = type;
        event.xbutton.display = sender;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(sender);
        event.xbutton.x = 20;
        event.xbutton.y = 20;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent(sender, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
    // The server has queued both for the application's connection...
    XSync(sender, False);
    // ...which reads them before the reply to its own request.
    XSync(application, False);
    sent = true;
}
@end

namespace {

TEST(PlatformEventsReadAheadGui, AClickReadAheadDuringAWaitIsHandedOutInThatWait) {
    ASSERT_NE(nil, xptest::StartApplication());
    platform_layer::EndWaitsOnEventsReadAhead();
    // Again: nothing changes once it is done.
    platform_layer::EndWaitsOnEventsReadAhead();

    NSWindow* window = [[[NSWindow alloc] initWithContentRect:NSMakeRect(200, 300, 300, 200)
                                                    styleMask:NSTitledWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO] autorelease];
    [window setReleasedWhenClosed:NO];
    [window orderFront:nil];
    ASSERT_TRUE(xptest::RunUntil([&] { return [window isVisible] == YES; }));
    GSDisplayServer* server = GSServerForWindow(window);
    Display* display = static_cast<Display*>([server serverDevice]);
    const Window device = reinterpret_cast<Window>([server windowDevice:static_cast<int>([window windowNumber])]);
    ASSERT_NE(nullptr, display);
    ASSERT_NE(0u, device);
    Display* sender = XOpenDisplay(DisplayString(display));
    ASSERT_NE(nullptr, sender);

    NSString* const modes[] = {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode};
    for (NSString* mode : modes) {
        SCOPED_TRACE([mode UTF8String]);
        // A quiet start: whatever the server sent by now (the window's own
        // events) is read and served, so that nothing else ends the wait.
        XSync(display, False);
        while ([NSApp nextEventMatchingMask:NSAnyEventMask
                                  untilDate:[NSDate distantPast]
                                     inMode:NSDefaultRunLoopMode
                                    dequeue:YES] != nil) {
        }
        PlatformReadAheadSender* work = [[[PlatformReadAheadSender alloc] init] autorelease];
        work->sender = sender;
        work->application = display;
        work->window = device;
        work->sent = false;
        NSTimer* timer = [NSTimer timerWithTimeInterval:0
                                                 target:work
                                               selector:@selector(sendAndReadAhead:)
                                               userInfo:nil
                                                repeats:NO];
        [[NSRunLoop currentRunLoop] addTimer:timer forMode:mode];
        // The guard only ends a wait that would not end otherwise.
        NSEvent* press = [NSApp nextEventMatchingMask:NSLeftMouseDownMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:xptest::kGuardSeconds]
                                               inMode:mode
                                              dequeue:YES];
        EXPECT_TRUE(work->sent);
        EXPECT_NE(nil, press) << "the press stayed queued until the wait's guard";
        EXPECT_EQ(window, [press window]);
        NSEvent* release = [NSApp nextEventMatchingMask:NSLeftMouseUpMask
                                              untilDate:[NSDate dateWithTimeIntervalSinceNow:xptest::kGuardSeconds]
                                                 inMode:mode
                                                dequeue:YES];
        EXPECT_NE(nil, release);
        [timer invalidate];
    }
    XCloseDisplay(sender);
    [window orderOut:nil];
}

} // namespace
