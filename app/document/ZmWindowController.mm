// ZmWindowController: set-up and sizing of the image window, its pane
// layout, zoom combo, progress bar, read-out and the window's delegate
// duties.
#import <AppKit/AppKit.h>

#include "ZmWindowController.h"

#import <GNUstepGUI/GSTheme.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "PlatformMainThread.h"
#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentController.h"
#include "ZfDocumentLockGuard.h"
#include "ZfDocumentManager.h"
#include "ZfPixelInformation.h"
#include "ZfViewFrame.h"
#include "ZmApplication.h"
#include "ZmPaletteHost.h"
#include "ZmView.h"

namespace {

// The zoom combo's items: value in percent and the number its label shows.
struct ZoomItem {
    double percent;
    int label;
};
const ZoomItem kZoomItems[] = {
    {12.5, 13}, {100.0 / 6.0, 17}, {20.0, 20}, {25.0, 25}, {100.0 / 3.0, 33},
    {50.0, 50}, {100.0, 100},      {200.0, 200}, {300.0, 300}, {400.0, 400},
};

// Room kept free below the window's chrome when it is sized to the image.
constexpr CGFloat kFitMargin = 50.0;
// The zoom button's frame stays this far below the top of the first screen
// (its menu bar).
constexpr CGFloat kMenuBarRoom = 50.0;
constexpr NSTimeInterval kCheckCommandDelay = 0.01;
constexpr int kProgressComplete = 100;
constexpr int kTabWithoutProgress = 0;
constexpr int kTabWithProgress = 1;

int PercentOf(double zoom) { return static_cast<int>(zoom * 100.0 + 0.5); }

id<ZmPalettes> Palettes() { return [ZmGetPaletteHost() palettes]; }

} // namespace

@interface ZmWindowController (Private)
- (XpSharedPtr<ZfDocument>)_document;
- (void)_sizeWindowToImage:(const XpSharedPtr<ZfDocument>&)document;
- (void)_updateColorSpace:(id)ignored;
- (void)_showSubImageView:(NSNumber*)show;
- (void)_showPixelInformation:(NSString*)text;
- (void)_orderPalettesAbove;
- (BOOL)_isOpenImageWindow;
- (NSRect)_placedFrame;
- (std::vector<NSRect>)_paletteFramesForDocumentType:(int)type;
- (NSWindow*)_imageWindowAtPlace:(NSRect)frame offset:(CGFloat)offset;
- (NSRect)_cascadedFrame:(NSRect)frame screen:(NSRect)screen chrome:(NSSize)chrome width:(int)width height:(int)height;
@end

NSRect ZmFittedContentRect(const ZmWindowFit& fit, int width, int height) {
    // What the window shows besides the pane (its border, title and status
    // bar) is taken off the screen across as well as down, so the frame
    // around the fitted pane still fits the screen.
    const int boxWidth = static_cast<int>(fit.screen.size.width - (fit.frame.size.width - fit.pane.size.width));
    const int boxHeight =
        static_cast<int>(fit.screen.size.height - (fit.frame.size.height - fit.pane.size.height) - kFitMargin);
    int fittedWidth = 0;
    int fittedHeight = 0;
    XpFitSize(width, height, boxWidth > 0 ? boxWidth : 0, boxHeight > 0 ? boxHeight : 0, &fittedWidth, &fittedHeight);
    return NSMakeRect(fit.content.origin.x, fit.content.origin.y,
                      fittedWidth + (fit.content.size.width - fit.pane.size.width),
                      fittedHeight + (fit.content.size.height - fit.pane.size.height));
}

NSRect ZmCascadedFrame(NSPoint topLeft, NSRect screen, NSSize chrome, int width, int height, NSSize minimum) {
    const CGFloat roomWidth = NSMaxX(screen) - topLeft.x;
    const CGFloat roomHeight = topLeft.y - NSMinY(screen);
    if (topLeft.x < NSMinX(screen) || topLeft.y > NSMaxY(screen) || roomWidth < minimum.width ||
        roomHeight < minimum.height || width <= 0 || height <= 0)
        return NSZeroRect;
    const int boxWidth = static_cast<int>(roomWidth - chrome.width);
    const int boxHeight = static_cast<int>(roomHeight - chrome.height);
    if (boxWidth <= 0 || boxHeight <= 0) return NSZeroRect;
    int fittedWidth = 0;
    int fittedHeight = 0;
    XpFitSize(width, height, boxWidth, boxHeight, &fittedWidth, &fittedHeight);
    const CGFloat frameWidth = std::max<CGFloat>(fittedWidth + chrome.width, minimum.width);
    const CGFloat frameHeight = std::max<CGFloat>(fittedHeight + chrome.height, minimum.height);
    return NSMakeRect(topLeft.x, topLeft.y - frameHeight, frameWidth, frameHeight);
}

