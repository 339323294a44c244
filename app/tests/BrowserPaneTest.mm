// The browser pane: the text cache, the drawing of a cell (read back from
// the screen), the keys, clicks, context menus and the wheel as real or
// synthesized events, the report header (sort indicator, hiding and showing,
// widening, last-column fitting) and a column edge dragged in the header.
//
// The pane sits in a window of its own, in its scroll view, with a bridge on
// a recording core (no threads, no files read) that records what the pane
// hands it; the cells come from completed-enumeration notifications.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <objc/runtime.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BrowserController.h"
#include "BrowserHeader.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "BrowserScrollView.h"
#include "PlatformMainThread.h"
#include "TextCaches.h"
#include "XpDateTime.h"
#include "XpPathUtil.h"
#include "XpPixmap.h"
#include "XpTestSupport.h"
#include "XpTestXServer.h"
#include "ZbCellTestKit.h"
#include "ZbCoreSettings.h"
#include "ZbRecordingCore.h"
#include "ZbSettingsTestKit.h"
#include "ZbUIObjectLayout.h"
#include "ZmApplication.h"
#include "ZmTestKit.h"

// A pane that records the context menus it would show and the rectangles
// it is asked to draw.
@interface ZmPaneTestView : BrowserMainView {
@public
    std::vector<NSMenu*>* menus;
    std::vector<NSRect>* drawn;
}
@end

@implementation ZmPaneTestView
- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        menus = new std::vector<NSMenu*>();
        drawn = new std::vector<NSRect>();
    }
    return self;
}
- (void)dealloc {
    delete menus;
    delete drawn;
    [super dealloc];
}
- (void)drawRect:(NSRect)rect {
    drawn->push_back(rect);
    [super drawRect:rect];
}
- (void)popUpContextMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
    (void)event;
    menus->push_back(menu);
}
@end

// The browser window on a recording core.
@interface ZmPaneTestBrowserController : BrowserController
@end

@implementation ZmPaneTestBrowserController
- (ZbCore*)_newBrowserCore {
    return new zbtest::RecordingCore();
}
@end

namespace {

// The bridge, recording the key commands, wheel resizes and opened files.
class PaneBridge : public BrowserMainViewController {
public:
    using BrowserMainViewController::BrowserMainViewController;

    void OnKeyCommand(int key, const ZbModifierFlags& flags) override {
        keys.push_back(std::make_pair(key, flags));
        BrowserMainViewController::OnKeyCommand(key, flags);
    }
    void ResizeByWheel(const ZbModifierFlags& flags, int delta) override {
        wheel.push_back(std::make_pair(flags, delta));
    }
    void OpenFile(const XpString& path) override { opened.push_back(path.c_str()); }

