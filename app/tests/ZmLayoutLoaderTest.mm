// Layouts loaded by name through AppKit's nib entry points: a layout with
// every kind of control the windows use, wired to its owner; a plain owner
// with the top-level objects handed back; a document's window; and the
// names that must fail.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include "ZmLayoutLoader.h"
#include "ZmTestKit.h"

// A custom view that counts its wake-ups.
@interface ZmLayoutTestView : NSView {
@public
    int awakeCount;
}
@end

@implementation ZmLayoutTestView
- (void)awakeFromNib {
    ++awakeCount;
}
@end

// The owner of the layout "ZmLayoutTest": a window controller with an
// outlet per control and one action for all of them.
@interface ZmLayoutTestController : NSWindowController {
@public
    NSButton* m_button;
    NSButton* m_checkBox;
    NSMatrix* m_radios;
    NSPopUpButton* m_popUp;
    NSComboBox* m_combo;
    NSTableView* m_table;
    NSSlider* m_slider;
    NSTabView* m_tabView;
    NSProgressIndicator* m_progress;
    ZmLayoutTestView* m_customView;
    ZmLayoutTestView* m_hiddenTabView;
    int awakeCount;
    int windowDidLoadCount;
    int windowAwakeBeforeOwner;
    NSInteger lastActionTag;
    int actionCount;
}
- (void)receiveAction:(id)sender;
@end

@implementation ZmLayoutTestController

- (void)awakeFromNib {
    ++awakeCount;
    // Every view was woken before the owner.
    windowAwakeBeforeOwner = m_customView != nil ? m_customView->awakeCount : -1;
}

- (void)windowDidLoad {
    ++windowDidLoadCount;
}

- (void)receiveAction:(id)sender {
    ++actionCount;
    lastActionTag = [sender tag];
}

@end

namespace {

template <class T>
T* PlaceView(T* view, NSView* parent, NSRect frame) {
    [view setFrame:frame];
    [parent addSubview:view];
    return view;
}

template <class T>
T* PlaceControl(T* control, NSView* parent, NSRect frame, NSInteger tag, id target) {
    [control setTag:tag];
    [control setTarget:target];
    [control setAction:@selector(receiveAction:)];
    return PlaceView(control, parent, frame);
}

NSPanel* NewPanel() { return xptest::NewTestPanel(NSMakeRect(100, 100, 480, 400)); }

} // namespace

@interface ZmLayoutTestController (ZmLayoutTestLayout)
- (void)_buildZmLayoutTestLayout:(ZmLayoutBuild*)build;
@end

@implementation ZmLayoutTestController (ZmLayoutTestLayout)

- (void)_buildZmLayoutTestLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = [build addTopLevelObject:NewPanel()];
    NSView* content = [panel contentView];

    m_button = PlaceControl([[[NSButton alloc] init] autorelease], content, NSMakeRect(10, 360, 100, 24), 11, self);
    m_checkBox = PlaceControl([[[NSButton alloc] init] autorelease], content, NSMakeRect(120, 360, 100, 24), 12, self);
    [m_checkBox setButtonType:NSSwitchButton];

    NSButtonCell* prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    m_radios = [[[NSMatrix alloc] initWithFrame:NSMakeRect(10, 300, 200, 50)
                                           mode:NSRadioModeMatrix
                                      prototype:prototype
                                   numberOfRows:1
                                numberOfColumns:3] autorelease];
    for (int i = 0; i < 3; ++i) [[m_radios cellAtRow:0 column:i] setTag:21 + i];
    PlaceControl(m_radios, content, [m_radios frame], 20, self);

    m_popUp = PlaceControl([[[NSPopUpButton alloc] init] autorelease], content, NSMakeRect(220, 300, 120, 24), 30, self);
    [m_popUp addItemWithTitle:@"a"];
    [m_popUp addItemWithTitle:@"b"];
    [[m_popUp itemAtIndex:0] setTag:31];
    [[m_popUp itemAtIndex:1] setTag:32];

    m_combo = PlaceControl([[[NSComboBox alloc] init] autorelease], content, NSMakeRect(350, 300, 120, 24), 40, self);
    [m_combo addItemWithObjectValue:@"x"];

    NSScrollView* scroll = PlaceView([[[NSScrollView alloc] init] autorelease], content, NSMakeRect(10, 150, 300, 140));
    m_table = [[[NSTableView alloc] initWithFrame:NSMakeRect(0, 0, 280, 140)] autorelease];
    NSTableColumn* icon = [[[NSTableColumn alloc] initWithIdentifier:@"Icon"] autorelease];
    NSTableColumn* name = [[[NSTableColumn alloc] initWithIdentifier:@"Name"] autorelease];
    [m_table addTableColumn:icon];
    [m_table addTableColumn:name];
    [m_table setTarget:self];
    [m_table setDoubleAction:@selector(receiveAction:)];
    [scroll setDocumentView:m_table];

    m_slider = PlaceControl([[[NSSlider alloc] init] autorelease], content, NSMakeRect(320, 250, 150, 24), 50, self);
    [m_slider setMinValue:-100];
    [m_slider setMaxValue:100];

    m_tabView = PlaceView([[[NSTabView alloc] init] autorelease], content, NSMakeRect(320, 120, 150, 120));
    NSTabViewItem* shown = [[[NSTabViewItem alloc] initWithIdentifier:@"shown"] autorelease];
    NSTabViewItem* hidden = [[[NSTabViewItem alloc] initWithIdentifier:@"hidden"] autorelease];
    [shown setView:[[[NSView alloc] init] autorelease]];
    [hidden setView:[[[NSView alloc] init] autorelease]];
    m_hiddenTabView = PlaceView([[[ZmLayoutTestView alloc] init] autorelease], [hidden view], NSMakeRect(0, 0, 20, 20));
    [m_tabView addTabViewItem:shown];
    [m_tabView addTabViewItem:hidden];
    [m_tabView selectTabViewItem:shown];

    m_progress = PlaceView([[[NSProgressIndicator alloc] init] autorelease], content, NSMakeRect(10, 110, 300, 20));
    [m_progress setIndeterminate:NO];
    m_customView = PlaceView([[[ZmLayoutTestView alloc] init] autorelease], content, NSMakeRect(10, 10, 90, 90));

    [self setWindow:panel];
}