NSPoint ZmCascadePoint(NSRect other, CGFloat offset, NSRect screen) {
    NSPoint next = NSMakePoint(NSMinX(other) + offset, NSMaxY(other) - offset);
    if (next.x >= NSMaxX(screen)) next.x = NSMinX(screen);
    if (next.y <= NSMinY(screen)) next.y = NSMaxY(screen);
    return next;
}

NSRect ZmRoomBesidePalettes(NSRect screen, const std::vector<NSRect>& palettes) {
    CGFloat right = NSMaxX(screen);
    for (const NSRect& palette : palettes) {
        if (!NSIntersectsRect(palette, screen) || NSMinX(palette) < NSMidX(screen)) continue;
        right = std::min(right, NSMinX(palette));
    }
    return NSMakeRect(NSMinX(screen), NSMinY(screen), right - NSMinX(screen), NSHeight(screen));
}

bool ZmStandsAtPlace(NSRect other, NSRect frame, CGFloat offset) {
    return std::fabs(NSMinX(other) - NSMinX(frame)) < offset && std::fabs(NSMaxY(other) - NSMaxY(frame)) < offset;
}

@implementation ZmWindowController

- (id)initWithWindow:(NSWindow*)window {
    self = [super initWithWindow:window];
    if (self != nil) {
        m_validFormat = [ZfGetString("Strings/PixelInformation/Valid").GetNSString() retain];
        m_invalidFormat = [ZfGetString("Strings/PixelInformation/Invalid").GetNSString() retain];
        m_pViewFrame = new ZfViewFrame();
        m_pViewFrame->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
        m_pViewFrame->StartObserving();
    }
    return self;
}

- (void)dealloc {
    [m_validFormat release];
    [m_invalidFormat release];
    [m_zoomArray release];
    [m_saveAccessoryView release];
    if (m_pViewFrame != nullptr) {
        // The view model is deleted later, by a dispatcher: it lets go of
        // the document now.
        m_pViewFrame->SetDocument(XpSharedPtr<ZfDocument>());
        m_pViewFrame->Dispose();
    }
    m_pViewFrame = nullptr;
    [super dealloc];
}

- (void)windowDidLoad {
    [super windowDidLoad];
    id document = [self document];
    if ([document respondsToSelector:@selector(windowControllerDidLoadNib:)])
        [document windowControllerDidLoadNib:self];
}

- (NSView*)_saveAccessoryView {
    return m_saveAccessoryView;
}

- (BOOL)shouldCascadeWindows {
    return NO;
}

- (BOOL)_isOpenImageWindow {
    return m_initialized && m_pMembers != nullptr;
}

- (XpSharedPtr<ZfDocument>)_document {
    return m_pMembers != nullptr ? m_pMembers->m_pDocument : XpSharedPtr<ZfDocument>();
}

// ---- Set-up ----

- (void)_initialize:(MyDocumentMembers*)members {
    if (m_initialized || members == nullptr) return;
    m_initialized = YES;
    m_pMembers = members;
    const XpSharedPtr<ZfDocument> document = members->m_pDocument;
    m_pViewFrame->SetDocument(document);

    [m_zoomArray release];
    m_zoomArray = [[NSMutableArray alloc] init];
    [m_comboZoom removeAllItems];
    for (const ZoomItem& item : kZoomItems) {
        [m_zoomArray addObject:[NSNumber numberWithDouble:item.percent]];
        [m_comboZoom addItemWithObjectValue:[NSString stringWithFormat:@"%d%%", item.label]];
    }
    [m_comboZoom setNumberOfVisibleItems:static_cast<NSInteger>([m_zoomArray count])];
    [m_comboZoom setHasVerticalScroller:NO];
    [m_comboZoom setDelegate:static_cast<id>(self)];

    [m_progress setIndeterminate:NO];
    [m_progress setMinValue:0.0];
    [m_progress setMaxValue:100.0];
    [m_progress setDoubleValue:0.0];

    [self _updateColorSpace:nil];
    [self _updateZoomCombo:nil];

    NSWindow* window = [self window];
    [window setDelegate:self];
    [window setAcceptsMouseMovedEvents:YES];

    if (document.get() != nullptr && document->IsLoaded()) [self _sizeWindowToImage:document];
    [self splitImageViews];

    [[m_imageViewMain view] _initialize:members];
    [[m_imageViewSub view] _initialize:members];
}

