// The first click of a run, sent by xdotool to an application on a private X
// server, reaches the view whole and in order once the back end's mouse
// settings were read before it. (A suite with one test: the first press of
// its process is the one tested.)
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlatformMouse.h"
#include "XpTestApplication.h"

// Keeps the left-button events it gets, in order ('d' down, 'u' up).
@interface PlatformClickRecorder : NSView {
@public
    std::string* order;
}
@end

@implementation PlatformClickRecorder
- (BOOL)acceptsFirstMouse:(NSEvent*)event {
    (void)event;
    return YES;
}
- (void)mouseDown:(NSEvent*)event {
    (void)event;
    order->push_back('d');
}
- (void)mouseUp:(NSEvent*)event {
    (void)event;
    order->push_back('u');
}
@end

namespace {

TEST(PlatformMouseGui, TheFirstClickOfTheRunArrivesAsItsPressThenItsRelease) {
    ASSERT_NE(nil, xptest::StartApplication());
    platform_layer::ReadMouseSettingsBeforeFirstPress();
    // Again: nothing changes when the settings were read already.
    platform_layer::ReadMouseSettingsBeforeFirstPress();

    std::string order;
    NSWindow* window = [[[NSWindow alloc] initWithContentRect:NSMakeRect(200, 300, 300, 200)
                                                    styleMask:NSTitledWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO] autorelease];
    [window setReleasedWhenClosed:NO];
    PlatformClickRecorder* view = [[[PlatformClickRecorder alloc] initWithFrame:NSMakeRect(0, 0, 300, 200)] autorelease];
    view->order = &order;
    [window setContentView:view];
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(xptest::RunUntil([&] { return [window isKeyWindow] && [window isVisible]; }));

    // The view's centre on the X screen (which counts from the top).
    const NSPoint centre = [window convertBaseToScreen:[view convertPoint:NSMakePoint(150, 100) toView:nil]];
    const CGFloat screenHeight = NSHeight([[NSScreen mainScreen] frame]);
    const std::string x = std::to_string(static_cast<int>(centre.x));
    const std::string y = std::to_string(static_cast<int>(screenHeight - centre.y));
    ASSERT_EQ(0, xptest::RunProgram({"xdotool", "mousemove", "--sync", x, y, "click", "1"}));

    EXPECT_TRUE(xptest::RunUntil([&] { return order.size() >= 2; })) << "got only \"" << order << "\"";
    EXPECT_EQ("du", order);
    view->order = nullptr;
    [window orderOut:nil];
}

} // namespace
