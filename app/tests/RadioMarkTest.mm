// Radio buttons show which choice is on: the chosen radio is drawn with a
// filled dot that the others lack, read from the drawn pixels, for the
// radios the control kit makes (alone, in a column, in a row, the bit-depth
// pair, a button given the radio type) and for every radio of the dialogs
// (batch with its detail window, settings, the save accessory, the send-to
// window) and of the white-balance palette, whose radio shows the mode in
// force.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BatchDetailWindow.h"
#include "BatchDialogController.h"
#include "ColorManagementTab.h"
#include "DevWhiteBalancePalettePanel.h"
#include "RegisterApplicationSettingsWindow.h"
#include "RegisteredApplicationTab.h"
#include "SavePanelView.h"
#include "SettingsDialogController.h"
#include "XpAutoreleasePool.h"
#include "ZmControlKit.h"
#include "ZmPaletteTestKit.h"
#include "ZmTestKit.h"

namespace {

// How many more dark pixels the chosen radio's picture holds than the same
// radio not chosen: a dot of a few pixels across. The toolkit's own chosen
// radio differs from the plain one only by a white inside, which adds none.
constexpr int kDotPixels = 12;

// A pixel dark enough to be the dot (or the ring's shadow): each channel
// below this.
constexpr unsigned kDark = 110;

// The dark pixels of the radio picture of a cell: the square at the left of
// its frame in the control (the picture, and perhaps a little of the title,
// which is the same chosen or not), as drawn in the window.
int DarkPixels(NSControl* control, NSRect cellFrame) {
    [control display];
    const CGFloat side = std::min(cellFrame.size.height, cellFrame.size.width);
    const NSRect square = NSIntegralRect(NSMakeRect(cellFrame.origin.x, cellFrame.origin.y, side, side));
    NSBitmapImageRep* rep = [control bitmapImageRepForCachingDisplayInRect:square];
    if (rep == nil) return -1;
    [control cacheDisplayInRect:square toBitmapImageRep:rep];
    int dark = 0;
    for (NSInteger y = 0; y < [rep pixelsHigh]; ++y) {
        for (NSInteger x = 0; x < [rep pixelsWide]; ++x) {
            NSUInteger pixel[4] = {255, 255, 255, 255};
            [rep getPixel:pixel atX:x y:y];
            if (pixel[0] < kDark && pixel[1] < kDark && pixel[2] < kDark) ++dark;
        }
    }
    return dark;
}

// One radio's picture chosen and not chosen.
struct Drawn {
    std::string name;
    int on = 0;
    int off = 0;
};

std::string TitleOf(NSCell* cell) { return [cell title] != nil ? [[cell title] UTF8String] : std::string(); }

// A lone radio button drawn on and off (its state is put back).
Drawn DrawButton(NSButton* radio) {
    const NSInteger state = [radio state];
    Drawn drawn;
    drawn.name = TitleOf([radio cell]);
    [radio setState:NSOnState];
    drawn.on = DarkPixels(radio, [radio bounds]);
    [radio setState:NSOffState];
    drawn.off = DarkPixels(radio, [radio bounds]);
    [radio setState:state];
    [radio display];
    return drawn;
}

// Each cell of a radio matrix drawn selected and while another cell is
// selected (the selection is put back; no action is sent).
std::vector<Drawn> DrawMatrix(NSMatrix* matrix) {
    std::vector<Drawn> cells;
    const NSInteger rows = [matrix numberOfRows];
    const NSInteger columns = [matrix numberOfColumns];
    const NSInteger count = rows * columns;
    const NSInteger selectedRow = [matrix selectedRow];
    const NSInteger selectedColumn = [matrix selectedColumn];
    for (NSInteger i = 0; i < count; ++i) {
        const NSInteger row = i / columns;
        const NSInteger column = i % columns;
        const NSInteger other = (i + 1) % count;
        const NSRect frame = [matrix cellFrameAtRow:row column:column];
        Drawn drawn;
        drawn.name = TitleOf([matrix cellAtRow:row column:column]);
        [matrix selectCellAtRow:row column:column];
        drawn.on = DarkPixels(matrix, frame);
        [matrix selectCellAtRow:other / columns column:other % columns];
        drawn.off = DarkPixels(matrix, frame);
        cells.push_back(drawn);
    }
    if (selectedRow >= 0 && selectedColumn >= 0) [matrix selectCellAtRow:selectedRow column:selectedColumn];
    [matrix display];
    return cells;
}

// Every radio below `view` (matrices in radio mode, and buttons showing the
// toolkit's radio picture), drawn on and off.
void DrawRadiosBelow(NSView* view, std::vector<Drawn>* drawn) {
    if ([view isKindOfClass:[NSMatrix class]] && [static_cast<NSMatrix*>(view) mode] == NSRadioModeMatrix) {
        for (const Drawn& cell : DrawMatrix(static_cast<NSMatrix*>(view))) drawn->push_back(cell);
        return;
    }
    if ([view isKindOfClass:[NSButton class]] &&
        [[static_cast<NSButton*>(view) image] isEqual:[NSImage imageNamed:@"NSRadioButton"]]) {
        drawn->push_back(DrawButton(static_cast<NSButton*>(view)));
        return;
    }
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) DrawRadiosBelow([subviews objectAtIndex:i], drawn);
}

