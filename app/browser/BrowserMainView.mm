// BrowserMainView: the browser pane's view. Its set-up, report columns,
// header visibility, arrangement after a layout, column fitting, the drawing
// of the cells (backgrounds, images, histograms, texts from the text cache)
// and the mouse, wheel and key input handed to the bridge.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BrowserHeader.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "PlatformBitmapDrawing.h"
#include "PlatformContextMenu.h"
#include "PlatformKeyboard.h"
#include "TextCaches.h"
#include "XpPixmap.h"
#include "ZbUIObjectLayout.h"
#include "ZbViewTypes.h"

XpRect ZmRectFromNSRect(NSRect rect) {
    const int left = static_cast<int>(rect.origin.x);
    const int top = static_cast<int>(rect.origin.y);
    return XpRect(left, top, left + static_cast<int>(rect.size.width), top + static_cast<int>(rect.size.height));
}

NSRect ZmNSRectFromRect(const XpRect& rect) {
    return NSMakeRect(rect.left, rect.top, rect.Width(), rect.Height());
}

namespace {

NSColor* Colour(int r, int g, int b) {
    return [NSColor colorWithCalibratedRed:r / 255.0 green:g / 255.0 blue:b / 255.0 alpha:1.0];
}

// What a drawing pass paints around the rectangle asked for: a text's
// glyphs may reach a little beyond its laid-out bounds.
constexpr CGFloat kPaintedMargin = 8;

void Frame(const XpRect& rect, NSColor* colour) {
    [colour set];
    NSFrameRect(ZmNSRectFromRect(rect));
}

// The image (large, else thumbnail) of the cell's contents; null without.
XpSharedPtr<XpPixmapBase> ImageOf(const ZbUIObject& cell) {
    const XpSharedPtr<ZbContents> contents = cell.GetContents();
    if (contents.get() == nullptr) return XpSharedPtr<XpPixmapBase>();
    XpSharedPtr<XpPixmapBase> image = contents->GetLargeImage();
    if (image.get() == nullptr) image = contents->GetThumbnail();
    return image;
}

// Records a measured extent of report, detail or thumbnail column `index`:
// column 0 always takes it, the others only when it is wider than the one
// recorded so far.
void RecordExtent(int mode, int index, const XpSize& extent) {
    if (index != 0 && extent.w <= ZbUIObjectLayout::GetColumnExtent(mode, index).w) return;
    ZbUIObjectLayout::SetColumnExtent(mode, index, extent);
}

// A text laid out by the text cache, ready to draw.
struct TextLayout {
    NSLayoutManager* manager = nil;
    NSRange glyphs = NSMakeRange(0, 0);
    NSRect bounds = NSZeroRect;  // the glyphs' bounding rectangle in the container
    bool cached = false;         // the layout was in the cache already
};

// The cached layout of text for the selected state, sized for `size`.
// False when there is nothing to draw.
bool LayOut(TextCaches* cache, NSString* text, int selected, const XpRect& size, TextLayout* layout) {
    NSTextStorage* storage = nil;
    layout->cached = cache->GetTextStorage(&storage, text, selected, size);
    NSArray* managers = [storage layoutManagers];
    if ([managers count] == 0) return false;
    layout->manager = [managers objectAtIndex:0];
    NSArray* containers = [layout->manager textContainers];
    if ([containers count] == 0) return false;
    NSTextContainer* container = [containers objectAtIndex:0];
    layout->glyphs = [layout->manager glyphRangeForTextContainer:container];
    layout->bounds = [layout->manager boundingRectForGlyphRange:layout->glyphs inTextContainer:container];
    return true;
}

} // namespace

int ZmBrowserKeyCommand(unichar character) {
    static const struct {
        unichar character;
        int command;
    } kKeys[] = {
        {13, zbKeyOpen},                         // return
        {3, zbKeyOpen},                          // enter
        {NSLeftArrowFunctionKey, zbKeyLeft},     // 0xF702
        {NSRightArrowFunctionKey, zbKeyRight},   // 0xF703
        {NSUpArrowFunctionKey, zbKeyUp},         // 0xF700
        {NSDownArrowFunctionKey, zbKeyDown},     // 0xF701
        {NSPageUpFunctionKey, zbKeyPageUp},      // 0xF72C
        {NSPageDownFunctionKey, zbKeyPageDown},  // 0xF72D
        {NSHomeFunctionKey, zbKeyHome},          // 0xF729
        {NSEndFunctionKey, zbKeyEnd},            // 0xF72B
        {NSDeleteFunctionKey, zbKeyDelete},      // 0xF728, forward delete
    };
    for (const auto& key : kKeys) {
        if (key.character == character) return key.command;
    }
    return -1;
}

