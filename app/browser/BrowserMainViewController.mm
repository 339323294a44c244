// BrowserMainViewController: the browser pane's bridge between the view
// model and the browser window's Cocoa objects.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <vector>

#include "BrowserController.h"
#include "BrowserHeader.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "PlatformKeyboard.h"
#include "PlatformMainThread.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "ZmControlKit.h"
#include "ZbUIObjectLayout.h"
#include "ZbViewTypes.h"

// The main-thread halves of the bridge's work that may start on the
// notification thread.
@interface BrowserMainView (BridgeWork)
- (void)_finishRelayout:(NSNumber*)showHeader;
- (void)_showSort:(NSArray*)orderAndKey;
- (void)_scrollToX:(NSNumber*)x;
- (void)_scrollToY:(NSNumber*)y;
@end

@implementation BrowserMainView (BridgeWork)

- (void)_finishRelayout:(NSNumber*)showHeader {
    if (m_pController == nullptr) return;
    [self showHeader:[showHeader boolValue]];
    [self arrangeUIObject];
}

- (void)_showSort:(NSArray*)orderAndKey {
    if (m_pController == nullptr || [orderAndKey count] < 2) return;
    BrowserHeader* header = [self browserHeader];
    [header setSortOrder:[[orderAndKey objectAtIndex:0] boolValue]];
    [header setSortKey:[[orderAndKey objectAtIndex:1] intValue]];
}

- (void)_scrollToX:(NSNumber*)x {
    if (m_pController == nullptr) return;
    [self scrollPoint:NSMakePoint([x intValue], [self visibleRect].origin.y)];
    m_pController->KeepScrollOffsets();
}

- (void)_scrollToY:(NSNumber*)y {
    if (m_pController == nullptr) return;
    [self scrollPoint:NSMakePoint([self visibleRect].origin.x, [y intValue])];
    m_pController->KeepScrollOffsets();
}

@end

namespace {

// Sends the message at once on the main thread; from any other thread it
// is handed to the main thread without waiting. A nil target does nothing.
void OnMainThread(id target, SEL selector, id argument) {
    if (target == nil) return;
    if ([NSThread isMainThread]) {
        [target performSelector:selector withObject:argument];
    } else {
        platform_layer::PerformOnMainThread(target, selector, argument, false);
    }
}

} // namespace

namespace {

// The widest title of the detail view's columns; 0 without columns.
int TagNameWidth() {
    int widest = 0;
    const std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeDetail);
    for (int id : ids) {
        NSString* title = ZbUIObjectLayout::GetColumnTitle(id).GetNSString();
        NSAttributedString* text = [[[NSAttributedString alloc] initWithString:title] autorelease];
        widest = std::max(widest, static_cast<int>([text size].width));
    }
    return widest;
}

} // namespace

BrowserMainViewController::BrowserMainViewController(ZbCore* core, BrowserMainView* view, NSTextField* statusText,
                                                     BrowserController* controller)
    : ZbUIView(core), m_pController(controller), m_mainView([view retain]), m_statusText([statusText retain]),
      m_scrollX(0), m_scrollY(0), m_textLineHeight(0) {
    XpAutoreleasePool pool;
    m_textLineHeight = zmkit::TextLineHeight();
    SetFontHeight(m_textLineHeight);
    SetTagNameMaxWidth(TagNameWidth());
    ApplyTableColumns();
}

BrowserMainViewController::~BrowserMainViewController() {
    [m_mainView release];
    [m_statusText release];
}

void BrowserMainViewController::OnKeyCommand(int key, const ZbModifierFlags& flags) {
    ZbUIView::OnKeyCommand(key, flags);
    [m_pController _updateCommandUI];
}

void BrowserMainViewController::Sort(int key, bool toggle) {
    ZbUIView::Sort(key, toggle);
    XpAutoreleasePool pool;
    NSArray* orderAndKey = [NSArray arrayWithObjects:[NSNumber numberWithBool:IsAscendingOrder() ? YES : NO],
                                                     [NSNumber numberWithInt:key], nil];
    OnMainThread(m_mainView, @selector(_showSort:), orderAndKey);
}

void BrowserMainViewController::Clear() {
    ZbUIView::Clear();
    Relayout();
}

