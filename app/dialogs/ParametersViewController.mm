// The parameters viewer: the controller that fills the name, the column
// headers and the fourteen rows of settings from a copy of the shown set and
// ends the modal run when its window closes; the table rows (ParamsData);
// and the tone-curve drawing (ParametersToneCurveView), whose background is
// an empty histogram grid drawn in place from its pixmap.
#import <AppKit/AppKit.h>

#include "ParametersViewController.h"

#include "PlatformBitmapDrawing.h"
#include "XpString.h"
#include "XpToneCurve.h"
#include "ZfApplication.h"
#include "ZfDevelopmentParameters.h"
#include "ZfHistogramImage.h"
#include "ZfPixmap.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The rows in table order: the label's strings key (the title of the
// command that changes the setting) and the setting's value as text.
struct ParameterRow {
    const char* labelKey;
    XpString (*value)(ZfDevelopmentParameters& params);
};

const ParameterRow kParameterRows[] = {
    {"Commands/6", [](ZfDevelopmentParameters& p) { return p.GetWhiteBalanceName(); }},
    {"Commands/7", [](ZfDevelopmentParameters& p) { return p.GetTemperatureAdjustText(); }},
    {"Commands/8", [](ZfDevelopmentParameters& p) { return p.GetColorRenderingText(); }},
    {"Commands/11", [](ZfDevelopmentParameters& p) { return p.GetExposureText(); }},
    {"Commands/12", [](ZfDevelopmentParameters& p) { return p.GetApConGainText(); }},
    {"Commands/13", [](ZfDevelopmentParameters& p) { return p.GetOverShootText(); }},
    {"Commands/14", [](ZfDevelopmentParameters& p) { return p.GetUnderShootText(); }},
    {"Commands/15", [](ZfDevelopmentParameters& p) { return p.GetThresholdText(); }},
    {"Commands/16", [](ZfDevelopmentParameters& p) { return p.GetNrGainText(); }},
    {"Commands/17", [](ZfDevelopmentParameters& p) { return p.GetNrRangeText(); }},
    {"Commands/10", [](ZfDevelopmentParameters& p) { return p.GetContrastText(); }},
    {"Commands/18", [](ZfDevelopmentParameters& p) { return p.GetHueText(); }},
    {"Commands/9", [](ZfDevelopmentParameters& p) { return p.GetSaturationText(); }},
    {"Commands/22", [](ZfDevelopmentParameters& p) { return p.GetSpecialEffectName(); }},
};

// Curve colours, indexed by curve: red, green, blue, the master curve.
struct CurveColour {
    CGFloat red, green, blue, alpha;
};
const CurveColour kCurveColours[XpDevelopmentParameters::kCurveCount] = {
    {1.0, 0.0, 0.0, 1.0},
    {0.0, 1.0, 0.0, 0.25},
    {0.0, 0.0, 1.0, 0.25},
    {0.0, 0.0, 0.0, 0.25},
};

// Stroke width in the unit square.
constexpr CGFloat kCurveLineWidth = 0.005;

NSPoint ToNs(const XpToneCurve::Point& p) {
    return NSMakePoint(static_cast<CGFloat>(p.x), static_cast<CGFloat>(p.y));
}

// The curve as a path in the unit square: a horizontal line from the left
// edge to the first point, the Bezier segments through the points and a
// horizontal line on to the right edge. Nil for a curve without segments.
NSBezierPath* CurvePath(const XpToneCurve& curve) {
    const int count = curve.GetControlPointCount();
    const std::vector<XpToneCurve::Point>& bezier = curve.GetBezierPoints();
    if (count < 2 || bezier.size() != static_cast<size_t>(3 * count - 2)) return nil;
    const NSPoint first = ToNs(bezier[0]);
    const NSPoint last = ToNs(bezier[static_cast<size_t>(3 * (count - 1))]);
    NSBezierPath* path = [NSBezierPath bezierPath];
    [path moveToPoint:NSMakePoint(0.0, first.y)];
    [path lineToPoint:first];
    [path curveToPoint:first controlPoint1:first controlPoint2:ToNs(bezier[1])];
    for (int k = 0; k + 1 < count; ++k) {
        const size_t at = static_cast<size_t>(3 * k);
        [path curveToPoint:ToNs(bezier[at + 3]) controlPoint1:ToNs(bezier[at + 1]) controlPoint2:ToNs(bezier[at + 2])];
    }
    [path lineToPoint:last];
    [path lineToPoint:NSMakePoint(1.0, last.y)];
    return path;
}

