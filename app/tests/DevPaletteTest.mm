// The development palettes with a real raw image window and the palette
// manager's view model: the plus and minus grid, typed values clamped to the
// slider, resets, the white-balance modes and grey picks (a pick on a colour
// scene's grey makes it neutral), the colour-mode
// question, the colour bar's drawing and a real slider drag's single undo
// step; the tone-curve editor's presses, drags, double clicks, preview and
// channel drawing.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "ColorBarView.h"
#include "DevPalettePanel.h"
#include "DevPopupPalettePanels.h"
#include "DevToneCurvePalettePanel.h"
#include "DevValuePalettePanels.h"
#include "DevWhiteBalancePalettePanel.h"
#include "MyDocumentMembers.h"
#include "PaletteManager.h"
#include "ToneCurveView.h"
#include "Wj2Builder.h"
#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfCommandHistory.h"
#include "ZfCommandUnfinished.h"
#include "ZfDocument.h"
#include "ZfDocumentLockGuard.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfPixmap.h"
#include "ZfViewDevelopment.h"
#include "ZfViewImage.h"
#include "ZfViewSettings.h"
#include "ZmApplication.h"
#include "ZmDocument.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"
#include "ZmUIPlugCallbacks.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// Read access to a pane's view model for the checks.
@interface ZmView (DevPaletteTestAccess)
- (ZfViewImage*)_devPaletteTestViewImage;
@end

@implementation ZmView (DevPaletteTestAccess)
- (ZfViewImage*)_devPaletteTestViewImage {
    return m_pViewImage;
}
@end

// The steps of a slider drag, as the palette paces them, and the slider
// whose step is held.
@interface DevPalettePanel (DevPaletteTestDragPace)
- (void)_dragStep:(NSSlider*)slider;
- (void)_endDrag;
- (NSSlider*)_devPaletteTestHeldSlider;
@end

@implementation DevPalettePanel (DevPaletteTestDragPaceAccess)
- (NSSlider*)_devPaletteTestHeldSlider {
    return m_heldSlider;
}
@end

// A control registered for command validation that counts the refreshes
// reaching it.
@interface DevCommandStateProbe : NSObject {
@public
    int m_tag;
    int m_refreshes;
    BOOL m_enabled;
}
- (NSInteger)tag;
- (void)setEnabled:(BOOL)enabled;
@end

@implementation DevCommandStateProbe
- (NSInteger)tag {
    return m_tag;
}
- (void)setEnabled:(BOOL)enabled {
    m_enabled = enabled;
    ++m_refreshes;
}
@end

namespace {

TEST(DevPaletteStep, MinusAndPlusGoToTheNextGridLineAndStayInRange) {
    struct Case {
        int min, max, steps, value, down, up;
    };
    const Case cases[] = {
        // 0 to 100 in 20 steps of 5: from between two lines and from a line.
        {0, 100, 20, 37, 35, 40},
        {0, 100, 20, 35, 30, 40},
        {0, 100, 20, 0, 0, 5},
        {0, 100, 20, 100, 95, 100},
        // The colour temperature: 3000 K to 9000 K in 30 steps of 200 K.
        {3000, 9000, 30, 6000, 5800, 6200},
        {3000, 9000, 30, 6100, 6000, 6200},
        // The exposure: -2 EV to +2 EV (x 99) in 12 steps of a third of an EV.
        {-198, 198, 12, 0, -33, 33},
        {-198, 198, 12, 49, 33, 66},
        {-198, 198, 12, -198, -198, -165},
        // A range narrower than its steps still steps, one unit at a time.
        {0, 10, 20, 4, 3, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.down, DevPaletteStepDown(c.value, c.min, c.max, c.steps)) << c.min << ".." << c.max << " " << c.value;
        EXPECT_EQ(c.up, DevPaletteStepUp(c.value, c.min, c.max, c.steps)) << c.min << ".." << c.max << " " << c.value;
    }
}

class DevPaletteGui : public zmtest::PaletteGuiTest {
protected:
    // The first control of that class and tag among the view's subviews.
    template <class T>
    static T* Control(NSView* superView, int tag) {
        NSArray* subviews = [superView subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isKindOfClass:[T class]] && [view tag] == tag) return view;
        }
        return nil;
    }

    // The reset, minus or plus button of a group: the buttons of a group
    // come in that order.
    enum ButtonRole { kReset = 0, kMinus = 1, kPlus = 2 };
    static NSButton* GroupButton(NSView* superView, int tag, ButtonRole role) {
        int seen = 0;
        NSArray* subviews = [superView subviews];
        for (NSUInteger i = 0; i < [subviews count]; ++i) {
            id view = [subviews objectAtIndex:i];
            if ([view isMemberOfClass:[NSButton class]] && [view tag] == tag && seen++ == role) return view;
        }
        return nil;
    }

    static bool Near(double a, double b) { return std::fabs(a - b) < 1e-4; }

    // Types text into a field as the user would, ending with Return.
    static void Type(NSTextField* field, NSString* text) {
        [field setStringValue:text];
        [field sendAction:[field action] to:[field target]];
    }

    // Closes every document and opens a developed file with two colour
    // modes of its own ("Standard", "Vivid").
    bool OpenTwoColourModeFile() {
        zmtest::CloseAllDocuments();
        rawtest::Wj2Plan plan = rawtest::Wj2Plan::Full({"Standard", "Vivid"});
        plan.modelIndex = 7;
        const std::string path = m_dir.file("modes.wj2");
        return rawtest::SaveWj2(plan, path) && OpenRaw(path);
    }

    // The exposure palette in front and key, its events served.
    DevExposurePalettePanel* KeyExposurePalette() {
        DevExposurePalettePanel* exposure = Panel<DevExposurePalettePanel>(kPaletteTagExposure);
        if (exposure == nil || !zmtest::RunUntil([&] { return [exposure isVisible] == YES; })) return nil;
        [exposure _ignoreOrderWindow];
        [exposure makeKeyAndOrderFront:nil];
        if (!zmtest::RunUntil([&] { return [exposure isKeyWindow] == YES; })) return nil;
        zmtest::DrainEvents();
        return exposure;
    }

    // A real drag of the slider's knob from the middle of the track a
    // sixteenth of the track to the right per step, in one run of xdotool:
    // the slider tracks the mouse in a loop of its own from the press to the
    // release. Returns xdotool's status (-1 when it did not end).
    static int DragKnob(NSSlider* slider, int steps) {
        const NSRect bounds = [slider bounds];
        std::vector<std::string> drag = {"xdotool"};
        for (int step = 0; step <= steps; ++step) {
            const std::vector<std::string> at = zmtest::ScreenArgs(
                slider, NSMakePoint(NSMidX(bounds) + bounds.size.width * step / 16, NSMidY(bounds)));
            drag.insert(drag.end(), {"mousemove", at[0], at[1]});
            if (step == 0) drag.insert(drag.end(), {"mousedown", "1"});
            drag.insert(drag.end(), {"sleep", "0.05"});
        }
        drag.insert(drag.end(), {"mouseup", "1"});
        // The user's hand moves while the application serves the events.
        std::atomic<int> status(-1);
        std::atomic<bool> done(false);
        std::thread hand([&] {
            status = zmtest::RunProgram(drag);
            done = true;
        });
        const bool released = zmtest::RunUntil([&] { return done.load(); });
        hand.join();
        return released ? status.load() : -1;
    }
};