void BrowserMainViewController::Redraw(bool) {
    platform_layer::PerformOnMainThread(m_mainView, @selector(redraw), nil, false);
}

void BrowserMainViewController::RedrawContents(const XpSharedPtr<ZbContents>& node) {
    XpRect area;
    {
        XpSingleLock lock(&m_cs_uiObjects);
        for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
            if (cell.get() == nullptr || !(cell->GetContents() == node)) continue;
            const XpRect shown = area;
            (void)area.Union(shown, cell->GetBounds());
        }
    }
    if (area.IsEmpty()) {
        Redraw(false);
        return;
    }
    RedrawArea(area);
}

void BrowserMainViewController::RedrawArea(const XpRect& area) {
    XpAutoreleasePool pool;
    platform_layer::PerformOnMainThread(m_mainView, @selector(redrawRect:), [NSValue valueWithRect:ZmNSRectFromRect(area)],
                                        false);
}

void BrowserMainViewController::OpenFile(const XpString& path) {
    XpAutoreleasePool pool;
    OnMainThread(m_mainView, @selector(openFile:), path.GetNSString());
}

void BrowserMainViewController::ScrollToX(int x) {
    XpAutoreleasePool pool;
    OnMainThread(m_mainView, @selector(_scrollToX:), [NSNumber numberWithInt:x]);
}

int BrowserMainViewController::GetScrollX() {
    return m_scrollX.load();
}

void BrowserMainViewController::ScrollToY(int y) {
    XpAutoreleasePool pool;
    OnMainThread(m_mainView, @selector(_scrollToY:), [NSNumber numberWithInt:y]);
}

int BrowserMainViewController::GetScrollY() {
    return m_scrollY.load();
}

void BrowserMainViewController::RestartEnumeration() {
    OnMainThread(m_pController, @selector(startEnumeration), nil);
}

void BrowserMainViewController::OnEnumerationStarted(const XpSharedPtr<ZbContentsNotification>& notification) {
    ZbUIView::OnEnumerationStarted(notification);
    OnMainThread(m_mainView, @selector(onEnumStart), nil);
}

void BrowserMainViewController::OnEnumerationCompleted(const XpSharedPtr<ZbContentsNotification>& notification) {
    ZbUIView::OnEnumerationCompleted(notification);
    XpRect visible = GetVisibleViewRect();
    visible.Offset(0, GetScrollY());
    UpdateVisibleUIObjects(visible);
    OnMainThread(m_mainView, @selector(onEnumFinish), nil);
}

void BrowserMainViewController::Relayout() {
    ZbUIView::Relayout();
    XpAutoreleasePool pool;
    const bool report = GetViewMode() == zbViewModeReport;
    XpString status;
    status.Format(GetStatusBarMessageFormat().c_str(), GetUIObjectCount());
    SetStatusMessage(status);
    OnMainThread(m_mainView, @selector(_finishRelayout:), [NSNumber numberWithBool:report ? YES : NO]);
}

void BrowserMainViewController::DrawUIObjects(const XpRect& area) {
    XpSingleLock lock(&m_cs_uiObjects, 1);
    if (lock.GetResult() != 0) {
        // The cells are being rebuilt: this pass shows none, the next one
        // will.
        platform_layer::PerformOnMainThread(m_mainView, @selector(redraw), nil, false);
        return;
    }
    const bool rawOnly = GetShowOnlyRawFiles();
    int row = 0;
    for (const XpSharedPtr<ZbUIObject>& cell : m_uiObjects) {
        if (cell.get() == nullptr) continue;
        cell->ClearHitRects();
        if (rawOnly && !cell->IsRaw()) continue;
        [m_mainView drawBackground:&cell index:row];
        ++row;
        XpRect overlap;
        if (cell->GetContents().get() == nullptr || !overlap.Intersect(cell->GetBounds(), area)) continue;
        [m_mainView drawThumbnail:&cell];
        [m_mainView drawHistogram:&cell];
        [m_mainView drawStrings:&cell];
    }
}

void BrowserMainViewController::SetStatusMessage(const XpString& text) {
    XpAutoreleasePool pool;
    OnMainThread(m_statusText, @selector(setStringValue:), text.GetNSString());
}

