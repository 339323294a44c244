// Scroll bars on the right, as in the desktop's other applications: the
// vertical scroller of every scroll view lies along its right edge, with the
// content left of it (the browser's pane in each view mode, the report's
// header corner above the scroller, a table of a dialog, the open panel's
// folder columns), and a user's own choice of side still wins.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "ZmControlKit.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

namespace {

std::string Describe(NSRect r) {
    return "{" + std::to_string(NSMinX(r)) + ", " + std::to_string(NSMinY(r)) + ", " + std::to_string(NSWidth(r)) +
           " x " + std::to_string(NSHeight(r)) + "}";
}

// The scroll view's vertical scroller along its right edge (inside its
// border), the clip view wholly left of it.
::testing::AssertionResult ScrollerOnTheRight(NSScrollView* scroll) {
    if (scroll == nil) return ::testing::AssertionFailure() << "no scroll view";
    NSScroller* scroller = [scroll verticalScroller];
    if (![scroll hasVerticalScroller] || scroller == nil || [scroller isHidden])
        return ::testing::AssertionFailure() << "no vertical scroller shown";
    const NSRect bounds = [scroll bounds];
    const NSRect bar = [scroller frame];
    const NSRect content = [[scroll contentView] frame];
    // Within a border's width (and the line between scroller and content).
    const CGFloat slack = 3;
    if (NSMaxX(bar) < NSMaxX(bounds) - slack || NSMinX(content) > NSMinX(bounds) + slack ||
        NSMaxX(content) > NSMinX(bar))
        return ::testing::AssertionFailure() << "scroller " << Describe(bar) << ", content " << Describe(content)
                                             << " in " << Describe(bounds);
    return ::testing::AssertionSuccess();
}

// Every scroll view below `view` that shows a vertical scroller.
void ScrollViewsBelow(NSView* view, std::vector<NSScrollView*>* found) {
    if ([view isKindOfClass:[NSScrollView class]] && [static_cast<NSScrollView*>(view) hasVerticalScroller])
        found->push_back(static_cast<NSScrollView*>(view));
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) ScrollViewsBelow([subviews objectAtIndex:i], found);
}

// The scroller side GNUstep reads for every scroll view, set as a user's
// own setting would set it (the command line's argument domain), and told
// to the toolkit as a change of the defaults; nil takes the setting away.
void SetUsersSide(NSString* style) {
    NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
    NSMutableDictionary* arguments =
        [NSMutableDictionary dictionaryWithDictionary:[defaults volatileDomainForName:NSArgumentDomain]];
    if (style != nil) [arguments setObject:style forKey:@"NSScrollViewInterfaceStyle"];
    else [arguments removeObjectForKey:@"NSScrollViewInterfaceStyle"];
    [defaults removeVolatileDomainForName:NSArgumentDomain];
    [defaults setVolatileDomain:arguments forName:NSArgumentDomain];
    [[NSNotificationCenter defaultCenter] postNotificationName:NSUserDefaultsDidChangeNotification object:defaults];
}

class ScrollerSideGui : public zmtest::DocumentGuiTest {};

