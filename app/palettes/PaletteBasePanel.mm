// PaletteBasePanel: set-up, fading, the ordering the manager hears about,
// closing and the mouse movement handed on to the main window.
#import <AppKit/AppKit.h>

#include "PaletteBasePanel.h"

#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "PlatformWindowMapping.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZmApplication.h"

namespace {

bool TransparentPalettes() {
    ZfApplication* application = ZfGetApplication();
    return application != nullptr && application->GetConfiguration()->GetUseTransparentPalette();
}

CGFloat AlphaOf(int percent) { return static_cast<CGFloat>(percent) / 100.0; }

// While an ordering waits for the window manager, it looks every
// kOrderLookDelay seconds whether the window manager has handled the one
// before, kOrderLooks times at most (then the ordering is made all the
// same).
constexpr NSTimeInterval kOrderLookDelay = 0.02;
constexpr int kOrderLooks = 500;

} // namespace

@interface PaletteBasePanel (WindowManager)
- (BOOL)_mayOrderNow:(NSWindowOrderingMode)place;
- (void)_stopWaitingOrder;
- (void)_lookForWindowManager:(NSTimer*)timer;
- (void)_orderWindowNow:(NSWindowOrderingMode)place relativeTo:(NSInteger)otherWindow;
- (void)_orderDone;
@end

int PaletteActiveAlpha(void) {
    return TransparentPalettes() ? ZfGetApplication()->GetConfiguration()->GetActivePaletteAlpha() : kPaletteOpaque;
}

int PaletteInactiveAlpha(void) {
    return TransparentPalettes() ? ZfGetApplication()->GetConfiguration()->GetInactivePaletteAlpha() : kPaletteOpaque;
}

@implementation PaletteBasePanel

- (id)initWithContentRect:(NSRect)rect styleMask:(NSUInteger)style backing:(NSBackingStoreType)backing defer:(BOOL)defer {
    self = [super initWithContentRect:rect styleMask:style backing:backing defer:defer];
    if (self != nil) {
        m_curAlpha = kPaletteOpaque;
        m_dstAlpha = kPaletteOpaque;
        // The manager keeps its palettes until the process ends; closing
        // one only puts it away.
        [self setReleasedWhenClosed:NO];
        // Every ordering of a palette counts: the platform's own hiding of
        // panels while the application is in the background would leave
        // the wishes (and palettes without an image window) wrong.
        [self setHidesOnDeactivate:NO];
        platform_layer::ShowOnEveryDesktop(self, true);
    }
    return self;
}

- (void)dealloc {
    platform_layer::ShowOnEveryDesktop(self, false);
    [m_fadeTimer invalidate];
    m_fadeTimer = nil;
    [m_orderTimer invalidate];
    m_orderTimer = nil;
    [super dealloc];
}

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    (void)build;
}

- (void)_initialize:(PaletteManager*)manager {
    m_ignoreCount = 0;
    [m_fadeTimer invalidate];
    m_fadeTimer = nil;
    m_parent = manager;

    ZmHideStandardWindowButton(self, NSWindowMiniaturizeButton);
    ZmHideStandardWindowButton(self, NSWindowZoomButton);

    ZmApplication* application = ZmGetApplication();
    NSArray* subviews = [[self contentView] subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) [application _addCommandObserver:[subviews objectAtIndex:i]];

    [self _setAlphaIndirect:PaletteInactiveAlpha()];

    [self _resetTrackingRect];
    [self setAcceptsMouseMovedEvents:YES];
    // No control has the keyboard when a click makes the palette key: the
    // platform gives a window made key without a first responder the first
    // field of its key view loop, and a click on a button or a slider so
    // started an edit of the palette's text field, which then took the
    // keys meant for the image (Tab, Control-C). The content view takes no
    // keyboard focus; a click into a field still starts its edit.
    [self setInitialFirstResponder:[self contentView]];
}

- (void)_resetTrackingRect {
    NSView* content = [self contentView];
    if (m_trackingRectTag != 0) [content removeTrackingRect:m_trackingRectTag];
    const NSRect area = NSMakeRect([content frame].origin.x, [content frame].origin.y, [self frame].size.width,
                                   [self frame].size.height);
    m_trackingRectTag = [content addTrackingRect:area owner:self userData:NULL assumeInside:NO];
}

// The tracking rectangle follows the frame (also through the steps of an
// animated resize).
- (void)setFrame:(NSRect)frame display:(BOOL)flag {
    [super setFrame:frame display:flag];
    if (m_trackingRectTag != 0) [self _resetTrackingRect];
}

- (PaletteManager*)manager {
    return m_parent;
}

- (void)mouseEntered:(NSEvent*)event {
    (void)event;
    [self _startFade:PaletteActiveAlpha()];
}

