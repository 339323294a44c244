// Open menus as on a desktop, driven through the X server: Escape closes the
// menu bar's open menu and the pane's context menu; a right press on another
// cell while a context menu is open opens that cell's menu; a menu's title
// is dark while the dialog its command opened runs, whether the command was
// chosen with the mouse or by its key equivalent.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "BatchDialogController.h"
#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "XpTestApplication.h"
#include "ZbUIObject.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"

namespace menutracking {

using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;

// Where an item of a menu on screen is.
ScreenPoint ItemPoint(NSMenu* menu, NSInteger index) {
    NSMenuView* view = [menu menuRepresentation];
    const NSRect item = [view rectOfItemAtIndex:index];
    return ScreenPointOf(view, NSMakePoint(NSMidX(item), NSMidY(item)));
}

bool Shown(NSMenu* menu) { return menu != nil && [[menu window] isVisible]; }

// The menu bar's lit title; -1 when none is.
NSInteger LitTitle() { return [[[NSApp mainMenu] menuRepresentation] highlightedItemIndex]; }

// The menu bar's title and the item of its menu that send the action.
bool FindCommand(SEL action, NSInteger* title, NSInteger* item) {
    NSMenu* bar = [NSApp mainMenu];
    for (NSInteger i = 0; i < [bar numberOfItems]; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            if (sel_isEqual([[menu itemAtIndex:j] action], action)) {
                *title = i;
                *item = j;
                return true;
            }
        }
    }
    return false;
}

// A condition for a script: the item of the menu on screen is lit under the
// pointer (moved there once the menu shows).
std::function<bool()> PointedAt(NSMenu* menu, NSInteger index) {
    auto moved = std::make_shared<bool>(false);
    return [=] {
        if (!Shown(menu)) return false;
        const ScreenPoint item = ItemPoint(menu, index);
        if (!*moved) {
            *moved = true;
            (void)Xdotool(xptest::MovePointerArgs(item));
        }
        return [[menu menuRepresentation] highlightedItemIndex] == index && Reaches([menu window], item);
    };
}

std::string Selected(BrowserMainViewController* bridge) {
    std::string names;
    for (const XpSharedPtr<ZbUIObject>& cell : bridge->GetSelectedUIObjects()) {
        const std::string url = cell->GetUrl().c_str();
        names += " " + url.substr(url.rfind('/') + 1);
    }
    return names;
}

class MenuTrackingGui : public zmtest::DocumentGuiTest {
protected:
    ApplicationController* Controller() { return static_cast<ApplicationController*>(ApplicationDelegate()); }

    // The browser in front and key on the scratch folder, its files (every
    // image, not only raw ones) listed as thumbnails, none selected.
    BrowserController* ShowBrowser(int files) {
        [Controller() openBrowser];
        BrowserController* browser = [Controller() browserController];
        if (browser == nil) return nil;
        [[browser checkShowOnlyRawFiles] setState:NSOffState];
        [browser displayOnlyRawFiles:[browser checkShowOnlyRawFiles]];
        EXPECT_TRUE([browser showFolderAtPath:zmtest::Ns(m_dir.path())]);
        [browser viewModeThumbnail:nil];
        BrowserMainViewController* bridge = [browser mainViewController];
        const bool listed = zmtest::RunUntil([&] {
            if (bridge->GetUIObjectCount() != files) return false;
            const std::vector<XpSharedPtr<ZbUIObject>> cells = zmtest::CellsInOrder(bridge);
            for (const XpSharedPtr<ZbUIObject>& cell : cells)
                if (bridge->GetUIObjectBounds(cell).IsEmpty()) return false;
            return true;
        });
        EXPECT_TRUE(listed) << bridge->GetUIObjectCount() << " files listed";
        [[browser window] makeKeyAndOrderFront:nil];
        [[browser window] makeMainWindow];
        const bool key = zmtest::RunUntil([&] { return [[browser window] isKeyWindow]; });
        return listed && key ? browser : nil;
    }