TEST_F(DevPaletteGui, PlusAndMinusStepTheGridAndEachPressIsOneFinishedStep) {
    DevExposurePalettePanel* exposure = Panel<DevExposurePalettePanel>(kPaletteTagExposure);
    ASSERT_NE(nil, exposure);
    NSView* content = [exposure contentView];
    NSButton* plus = GroupButton(content, kDevTagExposure, kPlus);
    NSButton* minus = GroupButton(content, kDevTagExposure, kMinus);
    ASSERT_NE(nil, plus);
    ASSERT_NE(nil, minus);
    ASSERT_TRUE([plus isEnabled]);
    const int before = UndoCount();

    // Twelve steps over -2 to +2 EV: a third of an EV each.
    [plus performClick:nil];
    EXPECT_EQ(33, [[exposure sliderExposure] intValue]);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindExposure, TopKind());
    ASSERT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure(), 33.0 / 99.0); })) << m_view->GetExposure();
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[[exposure editExposure] stringValue] isEqualToString:@"+0.33EV"]; }))
        << [[[exposure editExposure] stringValue] UTF8String];
    [minus performClick:nil];
    [minus performClick:nil];
    EXPECT_EQ(-33, [[exposure sliderExposure] intValue]);
    EXPECT_EQ(before + 3, UndoCount());
    EXPECT_EQ(zfCommandKindExposure, TopKind());
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure(), -33.0 / 99.0); }));

    // The colour temperature steps in thirtieths of 3000 K to 9000 K, in
    // the colour temperature mode.
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    ASSERT_NE(nil, balance);
    [[balance radioColorTemp] performClick:nil];
    NSView* modes = [[balance sliderColorTemp] superview];
    NSButton* warmer = GroupButton(modes, kDevTagColorTemperature, kPlus);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [warmer isEnabled] == YES; }));
    const int kelvin = [[balance sliderColorTemp] intValue];
    [warmer performClick:nil];
    EXPECT_EQ(DevPaletteStepUp(kelvin, 3000, 9000, 30), [[balance sliderColorTemp] intValue]);
    EXPECT_EQ(0, [[balance sliderColorTemp] intValue] % 200);
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return static_cast<int>(m_view->GetColorTemperature()) == [[balance sliderColorTemp] intValue];
    })) << m_view->GetColorTemperature();
}

TEST_F(DevPaletteGui, TypedValuesAreClampedToTheSliderAndTheExposureFieldReadsEV) {
    DevSaturationPalettePanel* saturation = Panel<DevSaturationPalettePanel>(kPaletteTagSaturation);
    DevExposurePalettePanel* exposure = Panel<DevExposurePalettePanel>(kPaletteTagExposure);
    ASSERT_NE(nil, saturation);
    ASSERT_NE(nil, exposure);
    const int before = UndoCount();

    // The value takes effect at once; the controls show it once the view
    // model has the document's new settings.
    Type([saturation editSaturation], @"150");
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindSaturation, TopKind());
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetSaturation(), 1.0); }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[[saturation editSaturation] stringValue] isEqualToString:@"100"]; }));
    EXPECT_EQ(100, [[saturation sliderSaturation] intValue]);

    Type([exposure editExposure], @"+0.50");
    EXPECT_EQ(before + 2, UndoCount());
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure(), 0.5); })) << m_view->GetExposure();
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[[exposure editExposure] stringValue] isEqualToString:@"+0.50EV"]; }));
    EXPECT_DOUBLE_EQ(49.5, [[exposure sliderExposure] doubleValue]);

    // Below the range, and something that is no number (0).
    Type([exposure editExposure], @"-7");
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure(), -2.0); }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[exposure sliderExposure] doubleValue] == -198.0; }));
    Type([saturation editSaturation], @"much");
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetSaturation(), 0.0); }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[saturation sliderSaturation] intValue] == 0; }));
}

TEST_F(DevPaletteGui, ResetsGoBackToNeutralAndSharpnessResetsTogether) {
    DevSharpnessPalettePanel* sharpness = Panel<DevSharpnessPalettePanel>(kPaletteTagSharpness);
    ASSERT_NE(nil, sharpness);
    m_view->SetApConGain(0.4f);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetApConGain(), 0.4); }));
    m_view->SetOverShoot(0.3f);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetOverShoot(), 0.3); }));
    m_view->SetUnderShoot(-0.2f);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetUnderShoot(), -0.2); }));
    m_view->SetThreshold(0.1f);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetThreshold(), 0.1); }));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[sharpness sliderApconThreshold] intValue] == 10; }));
    EXPECT_TRUE([[[sharpness editApconUndershoot] stringValue] isEqualToString:@"-20"]);

    // The threshold's reset takes the other three along.
    [GroupButton([sharpness contentView], kDevTagThreshold, kReset) performClick:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return m_view->GetApConGain() == 0 && m_view->GetOverShoot() == 0 && m_view->GetUnderShoot() == 0 &&
               m_view->GetThreshold() == 0;
    })) << m_view->GetApConGain() << " " << m_view->GetOverShoot() << " " << m_view->GetUnderShoot();
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return [[sharpness sliderApconGain] intValue] == 0 && [[sharpness sliderApconOvershoot] intValue] == 0 &&
               [[sharpness sliderApconUndershoot] intValue] == 0 && [[sharpness sliderApconThreshold] intValue] == 0;
    }));

    // The colour temperature goes back to 6000 K.
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    m_view->SetColorTemperature(7400);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return m_view->GetColorTemperature() == 7400u; }));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[[balance editColorTemp] stringValue] isEqualToString:@"7400K"]; }));
    [GroupButton([[balance sliderColorTemp] superview], kDevTagColorTemperature, kReset) performClick:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetColorTemperature() == 6000u; }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[balance sliderColorTemp] intValue] == 6000; }));
}