XpRect BrowserMainViewController::GetRubberBandRect() {
    return m_rubberBand.GetRect();
}

void BrowserMainViewController::MouseUp(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    OnMouseUp(flags, point);
    [m_pController _updateCommandUI];
}

void BrowserMainViewController::MouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    OnMouseDown(flags, point);
    [m_pController _updateCommandUI];
}

void BrowserMainViewController::DoubleClick(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    OnDoubleClick(flags, point);
}

void BrowserMainViewController::RightMouseDown(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    OnRightMouseDown(flags, point);
    [m_pController _updateCommandUI];
}

void BrowserMainViewController::MouseDragged(const ZbModifierFlags& flags, const XpPointTemplate<long>& point) {
    OnMouseDragged(flags, point);
}

void BrowserMainViewController::ResizeByWheel(const ZbModifierFlags& flags, int delta) {
    if ((flags & zbModifierCommand) == 0 || m_pController == nil) return;
    // The toolkit's wheel gives a delta of 1 a notch, however fast the wheel
    // turns: a notch moves the slider a step a user sees.
    [m_pController setSliderPos:[m_pController getSliderPos] + delta * [m_pController getSliderWheelStep]];
}

ZbModifierFlags BrowserMainViewController::ConvertModifierFlags(unsigned int eventFlags) {
    static const struct {
        unsigned int event;
        ZbModifierFlags flag;
    } kFlags[] = {
        {platform_layer::kToggleClickMask, 0x1},  // toggle (the Control key)
        {platform_layer::kExtendClickMask, 0x2},  // range (the Shift key)
        {0x2, 0x4},
        {0x2000000, 0x8},
        {0x8, 0x10},
    };
    ZbModifierFlags flags = 0;
    for (const auto& entry : kFlags) {
        if ((eventFlags & entry.event) != 0) flags |= entry.flag;
    }
    return flags;
}

void BrowserMainViewController::ApplyTableColumns() {
    XpAutoreleasePool pool;
    std::vector<int> ids = ZbUIObjectLayout::GetColumnIds(zbViewModeReport);
    std::vector<XpRect> rects = ZbUIObjectLayout::GetColumnRects(zbViewModeReport);
    NSArray* columns = [m_mainView tableColumns];
    const NSUInteger count = [columns count];
    if (ids.size() < count) ids.resize(count);
    if (rects.size() < count) rects.resize(count);
    // Each value keeps a margin of 10 inside its column, wherever the table
    // places the column (its own spacing between columns included).
    for (NSUInteger i = 0; i < count; ++i) {
        NSTableColumn* column = [columns objectAtIndex:i];
        ids[i] = [[column identifier] intValue];
        const NSRect place = [m_mainView rectOfColumn:static_cast<NSInteger>(i)];
        const int x = static_cast<int>(place.origin.x);
        rects[i].left = x + 10;
        rects[i].right = x + static_cast<int>(place.size.width) - 10;
    }
    ZbUIObjectLayout::SetColumnIds(zbViewModeReport, ids);
    ZbUIObjectLayout::SetColumnRects(zbViewModeReport, rects);
    if (count > 0) SetViewRect(XpRect(0, 0, rects[count - 1].right, 0));
    Relayout();
}

void BrowserMainViewController::GoToParentFolder() {
    if (m_pController == nil) return;
    XpAutoreleasePool pool;
    const XpString current = [m_pController getCurrentFolderPath];
    XpString parent = XpPathGetFolder(current);
    if (parent.IsEmpty()) return;
    // The history holds folders without their final separator.
    if (parent.GetLength() > 1 && parent[parent.GetLength() - 1] == '/') parent = parent.Left(parent.GetLength() - 1);
    NSTextFieldCell* text = [[[NSTextFieldCell alloc] initTextCell:parent.GetNSString()] autorelease];
    [m_pController selectFolderPath:text];
}

void BrowserMainViewController::KeepScrollOffsets() {
    const NSRect visible = [m_mainView visibleRect];
    m_scrollX.store(static_cast<int>(visible.origin.x));
    m_scrollY.store(static_cast<int>(visible.origin.y));
}
