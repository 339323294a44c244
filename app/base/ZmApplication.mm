// ZmApplication: command tags and validators, the refresh of the tagged
// controls, the event routing and the standard about panel.
#import <AppKit/AppKit.h>

#include "ZmApplication.h"

#include "ZmDelayedCall.h"

#include <algorithm>

#include "ZmApplicationKeyboard.h"

#include "PlatformContextMenu.h"
#include "PlatformDesktopChange.h"
#include "PlatformDialogWindows.h"
#include "PlatformEventsReadAhead.h"
#include "PlatformFrameExtents.h"
#include "PlatformInputFocus.h"
#include "PlatformKeyboard.h"
#include "PlatformMainThread.h"
#include "PlatformModalStop.h"
#include "PlatformMouse.h"
#include "PlatformScreenStrip.h"
#include "PlatformWindowLevel.h"
#include "PlatformWindowMapping.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfWaitHelper.h"
#include "ZmPaletteHost.h"

namespace {

constexpr int kMacKeyCodeTab = 48;
constexpr unichar kEscapeCharacter = 0x1B;

// The key window's X input focus is looked at every kFocusLookDelay seconds
// until it has it, for kFocusLooks looks at most (the window manager frames
// and shows a window some time after it is ordered in, later still on a
// busy machine).
constexpr NSTimeInterval kFocusLookDelay = 0.05;
constexpr int kFocusLooks = 200;

// What the refresh does with a control: NSButton itself (not its
// subclasses, such as pop-up buttons) shows the checked state.
void ApplyCommandState(id control, BOOL enabled, BOOL checked) {
    if ([control isMemberOfClass:[NSButton class]]) [control setState:checked ? NSOnState : NSOffState];
    if ([control respondsToSelector:@selector(setEnabled:)]) [control setEnabled:enabled];
}

// The menus' commands that act on the text being edited, when there is one,
// in place of their own work (the Edit menu's Copy and Paste carry
// development parameters, the browser's Select All selects its cells): the
// standard text action each stands for.
struct TextCommand {
    SEL menuAction;
    SEL textAction;
};

const TextCommand* TextCommandOf(SEL action) {
    static const TextCommand kCommands[] = {
        {@selector(receiveEditCopy:), @selector(copy:)},
        {@selector(receiveEditPaste:), @selector(paste:)},
        {@selector(receiveBrowserSelectAll:), @selector(selectAll:)},
    };
    if (action == NULL) return nullptr;
    for (const TextCommand& command : kCommands) {
        if (sel_isEqual(command.menuAction, action)) return &command;
    }
    return nullptr;
}

// The commands that run a panel, a dialog or a question of their own: the
// quit's question about unsaved changes, the open, save, print and page
// set-up panels, Close Window (the question about unsaved changes), the
// about box, the batch and settings dialogs, the progress of a send-to and
// the browser's folder panel.
bool RunsAModalOfItsOwn(SEL action) {
    static const char* const kActions[] = {
        "terminate:",
        "openDocument:",
        "saveDocument:",
        "saveDocumentAs:",
        "saveDocumentTo:",
        "printDocument:",
        "runPageLayout:",
        "performClose:",
        "receiveCloseAllDocuments:",
        "receiveHelpAboutBox:",
        "orderFrontStandardAboutPanel:",
        "receiveBatch:",
        "receiveApplicationSettings:",
        "receiveToolSendToRegisteredApplication:",
        "openFolder:",
    };
    if (action == NULL) return false;
    for (const char* name : kActions) {
        if (sel_isEqual(action, sel_getUid(name))) return true;
    }
    return false;
}

// Where the X input focus follows the key window: also while a menu or a
// control tracks the mouse. A menu opened at once on a desktop where the
// key window is not (see _isKeyWindowOnAnotherDesktop:) left the keyboard
// on the window manager's window until the menu had closed, and Escape
// could not close it.
NSArray* FocusFollowingModes() { return platform_layer::MainThreadPerformModes(); }

bool IsEscapeKey(NSEvent* event) {
    NSString* characters = [event charactersIgnoringModifiers];
    return [characters length] > 0 && [characters characterAtIndex:0] == kEscapeCharacter;
}

// The screen point of a mouse event (the menus' tracking grabs the pointer:
// its presses come in the coordinates of a menu's window).
NSPoint ScreenPointOfEvent(NSEvent* event) {
    NSWindow* window = [event window];
    const NSPoint point = [event locationInWindow];
    return window != nil ? [window convertBaseToScreen:point] : point;
}

// The application's front-most visible window at the screen point that is
// not a menu's; nil when none is there.
NSWindow* WindowAtScreenPoint(NSPoint point) {
    Class menuPanel = NSClassFromString(@"NSMenuPanel");
    NSArray* windows = GSOrderedWindows();
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (![window isVisible] || (menuPanel != Nil && [window isKindOfClass:menuPanel])) continue;
        if (NSMouseInRect(point, [window frame], NO)) return window;
    }
    return nil;
}

} // namespace

// Stands in for the text being edited as the target of the menus' text
// commands: validates and sends each as the standard text action it stands
// for.
@interface ZmTextCommandRelay : NSObject {
    NSTextView* m_text;
}
- (id)initWithText:(NSTextView*)text;
@end