// The radios of the window's content, the window shown while they are
// drawn.
std::vector<Drawn> DrawRadiosOf(NSWindow* window) {
    std::vector<Drawn> drawn;
    if (window == nil) return drawn;
    const BOOL visible = [window isVisible];
    [window orderFront:nil];
    [window display];
    DrawRadiosBelow([window contentView], &drawn);
    if (!visible) [window orderOut:nil];
    return drawn;
}

// Every radio drawn chosen shows the dot its plain picture lacks.
::testing::AssertionResult EachShowsItsChoice(const std::vector<Drawn>& drawn) {
    std::string failures;
    for (const Drawn& radio : drawn) {
        if (radio.on < 0 || radio.off < 0 || radio.on - radio.off < kDotPixels)
            failures += " \"" + radio.name + "\" (dark pixels on " + std::to_string(radio.on) + ", off " +
                        std::to_string(radio.off) + ")";
    }
    if (failures.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the chosen radio looks like the others:" << failures;
}

// A plain window of the test's own for controls made alone.
NSWindow* TestWindow(NSRect content) {
    NSWindow* window = [[[NSWindow alloc] initWithContentRect:content
                                                    styleMask:NSTitledWindowMask
                                                      backing:NSBackingStoreBuffered
                                                        defer:NO] autorelease];
    [window setReleasedWhenClosed:NO];
    return window;
}

class RadioMarkGui : public zmtest::DocumentGuiTest {};

TEST_F(RadioMarkGui, EveryRadioTheKitMakesShowsItsChoiceWithADot) {
    XpAutoreleasePool pool;
    static const char* const kKeys[] = {"Strings/SavePanel/Bits8", "Strings/SavePanel/Bits16",
                                        "Strings/SavePanel/Bits8"};
    const struct {
        const char* maker;
        std::function<void(NSView*)> make;
        size_t radios;
    } makers[] = {
        {"a radio of its own",
         [](NSView* parent) {
             zmkit::NewRadioButton(parent, NSMakeRect(10, 10, 200, 22), "Strings/SavePanel/Bits8", nil, nullptr);
         },
         1},
        {"a button given the radio type",
         [](NSView* parent) {
             zmkit::NewButton(parent, NSMakeRect(10, 10, 200, 22), @"Mode", nil, nullptr,
                              zmkit::ButtonStyle().WithType(NSRadioButton).WithTag(3));
         },
         1},
        {"a radio column",
         [](NSView* parent) { zmkit::NewRadioColumn(parent, NSMakePoint(10, 10), 200, kKeys, 3, nil, nullptr); }, 3},
        {"a radio row",
         [](NSView* parent) {
             zmkit::NewRadioRow(parent, NSMakeRect(10, 10, 300, 22), "Strings/SavePanel/Bits8",
                                "Strings/SavePanel/Bits16", nil, nullptr);
         },
         2},
        {"the bit-depth pair",
         [](NSView* parent) { zmkit::NewBitCountRadio(parent, NSMakeRect(10, 10, 300, 22), nil, nullptr); }, 2},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.maker);
        NSWindow* window = TestWindow(NSMakeRect(100, 100, 340, 100));
        m.make([window contentView]);
        const std::vector<Drawn> drawn = DrawRadiosOf(window);
        [window close];
        EXPECT_EQ(m.radios, drawn.size());
        EXPECT_TRUE(EachShowsItsChoice(drawn));
    }
}

