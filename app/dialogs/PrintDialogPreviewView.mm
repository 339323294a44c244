// The print dialog's page picture and printed view: paper and printable
// area on the screen, the image placed by the print type on the screen and
// on the page.
#import <AppKit/AppKit.h>

#include "PrintDialogPreviewView.h"

#include <cmath>

#include "PlatformBitmapDrawing.h"
#include "XpPixmap.h"
#include "ZfDocument.h"
#include "ZfDocumentLockGuard.h"
#include "ZfViewPrintPreview.h"

namespace {

// Space kept free around the paper on the screen.
constexpr CGFloat kPaperInset = 16.0;
// A placed image this close to the area's size takes the area's size.
constexpr CGFloat kSnapDistance = 2.0;
constexpr CGFloat kBackgroundGrey = 198.0 / 255.0;
constexpr CGFloat kBorderGrey = 155.0 / 255.0;
constexpr CGFloat kBorderWidth = 1.5;
constexpr CGFloat kPrintableGrey = 200.0 / 255.0;
// The image the dialog prints is image 0 of the document.
constexpr int kWorkingImage = 0;

// Whole points of an NSRect as an XpRect (origin and size truncated).
XpRect ToXpRect(NSRect rect) {
    const int x = static_cast<int>(rect.origin.x);
    const int y = static_cast<int>(rect.origin.y);
    return XpRect(x, y, x + static_cast<int>(rect.size.width), y + static_cast<int>(rect.size.height));
}

NSRect ToNSRect(const XpRect& rect) { return NSMakeRect(rect.left, rect.top, rect.Width(), rect.Height()); }

} // namespace

NSRect ZmPrintPaperRect(NSSize paperSize, NSRect bounds) {
    const XpRect frame = ToXpRect(NSInsetRect(bounds, kPaperInset, kPaperInset));
    XpRect paper(0, 0, static_cast<int>(paperSize.width), static_cast<int>(paperSize.height));
    if (paper.IsEmpty() || frame.IsEmpty()) return NSZeroRect;
    paper.FitIn(frame);
    return paper.IsEmpty() ? NSZeroRect : ToNSRect(paper);
}

NSRect ZmPrintableRect(NSRect paperRect, NSSize paperSize, NSRect imageableBounds) {
    const CGFloat paperWidth = std::trunc(paperSize.width);
    const CGFloat scale = paperWidth > 0 ? paperRect.size.width / paperWidth : 0.0;
    return NSMakeRect(imageableBounds.origin.x * scale + paperRect.origin.x,
                      imageableBounds.origin.y * scale + paperRect.origin.y, imageableBounds.size.width * scale,
                      imageableBounds.size.height * scale);
}

NSRect ZmPrintImageRect(const XpRect& source, NSRect target, bool inscribe) {
    const XpRect frame = ToXpRect(target);
    if (source.IsEmpty() || frame.IsEmpty()) return NSZeroRect;
    XpRect placed(0, 0, source.Width(), source.Height());
    if (inscribe) {
        placed.FitIn(frame);
    } else {
        placed.FillIn(frame);
    }
    NSRect result = ToNSRect(placed);
    if (std::fabs(result.size.width - target.size.width) <= kSnapDistance) {
        result.origin.x = target.origin.x;
        result.size.width = target.size.width;
    }
    if (std::fabs(result.size.height - target.size.height) <= kSnapDistance) {
        result.origin.y = target.origin.y;
        result.size.height = target.size.height;
    }
    return result;
}

@implementation PrintDialogPreviewView

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) m_bInscribe = YES;
    return self;
}

- (void)dealloc {
    [m_printProfile release];
    [super dealloc];
}

- (void)setView:(ZfViewPrintPreview*)view {
    m_pViewPrintPreview = view;
}

- (void)setPrintType:(BOOL)inscribe {
    m_bInscribe = inscribe ? YES : NO;
}

- (BOOL)printType {
    return m_bInscribe;
}

- (void)setCurrentPrintInfo:(NSPrintInfo*)printInfo {
    m_pCurrentPrintInfo = printInfo;
}

- (NSPrintInfo*)currentPrintInfo {
    return m_pCurrentPrintInfo;
}

- (void)setPrintProfile:(NSData*)profile {
    NSData* copy = [profile copy];
    [m_printProfile release];
    m_printProfile = copy;
}