- (void)mouseExited:(NSEvent*)event {
    (void)event;
    [self _startFade:PaletteInactiveAlpha()];
}

- (void)_startFade:(int)percent {
    if (percent == m_dstAlpha) return;
    [m_fadeTimer invalidate];
    m_dstAlpha = percent;
    // The run loop keeps the timer (and the timer this panel) until it is
    // invalidated.
    m_fadeTimer = [NSTimer scheduledTimerWithTimeInterval:kPaletteFadeInterval
                                                   target:self
                                                 selector:@selector(_timerProc:)
                                                 userInfo:nil
                                                  repeats:YES];
}

- (void)_stopFade {
    [m_fadeTimer invalidate];
    m_fadeTimer = nil;
}

- (void)_timerProc:(NSTimer*)timer {
    (void)timer;
    XpAutoreleasePool pool;
    if (m_dstAlpha < m_curAlpha) {
        m_curAlpha -= kPaletteFadeStep;
        if (m_curAlpha <= m_dstAlpha) {
            m_curAlpha = m_dstAlpha;
            [self _stopFade];
        }
    } else if (m_dstAlpha > m_curAlpha) {
        m_curAlpha += kPaletteFadeStep;
        if (m_curAlpha >= m_dstAlpha) {
            m_curAlpha = m_dstAlpha;
            [self _stopFade];
        }
    } else {
        [self _stopFade];
        return;
    }
    [self setAlphaValue:AlphaOf(m_curAlpha)];
}

- (void)_setAlphaIndirect:(int)percent {
    [self _stopFade];
    m_curAlpha = percent;
    m_dstAlpha = percent;
    [self setAlphaValue:AlphaOf(percent)];
}

- (int)currentAlpha {
    return m_curAlpha;
}

- (int)targetAlpha {
    return m_dstAlpha;
}

- (void)_ignoreOrderWindow {
    ++m_ignoreCount;
}

- (BOOL)isVisible {
    return m_orderWaits ? m_waitingPlace != NSWindowOut : [super isVisible];
}

// Whether the ordering may reach the server now: a palette off the server
// is mapped once the window manager no longer manages it, one on the server
// is withdrawn once the window manager manages it; it is restacked at any
// time.
- (BOOL)_mayOrderNow:(NSWindowOrderingMode)place {
    const BOOL shown = [super isVisible];
    if (place == NSWindowOut) return !shown || platform_layer::HoldOf(self) != platform_layer::kNotManaged;
    return shown || platform_layer::HoldOf(self) != platform_layer::kManaged;
}

- (void)_stopWaitingOrder {
    m_orderWaits = NO;
    [m_orderTimer invalidate];
    m_orderTimer = nil;
}

// A look of the waiting ordering (the timer's action).
- (void)_lookForWindowManager:(NSTimer*)timer {
    (void)timer;
    if (!m_orderWaits) {
        [self _stopWaitingOrder];
        return;
    }
    if (++m_orderLooks < kOrderLooks && ![self _mayOrderNow:m_waitingPlace]) return;
    XpAutoreleasePool pool;
    const NSWindowOrderingMode place = m_waitingPlace;
    const NSInteger relativeTo = m_waitingRelativeTo;
    if (m_waitingIgnored) ++m_ignoreCount;
    [self _stopWaitingOrder];
    [self _orderWindowNow:place relativeTo:relativeTo];
}

- (void)orderWindow:(NSWindowOrderingMode)place relativeTo:(NSInteger)otherWindow {
    if (m_orderWaits && place == NSWindowOut && ![super isVisible]) {
        // The ordering in that waits goes; the palette is off the server
        // already (a second withdrawal would reach the window manager only
        // after the first).
        [self _stopWaitingOrder];
        [self _orderDone];
        return;
    }
    if ([self _mayOrderNow:place]) {
        [self _stopWaitingOrder];
        [self _orderWindowNow:place relativeTo:otherWindow];
        return;
    }
    m_waitingPlace = place;
    m_waitingRelativeTo = otherWindow;
    // Closing: not the user's choice either.
    m_waitingIgnored = m_ignoreCount > 0 || m_closing;
    if (m_ignoreCount > 0) --m_ignoreCount;
    if (m_orderWaits) return;
    m_orderWaits = YES;
    m_orderLooks = 0;
    // Not retained by the palette; the run loop keeps it until it is
    // invalidated. Modal runs and menu tracking order palettes too.
    m_orderTimer = [NSTimer timerWithTimeInterval:kOrderLookDelay
                                           target:self
                                         selector:@selector(_lookForWindowManager:)
                                         userInfo:nil
                                          repeats:YES];
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    [loop addTimer:m_orderTimer forMode:NSDefaultRunLoopMode];
    [loop addTimer:m_orderTimer forMode:NSModalPanelRunLoopMode];
    [loop addTimer:m_orderTimer forMode:NSEventTrackingRunLoopMode];
}