@interface BrowserMainView (HeaderFit)
- (void)_fitHeader;
@end

@implementation BrowserMainView

// ---- set-up ----

- (void)awakeFromNib {
    if (m_browserHeader != nil) return;
    [m_cornerView release];
    m_cornerView = [[self cornerView] retain];
    NSTableHeaderView* laidOut = [self headerView];
    const NSRect frame = laidOut != nil ? [laidOut frame] : NSZeroRect;
    m_browserHeader = [[BrowserHeader alloc] initWithFrame:frame];
    [self setHeaderView:m_browserHeader];
    m_headerRect = [m_browserHeader frame];
    delete m_pTextCaches;
    m_pTextCaches = new TextCaches();
    [self setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [self setAutoresizesAllColumnsToFit:NO];
}

- (void)dealloc {
    [m_cornerView release];
    [m_browserHeader release];
    delete m_pTextCaches;
    m_pTextCaches = nullptr;
    [super dealloc];
}

- (BOOL)isFlipped {
    return YES;
}

- (BOOL)acceptsFirstResponder {
    return YES;
}

- (BrowserHeader*)browserHeader {
    return m_browserHeader;
}

- (TextCaches*)textCaches {
    return m_pTextCaches;
}

- (void)setController:(BrowserMainViewController*)controller {
    if (controller == nullptr) return;
    m_pController = controller;
    const NSRect frame = [self frame];
    const XpRect r(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    m_pController->SetViewRect(r);
    m_pController->SetVisibleViewRect(r);
    // A notch of the wheel (and a click on a scroller's arrow) moves three
    // lines of text, not the scroll view's 10 points: a row of thumbnails
    // then takes a few notches rather than twenty.
    [[self enclosingScrollView] setLineScroll:3 * std::max(1, controller->GetTextLineHeight())];
}

- (void)clearController {
    m_pController = nullptr;
    [m_browserHeader setMainViewController:nullptr];
}

- (BrowserMainViewController*)controller {
    return m_pController;
}

// ---- report columns and header ----

- (void)headerInitialize {
    [m_browserHeader setMainViewController:m_pController];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    const std::vector<XpRect> rects = ZbUIObjectLayout::GetColumnRects(zbViewModeReport);
    for (size_t i = 0; i < ids.size() && i < rects.size(); ++i) {
        NSString* identifier = [NSString stringWithFormat:@"%d", ids[i]];
        NSString* title = ZbUIObjectLayout::GetColumnTitle(ids[i]).GetNSString();
        NSTableColumn* column = [[[NSTableColumn alloc] initWithIdentifier:identifier] autorelease];
        NSSortDescriptor* sort = [[[NSSortDescriptor alloc] initWithKey:title ascending:YES] autorelease];
        [column setSortDescriptorPrototype:sort];
        [column setMaxWidth:1000];
        [column setMinWidth:40];
        // The value rectangle keeps a margin of 10 on each side of its
        // column, so the column is 20 wider than the rectangle.
        [column setWidth:rects[i].Width() + 20];
        [[column headerCell] setStringValue:title];
        [self addTableColumn:column];
    }
}

- (void)showHeader:(BOOL)show {
    NSTableHeaderView* header = [self headerView];
    if (header == nil) return;
    if (show && [header isHidden]) {
        [header setHidden:NO];
        [header setFrame:m_headerRect];
        [self setCornerView:m_cornerView];
    } else if (!show && ![header isHidden]) {
        [header setHidden:YES];
        [header setFrame:NSZeroRect];
        [self setCornerView:nil];
    }
    if (![header isHidden] && m_pController != nullptr) {
        int sum = 0;
        const NSInteger count = [self numberOfColumns];
        for (NSInteger i = 0; i < count; ++i) sum += static_cast<int>([self rectOfColumn:i].size.width);
        NSRect frame = [self frame];
        if (frame.size.width < sum) {
            frame.size.width = sum;
            [self setFrame:frame];
            m_pController->SetViewRect(ZmRectFromNSRect(frame));
        }
    }
    [self _fitHeader];
    // The scroll view lays its header out again when it is shown or hidden.
    [[self enclosingScrollView] tile];
}

- (void)arrangeUIObject {
    if (m_pController == nullptr) return;
    [[self enclosingScrollView] setHasHorizontalScroller:m_pController->GetViewMode() != zbViewModeThumbnail];
    const XpRect view = m_pController->GetViewRect();
    [self setFrame:NSMakeRect(view.left, view.top, view.Width(), view.Height())];
    m_pController->KeepScrollOffsets();
    m_pController->UpdateVisibleUIObjects(ZmRectFromNSRect([self paneVisibleRect]));
    [self redraw];
}

- (NSRect)paneVisibleRect {
    NSRect visible = [self visibleRect];
    NSClipView* clip = [[self enclosingScrollView] contentView];
    if (clip != nil) visible.size = [clip bounds].size;
    return visible;
}

// The pane's frame is the view model's view rectangle. The toolkit's table
// view sizes itself to its rows (it has none here) whenever its frame is set
// or it tiles its columns, which would hold the pane to the visible height
// and leave nothing to scroll: the frame is set as for a plain view, and a
// tiling keeps it.
//
// The table's tiling sets the frame to its columns' width and its rows'
// height (one point without rows): the clip view then pulled the pane's
// scroll place back to the top left, and a column resized sent the list
// back to its first row. While it tiles, the pane keeps its size.
- (void)setFrame:(NSRect)frame {
    if (m_tiling) frame.size = [self frame].size;
    typedef void (*SetFrameImp)(id, SEL, NSRect);
    const SetFrameImp setFrame =
        reinterpret_cast<SetFrameImp>(reinterpret_cast<void (*)()>([NSView instanceMethodForSelector:@selector(setFrame:)]));
    setFrame(self, @selector(setFrame:), frame);
    [self _fitHeader];
}

- (void)setFrameSize:(NSSize)size {
    if (m_tiling) return;
    typedef void (*SetFrameSizeImp)(id, SEL, NSSize);
    const SetFrameSizeImp setFrameSize =
        reinterpret_cast<SetFrameSizeImp>(
        reinterpret_cast<void (*)()>([NSView instanceMethodForSelector:@selector(setFrameSize:)]));
    setFrameSize(self, @selector(setFrameSize:), size);
    [self _fitHeader];
}

- (void)tile {
    m_tiling = YES;
    [super tile];
    m_tiling = NO;
    [self _fitHeader];
}

// The header shown is as wide as the pane and scrolled sideways with it:
// the scroll view moves the header's clip view to the pane's horizontal
// place at each scroll, which a header only as wide as the clip view
// cannot follow (it kept the titles of the first columns over the others).
- (void)_fitHeader {
    NSTableHeaderView* header = [self headerView];
    if (header == nil || [header isHidden]) return;
    const NSSize size = NSMakeSize([self frame].size.width, [header frame].size.height);
    if (!NSEqualSizes(size, [header frame].size)) [header setFrameSize:size];
    NSView* headerClip = [header superview];
    NSClipView* clip = [[self enclosingScrollView] contentView];
    if (clip == nil || headerClip == clip || ![headerClip isKindOfClass:[NSClipView class]]) return;
    NSPoint origin = [headerClip bounds].origin;
    if (origin.x == [clip bounds].origin.x) return;
    origin.x = [clip bounds].origin.x;
    [static_cast<NSClipView*>(headerClip) scrollToPoint:origin];
}

- (void)resizeWithOldSuperviewSize:(NSSize)oldSize {
    (void)oldSize;
    // The frame follows the view model's layout (arrangeUIObject), not the
    // clip view.
    [self sizeLastColumnToFit];
}

- (void)sizeLastColumnToFit {
    NSArray* columns = [self tableColumns];
    const NSUInteger count = [columns count];
    if (count == 0) return;
    NSTableColumn* last = [columns objectAtIndex:count - 1];
    int sum = 0;
    for (NSUInteger i = 0; i < count; ++i)
        sum += static_cast<int>([self rectOfColumn:static_cast<NSInteger>(i)].size.width);
    if ([last width] <= 140 && sum >= [self frame].size.width) {
        [last setWidth:140];
        return;
    }
    [super sizeLastColumnToFit];
}

// ---- pane services ----

- (void)redraw {
    [[[self superview] superview] setNeedsDisplay:YES];
}

- (void)redrawRect:(NSValue*)rect {
    if (m_pController == nullptr || rect == nil) return;
    [self setNeedsDisplayInRect:NSInsetRect([rect rectValue], -kPaintedMargin, -kPaintedMargin)];
}

- (void)openFile:(NSString*)path {
    if (path == nil) return;
    [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:path display:YES];
}

- (void)onEnumStart {
}

- (void)onEnumFinish {
    if (m_pTextCaches != nullptr) m_pTextCaches->Clear();
}

- (void)onScroll {
    if (m_pController == nullptr) return;
    m_pController->KeepScrollOffsets();
    m_pController->UpdateVisibleUIObjects(ZmRectFromNSRect([self paneVisibleRect]));
}

// ---- drawing ----

- (void)drawRect:(NSRect)rect {
    if (NSIsEmptyRect(rect) || m_pController == nullptr) return;
    const NSRect visible = [self visibleRect];
    [[NSColor whiteColor] set];
    NSRectFill(visible);
    m_drawingCells = YES;
    m_cellsArea = visible;
    // The toolkit clips the drawing to `rect` (a scroll asks for the strip
    // that came into view, an arriving thumbnail for its cell): what lies
    // outside it is neither scaled nor laid out on the screen for nothing.
    m_paintedArea = NSInsetRect(NSIntersectionRect(rect, visible), -kPaintedMargin, -kPaintedMargin);
    m_pController->DrawUIObjects(ZmRectFromNSRect(visible));
    m_drawingCells = NO;
    const XpRect band = m_pController->GetRubberBandRect();
    if (!band.IsEmpty()) Frame(band, Colour(200, 200, 200));
}

// Whether this drawing pass paints what lies in `rect` (outside a pass:
// always).
- (BOOL)_paints:(NSRect)rect {
    return !m_drawingCells || NSIntersectsRect(rect, m_paintedArea);
}

- (void)drawBackground:(const XpSharedPtr<ZbUIObject>*)cell index:(int)index {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr) return;
    ZbUIObject& object = **cell;
    const int mode = m_pController->GetViewMode();
    const bool shows = !m_drawingCells || NSIntersectsRect(ZmNSRectFromRect(object.GetBounds()), m_cellsArea);
    if (!shows || ![self _paints:ZmNSRectFromRect(object.GetBounds())]) {
        // Out of the area drawn: only the click target is kept.
        if (mode == zbViewModeDetail) object.AddHitRect(object.GetFrameRect());
        return;
    }
    NSColor* fill = [NSColor whiteColor];
    if (object.IsSelected()) {
        fill = Colour(24, 24, 119);
    } else if ((index & 1) != 0 && mode != zbViewModeThumbnail) {
        fill = Colour(239, 239, 239);
    }
    [fill set];
    NSRectFill(ZmNSRectFromRect(object.GetBounds()));
    if (mode == zbViewModeDetail) {
        const XpRect frame = object.GetFrameRect();
        object.AddHitRect(frame);
        Frame(frame, object.IsSelected() ? [NSColor whiteColor] : Colour(152, 152, 152));
    }
}

- (void)drawThumbnail:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr) return;
    ZbUIObject& object = **cell;
    const XpSharedPtr<XpPixmapBase> image = ImageOf(object);
    const XpRect area = object.GetImageRect();
    if (image.get() == nullptr || area.IsEmpty()) return;
    XpRect fit(0, 0, image->GetWidth(), image->GetHeight());
    fit.FitIn(area);
    // A fit within 2 pixels of the area fills it.
    if (std::abs(fit.Width() - area.Width()) <= 2) {
        fit.left = area.left;
        fit.right = area.right;
    }
    if (std::abs(fit.Height() - area.Height()) <= 2) {
        fit.top = area.top;
        fit.bottom = area.bottom;
    }
    if (![self _paints:ZmNSRectFromRect(area)]) {
        object.AddHitRect(area);
        return;
    }
    [[NSColor whiteColor] set];
    NSRectFill(ZmNSRectFromRect(area));
    Frame(area, Colour(152, 152, 152));
    object.AddHitRect(area);
    fit.Inflate(-1, -1);
    [self drawImage:&image dstRect:ZmNSRectFromRect(fit)];
}

