// The parameters viewer: the name, headers and fourteen rows of a set (each
// row's value from the set's own setting, on two sets that differ in every
// one, and empty without a current colour mode), a copy that later changes
// of the set do not reach, the tone curves read back from the drawn view (identity
// curves with red on top, a curve that starts inside the square joined to
// the left edge), and the modal run ended by OK or the close box.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "Adjuster.h"
#include "ParametersViewController.h"
#include "XpAutoreleasePool.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
#include "ZfDevelopmentParameters.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

std::string Str(NSString* text) { return text != nil ? std::string([text UTF8String]) : std::string(); }

class ParametersViewGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ZfCreateApplication();
        ASSERT_NE(nullptr, ZfGetApplication());
    }

    static std::string Cell(ParametersViewController* dialog, NSString* column, int row) {
        NSTableView* table = [dialog tableParameters];
        return Str([dialog tableView:table objectValueForTableColumn:[table tableColumnWithIdentifier:column] row:row]);
    }
};

// Two sets that differ in every shown setting, and within each set every
// setting shows a text of its own, so a row that shows another setting's
// value, another set's or a fixed text fails. The labels in table order with
// the text each set must show.
struct ShownSetting {
    const char* key;
    float voxa_tavik::Adjuster::*member;  // null: white balance, special effect
    float first, second;
    const char* firstText;
    const char* secondText;
};
const ShownSetting kShown[] = {
    {"Commands/6", nullptr, 0, 0, nullptr, nullptr},
    {"Commands/7", &voxa_tavik::Adjuster::m_temperatureAdjust, 0.014f, -0.034f, "+7", "-17"},
    {"Commands/8", &voxa_tavik::Adjuster::m_colorRendering, 0.08f, -0.18f, "+8", "-18"},
    {"Commands/11", &voxa_tavik::Adjuster::m_exposure, 0.55f, -0.2f, "+1.10EV", "-0.40EV"},
    {"Commands/12", &voxa_tavik::Adjuster::m_apConGain, 0.12f, -0.22f, "+12", "-22"},
    {"Commands/13", &voxa_tavik::Adjuster::m_overShoot, 0.13f, -0.23f, "+13", "-23"},
    {"Commands/14", &voxa_tavik::Adjuster::m_underShoot, 0.14f, -0.24f, "+14", "-24"},
    {"Commands/15", &voxa_tavik::Adjuster::m_threshold, 0.15f, -0.25f, "+15", "-25"},
    {"Commands/16", &voxa_tavik::Adjuster::m_nrGain, 0.16f, -0.26f, "+16", "-26"},
    {"Commands/17", &voxa_tavik::Adjuster::m_nrRange, 0.17f, -0.27f, "+17", "-27"},
    {"Commands/10", &voxa_tavik::Adjuster::m_contrast, 0.10f, -0.20f, "+10", "-20"},
    {"Commands/18", &voxa_tavik::Adjuster::m_hue, 0.11f, -0.21f, "+11", "-21"},
    {"Commands/9", &voxa_tavik::Adjuster::m_saturation, 0.09f, -0.19f, "+9", "-19"},
    {"Commands/22", nullptr, 0, 0, nullptr, nullptr},
};

// The white balance and the special effect of each set, and their texts.
struct NamedChoices {
    int whiteBalanceMode;
    float colorTemperature;
    int effectMode;
    std::string whiteBalanceText;
    std::string effectText;
};

NamedChoices Choices(bool second) {
    if (!second) {
        // The colour temperature mode names its kelvin: -0.2 is 5400 K.
        return {2, -0.2f, 1, std::string(ZfGetString("WBPreset/2").c_str()) + " 5400K",
                ZfGetString("SpecialEffect/1").c_str()};
    }
    return {5, 0.3f, 3, ZfGetString("WBPreset/5").c_str(), ZfGetString("SpecialEffect/3").c_str()};
}