- (void)_orderWindowNow:(NSWindowOrderingMode)place relativeTo:(NSInteger)otherWindow {
    [super orderWindow:place relativeTo:otherWindow];
    [self _orderDone];
}

// The manager hears of an ordering that is not its own.
- (void)_orderDone {
    if (m_ignoreCount > 0) {
        --m_ignoreCount;
    } else if (!m_closing) {
        [m_parent _changeCommandUI:self];
    }
}

- (void)_detachFromManager {
    [self _stopFade];
    m_parent = nil;
    [self orderOut:self];
    NSView* content = [self contentView];
    if (m_trackingRectTag != 0) [content removeTrackingRect:m_trackingRectTag];
    m_trackingRectTag = 0;
    ZmApplication* application = ZmGetApplication();
    NSArray* subviews = [content subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) [application _removeCommandObserver:[subviews objectAtIndex:i]];
    // The name goes free for a palette made later (a window holds its
    // autosave name until it is freed, and something may still hold this
    // one); its frame stays stored under it.
    NSString* name = [[[self frameAutosaveName] copy] autorelease];
    if ([name length] > 0) {
        [self setFrameAutosaveName:@""];
        [self saveFrameUsingName:name];
    }
}

- (BOOL)isOpaque {
    return TransparentPalettes() ? NO : YES;
}

- (void)close {
    NSString* name = [self frameAutosaveName];
    if ([name length] > 0) {
        NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
        [defaults setBool:[m_parent _isVisibleById:self] forKey:[NSString stringWithFormat:@"NSWindow Visible %@", name]];
        [defaults synchronize];
    }
    // Closing keeps the wish it has just stored: the application closes
    // every window once more as it ends, and that must not store the
    // palettes as hidden.
    m_closing = YES;
    [super close];
    m_closing = NO;
}

// The front image window: the window the window commands act on while a
// palette is key; nil when there is none.
- (NSWindow*)_documentWindow {
    id document = [[NSDocumentController sharedDocumentController] currentDocument];
    NSArray* controllers = [document windowControllers];
    return [controllers count] > 0 ? [[controllers objectAtIndex:0] window] : nil;
}

// Close Window while a palette is key closes the front image window. The
// close button a window manager gives the palette (its request comes from
// the application object) puts the palette away instead, as its item in the
// palette menu does: the wish follows the ordering.
- (void)performClose:(id)sender {
    if (sender == NSApp) {
        [self orderOut:sender];
        return;
    }
    [[self _documentWindow] performClose:sender];
}

// Minimize while a palette is key minimises the front image window too; the
// window manager's own request for the palette stays the palette's.
- (void)performMiniaturize:(id)sender {
    if (sender == NSApp) {
        [super performMiniaturize:sender];
        return;
    }
    [[self _documentWindow] performMiniaturize:sender];
}

// The menus show Close Window and Minimize as the image window they act on
// has them: the palette has neither button itself, and both stood disabled
// (their keys doing nothing) while a palette was key.
- (BOOL)validateMenuItem:(NSMenuItem*)item {
    const SEL action = [item action];
    if (action != NULL &&
        (sel_isEqual(action, @selector(performClose:)) || sel_isEqual(action, @selector(performMiniaturize:)))) {
        NSWindow* window = [self _documentWindow];
        return window != nil && [window validateMenuItem:item];
    }
    return [super validateMenuItem:item];
}

// The mouse moving outside the palette belongs to the main window (whose
// cursor and pixel read-out follow it).
- (void)sendEvent:(NSEvent*)event {
    if ([event type] == NSMouseMoved) {
        const NSPoint location = [event locationInWindow];
        const NSSize size = [self frame].size;
        NSWindow* main = [NSApp mainWindow];
        if (main != nil && main != self &&
            !(location.x >= 0 && location.y >= 0 && location.x < size.width && location.y < size.height)) {
            const NSPoint onScreen = [self convertBaseToScreen:location];
            NSEvent* moved = [NSEvent mouseEventWithType:NSMouseMoved
                                                location:[main convertScreenToBase:onScreen]
                                           modifierFlags:[event modifierFlags]
                                               timestamp:[event timestamp]
                                            windowNumber:[main windowNumber]
                                                 context:[event context]
                                             eventNumber:[event eventNumber]
                                              clickCount:0
                                                pressure:[event pressure]];
            [main sendEvent:moved];
            return;
        }
    }
    [super sendEvent:event];
}

@end
