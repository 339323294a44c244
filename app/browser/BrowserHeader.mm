// BrowserHeader: the report view's column header with the sort indicator.
#import <AppKit/AppKit.h>

#include "BrowserHeader.h"

#include <algorithm>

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

// Whether the toolkit has the sort indicator image of the direction. The
// answer is looked up once per direction and kept: a name the toolkit does
// not know is searched for again on disk at every lookup (the toolkit keeps
// only the images it found), which cost tens of milliseconds at each
// drawing of the header, and every scroll step of the report view draws it.
bool HasSortIndicatorImage(BOOL ascending) {
    static int known[2] = {-1, -1};  // descending, ascending: -1 not looked up yet
    int& answer = known[ascending ? 1 : 0];
    if (answer < 0)
        answer = [NSImage imageNamed:(ascending ? @"NSAscendingSortIndicator" : @"NSDescendingSortIndicator")] != nil
                     ? 1
                     : 0;
    return answer != 0;
}

// The room the sort indicator takes at the right of its column.
constexpr CGFloat kIndicatorRoom = 16;

// The title, or as much of its start as fits `width` with an ellipsis
// after it (the ellipsis alone when not even one character does).
NSString* FittedTitle(NSString* title, NSFont* font, CGFloat width) {
    NSDictionary* attributes = font != nil ? [NSDictionary dictionaryWithObject:font forKey:NSFontAttributeName]
                                           : [NSDictionary dictionary];
    if ([title sizeWithAttributes:attributes].width <= width) return title;
    NSString* ellipsis = [NSString stringWithFormat:@"%C", static_cast<unichar>(0x2026)];
    for (NSUInteger length = [title length]; length > 0; --length) {
        // Whole characters only: a cut never splits a composed sequence.
        const NSRange kept = [title rangeOfComposedCharacterSequenceAtIndex:length - 1];
        if (NSMaxRange(kept) != length) continue;
        NSString* shortened = [[title substringToIndex:length] stringByAppendingString:ellipsis];
        if ([shortened sizeWithAttributes:attributes].width <= width) return shortened;
    }
    return ellipsis;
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

- (NSString*)shownTitleOfColumn:(NSInteger)column {
    NSArray* columns = [[self tableView] tableColumns];
    if (column < 0 || column >= static_cast<NSInteger>([columns count])) return nil;
    NSTableHeaderCell* cell = static_cast<NSTableHeaderCell*>([[columns objectAtIndex:column] headerCell]);
    const NSRect frame = [self headerRectOfColumn:column];
    CGFloat width = NSWidth([cell titleRectForBounds:frame]);
    if (column == [self sortedColumn]) width -= kIndicatorRoom;
    NSString* title = [cell stringValue];
    return FittedTitle(title != nil ? title : @"", [cell font], std::max<CGFloat>(width, 0));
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
        // A title too long for its column is drawn shortened with an
        // ellipsis by a copy of the cell, the column keeping its title.
        NSString* shown = [self shownTitleOfColumn:static_cast<NSInteger>(i)];
        if (shown != nil && ![shown isEqualToString:[cell stringValue]]) {
            NSTableHeaderCell* shortened = [[cell copy] autorelease];
            [shortened setStringValue:shown];
            [shortened drawWithFrame:frame inView:self];
        } else {
            [cell drawWithFrame:frame inView:self];
        }
        if (!isSorted) continue;
        if (HasSortIndicatorImage(m_bAscending)) {
            [cell drawSortIndicatorWithFrame:frame inView:self ascending:m_bAscending priority:0];
        } else {
            DrawIndicatorTriangle(frame, m_bAscending, [self isFlipped]);
        }
    }
}

@end