- (void)drawHistogram:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr) return;
    const XpSharedPtr<ZbContents> contents = (*cell)->GetContents();
    const XpRect area = (*cell)->GetHistogramRect();
    if (contents.get() == nullptr || area.IsEmpty() || ![self _paints:ZmNSRectFromRect(area)]) return;
    // Rendered at the rectangle's size, so it is drawn unscaled.
    const XpSharedPtr<XpPixmapBase> histogram = contents->GetHistogramImage(XpSize(area.Width(), area.Height()));
    [self drawImage:&histogram dstRect:ZmNSRectFromRect(area)];
}

- (void)drawImage:(const XpSharedPtr<XpPixmapBase>*)image dstRect:(NSRect)destination {
    if (image == nullptr || image->get() == nullptr || NSIsEmptyRect(destination)) return;
    const XpPixmapBase& pixmap = **image;
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    if (plane == nullptr || pixmap.GetBuffer() == nullptr || plane->GetBitsPerPixel() != 32 ||
        plane->GetSamplesPerPixel() != 4)
        return;
    // The bitmap is drawn bottom-up as in an unflipped view; the pane is
    // flipped, so the destination is flipped about its middle first and
    // the image shows upright. The pixmap is never changed once stored, and
    // only the drawn pixels are converted.
    [NSGraphicsContext saveGraphicsState];
    NSAffineTransform* flip = [NSAffineTransform transform];
    [flip translateXBy:0 yBy:NSMinY(destination) + NSMaxY(destination)];
    [flip scaleXBy:1 yBy:-1];
    [flip concat];
    (void)platform_layer::DrawBitmapRect(pixmap.GetBuffer(), pixmap.GetWidth(), pixmap.GetHeight(),
                                         plane->GetRowBytes(), NSMakeRect(0, 0, pixmap.GetWidth(), pixmap.GetHeight()),
                                         destination);
    [NSGraphicsContext restoreGraphicsState];
}

