// ZmApplication (Hiding): Hide and the way back on a desktop whose window
// manager iconifies windows.
#import <AppKit/AppKit.h>

#include "ZmApplication.h"

#include "PlatformIconify.h"
#include "PlatformWindowActivation.h"

namespace {

// What Hide put away (one application object per process): the windows it
// took off the screen, front first, those of them it ordered out (the
// window manager iconified the others), and the key and main windows of
// then; all retained. No windows while the application is not hidden.
struct HiddenWindows {
    NSArray* windows = nil;
    NSMutableArray* orderedOut = nil;
    NSWindow* key = nil;
    NSWindow* main = nil;
};

HiddenWindows g_hidden;
// While the windows Hide put away are ordered in again: the application
// still counts as hidden.
bool g_showing = false;

// Whether Hide put the window away.
bool IsHidden(NSWindow* window) {
    return window != nil && g_hidden.windows != nil && [g_hidden.windows indexOfObjectIdenticalTo:window] != NSNotFound;
}

// Whether the window still belongs to the application (it may have gone
// while the application was hidden).
bool IsWindowOfApplication(NSApplication* application, NSWindow* window) {
    return window != nil && [[application windows] indexOfObjectIdenticalTo:window] != NSNotFound;
}

} // namespace

@implementation ZmApplication (Hiding)

// Every window Hide put away comes back where it stood, and the key and main
// windows are those of before, the main one in front; a window the user
// brought back (`chosen`: the window manager shows it again) is key and main
// instead.
- (void)_showHiddenWindows:(NSWindow*)chosen {
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center postNotificationName:NSApplicationWillUnhideNotification object:self];
    // Released once they are shown.
    const HiddenWindows hidden = g_hidden;
    g_hidden = HiddenWindows();
    g_showing = true;
    NSArray* windows = hidden.windows;
    NSWindow* key = hidden.key;
    NSWindow* main = hidden.main;
    // The window manager tells the application it shows a window again
    // (the user's choice in its task list) after it has given that window
    // the keyboard, which activates the application and so brings it back
    // first.
    for (NSUInteger i = 0; chosen == nil && i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if ([window isMiniaturized] && platform_layer::IsShownByWindowManager(window)) chosen = window;
    }
    if (chosen != nil) {
        main = chosen;
        key = chosen;
    }
    if (!IsWindowOfApplication(self, main) || [windows indexOfObjectIdenticalTo:main] == NSNotFound) main = nil;
    if (!IsWindowOfApplication(self, key)) key = nil;
    // Still hidden while the windows are ordered in: ordered in as after
    // Hide, they keep their frames (the platform moves a titled window
    // being shown onto the screen otherwise).
    if (main != nil) {
        if ([main isMiniaturized]) {
            [main deminiaturize:self];
        } else {
            [main orderFrontRegardless];
        }
        if (![main isMainWindow] && [main canBecomeMainWindow]) [main makeMainWindow];
    }
    // The others from the back: the window manager raises each window it
    // shows again. It shows an iconified window again when it is mapped, and
    // the platform takes a miniaturized one for shown when the window
    // manager says so; mapped by the platform instead, the window would
    // ignore the window manager's next offer of the keyboard (the user's
    // first click on its title bar). A window the application has put away
    // meanwhile (the palettes, when the browser window is main) stays away.
    for (NSUInteger i = [windows count]; i-- > 0;) {
        NSWindow* window = [windows objectAtIndex:i];
        if (window == main || !IsWindowOfApplication(self, window)) continue;
        if ([hidden.orderedOut indexOfObjectIdenticalTo:window] != NSNotFound) {
            [window orderFrontRegardless];
        } else if ([window isMiniaturized] || [window isVisible]) {
            platform_layer::DeiconifyWindow(window);
        }
    }
    if (key != nil && [key isVisible] && ![key isMiniaturized] && ![key isKeyWindow]) [key makeKeyWindow];
    // The window manager activates each window it shows again; the last
    // activation is the key window's.
    NSWindow* active = [self keyWindow] != nil ? [self keyWindow] : main;
    if (active != nil) (void)platform_layer::AskToActivateWindow(active, platform_layer::ActivationSource::kUser);
    g_showing = false;
    [hidden.windows release];
    [hidden.orderedOut release];
    [hidden.key release];
    [hidden.main release];
    [center postNotificationName:NSApplicationDidUnhideNotification object:self];
}

