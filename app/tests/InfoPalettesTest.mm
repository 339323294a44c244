// The navigator, histogram and information palettes with real image
// windows: the views as the palettes' layout places them, the navigator's
// frame following the front document's visible area and moving it when
// dragged, the histogram's channel controls and picture, and the
// information table following the front document.
#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ApplicationController.h"
#include "FileUtilForMac.h"
#include "HistogramView.h"
#include "ImageInformationView.h"
#include "NavigatorGeometry.h"
#include "NavigatorView.h"
#include "PaletteBasePanel.h"
#include "PaletteManager.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfHistogramImage.h"
#include "ZfPixmapCache.h"
#include "ZfViewHistogram.h"
#include "ZfViewNavigator.h"
#include "ZfViewSettings.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"

namespace {

// The palette views of the application's palette manager, made at launch.
class InfoPalettesGui : public zmtest::DocumentGuiTest {
protected:
    void SetUp() override {
        zmtest::DocumentGuiTest::SetUp();
        if (HasFatalFailure()) return;
        // Launched when the controller has no palettes: a suite in between
        // may have loaded the main layout again (the tests work with the
        // controller that load made), or ended with its palettes closed.
        if ([ApplicationDelegate() paletteManager] == nil)
            [ApplicationDelegate() applicationWillFinishLaunching:nil];
        m_palettes = [ApplicationDelegate() paletteManager];
        ASSERT_NE(nil, m_palettes);
    }

    NavigatorView* Navigator() {
        id view = [m_palettes navigator];
        return view;
    }
    HistogramView* Histogram() {
        id view = [m_palettes histogram];
        return view;
    }
    ImageInformationView* Information() {
        id view = [m_palettes imageInformation];
        return view;
    }

    static XpSharedPtr<ZfDocument> FrameworkDocument(ZmDocument* document) {
        return [document GetZfDocumentPtr]->m_pDocument;
    }
    static XpRect DocumentVisibleRect(const XpSharedPtr<ZfDocument>& d) {
        ZfDocumentReadGuard read(d);
        return d->GetViewSettings()->GetVisibleRect();
    }

    // Makes the document's window the main window (as a click on it would).
    static bool MakeMain(ZmDocument* document) {
        NSWindow* window = WindowOf(document);
        [window makeKeyAndOrderFront:nil];
        [window makeMainWindow];
        return zmtest::RunUntil([&] { return [window isMainWindow] == YES; });
    }

    // A raw file large enough that the image window shows only part of it
    // at twice its size.
    std::string LargeWjx(const std::string& name) { return Wjx(name, 1600, 1200); }

    PaletteManager* m_palettes = nil;
};

using zmtest::MouseEvent;

NSPoint Centre(NSRect r) { return NSMakePoint(NSMidX(r), NSMidY(r)); }

// ---- Placement ----

using InfoPalettesPlacementGui = InfoPalettesGui;

TEST_F(InfoPalettesPlacementGui, TheThreeViewsSitInTheirPalettesAndAreSetUp) {
    ASSERT_TRUE([Navigator() isKindOfClass:[NavigatorView class]]);
    ASSERT_TRUE([Histogram() isKindOfClass:[HistogramView class]]);
    ASSERT_TRUE([Information() isKindOfClass:[ImageInformationView class]]);
    EXPECT_EQ([m_palettes navigatorPanel], [Navigator() window]);
    EXPECT_EQ([m_palettes histogramPanel], [Histogram() window]);
    EXPECT_EQ([m_palettes imageInformationPanel], [Information() window]);
    EXPECT_NE(nullptr, [Navigator() viewNavigator]);
    EXPECT_NE(nullptr, [Histogram() viewHistogram]);
    EXPECT_NE(nullptr, [Information() viewInformation]);
    // The table scrolls in its palette and is its own data source.
    EXPECT_NE(nil, [Information() enclosingScrollView]);
    EXPECT_EQ(static_cast<id>(Information()), [Information() dataSource]);
    // The histogram's picture has the view's size.
    ZfPixmapCache* picture = [Histogram() viewHistogram]->GetHistogramPixmap();
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(static_cast<int>(NSWidth([Histogram() bounds])), picture->GetWidth());
    EXPECT_EQ(static_cast<int>(NSHeight([Histogram() bounds])), picture->GetHeight());
}

// ---- Navigator ----

using NavigatorViewGui = InfoPalettesGui;

TEST_F(NavigatorViewGui, WithoutADocumentThereIsNoFrameAndTheMouseDoesNothing) {
    NavigatorView* view = Navigator();
    EXPECT_TRUE(NSIsEmptyRect([view calcFrameRect]));
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, Centre([view bounds]))];
    EXPECT_FALSE([view viewNavigator]->IsDragging());
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, Centre([view bounds]))];

    // A document that closes takes its frame along.
    ZmDocument* document = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(zmtest::RunUntil([&] { return !NSIsEmptyRect([view calcFrameRect]); }));
    zmtest::CloseAllDocuments();
    ASSERT_TRUE(zmtest::RunUntil([&] { return NSIsEmptyRect([view calcFrameRect]); }));
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, Centre([view bounds]))];
    EXPECT_FALSE([view viewNavigator]->IsDragging());
}