- (void)drawStrings:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr || m_pTextCaches == nullptr) return;
    ZbUIObject& object = **cell;
    if (object.GetContents().get() == nullptr) return;
    const int mode = m_pController->GetViewMode();
    const bool thumbnails = mode == zbViewModeThumbnail;
    const XpRect visible = ZmRectFromNSRect([self visibleRect]);
    const XpRect& bounds = object.GetBounds();
    const int selected = object.IsSelected() ? 1 : 0;
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(mode);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int index = static_cast<int>(i);
        const int column = ids[i];

        // Labels (the detail view's): the title is looked up only for a
        // column that has a place for it.
        XpRect label = ZbUIObjectLayout::GetColumnLabelRect(mode, index);
        if (!label.IsEmpty()) {
            const XpString title = ZbUIObjectLayout::GetColumnTitle(column);
            if (!title.IsEmpty()) {
                label.Offset(bounds.left, bounds.top);
                // A column whose label is out of view is out of view as a whole.
                if (!thumbnails && !label.Intersects(visible)) continue;
                TextLayout layout;
                if (LayOut(m_pTextCaches, title.GetNSString(), selected, label, &layout) &&
                    [self _paints:NSOffsetRect(layout.bounds, label.left, label.top)])
                    [layout.manager drawGlyphsForGlyphRange:layout.glyphs atPoint:NSMakePoint(label.left, label.top)];
            }
        }

        const XpRect place = ZbUIObjectLayout::GetColumnRect(mode, index);
        if (!thumbnails && column != zbColumnImage && !place.IsEmpty()) {
            // A value out of view is neither drawn nor measured: its text
            // is not even fetched.
            XpRect inView = place;
            inView.Offset(bounds.left, bounds.top);
            if (!inView.Intersects(visible)) continue;
        }
        const XpString text = object.GetText(column);
        if (text.IsEmpty() || place.IsEmpty()) {
            if (column == zbColumnImage) {
                // The image column's extent is the fitted image's size.
                const XpSharedPtr<XpPixmapBase> image = ImageOf(object);
                const XpRect area = object.GetImageRect();
                if (image.get() != nullptr && !area.IsEmpty()) {
                    XpRect fit(0, 0, image->GetWidth(), image->GetHeight());
                    fit.FitIn(area);
                    RecordExtent(mode, index, XpSize(fit.Width(), fit.Height()));
                }
            }
            continue;
        }
        XpRect rect = place;
        rect.Offset(bounds.left, bounds.top);
        if (thumbnails && selected != 0) rect.Offset(-2, 2);
        if (!thumbnails && !rect.Intersects(visible)) continue;

        TextLayout layout;
        const bool laidOut = LayOut(m_pTextCaches, text.GetNSString(), selected, place, &layout);
        if (!layout.cached) RecordExtent(mode, index, XpSize(rect.Width(), rect.Height()));
        if (!laidOut) continue;
        const int textWidth = static_cast<int>(layout.bounds.size.width);
        if (thumbnails) {
            XpRect centred(0, 0, textWidth, static_cast<int>(layout.bounds.size.height));
            centred.CenterIn(rect);
            rect.left = centred.left;
            rect.right = centred.right;
        }
        if ([self _paints:NSOffsetRect(layout.bounds, rect.left, rect.top)])
            [layout.manager drawGlyphsForGlyphRange:layout.glyphs atPoint:NSMakePoint(rect.left, rect.top)];
        if (textWidth < rect.Width()) rect.right = rect.left + textWidth;
        object.AddHitRect(rect);
    }
}

