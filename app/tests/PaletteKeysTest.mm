// The keyboard after a click into a palette, on a desktop with a window
// manager (openbox on the private X server), driven through the X server
// (xdotool) as the user clicks and types: the palette clicked becomes key,
// and the command keys and Tab still act on the image window (Close Window,
// Undo, hiding and showing the palettes), except while one of the palette's
// text fields is being edited.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <functional>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "DevValuePalettePanels.h"
#include "DevWhiteBalancePalettePanel.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "PlatformWithdrawal.h"
#include "ZfCommandHistory.h"
#include "ZfDocument.h"
#include "ZfViewDevelopment.h"
#include "ZbPasteboardType.h"
#include "ZmCommandTags.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

namespace palette_keys_test {

using xptest::EventScript;
using xptest::Reaches;
using xptest::ScreenPoint;
using xptest::ScreenPointOf;
using xptest::Xdotool;
using zmtest::AppController;
using zmtest::HasInputFocus;
using zmtest::MappedOnServer;

PaletteManager* Palettes() { return [AppController() paletteManager]; }

// The palettes the user wishes to see for the front document (a fresh
// user's: master, histogram, navigator, white balance and exposure for a
// raw image).
std::vector<PaletteBasePanel*> WishedPalettes() {
    std::vector<PaletteBasePanel*> wished;
    PaletteManager* palettes = Palettes();
    for (int tag = kTagPaletteFirst; tag <= kTagPaletteLast; ++tag) {
        if ([palettes _isVisibleByTag:tag]) wished.push_back([[palettes _findPaletteByTag:tag] panel]);
    }
    return wished;
}

// Whether every wished palette is on the screen and held by the window
// manager (shown == true), or none is (shown == false). A palette the
// application has just ordered in or out stands so on the screen only once
// the window manager has handled it, as the user sees it.
bool PalettesOnScreen(bool shown) {
    const std::vector<PaletteBasePanel*> wished = WishedPalettes();
    if (wished.empty()) return false;
    const platform_layer::WindowManagerHold hold = shown ? platform_layer::kManaged : platform_layer::kNotManaged;
    for (PaletteBasePanel* palette : wished) {
        if (([palette isVisible] == YES) != shown || MappedOnServer(palette) != shown ||
            platform_layer::HoldOf(palette) != hold)
            return false;
    }
    return true;
}

// The palettes and the keyboard, for a failure.
std::string State() {
    std::string shown;
    for (PaletteBasePanel* palette : WishedPalettes()) {
        if ([palette isVisible]) shown += std::string(shown.empty() ? "" : ", ") + [[palette title] UTF8String];
    }
    NSWindow* key = [NSApp keyWindow];
    id responder = [key firstResponder];
    return "palettes shown: " + (shown.empty() ? std::string("none") : shown) + "; group " +
           ([Palettes() _isVisiblePalettes] ? "shown" : "hidden") + "; key " +
           (key != nil ? [[key title] UTF8String] : "none") + " (first responder " +
           (responder != nil ? [NSStringFromClass([responder class]) UTF8String] : "none") + "); main " +
           ([NSApp mainWindow] != nil ? [[[NSApp mainWindow] title] UTF8String] : "none");
}

// The menu bar's item of the action.
NSMenuItem* MenuItem(SEL action) {
    NSMenu* bar = [NSApp mainMenu];
    for (NSInteger i = 0; i < [bar numberOfItems]; ++i) {
        NSMenu* menu = [[bar itemAtIndex:i] submenu];
        for (NSInteger j = 0; j < [menu numberOfItems]; ++j) {
            NSMenuItem* item = [menu itemAtIndex:j];
            if ([item action] != NULL && sel_isEqual([item action], action)) return item;
        }
    }
    return nil;
}

// Whether the menus show the item enabled (validated as when its menu
// opens).
bool ShownEnabled(NSMenuItem* item) {
    [[item menu] update];
    return [item isEnabled] == YES;
}

// The text being typed into the field; empty when it is not being edited.
std::string EditedText(NSTextField* field) {
    NSText* editor = [field currentEditor];
    return editor != nil ? [[editor string] UTF8String] : std::string();
}

// A control of a palette that the user clicks, and where.
struct PaletteControl {
    const char* what;
    std::function<NSControl*()> control;
    // Where in the control (a fraction of its width, at half its height).
    double across;
};

// The controls clicked: a step button, a slider away from its knob, and the
// white-balance radio button that is not chosen.
std::vector<PaletteControl> ClickedControls() {
    return {
        {"the exposure palette's + button",
         [] { return zmtest::ControlWithAction([[Palettes() devExposurePanel] contentView], "receivePlus:"); }, 0.5},
        {"the exposure slider",
         [] {
             return static_cast<NSControl*>([static_cast<DevExposurePalettePanel*>([Palettes() devExposurePanel])
                 sliderExposure]);
         },
         0.8},
        {"a white-balance radio button",
         [] {
             DevWhiteBalancePalettePanel* palette = static_cast<DevWhiteBalancePalettePanel*>(
                 [[Palettes() _findPaletteByTag:kPaletteTagWhiteBalance] panel]);
             NSButton* asShot = [palette radioAsShot];
             return static_cast<NSControl*>([asShot state] == NSOnState ? [palette radioColorTemp] : asShot);
         },
         0.1},
    };
}

ScreenPoint PointIn(NSControl* control, double across) {
    const NSRect bounds = [control bounds];
    return ScreenPointOf(control, NSMakePoint(NSMinX(bounds) + NSWidth(bounds) * across, NSMidY(bounds)));
}

class PaletteKeysGui : public zmtest::RunningWindowManagerGuiTest {
protected:
    // Opens a raw image (its development palettes apply) and makes its
    // window key and main with the X input focus, its palettes on the
    // screen.
    ZmDocument* OpenRawKey(const std::string& name) {
        [Palettes() _showVisiblePalettes:YES];
        ZmDocument* document = Open(Wjx(name));
        if (document == nil) return nil;
        m_zfDocument = [document GetZfDocumentPtr]->m_pDocument;
        NSWindow* window = WindowOf(document);
        [window makeKeyAndOrderFront:nil];
        [window makeMainWindow];
        const bool ready = zmtest::RunUntil([&] {
            return [window isKeyWindow] && [window isMainWindow] && HasInputFocus(window) && PalettesOnScreen(true);
        });
        EXPECT_TRUE(ready) << State();
        return ready ? document : nil;
    }