    // A point of the cell (fractions of its bounds) on the screen.
    static ScreenPoint CellPoint(BrowserController* browser, const XpSharedPtr<ZbUIObject>& cell, double fx, double fy) {
        const XpRect r = [browser mainViewController]->GetUIObjectBounds(cell);
        return ScreenPointOf([browser mainView],
                             NSMakePoint(r.left + (r.right - r.left) * fx, r.top + (r.bottom - r.top) * fy));
    }
};

// Escape closes the menu bar's open menu (its title goes dark) and the
// pane's context menu, and chooses nothing. The menus' tracking of the
// mouse took no keys: both stayed open until a click.
TEST_F(MenuTrackingGui, EscapeClosesTheOpenMenu) {
    Jpeg("a.jpg");
    Jpeg("b.jpg");
    BrowserController* browser = ShowBrowser(2);
    ASSERT_NE(nil, browser);
    BrowserMainViewController* bridge = [browser mainViewController];
    const std::vector<XpSharedPtr<ZbUIObject>> cells = zmtest::CellsInOrder(bridge);
    ASSERT_EQ(2u, cells.size());
    NSMenu* bar = [NSApp mainMenu];
    NSInteger title = -1;
    NSInteger item = -1;
    ASSERT_TRUE(FindCommand(@selector(receiveBatch:), &title, &item));
    NSMenu* file = [[bar itemAtIndex:title] submenu];
    const ScreenPoint titlePoint = ItemPoint(bar, title);
    const ScreenPoint cell = CellPoint(browser, cells.front(), 0.5, 0.5);

    struct Case {
        const char* what;
        NSMenu* menu;
        std::function<bool()> open;
        NSWindow* under;  // where the opening click goes
        ScreenPoint at;
    } const cases[] = {
        {"the menu bar's File menu", file, [&] { return xptest::ClickAt(titlePoint); }, [bar window], titlePoint},
        {"the pane's context menu", [[browser mainView] popupMenuOnContents],
         [&] { return xptest::ClickAt(cell, 3); }, [browser window], cell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string last = "(not looked at)";
        EventScript script;
        script.Then("the menu opened", [&] { return Reaches(c.under, c.at); }, c.open)
            .Then("the menu open", [&] { return Shown(c.menu); }, [] { return Xdotool({"key", "Escape"}); })
            .Then("Escape closed it", [&] {
                last = "shown " + std::to_string(Shown(c.menu)) + ", lit title " + std::to_string(LitTitle());
                return !Shown(c.menu) && LitTitle() == -1;
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
        EXPECT_EQ(0u, [[[NSDocumentController sharedDocumentController] documents] count]) << "a command ran";
        EXPECT_EQ(nil, [NSApp modalWindow]);
    }
}

// A right press on another cell while a cell's context menu is open closes
// that menu and opens the other cell's, with that cell alone selected. The
// press only closed the first menu.
TEST_F(MenuTrackingGui, ARightPressOnAnotherCellOpensThatCellsMenu) {
    Jpeg("a.jpg");
    Jpeg("b.jpg");
    BrowserController* browser = ShowBrowser(2);
    ASSERT_NE(nil, browser);
    BrowserMainViewController* bridge = [browser mainViewController];
    const std::vector<XpSharedPtr<ZbUIObject>> cells = zmtest::CellsInOrder(bridge);
    ASSERT_EQ(2u, cells.size());
    // None selected: a click on empty space (the bottom right of the pane).
    BrowserMainView* pane = [browser mainView];
    const NSRect visible = [pane visibleRect];
    const NSPoint space = NSMakePoint(NSMaxX(visible) - 20, NSMaxY(visible) - 20);
    [pane mouseDown:zmtest::MouseEvent(NSLeftMouseDown, pane, space)];
    [pane mouseUp:zmtest::MouseEvent(NSLeftMouseUp, pane, space)];
    ASSERT_EQ("", Selected(bridge));
    NSMenu* contents = [[browser mainView] popupMenuOnContents];
    // The menu opens below and right of the first press; the second cell is
    // pressed near its top, beside the menu.
    const ScreenPoint first = CellPoint(browser, cells[0], 0.5, 0.5);
    const ScreenPoint second = CellPoint(browser, cells[1], 0.5, 0.1);
    const std::string secondName = " " + std::string(cells[1]->GetUrl().c_str()).substr(
                                             std::string(cells[1]->GetUrl().c_str()).rfind('/') + 1);
    std::string last = "(not looked at)";
    EventScript script;
    script.Then("the first cell right-clicked", [&] { return Reaches([browser window], first); },
                [&] { return xptest::ClickAt(first, 3); })
        .Then("its menu open",
              [&] {
                  last = "shown " + std::to_string(Shown(contents)) + ", selected" + Selected(bridge);
                  return Shown(contents) && bridge->GetSelectedUIObjects().size() == 1;
              },
              [&] { return xptest::ClickAt(second, 3); })
        .Then("the second cell's menu open", [&] {
            last = "shown " + std::to_string(Shown(contents)) + ", selected" + Selected(bridge);
            return Shown(contents) && Selected(bridge) == secondName;
        }, [] { return Xdotool({"key", "Escape"}); })
        .Then("Escape closed it", [&] { return !Shown(contents); });
    EXPECT_TRUE(script.Run()) << script.Failure() << " (last look: " << last << ")";
}

// While the dialog a menu command opened runs, no title of the menu bar is
// lit: a command chosen with the mouse (File > Batch Conversion...) and one
// sent by its key equivalent (File > Open...; the event as the keyboard
// gives it, through the application's dispatch). The key equivalent left
// the title lit until the dialog ended.
TEST_F(MenuTrackingGui, NoTitleIsLitWhileTheCommandsDialogRuns) {
    BrowserController* browser = ShowBrowser(0);
    ASSERT_NE(nil, browser);
    NSMenu* bar = [NSApp mainMenu];
    NSInteger title = -1;
    NSInteger item = -1;
    ASSERT_TRUE(FindCommand(@selector(receiveBatch:), &title, &item));
    NSMenu* file = [[bar itemAtIndex:title] submenu];

    NSInteger litDuringTheDialog = -2;
    EventScript script;
    script.Then("the File title clicked", [&] { return Reaches([bar window], ItemPoint(bar, title)); },
                [&] { return xptest::ClickAt(ItemPoint(bar, title)); })
        .Then("the batch command lit", PointedAt(file, item), [] { return Xdotool({"click", "1"}); })
        .Then("the batch dialog runs",
              [] { return [[[NSApp modalWindow] delegate] isKindOfClass:[BatchDialogController class]]; },
              [&] {
                  litDuringTheDialog = LitTitle();
                  zmtest::StopModal(NSCancelButton);
                  return true;
              })
        .Then("the dialog ended", [] { return [NSApp modalWindow] == nil; });
    EXPECT_TRUE(script.Run()) << script.Failure();
    EXPECT_EQ(-1, litDuringTheDialog) << "chosen with the mouse";

    // File > Open... by its key equivalent, as the keyboard sends it.
    NSMenuItem* open = [file itemWithTag:kTagFileOpen];
    ASSERT_NE(nil, open);
    ASSERT_GT([[open keyEquivalent] length], 0u);
    NSEvent* key = [NSEvent keyEventWithType:NSKeyDown
                                    location:NSZeroPoint
                               modifierFlags:[open keyEquivalentModifierMask]
                                   timestamp:0
                                windowNumber:[[browser window] windowNumber]
                                     context:nil
                                  characters:[open keyEquivalent]
                 charactersIgnoringModifiers:[open keyEquivalent]
                                   isARepeat:NO
                                     keyCode:0];
    litDuringTheDialog = -2;
    zmtest::PerformWhen cancel([] { return [[NSApp modalWindow] isKindOfClass:[NSOpenPanel class]]; }, [&] {
        litDuringTheDialog = LitTitle();
        zmtest::StopModal(NSCancelButton);
    });
    zmtest::ModalGuard guard;
    [NSApp sendEvent:key];
    EXPECT_TRUE(cancel.Acted());
    EXPECT_FALSE(guard.Fired());
    EXPECT_EQ(-1, litDuringTheDialog) << "sent by its key equivalent";
    EXPECT_EQ(-1, LitTitle());
}

} // namespace menutracking