// ---- input ----

// The event's location in the pane, truncated.
- (XpPointTemplate<long>)_pointOfEvent:(NSEvent*)event {
    const NSPoint point = [self convertPoint:[event locationInWindow] fromView:nil];
    return XpPointTemplate<long>(static_cast<long>(point.x), static_cast<long>(point.y));
}

- (ZbModifierFlags)_flagsOfEvent:(NSEvent*)event {
    return m_pController->ConvertModifierFlags(static_cast<unsigned int>([event modifierFlags]));
}

- (void)mouseDown:(NSEvent*)event {
    // The context menus open at the right button only: Control with a click
    // toggles a cell (the flags carry it).
    if (m_pController == nullptr || [event type] != NSLeftMouseDown) return;
    const NSInteger clicks = [event clickCount];
    if (clicks == 1) {
        m_pController->MouseDown([self _flagsOfEvent:event], [self _pointOfEvent:event]);
    } else if (clicks >= 2) {
        m_pController->DoubleClick([self _flagsOfEvent:event], [self _pointOfEvent:event]);
    }
}

- (void)mouseUp:(NSEvent*)event {
    if (m_pController == nullptr || [event type] != NSLeftMouseUp) return;
    m_pController->MouseUp([self _flagsOfEvent:event], [self _pointOfEvent:event]);
}

