// Where image windows open: each one sized to its image at the bottom of the
// visible screen, and a window opened where another image window stands
// cascaded from it (a title bar's height right and down), opened together
// or one after the other, on the bare X server and under a window manager;
// the cascade's arithmetic on its own.
#import <AppKit/AppKit.h>
#import <GNUstepGUI/GSTheme.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZmDocument.h"
#include "ZmScreenFrame.h"
#include "ZmTestKit.h"
#include "ZmWindowController.h"

// The frame the window controller gave its window as it placed it.
@interface ZmWindowController (PlacementTest)
- (NSRect)_placedFrame;
@end

namespace {

::testing::AssertionResult SamePoint(NSPoint expected, NSPoint actual) {
    if (NSEqualPoints(expected, actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << NSStringFromPoint(expected).UTF8String << ", got "
                                         << NSStringFromPoint(actual).UTF8String;
}

NSPoint TopLeft(NSRect frame) { return NSMakePoint(NSMinX(frame), NSMaxY(frame)); }

TEST(ZmCascade, TheNextPointIsATitleBarRightAndDownAndWrapsAtTheScreensEdges) {
    const NSRect screen = NSMakeRect(0, 24, 1280, 800);
    struct Case {
        const char* what;
        NSRect other;
        NSPoint next;
    } const cases[] = {
        {"inside", NSMakeRect(100, 24, 600, 700), NSMakePoint(123, 701)},
        {"past the right edge", NSMakeRect(1260, 200, 300, 300), NSMakePoint(0, 477)},
        {"below the bottom", NSMakeRect(100, 24, 300, 10), NSMakePoint(123, 824)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(SamePoint(c.next, ZmCascadePoint(c.other, 23, screen)));
    }
    // Standing at a place: the top-left corners less than the offset apart.
    EXPECT_TRUE(ZmStandsAtPlace(NSMakeRect(100, 24, 600, 700), NSMakeRect(110, 100, 300, 610), 23));
    EXPECT_FALSE(ZmStandsAtPlace(NSMakeRect(100, 24, 600, 700), NSMakeRect(123, 24, 600, 677), 23));
    EXPECT_FALSE(ZmStandsAtPlace(NSMakeRect(100, 24, 600, 700), NSMakeRect(100, 24, 600, 677), 23));
}

TEST(ZmCascade, TheCascadedFrameFitsTheImageIntoWhatTheScreenLeaves) {
    const NSRect screen = NSMakeRect(0, 24, 1280, 800);
    const NSSize chrome = NSMakeSize(0, 50);  // title and status bar
    const NSSize minimum = NSMakeSize(320, 200);
    struct Case {
        const char* what;
        NSPoint topLeft;
        int width, height;
        NSRect frame;
    } const cases[] = {
        // Room 1180 x 750 less the chrome: 1180 x 700; 4:3 fills the height.
        {"height-limited", NSMakePoint(100, 774), 4000, 3000, NSMakeRect(100, 24, 933, 750)},
        // 4:1 fills the width: 1180 x 295, the top at the point.
        {"width-limited", NSMakePoint(100, 774), 4000, 1000, NSMakeRect(100, 429, 1180, 345)},
        {"too little room across", NSMakePoint(1000, 774), 400, 300, NSZeroRect},
        {"too little room down", NSMakePoint(100, 200), 400, 300, NSZeroRect},
        {"left of the screen", NSMakePoint(-10, 774), 400, 300, NSZeroRect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(zmtest::SameRect(c.frame, ZmCascadedFrame(c.topLeft, screen, chrome, c.width, c.height, minimum)));
    }
}

// An image window as the application placed it (the frame it gave the
// window as it made it: a window manager may have framed or moved it by
// the time the opening returns, when the machine is loaded).
struct Placed {
    NSWindow* window;
    NSRect frame;
};

// Opens the images: all in one turn of the run loop (as files named at
// start or handed over by a file manager together), or each once the one
// before is shown. Answers their windows in the order opened.
std::vector<Placed> OpenImages(const std::vector<std::string>& paths, bool together) {
    std::vector<Placed> windows;
    NSDocumentController* documents = [NSDocumentController sharedDocumentController];
    for (const std::string& path : paths) {
        id document = [documents openDocumentWithContentsOfFile:zmtest::Ns(path) display:YES];
        if (![document isKindOfClass:[ZmDocument class]] || [[document windowControllers] count] != 1) return {};
        ZmWindowController* controller = [[document windowControllers] objectAtIndex:0];
        windows.push_back(Placed{[controller window], [controller _placedFrame]});
        if (!together) zmtest::DrainEvents();
    }
    zmtest::DrainEvents();
    return windows;
}

class ImageWindowPlacementGui : public zmtest::DocumentGuiTest {
protected:
    // Two and then three images of one size, opened together and one after
    // the other: the first is placed where its sizing puts it, each later
    // one a title bar's height right of and below the one before, all on
    // the visible screen; on the bare server they stay exactly there. (A
    // window manager frames them, and under load it has been seen to move
    // a new window by its decoration, or to place one itself: the back
    // end's guess of the decoration, outside the application; without load
    // they stay where they were placed.) A window moved away still holds
    // the place it was given: the next one steps from it all the same.
    void CheckCascades(bool windowManager) {
        const CGFloat offset = [[GSTheme theme] titlebarHeight];
        ASSERT_GT(offset, 0);
        const NSRect screen = ZmVisibleFrame(nil);
        for (bool together : {true, false}) {
            for (size_t count : {2u, 3u}) {
                SCOPED_TRACE(testing::Message() << count << (together ? " together" : " one after the other"));
                std::vector<std::string> paths;
                for (size_t i = 0; i < count; ++i)
                    paths.push_back(Jpeg("same" + std::to_string(count) + std::to_string(i) + ".jpg", 640, 480));
                const std::vector<Placed> windows = OpenImages(paths, together);
                ASSERT_EQ(count, windows.size());
                const NSRect first = windows[0].frame;
                EXPECT_EQ(NSMinY(screen), NSMinY(first));
                for (size_t i = 0; i < count; ++i) {
                    SCOPED_TRACE(i);
                    const NSRect frame = windows[i].frame;
                    EXPECT_TRUE(SamePoint(NSMakePoint(NSMinX(first) + i * offset, NSMaxY(first) - i * offset),
                                          TopLeft(frame)));
                    EXPECT_TRUE(NSContainsRect(screen, frame)) << NSStringFromRect(frame).UTF8String << " on "
                                                               << NSStringFromRect(screen).UTF8String;
                    EXPECT_TRUE([windows[i].window isVisible]);
                    if (!windowManager) {
                        EXPECT_TRUE(zmtest::SameRect(frame, [windows[i].window frame]));
                    }
                }
                zmtest::CloseAllDocuments();
            }
        }
        // The first window moved away: the next one steps from its place.
        const std::vector<Placed> first = OpenImages({Jpeg("moved.jpg", 640, 480)}, false);
        ASSERT_EQ(1u, first.size());
        const NSRect place = first[0].frame;
        const NSRect away =
            NSMakeRect(NSMinX(place) + 4 * offset, NSMinY(place), NSWidth(place) - 4 * offset, NSHeight(place) - 4 * offset);
        [first[0].window setFrame:away display:YES];
        zmtest::DrainEvents();
        const std::vector<Placed> second = OpenImages({Jpeg("next.jpg", 640, 480)}, false);
        ASSERT_EQ(1u, second.size());
        EXPECT_TRUE(SamePoint(NSMakePoint(NSMinX(place) + offset, NSMaxY(place) - offset), TopLeft(second[0].frame)));
    }
};

TEST_F(ImageWindowPlacementGui, WindowsOpenedAtOnePlaceCascade) { CheckCascades(false); }

// The same under a window manager, which decorates and places the windows
// (a suite of its own: one desktop per process).
class ImageWindowPlacementWmGui : public ImageWindowPlacementGui {
protected:
    zmtest::Desktop TestDesktop() const override { return zmtest::Desktop::kWindowManager; }
};

TEST_F(ImageWindowPlacementWmGui, WindowsOpenedAtOnePlaceCascade) { CheckCascades(true); }

} // namespace