// A set named `name` with one colour mode holding the first or the second
// values.
void FillSet(ZfDevelopmentParameters& params, const char* name, bool second) {
    params.SetName(name);
    voxa_tavik::Adjuster adjuster;
    for (const ShownSetting& row : kShown)
        if (row.member != nullptr) adjuster.*row.member = second ? row.second : row.first;
    const NamedChoices choices = Choices(second);
    adjuster.m_whiteBalanceMode = choices.whiteBalanceMode;
    adjuster.m_colorTemperature = choices.colorTemperature;
    adjuster.m_effectMode = choices.effectMode;
    params.SetAdjuster(2, adjuster);
}

std::string ExpectedText(const ShownSetting& row, bool second) {
    if (row.member != nullptr) return second ? row.secondText : row.firstText;
    const NamedChoices choices = Choices(second);
    return std::string(row.key) == "Commands/6" ? choices.whiteBalanceText : choices.effectText;
}

TEST_F(ParametersViewGui, ShowsTheNameHeadersAndEachRowWithTheSetsOwnValue) {
    struct Case {
        const char* name;
        bool withAdjuster;
        bool second;
    };
    const Case cases[] = {
        {"no current colour mode", false, false}, {"Evening light", true, false}, {"Studio", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        ZfDevelopmentParameters params;
        if (c.withAdjuster) {
            FillSet(params, c.name, c.second);
        } else {
            params.SetName(c.name);
        }
        ParametersViewController* dialog = [ParametersViewController _create];
        ASSERT_NE(nil, dialog);
        [dialog _initialize:&params];

        EXPECT_EQ(c.name, Str([[dialog textName] stringValue]));
        NSTableView* table = [dialog tableParameters];
        EXPECT_EQ(ZfGetString("Strings/ParametersView/Column1").c_str(),
                  Str([[[table tableColumnWithIdentifier:@"Name"] headerCell] stringValue]));
        EXPECT_EQ(ZfGetString("Strings/ParametersView/Column2").c_str(),
                  Str([[[table tableColumnWithIdentifier:@"Value"] headerCell] stringValue]));
        ASSERT_EQ(14, [dialog numberOfRowsInTableView:table]);
        ASSERT_EQ(14, [table numberOfRows]);
        std::set<std::string> texts;
        for (int row = 0; row < 14; ++row) {
            SCOPED_TRACE(kShown[row].key);
            const std::string label = ZfGetString(kShown[row].key).c_str();
            EXPECT_FALSE(label.empty());
            EXPECT_EQ(label, Cell(dialog, @"Name", row));
            const std::string value = Cell(dialog, @"Value", row);
            EXPECT_EQ(c.withAdjuster ? ExpectedText(kShown[row], c.second) : std::string(), value);
            texts.insert(value);
        }
        // Every row of a set with values shows a text of its own.
        EXPECT_EQ(c.withAdjuster ? 14u : 1u, texts.size());
        // Another column and rows out of range give nothing.
        EXPECT_EQ(nil, [dialog tableView:table objectValueForTableColumn:nil row:0]);
        EXPECT_EQ(nil, [dialog tableView:table
                        objectValueForTableColumn:[table tableColumnWithIdentifier:@"Name"]
                                              row:14]);
        EXPECT_EQ(nil, [dialog tableView:table
                        objectValueForTableColumn:[table tableColumnWithIdentifier:@"Name"]
                                              row:-1]);
        // The OK button is the window's default button.
        EXPECT_EQ([[dialog buttonOk] cell], [[dialog window] defaultButtonCell]);
    }
}

TEST_F(ParametersViewGui, EveryLabelAndValueShowsWholeBesideTheToneCurves) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "second set" : "first set");
        XpAutoreleasePool pool;
        ZfDevelopmentParameters params;
        FillSet(params, "Evening light", second);
        ParametersViewController* dialog = [ParametersViewController _create];
        ASSERT_NE(nil, dialog);
        [dialog _initialize:&params];

        // Each text fits the cell its column gives it, headers included.
        NSTableView* table = [dialog tableParameters];
        for (NSInteger column = 0; column < 2; ++column) {
            NSTableColumn* tableColumn = [[table tableColumns] objectAtIndex:static_cast<NSUInteger>(column)];
            SCOPED_TRACE(Str([tableColumn identifier]));
            const CGFloat cellWidth = NSWidth([table frameOfCellAtColumn:column row:0]);
            EXPECT_LE([[tableColumn headerCell] cellSize].width, NSWidth([table rectOfColumn:column]));
            NSCell* cell = [[[tableColumn dataCell] copy] autorelease];
            CGFloat widest = 0;
            for (int row = 0; row < 14; ++row) {
                NSString* text = [dialog tableView:table objectValueForTableColumn:tableColumn row:row];
                [cell setStringValue:text];
                EXPECT_LE([cell cellSize].width, cellWidth) << Str(text);
                widest = std::max(widest, [cell cellSize].width);
            }
            // The labels take no more than their widest needs: the room
            // left goes to the values.
            if (column == 0) {
                EXPECT_LE(cellWidth, std::ceil(widest) + 1);
            }
        }
        // Both columns lie within what the table shows (it has no sideways
        // scroller), and the tone curves and OK stand clear of it, inside
        // the window.
        NSScrollView* scroll = [table enclosingScrollView];
        ASSERT_NE(nil, scroll);
        EXPECT_LE(NSMaxX([table rectOfColumn:1]), NSWidth([[scroll contentView] bounds]));
        const NSRect content = [[[dialog window] contentView] bounds];
        for (NSView* view : {static_cast<NSView*>([dialog viewToneCurve]), static_cast<NSView*>([dialog buttonOk])}) {
            EXPECT_TRUE(NSContainsRect(content, [view frame])) << [NSStringFromRect([view frame]) UTF8String];
            EXPECT_FALSE(NSIntersectsRect([scroll frame], [view frame])) << [NSStringFromRect([view frame]) UTF8String];
        }
    }
}