    std::vector<std::pair<int, ZbModifierFlags>> keys;
    std::vector<std::pair<ZbModifierFlags, int>> wheel;
    std::vector<std::string> opened;
};

// An 8-bit image, its top half one colour and its bottom half another.
XpSharedPtr<XpPixmapBase> TwoToneImage(int width, int height, const unsigned char top[3],
                                       const unsigned char bottom[3]) {
    XpPixmapRGBA8* pixmap = new XpPixmapRGBA8();
    XpSharedPtr<XpPixmapBase> image(pixmap);
    if (pixmap->Create(width, height) != 0) return XpSharedPtr<XpPixmapBase>();
    for (int y = 0; y < height; ++y) {
        const unsigned char* colour = y < height / 2 ? top : bottom;
        for (int x = 0; x < width; ++x) {
            unsigned char* p = pixmap->m_pBuffer + y * width * 4 + x * 4;
            p[0] = colour[0];
            p[1] = colour[1];
            p[2] = colour[2];
            p[3] = 255;
        }
    }
    return image;
}

const unsigned char kRed[3] = {220, 30, 30};
const unsigned char kBlue[3] = {30, 30, 220};

// The pixel colour at a point of the view (flipped coordinates), read back
// from the screen.
struct Rgb {
    int r, g, b;
};

Rgb PixelAt(NSView* view, int x, int y) {
    [view display];
    const NSRect area = [view visibleRect];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:area];
    [view cacheDisplayInRect:area toBitmapImageRep:rep];
    // The read-back's rows run from the top of the view down.
    NSColor* colour = [[rep colorAtX:x - static_cast<int>(area.origin.x) y:y - static_cast<int>(area.origin.y)]
        colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    return Rgb{static_cast<int>(std::lround([colour redComponent] * 255)),
               static_cast<int>(std::lround([colour greenComponent] * 255)),
               static_cast<int>(std::lround([colour blueComponent] * 255))};
}

::testing::AssertionResult Near(const Rgb& actual, int r, int g, int b) {
    if (std::abs(actual.r - r) <= 3 && std::abs(actual.g - g) <= 3 && std::abs(actual.b - b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.r << "," << actual.g << "," << actual.b << " not "
                                         << r << "," << g << "," << b;
}

// What the window shows of the pane's visible part, read back without
// drawing it (RGB, rows from the top); empty when it cannot be read.
std::vector<unsigned char> ShownPixels(NSView* view) {
    [view lockFocus];
    NSBitmapImageRep* rep = [[[NSBitmapImageRep alloc] initWithFocusedViewRect:[view visibleRect]] autorelease];
    [view unlockFocus];
    std::vector<unsigned char> pixels;
    if (rep == nil || [rep bitsPerSample] != 8 || [rep isPlanar] || [rep samplesPerPixel] < 3 ||
        [rep bitmapData] == nullptr)
        return pixels;
    const NSInteger width = [rep pixelsWide];
    const NSInteger step = [rep bitsPerPixel] / 8;
    for (NSInteger y = 0; y < [rep pixelsHigh]; ++y) {
        const unsigned char* row = [rep bitmapData] + y * [rep bytesPerRow];
        for (NSInteger x = 0; x < width; ++x) pixels.insert(pixels.end(), row + x * step, row + x * step + 3);
    }
    return pixels;
}

size_t Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t count = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
}

std::vector<std::string> FileNames(const std::vector<XpSharedPtr<ZbUIObject>>& cells) {
    std::vector<std::string> names;
    for (const XpSharedPtr<ZbUIObject>& cell : cells) names.push_back(cell->GetText(zbColumnFileName).c_str());
    return names;
}

// A pane of 600 x 400 in its scroll view in a window, set up as the browser
// window sets it up, with a recording bridge.
class BrowserPaneGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class]));
        ASSERT_NE(nil, zmtest::LoadMainLayout());
        zbtest::ClearBrowserSettings();
        ZbUIObjectLayout::Initialize();
        m_window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 200, 620, 440)
                                               styleMask:NSTitledWindowMask
                                                 backing:NSBackingStoreBuffered
                                                   defer:NO];
        [m_window setReleasedWhenClosed:NO];
        m_view = static_cast<ZmPaneTestView*>(
            zmtest::AddBrowserPane(m_window, NSMakeRect(10, 10, 600, 420), [ZmPaneTestView class]));
        ASSERT_NE(nil, m_view);
        m_scroll = static_cast<BrowserScrollView*>([[m_view enclosingScrollView] retain]);
        m_contentsMenu = [[NSMenu alloc] initWithTitle:@"contents"];
        m_backgroundMenu = [[NSMenu alloc] initWithTitle:@"background"];
        [m_view _setPopupMenuOnContents:m_contentsMenu];
        [m_view _setPopupMenuOnBackground:m_backgroundMenu];
        // The corner view as laid out (set-up keeps it).
        m_layoutCorner = [[m_view cornerView] retain];
        m_laidOutHeader = [[m_view headerView] frame];
        m_text = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 200, 20)];
        m_bridge.reset(new PaneBridge(&m_core, m_view, m_text, nil));
        [m_view setController:m_bridge.get()];
        [m_view headerInitialize];
        m_bridge->ApplyTableColumns();
        m_bridge->SetUIObjectSize(XpSize(100, 100));
        m_bridge->Clear();
    }

    void TearDown() override {
        [m_window orderOut:nil];
        [m_view clearController];
        m_bridge.reset();
        [m_scroll release];
        [m_view release];
        [m_text release];
        [m_window release];
        [m_contentsMenu release];
        [m_backgroundMenu release];
        [m_layoutCorner release];
    }

    // Hands the bridge a completed enumeration of these nodes.
    void Deliver(const std::vector<XpSharedPtr<ZbContents>>& nodes) {
        ZbContentsSet set;
        for (const XpSharedPtr<ZbContents>& node : nodes) set.insert(node);
        XpSharedPtr<ZbContentsNotification> completed(
            new ZbContentsNotification(zbNotifyEnumeration, zbEnumerationCompleted, XpSharedPtr<ZbContents>(),
                                       ZbContentsSetPtr(new ZbContentsSet(set)), 0));
        m_bridge->OnContentsNotification(completed);
    }

    // Files with thumbnails (a click hits a cell's drawn image or text).
    void DeliverNames(const std::vector<std::string>& names) {
        std::vector<XpSharedPtr<ZbContents>> nodes;
        for (const std::string& name : names) {
            nodes.push_back(zbtest::FileNode(name));
            nodes.back()->SetPath(XpString(("/photos/" + name).c_str()));
            nodes.back()->SetThumbnail(TwoToneImage(40, 30, kRed, kBlue));
        }
        Deliver(nodes);
    }

    // The cells in display order.
    std::vector<XpSharedPtr<ZbUIObject>> Cells() { return zmtest::CellsInOrder(m_bridge.get()); }

    void ShowKey() {
        [m_window makeKeyAndOrderFront:nil];
        ASSERT_TRUE(zmtest::RunUntil([&] { return [m_window isKeyWindow]; }));
        [m_window makeFirstResponder:m_view];
    }

    // Runs xdotool with these arguments.
    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_EQ(0, zmtest::RunProgram(args));
    }

    // Moves the mouse to the point of the pane, then presses the button
    // with the modifier keys (xdotool names) held; several presses make one
    // multiple click however loaded the machine is.
    void Click(NSPoint at, const std::vector<std::string>& keys, int button, int count = 1) {
        const std::vector<std::string> point = zmtest::ScreenArgs(m_view, at);
        std::vector<std::string> down, up;
        for (const std::string& k : keys) {
            down.insert(down.end(), {"keydown", k});
            up.insert(up.end(), {"keyup", k});
        }
        if (!down.empty()) Xdotool(down);
        EXPECT_TRUE(xptest::PrivateXServer::SendClicks(std::stoi(point[0]), std::stoi(point[1]), button, count));
        if (!up.empty()) Xdotool(up);
    }

    NSPoint Centre(const XpSharedPtr<ZbUIObject>& cell) {
        const XpRect& r = cell->GetBounds();
        return NSMakePoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }

    NSWindow* m_window = nil;
    BrowserScrollView* m_scroll = nil;
    ZmPaneTestView* m_view = nil;
    NSView* m_layoutCorner = nil;
    NSRect m_laidOutHeader = NSZeroRect;
    NSMenu* m_contentsMenu = nil;
    NSMenu* m_backgroundMenu = nil;
    NSTextField* m_text = nil;
    zbtest::RecordingCore m_core;
    std::unique_ptr<PaneBridge> m_bridge;
};

// ---- text cache ----

class TextCachesGui : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nil, zmtest::StartApplication([ZmApplication class])); }

    static NSColor* ColourOf(NSTextStorage* storage) {
        return [[storage attribute:NSForegroundColorAttributeName atIndex:0 effectiveRange:nullptr]
            colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    }
    static NSSize ContainerSize(NSTextStorage* storage) {
        return [[[[[storage layoutManagers] objectAtIndex:0] textContainers] objectAtIndex:0] containerSize];
    }

    TextCaches m_cache;
};

TEST_F(TextCachesGui, ATextHasOneLayoutPerSelectedStateEachTakenAgainFromTheCache) {
    const XpRect rect(0, 0, 120, 16);
    NSTextStorage* plain = nil;
    NSTextStorage* selected = nil;
    EXPECT_FALSE(m_cache.GetTextStorage(&plain, @"IMG_0001.JPG", 0, rect));
    EXPECT_FALSE(m_cache.GetTextStorage(&selected, @"IMG_0001.JPG", 1, rect));
    ASSERT_NE(nil, plain);
    ASSERT_NE(nil, selected);
    EXPECT_NE(plain, selected);
    EXPECT_EQ(2u, m_cache.GetCount());
    EXPECT_EQ(0.0, [ColourOf(plain) redComponent]);
    EXPECT_EQ(1.0, [ColourOf(selected) redComponent]);
    EXPECT_EQ(NSMakeSize(120, 116).height, ContainerSize(plain).height);

    NSTextStorage* again = nil;
    EXPECT_TRUE(m_cache.GetTextStorage(&again, @"IMG_0001.JPG", 1, rect));
    EXPECT_EQ(selected, again);
    EXPECT_EQ(2u, m_cache.GetCount());

    // What was handed out stays usable after the cache is emptied.
    m_cache.Clear();
    EXPECT_EQ(0u, m_cache.GetCount());
    EXPECT_EQ(std::string("IMG_0001.JPG"), [[again string] UTF8String]);
    EXPECT_FALSE(m_cache.GetTextStorage(&again, @"IMG_0001.JPG", 1, rect));

    EXPECT_FALSE(m_cache.GetTextStorage(nullptr, @"x", 0, rect));
    EXPECT_FALSE(m_cache.GetTextStorage(&again, nil, 0, rect));
    EXPECT_EQ(nil, again);
}

