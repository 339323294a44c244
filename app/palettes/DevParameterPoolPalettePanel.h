// DevParameterPoolPalettePanel: the palette of saved settings (raw images
// only). It lists the named development-parameter sets of the
// configuration's parameter pool and lets the user apply the selected set to
// the front raw image (one undo step), save the front image's settings as a
// new set under a name, delete the selected set (no confirmation; forward
// delete, or Control with delete, in the list does the same) and look at the
// selected set's values in the parameters viewer.
//
// DevParameterPoolSaveWindow: the small window of that palette in which the
// name of a new set is typed (at most kDevParameterPoolNameMaxLength
// characters; OK only with a name), run modally by the palette.
//
// Both are made by the "Panels" layout and kept by the palette manager; the
// pool itself belongs to the configuration and is reached only through the
// manager's development view model. Main thread only.
#pragma once

#ifndef __OBJC__
#error "DevParameterPoolPalettePanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "DevPalettePanel.h"
#include "ZmModalPanel.h"

// The longest name a saved set gets from the save window, in characters.
constexpr NSUInteger kDevParameterPoolNameMaxLength = 60;

@interface DevParameterPoolSaveWindow : ZmModalPanel <NSTextFieldDelegate> {
@protected
    // Outlets (set by the palette's content builder). OK is the default
    // button (Return) and ends the run with 1; the close box ends it with 0.
    NSButton* m_buttonOk;
    // The window is the name field's delegate.
    NSTextField* m_editName;
}

// Makes the window's controls wired to its actions. Called once by the
// builder that makes the window.
- (void)_buildControls;
// Before each run: OK becomes the default button, the name field is emptied
// and OK is disabled; the end code is 0.
- (void)_initialize;
// The name field's text.
- (NSString*)_name;
// The name field's delegate: a text longer than the limit is cut to its
// first kDevParameterPoolNameMaxLength characters (never inside a composed
// character); OK is enabled exactly when the field is not empty.
- (void)controlTextDidChange:(NSNotification*)notification;
// Ends the run with 1 when OK is enabled (a name is typed); nothing
// otherwise.
- (void)receiveOk:(id)sender;

@end

// The outlets, read by the tests and the test drivers.
@interface DevParameterPoolSaveWindow (Outlets)
- (NSButton*)buttonOk;
- (NSTextField*)editName;
@end

@interface DevParameterPoolPalettePanel : DevPalettePanel <NSTableViewDataSource, NSTableViewDelegate> {
@protected
    // Outlets (set by the palette's content builder).
    NSButton* m_buttonApply;
    NSButton* m_buttonDelete;
    NSButton* m_buttonSave;
    NSButton* m_buttonView;
    // The layout's save window (owned by the palette manager as one of the
    // layout's top-level objects).
    DevParameterPoolSaveWindow* m_saveWindow;
    // One column of names; the palette is its data source and delegate.
    NSTableView* m_tableParameters;
}

// The development palette's set-up, then the buttons and the column width
// follow the pool.
- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view;
// Apply, Delete and View are enabled exactly when a row of the pool is
// selected.
- (void)_updateControls;
// The column's minimum width becomes the width the widest name needs in it,
// and the table is sized to fit its scroll view (wider when a name needs
// it). Nothing when the table has no column.
- (void)_updateTableColumnWidth;

// The selected row when it is an entry of the pool; -1 otherwise.
- (NSInteger)_selectedEntry;

// Each action does nothing without a selected entry (Save excepted) or
// without the view model. Apply: the entry's settings and curves go into the
// front raw image's current colour mode as one undoable step (nothing
// without a front document with development parameters). Delete: the entry
// leaves the pool at once. Save: the save window runs; after OK the front
// image's whole parameter set is appended under the typed name (names may
// repeat). View: the parameters viewer shows a copy of the entry, modally;
// nothing when it cannot be made.
- (void)receiveApply:(id)sender;
- (void)receiveDelete:(id)sender;
- (void)receiveSave:(id)sender;
- (void)receiveView:(id)sender;

// While the list is the palette's first responder, forward delete without
// a modifier key (Command, Shift, Option, Control), or delete with Control
// held, deletes the selected entry. Every other key reaching the palette is
// ignored.
- (void)keyDown:(NSEvent*)event;

// The table's data source and delegate: one row per pool entry showing its
// name (nil outside the pool); a change of selection updates the buttons.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;
- (void)tableViewSelectionDidChange:(NSNotification*)notification;

@end

// The outlets, read by the tests and the test drivers.
@interface DevParameterPoolPalettePanel (Outlets)
- (NSButton*)buttonApply;
- (NSButton*)buttonDelete;
- (NSButton*)buttonSave;
- (NSButton*)buttonView;
- (DevParameterPoolSaveWindow*)saveWindow;
- (NSTableView*)tableParameters;
@end
