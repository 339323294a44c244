// ZmApplication: the application class (the bundle's principal class). It
// keeps the command tags of the toolbar and palette controls and the
// ordered list of command validators, refreshes the controls on request, and
// routes four kinds of events before AppKit's own dispatch: the first click
// in a window that is not key, prompt events from the framework's threads,
// the Tab key (palettes shown or hidden) and Command-C, -X and -V for a text
// view with the keyboard focus. While a menu is open it also sees the keys
// and presses the menu's tracking would leave aside: Escape closes the menu,
// and a right press outside a context menu closes it and reaches the view
// under it (which opens its own menu); a menu's title goes dark as soon as
// one of its commands is chosen. While a dialog, a panel or a question runs,
// the commands that would run another of their own have no target (the
// menus show them disabled).
//
// Everything here runs on the main thread.
#pragma once

#ifndef __OBJC__
#error "ZmApplication.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <map>
#include <vector>

@class ZmDelayedCall;

// The validator protocol: answers for one command tag whether its controls
// are enabled and checked. Returns YES when the tag is this validator's
// business (it may then have changed the two flags), NO otherwise (the flags
// are then left alone). sender is the object that asked for the refresh, or
// the menu item being validated.
@protocol ZmCommandValidator
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked;
@end

@interface ZmApplication : NSApplication {
    // The validators in the order they were added (not retained).
    std::vector<id>* m_pCheckCommandObservers;
    // The controls of each command tag, by ascending tag, each list in the
    // order of registration (not retained).
    std::map<int, std::vector<id> >* m_pTaggedCommandObservers;
    // Looks left before the X input focus is given up on following the key
    // window (see _followKeyWindow).
    int m_focusLooksLeft;
    // The next look (owned; made at the first).
    ZmDelayedCall* m_focusLook;
    // The window the launch left key (retained) while the events queued
    // during the launch are served; nil otherwise.
    NSWindow* m_launchKeyWindow;
    // While the window manager's offer of the keyboard is served: the key
    // window it makes is the window manager's choice, not the
    // application's.
    BOOL m_servingFocusOffer;
    // The menu whose tracking of the mouse runs (the menu bar, a pop-up's
    // or a context menu; not retained), from its start until an item is
    // chosen or the tracking ends; nil otherwise.
    NSMenu* m_trackedMenu;
    // The tracking is being ended (Escape, or a right press outside a
    // context menu).
    BOOL m_endingMenuTracking;
    // The right press that ended a context menu's tracking, addressed to the
    // window under it (retained), posted again once the tracking has ended.
    NSEvent* m_pressAfterMenu;
}

// Registers a control (anything answering -tag) under its tag; a tag of 0
// or less is ignored. Not retained: the control must stay until quit or
// until it is removed again.
- (void)_addCommandObserver:(id)control;
// Removes every registration of the control under its tag (the tag's list
// stays, possibly empty). A tag of 0 or less, or one never registered, does
// nothing.
- (void)_removeCommandObserver:(id)control;
// Appends a validator (see ZmCommandValidator; not retained, no test for
// duplicates). Validators are asked in this order.
- (void)_addCheckCommandObserver:(id)validator;
// Refreshes every registered control: per tag in ascending order, the first
// validator that answers decides enabled and checked (a tag nobody answers
// disables its controls); only controls of class NSButton itself show the
// checked state.
- (void)_checkCommandUI:(id)sender;
// Refreshes the controls of one tag in the same way, touching only those
// whose enabled or checked state differs from the answer.
- (void)_checkCommandUI:(id)sender tag:(int)tag;
// Keeps the window that is key at the end of the launch (the last file the
// launch opened) key and main while the events queued during the launch are
// served: the window manager's offers of the focus to windows shown before
// it (the browser window) are dropped. finishLaunching calls it once the
// files are open; nothing when no window that can be main is key.
- (void)_keepLaunchKeyWindow;

@end

// Hide on a desktop with a window manager (ZmApplicationHiding.mm): the
// window manager iconifies every window the application shows, the palettes,
// the toolbar and the menu bar included, and the windows come back where
// they stood when the user brings one back from the window manager's task
// list, when the application is activated and by unhide:. Without a window
// manager the platform's own Hide.
@interface ZmApplication (Hiding)
// YES when the event is Hide's or the window manager's business and goes
// no further (sendEvent: asks first).
- (BOOL)_hidingTakesEvent:(NSEvent*)event;
@end

// NSApp as a ZmApplication; nil when there is no application object or it
// is of another class.
ZmApplication* ZmGetApplication(void);

// Ends the modal run of the modal window with code (nothing when none
// runs), also when no input event is on its way: GNUstep's modal loop
// looks at the stop request only after an event, so an empty prompt event
// (dropped by the routing) follows the request.
void ZmStopModal(NSInteger code);

// Ends any edit in the window's controls (nothing when window is nil). A
// combo box starting an edit registers its cell for the notifications of
// the window's field editor and unregisters only when the edit ends; the
// platform ends no edit on closing or freeing a window, so a window whose
// text control may hold the keyboard focus calls this when it closes or is
// freed: else the field editor of a window made later at the same address
// would message the freed cell.
void ZmEndEditing(NSWindow* window);

// Gives the window's standard button of this kind a zero frame, so that it
// disappears. GNUstep looks the standard buttons up by their tags (close 0,
// miniaturize 1, zoom 2) among all the window's views: a control of the
// window's own content with such a tag is not one of them and is left
// alone. Nothing when window is nil or has no such button.
void ZmHideStandardWindowButton(NSWindow* window, NSWindowButton kind);