// With a window manager, Hide asks it to iconify every window the
// application shows: the windows stay in its task list, from where the user
// brings the application back, and stand where they stood. The platform's
// own Hide (without an application icon, which this desktop has no place
// for) made a tile of its own for each window it could miniaturize, at the
// screen's bottom-left corner, and left the palettes, the toolbar and the
// menu bar on the screen. A window the window manager does not minimise (the
// menu bar, a dock) is ordered out and in again. Without a window manager
// the platform's Hide stays: its tiles are then the way back.
- (void)hide:(id)sender {
    if (g_hidden.windows != nil) return;
    if (!platform_layer::WindowManagerRuns()) {
        [super hide:sender];
        return;
    }
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center postNotificationName:NSApplicationWillHideNotification object:self];
    NSMutableArray* shown = [NSMutableArray array];
    NSArray* ordered = GSOrderedWindows();
    for (NSUInteger i = 0; i < [ordered count]; ++i) {
        NSWindow* window = [ordered objectAtIndex:i];
        if (![window isVisible] || ![window canHide] || window == [self iconWindow]) continue;
        if (([window styleMask] & (NSMiniWindowMask | NSIconWindowMask)) != 0) continue;
        [shown addObject:window];
    }
    g_hidden.windows = [shown copy];
    g_hidden.orderedOut = [[NSMutableArray alloc] init];
    g_hidden.key = [[self keyWindow] retain];
    g_hidden.main = [[self mainWindow] retain];
    // No window becomes key or main as the others go.
    [g_hidden.key resignKeyWindow];
    [g_hidden.main resignMainWindow];
    for (NSUInteger i = 0; i < [shown count]; ++i) {
        NSWindow* window = [shown objectAtIndex:i];
        if (([window styleMask] & NSMiniaturizableWindowMask) != 0) {
            // Iconified by the window manager (see
            // platform_layer::LeaveMiniwindowsToWindowManager).
            [window miniaturize:self];
        } else if (!platform_layer::IconifyWindow(window)) {
            [g_hidden.orderedOut addObject:window];
            [window orderOut:self];
        }
    }
    [center postNotificationName:NSApplicationDidHideNotification object:self];
}

- (BOOL)isHidden {
    return g_hidden.windows != nil || g_showing || [super isHidden];
}

- (void)unhide:(id)sender {
    if (g_hidden.windows != nil) [self _showHiddenWindows:nil];
    [super unhide:sender];
}

- (void)unhideWithoutActivation {
    if (g_hidden.windows != nil) {
        [self _showHiddenWindows:nil];
        return;
    }
    [super unhideWithoutActivation];
}

// The window manager's word that it iconified a window: while the
// application is hidden, Hide's own request done (the platform would
// miniaturize the window a second time, or beep for a window it cannot
// miniaturize); read only once the window manager shows the window again
// (the user restored it at once), out of date (the platform would iconify
// it again). Its word that it showed a window Hide put away again: the
// user bringing the application back through that window.
- (BOOL)_hidingTakesEvent:(NSEvent*)event {
    if ([event type] != NSAppKitDefined) return NO;
    NSWindow* window = [event window];
    switch ([event subtype]) {
    case GSAppKitWindowMiniaturize:
        if (IsHidden(window)) return YES;
        return window != nil && ![window isMiniaturized] && platform_layer::IsShownByWindowManager(window);
    case GSAppKitWindowDeminiaturize:
        if (IsHidden(window)) [self _showHiddenWindows:window];
        return NO;
    default: return NO;
    }
}

@end