@implementation ZmTextCommandRelay

- (id)initWithText:(NSTextView*)text {
    self = [super init];
    if (self != nil) m_text = [text retain];
    return self;
}

- (void)dealloc {
    [m_text release];
    [super dealloc];
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    const TextCommand* command = TextCommandOf([item action]);
    if (command == nullptr) return NO;
    if (sel_isEqual(command->textAction, @selector(copy:))) return [m_text selectedRange].length > 0;
    if (sel_isEqual(command->textAction, @selector(paste:))) {
        NSString* type = [[NSPasteboard generalPasteboard] availableTypeFromArray:[m_text readablePasteboardTypes]];
        return [m_text isEditable] && type != nil;
    }
    return [m_text isSelectable];
}

- (void)receiveEditCopy:(id)sender {
    [m_text copy:sender];
}

- (void)receiveEditPaste:(id)sender {
    [m_text paste:sender];
}

- (void)receiveBrowserSelectAll:(id)sender {
    [m_text selectAll:sender];
}

@end

ZmApplication* ZmGetApplication(void) {
    return [NSApp isKindOfClass:[ZmApplication class]] ? static_cast<ZmApplication*>(NSApp) : nil;
}

void ZmStopModal(NSInteger code) {
    platform_layer::StopModalSession(code);
}

void ZmEndEditing(NSWindow* window) {
    if (window != nil && ![window makeFirstResponder:window]) [window endEditingFor:nil];
}

void ZmHideStandardWindowButton(NSWindow* window, NSWindowButton kind) {
    NSButton* button = [window standardWindowButton:kind];
    if (button != nil && ![button isDescendantOf:[window contentView]]) [button setFrame:NSZeroRect];
}

@interface ZmApplication (KeyboardFollowing)
- (void)_followKeyWindowSoon;
- (ZmDelayedCall*)_focusLook;
- (BOOL)_isKeyWindowOnAnotherDesktop:(NSWindow*)key;
@end

@implementation ZmApplication

// The containers exist from the start: controls and validators register
// while the main layout wakes, before the application itself is woken.
- (id)init {
    self = [super init];
    if (self != nil && m_pCheckCommandObservers == nullptr) {
        m_pCheckCommandObservers = new std::vector<id>();
        m_pTaggedCommandObservers = new std::map<int, std::vector<id> >();
    }
    return self;
}

// Should the application object be freed (the platform's quit ends the
// process without freeing it): the framework's application object stops its
// threads and goes.
- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [m_focusLook invalidate];
    [m_focusLook release];
    if (ZfApplication* application = ZfGetApplication()) {
        application->Connect(nullptr, nullptr, nullptr);
        delete application;
    }
    [m_launchKeyWindow release];
    [m_pressAfterMenu release];
    delete m_pCheckCommandObservers;
    delete m_pTaggedCommandObservers;
    [super dealloc];
}

- (void)_addCommandObserver:(id)control {
    if (![control respondsToSelector:@selector(tag)]) return;
    const int tag = static_cast<int>([control tag]);
    if (tag <= 0) return;
    (*m_pTaggedCommandObservers)[tag].push_back(control);
}

