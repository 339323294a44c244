// BrowserMainView: the view of the browser window that shows the current
// folder's cells in the three view modes. A table view used for its column
// and header machinery only (the report view's columns): it has no rows or
// data source of its own, and draws every cell from the browser view model
// through the bridge BrowserMainViewController. It sits as document view of
// a BrowserScrollView and fits its frame to the view model's view
// rectangle after every layout.
//
// Main thread only. Every drawing and pane method does nothing before the
// bridge is set.
#pragma once

#ifndef __OBJC__
#error "BrowserMainView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpGeometry.h"
#include "XpSharedPtr.h"

@class BrowserHeader;
class BrowserMainViewController;
class TextCaches;
class XpPixmapBase;
class ZbUIObject;

@interface BrowserMainView : NSTableView {
@protected
    // Outlets of the layout: the menu of a click on empty space and the
    // menu of a click on a cell.
    NSMenu* popupMenuOnBackground;
    NSMenu* popupMenuOnContents;
    // The bridge (not owned); nil until setController:.
    BrowserMainViewController* m_pController;
    // The table's corner view as laid out, put back when the header shows.
    NSView* m_cornerView;
    // The cells' laid-out texts (owned); made by awakeFromNib.
    TextCaches* m_pTextCaches;
    // The header installed in place of the layout's (retained).
    BrowserHeader* m_browserHeader;
    // The header's frame as laid out, restored when it shows again.
    NSRect m_headerRect;
    // While drawRect: draws the cells: the area it draws. Backgrounds
    // outside it are not painted (they would not show).
    BOOL m_drawingCells;
    NSRect m_cellsArea;
    // ... and the part of it the pass paints: the rectangle asked for (the
    // drawing is clipped to it) with a margin. Cell parts that miss it keep
    // their hit rectangles but are not painted.
    NSRect m_paintedArea;
    // While the table lays its columns out (tile): the pane keeps its size.
    BOOL m_tiling;
}

// Set-up after the layout: installs a BrowserHeader in the frame of the
// layout's header, keeps the corner view, makes the text cache; the pane
// follows the scroll view's size and its columns are not fitted to it.
- (void)awakeFromNib;

// Stores the bridge (not owned; nil is ignored) and gives it the view's
// size as view and visible rectangle.
- (void)setController:(BrowserMainViewController*)controller;
// The bridge is going away: every later pane call does nothing, also one
// already handed to the main thread.
- (void)clearController;
- (BrowserMainViewController*)controller;
// Creates the report view's columns from the cell layout (identifier the
// column id as "%d", title, width between 40 and 1000). Once, after
// setController:.
- (void)headerInitialize;
// Shows (report view) or hides the column header; a shown header widens
// the view to the columns.
- (void)showHeader:(BOOL)show;
// After a layout: the horizontal scroller outside the thumbnail view, the
// frame from the view model's view rectangle, the cells in view updated.
- (void)arrangeUIObject;
// The part of the pane the scroll view shows, as wide and high as the
// scroll view's inside even where the pane is smaller: the area the view
// model lays out for and asks data for.
- (NSRect)paneVisibleRect;
// Marks the enclosing scroll view for display.
- (void)redraw;
// Marks the pane's rectangle (an NSValue, view coordinates) for display,
// with the margin a cell's texts may paint beyond its bounds.
- (void)redrawRect:(NSValue*)rect;
// Opens the file (POSIX path) as a document and shows it.
- (void)openFile:(NSString*)path;
// An enumeration started (nothing) / completed (the text cache is emptied).
- (void)onEnumStart;
- (void)onEnumFinish;
// After a scroll: the scroll offsets are kept and the cells that came into
// view ask for their data.
- (void)onScroll;

// Drawing of one cell, called by the bridge for each shown cell.
- (void)drawBackground:(const XpSharedPtr<ZbUIObject>*)cell index:(int)index;
- (void)drawThumbnail:(const XpSharedPtr<ZbUIObject>*)cell;
- (void)drawHistogram:(const XpSharedPtr<ZbUIObject>*)cell;
- (void)drawStrings:(const XpSharedPtr<ZbUIObject>*)cell;
// Draws the whole pixmap into `destination` (view coordinates), upright,
// replacing what was there. Nothing for a null pixmap or an empty
// destination.
- (void)drawImage:(const XpSharedPtr<XpPixmapBase>*)image dstRect:(NSRect)destination;

// Shows the context menu for the event over the pane; the pane's right
// click calls it with the menu of the point.
- (void)popUpContextMenu:(NSMenu*)menu withEvent:(NSEvent*)event;

// The header installed by awakeFromNib (nil before) and the text cache.
- (BrowserHeader*)browserHeader;
- (TextCaches*)textCaches;

@end

// The outlets, read by the tests and the test drivers (the setters are for the layout builders).
@interface BrowserMainView (Outlets)
- (NSMenu*)popupMenuOnBackground;
- (NSMenu*)popupMenuOnContents;
- (void)_setPopupMenuOnBackground:(NSMenu*)menu;
- (void)_setPopupMenuOnContents:(NSMenu*)menu;
@end

// The key command (0 open, 1-4 left/right/up/down, 5-6 page up/down, 7 home,
// 8 end, 9 delete) of a key's first character, or -1 for any other key.
int ZmBrowserKeyCommand(unichar character);

// The platform rectangle as an XpRect, each value truncated on its own.
XpRect ZmRectFromNSRect(NSRect rect);
// The XpRect as a platform rectangle.
NSRect ZmNSRectFromRect(const XpRect& rect);