@end

// A plain owner of the same layout name: the builder is the owner's.
@interface ZmLayoutTestOwner : NSObject {
@public
    NSWindow* m_window;
    ZmLayoutTestView* m_view;
    int awakeCount;
}
@end

@implementation ZmLayoutTestOwner

- (void)_buildZmLayoutTestLayout:(ZmLayoutBuild*)build {
    m_window = [build addTopLevelObject:NewPanel()];
    m_view = PlaceView([[[ZmLayoutTestView alloc] init] autorelease], [m_window contentView], NSMakeRect(0, 0, 50, 50));
}

- (void)awakeFromNib {
    ++awakeCount;
}

@end

// A document whose window comes from the layout "ZmLayoutTestDocument".
@interface ZmLayoutTestDocument : NSDocument {
@public
    int didLoadCount;
}
@end

@implementation ZmLayoutTestDocument

- (NSString*)windowNibName {
    return @"ZmLayoutTestDocument";
}

- (void)windowControllerDidLoadNib:(NSWindowController*)controller {
    (void)controller;
    ++didLoadCount;
}

- (void)_buildZmLayoutTestDocumentLayout:(ZmLayoutBuild*)build {
    [self setWindow:[build addTopLevelObject:NewPanel()]];
}

@end

namespace {

class ZmLayoutLoaderGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nil, zmtest::StartApplication()); }
};