- (void)_removeCommandObserver:(id)control {
    if (![control respondsToSelector:@selector(tag)]) return;
    const int tag = static_cast<int>([control tag]);
    if (tag <= 0) return;
    auto entry = m_pTaggedCommandObservers->find(tag);
    if (entry == m_pTaggedCommandObservers->end()) return;
    std::vector<id>& controls = entry->second;
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

- (void)_addCheckCommandObserver:(id)validator {
    if (validator != nil) m_pCheckCommandObservers->push_back(validator);
}

- (void)_checkCommandUI:(id)sender {
    XpAutoreleasePool pool;
    // Copies: a validator may register or remove controls meanwhile.
    const std::map<int, std::vector<id> > tagged = *m_pTaggedCommandObservers;
    const std::vector<id> validators = *m_pCheckCommandObservers;
    for (const auto& entry : tagged) {
        BOOL enabled = YES;
        BOOL checked = NO;
        bool answered = false;
        for (id validator : validators) {
            if (![validator respondsToSelector:@selector(_validateCommandUI:tag:isEnabled:isChecked:)]) continue;
            if ([validator _validateCommandUI:sender tag:entry.first isEnabled:&enabled isChecked:&checked]) {
                answered = true;
                break;
            }
        }
        for (id control : entry.second) ApplyCommandState(control, answered && enabled, checked);
    }
}

// A field being edited takes the menus' text commands first: sent with no
// target, they reach the text being edited (the key window's, else the main
// window's or the dialog's) instead of the window that holds it, whose own
// Select All, Copy and Paste act on the cells or the development
// parameters. The menus validate them against the text too.
//
// While a dialog, a panel or a question runs, a command that would run
// another of its own has no target: the menus show it disabled, and its key
// equivalent does nothing. The platform ran the second one inside the
// first (Quit typed again over its question stacked question on question,
// Open over the open panel ran the panel again inside itself), and each
// wanted a Cancel of its own. Close Window sent to the dialog itself is the
// dialog's Cancel.
- (id)targetForAction:(SEL)action to:(id)target from:(id)sender {
    NSWindow* modal = [self modalWindow];
    if (target == nil && TextCommandOf(action) != nullptr) {
        NSWindow* windows[] = {[self keyWindow], modal != nil ? modal : [self mainWindow]};
        for (NSWindow* window : windows) {
            id responder = [window firstResponder];
            if ([responder isKindOfClass:[NSTextView class]])
                return [[[ZmTextCommandRelay alloc] initWithText:responder] autorelease];
        }
    }
    id found = [super targetForAction:action to:target from:sender];
    if (modal != nil && found != nil && found != modal && RunsAModalOfItsOwn(action)) return nil;
    return found;
}

- (void)_checkCommandUI:(id)sender tag:(int)tag {
    auto entry = m_pTaggedCommandObservers->find(tag);
    if (entry == m_pTaggedCommandObservers->end() || entry->second.empty()) return;
    XpAutoreleasePool pool;
    BOOL enabled = YES;
    BOOL checked = NO;
    bool answered = false;
    const std::vector<id> validators = *m_pCheckCommandObservers;
    for (id validator : validators) {
        if (![validator respondsToSelector:@selector(_validateCommandUI:tag:isEnabled:isChecked:)]) continue;
        if ([validator _validateCommandUI:sender tag:tag isEnabled:&enabled isChecked:&checked]) {
            answered = true;
            break;
        }
    }
    const BOOL shown = answered && enabled ? YES : NO;
    const std::vector<id> controls = entry->second;
    for (id control : controls) {
        // Only what changed: each setting draws the control again.
        const bool button = [control isMemberOfClass:[NSButton class]];
        const bool sameState = !button || ([control state] == NSOnState) == (checked == YES);
        const bool sameEnabled =
            [control respondsToSelector:@selector(isEnabled)] && ([control isEnabled] ? YES : NO) == shown;
        if (!sameState || !sameEnabled) ApplyCommandState(control, shown, checked);
    }
}

// A prompt event carries a framework prompt record from another thread
// (data1; null: nothing to serve).
- (void)_servePromptEvent:(NSEvent*)event {
    ZfServeWaitablePromptRecord(reinterpret_cast<ZfWaitablePromptRecord*>([event data1]));
}

// Tab shows or hides the palettes unless a modal window runs, the main
// window shows a sheet or a field of a palette is being edited (the Tab is
// the field's: hiding the palette typed into took the edit off the
// screen); the key goes on to the window either way.
- (void)_noteTabKey {
    if ([self modalWindow] != nil) return;
    NSWindow* main = [self mainWindow];
    if (main != nil && [main attachedSheet] != nil) return;
    NSWindow* key = [self keyWindow];
    if (key != nil && key != main && [key isKindOfClass:[NSPanel class]] && ![key canBecomeMainWindow] &&
        [[key firstResponder] isKindOfClass:[NSTextView class]])
        return;
    id delegate = [self delegate];
    if ([delegate respondsToSelector:@selector(receivePaletteHidePalettes:)]) {
        [delegate performSelector:@selector(receivePaletteHidePalettes:)];
    }
}

// Command-C, -X and -V act on a text view that has the keyboard focus
// instead of reaching the menus (whose Copy and Paste carry development
// parameters). Copy and cut need a selection; without one the key is
// swallowed. Returns YES when the event is used up.
- (BOOL)_routeTextCommandKey:(NSEvent*)event {
    if (([event modifierFlags] & platform_layer::kTextCommandMask) == 0) return NO;
    id responder = [[self keyWindow] firstResponder];
    if (![responder isKindOfClass:[NSTextView class]]) return NO;
    NSString* characters = [event charactersIgnoringModifiers];
    if ([characters length] == 0) return NO;
    NSTextView* text = responder;
    const BOOL selection = [text selectedRange].length != 0;
    switch ([characters characterAtIndex:0]) {
    case 'C':
    case 'c':
        if (selection) [text copy:self];
        return YES;
    case 'X':
    case 'x':
        if (selection) [text cut:self];
        return YES;
    case 'V':
    case 'v':
        [text paste:self];
        return YES;
    default:
        return NO;
    }
}

// The first click of the run arrives whole and in order (see
// PlatformMouse.h); the windows that close and the menu commands are
// followed from here on.
- (void)finishLaunching {
    platform_layer::ReadMouseSettingsBeforeFirstPress();
    // Panels shown again (the open, print and alert panels are reused) keep
    // the size of their content.
    platform_layer::KeepFrameExtentsOfWithdrawnWindows();
    // Messages, questions and dialogs come without minimise and maximise.
    platform_layer::AnnounceModalWindowsAsDialogs();
    // Input that came while the application was busy is served at once.
    platform_layer::EndWaitsOnEventsReadAhead();
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center addObserver:self
               selector:@selector(_windowWillClose:)
                   name:NSWindowWillCloseNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_menuWillSendAction:)
                   name:NSMenuWillSendActionNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_keyWindowChanged:)
                   name:NSWindowDidBecomeKeyNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_keyWindowResigned:)
                   name:NSWindowDidResignKeyNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_menuTrackingBegan:)
                   name:NSMenuDidBeginTrackingNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_menuTrackingEnded:)
                   name:NSMenuDidEndTrackingNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_closeOpenMenus:)
                   name:NSApplicationDidResignActiveNotification
                 object:nil];
    [center addObserver:self
               selector:@selector(_closeOpenMenus:)
                   name:platform_layer::kDesktopDidChangeNotification
                 object:nil];
    // Menus open where they ask to, also over the strips of the screen.
    platform_layer::OpenMenusWhereTheyAsk();
    platform_layer::WatchDesktopChanges();
    // The keyboard's going to nobody is no other application's activation.
    platform_layer::WatchFocusLosses();
    [super finishLaunching];
    // The menu bar is on the screen now (it may have had no X window when it
    // was set).
    platform_layer::HoldTopStrip([[self mainMenu] window], true);
    [self _keepLaunchKeyWindow];
    // A launch that opens no window leaves the keyboard with the menu bar.
    [self _followKeyWindowSoon];
}