TEST_F(RadioMarkGui, EveryRadioOfTheDialogsShowsItsChoice) {
    XpAutoreleasePool pool;
    // The batch dialog: the source (two radios of their own), the naming and
    // the settings (two rows each); its detail window: the bit depth.
    BatchDialogController* batch = [BatchDialogController _create];
    ASSERT_NE(nil, batch);
    std::vector<XpString> none;
    XpString folder(m_dir.path().c_str());
    [batch _setFilePaths:&none];
    [batch _setFolderPath:&folder];
    [batch _initialize];
    const std::vector<Drawn> batchRadios = DrawRadiosOf([batch window]);
    EXPECT_EQ(6u, batchRadios.size());
    EXPECT_TRUE(EachShowsItsChoice(batchRadios));
    const std::vector<Drawn> detailRadios = DrawRadiosOf([batch detailWindow]);
    EXPECT_EQ(2u, detailRadios.size());
    EXPECT_TRUE(EachShowsItsChoice(detailRadios));
    [[batch detailWindow] orderOut:nil];
    [[batch window] orderOut:nil];

    // The settings: the colour-management tab's working colour space (three
    // rows) and monitor profile (two); the send-to window's bit depth.
    SettingsDialogController* settings = [SettingsDialogController _create];
    ASSERT_NE(nil, settings);
    [[settings tabView] selectTabViewItemWithIdentifier:@"color"];
    const std::vector<Drawn> settingsRadios = DrawRadiosOf([settings window]);
    EXPECT_EQ(5u, settingsRadios.size());
    EXPECT_TRUE(EachShowsItsChoice(settingsRadios));
    const std::vector<Drawn> sendToRadios = DrawRadiosOf([[settings registeredApplicationTab] detailSettingsWindow]);
    EXPECT_EQ(2u, sendToRadios.size());
    EXPECT_TRUE(EachShowsItsChoice(sendToRadios));
    [[[settings registeredApplicationTab] detailSettingsWindow] orderOut:nil];
    [[settings window] orderOut:nil];

    // The save accessory's bit depth, in a window as the save panel holds it.
    SavePanelView* accessory = [[[SavePanelView alloc] initWithFrame:NSMakeRect(0, 0, 410, 80)] autorelease];
    [accessory _buildControls];
    NSWindow* window = TestWindow(NSMakeRect(100, 100, NSWidth([accessory frame]), NSHeight([accessory frame])));
    [[window contentView] addSubview:accessory];
    const std::vector<Drawn> accessoryRadios = DrawRadiosOf(window);
    [window close];
    EXPECT_EQ(2u, accessoryRadios.size());
    EXPECT_TRUE(EachShowsItsChoice(accessoryRadios));
}

// The toolkit's own panels the print dialog runs: the print panel's page
// range ("All" / "From:") and the page set-up's paper size ("Standard" /
// "Custom") show the dot of the program's own radios.
TEST_F(RadioMarkGui, ThePrintAndPageSetUpPanelsRadiosShowTheirChoiceWithADot) {
    XpAutoreleasePool pool;
    // As the application's launch does (the test application does not
    // launch through the application controller).
    zmkit::ShowToolkitRadiosDotted();
    const struct {
        const char* panel;
        NSWindow* window;
        std::vector<std::string> radios;
    } panels[] = {
        {"the print panel", [NSPrintPanel printPanel], {"All", "From:"}},
        {"the page set-up", [NSPageLayout pageLayout], {"Standard:", "Custom:"}},
    };
    for (const auto& p : panels) {
        SCOPED_TRACE(p.panel);
        ASSERT_NE(nil, p.window);
        std::vector<Drawn> drawn;
        std::string found;
        for (const Drawn& radio : DrawRadiosOf(p.window)) {
            found += " \"" + radio.name + "\"";
            if (std::find(p.radios.begin(), p.radios.end(), radio.name) != p.radios.end()) drawn.push_back(radio);
        }
        [p.window orderOut:nil];
        EXPECT_EQ(p.radios.size(), drawn.size()) << "radios found:" << found;
        EXPECT_TRUE(EachShowsItsChoice(drawn));
    }
}

class RadioMarkPaletteGui : public zmtest::PaletteGuiTest {};

// The white-balance mode in force is the radio with the dot: each mode
// chosen by its radio, that radio alone is drawn with it.
TEST_F(RadioMarkPaletteGui, TheWhiteBalanceModeInForceIsTheRadioWithTheDot) {
    DevWhiteBalancePalettePanel* balance = Panel<DevWhiteBalancePalettePanel>(kPaletteTagWhiteBalance);
    ASSERT_NE(nil, balance);
    [balance orderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [balance isVisible] == YES; }));
    NSButton* const radios[] = {[balance radioAsShot], [balance radioColorTemp], [balance radioGrayPoint],
                                [balance radioPreset]};
    const struct {
        NSButton* radio;
        int mode;
    } cases[] = {
        {[balance radioPreset], 3},
        {[balance radioColorTemp], 1},
        {[balance radioGrayPoint], 2},
        {[balance radioAsShot], 0},
    };
    for (const auto& c : cases) {
        const std::string chosen = TitleOf([c.radio cell]);
        SCOPED_TRACE(chosen);
        [c.radio performClick:nil];
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return [balance _getCurrentWhiteBalanceMode] == c.mode && [c.radio state] == NSOnState;
        }));
        zmtest::DrainEvents();
        const int dot = DarkPixels(c.radio, [c.radio bounds]);
        for (NSButton* radio : radios) {
            if (radio == c.radio) continue;
            EXPECT_GE(dot - DarkPixels(radio, [radio bounds]), kDotPixels) << TitleOf([radio cell]);
        }
    }
}

} // namespace