TEST_F(NavigatorViewGui, TheFrameFollowsTheZoomAndDraggingItScrollsTheImage) {
    ZmDocument* document = Open(LargeWjx("large.wjx"));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    const XpSharedPtr<ZfDocument> d = FrameworkDocument(document);
    NavigatorView* view = Navigator();
    ZfViewNavigator* model = [view viewNavigator];
    ASSERT_TRUE(zmtest::RunUntil([&] { return model->GetDocument().get() == d.get(); }));
    const XpRect image = model->GetImageRect();
    ASSERT_FALSE(image.IsEmpty());

    // Zoomed in, the frame shrinks to the part the window shows.
    const NSRect whole = [view calcFrameRect];
    ASSERT_EQ(0, ZfGetDocumentController()->SetZoom(d, 2.0));
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const NSRect frame = [view calcFrameRect];
        return !NSIsEmptyRect(frame) && NSWidth(frame) < NSWidth(whole) / 2 &&
               model->GetVisibleRect() == DocumentVisibleRect(d);
    }));
    const XpRect before = DocumentVisibleRect(d);
    ASSERT_LT(before.Width(), image.Width() / 2);
    NSRect frame = [view calcFrameRect];
    EXPECT_TRUE(NSContainsRect([view bounds], frame));
    // One point of the picture is this many image pixels: the whole-number
    // mapping is exact to one of them.
    const ZmNavigatorPicture picture = ZmNavigatorPictureFor(image, static_cast<int>(NSWidth([view bounds])),
                                                             static_cast<int>(NSHeight([view bounds])));
    ASSERT_GT(picture.width, 0);
    const int step = image.Width() / picture.width + 1;

    // A mouse-down beside the frame starts nothing: the drag after it does
    // not move the visible area (20 points would be well over 100 pixels).
    const NSPoint beside = NSMakePoint(NSMaxX(frame) + 10, NSMidY(frame));
    ASSERT_TRUE(NSPointInRect(beside, [view bounds]));
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, beside)];
    EXPECT_FALSE(model->IsDragging());
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(beside.x + 20, beside.y))];
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(beside.x + 20, beside.y))];
    zmtest::DrainEvents();
    EXPECT_EQ(before.left, DocumentVisibleRect(d).left);

    // Grabbed in the middle and moved 12 points right: the visible area
    // moves as many pixels of the picture, the frame keeps its size.
    frame = [view calcFrameRect];
    const NSPoint down = Centre(frame);
    [view mouseDown:MouseEvent(NSLeftMouseDown, view, down)];
    EXPECT_TRUE(model->IsDragging());
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(down.x + 12, down.y))];
    ASSERT_TRUE(zmtest::RunUntil([&] { return DocumentVisibleRect(d).left > before.left; }));
    // The size of the frame grabbed, in image pixels (the window may still
    // have been settling its scroll bars when `before` was read).
    const int grabbedWidth = static_cast<int>(NSWidth(frame)) * image.Width() / picture.width;
    const int grabbedHeight = static_cast<int>(NSHeight(frame)) * image.Height() / picture.height;
    XpRect moved = DocumentVisibleRect(d);
    EXPECT_NEAR(before.left + 12 * image.Width() / picture.width, moved.left, step);
    EXPECT_NEAR(grabbedWidth, moved.Width(), step);
    EXPECT_NEAR(NSWidth(frame), NSWidth([view calcFrameRect]), 1.0);
    EXPECT_NEAR(NSHeight(frame), NSHeight([view calcFrameRect]), 1.0);

    // Far past the bottom-right corner: it stops at the image's edges, its
    // size kept.
    [view mouseDragged:MouseEvent(NSLeftMouseDragged, view, NSMakePoint(down.x + 1000, down.y - 1000))];
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const XpRect r = DocumentVisibleRect(d);
        return r.right == image.right && r.bottom == image.bottom;
    }));
    moved = DocumentVisibleRect(d);
    EXPECT_NEAR(grabbedWidth, moved.Width(), step);
    EXPECT_NEAR(grabbedHeight, moved.Height(), step);
    [view mouseUp:MouseEvent(NSLeftMouseUp, view, NSMakePoint(down.x + 1000, down.y - 1000))];
    EXPECT_FALSE(model->IsDragging());

    // The frame follows the document again: at the bottom-right of the
    // picture.
    ASSERT_TRUE(zmtest::RunUntil([&] { return model->GetVisibleRect() == DocumentVisibleRect(d); }));
    frame = [view calcFrameRect];
    const NSRect all = [view bounds];
    EXPECT_GT(NSMinX(frame), NSMidX(all));
    EXPECT_LT(NSMaxY(frame), NSMidY(all));
}

