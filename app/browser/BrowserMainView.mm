// BrowserMainView: the browser pane's view. Its column set-up, header
// visibility, arrangement after a layout and the plain drawing of the
// cells (backgrounds, images, texts).
#import <AppKit/AppKit.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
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

void Frame(const XpRect& rect, NSColor* colour) {
    [colour set];
    NSFrameRect(ZmNSRectFromRect(rect));
}

} // namespace

@implementation BrowserMainView

- (void)awakeFromNib {
    [m_cornerView release];
    m_cornerView = [[self cornerView] retain];
    m_headerRect = [[self headerView] frame];
    [self setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [self setAutoresizesAllColumnsToFit:NO];
}

- (void)dealloc {
    [m_cornerView release];
    [super dealloc];
}

- (BOOL)isFlipped {
    return YES;
}

- (BOOL)acceptsFirstResponder {
    return YES;
}

- (void)setController:(BrowserMainViewController*)controller {
    if (controller == nullptr) return;
    m_pController = controller;
    const NSRect frame = [self frame];
    const XpRect r(0, 0, static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
    m_pController->SetViewRect(r);
    m_pController->SetVisibleViewRect(r);
}

- (void)clearController {
    m_pController = nullptr;
}

- (BrowserMainViewController*)controller {
    return m_pController;
}

- (void)headerInitialize {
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
        [column setWidth:rects[i].Width()];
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

- (void)redraw {
    [[[self superview] superview] setNeedsDisplay:YES];
}

- (void)openFile:(NSString*)path {
    if (path == nil) return;
    [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:path display:YES];
}

- (void)onEnumStart {
}

- (void)onEnumFinish {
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
    m_pController->DrawUIObjects(ZmRectFromNSRect(visible));
    const XpRect band = m_pController->GetRubberBandRect();
    if (!band.IsEmpty()) Frame(band, Colour(200, 200, 200));
}

- (void)drawBackground:(const XpSharedPtr<ZbUIObject>*)cell index:(int)index {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr) return;
    const ZbUIObject& object = **cell;
    const int mode = m_pController->GetViewMode();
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
        (*cell)->AddHitRect(frame);
        Frame(frame, object.IsSelected() ? [NSColor whiteColor] : Colour(152, 152, 152));
    }
}

- (void)drawThumbnail:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr) return;
    const XpSharedPtr<ZbContents> contents = (*cell)->GetContents();
    if (contents.get() == nullptr) return;
    XpSharedPtr<XpPixmapBase> image = contents->GetLargeImage();
    if (image.get() == nullptr) image = contents->GetThumbnail();
    const XpRect area = (*cell)->GetImageRect();
    if (image.get() == nullptr || area.IsEmpty()) return;
    NSImage* picture = image->GetNSImage();
    if (picture == nil) return;
    const NSSize size = [picture size];
    XpRect fit(0, 0, static_cast<int>(size.width), static_cast<int>(size.height));
    fit.FitIn(area);
    if (std::abs(fit.Width() - area.Width()) <= 2) {
        fit.left = area.left;
        fit.right = area.right;
    }
    if (std::abs(fit.Height() - area.Height()) <= 2) {
        fit.top = area.top;
        fit.bottom = area.bottom;
    }
    [[NSColor whiteColor] set];
    NSRectFill(ZmNSRectFromRect(area));
    Frame(area, Colour(152, 152, 152));
    (*cell)->AddHitRect(area);
    fit.Inflate(-1, -1);
    [picture setFlipped:YES];
    [picture drawInRect:ZmNSRectFromRect(fit)
               fromRect:NSMakeRect(0, 0, size.width, size.height)
              operation:NSCompositeCopy
               fraction:1.0];
}

- (void)drawHistogram:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr) return;
    const XpSharedPtr<ZbContents> contents = (*cell)->GetContents();
    const XpRect area = (*cell)->GetHistogramRect();
    if (contents.get() == nullptr || area.IsEmpty()) return;
    const XpSharedPtr<XpPixmapBase> histogram = contents->GetHistogramImage(XpSize(area.Width(), area.Height()));
    NSImage* picture = histogram.get() != nullptr ? histogram->GetNSImage() : nil;
    if (picture == nil) return;
    [picture setFlipped:YES];
    [picture drawInRect:ZmNSRectFromRect(area)
               fromRect:NSMakeRect(0, 0, area.Width(), area.Height())
              operation:NSCompositeCopy
               fraction:1.0];
}

- (void)drawStrings:(const XpSharedPtr<ZbUIObject>*)cell {
    if (cell == nullptr || cell->get() == nullptr || m_pController == nullptr) return;
    const ZbUIObject& object = **cell;
    if (object.GetContents().get() == nullptr) return;
    const int mode = m_pController->GetViewMode();
    const XpRect bounds = object.GetBounds();
    NSDictionary* attributes = [NSDictionary
        dictionaryWithObject:(object.IsSelected() ? [NSColor whiteColor] : [NSColor blackColor])
                      forKey:NSForegroundColorAttributeName];
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(mode);
    for (size_t i = 0; i < ids.size(); ++i) {
        const int index = static_cast<int>(i);
        const XpString title = ZbUIObjectLayout::GetColumnTitle(ids[i]);
        XpRect label = ZbUIObjectLayout::GetColumnLabelRect(mode, index);
        if (!title.IsEmpty() && !label.IsEmpty()) {
            label.Offset(bounds.left, bounds.top);
            [title.GetNSString() drawAtPoint:NSMakePoint(label.left, label.top) withAttributes:attributes];
        }
        const XpString text = object.GetText(ids[i]);
        XpRect value = ZbUIObjectLayout::GetColumnRect(mode, index);
        if (text.IsEmpty() || value.IsEmpty()) continue;
        value.Offset(bounds.left, bounds.top);
        NSString* string = text.GetNSString();
        NSRect place = ZmNSRectFromRect(value);
        if (mode == zbViewModeThumbnail) {
            const CGFloat width = [string sizeWithAttributes:attributes].width;
            if (width < place.size.width) {
                place.origin.x += (place.size.width - width) / 2;
                place.size.width = width;
            }
        }
        [string drawInRect:place withAttributes:attributes];
        (*cell)->AddHitRect(ZmRectFromNSRect(place));
    }
}

@end