// The menu bar holds its strip along the top of the screen: the window
// manager maximises and places windows below it.
- (void)setMainMenu:(NSMenu*)menu {
    // Kept while the menu it belongs to may go with the change.
    NSWindow* before = [[[[self mainMenu] window] retain] autorelease];
    // On every virtual desktop, as the desktop's panels are: marked before
    // the menu bar can be shown.
    platform_layer::ShowOnEveryDesktop([menu window], true);
    [super setMainMenu:menu];
    NSWindow* bar = [[self mainMenu] window];
    // The menu bar stays on the screen while another program is active, as
    // the toolbar does (its strip is held for it all the same): a click on
    // a title opens its menu and activates the application at once.
    [bar setHidesOnDeactivate:NO];
    if (before != bar) {
        platform_layer::HoldTopStrip(before, false);
        platform_layer::ShowOnEveryDesktop(before, false);
    }
    platform_layer::HoldTopStrip(bar, true);
}

// The launch shows the browser window first and opens the files named on
// the command line last, making each key; the window manager's offer of the
// focus to the browser window, read meanwhile, is served only after the
// launch (no event is served before it ends) and made the browser window
// key and main again: the file the user opened stayed without its palettes
// and commands. Such offers are dropped until the events queued by then
// have been served; the run loop's timers run only once the queue is empty.
- (void)_keepLaunchKeyWindow {
    NSWindow* key = [self keyWindow];
    if (key == nil || ![key canBecomeMainWindow] || m_launchKeyWindow != nil) return;
    m_launchKeyWindow = [key retain];
    NSArray* modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
    [self performSelector:@selector(_launchEventsServed) withObject:nil afterDelay:0 inModes:modes];
}

- (void)_launchEventsServed {
    [m_launchKeyWindow release];
    m_launchKeyWindow = nil;
}

// Whether the event is the window manager's offer of the keyboard to
// another window than the key one, made before the application last moved
// the key window itself (see PlatformInputFocus.h): after an image window
// closed, the window manager's fallback to the one behind it, read only once
// the user had chosen to show the browser, made the image window key and
// main again, its palettes over the browser. A dialog that runs has its
// own handling of offers (see _keepModalWindowInFront:); with no key
// window, or a miniaturized window offered, the offer is served.
- (BOOL)_isOutdatedFocusOffer:(NSEvent*)event {
    if ([event subtype] != GSAppKitWindowFocusIn || [self modalWindow] != nil) return NO;
    NSWindow* window = [event window];
    NSWindow* key = [self keyWindow];
    if (window == nil || key == nil || key == window || ![key isVisible] || [window isMiniaturized]) return NO;
    return platform_layer::IsOutdatedFocusOffer(window) ? YES : NO;
}

// Whether the event is the window manager's offer of the focus to another
// window than the one the launch left key, queued during the launch.
- (BOOL)_isOutdatedLaunchFocusOffer:(NSEvent*)event {
    if (m_launchKeyWindow == nil || [event subtype] != GSAppKitWindowFocusIn) return NO;
    NSWindow* window = [event window];
    return window != nil && window != m_launchKeyWindow && [m_launchKeyWindow isVisible] && [self modalWindow] == nil;
}

// The keys typed go to the window AppKit made key, and the window manager
// shows that window as the active one: the key window has the X input focus
// too. GNUstep's X back end does not always get it (see
// PlatformInputFocus.h): a dialog that ran, or a window clicked into, stayed
// without it while the window the user had left kept it.
- (void)_followKeyWindowSoon {
    m_focusLooksLeft = kFocusLooks;
    // One call kept for every look (see ZmDelayedCall.h): looks made while
    // a window stays unshown (on another desktop) left a timer a look in
    // the modes that did not run, the dialog's or the main loop's.
    [[self _focusLook] callAfterDelay:0];
}

// The look after the key window's keyboard, made once.
- (ZmDelayedCall*)_focusLook {
    if (m_focusLook == nil) {
        m_focusLook = [[ZmDelayedCall alloc] initWithTarget:self
                                                   selector:@selector(_followKeyWindow)
                                                      modes:FocusFollowingModes()];
    }
    return m_focusLook;
}