TEST_F(DevPaletteGui, EachWhiteBalanceRadioEnablesOnlyItsModesControls) {
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    ASSERT_NE(nil, balance);
    NSView* modes = [[balance radioPreset] superview];
    struct Case {
        NSButton* radio;
        int shownMode;
        bool adjust, temperature, grey;
    };
    // Every radio is there to be seen (the window's standard buttons are
    // looked up by tags that two radios carry too).
    for (NSButton* radio :
         {[balance radioAsShot], [balance radioColorTemp], [balance radioGrayPoint], [balance radioPreset]}) {
        EXPECT_FALSE(NSIsEmptyRect([radio frame])) << [[radio title] UTF8String];
        EXPECT_TRUE([radio isDescendantOf:modes]) << [[radio title] UTF8String];
    }
    // The raw opened, as a camera writes it, is developed "As Shot": that
    // radio alone is on, before any click.
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[balance radioAsShot] state] == NSOnState; }));
    for (NSButton* radio : {[balance radioColorTemp], [balance radioGrayPoint], [balance radioPreset]})
        EXPECT_EQ(NSOffState, [radio state]) << "on opening: " << [[radio title] UTF8String];
    const Case cases[] = {
        {[balance radioPreset], 3, true, false, false},
        {[balance radioColorTemp], 1, false, true, false},
        {[balance radioGrayPoint], 2, false, false, true},
        {[balance radioAsShot], 0, false, false, false},
        {[balance radioPreset], 3, true, false, false},
    };
    for (const Case& c : cases) {
        [c.radio performClick:nil];
        const char* name = [[c.radio title] UTF8String];
        EXPECT_TRUE(zmtest::RunUntil([&] {
            return [balance _getCurrentWhiteBalanceMode] == c.shownMode && [c.radio state] == NSOnState;
        })) << name << " " << [balance _getCurrentWhiteBalanceMode];
        zmtest::DrainEvents();
        for (NSButton* radio : {[balance radioAsShot], [balance radioColorTemp], [balance radioGrayPoint],
                                [balance radioPreset]}) {
            EXPECT_EQ(radio == c.radio ? NSOnState : NSOffState, [radio state]) << name << " " << [[radio title] UTF8String];
        }
        EXPECT_EQ(c.adjust, [[balance sliderAdjustTemp] isEnabled] == YES) << name;
        EXPECT_EQ(c.adjust, [[balance editAdjustTemp] isEnabled] == YES) << name;
        EXPECT_EQ(c.adjust, [[balance popupWbPreset] isEnabled] == YES) << name;
        EXPECT_EQ(c.adjust, [GroupButton(modes, kDevTagTemperatureAdjust, kPlus) isEnabled] == YES) << name;
        EXPECT_EQ(c.temperature, [[balance sliderColorTemp] isEnabled] == YES) << name;
        EXPECT_EQ(c.temperature, [GroupButton(modes, kDevTagColorTemperature, kReset) isEnabled] == YES) << name;
        EXPECT_EQ(c.grey, [[balance buttonGrayPoint] isEnabled] == YES) << name;
        EXPECT_EQ(c.grey, [[balance buttonGrayArea] isEnabled] == YES) << name;
        // The colour rendering is there in every mode.
        EXPECT_TRUE([[balance sliderColorRendering] isEnabled]) << name;
    }

    // A preset chosen in the pop-up is the white balance shown.
    const NSInteger shade = [[balance popupWbPreset] indexOfItemWithTag:6];
    ASSERT_GE(shade, 0);
    [[balance popupWbPreset] selectItemAtIndex:shade];
    [[balance popupWbPreset] sendAction:[[balance popupWbPreset] action] to:[[balance popupWbPreset] target]];
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetWhiteBalancePreset() == 6; }));
    [[balance radioAsShot] performClick:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[balance radioAsShot] state] == NSOnState; }));
    [[balance radioPreset] performClick:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[[balance popupWbPreset] selectedItem] tag] == 6; }));
}

TEST_F(DevPaletteGui, AGreyPickButtonArmsItsPickAndASecondPressCancelsItInGreyMode) {
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    ASSERT_NE(nil, balance);
    [[balance radioGrayPoint] performClick:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[balance buttonGrayPoint] isEnabled] == YES; }));
    zmtest::DrainEvents();

    [[balance buttonGrayPoint] performClick:nil];
    EXPECT_EQ(zfGrayPickPointArmed, m_view->GetGrayPickMode());
    EXPECT_EQ(NSOnState, [[balance buttonGrayPoint] state]);
    EXPECT_EQ(NSOffState, [[balance buttonGrayArea] state]);
    // The area button takes the pick over.
    [[balance buttonGrayArea] performClick:nil];
    EXPECT_EQ(zfGrayPickAreaArmed, m_view->GetGrayPickMode());
    EXPECT_EQ(NSOffState, [[balance buttonGrayPoint] state]);
    EXPECT_EQ(NSOnState, [[balance buttonGrayArea] state]);
    [[balance buttonGrayArea] performClick:nil];
    EXPECT_NE(zfGrayPickAreaArmed, m_view->GetGrayPickMode());

    [[balance buttonGrayPoint] performClick:nil];
    ASSERT_EQ(zfGrayPickPointArmed, m_view->GetGrayPickMode());
    [[balance buttonGrayPoint] performClick:nil];
    EXPECT_NE(zfGrayPickPointArmed, m_view->GetGrayPickMode());
    EXPECT_EQ(NSOffState, [[balance buttonGrayPoint] state]);
    EXPECT_EQ(NSOffState, [[balance buttonGrayArea] state]);
    // Still the grey point mode, with its buttons.
    EXPECT_EQ(2, [balance _getCurrentWhiteBalanceMode]);
    EXPECT_EQ(NSOnState, [[balance radioGrayPoint] state]);
    EXPECT_TRUE([[balance buttonGrayPoint] isEnabled]);

    // Another mode's radio ends the pick.
    [[balance buttonGrayPoint] performClick:nil];
    [[balance radioAsShot] performClick:nil];
    EXPECT_EQ(zfGrayPickNone, m_view->GetGrayPickMode());
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[balance buttonGrayPoint] isEnabled] == NO; }));
}

// The mean colour of the grey band (the left third of the colour scene) in
// the display pixmap the pane shows, once every tile of it is developed;
// false while the pane shows none or a tile is still stale.
bool ShownGrey(ZmDocument* document, ZmView* pane, int* red, int* green, int* blue) {
    XpSharedPtr<ZfDocument> zf = [document GetZfDocumentPtr]->m_pDocument;
    ZfViewImage* model = [pane _devPaletteTestViewImage];
    if (zf.get() == nullptr || model == nullptr || zf->LockRead() != 0) return false;
    bool developed = false;
    XpSharedPtr<ZfPixmap> display = zf->GetImage(kZfWorkingImage)->GetPixmap(ZF_PIXMAP_DISPLAY, model->ChooseDisplayLevel());
    if (display.get() != nullptr && display->GetBuffer() != nullptr && display->GetTileArray().AreAllTilesValid()) {
        const int rowBytes = display->GetPixelStore()->GetPlane(0)->GetRowBytes();
        const int w = display->GetWidth(), h = display->GetHeight();
        // Well inside the band, away from the demosaicked edge with skin.
        long sum[3] = {0, 0, 0}, count = 0;
        for (int y = h / 4; y < 3 * h / 4; ++y)
            for (int x = w / 12; x < 3 * w / 12; ++x, ++count) {
                const unsigned char* p = display->GetBuffer() + y * rowBytes + x * 4;
                for (int c = 0; c < 3; ++c) sum[c] += p[c];
            }
        if (count > 0) {
            *red = static_cast<int>(sum[0] / count);
            *green = static_cast<int>(sum[1] / count);
            *blue = static_cast<int>(sum[2] / count);
            developed = true;
        }
    }
    (void)zf->UnlockRead();
    return developed;
}

