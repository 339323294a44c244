// BrowserHeader: the report view's column header with the sort indicator.
#import <AppKit/AppKit.h>

#include "BrowserHeader.h"
#include "BrowserMainViewController.h"

namespace {

// A small filled triangle at the right end of `frame`, pointing up for an
// ascending sort: drawn where the toolkit has no indicator image.
void DrawIndicatorTriangle(NSRect frame, BOOL ascending, BOOL flipped) {
    const CGFloat size = 7;
    const CGFloat right = NSMaxX(frame) - 6;
    const CGFloat midY = NSMidY(frame);
    // "Up" on screen is towards smaller y in a flipped view.
    const BOOL pointUp = ascending;
    const CGFloat tipY = (pointUp != flipped) ? midY + size / 2 : midY - size / 2;
    const CGFloat baseY = (pointUp != flipped) ? midY - size / 2 : midY + size / 2;
    NSBezierPath* path = [NSBezierPath bezierPath];
    [path moveToPoint:NSMakePoint(right - size, baseY)];
    [path lineToPoint:NSMakePoint(right, baseY)];
    [path lineToPoint:NSMakePoint(right - size / 2, tipY)];
    [path closePath];
    [[NSColor darkGrayColor] set];
    [path fill];
}

} // namespace

@implementation BrowserHeader

- (id)initWithFrame:(NSRect)frame {
    self = [super initWithFrame:frame];
    if (self != nil) {
        m_bAscending = YES;
        m_sortKey = 0;
    }
    return self;
}

- (void)setMainViewController:(BrowserMainViewController*)controller {
    m_pMainViewController = controller;
}

- (void)setSortOrder:(BOOL)ascending {
    m_bAscending = ascending;
    [self setNeedsDisplay:YES];
}

- (void)setSortKey:(int)key {
    m_sortKey = key;
    [self setNeedsDisplay:YES];
}

- (BOOL)sortOrder {
    return m_bAscending;
}

- (int)sortKey {
    return m_sortKey;
}

- (NSInteger)sortedColumn {
    NSString* identifier = [NSString stringWithFormat:@"%d", m_sortKey];
    NSArray* columns = [[self tableView] tableColumns];
    const NSUInteger count = [columns count];
    for (NSUInteger i = 0; i < count; ++i) {
        id columnIdentifier = [[columns objectAtIndex:i] identifier];
        if ([columnIdentifier isKindOfClass:[NSString class]] && [columnIdentifier isEqualToString:identifier])
            return static_cast<NSInteger>(i);
    }
    return -1;
}

- (NSInteger)resizedColumn {
    if (m_pMainViewController != nullptr) m_pMainViewController->ApplyTableColumns();
    return [super resizedColumn];
}

- (NSInteger)columnAtPoint:(NSPoint)point {
    return [super columnAtPoint:point];
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
    NSTableView* table = [self tableView];
    if (table == nil) return;
    NSArray* columns = [table tableColumns];
    const NSInteger sorted = [self sortedColumn];
    const NSUInteger count = [columns count];
    for (NSUInteger i = 0; i < count; ++i) {
        NSTableColumn* column = [columns objectAtIndex:i];
        NSTableHeaderCell* cell = static_cast<NSTableHeaderCell*>([column headerCell]);
        const NSRect frame = [self headerRectOfColumn:static_cast<NSInteger>(i)];
        const BOOL isSorted = static_cast<NSInteger>(i) == sorted;
        [cell setHighlighted:isSorted];
        [cell drawWithFrame:frame inView:self];
        if (!isSorted) continue;
        if ([NSImage imageNamed:(m_bAscending ? @"NSAscendingSortIndicator" : @"NSDescendingSortIndicator")] != nil) {
            [cell drawSortIndicatorWithFrame:frame inView:self ascending:m_bAscending priority:0];
        } else {
            DrawIndicatorTriangle(frame, m_bAscending, [self isFlipped]);
        }
    }
}

@end
