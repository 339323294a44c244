// The image window driven through the X server as a user drives it: the
// pixel read-out under a pointer at rest while the picture changes under it,
// and the step of a notch of the mouse wheel.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "WjxBuilder.h"
#include "XpAutoreleasePool.h"
#include "ZfApplication.h"
#include "ZfCommandDevelopment.h"
#include "ZfDocumentController.h"
#include "ZfFrameworkTestKit.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"
#include "ZmView.h"
#include "ZmWindowController.h"

// The read-out text of the window.
@interface ZmWindowController (ImageWindowInputTestAccess)
- (NSTextField*)_testReadOut;
@end

@implementation ZmWindowController (ImageWindowInputTestAccess)
- (NSTextField*)_testReadOut {
    return m_staticPixelInformation;
}
@end

namespace {

// A read-out as the window shows it: R, G, B, Y and the pixel's x and y.
struct ReadOut {
    bool valid = false;
    int r = 0, g = 0, b = 0, y = 0, x = 0, row = 0;
};

ReadOut Parse(NSTextField* field) {
    ReadOut out;
    const char* text = [[field stringValue] UTF8String];
    if (text == nullptr) return out;
    out.valid = std::sscanf(text, "R: %d G: %d B: %d Y: %d x: %d y: %d", &out.r, &out.g, &out.b, &out.y, &out.x,
                            &out.row) == 6;
    return out;
}

std::string Text(NSTextField* field) {
    const char* text = [[field stringValue] UTF8String];
    return text != nullptr ? text : "";
}

// A development command setting image 0's exposure.
XpSharedPtr<ZfCommand> ExposureCommand(const XpSharedPtr<ZfDocument>& document, float exposure) {
    std::unique_ptr<ZfDevelopmentParameters> target(
        document->GetImage(kZfWorkingImage)->GetDevelopmentParameters().Clone());
    target->GetCurrentAdjuster()->m_exposure = exposure;
    return XpSharedPtr<ZfCommand>(new ZfCommandDevelopment(document, zfCommandKindExposure, std::move(target)));
}

// Moves the real pointer (XTEST) to a point of the view.
bool MovePointer(NSView* view, NSPoint point) {
    const std::vector<std::string> at = zmtest::ScreenArgs(view, point);
    return zmtest::RunProgram({"xdotool", "mousemove", "--sync", at[0], at[1]}) == 0;
}

class ImageWindowInputGui : public zmtest::DocumentGuiTest {
protected:
    static XpSharedPtr<ZfDocument> Framework(ZmDocument* document) {
        return [document GetZfDocumentPtr]->m_pDocument;
    }
};

// The pointer rests over a developed raw picture and the read-out names its
// pixel. The picture is developed again darker (as after a grey point is
// picked, or a slider moved from the keyboard) while the pointer stays put:
// once the area under it is redrawn the read-out shows the darker values of
// the same pixel, without the pointer moving.
TEST_F(ImageWindowInputGui, TheReadOutFollowsThePictureChangingUnderAPointerAtRest) {
    // Grey, skin and sky bands, lit by a lamp and marked as shot in
    // daylight: a colour cast, nowhere clipped.
    const std::string path = m_dir.file("still.wjx");
    rawtest::WjxPlan plan = rawtest::WjxPlan::Scene(3200, 5500);
    plan.width = 320;
    plan.height = 240;
    ASSERT_TRUE(rawtest::WriteBytes(path, rawtest::BuildWjx(plan).bytes));
    ZmDocument* document = Open(path);
    ASSERT_NE(nil, document);
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    ZmWindowController* controller = Controller(document);
    ZmView* view = [[controller imageViewMain] view];
    NSTextField* readOut = [controller _testReadOut];
    ASSERT_NE(nil, view);
    ASSERT_NE(nil, readOut);
    [[controller window] makeKeyAndOrderFront:nil];
    ASSERT_TRUE(zmtest::RunUntil([&] { return zmtest::DisplayDeveloped(framework); }));

    // The middle of the grey band (the left third).
    const NSRect visible = [view visibleRect];
    ASSERT_TRUE(MovePointer(view, NSMakePoint(NSMinX([view bounds]) + NSWidth([view bounds]) / 6, NSMidY(visible))));
    ASSERT_TRUE(zmtest::RunUntil([&] { return Parse(readOut).valid; })) << Text(readOut);
    // Settled: the read-out of the fully developed picture.
    zmtest::DrainEvents();
    const ReadOut before = Parse(readOut);
    ASSERT_TRUE(before.valid);
    ASSERT_GT(before.y, 20) << Text(readOut);

    ZfExecuteCommand(ExposureCommand(framework, -0.8f));
    EXPECT_TRUE(zmtest::RunUntil([&] {
        const ReadOut now = Parse(readOut);
        return zmtest::DisplayDeveloped(framework) && now.valid && now.y < before.y - 10;
    })) << "before: Y " << before.y << "; now: " << Text(readOut);
    const ReadOut after = Parse(readOut);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.row, after.row);
    EXPECT_LT(after.r, before.r);
    EXPECT_LT(after.g, before.g);
    EXPECT_LT(after.b, before.b);
    // The pointer away from the window.
    EXPECT_EQ(0, zmtest::RunProgram({"xdotool", "mousemove", "--sync", "0", "0"}));
}