// The width column `index` needs to show each of its texts whole: the
// widest of its header and of the texts in a copy of its own cell, plus what
// the table takes off the column's width for the cell's frame.
CGFloat ColumnWidthFor(NSTableView* table, NSInteger index, NSArray* rows, SEL text) {
    NSTableColumn* column = [[table tableColumns] objectAtIndex:static_cast<NSUInteger>(index)];
    CGFloat widest = [[column headerCell] cellSize].width;
    NSCell* cell = [[[column dataCell] copy] autorelease];
    for (NSUInteger i = 0; i < [rows count]; ++i) {
        [cell setStringValue:[[rows objectAtIndex:i] performSelector:text]];
        widest = std::max(widest, [cell cellSize].width);
    }
    const CGFloat inset = [column width] - NSWidth([table frameOfCellAtColumn:index row:0]);
    return std::ceil(widest + std::max<CGFloat>(inset, 0));
}

} // namespace

// ---- Table rows ----

@implementation ParamsData

- (id)init:(NSString*)name withValue:(NSString*)value {
    self = [super init];
    if (self != nil) {
        m_name = [name retain];
        m_value = [value retain];
    }
    return self;
}

- (void)dealloc {
    [m_name release];
    [m_value release];
    [super dealloc];
}

- (NSString*)name {
    return m_name;
}

- (NSString*)value {
    return m_value;
}

@end

// ---- Tone curves ----

@implementation ParametersToneCurveView

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        m_pParams = new ZfDevelopmentParameters();
        m_pHistogram = new ZfHistogramImage();
    }
    return self;
}

- (void)dealloc {
    delete m_pParams;
    delete m_pHistogram;
    [super dealloc];
}

- (void)_initialize:(ZfDevelopmentParameters*)params {
    if (params != nullptr) {
        ZfDevelopmentParameters* copy = params->Clone();
        if (copy != nullptr) {
            delete m_pParams;
            m_pParams = copy;
        }
    }
    const NSRect bounds = [self bounds];
    // Without a surface (no memory) the view stays blank.
    if (m_pHistogram->Resize(static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height)) == 0)
        (void)m_pHistogram->Draw();
    [self setNeedsDisplay:YES];
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
    if (!m_pHistogram->HasSurface()) return;
    {
        std::unique_lock<std::mutex> lock = m_pHistogram->LockSurface();
        ZfPixmapCache& pixmap = m_pHistogram->GetPixmap();
        const XpPixmapBase* store = pixmap.GetPixelStore();
        const XpPlaneBase* plane = store != nullptr ? store->GetPlane(0) : nullptr;
        if (plane == nullptr) return;
        const int width = pixmap.GetWidth();
        const int height = pixmap.GetHeight();
        (void)platform_layer::DrawBitmapRect(pixmap.GetBuffer(), width, height, plane->GetRowBytes(),
                                             NSMakeRect(0, 0, width, height), [self bounds]);
    }
    [self _drawToneCurves];
}

- (void)_drawToneCurves {
    // The unit square mapped onto the bounds, y upwards.
    const NSRect bounds = [self bounds];
    if (bounds.size.width <= 0 || bounds.size.height <= 0) return;
    NSGraphicsContext* context = [NSGraphicsContext currentContext];
    [context saveGraphicsState];
    NSAffineTransform* unit = [NSAffineTransform transform];
    [unit translateXBy:bounds.origin.x yBy:bounds.origin.y];
    [unit scaleXBy:bounds.size.width yBy:bounds.size.height];
    [unit concat];
    // The master curve first, red last and on top.
    for (int index = XpDevelopmentParameters::kCurveCount - 1; index >= 0; --index) {
        const XpToneCurve* curve = m_pParams->GetToneCurve(index);
        if (curve == nullptr) continue;
        NSBezierPath* path = CurvePath(*curve);
        if (path == nil) continue;
        const CurveColour& colour = kCurveColours[index];
        [[NSColor colorWithCalibratedRed:colour.red green:colour.green blue:colour.blue alpha:colour.alpha] set];
        [path setLineWidth:kCurveLineWidth];
        [path stroke];
    }
    [context restoreGraphicsState];
}

@end

// ---- The dialog ----

@interface ParametersViewController (Sizing)
- (void)_sizeTableToFit;
@end

@implementation ParametersViewController

+ (ParametersViewController*)_create {
    ParametersViewController* controller = [[ParametersViewController alloc] init];
    if (controller == nil) return nil;
    if (!ZmLayoutExists(@"ParametersViewDialog") ||
        ![NSBundle loadNibNamed:@"ParametersViewDialog" owner:controller] || controller->m_window == nil) {
        [controller release];
        return nil;
    }
    return [controller autorelease];
}

- (id)init {
    self = [super init];
    if (self != nil) {
        m_pParams = new ZfDevelopmentParameters();
        m_arrayParams = [[NSMutableArray alloc] init];
    }
    return self;
}