TEST_F(NavigatorViewGui, ItDrawsThePictureWithARedFrame) {
    ZmDocument* document = Open(LargeWjx("large.wjx"));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    const XpSharedPtr<ZfDocument> d = FrameworkDocument(document);
    NavigatorView* view = Navigator();
    ASSERT_TRUE(zmtest::RunUntil([&] { return [view viewNavigator]->GetNavigatorPixmap().get() != nullptr; }));
    ASSERT_EQ(0, ZfGetDocumentController()->SetZoom(d, 2.0));
    ASSERT_TRUE(zmtest::RunUntil([&] {
        const NSRect frame = [view calcFrameRect];
        return !NSIsEmptyRect(frame) && NSWidth(frame) < NSWidth([view bounds]) / 2;
    }));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [[view window] isVisible] == YES; }));

    [view display];
    NSBitmapImageRep* rep = [view bitmapImageRepForCachingDisplayInRect:[view bounds]];
    ASSERT_NE(nil, rep);
    [view cacheDisplayInRect:[view bounds] toBitmapImageRep:rep];
    const NSRect frame = [view calcFrameRect];
    // The rep counts rows from the top.
    const NSInteger height = [rep pixelsHigh];
    auto colour = [&](CGFloat x, CGFloat y) {
        return [[rep colorAtX:static_cast<NSInteger>(x) y:height - 1 - static_cast<NSInteger>(y)]
            colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    };
    // The frame's left edge is red; the picture inside it is not.
    NSColor* edge = colour(NSMinX(frame), NSMidY(frame));
    EXPECT_GT([edge redComponent], 0.9);
    EXPECT_LT([edge greenComponent], 0.1);
    EXPECT_LT([edge blueComponent], 0.1);
    NSColor* inside = colour(NSMidX(frame), NSMidY(frame));
    EXPECT_FALSE([inside redComponent] > 0.9 && [inside greenComponent] < 0.1 && [inside blueComponent] < 0.1);
}

// ---- Histogram ----

using HistogramViewGui = InfoPalettesGui;

// Counts the picture's pixels that are neither white nor grey: curve pixels
// of a colour channel.
int ColouredPixels(ZfViewHistogram* model) {
    std::unique_lock<std::mutex> lock = model->GetHistogramImage().LockSurface();
    ZfPixmapCache* pixmap = model->GetHistogramPixmap();
    if (pixmap == nullptr || pixmap->GetPixelStore() == nullptr) return -1;
    const long rowBytes = pixmap->GetPixelStore()->GetPlane(0)->GetRowBytes();
    int count = 0;
    for (int y = 0; y < pixmap->GetHeight(); ++y) {
        const unsigned char* row = pixmap->GetBuffer() + y * rowBytes;
        for (int x = 0; x < pixmap->GetWidth(); ++x) {
            const unsigned char* p = row + 4 * x;
            const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
            count += spread > 40;
        }
    }
    return count;
}

// Whether every pixel of the picture is white.
bool Blank(ZfViewHistogram* model) {
    std::unique_lock<std::mutex> lock = model->GetHistogramImage().LockSurface();
    ZfPixmapCache* pixmap = model->GetHistogramPixmap();
    if (pixmap == nullptr || pixmap->GetPixelStore() == nullptr) return false;
    const long rowBytes = pixmap->GetPixelStore()->GetPlane(0)->GetRowBytes();
    for (int y = 0; y < pixmap->GetHeight(); ++y) {
        const unsigned char* row = pixmap->GetBuffer() + y * rowBytes;
        for (int x = 0; x < 4 * pixmap->GetWidth(); ++x)
            if (row[x] != 255) return false;
    }
    return true;
}