TEST_F(ParametersViewGui, LaterChangesOfTheSetDoNotReachTheDialog) {
    XpAutoreleasePool pool;
    ZfDevelopmentParameters params;
    params.SetName("Studio");
    ParametersViewController* dialog = [ParametersViewController _create];
    ASSERT_NE(nil, dialog);
    [dialog _initialize:&params];
    params.SetName("Renamed");
    params.SetAdjuster(2, voxa_tavik::Adjuster());
    params.GetToneCurve(0)->SetControlPoint(0, XpToneCurve::Point(0.5, 0.5));
    [[dialog tableParameters] reloadData];
    EXPECT_EQ("Studio", Str([[dialog textName] stringValue]));
    EXPECT_EQ("", Cell(dialog, @"Value", 3));
    ASSERT_NE(params.GetToneCurve(0), [[dialog viewToneCurve] pParams]->GetToneCurve(0));
    EXPECT_TRUE([[dialog viewToneCurve] pParams]->GetToneCurve(0)->IsIdentity());
}

// The tone-curve view of a dialog showing `params`, drawn and read back.
// Rows of the answer are counted top-down.
NSBitmapImageRep* DrawCurves(ZfDevelopmentParameters& params) {
    ParametersViewController* dialog = [ParametersViewController _create];
    if (dialog == nil) return nil;
    [dialog _initialize:&params];
    NSView* view = [dialog viewToneCurve];
    [[dialog window] orderFront:nil];
    [view display];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:[view bounds]];
    if (rep != nil) [view cacheDisplayInRect:[view bounds] toBitmapImageRep:rep];
    [[dialog window] orderOut:nil];
    return rep;
}

struct Rgb {
    int red, green, blue;
};

Rgb PixelAt(NSBitmapImageRep* rep, int x, int row) {
    NSUInteger pixel[4] = {0, 0, 0, 0};
    [rep getPixel:pixel atX:x y:row];
    return Rgb{static_cast<int>(pixel[0]), static_cast<int>(pixel[1]), static_cast<int>(pixel[2])};
}

// Whether the opaque red stroke covers a pixel within one pixel of (x, row).
bool RedNear(NSBitmapImageRep* rep, int x, int row) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = x + dx;
            const int py = row + dy;
            if (px < 0 || py < 0 || px >= [rep pixelsWide] || py >= [rep pixelsHigh]) continue;
            const Rgb p = PixelAt(rep, px, py);
            // A stroke on a pixel edge covers two rows by half each.
            if (p.red >= 150 && p.red - p.green >= 90 && std::abs(p.green - p.blue) <= 30) return true;
        }
    return false;
}

