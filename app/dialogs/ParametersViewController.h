// The parameters viewer: a modal, read-only window showing one saved
// development parameter set of the parameter pool — its name, a two-column
// table of the development settings with their values as text, and a small
// drawing of its four tone curves over an empty histogram grid. The pool
// palette and the batch dialog open it: +_create, _initialize: with the set,
// then [NSApp runModalForWindow:[controller window]]; closing the window (OK
// or the close box) ends the run.
#pragma once

#ifndef __OBJC__
#error "ParametersViewController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

class ZfDevelopmentParameters;
class ZfHistogramImage;

// One row of the table: a setting's label and its value as text.
@interface ParamsData : NSObject {
@protected
    NSString* m_name;
    NSString* m_value;
}
// Keeps both strings (retained; nil is kept as nil).
- (id)init:(NSString*)name withValue:(NSString*)value;
- (NSString*)name;
- (NSString*)value;
@end

// The four tone curves of a set drawn in the unit square over an empty
// histogram image: the master curve, blue and green translucent, red opaque
// on top.
@interface ParametersToneCurveView : NSView {
@protected
    // Owned copy of the shown set.
    ZfDevelopmentParameters* m_pParams;
    // Owned; the background, as large as the view once initialised.
    ZfHistogramImage* m_pHistogram;
}
// A default set and a histogram image without a surface; nil when the
// superclass fails.
- (id)initWithFrame:(NSRect)frame;
// Copies `params` (null keeps the current copy), sizes the histogram image
// to the view's bounds and draws its empty background. When the background
// cannot be allocated, the view draws nothing.
- (void)_initialize:(ZfDevelopmentParameters*)params;
// The background, then the curves; nothing without a background surface.
- (void)drawRect:(NSRect)rect;
// The curves of the set in the unit square mapped onto the bounds.
- (void)_drawToneCurves;
@end

// The shown set, read by the tests.
@interface ParametersToneCurveView (Outlets)
- (ZfDevelopmentParameters*)pParams;
@end

@interface ParametersViewController : NSObject <NSTableViewDataSource, NSTableViewDelegate, NSWindowDelegate> {
@protected
    // Outlets of the layout "ParametersViewDialog" (set by its builder).
    // OK: the window's default button; it closes the window.
    NSButton* m_buttonOk;
    // Columns "Name" and "Value"; this controller is its data source and
    // delegate.
    NSTableView* m_tableParameters;
    NSTextField* m_textName;
    ParametersToneCurveView* m_viewToneCurve;
    // Its delegate is this controller; owned (the layout's top-level object).
    NSWindow* m_window;
    // Owned copy of the shown set.
    ZfDevelopmentParameters* m_pParams;
    // Owned; ParamsData in table order.
    NSMutableArray* m_arrayParams;
}

// A controller with its window loaded from the layout
// "ParametersViewDialog", autoreleased; nil when the layout cannot be
// loaded.
+ (ParametersViewController*)_create;
// A default set and no rows.
- (id)init;
// Shows a copy of `params` (the caller keeps its set; later changes of it do
// not reach the window): the curves, the name, the column headers and the
// fourteen rows of settings. Values are empty for a set without a current
// colour mode. Null shows the default set.
- (void)_initialize:(ZfDevelopmentParameters*)params;
// The dialog window (owned by this controller).
- (NSWindow*)window;

// Closing the window ends the application's modal run.
- (void)windowWillClose:(NSNotification*)notification;
- (void)tableViewColumnDidResize:(NSNotification*)notification;

// The table's data source: one row per ParamsData; nil for another column
// or a row out of range.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;
@end

// The outlets, read by the tests and the test drivers.
@interface ParametersViewController (Outlets)
- (NSButton*)buttonOk;
- (NSTableView*)tableParameters;
- (NSTextField*)textName;
- (ParametersToneCurveView*)viewToneCurve;
@end