std::vector<int> FrontToBack(ZfViewHistogram* model) {
    std::vector<int> channels;
    for (const ZfHistogramImage::HistogramOrder& order : model->GetHistogramImage().GetOrders())
        channels.push_back(order.channelId);
    return channels;
}

NSPopUpButton* PopupOf(HistogramView* view) {
    NSArray* siblings = [[view superview] subviews];
    for (NSUInteger i = 0; i < [siblings count]; ++i)
        if ([[siblings objectAtIndex:i] isKindOfClass:[NSPopUpButton class]]) return [siblings objectAtIndex:i];
    return nil;
}

// The channel buttons in the row, left to right (red, green, blue,
// luminance).
std::vector<NSButton*> ButtonsOf(HistogramView* view) {
    std::vector<NSButton*> buttons;
    NSArray* siblings = [[view superview] subviews];
    for (NSUInteger i = 0; i < [siblings count]; ++i) {
        id sibling = [siblings objectAtIndex:i];
        if ([sibling isKindOfClass:[NSButton class]] && ![sibling isKindOfClass:[NSPopUpButton class]])
            buttons.push_back(sibling);
    }
    std::sort(buttons.begin(), buttons.end(),
              [](NSButton* a, NSButton* b) { return NSMinX([a frame]) < NSMinX([b frame]); });
    return buttons;
}

TEST_F(HistogramViewGui, TheChannelSetChoosesTheCurvesAndTheButtonsThatApply) {
    HistogramView* view = Histogram();
    ZfViewHistogram* model = [view viewHistogram];
    NSPopUpButton* popup = PopupOf(view);
    ASSERT_NE(nil, popup);
    const std::vector<NSButton*> buttons = ButtonsOf(view);
    ASSERT_EQ(4u, buttons.size());
    ASSERT_EQ(3, [popup numberOfItems]);
    EXPECT_EQ(kHistogramChannelsAll, [[popup itemAtIndex:0] tag]);
    EXPECT_EQ(kHistogramChannelsRGB, [[popup itemAtIndex:1] tag]);
    EXPECT_EQ(kHistogramChannelsY, [[popup itemAtIndex:2] tag]);

    // With no document the picture stays blank.
    EXPECT_TRUE(Blank(model));

    ZmDocument* document = Open(Wjx("a.wjx"));
    ASSERT_NE(nil, document);
    ASSERT_TRUE(MakeMain(document));
    ASSERT_TRUE(zmtest::RunUntil([&] { return ColouredPixels(model) > 0; }));

    struct Case {
        NSInteger index;
        bool enabled[4];  // red, green, blue, luminance
    } const cases[] = {
        {2, {false, false, false, true}},
        {1, {true, true, true, false}},
        {0, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        [popup selectItemAtIndex:c.index];
        [popup sendAction:[popup action] to:[popup target]];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.enabled[i] ? YES : NO, [buttons[i] isEnabled]) << c.index << " " << i;
        for (const ZfHistogramImage::HistogramOrder& order : model->GetHistogramImage().GetOrders())
            EXPECT_EQ(c.enabled[order.channelId], order.isEnabled) << c.index << " " << order.channelId;
        // Luminance alone is drawn grey: no coloured curve is left.
        if (c.index == 2) EXPECT_EQ(0, ColouredPixels(model));
        else EXPECT_GT(ColouredPixels(model), 0);
    }

    // Each button brings its channel to the front.
    for (int channel : {2, 3, 1, 0}) {
        [buttons[channel] performClick:nil];
        ASSERT_FALSE(FrontToBack(model).empty());
        EXPECT_EQ(channel, FrontToBack(model).front());
    }

    // The closed document's curves go.
    zmtest::CloseAllDocuments();
    ASSERT_TRUE(zmtest::RunUntil([&] { return Blank(model); }));
}

// ---- Information ----

using ImageInformationViewGui = InfoPalettesGui;

// The shown value of the row labelled like the model's first row (the
// file's name).
NSString* ShownName(ImageInformationView* view) {
    if ([view numberOfRowsInTableView:view] == 0) return nil;
    NSTableColumn* value = [view tableColumnWithIdentifier:@"Value"];
    return [view tableView:view objectValueForTableColumn:value row:0];
}

