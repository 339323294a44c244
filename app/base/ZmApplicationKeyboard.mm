// ZmApplication (Keyboard): the keyboard made the application's again by the
// user's own doing.
#import <AppKit/AppKit.h>

#include "ZmApplicationKeyboard.h"

#include "PlatformInputFocus.h"
#include "PlatformWindowMapping.h"

// The application object's own look at the key window's keyboard
// (ZmApplication.mm).
@interface ZmApplication (KeyboardFollowingLook)
- (void)_followKeyWindowSoon;
- (void)_followKeyWindow;
@end

namespace {

// Whether the last modal run was stopped while the application was active:
// the user answered it with the keyboard or the mouse.
bool g_stoppedWhileActive = false;
// The window the keyboard goes back to once the run's window has left the
// screen (retained), and whether it is claimed; nil when none waits.
NSWindow* g_back = nil;
bool g_claimBack = false;
// A press on one of the application's windows waits for the next look at
// the keyboard.
bool g_pressClaims = false;
bool g_watchingMenus = false;

// Whether the keyboard may go back to the window after the run: shown, and
// on the virtual desktop the user is on (a run that came to the user's
// desktop from the one the window is on leaves it there, out of reach).
bool CanTakeKeyboardBack(NSWindow* window, NSWindow* run) {
    return window != nil && window != run && [window isVisible] && platform_layer::StandsOnCurrentDesktop(window);
}

// The window the keyboard goes back to after a run: the one key before it,
// or the main window when that was a floating panel (a palette, the
// toolbar), which the keys of the image reach through it; nil when neither
// is still on the screen, on the user's desktop.
NSWindow* KeyboardWindowAfterModal(NSWindow* run, NSWindow* key, NSWindow* main) {
    // A run that ended inside another (the page set-up the print dialog
    // ran): the keyboard goes back to the outer run's window, a panel too.
    NSWindow* outer = [NSApp modalWindow];
    if (outer != nil && outer != run) return CanTakeKeyboardBack(outer, run) ? outer : nil;
    const BOOL floating = [key isKindOfClass:[NSPanel class]] && [static_cast<NSPanel*>(key) isFloatingPanel];
    if (floating && CanTakeKeyboardBack(main, run)) return main;
    if (CanTakeKeyboardBack(key, run)) return key;
    return CanTakeKeyboardBack(main, run) ? main : nil;
}

} // namespace

@implementation ZmApplication (Keyboard)

- (void)stopModalWithCode:(NSInteger)code {
    if ([self modalWindow] != nil) g_stoppedWhileActive = [self isActive] == YES;
    [super stopModalWithCode:code];
}

- (void)_giveKeyboardBackAfterModal:(NSWindow*)window key:(NSWindow*)previousKey main:(NSWindow*)previousMain {
    const bool claim = g_stoppedWhileActive;
    g_stoppedWhileActive = false;
    if (previousMain != nil && previousMain != window && [previousMain isVisible] &&
        [previousMain canBecomeMainWindow] && ![previousMain isMainWindow]) {
        [previousMain makeMainWindow];
    }
    NSWindow* back = KeyboardWindowAfterModal(window, previousKey, previousMain);
    if (back == nil) return;
    if (![back isKeyWindow]) [back makeKeyWindow];
    // The run's window may leave the screen only after the run (the
    // platform's alert panel does), and the window manager then hands the
    // keyboard on as it sees fit: once more at the next turn.
    [g_back release];
    g_back = [back retain];
    g_claimBack = claim;
    NSArray* modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
    [NSObject cancelPreviousPerformRequestsWithTarget:self selector:@selector(_keyboardBackAfterModal) object:nil];
    [self performSelector:@selector(_keyboardBackAfterModal) withObject:nil afterDelay:0 inModes:modes];
}

- (void)_keyboardBackAfterModal {
    NSWindow* back = [g_back autorelease];
    g_back = nil;
    const bool claim = g_claimBack;
    g_claimBack = false;
    // Another run has begun meanwhile (it has the keyboard), or the window
    // has gone. A run that ended inside another gave the keyboard back to
    // the outer run's window, which runs still.
    NSWindow* running = [self modalWindow];
    if ((running != nil && running != back) || !CanTakeKeyboardBack(back, nil) || [back isMiniaturized]) return;
    if ([[self windows] indexOfObjectIdenticalTo:back] == NSNotFound) return;
    // The window manager's fallback may have reached the application first:
    // it is the application the user answered in.
    if (claim && ![self isActive]) [self activateIgnoringOtherApps:YES];
    if (![back isKeyWindow]) [back makeKeyWindow];
    if (claim) platform_layer::ClaimInputFocus(back, true);
    [self _followKeyWindowSoon];
}

- (void)_notePressInWindow:(NSWindow*)window {
    if (window == nil) return;
    g_pressClaims = true;
    // A press on a menu's title tracks the mouse in a loop of its own, and
    // its keys (Escape) are the menu's from the start.
    if (!g_watchingMenus) {
        g_watchingMenus = true;
        [[NSNotificationCenter defaultCenter] addObserver:self
                                                 selector:@selector(_menuTrackingBeganAfterPress:)
                                                     name:NSMenuDidBeginTrackingNotification
                                                   object:nil];
    }
}

- (void)_menuTrackingBeganAfterPress:(NSNotification*)notification {
    (void)notification;
    if (g_pressClaims) [self _followKeyWindow];
}

- (void)_claimKeyboardAfterPress:(NSWindow*)window {
    if (!g_pressClaims) return;
    g_pressClaims = false;
    platform_layer::ClaimInputFocus(window, false);
}

@end