// The window at the largest size that shows the turned image whole, its
// bottom at the bottom of the visible screen, left of the palettes that
// will stand beside it (see ZmRoomBesidePalettes).
- (void)_sizeWindowToImage:(const XpSharedPtr<ZfDocument>&)document {
    XpRect rect;
    int type = 0;
    {
        ZfDocumentReadGuard lock(document);
        type = document->GetType();
        ZfImage* image = document->GetImage(kZfWorkingImage);
        XpSharedPtr<ZfPixmap> original = image->GetOriginalPixmap(3);
        if (original.get() == nullptr) return;
        rect = image->GetImageRect(original->GetType(), original->GetResolution());
        rect.Rotate(static_cast<unsigned>(document->GetImageInformation()->GetRotation()), original->GetWidth(),
                    original->GetHeight());
    }
    rect.Normalize();
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    NSWindow* window = [self window];
    NSScreen* screen = [NSScreen mainScreen];
    if (window == nil || screen == nil || m_imageViewMain == nil) return;
    ZmWindowFit fit;
    fit.screen = ZmRoomBesidePalettes(ZmVisibleFrame(screen), [self _paletteFramesForDocumentType:type]);
    fit.frame = [window frame];
    fit.content = [NSWindow contentRectForFrameRect:fit.frame styleMask:[window styleMask]];
    fit.pane = [m_imageViewMain frame];
    const NSRect content = ZmFittedContentRect(fit, rect.Width(), rect.Height());
    NSRect frame = [NSWindow frameRectForContentRect:content styleMask:[window styleMask]];
    frame.origin.y = fit.screen.origin.y;
    // Wherever the window stood, the sized one is moved onto the screen.
    frame = ZmFrameOnScreen(frame, fit.screen);
    const NSSize chrome = NSMakeSize(fit.frame.size.width - fit.pane.size.width,
                                     fit.frame.size.height - fit.pane.size.height);
    m_placedFrame = [self _cascadedFrame:frame screen:fit.screen chrome:chrome width:rect.Width() height:rect.Height()];
    [window setFrame:m_placedFrame display:NO];
}

- (NSRect)_placedFrame {
    return m_placedFrame;
}

// Where the palettes will stand once this window is main.
- (std::vector<NSRect>)_paletteFramesForDocumentType:(int)type {
    std::vector<NSRect> frames;
    id<ZmPalettes> palettes = Palettes();
    if (![palettes respondsToSelector:@selector(_paletteFramesForDocumentType:)]) return frames;
    NSArray* values = [palettes _paletteFramesForDocumentType:type];
    for (NSUInteger i = 0; i < [values count]; ++i) frames.push_back([[values objectAtIndex:i] rectValue]);
    return frames;
}

// An image window of another document at the place of `frame`, else nil:
// one standing there, or placed there (a window manager may have moved it
// meanwhile, or may still be moving it while it frames it).
- (NSWindow*)_imageWindowAtPlace:(NSRect)frame offset:(CGFloat)offset {
    NSArray* windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; ++i) {
        NSWindow* other = [windows objectAtIndex:i];
        if (other == [self window]) continue;
        id delegate = [other delegate];
        if (![delegate isKindOfClass:[ZmWindowController class]] || ![delegate _isOpenImageWindow]) continue;
        const NSRect placed = [delegate _placedFrame];
        if (ZmStandsAtPlace([other frame], frame, offset) ||
            (!NSIsEmptyRect(placed) && ZmStandsAtPlace(placed, frame, offset)))
            return other;
    }
    return nil;
}