TEST_F(ImageInformationViewGui, TheTableListsTheFrontDocumentsRows) {
    ImageInformationView* view = Information();
    EXPECT_EQ(0, [view numberOfRowsInTableView:view]);

    ZmDocument* first = Open(Jpeg("first.jpg"));
    ASSERT_NE(nil, first);
    ASSERT_TRUE(MakeMain(first));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [ShownName(view) isEqualToString:@"first.jpg"]; }));

    // Every row as the model has it, the label in "Name" and the value in
    // "Value"; another column shows nothing.
    const std::vector<ZfViewInformation::TagDataPair> rows = [view viewInformation]->GetRows();
    ASSERT_EQ(static_cast<NSInteger>(rows.size()), [view numberOfRowsInTableView:view]);
    ASSERT_GT(rows.size(), 1u);
    NSTableColumn* name = [view tableColumnWithIdentifier:@"Name"];
    NSTableColumn* value = [view tableColumnWithIdentifier:@"Value"];
    ASSERT_NE(nil, name);
    ASSERT_NE(nil, value);
    for (size_t i = 0; i < rows.size(); ++i) {
        const NSInteger row = static_cast<NSInteger>(i);
        EXPECT_TRUE([[view tableView:view objectValueForTableColumn:name row:row]
            isEqualToString:[NSString stringWithUTF8String:rows[i].labelText.c_str()]]) << i;
        EXPECT_TRUE([[view tableView:view objectValueForTableColumn:value row:row]
            isEqualToString:[NSString stringWithUTF8String:rows[i].valueText.c_str()]]) << i;
    }
    NSTableColumn* other = [[[NSTableColumn alloc] initWithIdentifier:@"Other"] autorelease];
    EXPECT_EQ(nil, [view tableView:view objectValueForTableColumn:other row:0]);
    EXPECT_EQ(nil, [view tableView:view objectValueForTableColumn:value row:static_cast<NSInteger>(rows.size())]);

    // Another window to the front shows its image; the first one back, the
    // first one's.
    ZmDocument* second = Open(Wjx("second.wjx"));
    ASSERT_NE(nil, second);
    ASSERT_TRUE(MakeMain(second));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [ShownName(view) isEqualToString:@"second.wjx"]; }));
    ASSERT_TRUE(MakeMain(first));
    ASSERT_TRUE(zmtest::RunUntil([&] { return [ShownName(view) isEqualToString:@"first.jpg"]; }));

    // Closing the document shown empties the table.
    [second close];
    ASSERT_TRUE(MakeMain(first));
    [first close];
    ASSERT_TRUE(zmtest::RunUntil([&] { return [view numberOfRowsInTableView:view] == 0; }));
}

// ---- Quit ----

// A suite of its own: the quit path closes the palettes of the process.
using PalettesQuitGui = InfoPalettesGui;

// While the application runs the histogram keeps the last closed document
// attached; at quit it lets go, so that no document outlives the
// application.
TEST_F(PalettesQuitGui, NoPaletteHoldsADocumentOnceTheApplicationQuits) {
    XpWeakPtr<ZfDocument> weak;
    {
        XpAutoreleasePool pool;
        ZmDocument* document = Open(Wjx("quit.wjx"));
        ASSERT_NE(nil, document);
        ASSERT_TRUE(MakeMain(document));
        const XpSharedPtr<ZfDocument> d = FrameworkDocument(document);
        ASSERT_TRUE(zmtest::RunUntil([&] { return [Histogram() viewHistogram]->GetDocument().get() == d.get(); }));
        weak = XpWeakPtr<ZfDocument>(d);
        [WindowOf(document) performClose:nil];
    }
    ASSERT_TRUE(zmtest::RunUntil([] {
        return [[[NSDocumentController sharedDocumentController] documents] count] == 0 &&
               ZfGetDocumentManager()->GetDocumentCount() == 0;
    }));
    zmtest::DrainEvents();
    ASSERT_NE(nullptr, weak.Promote().get()) << "the histogram no longer keeps the closed document";

    // The quit saves the configuration into the preferences folder, made
    // for it when there was none: both go afterwards (they would be the
    // next launch's).
    NSString* folder = [FileUtilForMac _getPreferencePath:NO];
    ASSERT_NE(nil, folder);
    const bool hadFolder = XpIsDirectory(XpString(folder));
    [ApplicationDelegate() applicationWillTerminate:nil];
    if (!hadFolder) {
        (void)std::remove(XpPathAppend(XpString(folder), "config.xml").c_str());
        (void)std::remove([folder fileSystemRepresentation]);
    }
    EXPECT_EQ(nullptr, [Histogram() viewHistogram]);
    EXPECT_TRUE(zmtest::RunUntil([&] { return weak.Promote().get() == nullptr; }));
    // The closed view model is not made again.
    [Histogram() _initialize];
    EXPECT_EQ(nullptr, [Histogram() viewHistogram]);
}

} // namespace
