// Texts shown whole: every pop-up of the application's windows (the
// palettes, the image and browser windows, the save panel's accessory) is
// wide enough for its longest item in its font, and every titled window the
// application shows has a title of its own, not the toolkit's placeholder,
// in a title bar wide enough to show it.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "PaletteManager.h"
#include "PrintDialogController.h"
#include "SavePanelView.h"
#include "ZmApplication.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"

// A namespace of its own: the test programs are built from several files
// in one unit.
namespace text_fit_test {

// The toolkit's title for a window never given one.
const char kPlaceholderTitle[] = "Unnamed Window";

// What a title bar holds beside its title: the window's icon and its
// buttons (a window manager's close, maximise and iconify, or the
// toolkit's own), each about a title bar's height, and the margins.
constexpr CGFloat kTitleBarButtonsWidth = 4 * 20 + 8;

std::string Utf8(NSString* text) { return text != nil ? [text UTF8String] : std::string("(nil)"); }

// Whether the title shows something: not empty, not only blanks.
bool Shows(const std::string& title) { return title.find_first_not_of(" \t") != std::string::npos; }

using zmtest::AppController;

// One pop-up and where it is, for a failure.
struct PopUp {
    std::string where;
    NSPopUpButton* popup;
};

// Every pop-up inside the view (the view itself included).
void CollectPopUps(NSView* view, const std::string& where, std::vector<PopUp>* found) {
    if (view == nil) return;
    if ([view isKindOfClass:[NSPopUpButton class]]) found->push_back({where, static_cast<NSPopUpButton*>(view)});
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) CollectPopUps([subviews objectAtIndex:i], where, found);
}

// The items' titles, for a failure.
std::string Items(NSPopUpButton* popup) {
    std::string items;
    for (NSInteger i = 0; i < [popup numberOfItems]; ++i) {
        items += (i > 0 ? ", \"" : "\"") + Utf8([popup itemTitleAtIndex:i]) + "\"";
    }
    return items;
}

// The width a title takes in the title bar's font.
CGFloat TitleWidth(NSString* title) {
    NSFont* font = [NSFont titleBarFontOfSize:0];
    NSDictionary* attributes = [NSDictionary dictionaryWithObject:font forKey:NSFontAttributeName];
    return std::ceil([title sizeWithAttributes:attributes].width);
}

class TextFitGui : public zmtest::DocumentGuiTest {
protected:
    // The launch's own windows too (toolbar, palettes), as the program
    // makes them.
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        zmtest::LaunchOnce();
        ASSERT_NE(nil, [AppController() paletteManager]);
    }
};

// Each pop-up of the application's windows, closed, shows the longest of
// its items whole: it is at least as wide as its cell needs for that item
// in its font, with the borders and the arrow. The save panel's accessory
// showed "WJ2 (develope" and "Adobe RGB (19".
TEST_F(TextFitGui, EveryPopUpShowsItsLongestItemWhole) {
    ZmDocument* document = Open(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    [AppController() openBrowser];
    // The accessory as a save shows it (a raw document: every type).
    NSSavePanel* panel = [NSSavePanel savePanel];
    ASSERT_TRUE([document prepareSavePanel:panel]);
    SavePanelView* accessory = [document _saveAccessory];
    ASSERT_NE(nil, accessory);

    std::vector<PopUp> popups;
    CollectPopUps(accessory, "the save panel's accessory", &popups);
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (window == panel) continue;
        CollectPopUps([window contentView], "window \"" + Utf8([window title]) + "\"", &popups);
    }
    ASSERT_GE(popups.size(), 4u) << "the accessory's three pop-ups and the palettes' ones";
    for (const PopUp& found : popups) {
        NSPopUpButton* popup = found.popup;
        if ([popup numberOfItems] == 0) continue;
        const CGFloat needed = [[popup cell] cellSize].width;
        EXPECT_GE([popup frame].size.width, needed) << found.where << ": items " << Items(popup);
    }
    // The accessory's controls stay side by side, none over another.
    NSArray* controls = [accessory subviews];
    for (NSUInteger i = 0; i < [controls count]; ++i) {
        for (NSUInteger j = i + 1; j < [controls count]; ++j) {
            const NSRect a = [[controls objectAtIndex:i] frame];
            const NSRect b = [[controls objectAtIndex:j] frame];
            EXPECT_FALSE(NSIntersectsRect(a, b)) << NSStringFromRect(a).UTF8String << " and "
                                                 << NSStringFromRect(b).UTF8String;
        }
        EXPECT_TRUE(NSContainsRect([accessory bounds], [[controls objectAtIndex:i] frame]))
            << NSStringFromRect([[controls objectAtIndex:i] frame]).UTF8String;
    }
}

// Every titled window the application shows has a title of its own (not
// empty, not the toolkit's placeholder), and it is wide enough for that
// title beside the title bar's buttons: the image and browser windows, the
// palettes (the palette list showed "P...st") and the page set-up the print
// dialog runs (it was titled "Unnamed Window").
TEST_F(TextFitGui, EveryWindowShowsATitleOfItsOwn) {
    ZmDocument* document = Open(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    [AppController() openBrowser];
    PrintDialogController* dialog = zmtest::NewPrintDialog(document);
    ASSERT_NE(nil, dialog);
    std::string pageSetUpTitle = "(did not run)";
    NSWindow* pageSetUp = nil;
    xptest::PerformWhen actor(
        [] { return [[NSApp modalWindow] isKindOfClass:[NSPageLayout class]]; },
        [&] {
            pageSetUp = [NSApp modalWindow];
            pageSetUpTitle = Utf8([pageSetUp title]);
            xptest::StopModal(NSCancelButton);
        });
    [dialog onPageSetup:nil];
    [dialog release];
    EXPECT_NE(nil, pageSetUp);
    // The platform's alert panel (as the question at Quit about unsaved
    // documents runs it), whose text shows the title inside.
    std::string alertTitle = "(did not run)";
    {
        xptest::PerformWhen alertActor([] { return [NSApp modalWindow] != nil; },
                                       [&] {
                                           alertTitle = Utf8([[NSApp modalWindow] title]);
                                           xptest::StopModal(NSAlertDefaultReturn);
                                       });
        (void)NSRunAlertPanel(@"Quit", @"You have unsaved documents", @"Quit Anyway", @"Cancel", nil);
    }
    EXPECT_TRUE(Shows(alertTitle)) << "the alert panel: \"" << alertTitle << "\"";
    EXPECT_NE(kPlaceholderTitle, alertTitle) << "the alert panel";

    std::vector<NSWindow*> titled;
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* window = [windows objectAtIndex:i];
        if (([window styleMask] & NSTitledWindowMask) == 0) continue;
        const bool palette = [window isKindOfClass:NSClassFromString(@"PaletteBasePanel")];
        if (window != pageSetUp && ![window isVisible] && !palette) continue;
        titled.push_back(window);
    }
    ASSERT_GE(titled.size(), 3u);
    for (NSWindow* window : titled) {
        const std::string title = Utf8([window title]);
        const std::string kind = [NSStringFromClass([window class]) UTF8String];
        EXPECT_TRUE(Shows(title)) << kind << " \"" << title << "\"";
        EXPECT_NE(kPlaceholderTitle, title) << kind;
        EXPECT_GE([window frame].size.width, TitleWidth([window title]) + kTitleBarButtonsWidth)
            << kind << " \"" << title << "\"";
    }
    EXPECT_NE(kPlaceholderTitle, pageSetUpTitle);
}

} // namespace text_fit_test
