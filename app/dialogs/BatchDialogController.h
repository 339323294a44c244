// BatchDialogController: the modal batch-conversion dialog. The user picks
// the raw files to convert (those selected in the browser, or a folder,
// optionally with its sub-folders), a target folder, how the new files are
// named (the source names, or a prefix and a running number), the output
// type with its settings (edited in BatchDetailWindow) and whether a saved
// parameter set of the pool replaces each file's own development settings.
// Save checks the run through the batch view model (ZfViewBatch), which
// talks to the user itself, and converts the files on the view model's
// thread while the progress dialog shows the passes and the log; the dialog
// stays open for another run. The output settings of each type live in
// "BatchParameter<Type>.xml" in the preferences folder, the states of ten
// controls in the user defaults (ControlStateReminder); both are written
// whenever the dialog closes, also when it is cancelled.
//
// The application controller makes it with +_create, passes the browser's
// selection (_setFilePaths:) and folder (_setFolderPath:), calls
// _initialize and runs [controller window] modally; closing the window ends
// that run. Main thread only.
#pragma once

#ifndef __OBJC__
#error "BatchDialogController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "XpString.h"

@class BatchDetailWindow;
@class ZmLayoutBuild;
class ZfExportParameters;
class ZfViewBatch;

@interface BatchDialogController : NSObject <NSTableViewDataSource, NSTableViewDelegate, NSTextFieldDelegate, NSWindowDelegate> {
@protected
    // Outlets of the layout "BatchDialog" (set by its builder).
    NSButton* m_buttonBrowseSourceFolder;
    NSButton* m_buttonBrowseTargetFolder;
    NSButton* m_buttonDetail;
    NSButton* m_buttonSave;
    NSButton* m_buttonViewParameter;
    NSButton* m_checkIncludeSubFolders;
    // The output-settings window (the layout's second top-level object).
    BatchDetailWindow* m_detailWindow;
    // Its delegate is this controller (the prefix is cut to 30 characters).
    NSTextField* m_editPrefixName;
    // Folders as this platform writes paths ("/home/pat/Pictures"); a
    // typed "~/..." or the colon form of older versions is taken too.
    NSTextField* m_editSourceFolder;
    NSTextField* m_editTargetFolder;
    // Items tagged 1 WJ2, 2 JPEG, 3 TIFF.
    NSPopUpButton* m_popupFileType;
    // The names of the parameter-pool entries, in pool order.
    NSPopUpButton* m_popupSavedParameter;
    NSButton* m_radioSelectedFiles;
    NSButton* m_radioSourceFolder;
    // Row 0 keeps the source names, row 1 uses prefix and number.
    NSMatrix* m_radioUseName;
    // Row 0 keeps each file's settings, row 1 applies a saved set.
    NSMatrix* m_radioUseParameter;
    // The selected raw files; this controller is its data source and
    // delegate.
    NSTableView* m_tableSelectedFiles;
    // The summary of the current type's settings.
    NSTextField* m_textCurrentParameter;
    // The dialog; its delegate is this controller.
    NSWindow* m_window;
    // Owned output settings indexed by type (1 WJ2, 2 JPEG, 3 TIFF; entry 0
    // is not used).
    ZfExportParameters* m_pParams[4];
    // Owned batch view model (observing, plug not connected); ended with
    // Dispose in dealloc.
    ZfViewBatch* m_pViewBatch;
    // Owned: the selected raw files (POSIX paths) and the browser's folder.
    std::vector<XpString>* m_pFilePaths;
    XpString* m_pFolderPath;
}

// A controller with its layout loaded, autoreleased; nil when the layout
// cannot be loaded.
+ (BatchDialogController*)_create;

// The batch view model (observing), four default output settings with the
// types 1, 2 and 3 in entries 1 to 3, no files and no folder.
- (id)init;

// Keeps the raw files (WJX, WJ2) of `paths` and drops the others; nil does
// nothing.
- (void)_setFilePaths:(const std::vector<XpString>*)paths;
// Copies the browser's folder (a POSIX path); nil does nothing.
- (void)_setFolderPath:(const XpString*)path;

// Fills the pop-ups (types; pool entries), puts the browser's folder into
// both folder fields, restores the remembered control states (a remembered
// folder wins), loads the three settings files and enables the controls.
- (void)_initialize;
// Enabling by the radios, the pool and the type; the settings summary.
- (void)_updateControls;

// The settings file of a type: missing or damaged files leave `params` as
// it was, and the entry keeps its type. Failed writes are not reported.
- (void)_loadParameter:(ZfExportParameters*)params withType:(int)type;
- (void)_storeParameter:(ZfExportParameters*)params withType:(int)type;

// The dialog window (owned by this controller).
- (NSWindow*)window;

// Actions.
- (void)_receivePopupFileType:(id)sender;
- (void)_receivePopupSavedParameter:(id)sender;
- (void)_receiveRadioUseName:(id)sender;
- (void)_receiveRadioUseParameter:(id)sender;
// Source = the selected files (the folder radio goes off), and back.
- (void)_receiveRadioSelectedFolder:(id)sender;
- (void)_receiveRadioSourceFolder:(id)sender;
// Cancel: the window closes (the states are still remembered).
- (void)_receiveCancel:(id)sender;
// A folder chooser as a sheet; on OK the field gets the folder's path
// (a chosen source also fills an empty target).
- (void)_receiveBrowseSourceFolder:(id)sender;
- (void)_receiveBrowseTargetFolder:(id)sender;
// The ends of the two sheets; contextInfo 0 source, 1 target.
- (void)_folderPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo;
// The output settings of the selected type in the detail window; its OK
// takes bit depth, colour space and quality.
- (void)_receiveDetail:(id)sender;
// The selected pool entry in the parameters viewer.
- (void)_receiveViewParameter:(id)sender;
// Checks and runs the batch; the dialog stays open.
- (void)_receiveSave:(id)sender;

// The window's delegate: remembers the ten control states and the three
// settings files and ends the modal run.
- (void)windowWillClose:(NSNotification*)notification;
// The prefix field's delegate: more than 30 characters are cut to 30.
- (void)controlTextDidChange:(NSNotification*)notification;

// The table of selected files: a row shows the file's name as the Finder
// shows it; rows can be selected, and draw in black, only while the
// selected files are the source.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;
- (BOOL)tableView:(NSTableView*)tableView shouldSelectRow:(NSInteger)row;
- (void)tableView:(NSTableView*)tableView
    willDisplayCell:(id)cell
     forTableColumn:(NSTableColumn*)column
                row:(NSInteger)row;

@end

// The outlets, read by the tests and the test drivers.
@interface BatchDialogController (Outlets)
- (NSButton*)buttonBrowseSourceFolder;
- (NSButton*)buttonDetail;
- (NSButton*)buttonSave;
- (NSButton*)buttonViewParameter;
- (NSButton*)checkIncludeSubFolders;
- (BatchDetailWindow*)detailWindow;
- (NSTextField*)editPrefixName;
- (NSTextField*)editSourceFolder;
- (NSTextField*)editTargetFolder;
- (NSPopUpButton*)popupFileType;
- (NSPopUpButton*)popupSavedParameter;
- (NSButton*)radioSelectedFiles;
- (NSButton*)radioSourceFolder;
- (NSMatrix*)radioUseName;
- (NSMatrix*)radioUseParameter;
- (NSTableView*)tableSelectedFiles;
- (NSTextField*)textCurrentParameter;
@end

@interface BatchDialogController (BatchDialogLayout)
// The builder of the layout "BatchDialog".
- (void)_buildBatchDialogLayout:(ZmLayoutBuild*)build;
@end