TEST_F(TextCachesGui, AnotherWidthResizesTheCachedLayoutAndCaseMakesAnotherText) {
    NSTextStorage* first = nil;
    NSTextStorage* resized = nil;
    EXPECT_FALSE(m_cache.GetTextStorage(&first, @"a.jpg", 0, XpRect(0, 0, 100, 14)));
    EXPECT_TRUE(m_cache.GetTextStorage(&resized, @"a.jpg", 0, XpRect(10, 20, 70, 34)));
    EXPECT_EQ(first, resized);
    EXPECT_EQ(60.0, ContainerSize(resized).width);
    EXPECT_EQ(114.0, ContainerSize(resized).height);

    NSTextStorage* upper = nil;
    EXPECT_FALSE(m_cache.GetTextStorage(&upper, @"A.jpg", 0, XpRect(0, 0, 60, 14)));
    EXPECT_NE(first, upper);
    EXPECT_EQ(2u, m_cache.GetCount());
}

TEST_F(TextCachesGui, ATextWiderThanItsPlaceIsShortenedInTheMiddleAndComesBackWhenThereIsRoom) {
    NSString* name = @"A_very_long_file_name_from_the_camera_0001.JPG";
    NSTextStorage* storage = nil;
    (void)m_cache.GetTextStorage(&storage, name, 0, XpRect(0, 0, 80, 14));
    NSString* shown = [storage string];
    EXPECT_TRUE([shown hasPrefix:@"A_"]) << [shown UTF8String];
    EXPECT_TRUE([shown hasSuffix:@"G"]) << [shown UTF8String];
    EXPECT_NE(NSNotFound, static_cast<NSInteger>([shown rangeOfString:@"\u2026"].location)) << [shown UTF8String];
    EXPECT_LE([storage size].width, 80.0);
    EXPECT_GT([shown length], 4u);

    (void)m_cache.GetTextStorage(&storage, name, 0, XpRect(0, 0, 1000, 14));
    EXPECT_TRUE([[storage string] isEqualToString:name]);
    // No room at all: the ellipsis alone, never a loop or a crash.
    (void)m_cache.GetTextStorage(&storage, name, 0, XpRect(0, 0, 1, 14));
    EXPECT_TRUE([[storage string] isEqualToString:@"\u2026"]) << [[storage string] UTF8String];
    (void)m_cache.GetTextStorage(&storage, @"", 0, XpRect(0, 0, 0, 0));
    EXPECT_EQ(0u, [[storage string] length]);
}

// A date and time as the report view shows it (the platform's short format)
// is not shortened at the default widths of the two date columns, whatever
// the month.
TEST_F(BrowserPaneGui, ADateShowsWholeAtTheDefaultWidthOfTheDateColumns) {
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    TextCaches cache;
    int dateColumns = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != zbColumnDateTimeOriginal && ids[i] != zbColumnModificationDate) continue;
        ++dateColumns;
        const XpRect rect = ZbUIObjectLayout::GetColumnRect(zbViewModeReport, static_cast<int>(i));
        for (int month = 1; month <= 12; ++month) {
            NSString* date = XpDateTime(2024, month, 28, 20, 48, 0).FormatDateTime().GetNSString();
            ASSERT_GT([date length], 0u);
            NSTextStorage* storage = nil;
            (void)cache.GetTextStorage(&storage, date, 0, rect);
            ASSERT_NE(nil, storage);
            EXPECT_TRUE([[storage string] isEqualToString:date])
                << ids[i] << ": " << [date UTF8String] << " shown as " << [[storage string] UTF8String] << " in "
                << rect.Width();
        }
    }
    EXPECT_EQ(2, dateColumns);
}

// ---- drawing ----

TEST_F(BrowserPaneGui, ASelectedCellShowsItsImageUprightInItsFrameOnTheSelectedColour) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    XpSharedPtr<ZbContents> node = zbtest::FileNode("photo.jpg");
    // 2:1, so the image leaves the image area's top and bottom free.
    node->SetThumbnail(TwoToneImage(80, 40, kRed, kBlue));
    Deliver({node});
    const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells();
    ASSERT_EQ(1u, cells.size());
    cells[0]->SetSelected(true);
    [m_window orderFront:nil];

    const XpRect bounds = cells[0]->GetBounds();
    const XpRect area = cells[0]->GetImageRect();
    ASSERT_FALSE(area.IsEmpty());
    XpRect fit(0, 0, 80, 40);
    fit.FitIn(area);
    const int midX = (area.left + area.right) / 2;
    ASSERT_GT(fit.Height(), 8);
    EXPECT_TRUE(Near(PixelAt(m_view, midX, fit.top + fit.Height() / 4), kRed[0], kRed[1], kRed[2]));
    EXPECT_TRUE(Near(PixelAt(m_view, midX, fit.bottom - 1 - fit.Height() / 4), kBlue[0], kBlue[1], kBlue[2]));
    // The image area: white around the image, a grey frame; the cell
    // around it dark blue.
    EXPECT_TRUE(Near(PixelAt(m_view, midX, area.top + 1), 255, 255, 255));
    EXPECT_TRUE(Near(PixelAt(m_view, midX, area.top), 152, 152, 152));
    EXPECT_TRUE(Near(PixelAt(m_view, area.left, (area.top + area.bottom) / 2), 152, 152, 152));
    EXPECT_TRUE(Near(PixelAt(m_view, bounds.left + 1, bounds.top + 1), 24, 24, 119));
    EXPECT_TRUE(cells[0]->HitTest(XpPointTemplate<long>(midX, area.top), false));
}

TEST_F(BrowserPaneGui, AnImageWithinTwoPixelsOfItsAreaFillsItInsideTheFrame) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    XpSharedPtr<ZbContents> probe = zbtest::FileNode("probe.jpg");
    Deliver({probe});
    const XpRect area = Cells().at(0)->GetImageRect();
    ASSERT_GT(area.Width(), 10);
    // Two pixels narrower than the area: fitted it would leave a white
    // stripe on each side.
    XpSharedPtr<ZbContents> node = zbtest::FileNode("near.jpg");
    node->SetThumbnail(TwoToneImage(area.Width() - 2, area.Height(), kRed, kRed));
    Deliver({node});
    [m_window orderFront:nil];
    const int midY = (area.top + area.bottom) / 2;
    EXPECT_TRUE(Near(PixelAt(m_view, area.left + 1, midY), kRed[0], kRed[1], kRed[2]));
    EXPECT_TRUE(Near(PixelAt(m_view, area.right - 2, midY), kRed[0], kRed[1], kRed[2]));
    EXPECT_TRUE(Near(PixelAt(m_view, area.left, midY), 152, 152, 152));
}