- (void)_followKeyWindow {
    NSWindow* key = [self keyWindow];
    NSWindow* bar = [[self mainMenu] window];
    NSWindow* main = [self mainWindow];
    // With no window open (none shown key but the menu bar, none shown
    // main) the menu bar holds the keyboard: the command keys reach the
    // menus. Otherwise the menus take it only while they are open. A main
    // window left on another virtual desktop is not shown to the user.
    const BOOL noWindow = (key == nil || key == bar || ![key isVisible]) &&
                          (main == nil || ![main isVisible] || !platform_layer::StandsOnCurrentDesktop(main)) &&
                          [self modalWindow] == nil && ![self isHidden];
    const BOOL keyOnAnotherDesktop = [self _isKeyWindowOnAnotherDesktop:key];
    if (noWindow || keyOnAnotherDesktop) key = bar;
    else if (key == bar) return;
    if (key == nil || ![key isVisible]) return;
    if (m_focusLooksLeft <= 0) {
        platform_layer::EndInputFocusClaim();
        return;
    }
    --m_focusLooksLeft;
    [self _claimKeyboardAfterPress:key];
    const platform_layer::InputFocusResult result = platform_layer::FollowKeyWindow(key);
    NSDebugLLog(@"Focus", @"Key window %ld and the X input focus: %d", static_cast<long>([key windowNumber]),
                static_cast<int>(result));
    // A key window on another desktop may come to this one (brought by a
    // command): the menu bar holds the keyboard meanwhile.
    const BOOL awaitKeyWindow = keyOnAnotherDesktop && result == platform_layer::kInputFocusHeld;
    // The keyboard of a window that goes rests a moment on the window
    // manager's frame that held it (X gives it to the window's parent)
    // before the window manager hands it on, to nobody when no window is
    // left on the desktop: while the application stays active it is looked
    // at again, and taken once it has landed there.
    const bool landing = result == platform_layer::kInputFocusElsewhere && [self isActive];
    if (result != platform_layer::kInputFocusNotShown && result != platform_layer::kInputFocusAsked &&
        !awaitKeyWindow && !landing)
        return;
    // Not shown yet, or asked for: looked at again until the server has it.
    [[self _focusLook] callAfterDelay:kFocusLookDelay];
}

// On a virtual desktop where the key window is not (the user went to
// another one; the menu bar, the toolbar and the palettes stand on every
// desktop) the menu bar holds the keyboard, as with no window open: the
// command keys, Tab and the keys of an open menu act, on the key window's
// document still. The window manager left the keyboard on a window of its
// own there, and the key window, off the screen, could not take it.
- (BOOL)_isKeyWindowOnAnotherDesktop:(NSWindow*)key {
    if (key == nil || ![key isVisible] || [key isMiniaturized] || [self isHidden]) return NO;
    return platform_layer::IsOnAnotherDesktop(key) ? YES : NO;
}

// A dialog the user must answer stays in front of the application's other
// windows while it runs, with the keyboard. A window manager raises a
// window clicked into (and offers it the focus) even while a dialog runs,
// whose run ignores that window's offer: the window the user clicked
// covered the dialog, and every click and key after it reached nothing. The
// offer says that the window manager brought another window of the
// application forward.
- (void)_keepModalWindowInFront:(NSEvent*)event {
    NSWindow* modal = [self modalWindow];
    NSWindow* window = [event window];
    if (modal == nil || [event subtype] != GSAppKitWindowFocusIn || window == nil || window == modal) return;
    if ([window worksWhenModal] || ![modal isVisible]) return;
    NSDebugLLog(@"Focus", @"Offer of the focus to %ld while dialog %ld runs: the dialog back in front",
                static_cast<long>([window windowNumber]), static_cast<long>([modal windowNumber]));
    [modal orderFrontRegardless];
    if (![modal isKeyWindow] && [modal canBecomeKeyWindow]) [modal makeKeyWindow];
    [self _followKeyWindowSoon];
}

- (void)_keyWindowChanged:(NSNotification*)notification {
    // The offers of the keyboard the window manager made before are out of
    // date from now on; a key window an offer made is the window manager's
    // own choice.
    if (!m_servingFocusOffer) platform_layer::NoteOwnKeyWindowChange([notification object]);
    [self _followKeyWindowSoon];
}

// A key window that goes (closed, ordered out) may leave none: the keyboard
// then goes to the menu bar.
- (void)_keyWindowResigned:(NSNotification*)notification {
    (void)notification;
    [self _followKeyWindowSoon];
}

// The X back end takes the keyboard's going to nobody (to the window
// manager's own window, once the application's last window has closed and
// there was no other to give it to) for another application's coming to the
// front, and deactivates the application: the menu bar left the screen with
// the other panels that hide then, and the keys typed reached nothing. With
// no other application in front the application stays active, and the
// keyboard comes back to its key window, or to the menu bar when no window
// is open (where the menu bar stays, the active application's with no
// window at all). So is the keyboard's going to another program while the
// window manager has still to answer the application's claim of it (see
// platform_layer::ClaimInputFocus): the window manager's fallback as a
// dialog left the screen. A hide, or the application's own call,
// deactivates.
- (void)deactivate {
    if ([self isActive] && ![self isHidden] &&
        (platform_layer::IsFocusLossToNobody() || platform_layer::IsInputFocusClaimPending())) {
        NSDebugLLog(@"Focus", @"The keyboard went to nobody: the application stays active");
        [self _followKeyWindowSoon];
        return;
    }
    [super deactivate];
}