    int UndoCount() const { return m_zfDocument->GetCommandHistory()->GetUndoCount(); }

    // Steps that click the control (once the window manager shows its
    // palette under the pointer) and wait until the palette is key and the
    // click made a development step.
    void ClickControl(EventScript& script, const PaletteControl& c, int* steps) {
        script
            .Then("the control shown and enabled",
                  [=] {
                      NSControl* control = c.control();
                      return control != nil && [control isEnabled] && Reaches([control window], PointIn(control, c.across));
                  },
                  [=] {
                      *steps = UndoCount();
                      return xptest::ClickAt(PointIn(c.control(), c.across));
                  })
            .Then("its palette key, and a development step made",
                  [=] { return [[c.control() window] isKeyWindow] && UndoCount() > *steps; });
    }

    // Steps that click the palette's field (once the window manager shows
    // the palette under the pointer) and, once the palette is key with the
    // field edited, type the text over the field's.
    static void TypeIntoField(EventScript& script, NSWindow* palette, NSTextField* field, const std::string& text) {
        script
            .Then("the field shown", [=] { return [field isEnabled] && Reaches(palette, ScreenPointOf(field)); },
                  [=] { return xptest::ClickAt(ScreenPointOf(field)); })
            .Then("the field edited in the key palette",
                  [=] { return [palette isKeyWindow] && [field currentEditor] != nil; },
                  [=] { return Xdotool({"key", "--clearmodifiers", "ctrl+a"}) && Xdotool({"type", text}); });
    }

