// SelectProfileWindow: the modal chooser of an ICC profile. It shows the
// system's display profile, lists every readable profile of the system's
// profile folders (name from the "desc" tag, device class, creator), by
// default only those of one device class, and ends with the path of the
// row the user chose.
//
// One window of the settings dialog's layout, reused for every choice: each
// _initialize:andSelectedProfilePath: reads the profiles anew. The caller
// runs it with [NSApp runModalForWindow:], which answers 1 for OK (or a
// double-click) and 0 for the close box. Main thread only.
#pragma once

#ifndef __OBJC__
#error "SelectProfileWindow.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "XpString.h"
#include "ZmModalPanel.h"
#include "ZmProfileData.h"

@interface SelectProfileWindow : ZmModalPanel {
@protected
    // Outlets (set by -_buildControls). OK is enabled only with a row
    // selected.
    NSButton* m_buttonOk;
    // On: only profiles of the chosen class are listed.
    NSButton* m_checkShowOnlyMonitorProfile;
    // Not editable; the system's display profile's description.
    NSTextField* m_editSystemSelectedProfile;
    // Columns "Name", "Type", "Maker"; the window is its data source and
    // delegate.
    NSTableView* m_tableProfiles;
    // Owned: the readable profiles in the folders' order, and the indexes
    // into it of the rows shown.
    std::vector<ZmProfileData>* m_pProfiles;
    std::vector<int>* m_pFilteredProfiles;
    // Owned: the device class to list ("" lists every class) and the path
    // chosen so far.
    XpString* m_pProfileType;
    XpString* m_pSelectedProfilePath;
}

// Empty lists and path.
- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer;

// Prepares one choice: keeps the class and the path (what _profilePath
// answers until a row is chosen), shows the system's display profile when
// it has a description, reads the system's profiles, turns the class filter
// on and fills the table. No row is selected.
- (void)_initialize:(NSString*)profileType andSelectedProfilePath:(const XpString&)path;
// Fills the table with the profiles the filter lets through, in list order,
// and clears the selection.
- (void)_filterProfiles;
// The chosen path (the one given to _initialize:... until a row is chosen).
- (XpString)_profilePath;
- (void)_updateControls;

// OK and the table's double-click: with a row selected, its path becomes
// the choice and the run ends with 1; nothing without a selection.
- (void)receiveOk:(id)sender;
// The filter check box.
- (void)receiveShowAllType:(id)sender;

// The table's data source and delegate.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;
- (void)tableViewSelectionDidChange:(NSNotification*)notification;

@end

// The outlets, read by the tests and the test drivers.
@interface SelectProfileWindow (Outlets)
- (NSButton*)buttonOk;
- (NSButton*)checkShowOnlyMonitorProfile;
- (NSTextField*)editSystemSelectedProfile;
- (NSTableView*)tableProfiles;
@end

@interface SelectProfileWindow (SelectProfileWindowLayout)
// Makes the window's controls, wired to the actions above. Called once by
// the layout that makes the window.
- (void)_buildControls;
@end