// A pass asked for a part of the pane (the strip a scroll brings into view,
// the cell of an arriving thumbnail) paints there what a pass over the
// whole pane paints, in every view mode: with cells, images and texts cut
// by the part's edges, selected cells and shortened names.
TEST_F(BrowserPaneGui, APartOfThePaneRedrawnShowsWhatTheWholePaneShowsThere) {
    std::vector<XpSharedPtr<ZbContents>> nodes;
    for (int i = 0; i < 40; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, i % 3 == 0 ? "A_very_long_file_name_from_the_camera_%04d.JPG" : "IMG_%04d.JPG",
                      i);
        nodes.push_back(zbtest::FileNode(name));
        nodes.back()->SetPath(XpString((std::string("/photos/") + name).c_str()));
        nodes.back()->SetThumbnail(i % 2 == 0 ? TwoToneImage(80, 60, kRed, kBlue) : TwoToneImage(45, 60, kBlue, kRed));
    }
    Deliver(nodes);
    const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells();
    ASSERT_EQ(40u, cells.size());
    cells[1]->SetSelected(true);
    cells[6]->SetSelected(true);
    [m_window orderFront:nil];

    const struct {
        int mode;
        const char* name;
    } modes[] = {{zbViewModeThumbnail, "thumbnail"}, {zbViewModeDetail, "detail"}, {zbViewModeReport, "report"}};
    for (const auto& m : modes) {
        m_bridge->SetViewMode(m.mode);
        // Scrolled to cut the cells at the top.
        [m_view scrollPoint:NSMakePoint(0, 37)];
        [m_view display];
        const std::vector<unsigned char> whole = ShownPixels(m_view);
        ASSERT_FALSE(whole.empty()) << m.name;

        const NSRect visible = [m_view visibleRect];
        [m_view lockFocus];
        [[NSColor magentaColor] set];
        NSRectFill(visible);
        [m_view unlockFocus];
        ASSERT_NE(whole, ShownPixels(m_view)) << m.name << ": the read-back does not show the window";
        // Parts of odd sizes, so that their edges cut everything somewhere.
        for (CGFloat y = NSMinY(visible); y < NSMaxY(visible); y += 23) {
            for (CGFloat x = NSMinX(visible); x < NSMaxX(visible); x += 97)
                [m_view displayRect:NSIntersectionRect(visible, NSMakeRect(x, y, 97, 23))];
        }
        const std::vector<unsigned char> parts = ShownPixels(m_view);
        EXPECT_TRUE(whole == parts) << m.name << ": " << Differing(whole, parts) << " of " << whole.size()
                                    << " bytes differ";
    }
}

// An image arriving for a cell in view shows in that cell; the pass that
// shows it paints that cell's part of the pane, not the whole pane.
TEST_F(BrowserPaneGui, AnImageArrivingForACellInViewRedrawsThatCell) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    std::vector<XpSharedPtr<ZbContents>> nodes;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) {
        nodes.push_back(zbtest::FileNode(name));
        nodes.back()->SetThumbnail(TwoToneImage(80, 60, kBlue, kBlue));
    }
    const XpSharedPtr<ZbContents> late = nodes[4];
    late->SetThumbnail(XpSharedPtr<XpPixmapBase>());
    Deliver(nodes);
    [m_window orderFront:nil];
    [m_window display];
    ASSERT_FALSE(ShownPixels(m_view).empty());
    XpSharedPtr<ZbUIObject> cell;
    for (const XpSharedPtr<ZbUIObject>& c : Cells())
        if (c->GetContents() == late) cell = c;
    ASSERT_NE(nullptr, cell.get());
    const XpRect area = cell->GetImageRect();
    const NSRect visible = [m_view visibleRect];
    const int x = (area.left + area.right) / 2 - static_cast<int>(NSMinX(visible));
    const int y = (area.top + area.bottom) / 2 - static_cast<int>(NSMinY(visible));
    const int width = static_cast<int>(NSWidth(visible));
    ASSERT_TRUE(NSContainsRect(visible, ZmNSRectFromRect(area)));
    std::vector<unsigned char> shown = ShownPixels(m_view);
    ASSERT_EQ(255, shown.at(3 * (y * width + x)));  // white: no image yet

    // The redraws the layout handed to the main thread are done before.
    NSMutableArray* handshake = [NSMutableArray array];
    platform_layer::PerformOnMainThread(handshake, @selector(addObject:), @"done", false);
    ASSERT_TRUE(zmtest::RunUntil([&] { return [handshake count] > 0; }));
    [m_window displayIfNeeded];
    m_view->drawn->clear();
    late->SetThumbnail(TwoToneImage(80, 60, kRed, kRed));
    m_bridge->OnContentsNotification(XpSharedPtr<ZbContentsNotification>(
        new ZbContentsNotification(zbNotifyDataArrived, 1, late, ZbContentsSetPtr(), zbCommandReadThumbnail)));
    // The window shows what its views ask for as the run loop goes on.
    ASSERT_TRUE(zmtest::RunUntil([&] {
        [m_window displayIfNeeded];
        return !m_view->drawn->empty();
    }));
    shown = ShownPixels(m_view);
    EXPECT_TRUE(Near(Rgb{shown.at(3 * (y * width + x)), shown.at(3 * (y * width + x) + 1),
                         shown.at(3 * (y * width + x) + 2)},
                     kRed[0], kRed[1], kRed[2]));
    ASSERT_FALSE(m_view->drawn->empty());
    for (const NSRect& r : *m_view->drawn) {
        SCOPED_TRACE([NSStringFromRect(r) UTF8String]);
        EXPECT_TRUE(NSIntersectsRect(r, ZmNSRectFromRect(cell->GetBounds())));
        for (const XpSharedPtr<ZbUIObject>& other : Cells()) {
            if (other.get() == cell.get()) continue;
            EXPECT_FALSE(NSContainsRect(r, ZmNSRectFromRect(other->GetBounds())))
                << [other->GetText(zbColumnFileName).GetNSString() UTF8String];
        }
    }
}