// The frame moved one cascade step for each image window standing at its
// place, the image fitted again into what the screen leaves below and right
// of the step's point; the frame itself when none stands there, or when a
// step would leave too little room.
- (NSRect)_cascadedFrame:(NSRect)frame screen:(NSRect)screen chrome:(NSSize)chrome width:(int)width height:(int)height {
    NSWindow* window = [self window];
    const CGFloat offset = [[GSTheme theme] titlebarHeight];
    if (offset <= 0) return frame;
    const NSUInteger count = [[NSApp windows] count];
    for (NSUInteger step = 0; step < count; ++step) {
        if ([self _imageWindowAtPlace:frame offset:offset] == nil) break;
        // A step from the place itself, not from the window there: a window
        // manager may still be moving that one while it frames it.
        const NSRect cascaded =
            ZmCascadedFrame(ZmCascadePoint(frame, offset, screen), screen, chrome, width, height, [window minSize]);
        if (NSIsEmptyRect(cascaded)) break;
        frame = cascaded;
    }
    return frame;
}

- (void)splitImageViews {
    NSWindow* window = [self window];
    if (window == nil) return;
    const XpSharedPtr<ZfDocument> document = [self _document];
    bool twoPane = false;
    if (document.get() != nullptr) {
        ZfDocumentReadGuard lock(document);
        twoPane = document->GetViewSettings()->IsTwoPane();
    }
    const CGFloat width = [[window contentView] bounds].size.width;
    NSRect main = [m_imageViewMain frame];
    if (twoPane) {
        const CGFloat half = std::floor(width * 0.5);
        NSRect sub = [m_imageViewSub frame];
        main.origin.x = half;
        main.size.width = half;
        sub.origin.x = 0;
        sub.size.width = half;
        [m_imageViewSub setFrame:sub];
    } else {
        main.origin.x = 0;
        main.size.width = width;
    }
    [m_imageViewMain setFrame:main];
    [[window contentView] setNeedsDisplay:YES];
}

// ---- Frame controls ----

- (void)_updateColorSpace:(id)ignored {
    (void)ignored;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr) return;
    int space = 0;
    {
        ZfDocumentReadGuard lock(document);
        space = document->GetImageInformation()->GetWorkingColorSpace();
    }
    NSString* name = nil;
    if (space == 1) name = ZfGetString("Strings/ColorSpace/sRGB").GetNSString();
    if (space == 2) name = ZfGetString("Strings/ColorSpace/AdobeRGB").GetNSString();
    // Asked at every development step; a label set again is drawn again.
    if (name != nil && ![[m_staticColorSpace stringValue] isEqualToString:name]) [m_staticColorSpace setStringValue:name];
}

- (void)_updateZoomCombo:(id)ignored {
    (void)ignored;
    const XpSharedPtr<ZfDocument> document = [self _document];
    if (document.get() == nullptr) return;
    double zoom = 0;
    {
        ZfDocumentReadGuard lock(document);
        zoom = document->GetViewSettings()->GetZoom();
    }
    NSString* shown = [NSString stringWithFormat:@"%d%%", PercentOf(zoom)];
    if (![[m_comboZoom stringValue] isEqualToString:shown]) [m_comboZoom setStringValue:shown];
}

// Every finished tile reports the progress, mostly unchanged: only a change
// is shown, as each setting redraws the bar (and what lies beside it).
- (void)_updateProgress:(NSNumber*)percent {
    const NSInteger tab = percent == nil ? kTabWithoutProgress : kTabWithProgress;
    NSTabViewItem* selected = [m_tabProgress selectedTabViewItem];
    if (selected == nil || [m_tabProgress indexOfTabViewItem:selected] != tab)
        [m_tabProgress selectTabViewItemAtIndex:tab];
    if (percent != nil && [m_progress doubleValue] != [percent doubleValue])
        [m_progress setDoubleValue:[percent doubleValue]];
}

- (void)_showSubImageView:(NSNumber*)show {
    [m_imageViewSub setHidden:[show boolValue] ? NO : YES];
    [self splitImageViews];
}

- (void)_showPixelInformation:(NSString*)text {
    // Posted at every development step, mostly with the same text.
    if (text != nil && ![[m_staticPixelInformation stringValue] isEqualToString:text])
        [m_staticPixelInformation setStringValue:text];
}

- (NSString*)_pixelInformationText:(const XpSharedPtr<ZfNotification>&)notification {
    if (notification.get() == nullptr) return nil;
    XpSharedPtr<ZfObject> payload = notification->GetData();
    const ZfPixelInformation* information = dynamic_cast<const ZfPixelInformation*>(payload.get());
    if (information == nullptr) return nil;
    if (information->m_valid == 0) return m_invalidFormat;
    const zfPixelColor& color = information->m_color;
    return [NSString stringWithFormat:m_validFormat, color.r >> 8, color.g >> 8, color.b >> 8, color.y >> 8,
                                      static_cast<int>(information->m_position.x),
                                      static_cast<int>(information->m_position.y)];
}