// The browser's pane, as a photographer sees it with a folder that fills
// it, in the thumbnail, detail and report views: the scroller at the right;
// in the report view the header's corner sits above it.
TEST_F(ScrollerSideGui, TheBrowsersPaneHasItsScrollerOnTheRightInEveryViewMode) {
    for (int i = 0; i < 24; ++i) Jpeg("image" + std::to_string(i) + ".jpg");
    ApplicationController* controller = zmtest::AppController();
    ASSERT_NE(nil, controller);
    [controller openBrowser];
    BrowserController* browser = [controller browserController];
    ASSERT_NE(nil, browser);
    [[browser checkShowOnlyRawFiles] setState:NSOffState];
    [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
    [browser setCurrentFolderPath:XpPathToHFS(XpString(m_dir.path().c_str())).GetNSString()];
    [browser startEnumeration];
    BrowserMainViewController* bridge = [browser mainViewController];
    ASSERT_TRUE(zmtest::RunUntil([&] { return bridge != nullptr && bridge->GetUIObjectCount() == 24; }));
    BrowserMainView* pane = [browser mainView];
    NSScrollView* scroll = [pane enclosingScrollView];
    ASSERT_NE(nil, scroll);
    const struct {
        const char* mode;
        SEL show;
    } modes[] = {
        {"thumbnails", @selector(viewModeThumbnail:)},
        {"details", @selector(viewModeDetail:)},
        {"report", @selector(viewModeReport:)},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        [browser performSelector:m.show withObject:nil];
        zmtest::DrainEvents();
        [[browser window] display];
        EXPECT_TRUE(ScrollerOnTheRight(scroll));
    }
    // The report's header runs from the pane's left; its corner is above
    // the scroller.
    NSView* corner = [pane cornerView];
    ASSERT_NE(nil, corner);
    ASSERT_NE(nil, [corner superview]);
    const NSRect cornerFrame = [scroll convertRect:[corner bounds] fromView:corner];
    const NSRect bar = [[scroll verticalScroller] frame];
    EXPECT_GE(NSMinX(cornerFrame), NSMinX(bar) - 1) << Describe(cornerFrame) << " " << Describe(bar);
    EXPECT_LE(NSMaxX(cornerFrame), NSMaxX(bar) + 1) << Describe(cornerFrame) << " " << Describe(bar);
    [[browser window] orderOut:nil];
}

TEST_F(ScrollerSideGui, ADialogsTableAndTheOpenPanelsColumnsHaveTheirScrollersOnTheRight) {
    XpAutoreleasePool pool;
    NSWindow* window = [[[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 300, 200)
                                                    styleMask:NSTitledWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO] autorelease];
    [window setReleasedWhenClosed:NO];
    NSTableView* table = zmkit::NewTable([window contentView], NSMakeRect(10, 10, 280, 180));
    zmkit::AddColumn(table, @"Name", "Strings/Settings/ColorManagement/Tab", 200);
    [window orderFront:nil];
    EXPECT_TRUE(ScrollerOnTheRight([table enclosingScrollView]));
    [window close];

    // The open panel, running as File > Open runs it, on a folder.
    for (int i = 0; i < 3; ++i) Jpeg("photo" + std::to_string(i) + ".jpg");
    std::vector<NSScrollView*> columns;
    bool looked = false;
    zmtest::ModalGuard guard;
    zmtest::PerformWhen look([] { return [[NSApp modalWindow] isKindOfClass:[NSOpenPanel class]]; },
                             [&] {
                                 NSWindow* panel = [NSApp modalWindow];
                                 [panel display];
                                 ScrollViewsBelow([panel contentView], &columns);
                                 looked = true;
                                 [static_cast<NSSavePanel*>(panel) cancel:nil];
                             });
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    [panel setCanChooseDirectories:YES];
    (void)[panel runModalForDirectory:zmtest::Ns(m_dir.path()) file:nil types:nil];
    EXPECT_FALSE(guard.Fired());
    ASSERT_TRUE(looked);
    EXPECT_FALSE(columns.empty());
    for (NSScrollView* column : columns) EXPECT_TRUE(ScrollerOnTheRight(column));
}

// A user who wants the scrollers on the left (the toolkit's own style,
// set in their defaults) keeps them there.
TEST_F(ScrollerSideGui, AUsersOwnSideWins) {
    XpAutoreleasePool pool;
    const auto scrollerX = [] {
        NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:NSMakeRect(0, 0, 200, 100)] autorelease];
        [scroll setHasVerticalScroller:YES];
        [scroll tile];
        return NSMinX([[scroll verticalScroller] frame]);
    };
    SetUsersSide(@"NSNextStepInterfaceStyle");
    const CGFloat left = scrollerX();
    SetUsersSide(nil);
    const CGFloat right = scrollerX();
    EXPECT_LT(left, 4);
    EXPECT_GT(right, 150);
}

} // namespace