// The photographer's way to a neutral grey: the colour scene shot under a
// 3200 K light that the camera took for daylight shows its grey warm "As
// Shot"; the grey-point radio, the point pick button and a click on the grey
// band, each a real click, make the grey shown neutral within a few levels.
TEST_F(DevPaletteGui, AGreyPointPickOnTheScenesGreyMakesItNeutral) {
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    ASSERT_NE(nil, balance);
    zmtest::CloseAllDocuments();
    rawtest::WjxPlan plan = rawtest::WjxPlan::Scene(3200, 5500);
    plan.width = 960;
    plan.height = 720;
    const std::string path = m_dir.file("scene.wjx");
    ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    ASSERT_TRUE(OpenRaw(path));
    ZmWindowController* controller = Controller(m_document);
    ASSERT_NE(nil, controller);
    ZmView* pane = [[controller imageViewMain] view];
    ASSERT_NE(nil, pane);
    NSWindow* window = WindowOf(m_document);
    ASSERT_NE(nil, window);
    ASSERT_EQ(0, m_view->GetWhiteBalanceMode());

    int r = 0, g = 0, b = 0;
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [window display];
        return ShownGrey(m_document, pane, &r, &g, &b);
    }));
    EXPECT_GT(r - b, 30) << "as shot: " << r << ", " << g << ", " << b;

    // The palette in front, then its grey-point radio and point button.
    ASSERT_TRUE(zmtest::RunUntil([&] { return [balance isVisible] == YES; }));
    [balance _ignoreOrderWindow];
    [balance makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [balance isKeyWindow] == YES; }));
    zmtest::DrainEvents();
    NSButton* radio = [balance radioGrayPoint];
    ASSERT_TRUE(zmtest::ClickAt(radio, NSMakePoint(NSMidX([radio bounds]), NSMidY([radio bounds]))));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[balance buttonGrayPoint] isEnabled] == YES; }));
    NSButton* point = [balance buttonGrayPoint];
    ASSERT_TRUE(zmtest::ClickAt(point, NSMakePoint(NSMidX([point bounds]), NSMidY([point bounds]))));
    ASSERT_TRUE(zmtest::RunUntil([&] { return m_view->GetGrayPickMode() == zfGrayPickPointArmed; }));

    // A click in the middle of the grey band, in the window made key first
    // as the photographer's click on it would.
    [window makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [window isKeyWindow] == YES; }));
    zmtest::DrainEvents();
    const NSRect bounds = [pane bounds];
    const int before = UndoCount();
    ASSERT_TRUE(zmtest::ClickAt(pane, NSMakePoint(bounds.size.width / 6, NSMidY(bounds))));
    // The pick's step (an unfinished one, as the view model makes it).
    ASSERT_TRUE(zmtest::RunUntil([&] {
        return UndoCount() > before && std::abs(TopKind()) == zfCommandKindWhiteBalancePoint;
    })) << UndoCount() << " " << TopKind();
    // The view model follows the document's settings on its own turn.
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetWhiteBalanceMode() == 2; }))
        << m_view->GetWhiteBalanceMode();
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [window display];
        return ShownGrey(m_document, pane, &r, &g, &b);
    }));
    EXPECT_LE(std::abs(r - g), 3) << "grey point: " << r << ", " << g << ", " << b;
    EXPECT_LE(std::abs(b - g), 3) << "grey point: " << r << ", " << g << ", " << b;
}

// Every development step refreshes every palette; the colour-mode pop-up
// keeps its items while the image's modes stay, and follows another image's.
TEST_F(DevPaletteGui, TheColourModePopupIsBuiltAgainOnlyWhenTheImagesModesChange) {
    DevColorModePalettePanel* palette = Panel<DevColorModePalettePanel>(kPaletteTagColorMode);
    ASSERT_NE(nil, palette);
    NSPopUpButton* popup = [palette popupColorMode];
    const auto shows = [&] {
        const int count = m_view->GetColorModeCount();
        if ([popup numberOfItems] != count) return false;
        for (int i = 0; i < count; ++i) {
            const int mode = m_view->GetColorModeAt(static_cast<unsigned>(i));
            NSMenuItem* item = [popup itemAtIndex:i];
            if ([item tag] != mode ||
                ![[item title] isEqualToString:ZfGetString("ColorMode", std::to_string(mode).c_str()).GetNSString()])
                return false;
        }
        return [[popup selectedItem] tag] == m_view->GetColorMode();
    };
    ASSERT_TRUE(zmtest::RunUntil(shows));
    ASSERT_GT([popup numberOfItems], 0);
    // Kept by the test: a freed item's address could come back for a new one.
    NSMenuItem* first = [[[popup itemAtIndex:0] retain] autorelease];

    const int before = UndoCount();
    m_view->SetExposure(0.5f);
    m_view->FinishEdit();
    ASSERT_TRUE(zmtest::RunUntil([&] { return UndoCount() > before; }));
    [palette _updateControls];
    zmtest::DrainEvents();
    EXPECT_TRUE(shows());
    EXPECT_EQ(first, [popup itemAtIndex:0]);

    ASSERT_TRUE(OpenTwoColourModeFile());
    ASSERT_EQ(2, m_view->GetColorModeCount());
    EXPECT_TRUE(zmtest::RunUntil([&] { return shows(); }));
}

TEST_F(DevPaletteGui, NoToTheColourModeQuestionShowsThePreviousModeAgain) {
    DevColorModePalettePanel* palette = Panel<DevColorModePalettePanel>(kPaletteTagColorMode);
    ASSERT_NE(nil, palette);
    NSPopUpButton* popup = [palette popupColorMode];
    ASSERT_TRUE(OpenTwoColourModeFile());
    const int count = m_view->GetColorModeCount();
    ASSERT_EQ(2, count);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [popup numberOfItems] == count; }));
    const int current = m_view->GetColorMode();
    EXPECT_EQ(current, [[popup selectedItem] tag]);
    int other = -1;
    for (int i = 0; i < count && other < 0; ++i)
        if (m_view->GetColorModeAt(static_cast<unsigned>(i)) != current) other = m_view->GetColorModeAt(i);

    // The scripted user answers; the message dialog stays away.
    zftest::PromptResponder responder;
    ZfGetApplication()->Connect(nullptr, nullptr, nullptr);
    ZfGetNotificationManager()->AddObserver(&responder);
    struct Restore {
        zftest::PromptResponder* responder;
        ~Restore() {
            (void)ZfGetNotificationManager()->RemoveObserver(responder);
            ZfGetApplication()->Connect(&ZmPostNotificationCallback, &ZmUpdateUICallback,
                                        static_cast<void*>([NSApp delegate]));
        }
    } restore{&responder};

    const std::string question = ZfGetString("Messages/Develop/ChangeColorMode").c_str();
    const int before = UndoCount();
    responder.Answer(question, zfPromptNo);
    ASSERT_TRUE(DevSelectPopupItem(popup, other));
    [popup sendAction:[popup action] to:[popup target]];
    EXPECT_EQ(1u, responder.Asked().size());
    EXPECT_EQ(current, [[popup selectedItem] tag]);
    EXPECT_EQ(current, m_view->GetColorMode());
    EXPECT_EQ(before, UndoCount());
}