TEST_F(ZmLayoutLoaderGui, WindowControllerLayoutWiresEveryControl) {
    ZmLayoutTestController* c = [[ZmLayoutTestController alloc] initWithWindowNibName:@"ZmLayoutTest"];
    NSWindow* window = [c window];
    ASSERT_NE(nil, window);
    EXPECT_TRUE([window isKindOfClass:[NSPanel class]]);
    EXPECT_EQ(window, [c window]);
    EXPECT_EQ(1, c->windowDidLoadCount);
    EXPECT_EQ(1, c->awakeCount);
    EXPECT_EQ(1, c->windowAwakeBeforeOwner);
    EXPECT_EQ(1, c->m_customView->awakeCount);
    EXPECT_EQ(1, c->m_hiddenTabView->awakeCount);  // in a tab that is not shown

    struct Wired {
        NSControl* control;
        Class kind;
        NSInteger tag;
    } const wired[] = {
        {c->m_button, [NSButton class], 11},    {c->m_checkBox, [NSButton class], 12},
        {c->m_radios, [NSMatrix class], 20},    {c->m_popUp, [NSPopUpButton class], 30},
        {c->m_combo, [NSComboBox class], 40},   {c->m_slider, [NSSlider class], 50},
    };
    for (const Wired& w : wired) {
        ASSERT_NE(nil, w.control) << w.tag;
        EXPECT_TRUE([w.control isKindOfClass:w.kind]) << w.tag;
        EXPECT_EQ(w.tag, [w.control tag]);
        EXPECT_EQ(c, [w.control target]) << w.tag;
        EXPECT_EQ(@selector(receiveAction:), [w.control action]) << w.tag;
        EXPECT_EQ(window, [w.control window]) << w.tag;
    }
    EXPECT_EQ(22, [[c->m_radios cellAtRow:0 column:1] tag]);
    EXPECT_EQ(32, [[c->m_popUp itemAtIndex:1] tag]);
    EXPECT_EQ(1, [c->m_combo numberOfItems]);
    EXPECT_EQ(-100.0, [c->m_slider minValue]);
    ASSERT_EQ(2, [[c->m_table tableColumns] count]);
    EXPECT_NE(nil, [c->m_table tableColumnWithIdentifier:@"Icon"]);
    EXPECT_NE(nil, [c->m_table tableColumnWithIdentifier:@"Name"]);
    EXPECT_EQ(@selector(receiveAction:), [c->m_table doubleAction]);
    EXPECT_EQ(2, [c->m_tabView numberOfTabViewItems]);
    EXPECT_NE(nil, c->m_progress);

    // The wiring works: a click on the button and on the check box reaches
    // the owner with the control's tag.
    [c->m_button performClick:nil];
    EXPECT_EQ(11, c->lastActionTag);
    [c->m_checkBox performClick:nil];
    EXPECT_EQ(12, c->lastActionTag);
    EXPECT_EQ(NSOnState, [c->m_checkBox state]);
    EXPECT_EQ(2, c->actionCount);

    [window close];
    [c release];
}

TEST_F(ZmLayoutLoaderGui, PlainOwnerGetsTheTopLevelObjects) {
    ZmLayoutTestOwner* owner = [[ZmLayoutTestOwner alloc] init];
    NSNib* nib = [[NSNib alloc] initWithNibNamed:@"ZmLayoutTest" bundle:nil];
    ASSERT_NE(nil, nib);
    NSArray* topLevel = nil;
    ASSERT_TRUE([nib instantiateNibWithOwner:owner topLevelObjects:&topLevel]);
    ASSERT_NE(nil, owner->m_window);
    ASSERT_EQ(1u, [topLevel count]);
    EXPECT_EQ(owner->m_window, [topLevel objectAtIndex:0]);
    EXPECT_EQ(1, owner->awakeCount);
    EXPECT_EQ(1, owner->m_view->awakeCount);

    // Through the bundle as well; the owner holds each window it got.
    NSWindow* first = owner->m_window;
    ASSERT_TRUE([NSBundle loadNibNamed:@"ZmLayoutTest" owner:owner]);
    EXPECT_NE(first, owner->m_window);
    EXPECT_EQ(2, owner->awakeCount);
    [first release];
    [owner->m_window release];
    [nib release];
    [owner release];
}

TEST_F(ZmLayoutLoaderGui, DocumentWindowComesFromItsLayout) {
    ZmLayoutTestDocument* document = [[ZmLayoutTestDocument alloc] init];
    [document makeWindowControllers];
    ASSERT_EQ(1u, [[document windowControllers] count]);
    NSWindow* window = [[[document windowControllers] objectAtIndex:0] window];
    EXPECT_NE(nil, window);
    EXPECT_EQ(1, document->didLoadCount);
    [document close];
    [document release];
}

TEST_F(ZmLayoutLoaderGui, UnknownLayoutsLoadNothing) {
    ZmLayoutTestOwner* owner = [[ZmLayoutTestOwner alloc] init];
    EXPECT_FALSE([NSBundle loadNibNamed:@"ZmNoSuchLayout" owner:owner]);
    EXPECT_FALSE([NSBundle loadNibNamed:@"ZmLayoutTest.nib" owner:owner]);
    EXPECT_EQ(0, owner->awakeCount);
    EXPECT_EQ(nil, owner->m_window);

    // The marker exists, but this owner has no builder for it.
    NSObject* stranger = [[NSObject alloc] init];
    EXPECT_FALSE([NSBundle loadNibNamed:@"ZmLayoutTestDocument" owner:stranger]);
    [stranger release];

    // What a controller asks before it makes a window controller (whose
    // -window would raise for a missing layout).
    EXPECT_FALSE(ZmLayoutExists(@"ZmNoSuchLayout"));
    EXPECT_FALSE(ZmLayoutExists(@"ZmLayoutTest.nib"));
    EXPECT_TRUE(ZmLayoutExists(@"ZmLayoutTest"));
    [owner release];
}

} // namespace