    XpSharedPtr<ZfDocument> m_zfDocument;
};

// After a click on a palette's control, Tab hides the palettes and Tab
// again shows them, with the keyboard in the image window meanwhile.
// (Once a palette had the keyboard, Tab left the palettes on the screen:
// the hiding gave the keyboard back to the image window, which brought
// every palette forward again while the group was still shown.)
TEST_F(PaletteKeysGui, AfterAClickOnAPaletteControlTabHidesAndShowsThePalettes) {
    for (const PaletteControl& c : ClickedControls()) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = OpenRawKey("tab.wjx");
        ASSERT_NE(nil, document);
        NSWindow* image = WindowOf(document);
        int steps = 0;
        EventScript script;
        ClickControl(script, c, &steps);
        script.Then("Tab typed", [] { return true; }, [] { return Xdotool({"key", "Tab"}); })
            .Then("the palettes hidden, the keyboard in the image window",
                  [&] { return PalettesOnScreen(false) && [image isKeyWindow] && HasInputFocus(image); },
                  [] { return Xdotool({"key", "Tab"}); })
            .Then("the palettes shown again", [] { return PalettesOnScreen(true); });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State();
        zmtest::CloseAllDocuments();
    }
}

// After a click on a palette's control, the command keys typed while the
// palette is key act on the image: Control-C copies its development
// parameters (not the text of the palette's field), Control-Z undoes the
// step, and Control-W closes the image window (File > Close Window shows
// enabled, Minimize too), its palettes going with it. (Close Window and
// Minimize stood disabled and Control-W did nothing until the picture was
// clicked; after a click on a step button the palette's field was being
// edited, and took Control-C.)
TEST_F(PaletteKeysGui, AfterAClickOnAPaletteControlTheCommandKeysActOnTheImage) {
    NSMenuItem* close = MenuItem(@selector(performClose:));
    NSMenuItem* minimize = MenuItem(@selector(performMiniaturize:));
    ASSERT_NE(nil, close);
    ASSERT_NE(nil, minimize);
    NSPasteboard* pasteboard = [NSPasteboard generalPasteboard];
    NSString* parameters = ZmGetDevelopmentParametersPasteboardType();
    for (const PaletteControl& c : ClickedControls()) {
        SCOPED_TRACE(c.what);
        ZmDocument* document = OpenRawKey("keys.wjx");
        ASSERT_NE(nil, document);
        [pasteboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [pasteboard setString:@"before" forType:NSStringPboardType];
        NSWindow* palette = nil;
        bool closeEnabled = false;
        bool minimizeEnabled = false;
        int steps = 0;
        EventScript script;
        ClickControl(script, c, &steps);
        script.Then("Control-C typed", [] { return true; },
                    [&] {
                        palette = [c.control() window];
                        closeEnabled = ShownEnabled(close);
                        minimizeEnabled = ShownEnabled(minimize);
                        return Xdotool({"key", "--clearmodifiers", "ctrl+c"});
                    })
            .Then("the development parameters copied",
                  [&] { return [[pasteboard types] containsObject:parameters] == YES; },
                  [] { return Xdotool({"key", "--clearmodifiers", "ctrl+z"}); })
            .Then("the step undone, the palette still key", [&] { return UndoCount() == steps && [palette isKeyWindow]; },
                  [] { return Xdotool({"key", "--clearmodifiers", "ctrl+w"}); })
            .Then("the image window closed",
                  [] { return [[[NSDocumentController sharedDocumentController] documents] count] == 0; })
            .Then("the palettes gone with it", [] { return PalettesOnScreen(false); });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State() << "; pasteboard \""
                                  << ([pasteboard stringForType:NSStringPboardType] != nil
                                          ? [[pasteboard stringForType:NSStringPboardType] UTF8String]
                                          : "")
                                  << "\"";
        EXPECT_TRUE(closeEnabled) << "Close Window while the palette was key";
        EXPECT_TRUE(minimizeEnabled) << "Minimize while the palette was key";
        zmtest::CloseAllDocuments();
    }
}

// While a palette's text field is being edited, the keys are the field's:
// Tab leaves the palettes on the screen and the field with the keyboard
// (the text typed next replaces the field's), and Return applies the value
// typed. (Tab hid the palette typed into.)
TEST_F(PaletteKeysGui, WhileAPaletteFieldIsEditedTabStaysInThePalette) {
    ZmDocument* document = OpenRawKey("field.wjx");
    ASSERT_NE(nil, document);
    DevExposurePalettePanel* palette = static_cast<DevExposurePalettePanel*>([Palettes() devExposurePanel]);
    NSTextField* field = [palette editExposure];
    const int steps = UndoCount();
    bool shownAfterTab = false;
    EventScript script;
    TypeIntoField(script, palette, field, "1");
    script
        .Then("the value typed", [&] { return EditedText(field) == "1"; },
              [] { return Xdotool({"key", "Tab"}) && Xdotool({"type", "2"}); })
        .Then("Tab and the next value typed into the field", [&] { return EditedText(field) == "2"; },
              [&] {
                  shownAfterTab = PalettesOnScreen(true) && [palette isKeyWindow];
                  return Xdotool({"key", "Return"});
              })
        .Then("the value applied", [&] { return UndoCount() > steps; });
    EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State() << "; field \"" << EditedText(field) << "\"";
    EXPECT_TRUE(shownAfterTab) << State();
}

// A value typed into a palette's field takes effect as the field is left,
// as with Return: by Tab (the field keeps the keyboard, the palette
// having no other field) or by a click into the image window; the field
// then shows the value in force, which the slider and the picture have.
// A field left untouched changes nothing. (The field kept "0.5" while the
// exposure stayed where it was.)
TEST_F(PaletteKeysGui, AFieldLeftByTabOrAClickElsewhereAppliesTheValueTyped) {
    struct Case {
        const char* leaving;
        std::function<bool(NSWindow* image)> leave;
    } const cases[] = {
        {"Tab", [](NSWindow*) { return Xdotool({"key", "Tab"}); }},
        {"a click into the image window",
         [](NSWindow* image) {
             const NSRect bounds = [[image contentView] bounds];
             return xptest::ClickAt(
                 ScreenPointOf([image contentView], NSMakePoint(NSMidX(bounds), NSMidY(bounds))));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaving);
        ZmDocument* document = OpenRawKey("leave.wjx");
        ASSERT_NE(nil, document);
        NSWindow* image = WindowOf(document);
        DevExposurePalettePanel* palette = static_cast<DevExposurePalettePanel*>([Palettes() devExposurePanel]);
        NSTextField* field = [palette editExposure];
        NSSlider* slider = [palette sliderExposure];
        ZfViewDevelopment* view = [Palettes() viewDevelopment];
        const int steps = UndoCount();
        // What the field shows: the text being typed while it is edited.
        const auto shown = [&] { return [field currentEditor] != nil ? EditedText(field) : [[field stringValue] UTF8String]; };
        EventScript script;
        TypeIntoField(script, palette, field, "0.5");
        script
            .Then("the value typed", [&] { return EditedText(field) == "0.5"; }, [&] { return c.leave(image); })
            .Then("the value in force and shown", [&] {
                return UndoCount() == steps + 1 && view->GetExposure() == 0.5f && [slider doubleValue] == 49.5 &&
                       shown() == "+0.50EV";
            });
        EXPECT_TRUE(script.Run()) << script.Failure() << ": " << State() << "; field \"" << shown() << "\", exposure "
                                  << view->GetExposure() << ", slider " << [slider doubleValue] << ", steps "
                                  << UndoCount() - steps;
        // Left again untouched: no further step.
        if (c.leave(image)) {
            zmtest::DrainEvents();
            EXPECT_EQ(steps + 1, UndoCount());
        }
        zmtest::CloseAllDocuments();
    }
}

} // namespace palette_keys_test