TEST_F(BrowserPaneGui, AShortNameIsCentredAndOnlyItsTextAnswersAClick) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    Deliver({zbtest::FileNode("a.jpg")});
    const XpSharedPtr<ZbUIObject> cell = Cells().at(0);
    [m_window orderFront:nil];
    [m_view display];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeThumbnail);
    ASSERT_FALSE(ids.empty());
    XpRect value = ZbUIObjectLayout::GetColumnRect(zbViewModeThumbnail, 0);
    ASSERT_FALSE(value.IsEmpty());
    value.Offset(cell->GetBounds().left, cell->GetBounds().top);
    const long y = (value.top + value.bottom) / 2;
    const long middle = (value.left + value.right) / 2;
    EXPECT_TRUE(cell->HitTest(XpPointTemplate<long>(middle, y), false));
    EXPECT_FALSE(cell->HitTest(XpPointTemplate<long>(value.left + 1, y), false));
    EXPECT_FALSE(cell->HitTest(XpPointTemplate<long>(value.right - 2, y), false));
    // The text is dark on white at the middle, nothing dark at the edges.
    bool dark = false;
    for (int x = static_cast<int>(middle) - 6; x <= middle + 6 && !dark; ++x) {
        for (int dy = -4; dy <= 4 && !dark; ++dy) dark = PixelAt(m_view, x, static_cast<int>(y) + dy).r < 128;
    }
    EXPECT_TRUE(dark);
}

// ---- input ----

TEST_F(BrowserPaneGui, KeysBecomeKeyCommandsAndOtherKeysGoNoFurther) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    DeliverNames({"a.jpg", "b.jpg", "c.jpg"});
    ShowKey();
    struct Case {
        const char* keys;  // xdotool key names
        int command;       // -1: none
        ZbModifierFlags flags;
    } const cases[] = {
        {"Return", zbKeyOpen, 0},      {"KP_Enter", zbKeyOpen, 0}, {"Left", zbKeyLeft, 0},
        {"Right", zbKeyRight, 0},      {"Up", zbKeyUp, 0},         {"Down", zbKeyDown, 0},
        {"Prior", zbKeyPageUp, 0},     {"Next", zbKeyPageDown, 0}, {"Home", zbKeyHome, 0},
        {"End", zbKeyEnd, 0},          {"Delete", zbKeyDelete, 0}, {"shift+Down", zbKeyDown, zbModifierShift},
        {"a", -1, 0},                  {"Escape", -1, 0},          {"BackSpace", -1, 0},
        {"Tab", -1, 0},                {"ctrl+Up", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        m_bridge->keys.clear();
        // Right after it, a key that always arrives: the case's key has been
        // handled when it has.
        Xdotool({"key", c.keys, "End"});
        std::vector<std::pair<int, ZbModifierFlags>> expected;
        if (c.command >= 0) expected.push_back(std::make_pair(c.command, c.flags));
        expected.push_back(std::make_pair(static_cast<int>(zbKeyEnd), ZbModifierFlags(0)));
        ASSERT_TRUE(zmtest::RunUntil([&] {
            return m_bridge->keys.size() >= expected.size() && m_bridge->keys.back().first == zbKeyEnd;
        }));
        EXPECT_EQ(expected, m_bridge->keys);
    }
}