TEST_F(DevPaletteGui, TheSpecialEffectPopupListsTheSixEffectsAndSetsThem) {
    DevSpecialEffectPalettePanel* palette = Panel<DevSpecialEffectPalettePanel>(kPaletteTagSpecialEffect);
    ASSERT_NE(nil, palette);
    NSPopUpButton* popup = [palette popupSpecialEffect];
    ASSERT_EQ(6, [popup numberOfItems]);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(i, [[popup itemAtIndex:i] tag]);
        EXPECT_TRUE([[[popup itemAtIndex:i] title]
            isEqualToString:ZfGetString("SpecialEffect", std::to_string(i + 1).c_str()).GetNSString()]);
    }
    const int before = UndoCount();
    ASSERT_TRUE(DevSelectPopupItem(popup, 3));
    [popup sendAction:[popup action] to:[popup target]];
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindSpecialEffect, TopKind());
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetSpecialEffect() == 3; }));
    // Undone, the palette follows the document.
    [m_document receiveEditUndo:nil];
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetSpecialEffect() != 3; })) << m_view->GetSpecialEffect();
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[popup selectedItem] tag] == m_view->GetSpecialEffect(); }));
}

TEST_F(DevPaletteGui, ARealSliderDragLeavesExactlyOneUndoStep) {
    DevExposurePalettePanel* exposure = KeyExposurePalette();
    ASSERT_NE(nil, exposure);
    NSSlider* slider = [exposure sliderExposure];
    ASSERT_TRUE([slider isEnabled]);
    const int before = UndoCount();

    ASSERT_EQ(0, DragKnob(slider, 4));
    ASSERT_TRUE(zmtest::RunUntil([&] { return UndoCount() > before && TopKind() == zfCommandKindExposure; }))
        << UndoCount() << " " << TopKind();
    zmtest::DrainEvents();
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_GT([slider doubleValue], 0.0);
    EXPECT_TRUE(zmtest::RunUntil([&] { return m_view->GetExposure() > 0.0f; }));
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure() * 99.0, [slider doubleValue]); }))
        << m_view->GetExposure() << " " << [slider doubleValue];
}

// A step of a drag that comes before the picture of the step before is
// held (its slider stays where it was put while the palettes show the
// values applied); the picture's arrival, or the end of the wait, applies
// the slider's value as it is then, the newest step. The end of the drag
// drops what is held. (The palette hears of a picture only while the run
// loop runs: until then only the test tells it.)
TEST_F(DevPaletteGui, ADragStepWaitsForThePictureOfTheStepBefore) {
    DevExposurePalettePanel* exposure = KeyExposurePalette();
    ASSERT_NE(nil, exposure);
    NSSlider* slider = [exposure sliderExposure];
    ASSERT_TRUE([slider isEnabled]);
    const auto step = [&](double value) {
        [slider setDoubleValue:value];
        [exposure _dragStep:slider];
    };
    const auto shows = [&](double value) {
        return zmtest::RunUntil([&] { return Near(m_view->GetExposure() * 99.0, value); });
    };
    const auto picture = [] {
        [[NSNotificationCenter defaultCenter] postNotificationName:ZmPictureArrivedNotification object:nil];
    };

    [exposure _endDrag];
    step(20);
    EXPECT_EQ(nil, [exposure _devPaletteTestHeldSlider]);
    step(30);
    step(40);
    EXPECT_EQ(slider, [exposure _devPaletteTestHeldSlider]);
    [exposure _updateControls];  // the palettes' refresh, with 40 not applied
    EXPECT_EQ(40.0, [slider doubleValue]);
    picture();
    EXPECT_EQ(nil, [exposure _devPaletteTestHeldSlider]);
    EXPECT_TRUE(shows(40)) << m_view->GetExposure();
    // Whatever came meanwhile, this step goes: at once, with its picture or
    // at the end of the wait.
    step(50);
    EXPECT_TRUE(shows(50)) << m_view->GetExposure();

    [exposure _endDrag];
    step(60);
    step(70);
    EXPECT_EQ(slider, [exposure _devPaletteTestHeldSlider]);
    [exposure _endDrag];
    EXPECT_EQ(nil, [exposure _devPaletteTestHeldSlider]);
    picture();
    EXPECT_TRUE(shows(60)) << m_view->GetExposure();
    zmtest::DrainEvents();
    EXPECT_TRUE(Near(m_view->GetExposure() * 99.0, 60)) << m_view->GetExposure();
    [exposure _applyDevelopment:slider];
}

// Every revalidation touches every registered control; the steps of a drag
// leave that to its end.
TEST_F(DevPaletteGui, ADragRevalidatesTheCommandsOnceAtItsEndNotAtEveryStep) {
    DevExposurePalettePanel* exposure = KeyExposurePalette();
    ASSERT_NE(nil, exposure);
    NSSlider* slider = [exposure sliderExposure];
    ASSERT_TRUE([slider isEnabled]);
    const int before = UndoCount();
    DevCommandStateProbe* probe = [[[DevCommandStateProbe alloc] init] autorelease];
    probe->m_tag = kDevTagExposure;
    [ZmGetApplication() _addCommandObserver:probe];
    struct Unregister {
        DevCommandStateProbe* probe;
        ~Unregister() { [ZmGetApplication() _removeCommandObserver:probe]; }
    } unregister{probe};

    const double start = [slider doubleValue];
    ASSERT_EQ(0, DragKnob(slider, 8));
    ASSERT_TRUE(zmtest::RunUntil([&] { return UndoCount() > before && TopKind() == zfCommandKindExposure; }))
        << UndoCount() << " " << TopKind();
    zmtest::DrainEvents();
    // Eight steps moved the knob; the commands were revalidated at the
    // release (the step put off before it finds nothing left to do).
    EXPECT_GT([slider doubleValue], start);
    EXPECT_GE(probe->m_refreshes, 1);
    EXPECT_LE(probe->m_refreshes, 2);
    EXPECT_TRUE(probe->m_enabled);
    // The end state is the drag's as before: one undo step, the last value.
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_TRUE(zmtest::RunUntil([&] { return Near(m_view->GetExposure() * 99.0, [slider doubleValue]); }))
        << m_view->GetExposure() << " " << [slider doubleValue];
}