// A document window (or the browser window) that closes while it has the
// keyboard or the commands hands both to the front-most such window that
// remains, as on a desktop. GNUstep gives the keyboard to the front-most
// window that takes it, which is a palette or the toolbar (they float above
// the others), and without a window manager no window is main afterwards:
// the keys and the toolbar then reach no document, and the palettes stay
// away until a window is clicked. GNUstep picks its own as the window goes,
// after this notification: the hand-over follows at the next turn.
- (void)_windowWillClose:(NSNotification*)notification {
    NSWindow* closing = [notification object];
    if (![closing isKindOfClass:[NSWindow class]] || ![closing canBecomeMainWindow]) return;
    if (![closing isKeyWindow] && ![closing isMainWindow]) return;
    NSArray* modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
    [self performSelector:@selector(_passKeyAndMainOnFrom:) withObject:closing afterDelay:0 inModes:modes];
}

- (void)_passKeyAndMainOnFrom:(NSWindow*)closed {
    // A dialog keeps the keyboard; a window that took it meanwhile (the
    // window manager's choice, a click) keeps it.
    if ([self modalWindow] != nil) return;
    NSWindow* key = [self keyWindow];
    if (key != nil && key != closed && [key canBecomeMainWindow] && [key isVisible]) return;
    NSArray* windows = [self orderedWindows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (window == closed || ![window isVisible] || [window isMiniaturized] || ![window canBecomeMainWindow]) continue;
        [window makeKeyAndOrderFront:self];
        if (![window isMainWindow]) [window makeMainWindow];
        return;
    }
    // None is left: the keyboard goes to the menu bar.
    [self _followKeyWindowSoon];
}

// A menu command runs with its menu closed, as on a desktop: GNUstep closes
// the menu bar's open menus only once the command has returned, so a
// command that runs a dialog (or works for a while) left its menu painted
// over the windows until then.
//
// The title of the menu is dark from then on too. A key equivalent lights
// the title while its command runs, and a command that ran a dialog left
// it lit until the dialog ended. The command's choice also ends what the
// routing below does for an open menu: a dialog's own controls track the
// mouse in the same mode.
- (void)_menuWillSendAction:(NSNotification*)notification {
    (void)notification;
    m_trackedMenu = nil;
    NSMenuView* bar = [[self mainMenu] menuRepresentation];
    if (![bar isKindOfClass:[NSMenuView class]]) return;
    [bar detachSubmenu];
    if ([bar highlightedItemIndex] >= 0) {
        [bar setHighlightedItemIndex:-1];
        [[bar window] displayIfNeeded];
    }
}

// An open menu tracks the mouse in a loop of its own, which takes mouse
// events only: the keys typed meanwhile waited until a click had closed it
// (Escape did nothing), and a right press outside a context menu only
// closed it. While a menu tracks, the keys are taken too: Escape closes
// the menus and ends the tracking with nothing chosen; the other keys are
// the open menu's and go no further. A right press outside a context menu
// ends its tracking in the same way and then reaches the window under it,
// as a new press (the view there opens its own context menu).
- (void)_menuTrackingBegan:(NSNotification*)notification {
    m_trackedMenu = [notification object];
    m_endingMenuTracking = NO;
}

- (void)_menuTrackingEnded:(NSNotification*)notification {
    (void)notification;
    m_trackedMenu = nil;
    m_endingMenuTracking = NO;
    if (m_pressAfterMenu == nil) return;
    NSEvent* press = [m_pressAfterMenu autorelease];
    m_pressAfterMenu = nil;
    [self postEvent:press atStart:YES];
}

// Whether the screen point lies on the tracked menu or one of the menus
// open below it.
- (BOOL)_isOnTrackedMenus:(NSPoint)point {
    for (NSMenu* menu = m_trackedMenu; menu != nil; menu = [menu attachedMenu]) {
        NSWindow* window = [[menu menuRepresentation] window];
        if ([window isVisible] && NSMouseInRect(point, [window frame], NO)) return YES;
    }
    return NO;
}

// Closes the open menus: no item stays lit, and the menu bar's open menu
// goes with its title's light.
- (void)_endMenuTracking {
    m_endingMenuTracking = YES;
    NSMenuView* bar = [[self mainMenu] menuRepresentation];
    if (m_trackedMenu == [self mainMenu] && [bar isKindOfClass:[NSMenuView class]]) [bar detachSubmenu];
}

// An open menu stands outside the window manager's hands, above every
// window and on every desktop: left open when another program took the
// keyboard (the menu bar went) or when another desktop showed, it stayed
// over the other program's windows until a window of the application was
// clicked. It closes then, and its tracking ends with nothing chosen.
- (void)_closeOpenMenus:(NSNotification*)notification {
    (void)notification;
    if (m_trackedMenu != nil) [self _endMenuTracking];
}