TEST_F(BrowserPaneGui, ClicksSelectAddToggleAndADoubleClickOpens) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    DeliverNames({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ShowKey();
    const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells();
    ASSERT_EQ(4u, cells.size());
    [m_view display];
    auto selected = [&] { return FileNames(m_bridge->GetSelectedUIObjects()); };
    using Names = std::vector<std::string>;
    Click(Centre(cells[1]), {}, 1);
    EXPECT_TRUE(zmtest::RunUntil([&] { return selected() == Names{"b.jpg"}; })) << selected().size();
    // In the thumbnail view shift adds the cell; Control toggles it.
    Click(Centre(cells[3]), {"shift"}, 1);
    EXPECT_TRUE(zmtest::RunUntil([&] { return selected() == Names{"b.jpg", "d.jpg"}; })) << selected().size();
    Click(Centre(cells[1]), {"ctrl"}, 1);
    EXPECT_TRUE(zmtest::RunUntil([&] { return selected() == Names{"d.jpg"}; })) << selected().size();

    Click(Centre(cells[0]), {}, 1, 2);
    EXPECT_TRUE(zmtest::RunUntil([&] { return !m_bridge->opened.empty(); }));
    ASSERT_EQ(1u, m_bridge->opened.size());
    EXPECT_EQ("/photos/a.jpg", m_bridge->opened[0]);
    EXPECT_EQ(Names{"a.jpg"}, selected());
}

TEST_F(BrowserPaneGui, RightClickShowsTheMenuOfWhatIsUnderThePointAndControlClickToggles) {
    m_bridge->SetViewMode(zbViewModeThumbnail);
    DeliverNames({"a.jpg", "b.jpg"});
    ShowKey();
    const std::vector<XpSharedPtr<ZbUIObject>> cells = Cells();
    ASSERT_EQ(2u, cells.size());
    [m_view display];
    const NSPoint empty = NSMakePoint(Centre(cells[1]).x, cells[1]->GetBounds().bottom + 60);
    ASSERT_FALSE(m_bridge->HasUIObjectAt(XpPointTemplate<long>(static_cast<long>(empty.x), static_cast<long>(empty.y))));
    // A first plain click on empty space: the window has had a click before
    // the modifier keys are pressed.
    Click(empty, {}, 1);
    struct Case {
        NSPoint at;
        std::vector<std::string> keys;
        int button;
        NSMenu* menu;
    } const cases[] = {
        {Centre(cells[1]), {}, 3, m_contentsMenu},
        {empty, {}, 3, m_backgroundMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        m_view->menus->clear();
        Click(c.at, c.keys, c.button);
        ASSERT_TRUE(zmtest::RunUntil([&] { return !m_view->menus->empty(); }));
        EXPECT_EQ(1u, m_view->menus->size());
        EXPECT_EQ(c.menu, m_view->menus->at(0));
    }
    // A right click selects the cell under it.
    m_view->menus->clear();
    Click(Centre(cells[0]), {}, 3);
    ASSERT_TRUE(zmtest::RunUntil([&] { return !m_view->menus->empty(); }));
    EXPECT_EQ(std::vector<std::string>{"a.jpg"}, FileNames(m_bridge->GetSelectedUIObjects()));
    // Control with a click toggles a cell and opens no menu (each click on
    // another cell: two quick clicks on one are a double click).
    m_view->menus->clear();
    Click(Centre(cells[1]), {"ctrl"}, 1);
    EXPECT_TRUE(zmtest::RunUntil([&] {
        return FileNames(m_bridge->GetSelectedUIObjects()) == std::vector<std::string>{"a.jpg", "b.jpg"};
    }));
    Click(Centre(cells[0]), {"ctrl"}, 1);
    EXPECT_TRUE(zmtest::RunUntil(
        [&] { return FileNames(m_bridge->GetSelectedUIObjects()) == std::vector<std::string>{"b.jpg"}; }));
    EXPECT_TRUE(m_view->menus->empty());
    EXPECT_TRUE(m_bridge->opened.empty());
}

TEST_F(BrowserPaneGui, TheWheelWithCommandResizesTheCellsAndWithoutItScrolls) {
    m_bridge->SetViewMode(zbViewModeDetail);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("img" + std::to_string(100 + i) + ".jpg");
    DeliverNames(names);
    [m_window orderFront:nil];
    ASSERT_GT([m_view frame].size.height, [[m_scroll contentView] bounds].size.height);
    auto wheel = [&](NSUInteger modifiers, CGFloat delta) {
        NSEvent* event = [NSEvent mouseEventWithType:NSScrollWheel
                                            location:NSMakePoint(200, 200)
                                       modifierFlags:modifiers
                                           timestamp:0
                                        windowNumber:[m_window windowNumber]
                                             context:nil
                                         eventNumber:0
                                          clickCount:0
                                            pressure:0
                                        buttonNumber:0
                                              deltaX:0
                                              deltaY:delta
                                              deltaZ:0];
        [m_view scrollWheel:event];
    };
    wheel(NSCommandKeyMask, 1.7);
    wheel(NSCommandKeyMask | NSShiftKeyMask, -1.7);
    const std::vector<std::pair<ZbModifierFlags, int>> resized = {
        {zbModifierCommand, 1}, {zbModifierCommand | zbModifierShift, -1}};
    EXPECT_EQ(resized, m_bridge->wheel);
    EXPECT_EQ(0, static_cast<int>([m_view visibleRect].origin.y));

    // Without command the pane scrolls, and the bridge hears of it.
    m_bridge->wheel.clear();
    wheel(0, -5);
    wheel(NSShiftKeyMask, -5);
    EXPECT_TRUE(m_bridge->wheel.empty());
    const int y = static_cast<int>([m_view visibleRect].origin.y);
    EXPECT_GT(y, 0);
    EXPECT_EQ(y, m_bridge->GetScrollY());
}

// A notch of the real wheel scrolls by three lines of the cells' text, so a
// row of thumbnails passes in a few notches (the scroll view's own line is
// 10 points: twenty notches and more a row).
TEST_F(BrowserPaneGui, ANotchOfTheWheelScrollsThreeLinesOfText) {
    std::vector<std::string> names;
    for (int i = 0; i < 80; ++i) names.push_back("img" + std::to_string(100 + i) + ".jpg");
    DeliverNames(names);
    ShowKey();
    ASSERT_GT([m_view frame].size.height, [[m_scroll contentView] bounds].size.height);
    const int line = m_bridge->GetTextLineHeight();
    ASSERT_GT(line, 0);
    const int row = Cells().front()->GetBounds().Height();
    ASSERT_GT(row, 0);
    auto top = [&] { return static_cast<int>([m_view visibleRect].origin.y); };

    Click(NSMakePoint(300, 200), {}, 5);  // down one notch
    ASSERT_TRUE(zmtest::RunUntil([&] { return top() > 0; }));
    EXPECT_EQ(3 * line, top());
    EXPECT_LE(row, 6 * top()) << "a row of " << row << " takes more than six notches of " << top();
    EXPECT_EQ(top(), m_bridge->GetScrollY());
    Click(NSMakePoint(300, 200), {}, 4);  // and back up
    EXPECT_TRUE(zmtest::RunUntil([&] { return top() == 0; }));
}

// ---- header ----

TEST_F(BrowserPaneGui, HidingAndShowingTheHeaderPutsBackItsFrameAndCornerView) {
    BrowserHeader* header = [m_view browserHeader];
    ASSERT_NE(nil, header);
    EXPECT_EQ(static_cast<NSTableHeaderView*>(header), [m_view headerView]);
    EXPECT_EQ(m_bridge.get(), [m_view controller]);
    const NSRect laidOut = m_laidOutHeader;
    EXPECT_GT(laidOut.size.height, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        m_bridge->SetViewMode(zbViewModeDetail);
        EXPECT_TRUE([header isHidden]);
        EXPECT_EQ(0, [header frame].size.height);
        EXPECT_EQ(nil, [m_view cornerView]);
        EXPECT_TRUE([m_scroll hasHorizontalScroller]);
        m_bridge->SetViewMode(zbViewModeReport);
        EXPECT_FALSE([header isHidden]);
        EXPECT_EQ(laidOut.size.height, [header frame].size.height);
        EXPECT_EQ(laidOut.origin.y, [header frame].origin.y);
        EXPECT_EQ(m_layoutCorner, [m_view cornerView]);
    }
    m_bridge->SetViewMode(zbViewModeThumbnail);
    EXPECT_FALSE([m_scroll hasHorizontalScroller]);
}

TEST_F(BrowserPaneGui, ReportColumnsWiderThanThePaneWidenItAndKeepTheirStoredWidths) {
    const std::vector<XpRect> rects = ZbUIObjectLayout::GetColumnRects(zbViewModeReport);
    NSArray* columns = [m_view tableColumns];
    ASSERT_EQ(rects.size(), static_cast<size_t>([columns count]));
    ASSERT_GE(rects.size(), 2u);
    // The columns as stored (value rectangle + the margins of 10).
    int stored = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_EQ(rects[i].Width() + 20, static_cast<int>([[columns objectAtIndex:i] width])) << i;
        stored += rects[i].Width() + 20;
    }
    [[columns objectAtIndex:0] setWidth:900];
    m_bridge->ApplyTableColumns();
    m_bridge->SetViewMode(zbViewModeReport);
    int sum = 0;
    for (NSUInteger i = 0; i < [columns count]; ++i) sum += static_cast<int>([m_view rectOfColumn:i].size.width);
    EXPECT_GE(static_cast<int>([m_view frame].size.width), sum);
    EXPECT_GE(m_bridge->GetViewRect().Width(), sum);
    EXPECT_GT(sum, stored);
}

TEST_F(BrowserPaneGui, TheSortIndicatorShowsOnTheSortKeysColumnOnly) {
    m_bridge->SetViewMode(zbViewModeReport);
    [m_window orderFront:nil];
    BrowserHeader* header = [m_view browserHeader];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    ASSERT_GE(ids.size(), 3u);
    auto highlighted = [&] {
        [header display];
        std::vector<int> lit;
        NSArray* columns = [m_view tableColumns];
        for (NSUInteger i = 0; i < [columns count]; ++i)
            if ([[[columns objectAtIndex:i] headerCell] isHighlighted]) lit.push_back(static_cast<int>(i));
        return lit;
    };
    m_bridge->Sort(ids[2], false);
    EXPECT_EQ(ids[2], [header sortKey]);
    EXPECT_EQ(2, [header sortedColumn]);
    EXPECT_EQ(std::vector<int>{2}, highlighted());
    EXPECT_TRUE([header sortOrder]);
    m_bridge->Sort(ids[2], true);
    EXPECT_FALSE([header sortOrder]);

    // Without the date-taken column, a sort by it shows no indicator.
    NSInteger dateTaken = [m_view columnWithIdentifier:@"36867"];
    if (dateTaken >= 0) {
        [m_view removeTableColumn:[[m_view tableColumns] objectAtIndex:dateTaken]];
        m_bridge->ApplyTableColumns();
    }
    m_bridge->Sort(zbColumnDateTimeOriginal, false);
    EXPECT_EQ(static_cast<int>(zbColumnDateTimeOriginal), [header sortKey]);
    EXPECT_EQ(-1, [header sortedColumn]);
    EXPECT_TRUE(highlighted().empty());
}

// The sort indicator's image is looked up once, not at every drawing of
// the header: a name the toolkit lacks is searched for on disk at each
// lookup, and each scroll step of the report view draws the header.
namespace {

int g_indicatorLookups = 0;
IMP g_imageNamed = nullptr;

id CountingImageNamed(id self, SEL command, NSString* name) {
    if ([name isEqualToString:@"NSAscendingSortIndicator"] || [name isEqualToString:@"NSDescendingSortIndicator"])
        ++g_indicatorLookups;
    return reinterpret_cast<id (*)(id, SEL, NSString*)>(g_imageNamed)(self, command, name);
}

} // namespace

TEST_F(BrowserPaneGui, TheSortIndicatorImageIsLookedUpOncePerDirectionNotAtEveryDrawing) {
    m_bridge->SetViewMode(zbViewModeReport);
    [m_window orderFront:nil];
    BrowserHeader* header = [m_view browserHeader];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    ASSERT_GE(ids.size(), 2u);
    Method imageNamed = class_getClassMethod([NSImage class], @selector(imageNamed:));
    ASSERT_NE(nullptr, imageNamed);
    g_imageNamed = method_getImplementation(imageNamed);
    g_indicatorLookups = 0;
    struct Restore {
        Method method;
        IMP original;
        ~Restore() { method_setImplementation(method, original); }
    } const restore = {imageNamed, g_imageNamed};
    method_setImplementation(imageNamed, reinterpret_cast<IMP>(reinterpret_cast<void (*)()>(&CountingImageNamed)));

    m_bridge->Sort(ids[1], false);
    for (int i = 0; i < 5; ++i) [header display];
    m_bridge->Sort(ids[1], true);
    ASSERT_FALSE([header sortOrder]);
    for (int i = 0; i < 5; ++i) [header display];
    EXPECT_EQ(1, [header sortedColumn]);
    // At most one lookup for each direction (none when an earlier test of
    // this process drew both already).
    EXPECT_LE(g_indicatorLookups, 2);
}

// A report title too long for its column is shown from its start with an
// ellipsis at its end, inside the column's text area (less the sort
// indicator's room when sorted); one that fits is shown whole.
TEST_F(BrowserPaneGui, AHeaderTitleTooLongForItsColumnEndsInAnEllipsis) {
    m_bridge->SetViewMode(zbViewModeReport);
    [m_window orderFront:nil];
    BrowserHeader* header = [m_view browserHeader];
    const NSInteger index = [m_view columnWithIdentifier:@"37380"];
    ASSERT_GE(index, 0);
    NSTableColumn* column = [[m_view tableColumns] objectAtIndex:index];
    NSCell* cell = [column headerCell];
    NSString* title = [cell stringValue];
    NSDictionary* font = [NSDictionary dictionaryWithObject:[cell font] forKey:NSFontAttributeName];
    NSString* ellipsis = [NSString stringWithFormat:@"%C", static_cast<unichar>(0x2026)];
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "not sorted");
        m_bridge->Sort(sorted ? zbColumnExposureBias : zbColumnFileName, false);
        [column setWidth:64];
        NSString* shown = [header shownTitleOfColumn:index];
        ASSERT_NE(nil, shown);
        ASSERT_TRUE([shown hasSuffix:ellipsis]) << [shown UTF8String];
        NSString* start = [shown substringToIndex:[shown length] - 1];
        EXPECT_GT([start length], 0u);
        EXPECT_TRUE([title hasPrefix:start]) << [shown UTF8String];
        const CGFloat room = NSWidth([cell titleRectForBounds:[header headerRectOfColumn:index]]) - (sorted ? 16 : 0);
        EXPECT_LE([shown sizeWithAttributes:font].width, room);
        // One more character would not fit.
        NSString* longer = [[title substringToIndex:[start length] + 1] stringByAppendingString:ellipsis];
        EXPECT_GT([longer sizeWithAttributes:font].width, room);

        [column setWidth:400];
        EXPECT_TRUE([[header shownTitleOfColumn:index] isEqualToString:title]);
        [header display];
    }
    EXPECT_EQ(nil, [header shownTitleOfColumn:[[m_view tableColumns] count]]);
}