// The palettes are refreshed after every change of the settings, at each
// step of a drag: a refresh that changes no value asks no control to be
// drawn again (each one would redraw the control and what lies around it).
// Every development palette, its pop-ups and buttons too; only the tone
// curve's picture, which follows the developed image, is drawn again.
TEST_F(DevPaletteGui, ARefreshThatChangesNoValueAsksNoControlToBeDrawnAgain) {
    DevExposurePalettePanel* exposure = KeyExposurePalette();
    ASSERT_NE(nil, exposure);
    for (int tag = kPaletteTagWhiteBalance; tag <= kPaletteTagParameterPool; ++tag) {
        [m_palettes _setVisible:tag visible:YES];
        DevPalettePanel* panel = Panel<DevPalettePanel>(tag);
        ASSERT_NE(nil, panel) << tag;
        ASSERT_TRUE(zmtest::RunUntil([&] { return [panel isVisible] == YES; })) << tag;
        [panel _updateControls];
        [[panel contentView] display];
        [panel _updateControls];
        // The picture's redraw marks the views holding it too.
        NSView* picture = tag == kPaletteTagToneCurve ? [static_cast<DevToneCurvePalettePanel*>(panel) viewToneCurve] : nil;
        NSMutableArray* views = [NSMutableArray arrayWithObject:[panel contentView]];
        while ([views count] > 0) {
            NSView* view = [views lastObject];
            [views removeLastObject];
            if (picture == nil || ![picture isDescendantOf:view]) {
                EXPECT_FALSE([view needsDisplay]) << [[panel title] UTF8String] << ": "
                                                  << [NSStringFromClass([view class]) UTF8String] << " " << [view tag];
            }
            [views addObjectsFromArray:[view subviews]];
        }
    }
    // A value that does change is shown.
    const double before = [[exposure sliderExposure] doubleValue];
    m_view->SetExposure(m_view->GetExposure() + 0.5f);
    EXPECT_TRUE(zmtest::RunUntil([&] { return [[exposure sliderExposure] doubleValue] != before; }));
}

TEST(ColorBarViewGui, ItDrawsOneColumnPerInnerPointFromColourOneToColourTwoInASunkenFrame) {
    ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
    XpAutoreleasePool pool;
    NSWindow* window = [[[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 120, 30)
                                                    styleMask:NSBorderlessWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO] autorelease];
    [window setReleasedWhenClosed:NO];
    ColorBarView* bar = [[[ColorBarView alloc] initWithFrame:NSMakeRect(10, 10, 102, 10)] autorelease];
    [[window contentView] addSubview:bar];
    [bar _setColor1Red:0 Green:0 Blue:1];
    [bar _setColor2Red:1 Green:1 Blue:0];
    [window orderFront:nil];
    [bar display];
    NSBitmapImageRep* rep = [bar bitmapImageRepForCachingDisplayInRect:[bar bounds]];
    ASSERT_NE(nil, rep);
    [bar cacheDisplayInRect:[bar bounds] toBitmapImageRep:rep];
    [window orderOut:nil];
    ASSERT_EQ(102, [rep pixelsWide]);

    struct Expected {
        int x;
        int red, green, blue;
    };
    const int middle = 5;  // a row inside the frame (top-down)
    const Expected columns[] = {
        {1, 0, 0, 255},       // the first column: colour 1 exactly
        {100, 255, 255, 0},   // the last: colour 2 exactly
        {101, 255, 255, 255}, // the white right edge
    };
    for (const Expected& e : columns) {
        NSUInteger pixel[4] = {0, 0, 0, 0};
        [rep getPixel:pixel atX:e.x y:middle];
        EXPECT_EQ(e.red, static_cast<int>(pixel[0])) << e.x;
        EXPECT_EQ(e.green, static_cast<int>(pixel[1])) << e.x;
        EXPECT_EQ(e.blue, static_cast<int>(pixel[2])) << e.x;
    }
    // The grey left edge, and a gradient that climbs evenly in between.
    NSUInteger left[4] = {0, 0, 0, 0};
    [rep getPixel:left atX:0 y:middle];
    EXPECT_EQ(left[0], left[1]);
    EXPECT_GT(left[0], 0u);
    EXPECT_LT(left[0], 255u);
    NSUInteger half[4] = {0, 0, 0, 0};
    [rep getPixel:half atX:50 y:middle];
    EXPECT_NEAR(255.0 * 49 / 99, static_cast<double>(half[0]), 1.5);
    EXPECT_NEAR(255.0 * 50 / 99, static_cast<double>(half[2]), 1.5);
    // The top line is grey, the bottom one white (rows top-down).
    NSUInteger top[4] = {0, 0, 0, 0};
    NSUInteger bottom[4] = {0, 0, 0, 0};
    [rep getPixel:top atX:50 y:0];
    [rep getPixel:bottom atX:50 y:9];
    EXPECT_EQ(left[0], top[0]);
    EXPECT_EQ(255u, bottom[0]);
    EXPECT_EQ(255u, bottom[2]);
}

// ---- The tone-curve palette ----

class ToneCurveGui : public DevPaletteGui {
protected:
    void SetUp() override {
        DevPaletteGui::SetUp();
        if (HasFatalFailure()) return;
        m_palette = Panel<DevToneCurvePalettePanel>(kPaletteTagToneCurve);
        ASSERT_NE(nil, m_palette);
        m_editor = [m_palette viewToneCurve];
        ASSERT_NE(nil, m_editor);
        ASSERT_EQ(3, m_view->GetToneCurveOrders().front().channelId);
        // The file's curves give way to the identity.
        ZfGetNotificationManager()->AddObserver(&m_recorder);
        m_observing = true;
        m_view->ResetAllToneCurves();
        Settle();
        ASSERT_EQ(2u, Points().size());
    }

    void TearDown() override {
        if (m_observing) {
            Settle();
            (void)ZfGetNotificationManager()->RemoveObserver(&m_recorder);
        }
        DevPaletteGui::TearDown();
    }

    // Every notification posted so far has reached the view model (which
    // refreshes its copy of the curves on each development change).
    void Settle() { ASSERT_TRUE(zftest::Drain(m_recorder)); }

    // A mouse event at a point of the editor given in curve units.
    NSEvent* Mouse(NSEventType type, double x, double y, int clicks = 1) {
        const NSRect bounds = [m_editor bounds];
        const NSPoint inView = NSMakePoint(x * bounds.size.width, y * bounds.size.height);
        return [NSEvent mouseEventWithType:type
                                  location:[m_editor convertPoint:inView toView:nil]
                             modifierFlags:0
                                 timestamp:0
                              windowNumber:[[m_editor window] windowNumber]
                                   context:nil
                               eventNumber:0
                                clickCount:clicks
                                  pressure:1];
    }
    // Each step that may end an edit waits until its refresh has come.
    void Down(double x, double y, int clicks = 1) {
        [m_editor mouseDown:Mouse(NSLeftMouseDown, x, y, clicks)];
        if (clicks > 1) Settle();
    }
    void Drag(double x, double y) { [m_editor mouseDragged:Mouse(NSLeftMouseDragged, x, y)]; }
    void Up(double x, double y) {
        [m_editor mouseUp:Mouse(NSLeftMouseUp, x, y)];
        Settle();
    }
    void Click(double x, double y) {
        Down(x, y);
        Up(x, y);
    }