// A notch of the real wheel over a picture at 400 % scrolls three lines of
// text, as in the browser pane (the scroll view's own 10 points were two and
// a half rows of the picture), down and back up.
TEST_F(ImageWindowInputGui, ANotchOfTheWheelScrollsThreeLinesOfText) {
    ZmDocument* document = Open(Jpeg("wheel.jpg", 640, 480));
    ASSERT_NE(nil, document);
    const XpSharedPtr<ZfDocument> framework = Framework(document);
    ZmWindowController* controller = Controller(document);
    ZmView* view = [[controller imageViewMain] view];
    ASSERT_NE(nil, view);
    [[controller window] makeKeyAndOrderFront:nil];
    ASSERT_EQ(0, ZfGetDocumentController()->SetZoom(framework, 4.0));
    // Zoomed about the middle: the pane shows the document's visible
    // rectangle, away from the picture's edges.
    auto shows = [&](const XpRect& shown) {
        const XpRect v = framework->GetViewSettings()->GetVisibleRect();
        return std::abs(v.top * 4 - shown.top) < 4 && std::abs(v.left * 4 - shown.left) < 4;
    };
    ASSERT_TRUE(zmtest::RunUntil([&] {
        XpRect shown;
        [view currentVisibleRect:&shown];
        return [view bounds].size.height == 1920 && shown.top > 0 && shows(shown);
    }));
    zmtest::DrainEvents();

    XpAutoreleasePool pool;
    NSAttributedString* space = [[[NSAttributedString alloc] initWithString:@" "] autorelease];
    const CGFloat line = std::floor([space size].height);
    ASSERT_GT(line, 0);
    const NSRect start = [view visibleRect];
    ASSERT_GT(start.origin.y, 3 * line);
    const NSPoint middle = NSMakePoint(NSMidX(start), NSMidY(start));

    ASSERT_TRUE(zmtest::ClickAt(view, middle, 5));  // down one notch
    ASSERT_TRUE(zmtest::RunUntil([&] { return [view visibleRect].origin.y != start.origin.y; }));
    zmtest::DrainEvents();
    const CGFloat moved = start.origin.y - [view visibleRect].origin.y;
    EXPECT_EQ(3 * line, moved);
    EXPECT_EQ(start.origin.x, [view visibleRect].origin.x);
    // At 400 % that is at least ten rows of the picture.
    EXPECT_GE(moved / 4, 10) << moved;
    // The document learns where the window shows it.
    XpRect shown;
    [view currentVisibleRect:&shown];
    EXPECT_TRUE(zmtest::RunUntil([&] { return shows(shown); }));

    ASSERT_TRUE(zmtest::ClickAt(view, middle, 4));  // and back up
    EXPECT_TRUE(zmtest::RunUntil([&] { return [view visibleRect].origin.y == start.origin.y; }));
}

} // namespace