// Whether a pixel within one pixel of (x, row) is a darker grey than the
// white background (the translucent black, green and blue strokes over each
// other), without red.
bool TranslucentNear(NSBitmapImageRep* rep, int x, int row) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Rgb p = PixelAt(rep, x + dx, row + dy);
            if (p.red < 235 && p.red <= p.green + 20) return true;
        }
    return false;
}

TEST_F(ParametersViewGui, IdentityCurvesDrawOneDiagonalWithRedOnTop) {
    XpAutoreleasePool pool;
    ZfDevelopmentParameters params;
    NSBitmapImageRep* rep = DrawCurves(params);
    ASSERT_NE(nil, rep);
    const int size = static_cast<int>([rep pixelsWide]);
    ASSERT_EQ(200, size);
    ASSERT_EQ(200, [rep pixelsHigh]);
    for (int x = 10; x < size - 10; x += 15) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(RedNear(rep, x, size - 1 - x));
        // The other diagonal is background (away from where they cross).
        if (std::abs(2 * x - size) > 20) {
            EXPECT_FALSE(RedNear(rep, x, x));
        }
    }
    // The background is the histogram image: white.
    const Rgb corner = PixelAt(rep, 150, 40);
    EXPECT_GE(corner.red, 150);
    EXPECT_EQ(corner.red, corner.green);
    EXPECT_EQ(corner.red, corner.blue);
}

TEST_F(ParametersViewGui, ACurveStartingInsideTheSquareIsJoinedToTheEdges) {
    XpAutoreleasePool pool;
    ZfDevelopmentParameters params;
    // Red from (0.2, 0.3) to (0.8, 0.9); the other curves stay diagonal.
    XpToneCurve* red = params.GetToneCurve(0);
    red->SetControlPoint(0, XpToneCurve::Point(0.2, 0.3));
    red->SetControlPoint(1, XpToneCurve::Point(0.8, 0.9));
    ASSERT_EQ(4u, red->GetBezierPoints().size());
    ASSERT_DOUBLE_EQ(0.2, red->GetBezierPoints()[0].x);
    NSBitmapImageRep* rep = DrawCurves(params);
    ASSERT_NE(nil, rep);
    const int size = 200;
    ASSERT_EQ(size, [rep pixelsWide]);
    const int lowRow = size - 1 - static_cast<int>(0.3 * size);
    const int highRow = size - 1 - static_cast<int>(0.9 * size);
    // Horizontal from the left edge to the first point, from the last point
    // to the right edge.
    for (int x = 1; x < 38; x += 6) EXPECT_TRUE(RedNear(rep, x, lowRow)) << x;
    for (int x = 162; x < size - 1; x += 6) EXPECT_TRUE(RedNear(rep, x, highRow)) << x;
    // Below the first point the diagonal of the translucent curves shows.
    EXPECT_FALSE(RedNear(rep, 20, size - 1 - 20));
    EXPECT_TRUE(TranslucentNear(rep, 20, size - 1 - 20));
}

TEST_F(ParametersViewGui, ClosingTheWindowEndsTheModalRun) {
    struct Case {
        const char* name;
        void (*close)(ParametersViewController* dialog);
    };
    const Case cases[] = {
        {"OK", [](ParametersViewController* d) { [[d buttonOk] performClick:nil]; }},
        {"close box", [](ParametersViewController* d) { [[d window] performClose:nil]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        ZfDevelopmentParameters params;
        ParametersViewController* dialog = [ParametersViewController _create];
        ASSERT_NE(nil, dialog);
        [dialog _initialize:&params];
        zmtest::ModalGuard guard;
        zmtest::PerformLater([&] { c.close(dialog); });
        const NSInteger code = [NSApp runModalForWindow:[dialog window]];
        EXPECT_FALSE(guard.Fired());
        EXPECT_NE(zmtest::kModalGuardCode, code);
        EXPECT_FALSE([[dialog window] isVisible]);
    }
}

} // namespace