    // The current curve's points (a copy, read through the curve access).
    std::vector<XpToneCurve::Point> Points() {
        ZfViewDevelopment::ToneCurveAccess access = m_view->AccessToneCurves();
        XpToneCurve* curve = access.GetCurrentToneCurve();
        return curve != nullptr ? curve->GetControlPoints() : std::vector<XpToneCurve::Point>();
    }

    DevToneCurvePalettePanel* m_palette = nil;
    ToneCurveView* m_editor = nil;
    zftest::RecordingObserver m_recorder;
    bool m_observing = false;
};

TEST_F(ToneCurveGui, APressGrabsAPointNearItAddsOneNearTheCurveAndElsewhereDoesNothing) {
    ASSERT_EQ(2u, Points().size());
    struct Case {
        double x, y;
        size_t points;  // afterwards
        int grabbed;    // the point dragged, -1: no drag
        bool added;
    };
    const Case cases[] = {
        {0.5, 0.5, 3, 1, true},     // on the identity: a new point
        {0.55, 0.5, 3, 1, false},   // 0.05 from it: grabbed
        {0.25, 0.2, 4, 1, true},    // 0.15 and more from every point, near the curve
        {0.2, 0.8, 4, -1, false},   // far from the curve
    };
    for (const Case& c : cases) {
        const int before = UndoCount();
        Down(c.x, c.y);
        EXPECT_EQ(c.points, Points().size()) << c.x << "," << c.y;
        EXPECT_EQ(c.grabbed >= 0, [m_editor drag] == YES) << c.x << "," << c.y;
        if (c.grabbed >= 0) {
            EXPECT_EQ(c.grabbed, [m_editor dragIndex]) << c.x << "," << c.y;
            EXPECT_EQ(c.added, [m_editor newPoint] == YES) << c.x << "," << c.y;
        }
        Up(c.x, c.y);
        // A new point is one undo step; a grab without movement none.
        EXPECT_EQ(before + (c.added ? 1 : 0), UndoCount()) << c.x << "," << c.y;
        if (c.added) {
            EXPECT_EQ(zfCommandKindToneCurve, TopKind());
        }
        EXPECT_FALSE([m_editor drag]);
    }
}

TEST_F(ToneCurveGui, NinePointsRefuseATenth) {
    // Seven inner points on the diagonal, 1/8 apart: nine in all.
    for (int k = 1; k <= 7; ++k) Click(k / 8.0, k / 8.0);
    ASSERT_EQ(9u, Points().size());
    EXPECT_FALSE(m_view->CanAddToneCurvePoint());
    // Near the curve and more than 0.1 from every point: refused.
    const int before = UndoCount();
    Down(0.1875 + 0.04, 0.1875 - 0.04);
    EXPECT_FALSE([m_editor drag]);
    Up(0.1875 + 0.04, 0.1875 - 0.04);
    EXPECT_EQ(9u, Points().size());
    EXPECT_EQ(before, UndoCount());
    // One fewer, and the same press adds.
    Down(0.5, 0.5, 2);
    ASSERT_EQ(8u, Points().size());
    Click(0.1875 + 0.04, 0.1875 - 0.04);
    EXPECT_EQ(9u, Points().size());
}

TEST_F(ToneCurveGui, ADraggedPointStaysBetweenItsNeighboursLeavesTheViewAndComesBackAsOneStep) {
    Click(0.25, 0.25);
    Click(0.5, 0.5);
    Click(0.75, 0.75);
    ASSERT_EQ(5u, Points().size());
    const int before = UndoCount();

    Down(0.5, 0.5);
    Drag(0.9, 0.6);
    EXPECT_NEAR(0.75 - kToneCurveNeighbourGap, Points()[2].x, 1e-6);
    EXPECT_NEAR(0.6, Points()[2].y, 1e-6);
    Drag(0.1, 0.95);
    EXPECT_NEAR(0.25 + kToneCurveNeighbourGap, Points()[2].x, 1e-6);
    EXPECT_NEAR(0.95, Points()[2].y, 1e-6);
    // Out of the view: the point goes; back inside it comes back there.
    Drag(0.5, -0.3);
    EXPECT_EQ(4u, Points().size());
    EXPECT_EQ(-1, [m_editor dragIndex]);
    Drag(0.4, 0.7);
    ASSERT_EQ(5u, Points().size());
    EXPECT_EQ(2, [m_editor dragIndex]);
    EXPECT_NEAR(0.4, Points()[2].x, 1e-6);
    EXPECT_NEAR(0.7, Points()[2].y, 1e-6);
    Up(0.4, 0.7);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindToneCurve, TopKind());
}

TEST_F(ToneCurveGui, EndPointsKeepToTheirRangesAndADoubleClickRemovesOnlyInnerPoints) {
    Click(0.5, 0.5);
    ASSERT_EQ(3u, Points().size());
    Down(0.0, 0.0);
    Drag(0.8, -0.5);
    EXPECT_NEAR(0.5 - kToneCurveNeighbourGap, Points()[0].x, 1e-6);
    EXPECT_EQ(0.0, Points()[0].y);
    Drag(-0.5, 1.4);  // out of the view: an end point stays
    EXPECT_EQ(3u, Points().size());
    EXPECT_EQ(0.0, Points()[0].x);
    EXPECT_EQ(1.0, Points()[0].y);
    Up(-0.5, 1.4);
    Down(1.0, 1.0);
    Drag(0.2, 0.3);
    EXPECT_NEAR(0.5 + kToneCurveNeighbourGap, Points()[2].x, 1e-6);
    Up(0.2, 0.3);

    const int before = UndoCount();
    Down(Points()[0].x, Points()[0].y, 2);
    Down(Points()[2].x, Points()[2].y, 2);
    EXPECT_EQ(3u, Points().size());
    EXPECT_EQ(before, UndoCount());
    Down(0.5, 0.5, 2);
    EXPECT_EQ(2u, Points().size());
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindToneCurve, TopKind());
}

TEST_F(ToneCurveGui, APreviewWhileTheMouseIsHeldBecomesOneFinishedStepAtTheRelease) {
    const int before = UndoCount();
    Down(0.5, 0.5);
    Drag(0.5, 0.7);
    // The preview timer fires while the button is held: an unfinished step.
    ASSERT_TRUE(zmtest::RunUntil([&] { return TopKind() == -zfCommandKindToneCurve; })) << TopKind();
    EXPECT_EQ(nil, [m_editor updateTimer]);
    Up(0.5, 0.7);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindToneCurve, TopKind());
    // The document has the edited curve.
    EXPECT_TRUE(zmtest::RunUntil([&] {
        XpToneCurve* curve =
            m_zfDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(3);
        return curve != nullptr && curve->GetControlPointCount() == 3;
    }));
}