TEST_F(BrowserPaneGui, TheLastColumnTakes140WhenTheColumnsFillThePane) {
    NSArray* columns = [m_view tableColumns];
    const NSUInteger count = [columns count];
    ASSERT_GE(count, 2u);
    NSTableColumn* last = [columns objectAtIndex:count - 1];
    auto othersWidth = [&] {
        int sum = 0;
        for (NSUInteger i = 0; i + 1 < count; ++i) sum += static_cast<int>([m_view rectOfColumn:i].size.width);
        return sum;
    };
    struct Case {
        int lastWidth;
        int frameOverOthers;  // the pane's width minus the other columns'
        bool takes140;
    } const cases[] = {
        {60, 50, true},     // the columns fill the pane: 140
        {140, 100, true},
        {60, 400, false},   // room to spare: the table's own fitting
        {200, 100, false},  // wider than 140: the table's own fitting
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastWidth);
        [last setWidth:c.lastWidth];
        NSRect frame = [m_view frame];
        frame.size.width = othersWidth() + c.frameOverOthers;
        [m_view setFrame:frame];
        [m_view sizeLastColumnToFit];
        if (c.takes140) {
            EXPECT_EQ(140, static_cast<int>([last width]));
        } else {
            EXPECT_NE(140, static_cast<int>([last width]));
        }
    }
}

