// The commands that run a panel, a dialog or a question of their own, typed
// while one already runs: on a desktop with a window manager (openbox on
// the private X server), driven through the X server (xdotool) as the user
// types them. None of them opens another on top of the one that runs; the
// one that runs ends with its own Cancel, and nothing is left behind it.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "PrintDialogController.h"
#include "SettingsDialogController.h"
#include "ToolbarPanel.h"
#include "XpTestPrintServer.h"
#include "ZmApplication.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmPrintTestKit.h"
#include "ZmTestKit.h"

namespace modal_commands_test {

using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::HasInputFocus;

// Whether the user sees the window and types into it: key, on the screen
// where its content is, and with the X input focus.
bool ShownWithKeyboard(NSWindow* window) {
    return window != nil && [window isKeyWindow] && Reaches(window, ScreenPointOf([window contentView])) &&
           HasInputFocus(window);
}

// What runs modally now, for a failure.
std::string ModalName() {
    NSWindow* modal = [NSApp modalWindow];
    if (modal == nil) return "nothing";
    return std::string([NSStringFromClass([modal class]) UTF8String]) + " \"" + [[modal title] UTF8String] + "\"";
}

// The menu bar's items that run a panel, a dialog or a question of their
// own, whose key equivalent or choice would start another run.
std::vector<NSMenuItem*> ItemsThatRunAPanel() {
    const char* const actions[] = {"terminate:",    "openDocument:",       "saveDocumentAs:",
                                   "printDocument:", "receiveBatch:",       "receiveApplicationSettings:",
                                   "receiveHelpAboutBox:"};
    std::vector<NSMenuItem*> items;
    NSMenu* bar = [NSApp mainMenu];
    for (NSInteger i = 0; i < [bar numberOfItems]; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            NSMenuItem* item = [menu itemAtIndex:j];
            for (const char* action : actions) {
                if ([item action] != NULL && sel_isEqual([item action], sel_getUid(action))) items.push_back(item);
            }
        }
    }
    return items;
}

// The tags of the toolbar's buttons that it shows enabled now.
std::string EnabledToolbarButtons() {
    std::string enabled;
    NSArray* buttons = [[[static_cast<ApplicationController*>([NSApp delegate]) toolbar] contentView] subviews];
    for (NSUInteger i = 0; i < [buttons count]; ++i) {
        id button = [buttons objectAtIndex:i];
        if ([button isKindOfClass:[NSButton class]] && [button tag] != 0 && ![button isHidden] && [button isEnabled])
            enabled += std::string(enabled.empty() ? "" : ", ") + std::to_string([button tag]);
    }
    return enabled;
}

// The titles of those items that the menus show enabled now (validated as
// the menus validate them when they open).
std::string EnabledItemsThatRunAPanel() {
    std::string enabled;
    for (NSMenuItem* item : ItemsThatRunAPanel()) {
        [[item menu] update];
        if ([item isEnabled]) enabled += std::string(enabled.empty() ? "" : ", ") + [[item title] UTF8String];
    }
    return enabled;
}

// The suite: the application's launch under the window manager, a raw
// image open with unsaved changes (so that Quit asks first), and a printer
// of the test's own (so that Print runs the print dialog).
class ModalCommandsGui : public zmtest::DocumentGuiTest {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kWindowManager; }

    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        zmtest::LaunchOnce();
        m_printer.reset(new zmtest::TestPrinter());
        ASSERT_TRUE(m_printer->Ready());
    }

    void TearDown() override {
        // Closed without a question (the changes are the test's own).
        zmtest::CloseAllDocuments();
        zmtest::DocumentGuiTest::TearDown();
        m_printer.reset();
    }

    // Makes the window key and main, and waits until the window manager has
    // given it the X input focus too, and it is on the screen.
    static bool MakeKey(NSWindow* window) { return zmtest::MakeKey(window, ShownWithKeyboard); }

    std::unique_ptr<zmtest::TestPrinter> m_printer;
};

