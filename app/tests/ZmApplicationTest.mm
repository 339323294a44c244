// The application object: the chain of command validators and the refresh
// of tagged controls, and the event routing (first click in a window that is
// not key, prompt events, Tab, Command-C/X/V in a text view), with events
// made here and sent through the application as AppKit would send them.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "PlatformPromptEvent.h"
#include "PlatformWindowLevel.h"
#include "XpAutoreleasePool.h"
#include "ZfNotification.h"
#include "ZfWaitHelper.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// A validator that answers the tags of its table and records what it was
// asked.
@interface ZmFakeValidator : NSObject <ZmCommandValidator> {
@public
    std::map<int, std::pair<BOOL, BOOL> >* answers;  // tag -> enabled, checked
    std::vector<int>* asked;
    id lastSender;
}
@end

@implementation ZmFakeValidator
- (id)init {
    self = [super init];
    if (self != nil) {
        answers = new std::map<int, std::pair<BOOL, BOOL> >();
        asked = new std::vector<int>();
    }
    return self;
}
- (void)dealloc {
    delete answers;
    delete asked;
    [super dealloc];
}
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    asked->push_back(tag);
    lastSender = sender;
    auto answer = answers->find(tag);
    if (answer == answers->end()) return NO;
    *enabled = answer->second.first;
    *checked = answer->second.second;
    return YES;
}
@end

// A validator as the application's own: every command it answers for is
// disabled while a modal window runs.
@interface ZmModalAwareValidator : NSObject <ZmCommandValidator> {
@public
    int tag;
}
@end

@implementation ZmModalAwareValidator
- (BOOL)_validateCommandUI:(id)sender tag:(int)asked isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    (void)sender;
    (void)checked;
    if (asked != tag) return NO;
    *enabled = [NSApp modalWindow] == nil;
    return YES;
}
@end

// The application's delegate for the Tab tests: counts the palette toggles.
@interface ZmTabDelegate : NSObject {
@public
    int toggles;
}
- (void)receivePaletteHidePalettes:(id)sender;
@end

@implementation ZmTabDelegate
- (void)receivePaletteHidePalettes:(id)sender {
    (void)sender;
    ++toggles;
}
@end

// A view that takes the first click and the keys, and counts them.
@interface ZmCountingView : NSView {
@public
    int mouseDowns;
    int keyDowns;
}
@end

@implementation ZmCountingView
- (BOOL)acceptsFirstResponder {
    return YES;
}
- (void)mouseDown:(NSEvent*)event {
    (void)event;
    ++mouseDowns;
}
- (void)keyDown:(NSEvent*)event {
    (void)event;
    ++keyDowns;
}
@end

// The target of a button, of a menu item and of prompt records.
@interface ZmActionCounter : NSObject {
@public
    int actions;
    int served;
    int servedType;
}
- (void)receiveAction:(id)sender;
- (void)servePrompt:(NSValue*)notification;
@end

@implementation ZmActionCounter
- (void)receiveAction:(id)sender {
    (void)sender;
    ++actions;
}
- (void)servePrompt:(NSValue*)notification {
    auto* shared = static_cast<XpSharedPtr<ZfNotification>*>([notification pointerValue]);
    servedType = (*shared)->GetType();
    ++served;
}
@end

namespace {

// Objects registered with the application stay for the whole process, as
// the application requires of its validators and controls.
template <class T>
T* KeptForever(T* object) {
    static NSMutableArray* kept = [[NSMutableArray alloc] init];
    [kept addObject:object];
    return object;
}

NSEvent* KeyDown(NSWindow* window, NSString* characters, NSUInteger flags = 0) {
    return [NSEvent keyEventWithType:NSKeyDown
                            location:NSZeroPoint
                       modifierFlags:flags
                           timestamp:0
                        windowNumber:[window windowNumber]
                             context:[window graphicsContext]
                          characters:characters
         charactersIgnoringModifiers:characters
                           isARepeat:NO
                             keyCode:0];
}

NSEvent* Mouse(NSEventType type, NSWindow* window, NSPoint point) {
    return [NSEvent mouseEventWithType:type
                              location:point
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:[window graphicsContext]
                           eventNumber:0
                            clickCount:1
                              pressure:1.0f];
}

NSWindow* NewWindow(NSRect frame) {
    NSWindow* window = [[NSWindow alloc] initWithContentRect:frame
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [window setReleasedWhenClosed:NO];
    return window;
}

class ZmApplicationGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        m_app = ZmGetApplication();
        ASSERT_NE(nil, m_app);
    }