// A column edge dragged in the browser window's header: the toolkit's
// header sets the column's width at each step of the drag (it never asks
// its resizedColumn); the report layout and the pane follow each step.
TEST_F(BrowserPaneGui, EachStepOfAColumnResizeLaysTheBrowserWindowsCellsOutAgain) {
    xptest::TempDir dir;
    ZbCoreSettings::GetInstance()->SetHistory({XpPathToHFS(XpString(dir.path().c_str()))});
    ZmPaneTestBrowserController* browser =
        static_cast<ZmPaneTestBrowserController*>([ZmPaneTestBrowserController _createWindow]);
    ASSERT_NE(nil, browser);
    [browser viewModeReport:nil];
    BrowserMainView* pane = [browser mainView];
    ASSERT_FALSE([[pane browserHeader] isHidden]);
    NSTableColumn* first = [[pane tableColumns] objectAtIndex:0];
    const int before = static_cast<int>([first width]);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        const int width = before + 20 * step;
        [first setWidth:width];
        const std::vector<XpRect> rects = ZbUIObjectLayout::GetColumnRects(zbViewModeReport);
        ASSERT_GE(rects.size(), 2u);
        EXPECT_EQ(width - 10, rects[0].right);
        // The second column's values start 10 right of where its header
        // starts, as the first column's values do.
        const NSRect secondHeader = [[pane browserHeader] headerRectOfColumn:1];
        EXPECT_EQ(static_cast<int>(NSMinX(secondHeader)) + 10, rects[1].left);
        const NSRect last = [pane rectOfColumn:[pane numberOfColumns] - 1];
        EXPECT_GE(static_cast<int>([pane frame].size.width), static_cast<int>(NSMaxX(last)));
        EXPECT_EQ(static_cast<int>([pane frame].size.width), [pane controller]->GetViewRect().Width());
    }
    // The header's own answer is kept, and the layout is read again.
    [[[pane tableColumns] objectAtIndex:1] setWidth:150];
    EXPECT_EQ(-1, [[pane browserHeader] resizedColumn]);
    EXPECT_EQ(150 - 20, ZbUIObjectLayout::GetColumnRects(zbViewModeReport).at(1).Width());
    [browser release];
}


// ---- scrolling sideways ----

// What the window shows of the header, and what a drawing of the whole
// header gives there: the same.
::testing::AssertionResult HeaderShowsItsTitles(NSView* header) {
    [[header window] displayIfNeeded];
    const std::vector<unsigned char> shown = ShownPixels(header);
    [header display];
    const std::vector<unsigned char> drawn = ShownPixels(header);
    if (shown.empty()) return ::testing::AssertionFailure() << "the header cannot be read back";
    if (shown == drawn) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Differing(shown, drawn) << " of " << shown.size()
                                         << " bytes of the header are stale";
}

// A report wider than the pane, scrolled sideways by a click in the
// horizontal scroller's trough, on its arrows and by the wheel with Shift:
// the header shows the titles of the columns below it at once.
TEST_F(BrowserPaneGui, TheHeaderFollowsEverySidewaysScrollOfTheReport) {
    m_bridge->SetViewMode(zbViewModeReport);
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("img" + std::to_string(100 + i) + ".jpg");
    DeliverNames(names);
    ShowKey();
    [m_window display];
    BrowserHeader* header = [m_view browserHeader];
    NSScroller* scroller = [m_scroll horizontalScroller];
    ASSERT_NE(nil, scroller);
    ASSERT_FALSE([header isHidden]);
    NSClipView* clip = [m_scroll contentView];
    ASSERT_GT(NSWidth([m_view frame]), NSWidth([clip bounds]) + 300);
    auto paneX = [&] { return NSMinX([clip bounds]); };
    auto headerX = [&] { return NSMinX([header visibleRect]); };
    // Points of the scroller: right of its knob, in the middle of its arrows.
    auto trough = [&] {
        const NSRect knob = [scroller rectForPart:NSScrollerKnob];
        const NSRect slot = [scroller rectForPart:NSScrollerKnobSlot];
        return NSMakePoint((NSMaxX(knob) + NSMaxX(slot)) / 2, NSMidY(knob));
    };
    auto middle = [&](NSScrollerPart part) {
        const NSRect r = [scroller rectForPart:part];
        return NSMakePoint(NSMidX(r), NSMidY(r));
    };
    struct Case {
        const char* name;
        int direction;  // 1 right, -1 left
        std::function<void()> scroll;
    } const cases[] = {
        {"trough", 1, [&] { EXPECT_TRUE(zmtest::ClickAt(scroller, trough())); }},
        {"right arrow", 1, [&] { EXPECT_TRUE(zmtest::ClickAt(scroller, middle(NSScrollerIncrementLine))); }},
        {"shift and the wheel down", 1, [&] { Click(NSMakePoint(paneX() + 200, 200), {"shift"}, 5); }},
        {"shift and the wheel up", -1, [&] { Click(NSMakePoint(paneX() + 200, 200), {"shift"}, 4); }},
        {"left arrow", -1, [&] { EXPECT_TRUE(zmtest::ClickAt(scroller, middle(NSScrollerDecrementLine))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CGFloat before = paneX();
        c.scroll();
        ASSERT_TRUE(zmtest::RunUntil([&] { return (paneX() - before) * c.direction > 0; }));
        EXPECT_EQ(paneX(), headerX());
        EXPECT_TRUE(HeaderShowsItsTitles(header));
    }
}

// A column edge dragged in the header of a report scrolled down and to the
// right: the column takes the new width and the list stays where it was.
TEST_F(BrowserPaneGui, AColumnResizedByADragKeepsTheListsScrollPlace) {
    m_bridge->SetViewMode(zbViewModeReport);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) names.push_back("img" + std::to_string(100 + i) + ".jpg");
    DeliverNames(names);
    ShowKey();
    [m_window display];
    BrowserHeader* header = [m_view browserHeader];
    NSClipView* clip = [m_scroll contentView];
    [m_view scrollPoint:NSMakePoint(150, 700)];
    ASSERT_EQ(NSMakePoint(150, 700).y, [clip bounds].origin.y);
    ASSERT_EQ(NSMakePoint(150, 700).x, [clip bounds].origin.x);
    [m_window display];
    // The right edge of the second column, inside the part of the header
    // in view.
    const NSInteger index = [m_view columnAtPoint:NSMakePoint(NSMinX([clip bounds]) + 150, 710)];
    ASSERT_GE(index, 0);
    NSTableColumn* column = [[m_view tableColumns] objectAtIndex:index];
    const CGFloat width = [column width];
    const NSRect place = [header headerRectOfColumn:index];
    const std::vector<std::string> edge = zmtest::ScreenArgs(header, NSMakePoint(NSMaxX(place) - 1, NSMidY(place)));
    const int x = std::stoi(edge[0]);
    Xdotool({"mousemove", edge[0], edge[1], "mousedown", "1", "mousemove", std::to_string(x + 20), edge[1],
             "mousemove", std::to_string(x + 40), edge[1], "mouseup", "1"});
    ASSERT_TRUE(zmtest::RunUntil([&] { return [column width] >= width + 30; }));
    [m_window displayIfNeeded];
    EXPECT_EQ(700, static_cast<int>([clip bounds].origin.y));
    EXPECT_EQ(150, static_cast<int>([clip bounds].origin.x));
    EXPECT_EQ(700, m_bridge->GetScrollY());
}

} // namespace
