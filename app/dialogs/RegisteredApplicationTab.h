// RegisteredApplicationTab: the settings tab of the send-to applications,
// the other applications an open image can be sent to. The tab works on a
// private copy of the configuration's list (at most 3 entries), changed by
// Add, Edit (also a double-click on a row) and Delete, and written back in
// its order when the dialog applies.
//
// An object of the settings dialog's layout. Main thread only.
#pragma once

#ifndef __OBJC__
#error "RegisteredApplicationTab.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "SettingsTabBase.h"

class ZfExportParameters;
@class RegisterApplicationSettingsWindow;

// The most send-to applications there may be.
constexpr int kZmMaxRegisteredApplications = 3;

@interface RegisteredApplicationTab : SettingsTabBase {
@protected
    // Outlets (set by the layout).
    NSButton* m_buttonAdd;
    NSButton* m_buttonDelete;
    NSButton* m_buttonEdit;
    // The window that adds or edits one entry (an object of the same
    // layout).
    RegisterApplicationSettingsWindow* m_detailSettingsWindow;
    // Columns "Icon" and "Name"; the tab is its data source and delegate.
    NSTableView* m_tableApplications;
    // Owned; the entries as the tab shows them.
    std::vector<ZfExportParameters>* m_pApplications;
}

- (id)init;

// The base, then a copy of the configuration's list; the table's
// double-click edits.
- (void)_initialize:(id<ZmSettingsTabParent>)parent;
// Reloads the table; Add only below the limit, Edit and Delete only with a
// row selected.
- (void)_updateControls;
// Nothing unless modified; the configuration's list is replaced by the
// tab's, in its order.
- (void)_apply;

// The entries as the tab holds them now (owned by the tab).
- (const std::vector<ZfExportParameters>*)_applications;

- (void)receiveAdd:(id)sender;
- (void)receiveEdit:(id)sender;
- (void)receiveDelete:(id)sender;

// The table's data source and delegate.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;
- (void)tableView:(NSTableView*)tableView
    willDisplayCell:(id)cell
     forTableColumn:(NSTableColumn*)column
                row:(NSInteger)row;
- (void)tableViewSelectionDidChange:(NSNotification*)notification;

@end

// The outlets, read by the tests and the test drivers (the setters are for the layout builders).
@interface RegisteredApplicationTab (Outlets)
- (NSButton*)buttonAdd;
- (NSButton*)buttonDelete;
- (NSButton*)buttonEdit;
- (RegisterApplicationSettingsWindow*)detailSettingsWindow;
- (NSTableView*)tableApplications;
- (void)_setDetailSettingsWindow:(RegisterApplicationSettingsWindow*)detailSettingsWindow;
@end