// ---- The view model's plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return NO;
    const XpSharedPtr<ZfNotification>& n = *notification;
    if (n->GetType() == zfKindProgress) {
        const int percent = static_cast<ZfNotificationProgress*>(n.get())->GetPercent();
        platform_layer::PerformOnMainThread(self, @selector(_updateProgress:),
                                            percent >= kProgressComplete ? nil : [NSNumber numberWithInt:percent],
                                            false);
        return NO;
    }
    if (n->GetType() != zfKindInternal) return NO;
    switch (n->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyRedrawImage:
    case zfNotifyDevelopmentChanged:
        platform_layer::PerformOnMainThread(self, @selector(_updateColorSpace:), nil, false);
        break;
    case zfNotifyZoomChanged:
        platform_layer::PerformOnMainThread(self, @selector(_updateZoomCombo:), nil, false);
        break;
    case zfNotifyTwoPaneChanged: {
        XpSharedPtr<ZfObject> payload = n->GetData();
        const ZfData<bool>* twoPane = dynamic_cast<const ZfData<bool>*>(payload.get());
        if (twoPane != nullptr)
            platform_layer::PerformOnMainThread(self, @selector(_showSubImageView:),
                                                [NSNumber numberWithBool:twoPane->GetData() ? YES : NO], false);
        break;
    }
    case zfNotifyPixelInfo: {
        NSString* text = [self _pixelInformationText:n];
        if (text != nil) platform_layer::PerformOnMainThread(self, @selector(_showPixelInformation:), text, false);
        break;
    }
    default:
        break;
    }
    return NO;
}

- (void)UpdateUI {
}

// ---- Zoom combo ----

- (void)comboBoxSelectionDidChange:(NSNotification*)notification {
    (void)notification;
    const NSInteger index = [m_comboZoom indexOfSelectedItem];
    if (index < 0 || index >= static_cast<NSInteger>([m_zoomArray count])) return;
    const double zoom = [[m_zoomArray objectAtIndex:static_cast<NSUInteger>(index)] doubleValue] / 100.0;
    if (zoom <= 0) return;
    if (ZfDocumentController* controller = ZfGetDocumentController()) (void)controller->SetZoom([self _document], zoom);
    [ZmGetApplication() performSelector:@selector(_checkCommandUI:) withObject:self];
}

// Every character typed that is not a digit goes at once. While the combo
// is being edited the text is the field editor's: it loses the characters
// there and the insertion point stays after the digits it followed (setting
// the combo's own value instead would select the whole text, and the next
// key would replace it).
- (void)controlTextDidChange:(NSNotification*)notification {
    (void)notification;
    NSText* editor = [m_comboZoom currentEditor];
    NSString* text = editor != nil ? [editor string] : [m_comboZoom stringValue];
    const NSRange selected = editor != nil ? [editor selectedRange] : NSMakeRange(0, 0);
    NSMutableString* digits = [NSMutableString stringWithCapacity:[text length]];
    NSUInteger start = selected.location, end = NSMaxRange(selected);
    for (NSUInteger i = 0; i < [text length]; ++i) {
        const unichar c = [text characterAtIndex:i];
        if (c >= '0' && c <= '9') {
            [digits appendFormat:@"%C", c];
        } else {
            if (i < selected.location) --start;
            if (i < NSMaxRange(selected)) --end;
        }
    }
    if ([digits isEqualToString:text]) return;
    if (editor == nil) {
        [m_comboZoom setStringValue:digits];
        return;
    }
    [editor setString:digits];
    // start and end now count the digits before each end of the selection.
    [editor setSelectedRange:NSMakeRange(start, end - start)];
}

// The zoom typed is set (the framework keeps it within its limits) and the
// combo rewritten with the zoom actually set; the commands are revalidated,
// so the toolbar's fit and 100 % buttons show the new zoom mode.
- (void)controlTextDidEndEditing:(NSNotification*)notification {
    (void)notification;
    const double zoom = std::atof([[m_comboZoom stringValue] UTF8String]) / 100.0;
    if (ZfDocumentController* controller = ZfGetDocumentController()) (void)controller->SetZoom([self _document], zoom);
    platform_layer::PerformOnMainThread(self, @selector(_updateZoomCombo:), nil, false);
    [ZmGetApplication() _checkCommandUI:self];
}

