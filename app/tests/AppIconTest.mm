// The application's own icon where the kit shows an application's image:
// the image the kit hands out for the application, the message dialog's
// icon, the about box, the kit's alert panel and the icon the window
// manager is given for a window's title bar (_NET_WM_ICON), each drawn from
// the bundle's icon and not the kit's generic one.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "AboutBoxWindowController.h"
#include "ApplicationController.h"
#include "MessageDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpTestXServer.h"
#include "ZfNotification.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

namespace {

// The icon's tile colour, which the kit's generic image lacks.
constexpr double kTile[3] = {0x1F / 255.0, 0x5E / 255.0, 0x78 / 255.0};
constexpr double kNear = 0.08;

bool IsTile(double r, double g, double b) {
    return std::fabs(r - kTile[0]) < kNear && std::fabs(g - kTile[1]) < kNear && std::fabs(b - kTile[2]) < kNear;
}

// The share (0..1) of the pixels of `rect` (in the view's coordinates) that
// show the tile colour, as the view draws itself.
double TileShareIn(NSView* view, NSRect rect) {
    if (view == nil || NSIsEmptyRect(rect)) return 0;
    [view display];
    const NSRect bounds = [view bounds];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:bounds];
    [view cacheDisplayInRect:bounds toBitmapImageRep:rep];
    int tile = 0, all = 0;
    // The read-back's rows run from the top of the view down.
    const int top = static_cast<int>(NSHeight(bounds) - NSMaxY(rect));
    for (int y = top; y < top + static_cast<int>(NSHeight(rect)); ++y)
        for (int x = static_cast<int>(NSMinX(rect)); x < static_cast<int>(NSMaxX(rect)); ++x) {
            NSColor* c = [[rep colorAtX:x y:y] colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
            ++all;
            if (c != nil && IsTile([c redComponent], [c greenComponent], [c blueComponent])) ++tile;
        }
    return all > 0 ? double(tile) / all : 0;
}

// The share of an image's pixels in the tile colour, drawn at 48 x 48 into
// a view of a window of its own.
double TileShareOf(NSImage* image) {
    if (image == nil) return 0;
    NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 64, 64)
                                                   styleMask:NSBorderlessWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [window setReleasedWhenClosed:NO];
    NSImageView* view = [[[NSImageView alloc] initWithFrame:NSMakeRect(8, 8, 48, 48)] autorelease];
    [view setImageScaling:NSScaleToFit];
    [view setImage:image];
    [[window contentView] addSubview:view];
    const double share = TileShareIn([window contentView], [view frame]);
    [window close];
    [window release];
    return share;
}

// The first view below `view` (itself included) that shows `image`: an
// image view or a button with that image.
NSView* ViewShowing(NSView* view, NSImage* image) {
    id shows = view;
    if (([view isKindOfClass:[NSImageView class]] || [view isKindOfClass:[NSButton class]]) && [shows image] == image)
        return view;
    NSArray* subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        NSView* found = ViewShowing([subviews objectAtIndex:i], image);
        if (found != nil) return found;
    }
    return nil;
}

// The icon the window manager is given for a window (_NET_WM_ICON): its
// first image's width, height and share of tile-coloured pixels.
struct NetIcon {
    long width = 0, height = 0;
    double tileShare = 0;
};

NetIcon NetIconOf(NSWindow* window) {
    NetIcon icon;
    const unsigned long device = xptest::DeviceOf(window);
    if (device == 0) return icon;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return icon;
    const std::vector<long> values = xptest::PropertyItems32(display, device, "_NET_WM_ICON", XA_CARDINAL);
    const unsigned long count = values.size();
    if (count >= 2) {
        icon.width = values[0];
        icon.height = values[1];
        const unsigned long pixels = static_cast<unsigned long>(icon.width * icon.height);
        if (icon.width > 0 && icon.height > 0 && count >= 2 + pixels) {
            unsigned long tile = 0;
            for (unsigned long i = 0; i < pixels; ++i) {
                const unsigned long argb = static_cast<unsigned long>(values[2 + i]);
                if (((argb >> 24) & 0xFF) > 200 &&
                    IsTile(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0))
                    ++tile;
            }
            icon.tileShare = double(tile) / double(pixels);
        }
    }
    XCloseDisplay(display);
    return icon;
}

class AppIconGui : public ::testing::Test {
protected:
    virtual xptest::Desktop TestDesktop() const { return xptest::Desktop::kBare; }
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class], TestDesktop()));
        ASSERT_TRUE([zmtest::LoadMainLayout() isKindOfClass:[ApplicationController class]]);
    }
};

