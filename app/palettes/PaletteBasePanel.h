// PaletteBasePanel: the window class every palette shares. It fades the
// palette between the inactive and the active opacity of the configuration
// as the mouse enters and leaves it, registers its controls for command
// validation, tells the palette manager when the user (not the manager)
// showed or hid it, stores the user's wish to see it when it closes, sends
// Close Window and Minimize to the front image window and passes mouse
// movement outside its frame on to the main window.
//
// Made by the "Panels" layout (owner: the palette manager, which keeps it
// until the process ends). Main thread only.
#pragma once

#ifndef __OBJC__
#error "PaletteBasePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@class PaletteManager;
@class ZmLayoutBuild;

// Opacities in percent.
constexpr int kPaletteOpaque = 100;
// One fade step (percent) and the time between two steps (seconds).
constexpr int kPaletteFadeStep = 10;
constexpr NSTimeInterval kPaletteFadeInterval = 0.04;

// The opacity of a palette under the mouse and of the others, as the
// configuration sets them (kPaletteOpaque for both with transparency off).
int PaletteActiveAlpha(void);
int PaletteInactiveAlpha(void);

@interface PaletteBasePanel : NSPanel {
@protected
    PaletteManager* m_parent;
    NSTrackingRectTag m_trackingRectTag;
    NSTimer* m_fadeTimer;
    int m_curAlpha;
    int m_dstAlpha;
    int m_ignoreCount;
    // Inside -close: its ordering out is not the user's choice.
    BOOL m_closing;
    // An ordering waits until the window manager has handled the one before
    // (see -isVisible): the last one asked for, whether it is the manager's
    // own, and the looks taken so far.
    BOOL m_orderWaits;
    NSWindowOrderingMode m_waitingPlace;
    NSInteger m_waitingRelativeTo;
    BOOL m_waitingIgnored;
    int m_orderLooks;
    NSTimer* m_orderTimer;
}

// The "Panels" layout asks each new palette to fill its content view (the
// palette's controls and views); the builder's top-level objects and the
// manager's outlets are reached through build. Nothing in the base class.
- (void)_buildPaletteContent:(ZmLayoutBuild*)build;

// Set-up once the layout is loaded, with the manager (not retained): the
// window's minimise and zoom buttons vanish, the content view's direct
// subviews are registered with the application's command tags, the opacity
// starts inactive and a tracking rectangle over the window follows the mouse.
- (void)_initialize:(PaletteManager*)manager;
- (PaletteManager*)manager;
// The tracking rectangle covers the window's frame as it is now.
- (void)_resetTrackingRect;

// Fades towards percent in steps of kPaletteFadeStep every
// kPaletteFadeInterval; nothing when percent is the current target.
- (void)_startFade:(int)percent;
// One fade step (the fade timer's action).
- (void)_timerProc:(NSTimer*)timer;
// Stops a fade and takes percent at once.
- (void)_setAlphaIndirect:(int)percent;
// The opacity shown now and the one a fade is heading for (percent).
- (int)currentAlpha;
- (int)targetAlpha;

// The next ordering in or out is the manager's own: it leaves the user's
// wish alone.
- (void)_ignoreOrderWindow;

// A palette ordered in or out is shown or hidden for the application at
// once (isVisible) but on the server once the window manager has handled
// the ordering before, if that is still under way: a palette mapped again
// before the window manager has let it go, or withdrawn before it has taken
// it, can be lost off the screen for good. The last ordering asked for
// meanwhile is the one made.
- (BOOL)isVisible;

// Before the manager lets its palette go: the palette leaves the screen,
// its controls leave the command tags, its fade and tracking stop and it
// no longer talks to the manager.
- (void)_detachFromManager;

@end