- (void)dealloc {
    [m_tableParameters setDataSource:nil];
    [m_tableParameters setDelegate:nil];
    [m_window setDelegate:nil];
    [m_window release];  // the layout's one top-level object
    [m_arrayParams release];
    delete m_pParams;
    [super dealloc];
}

- (void)_initialize:(ZfDevelopmentParameters*)params {
    [m_viewToneCurve _initialize:params];
    if (params != nullptr) {
        ZfDevelopmentParameters* copy = params->Clone();
        if (copy != nullptr) {
            delete m_pParams;
            m_pParams = copy;
        }
    }
    [m_textName setStringValue:m_pParams->GetName().GetNSString()];

    NSTableColumn* nameColumn = [m_tableParameters tableColumnWithIdentifier:@"Name"];
    NSTableColumn* valueColumn = [m_tableParameters tableColumnWithIdentifier:@"Value"];
    [[nameColumn headerCell] setStringValue:ZfGetString("Strings/ParametersView/Column1").GetNSString()];
    [[valueColumn headerCell] setStringValue:ZfGetString("Strings/ParametersView/Column2").GetNSString()];

    [m_arrayParams removeAllObjects];
    for (const ParameterRow& row : kParameterRows) {
        ParamsData* data = [[ParamsData alloc] init:ZfGetString(row.labelKey).GetNSString()
                                          withValue:row.value(*m_pParams).GetNSString()];
        [m_arrayParams addObject:data];
        [data release];
    }
    [self _sizeTableToFit];
    [m_window setDefaultButtonCell:[m_buttonOk cell]];
    [m_tableParameters reloadData];
}

- (NSWindow*)window {
    return m_window;
}

// Each column as wide as its widest text, so that no label or value is
// cut; room left over goes to the values. When the two columns need more
// than the table shows, the window grows to the right by the difference
// (the table with it, the tone curves and OK keeping their distance from
// its right edge).
- (void)_sizeTableToFit {
    // The table knows its rows, so that a cell's frame can be asked for.
    [m_tableParameters reloadData];
    const NSInteger nameIndex = [m_tableParameters columnWithIdentifier:@"Name"];
    const NSInteger valueIndex = [m_tableParameters columnWithIdentifier:@"Value"];
    NSScrollView* scroll = [m_tableParameters enclosingScrollView];
    if (nameIndex < 0 || valueIndex < 0 || scroll == nil) return;
    NSTableColumn* nameColumn = [[m_tableParameters tableColumns] objectAtIndex:static_cast<NSUInteger>(nameIndex)];
    NSTableColumn* valueColumn = [[m_tableParameters tableColumns] objectAtIndex:static_cast<NSUInteger>(valueIndex)];
    const CGFloat nameWidth = ColumnWidthFor(m_tableParameters, nameIndex, m_arrayParams, @selector(name));
    const CGFloat valueWidth = ColumnWidthFor(m_tableParameters, valueIndex, m_arrayParams, @selector(value));
    const CGFloat shown = [[scroll contentView] bounds].size.width;
    const CGFloat missing = nameWidth + valueWidth - shown;
    if (missing > 0) {
        NSRect frame = [m_window frame];
        frame.size.width += missing;
        [m_window setFrame:frame display:NO];
    }
    const CGFloat room = [[scroll contentView] bounds].size.width;
    [nameColumn setWidth:nameWidth];
    [valueColumn setWidth:std::max(valueWidth, room - nameWidth)];
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    // Only this dialog's own run ends; a window closed outside a run (or
    // under another dialog's run) stops nothing.
    if ([NSApp modalWindow] == m_window) ZmStopModal(NSRunStoppedResponse);
}

- (void)tableViewColumnDidResize:(NSNotification*)notification {
    (void)notification;
    [m_window display];
}

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return static_cast<NSInteger>([m_arrayParams count]);
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    if (row < 0 || static_cast<NSUInteger>(row) >= [m_arrayParams count]) return nil;
    ParamsData* data = [m_arrayParams objectAtIndex:static_cast<NSUInteger>(row)];
    NSString* identifier = [column identifier];
    if ([identifier isEqual:@"Name"]) return [data name];
    if ([identifier isEqual:@"Value"]) return [data value];
    return nil;
}

@end

@implementation ParametersToneCurveView (Outlets)

- (ZfDevelopmentParameters*)pParams {
    return m_pParams;
}

@end

@implementation ParametersViewController (Outlets)

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (NSTableView*)tableParameters {
    return m_tableParameters;
}

- (NSTextField*)textName {
    return m_textName;
}

- (ParametersToneCurveView*)viewToneCurve {
    return m_viewToneCurve;
}

@end