// The window manager shows a window's icon in its title bar and its window
// list; the kit gives it only to a window manager that reads it.
class AppIconWindowManagerGui : public AppIconGui {
protected:
    xptest::Desktop TestDesktop() const override { return xptest::Desktop::kWindowManager; }
};

// The message dialog run for one prompt; `look` runs while it shows, before
// its OK button is pressed.
int RunMessageDialog(const std::function<void(MessageDialogController*)>& look) {
    MessageDialogController* dialog = [MessageDialogController _create];
    EXPECT_NE(nil, dialog);
    if (dialog == nil) return -1;
    [dialog _initialize:@"Look at the icon." withPromptType:zfPromptKindWarning | zfPromptOK];
    [dialog _setCheckMessage:@"" withSignature:@""];
    xptest::PerformWhen when([&] { return [NSApp modalWindow] == [dialog window] && [[dialog window] isVisible]; },
                             [&] {
                                 look(dialog);
                                 [[dialog buttonOk] performClick:nil];
                             });
    zmtest::ModalGuard guard;
    const int answer = [dialog _doModal];
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(when.Acted());
    return answer;
}

// About a third of the drawing is the tile's colour (its frame around the
// photo card); the kit's generic image has none of it.
constexpr double kLeastTileShare = 0.2;

TEST_F(AppIconGui, TheApplicationsImageIsTheBundlesIcon) {
    XpAutoreleasePool pool;
    NSString* named = [[[NSBundle mainBundle] infoDictionary] objectForKey:@"NSIcon"];
    ASSERT_TRUE([named isKindOfClass:[NSString class]]);
    EXPECT_NE(nil, [[NSBundle mainBundle] pathForResource:named ofType:@"png"]);
    NSImage* icon = [NSApp applicationIconImage];
    ASSERT_NE(nil, icon);
    EXPECT_GT(TileShareOf(icon), kLeastTileShare);
    EXPECT_LT(TileShareOf([NSImage imageNamed:@"GNUstep"]), 0.01);
}

TEST_F(AppIconGui, TheMessageDialogShowsTheApplicationsIcon) {
    XpAutoreleasePool pool;
    double shown = -1;
    EXPECT_EQ(zfPromptOK, RunMessageDialog([&](MessageDialogController* dialog) {
                  shown = TileShareIn([[dialog window] contentView], [[dialog icon] frame]);
              }));
    EXPECT_GT(shown, kLeastTileShare);
}

TEST_F(AppIconGui, TheAboutBoxShowsTheApplicationsIcon) {
    XpAutoreleasePool pool;
    AboutBoxWindowController* about = [AboutBoxWindowController _createWindow];
    ASSERT_NE(nil, about);
    // Drawn once it is on the screen.
    [[about window] orderFront:nil];
    NSView* content = [[about window] contentView];
    NSView* icon = ViewShowing(content, [NSApp applicationIconImage]);
    ASSERT_NE(nil, icon);
    EXPECT_GT(TileShareIn(content, [content convertRect:[icon bounds] fromView:icon]), kLeastTileShare);
    [[about window] close];
}

TEST_F(AppIconGui, TheKitsAlertPanelShowsTheApplicationsIcon) {
    XpAutoreleasePool pool;
    double shown = -1;
    bool found = false;
    xptest::PerformWhen look([&] { return [NSApp modalWindow] != nil && [[NSApp modalWindow] isVisible]; },
                             [&] {
                                 NSWindow* panel = [NSApp modalWindow];
                                 NSView* content = [panel contentView];
                                 NSView* icon = ViewShowing(content, [NSApp applicationIconImage]);
                                 found = icon != nil;
                                 if (icon != nil)
                                     shown = TileShareIn(content, [content convertRect:[icon bounds] fromView:icon]);
                                 xptest::StopModal(NSAlertDefaultReturn);
                             });
    zmtest::ModalGuard guard;
    NSRunAlertPanel(@"Tervalon", @"Look at the icon.", @"OK", nil, nil);
    EXPECT_FALSE(guard.Fired());
    ASSERT_TRUE(look.Acted());
    EXPECT_TRUE(found);
    EXPECT_GT(shown, kLeastTileShare);
}

TEST_F(AppIconWindowManagerGui, TheWindowManagerIsGivenTheApplicationsIconForTheTitleBars) {
    XpAutoreleasePool pool;
    NetIcon net;
    EXPECT_EQ(zfPromptOK, RunMessageDialog([&](MessageDialogController* dialog) { net = NetIconOf([dialog window]); }));
    EXPECT_GT(net.width, 0);
    EXPECT_EQ(net.width, net.height);
    EXPECT_GT(net.tileShare, kLeastTileShare);
}

} // namespace