// ---- Window delegate ----

- (void)windowDidResize:(NSNotification*)notification {
    (void)notification;
    [self splitImageViews];
}

- (NSRect)windowWillUseStandardFrame:(NSWindow*)window defaultFrame:(NSRect)newFrame {
    NSScreen* screen = [window screen];
    if (screen == nil) return newFrame;
    NSRect visible = [screen visibleFrame];
    NSArray* screens = [NSScreen screens];
    if ([screens count] > 0 && [screens objectAtIndex:0] == screen) visible.size.height -= kMenuBarRoom;
    return NSIntersectionRect(newFrame, visible);
}

// The palettes and the toolbar float above the image windows. Without a
// window manager the X server stacks windows only in the order they came
// forward (their levels are hints for a window manager), so each time an
// image window comes forward as the main window they are ordered front
// again: the palettes in view, or all the wished ones when they were away.
- (void)_orderPalettesAbove {
    id<ZmPalettes> palettes = Palettes();
    if ([palettes _isActivePalettes]) {
        [palettes _updateVisiblePalettes];
    } else {
        [palettes _activePalettes:YES];
    }
    [ZmGetPaletteHost() _orderToolbarFront];
}

- (void)windowDidBecomeMain:(NSNotification*)notification {
    (void)notification;
    if (ZfDocumentController* controller = ZfGetDocumentController()) (void)controller->ActivateDocument([self _document]);
    [self _orderPalettesAbove];
    if (ZfApplication* application = ZfGetApplication())
        application->GetPriorityThreadGroupManager()->ActivateGroup(application->GetConvertManager()->GetGroupKey());
    [ZmGetApplication() performSelector:@selector(_checkCommandUI:) withObject:self afterDelay:kCheckCommandDelay];
}

// Key again while main (a click on the window after one in a palette
// brings it forward): the palettes go above it again. Not while the window
// closes (its document let go).
- (void)windowDidBecomeKey:(NSNotification*)notification {
    if ([notification object] != [self window] || ![[self window] isMainWindow] || m_pMembers == nullptr) return;
    [self _orderPalettesAbove];
}

- (void)windowWillClose:(NSNotification*)notification {
    if ([notification object] != [self window]) return;
    ZfDocumentManager* manager = ZfGetDocumentManager();
    const bool last = manager != nullptr && manager->GetDocumentCount() == 1;
    // Nothing reaches the window's controls once it closes: the plug goes
    // quiet, and performs still queued find no controls to change and no
    // document (its record goes with the document, which this controller
    // may outlive).
    if (m_pViewFrame != nullptr) {
        m_pViewFrame->Connect(nullptr, nullptr, nullptr);
        m_pViewFrame->SetDocument(XpSharedPtr<ZfDocument>());
    }
    m_pMembers = nullptr;
    // The palettes leave with the last image window once it is closing: a
    // palette that has the keyboard hands it to this window as it leaves,
    // which brought every palette back when it became key (Close Window
    // typed into a palette left the palettes over the browser).
    if (last) [Palettes() _activePalettes:NO];
    [NSObject cancelPreviousPerformRequestsWithTarget:ZmGetApplication() selector:@selector(_checkCommandUI:)
                                               object:self];
    // The window's delegate is cleared by the platform's own handling of the
    // close (clearing it here would also drop the platform's close observer).
    [m_comboZoom setDelegate:nil];
    // An edit in the zoom combo (it takes the keyboard focus whenever the
    // window becomes key) is ended here, with no delegate left to zoom.
    ZmEndEditing([notification object]);
    m_comboZoom = nil;
    m_imageViewMain = nil;
    m_imageViewSub = nil;
    m_progress = nil;
    m_staticColorSpace = nil;
    m_staticPixelInformation = nil;
    m_tabProgress = nil;
}

@end

@implementation ZmWindowController (Outlets)

- (NSComboBox*)comboZoom {
    return m_comboZoom;
}

- (MainImageView*)imageViewMain {
    return m_imageViewMain;
}

- (SubImageView*)imageViewSub {
    return m_imageViewSub;
}

- (NSProgressIndicator*)progress {
    return m_progress;
}

- (NSTabView*)tabProgress {
    return m_tabProgress;
}

@end