- (NSData*)printProfile {
    return m_printProfile;
}

// ---- Drawing ----

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if ([NSGraphicsContext currentContextDrawingToScreen]) {
        // Always redrawn whole.
        const NSRect bounds = [self bounds];
        const NSRect printable = [self drawPaper:bounds];
        if (!NSIsEmptyRect(printable)) [self drawImage:printable toScreen:YES];
    } else if (m_pCurrentPrintInfo != nil) {
        [self drawImage:[m_pCurrentPrintInfo imageablePageBounds] toScreen:NO];
    }
}

- (NSRect)drawPaper:(NSRect)rect {
    [[NSColor colorWithDeviceWhite:kBackgroundGrey alpha:1.0] set];
    NSRectFill(rect);
    NSBezierPath* border = [NSBezierPath bezierPathWithRect:rect];
    [border setLineWidth:kBorderWidth];
    [[NSColor colorWithDeviceWhite:kBorderGrey alpha:1.0] set];
    [border stroke];

    if (m_pCurrentPrintInfo == nil) return NSZeroRect;
    const NSSize paperSize = [m_pCurrentPrintInfo paperSize];
    const NSRect paper = ZmPrintPaperRect(paperSize, rect);
    if (NSIsEmptyRect(paper)) return NSZeroRect;
    [[NSColor whiteColor] set];
    NSRectFill(paper);
    const NSRect printable = ZmPrintableRect(paper, paperSize, [m_pCurrentPrintInfo imageablePageBounds]);
    [[NSColor colorWithCalibratedRed:kPrintableGrey green:kPrintableGrey blue:kPrintableGrey alpha:1.0] set];
    NSFrameRect(printable);
    return printable;
}

- (void)drawImage:(NSRect)rect toScreen:(BOOL)toScreen {
    if (m_pViewPrintPreview == nullptr || NSIsEmptyRect(rect)) return;
    const XpSharedPtr<ZfPixmap> pixmap = m_pViewPrintPreview->GetPixmap(toScreen ? false : true);
    const XpSharedPtr<ZfDocument> document = m_pViewPrintPreview->GetDocument();
    if (pixmap.get() == nullptr || document.get() == nullptr) return;

    // The lock keeps the pixel store in place while it is drawn.
    ZfDocumentReadGuard lock(document);
    const XpPixmapBase* store = pixmap->GetPixelStore();
    const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
    ZfImage* image = document->GetImage(kWorkingImage);
    if (plane == nullptr || image == nullptr) return;
    const XpRect source = image->GetImageRect(pixmap->GetType(), pixmap->GetResolution());
    const NSRect destination = ZmPrintImageRect(source, rect, m_bInscribe);
    if (NSIsEmptyRect(destination)) return;

    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    NSRectClip(rect);
    // The pixmap's rows run top down; the drawing counts them bottom up.
    const NSRect bottomUp =
        NSMakeRect(source.left, pixmap->GetHeight() - source.bottom, source.Width(), source.Height());
    // Nothing is drawn for a source outside the pixmap.
    (void)platform_layer::DrawBitmapRect(pixmap->GetBuffer(), pixmap->GetWidth(), pixmap->GetHeight(),
                                         plane->GetRowBytes(), bottomUp, destination);
    [context restoreGraphicsState];
}

// ---- Printing ----

- (BOOL)knowsPageRange:(NSRangePointer)range {
    range->location = 1;
    range->length = 1;
    return YES;
}

- (NSRect)rectForPage:(NSInteger)page {
    (void)page;
    return m_pCurrentPrintInfo != nil ? [m_pCurrentPrintInfo imageablePageBounds] : [self bounds];
}

- (NSPoint)locationOfPrintRect:(NSRect)rect {
    (void)rect;
    return m_pCurrentPrintInfo != nil ? [m_pCurrentPrintInfo imageablePageBounds].origin : NSZeroPoint;
}

- (NSString*)printJobTitle {
    const XpSharedPtr<ZfDocument> document =
        m_pViewPrintPreview != nullptr ? m_pViewPrintPreview->GetDocument() : XpSharedPtr<ZfDocument>();
    if (document.get() == nullptr) return [super printJobTitle];
    return document->GetName().GetNSString();
}

@end