// While the quit's question about unsaved changes, the open panel, the save
// panel, the print dialog or the settings dialog runs, the keys of the
// commands that would run another one (the same again, or another of them)
// do nothing: the Escape typed after them ends the one that runs, and then
// nothing runs. The menus show those commands disabled meanwhile. (Each key
// opened another on top: Control-Q twelve times made seven questions, each
// Cancel closed one, and Control-O ran the open panel again inside itself,
// where Escape ended only the inner run.)
TEST_F(ModalCommandsGui, TheKeysOfCommandsThatRunAPanelDoNothingWhileOneRuns) {
    ZmDocument* document = Open(Wjx("raw.wjx"));
    ASSERT_NE(nil, document);
    NSWindow* image = WindowOf(document);
    // A change that is not saved: Quit asks about it.
    [document receiveEditRotateRight:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [document isDocumentEdited] == YES; }));
    ASSERT_TRUE(MakeKey(image));

    Class alertPanel = NSClassFromString(@"GSAlertPanel");
    ASSERT_NE(Nil, alertPanel);
    struct Case {
        const char* what;
        const char* start;  // the key that runs it
        std::function<bool(NSWindow*)> runs;
        std::vector<std::string> typedMeanwhile;
    } const cases[] = {
        {"the question about unsaved changes at Quit", "ctrl+q",
         [=](NSWindow* modal) { return [modal isKindOfClass:alertPanel]; },
         {"ctrl+q", "ctrl+q", "ctrl+q", "ctrl+o", "ctrl+w"}},
        {"the open panel", "ctrl+o", [](NSWindow* modal) { return [modal isKindOfClass:[NSOpenPanel class]]; },
         {"ctrl+o", "ctrl+o", "ctrl+q", "ctrl+shift+s", "ctrl+p"}},
        {"the save panel", "ctrl+shift+s",
         [](NSWindow* modal) {
             return [modal isKindOfClass:[NSSavePanel class]] && ![modal isKindOfClass:[NSOpenPanel class]];
         },
         {"ctrl+shift+s", "ctrl+o", "ctrl+q"}},
        {"the print dialog", "ctrl+p",
         [](NSWindow* modal) { return [[modal delegate] isKindOfClass:[PrintDialogController class]]; },
         {"ctrl+p", "ctrl+o", "ctrl+q"}},
        {"the settings dialog", "ctrl+comma",
         [](NSWindow* modal) { return [[modal delegate] isKindOfClass:[SettingsDialogController class]]; },
         {"ctrl+comma", "ctrl+o", "ctrl+q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeKey(image)) << "running " << ModalName();
        std::string enabledWhileItRuns = "(not looked at)";
        std::string toolbarWhileItRuns = "(not looked at)";
        std::vector<std::string> keys = {"key", "--clearmodifiers"};
        keys.insert(keys.end(), c.typedMeanwhile.begin(), c.typedMeanwhile.end());
        keys.push_back("Escape");
        std::string lastSeen = "(not looked at)";
        EventScript script;
        script.Then("the key typed", [] { return true; }, [&] { return Xdotool({"key", "--clearmodifiers", c.start}); })
            .Then("it runs, shown with the keyboard",
                  [&] {
                      NSWindow* modal = [NSApp modalWindow];
                      return modal != nil && c.runs(modal) && ShownWithKeyboard(modal);
                  },
                  [&] {
                      enabledWhileItRuns = EnabledItemsThatRunAPanel();
                      toolbarWhileItRuns = EnabledToolbarButtons();
                      return Xdotool(keys);
                  })
            .Then("Escape ended it, and nothing runs", [&] {
                lastSeen = ModalName();
                return [NSApp modalWindow] == nil;
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": running " << lastSeen;
        // Nothing comes after the run has ended either.
        zmtest::DrainEvents();
        EXPECT_EQ(nil, [NSApp modalWindow]) << ModalName();
        EXPECT_EQ("", enabledWhileItRuns) << "enabled in the menus while it ran";
        EXPECT_EQ("", toolbarWhileItRuns) << "tags of the toolbar's buttons enabled while it ran";
        EXPECT_TRUE([image isVisible]);
    }
    // Once nothing runs, the commands are there again.
    EXPECT_NE("", EnabledItemsThatRunAPanel());
    EXPECT_NE("", EnabledToolbarButtons());
}

} // namespace modal_commands_test