- (void)mouseDragged:(NSEvent*)event {
    if (m_pController == nullptr) return;
    m_pController->MouseDragged([self _flagsOfEvent:event], [self _pointOfEvent:event]);
}

- (void)rightMouseDown:(NSEvent*)event {
    if (m_pController == nullptr) return;
    const XpPointTemplate<long> point = [self _pointOfEvent:event];
    m_pController->RightMouseDown([self _flagsOfEvent:event], point);
    NSMenu* menu = m_pController->HasUIObjectAt(point) ? popupMenuOnContents : popupMenuOnBackground;
    if (menu != nil) [self popUpContextMenu:menu withEvent:event];
}

- (void)popUpContextMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
    platform_layer::PopUpContextMenu(menu, event, self);
}

- (void)rightMouseUp:(NSEvent*)event {
    (void)event;
}

- (void)mouseMoved:(NSEvent*)event {
    (void)event;
}

- (void)scrollWheel:(NSEvent*)event {
    if (m_pController == nullptr) return;
    if (([event modifierFlags] & platform_layer::kCellSizeWheelMask) != 0) {
        m_pController->ResizeByWheel([self _flagsOfEvent:event], static_cast<int>([event deltaY]));
        return;
    }
    [super scrollWheel:event];
}

- (void)keyDown:(NSEvent*)event {
    NSString* characters = [event characters];
    const unichar character = [characters length] > 0 ? [characters characterAtIndex:0] : 0;
    if (m_pController == nullptr) return;
    if (([event modifierFlags] & platform_layer::kParentFolderKeyMask) != 0 && character == NSUpArrowFunctionKey) {
        m_pController->GoToParentFolder();
        return;
    }
    const int command = ZmBrowserKeyCommand(character);
    if (command >= 0) m_pController->OnKeyCommand(command, [self _flagsOfEvent:event]);
}

@end

@implementation BrowserMainView (Outlets)

- (NSMenu*)popupMenuOnBackground {
    return popupMenuOnBackground;
}

- (NSMenu*)popupMenuOnContents {
    return popupMenuOnContents;
}

- (void)_setPopupMenuOnBackground:(NSMenu*)menu {
    popupMenuOnBackground = menu;
}

- (void)_setPopupMenuOnContents:(NSMenu*)menu {
    popupMenuOnContents = menu;
}

@end