// What ends the tracking loop with nothing chosen: a release of the button
// while no item is lit (asked for again until the loop has ended; the loop
// may need a second release when the first came before its own start).
- (NSEvent*)_menuTrackingEndEvent {
    for (NSMenu* menu = m_trackedMenu; menu != nil; menu = [menu attachedMenu]) {
        NSMenuView* view = static_cast<NSMenuView*>([menu menuRepresentation]);
        if ([view isKindOfClass:[NSMenuView class]]) [view setHighlightedItemIndex:-1];
    }
    NSWindow* window = [[m_trackedMenu menuRepresentation] window];
    return [NSEvent mouseEventWithType:NSLeftMouseUp
                              location:NSZeroPoint
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:0];
}

// A right press outside the tracked context menu: the same press for the
// window under it, kept until the tracking has ended; YES when there is
// such a window.
- (BOOL)_keepPressAfterMenu:(NSEvent*)event {
    const NSPoint point = ScreenPointOfEvent(event);
    NSWindow* window = WindowAtScreenPoint(point);
    if (window == nil) return NO;
    [m_pressAfterMenu release];
    m_pressAfterMenu = [[NSEvent mouseEventWithType:NSRightMouseDown
                                           location:[window convertScreenToBase:point]
                                      modifierFlags:[event modifierFlags]
                                          timestamp:[event timestamp]
                                       windowNumber:[window windowNumber]
                                            context:[event context]
                                        eventNumber:[event eventNumber]
                                         clickCount:[event clickCount]
                                           pressure:[event pressure]] retain];
    return YES;
}

// Whether an open menu takes the event (it goes no further): a key, or a
// right press outside a context menu.
- (BOOL)_menuTakesEvent:(NSEvent*)event {
    const NSEventType type = [event type];
    if (type == NSKeyDown) {
        if (IsEscapeKey(event)) [self _endMenuTracking];
        return YES;
    }
    if (type != NSRightMouseDown || m_trackedMenu != platform_layer::ShownContextMenu()) return NO;
    if ([self _isOnTrackedMenus:ScreenPointOfEvent(event)] || ![self _keepPressAfterMenu:event]) return NO;
    [self _endMenuTracking];
    return YES;
}

- (NSEvent*)nextEventMatchingMask:(NSUInteger)mask
                        untilDate:(NSDate*)expiration
                           inMode:(NSString*)mode
                          dequeue:(BOOL)dequeue {
    // The menus' tracking asks in the tracking mode for the releases of the
    // buttons among others.
    const BOOL menuTracks = m_trackedMenu != nil && dequeue && (mask & NSLeftMouseUpMask) != 0 &&
                            [mode isEqualToString:NSEventTrackingRunLoopMode];
    if (!menuTracks) return [super nextEventMatchingMask:mask untilDate:expiration inMode:mode dequeue:dequeue];
    NSEvent* event = nil;
    do {
        if (m_endingMenuTracking) return [self _menuTrackingEndEvent];
        event = [super nextEventMatchingMask:(mask | NSKeyDownMask) untilDate:expiration inMode:mode dequeue:YES];
        // The menus may have been closed while the events were read (the
        // application left): the event read goes no further, or the
        // pointer resting on a title would open its menu again.
    } while (event != nil && (m_endingMenuTracking || [self _menuTakesEvent:event]));
    return event;
}

// Every event passes here first, so that the key modifiers of the last
// input event can be asked for at any time (GNUstep keeps none).
- (void)sendEvent:(NSEvent*)event {
    platform_layer::NoteDispatchedEvent(event);
    switch ([event type]) {
    case NSLeftMouseDown: {
        // The first click in a palette or document window that is not key
        // acts at once. A window that can be main becomes main too, as
        // GNUstep's own handling of a click into a window that is not key
        // makes it: an image window clicked while the browser window was
        // main stayed without its palettes and commands.
        NSWindow* window = [event window];
        // The window manager gives the X input focus to the window clicked,
        // which may be one that does not become key (the toolbar): the keys
        // typed next go to the key window all the same.
        if (window != nil) [self _followKeyWindowSoon];
        // A press on any window of the application is the user's choice of
        // it: the keyboard is its own again, also from another program.
        [self _notePressInWindow:window];
        // A panel that becomes key only when needed (the menus) is left to
        // AppKit, which asks the view clicked: the menu bar made key by a
        // click took the commands from the image window, and File > Close
        // Window, sent to the key window, showed disabled in the menu it
        // opened (the menu bar has no close button).
        const BOOL onlyIfNeeded =
            [window isKindOfClass:[NSPanel class]] && [static_cast<NSPanel*>(window) becomesKeyOnlyIfNeeded];
        if (window != nil && ![window isKeyWindow] && !onlyIfNeeded) {
            [window makeKeyWindow];
            if ([window canBecomeMainWindow] && ![window isMainWindow]) [window makeMainWindow];
            [window sendEvent:event];
            return;
        }
        break;
    }
    case NSAppKitDefined:
        if ([self _hidingTakesEvent:event]) return;
        if ([self _isOutdatedLaunchFocusOffer:event]) {
            NSDebugLLog(@"Focus", @"Offer of the focus to %ld queued during the launch dropped",
                        static_cast<long>([[event window] windowNumber]));
            return;
        }
        if ([self _isOutdatedFocusOffer:event]) {
            NSDebugLLog(@"Focus", @"Offer of the focus to %ld made before the key window last moved dropped",
                        static_cast<long>([[event window] windowNumber]));
            return;
        }
        [self _keepModalWindowInFront:event];
        if ([event subtype] == GSAppKitWindowFocusIn) {
            m_servingFocusOffer = YES;
            [super sendEvent:event];
            m_servingFocusOffer = NO;
            return;
        }
        break;
    case NSApplicationDefined:
        [self _servePromptEvent:event];
        return;
    case NSKeyDown:
        if (platform_layer::MacKeyCodeOfEvent(event) == kMacKeyCodeTab) {
            [self _noteTabKey];
        } else if ([self _routeTextCommandKey:event]) {
            return;
        }
        break;
    default:
        break;
    }
    [super sendEvent:event];
}

