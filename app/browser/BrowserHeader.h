// BrowserHeader: the column header of the browser pane's report view. It
// draws the column titles with the sort indicator on the column of the view
// model's sort key (none when that key has no column), and tells the bridge
// when a column is being resized so that the cells follow.
//
// Main thread only.
#pragma once

#ifndef __OBJC__
#error "BrowserHeader.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

class BrowserMainViewController;

@interface BrowserHeader : NSTableHeaderView {
@protected
    // The bridge (not owned); nil until set.
    BrowserMainViewController* m_pMainViewController;
    // Direction of the sort indicator; YES after init.
    BOOL m_bAscending;
    // Column id of the sorted column; 0 after init.
    int m_sortKey;
}

// Stores the bridge (not owned; nil: resizing tells nobody).
- (void)setMainViewController:(BrowserMainViewController*)controller;
// The direction and the column id of the sort; the header shows them at its
// next drawing.
- (void)setSortOrder:(BOOL)ascending;
- (void)setSortKey:(int)key;
- (BOOL)sortOrder;
- (int)sortKey;
// The index of the table column whose identifier is the sort key written as
// "%d", or -1 when the key has no column.
- (NSInteger)sortedColumn;
// The title the header shows for the column: its whole title when it fits
// the column's text area (less the sort indicator's room on the sorted
// column), else as much of its start as fits followed by an ellipsis; nil
// for a column that does not exist.
- (NSString*)shownTitleOfColumn:(NSInteger)column;
@end
