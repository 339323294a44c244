// The parameters viewer: the name, headers and fourteen rows of a set (with
// and without a current colour mode), a copy that later changes of the set
// do not reach, the tone curves read back from the drawn view (identity
// curves with red on top, a curve that starts inside the square joined to
// the left edge), and the modal run ended by OK or the close box.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cstdlib>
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
        NSTableView* table = dialog->m_tableParameters;
        return Str([dialog tableView:table objectValueForTableColumn:[table tableColumnWithIdentifier:column] row:row]);
    }
};

// The labels in table order and the text each row shows of a set.
struct ExpectedRow {
    const char* key;
    XpString (*value)(ZfDevelopmentParameters& params);
};
const ExpectedRow kRows[] = {
    {"Commands/6", [](ZfDevelopmentParameters& p) { return p.GetWhiteBalanceName(); }},
    {"Commands/7", [](ZfDevelopmentParameters& p) { return p.GetTemperatureAdjustText(); }},
    {"Commands/8", [](ZfDevelopmentParameters& p) { return p.GetColorRenderingText(); }},
    {"Commands/11", [](ZfDevelopmentParameters& p) { return p.GetExposureText(); }},
    {"Commands/12", [](ZfDevelopmentParameters& p) { return p.GetApConGainText(); }},
    {"Commands/13", [](ZfDevelopmentParameters& p) { return p.GetOverShootText(); }},
    {"Commands/14", [](ZfDevelopmentParameters& p) { return p.GetUnderShootText(); }},
    {"Commands/15", [](ZfDevelopmentParameters& p) { return p.GetThresholdText(); }},
    {"Commands/16", [](ZfDevelopmentParameters& p) { return p.GetNrGainText(); }},
    {"Commands/17", [](ZfDevelopmentParameters& p) { return p.GetNrRangeText(); }},
    {"Commands/10", [](ZfDevelopmentParameters& p) { return p.GetContrastText(); }},
    {"Commands/18", [](ZfDevelopmentParameters& p) { return p.GetHueText(); }},
    {"Commands/9", [](ZfDevelopmentParameters& p) { return p.GetSaturationText(); }},
    {"Commands/22", [](ZfDevelopmentParameters& p) { return p.GetSpecialEffectName(); }},
};

TEST_F(ParametersViewGui, ShowsTheNameHeadersAndFourteenRowsOfTheSet) {
    struct Case {
        const char* name;
        bool withAdjuster;
    };
    const Case cases[] = {{"no current colour mode", false}, {"one colour mode", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XpAutoreleasePool pool;
        ZfDevelopmentParameters params;
        params.SetName("Evening light");
        if (c.withAdjuster) params.SetAdjuster(2, voxa_tavik::Adjuster());
        ParametersViewController* dialog = [ParametersViewController _create];
        ASSERT_NE(nil, dialog);
        [dialog _initialize:&params];

        EXPECT_EQ("Evening light", Str([dialog->m_textName stringValue]));
        NSTableView* table = dialog->m_tableParameters;
        EXPECT_EQ(ZfGetString("Strings/ParametersView/Column1").c_str(),
                  Str([[[table tableColumnWithIdentifier:@"Name"] headerCell] stringValue]));
        EXPECT_EQ(ZfGetString("Strings/ParametersView/Column2").c_str(),
                  Str([[[table tableColumnWithIdentifier:@"Value"] headerCell] stringValue]));
        ASSERT_EQ(14, [dialog numberOfRowsInTableView:table]);
        ASSERT_EQ(14, [table numberOfRows]);
        bool anyValue = false;
        for (int row = 0; row < 14; ++row) {
            SCOPED_TRACE(row);
            const std::string label = ZfGetString(kRows[row].key).c_str();
            EXPECT_FALSE(label.empty());
            EXPECT_EQ(label, Cell(dialog, @"Name", row));
            const std::string value = Cell(dialog, @"Value", row);
            EXPECT_EQ(kRows[row].value(params).c_str(), value);
            if (!c.withAdjuster) {
                EXPECT_EQ("", value);
            }
            anyValue = anyValue || !value.empty();
        }
        EXPECT_EQ(c.withAdjuster, anyValue);
        // Another column and rows out of range give nothing.
        EXPECT_EQ(nil, [dialog tableView:table objectValueForTableColumn:nil row:0]);
        EXPECT_EQ(nil, [dialog tableView:table
                        objectValueForTableColumn:[table tableColumnWithIdentifier:@"Name"]
                                              row:14]);
        EXPECT_EQ(nil, [dialog tableView:table
                        objectValueForTableColumn:[table tableColumnWithIdentifier:@"Name"]
                                              row:-1]);
        // The OK button is the window's default button.
        EXPECT_EQ([dialog->m_buttonOk cell], [[dialog window] defaultButtonCell]);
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
    [dialog->m_tableParameters reloadData];
    EXPECT_EQ("Studio", Str([dialog->m_textName stringValue]));
    EXPECT_EQ("", Cell(dialog, @"Value", 3));
    ASSERT_NE(params.GetToneCurve(0), dialog->m_viewToneCurve->m_pParams->GetToneCurve(0));
    EXPECT_TRUE(dialog->m_viewToneCurve->m_pParams->GetToneCurve(0)->IsIdentity());
}

// The tone-curve view of a dialog showing `params`, drawn and read back.
// Rows of the answer are counted top-down.
NSBitmapImageRep* DrawCurves(ZfDevelopmentParameters& params) {
    ParametersViewController* dialog = [ParametersViewController _create];
    if (dialog == nil) return nil;
    [dialog _initialize:&params];
    NSView* view = dialog->m_viewToneCurve;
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
        {"OK", [](ParametersViewController* d) { [d->m_buttonOk performClick:nil]; }},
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