    // Brings the window to the front as the key (and main) window.
    bool MakeKey(NSWindow* window) {
        [window makeKeyAndOrderFront:nil];
        if ([window canBecomeMainWindow]) [window makeMainWindow];
        return zmtest::RunUntil([&] { return [window isKeyWindow] ? true : false; });
    }

    ZmApplication* m_app = nil;
};

TEST_F(ZmApplicationGui, TheFirstValidatorThatAnswersDecidesInAscendingTagOrder) {
    ZmFakeValidator* first = KeptForever([[[ZmFakeValidator alloc] init] autorelease]);
    ZmFakeValidator* second = KeptForever([[[ZmFakeValidator alloc] init] autorelease]);
    (*first->answers)[10] = {YES, YES};
    (*first->answers)[11] = {NO, NO};
    (*second->answers)[11] = {YES, YES};
    (*second->answers)[12] = {YES, NO};
    [m_app _addCheckCommandObserver:first];
    [m_app _addCheckCommandObserver:second];

    struct Case {
        int tag;
        BOOL enabled;
        NSInteger state;
    } const cases[] = {
        {10, YES, NSOnState},   // the first answers
        {11, NO, NSOffState},   // the first answers before the second
        {12, YES, NSOffState},  // only the second answers
        {13, NO, NSOffState},   // nobody answers: disabled
    };
    std::map<int, NSButton*> buttons;
    for (int tag : {13, 10, 12, 11}) {
        NSButton* button = KeptForever([[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease]);
        [button setTag:tag];
        [button setState:tag == 11 ? NSOnState : NSOffState];
        [button setEnabled:tag == 13];
        [m_app _addCommandObserver:button];
        buttons[tag] = button;
    }
    id sender = KeptForever([[[NSObject alloc] init] autorelease]);
    [m_app _checkCommandUI:sender];

    for (const Case& c : cases) {
        EXPECT_EQ(c.enabled, [buttons[c.tag] isEnabled]) << c.tag;
        EXPECT_EQ(c.state, [buttons[c.tag] state]) << c.tag;
    }
    EXPECT_EQ((std::vector<int>{10, 11, 12, 13}), *first->asked);
    EXPECT_EQ((std::vector<int>{12, 13}), *second->asked);
    EXPECT_EQ(sender, first->lastSender);
}

TEST_F(ZmApplicationGui, OnlyPlainButtonsShowTheCheckedStateAndRemovedControlsAreLeftAlone) {
    ZmFakeValidator* validator = KeptForever([[[ZmFakeValidator alloc] init] autorelease]);
    [m_app _addCheckCommandObserver:validator];
    NSButton* button = KeptForever([[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease]);
    NSSlider* slider = KeptForever([[[NSSlider alloc] initWithFrame:NSMakeRect(0, 0, 100, 20)] autorelease]);
    NSPopUpButton* popUp = KeptForever([[[NSPopUpButton alloc] initWithFrame:NSMakeRect(0, 0, 80, 20)] autorelease]);
    NSButton* untagged = KeptForever([[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease]);
    for (NSControl* control : {static_cast<NSControl*>(button), static_cast<NSControl*>(slider),
                               static_cast<NSControl*>(popUp)}) {
        [control setTag:20];
        [m_app _addCommandObserver:control];
    }
    [m_app _addCommandObserver:untagged];  // tag 0: never registered
    [slider setDoubleValue:0.25];
    [popUp setState:NSOffState];

    (*validator->answers)[20] = {YES, YES};
    [m_app _checkCommandUI:nil];
    EXPECT_TRUE([button isEnabled]);
    EXPECT_EQ(NSOnState, [button state]);
    EXPECT_TRUE([slider isEnabled]);
    EXPECT_EQ(0.25, [slider doubleValue]);
    EXPECT_TRUE([popUp isEnabled]);
    EXPECT_EQ(NSOffState, [popUp state]);

    (*validator->answers)[20] = {NO, NO};
    [untagged setEnabled:YES];
    [m_app _removeCommandObserver:slider];
    [m_app _checkCommandUI:nil];
    EXPECT_FALSE([button isEnabled]);
    EXPECT_EQ(NSOffState, [button state]);
    EXPECT_FALSE([popUp isEnabled]);
    EXPECT_TRUE([slider isEnabled]);
    EXPECT_TRUE([untagged isEnabled]);
}

// The click goes to the view under it although the window was not key and
// the view does not take first clicks by itself (AppKit's own dispatch
// would only make the window key).
TEST_F(ZmApplicationGui, TheFirstClickInAWindowThatIsNotKeyActsAtOnce) {
    NSWindow* key = KeptForever([NewWindow(NSMakeRect(40, 500, 200, 120)) autorelease]);
    NSWindow* other = KeptForever([NewWindow(NSMakeRect(400, 500, 300, 120)) autorelease]);
    ZmCountingView* view = [[[ZmCountingView alloc] initWithFrame:NSMakeRect(150, 10, 100, 60)] autorelease];
    [[other contentView] addSubview:view];
    [other orderFront:nil];
    ASSERT_TRUE(MakeKey(key));
    ASSERT_FALSE([other isKeyWindow]);
    ASSERT_FALSE([view acceptsFirstMouse:nil]);

    [NSApp sendEvent:Mouse(NSLeftMouseDown, other, NSMakePoint(200, 40))];
    EXPECT_EQ(1, view->mouseDowns);
    EXPECT_TRUE([other isKeyWindow]);

    // A click in the key window goes the usual way.
    [NSApp sendEvent:Mouse(NSLeftMouseDown, other, NSMakePoint(200, 40))];
    EXPECT_EQ(2, view->mouseDowns);
    zmtest::DrainEvents();
    [key orderOut:nil];
    [other orderOut:nil];
}

// After a modal run the window the user worked in is key and main again,
// however the modal window went: closed by itself (as the dialogs end their
// runs) or left to its caller to order out; a window closed during the run
// is not brought back; and the commands disabled while the run lasted are
// enabled again.
TEST_F(ZmApplicationGui, AModalRunGivesTheKeyboardAndTheCommandsBackToTheWindowTheUserWorkedIn) {
    ZmModalAwareValidator* validator = KeptForever([[[ZmModalAwareValidator alloc] init] autorelease]);
    validator->tag = 9301;
    NSButton* command = KeptForever([[[NSButton alloc] initWithFrame:NSMakeRect(0, 0, 40, 20)] autorelease]);
    [command setTag:9301];
    [m_app _addCheckCommandObserver:validator];
    [m_app _addCommandObserver:command];
    struct Case {
        const char* what;
        bool panelClosesItself;
        bool workWindowClosesMeanwhile;
    } const cases[] = {
        {"the panel closes itself", true, false},
        {"the caller orders the panel out", false, false},
        {"the window worked in closes during the run", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XpAutoreleasePool pool;
        NSWindow* work = KeptForever([NewWindow(NSMakeRect(40, 500, 300, 200)) autorelease]);
        NSWindow* other = KeptForever([NewWindow(NSMakeRect(400, 500, 300, 200)) autorelease]);
        [other orderFront:nil];
        ASSERT_TRUE(MakeKey(work));
        [work makeMainWindow];
        ASSERT_EQ(work, [NSApp mainWindow]);
        NSPanel* panel = KeptForever([[[NSPanel alloc] initWithContentRect:NSMakeRect(200, 300, 200, 100)
                                                                styleMask:NSTitledWindowMask
                                                                  backing:NSBackingStoreBuffered
                                                                    defer:NO] autorelease]);
        [panel setReleasedWhenClosed:NO];
        zmtest::PerformLater([&] {
            // Something asks for the commands' state during the run.
            [m_app _checkCommandUI:nil];
            EXPECT_FALSE([command isEnabled]);
            if (c.workWindowClosesMeanwhile) [work orderOut:nil];
            [NSApp stopModalWithCode:1];
            if (c.panelClosesItself) [panel orderOut:nil];
        });
        EXPECT_EQ(1, [NSApp runModalForWindow:panel]);
        EXPECT_TRUE([command isEnabled]);
        [panel orderOut:nil];
        if (c.workWindowClosesMeanwhile) {
            EXPECT_NE(work, [NSApp keyWindow]);
        } else {
            EXPECT_EQ(work, [NSApp keyWindow]);
            EXPECT_EQ(work, [NSApp mainWindow]);
        }
        zmtest::DrainEvents();
        [work orderOut:nil];
        [other orderOut:nil];
    }
}

TEST_F(ZmApplicationGui, TabTogglesThePalettesUnlessASheetOrAModalWindowRunsAndGoesOnToTheWindow) {
    ZmTabDelegate* delegate = KeptForever([[[ZmTabDelegate alloc] init] autorelease]);
    id previousDelegate = [NSApp delegate];
    [NSApp setDelegate:delegate];
    NSWindow* main = KeptForever([NewWindow(NSMakeRect(100, 400, 300, 200)) autorelease]);
    ZmCountingView* view = [[[ZmCountingView alloc] initWithFrame:NSMakeRect(0, 0, 300, 200)] autorelease];
    [[main contentView] addSubview:view];
    ASSERT_TRUE(MakeKey(main));
    [main makeFirstResponder:view];

    [NSApp sendEvent:KeyDown(main, @"\t")];
    EXPECT_EQ(1, delegate->toggles);
    EXPECT_EQ(1, view->keyDowns);

    // With a sheet on the main window the palettes stay as they are.
    if ([main respondsToSelector:@selector(setAttachedSheet:)]) {
        NSPanel* sheet = KeptForever([xptest::NewTestPanel(NSMakeRect(0, 0, 100, 50)) autorelease]);
        [main performSelector:@selector(setAttachedSheet:) withObject:sheet];
        ASSERT_EQ(sheet, [main attachedSheet]);
        [NSApp sendEvent:KeyDown(main, @"\t")];
        EXPECT_EQ(1, delegate->toggles);
        EXPECT_EQ(2, view->keyDowns);
        [main performSelector:@selector(setAttachedSheet:) withObject:nil];
    }

    // So do they while a modal window runs.
    NSPanel* dialog = KeptForever([xptest::NewTestPanel(NSMakeRect(200, 200, 200, 80)) autorelease]);
    int togglesInside = -1;
    zmtest::PerformLater([&] {
        [NSApp sendEvent:KeyDown(dialog, @"\t")];
        togglesInside = delegate->toggles;
        zmtest::StopModal(1);
    });
    {
        zmtest::ModalGuard guard;
        EXPECT_EQ(1, [NSApp runModalForWindow:dialog]);
        EXPECT_FALSE(guard.Fired());
    }
    EXPECT_EQ(1, togglesInside);

    [NSApp setDelegate:previousDelegate];
    [main orderOut:nil];
}

TEST_F(ZmApplicationGui, CommandCopyCutAndPasteReachTheTextViewNotTheMenus) {
    // A menu whose Copy and Cut would catch the keys.
    ZmActionCounter* menuCommands = KeptForever([[[ZmActionCounter alloc] init] autorelease]);
    NSMenu* menu = KeptForever([[[NSMenu alloc] initWithTitle:@"Test"] autorelease]);
    NSMenu* edit = [[[NSMenu alloc] initWithTitle:@"Edit"] autorelease];
    [menu setSubmenu:edit forItem:[menu addItemWithTitle:@"Edit" action:NULL keyEquivalent:@""]];
    for (NSString* key : {@"c", @"x", @"v"}) {
        [[edit addItemWithTitle:key action:@selector(receiveAction:) keyEquivalent:key] setTarget:menuCommands];
    }
    [NSApp setMainMenu:menu];

    NSWindow* window = KeptForever([NewWindow(NSMakeRect(100, 300, 300, 100)) autorelease]);
    NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(10, 40, 280, 24)] autorelease];
    [field setStringValue:@"hello"];
    [[window contentView] addSubview:field];
    ASSERT_TRUE(MakeKey(window));
    // Editing starts: the window's field editor (a text view) takes the keys.
    [field selectText:nil];
    id responder = [window firstResponder];
    NSTextView* editor = responder;
    ASSERT_TRUE([editor isKindOfClass:[NSTextView class]]);

    // No selection: Command-X and Command-C are swallowed.
    [editor setSelectedRange:NSMakeRange(5, 0)];
    [NSApp sendEvent:KeyDown(window, @"x", NSCommandKeyMask)];
    [NSApp sendEvent:KeyDown(window, @"C", NSCommandKeyMask)];
    EXPECT_TRUE([[editor string] isEqualToString:@"hello"]);
    EXPECT_EQ(0, menuCommands->actions);

    // With a selection Command-X cuts it, and Command-V puts it back.
    [editor setSelectedRange:NSMakeRange(0, 3)];
    [NSApp sendEvent:KeyDown(window, @"x", NSCommandKeyMask)];
    EXPECT_TRUE([[editor string] isEqualToString:@"lo"]) << [[editor string] UTF8String];
    [editor setSelectedRange:NSMakeRange(0, 0)];
    [NSApp sendEvent:KeyDown(window, @"v", NSCommandKeyMask)];
    EXPECT_TRUE([[editor string] isEqualToString:@"hello"]) << [[editor string] UTF8String];
    EXPECT_EQ(0, menuCommands->actions);

    // Away from a text view the keys reach the menu.
    ZmCountingView* view = [[[ZmCountingView alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)] autorelease];
    [[window contentView] addSubview:view];
    [window makeFirstResponder:view];
    [NSApp sendEvent:KeyDown(window, @"c", NSCommandKeyMask)];
    EXPECT_EQ(1, menuCommands->actions);
    [window orderOut:nil];
}

TEST_F(ZmApplicationGui, APromptEventServesItsRecordOnceAndFreesIt) {
    ZmActionCounter* target = KeptForever([[[ZmActionCounter alloc] init] autorelease]);
    XpSharedPtr<ZfNotification> prompt(
        new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), 10002, XpSharedPtr<ZfObject>()));
    ZfWaitablePromptRecord* record = ZfNewWaitablePromptRecord(target, @selector(servePrompt:), prompt);
    EXPECT_EQ(2, prompt.UseCount());
    ASSERT_TRUE(platform_layer::PostPromptEvent(record));
    ASSERT_TRUE(zmtest::RunUntil([&] { return target->served == 1; }));
    zmtest::DrainEvents();
    EXPECT_EQ(1, target->served);
    EXPECT_EQ(zfKindWarning, target->servedType);
    // The record's reference went with the record.
    EXPECT_EQ(1, prompt.UseCount());

    // An event without a record is dropped.
    NSWindow* window = KeptForever([NewWindow(NSMakeRect(0, 0, 50, 50)) autorelease]);
    [NSApp sendEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:[window windowNumber]
                                         context:[window graphicsContext]
                                         subtype:0
                                           data1:0
                                           data2:0]];
    EXPECT_EQ(1, target->served);
}

TEST_F(ZmApplicationGui, TheStandardAboutPanelFloatsAboveThePalettes) {
    [NSApp orderFrontStandardAboutPanel:nil];
    NSWindow* about = nil;
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if ([window isVisible] && [NSStringFromClass([window class]) isEqualToString:@"GSInfoPanel"]) about = window;
    }
    ASSERT_NE(nil, about);
    EXPECT_EQ(platform_layer::WindowLevelForKey(platform_layer::kWindowLevelKeyFloating), [about level]);
    [about orderOut:nil];
}

} // namespace