// The delegate's palette manager; nil when there is none.
- (id<ZmPalettes>)_paletteManager {
    id<ZmPalettes> palettes = [ZmGetPaletteHost() palettes];
    if (palettes == nil || ![palettes conformsToProtocol:@protocol(ZmPalettes)]) return nil;
    return palettes;
}

// Hides the palettes shown; YES when they were shown.
- (BOOL)_hidePalettes {
    id<ZmPalettes> palettes = [self _paletteManager];
    if (palettes == nil || ![palettes _isVisiblePalettes]) return NO;
    [palettes _showVisiblePalettes:NO];
    return YES;
}

// A dialog that ended on another virtual desktop than the one of the
// window that had the keyboard before it (the user changed desktops, and
// the dialog came to the user's) leaves the keyboard with the menu bar:
// given back to a window the user does not see, the keys typed reached
// nothing, and the window manager's taking the keyboard from it made the
// application inactive, its menu bar gone. The platform may hand the
// keyboard of a window that goes to such a window by itself.
- (void)_keepKeyboardOnCurrentDesktop {
    NSWindow* key = [self keyWindow];
    if (key == nil || [self modalWindow] != nil || platform_layer::StandsOnCurrentDesktop(key)) return;
    [key resignKeyWindow];
}

// A modal run gives the keyboard and the commands back to the windows the
// user worked in:
// once its window has gone the platform may leave no window key or main
// (without a window manager it always does), and every command of the
// menus, the toolbar and the palettes would then reach no document until
// the user clicked the image again. The windows are kept alive until the
// run ends, whatever closes meanwhile. The keyboard goes back to the window
// that had it, whatever the window manager or the platform made key as the
// run's window went (see _giveKeyboardBackAfterModal:key:main:).
//
// A dialog the user must answer comes above the palettes: a window manager
// keeps the palettes (floating panels) above the application's other
// windows, the modal level included, and they covered the dialog's
// controls. The palettes shown hide while the run lasts (the user's wishes
// are kept) and come back when it ends; a run inside another finds them
// hidden already.
- (NSInteger)runModalForWindow:(NSWindow*)window {
    // A dialog shows a title: the platform's alert panel leaves its title
    // bar blank (its title stands inside it).
    if (([window styleMask] & NSTitledWindowMask) != 0 &&
        [[[window title] stringByTrimmingCharactersInSet:[NSCharacterSet whitespaceCharacterSet]] length] == 0) {
        [window setTitle:ZfGetString("Strings/ApplicationName").GetNSString()];
    }
    NSWindow* previousKey = [[[self keyWindow] retain] autorelease];
    NSWindow* previousMain = [[[self mainWindow] retain] autorelease];
    const BOOL palettesHidden = [self _hidePalettes];
    const NSInteger code = [super runModalForWindow:window];
    if (palettesHidden) [[self _paletteManager] _showVisiblePalettes:YES];
    [self _giveKeyboardBackAfterModal:window key:previousKey main:previousMain];
    [self _keepKeyboardOnCurrentDesktop];
    // Commands were disabled while the run lasted; nothing else asks again.
    [self _checkCommandUI:self];
    return code;
}

// While a dialog runs every toolbar and palette control is disabled (the
// validators answer so while a modal window runs): they are asked again as
// the run begins, as they are when it ends. The toolbar showed Open and
// Save As enabled under the quit's question, the open panel and every
// other dialog.
- (NSModalSession)beginModalSessionForWindow:(NSWindow*)window {
    NSModalSession session = [super beginModalSessionForWindow:window];
    [self _checkCommandUI:self];
    return session;
}

// The platform's standard about panel under the application's own name,
// kept above the palettes (floating level).
- (void)orderFrontStandardAboutPanel:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    NSString* name = ZfGetString("Strings/ApplicationName").GetNSString();
    NSDictionary* options = [NSDictionary dictionaryWithObject:name forKey:@"ApplicationName"];
    [self orderFrontStandardAboutPanelWithOptions:options];
    // GNUstep's standard panel is its own class and is not made key.
    Class infoPanel = NSClassFromString(@"GSInfoPanel");
    NSArray* windows = [self windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (infoPanel != Nil && [window isKindOfClass:infoPanel] && [window isVisible]) {
            [window setLevel:platform_layer::WindowLevelForKey(platform_layer::kWindowLevelKeyFloating)];
        }
    }
}

@end