// Development changes of another document arrive on the dispatcher while a
// point is dragged; the view model may refresh the curves the editor edits
// in between. Whatever the refreshes leave, the editor must keep dragging a
// point of the curve it holds (never an index past its end or a point that
// is not the one under the mouse), and the release puts one step with a
// sound curve on the followed document alone.
TEST_F(ToneCurveGui, ADragWhileAnotherDocumentsSettingsChangeKeepsItsPointOnTheHeldCurve) {
    ZmDocument* followed = m_document;
    XpSharedPtr<ZfDocument> followedDocument = m_zfDocument;
    // The other document, with identity curves, in the background.
    ASSERT_TRUE(OpenRaw(Wjx("other.wjx")));
    XpSharedPtr<ZfDocument> other = m_zfDocument;
    m_view->ResetAllToneCurves();
    Settle();
    const int otherSteps = other->GetCommandHistory()->GetUndoCount();
    NSWindow* window = WindowOf(followed);
    [window makeKeyAndOrderFront:nil];
    [window makeMainWindow];
    m_document = followed;
    m_zfDocument = followedDocument;
    ASSERT_TRUE(zmtest::RunUntil([&] { return m_view->GetDocument().get() == followedDocument.get(); }));
    Settle();

    Click(0.25, 0.25);
    Click(0.5, 0.5);
    Click(0.75, 0.75);
    ASSERT_EQ(5u, Points().size());
    const int before = UndoCount();
    Down(0.75, 0.75);
    ASSERT_EQ(3, [m_editor dragIndex]);

    auto othersChanges = [&](const std::vector<zftest::Record>& records) {
        int count = 0;
        for (const zftest::Record& r : records)
            if (r.kind == zfKindInternal && r.code == zfNotifyDevelopmentChanged && r.document == other.get()) ++count;
        return count;
    };
    // The poster posts the other document's changes as the drag asks for
    // them: a few per step, delivered while the step's event is handled.
    std::mutex mutex;
    std::condition_variable wanted;
    int target = 0;
    bool dragging = true;
    std::thread poster([&] {
        int posted = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                wanted.wait(lock, [&] { return !dragging || posted < target; });
                if (!dragging) return;
            }
            ZfPostNotification(XpSharedPtr<ZfNotification>(new ZfNotificationInternal(
                other, zfNotifyDevelopmentChanged, XpSharedPtr<ZfObject>(), false, true)));
            ++posted;
        }
    });
    // Stops and joins the poster on every way out, a failed assertion too.
    struct StopPoster {
        std::mutex& mutex;
        std::condition_variable& wanted;
        bool& dragging;
        std::thread& poster;
        void operator()() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                dragging = false;
            }
            wanted.notify_all();
            if (poster.joinable()) poster.join();
        }
        ~StopPoster() { (*this)(); }
    } stopPoster{mutex, wanted, dragging, poster};

    constexpr int kChangesPerStep = 4;
    double x = 0, y = 0;
    for (int step = 0; step < 24; ++step) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            target += kChangesPerStep;
        }
        wanted.notify_all();
        // Inside the followed curve's range and away from every neighbour,
        // so the point goes exactly where the mouse is.
        x = 0.6 + 0.01 * step;
        y = 0.9 - 0.02 * step;
        {
            // Held across the event and the checks, so that no refresh
            // comes between them.
            ZfViewDevelopment::ToneCurveAccess access = m_view->AccessToneCurves();
            Drag(x, y);
            const XpToneCurve* curve = access.GetCurrentToneCurve();
            ASSERT_NE(nullptr, curve);
            const std::vector<XpToneCurve::Point>& points = curve->GetControlPoints();
            ASSERT_GE(points.size(), 2u) << step;
            ASSERT_LE(points.size(), 9u) << step;
            for (size_t i = 1; i < points.size(); ++i) EXPECT_LT(points[i - 1].x, points[i].x) << step;
            const int index = [m_editor dragIndex];
            ASSERT_GE(index, 0) << step;
            ASSERT_LT(index, static_cast<int>(points.size())) << step;
            EXPECT_NEAR(x, points[index].x, 1e-6) << step;
            EXPECT_NEAR(y, points[index].y, 1e-6) << step;
        }
        // The step's changes have all been delivered before the next one.
        const int expected = target;
        ASSERT_TRUE(m_recorder.WaitUntil(
            [&](const std::vector<zftest::Record>& records) { return othersChanges(records) >= expected; }))
            << step;
    }
    stopPoster();
    Settle();
    Up(x, y);

    // One step on the followed document, with a sound curve that the
    // editor shows; the other document is as it was.
    EXPECT_FALSE([m_editor drag]);
    EXPECT_EQ(before + 1, UndoCount());
    EXPECT_EQ(zfCommandKindToneCurve, TopKind());
    {
        ZfDocumentReadGuard read(followedDocument);
        const std::vector<XpToneCurve::Point> kept =
            followedDocument->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(3)->GetControlPoints();
        ASSERT_GE(kept.size(), 2u);
        ASSERT_LE(kept.size(), 9u);
        for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].x, kept[i].x);
        const std::vector<XpToneCurve::Point> shown = Points();
        ASSERT_EQ(kept.size(), shown.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].x, shown[i].x) << i;
            EXPECT_EQ(kept[i].y, shown[i].y) << i;
        }
    }
    EXPECT_EQ(otherSteps, other->GetCommandHistory()->GetUndoCount());
    {
        ZfDocumentReadGuard read(other);
        EXPECT_TRUE(other->GetImage(kZfWorkingImage)->GetDevelopmentParameters().GetToneCurve(3)->IsIdentity());
    }
}

TEST_F(ToneCurveGui, TheChosenChannelIsDrawnOpaqueOnTop) {
    [m_palette _ignoreOrderWindow];
    [m_palette orderFront:nil];
    zmtest::DrainEvents();
    // The four identity curves lie on one another: the one on top shows.
    auto diagonal = [&] {
        [m_editor display];
        NSBitmapImageRep* rep = [m_editor bitmapImageRepForCachingDisplayInRect:[m_editor bounds]];
        [m_editor cacheDisplayInRect:[m_editor bounds] toBitmapImageRep:rep];
        const NSInteger middle = [rep pixelsWide] / 2;
        NSUInteger pixel[4] = {0, 0, 0, 0};
        [rep getPixel:pixel atX:middle y:[rep pixelsHigh] - 1 - middle];
        return std::vector<int>{static_cast<int>(pixel[0]), static_cast<int>(pixel[1]), static_cast<int>(pixel[2])};
    };
    const std::vector<int> luminance = diagonal();
    EXPECT_LT(luminance[0], 100);
    NSPopUpButton* popup = [m_palette popupChannel];
    ASSERT_EQ(4, [popup numberOfItems]);
    ASSERT_TRUE(DevSelectPopupItem(popup, 0));
    [popup sendAction:[popup action] to:[popup target]];
    EXPECT_EQ(0, m_view->GetToneCurveOrders().front().channelId);
    const std::vector<int> red = diagonal();
    EXPECT_GT(red[0], 150);
    EXPECT_LT(red[1], 100);
    EXPECT_LT(red[2], 100);
    [m_palette orderOut:nil];
}

} // namespace
