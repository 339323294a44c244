// ApplicationController: the application's delegate and the owner of the
// process-wide user-interface objects. It starts the framework, loads and
// saves the configuration, warns once on an unsupported system, offers once
// per user to register installed image editors as send-to targets, builds
// the palettes, the toolbar and the send-to menu, registers the command
// validators, opens the browser window, answers the application-wide menu
// and toolbar commands, and stores what must survive a quit.
//
// Made by the main layout together with the document controller and the
// toolbar panel, and kept until the process ends. Main thread only, except
// PostNotification: and UpdateUI (the framework's threads).
#pragma once

#ifndef __OBJC__
#error "ApplicationController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <string>
#include <vector>

#include "ZmApplication.h"
#include "ZmPaletteHost.h"
#include "ZmUIPlugCallbacks.h"

@class BrowserController;
@class PaletteManager;
@class ToolbarPanel;
@class ZmDocumentController;

// A name given from outside (the command line, a file manager, a later
// start) as a full path: "~" is the home folder ($HOME, as the desktop's
// other programs take it), a relative name is taken from the working folder.
NSString* ZmFullPathOfName(NSString* name);

@interface ApplicationController : NSObject <ZmCommandValidator, ZmViewModelOwner, ZmPaletteHost> {
@protected
    // Outlets of the main layout (set by its builder).
    ZmDocumentController* m_documentController;
    ToolbarPanel* m_toolbar;
    PaletteManager* m_paletteManager;
    BrowserController* m_browserController;
    NSString* m_originalRegisteredApplicationName;
}

// Start-up: the registered defaults "NSNavLastUserSetHideExtensionButtonState"
// = NO and "NSDisabledCharacterPaletteMenuItem" = YES, the framework's
// application object, and this controller plugged into the application
// object (which hands over the prompts held since it was made).
- (void)awakeFromNib;
// The launch sequence: configuration, platform check, image-editor search,
// palettes, toolbar, send-to menu, validators, browser.
- (void)applicationWillFinishLaunching:(NSNotification*)notification;
// NO: no untitled document is ever opened.
- (BOOL)applicationShouldOpenUntitledFile:(NSApplication*)sender;
// The files and folders named at start (the command line, a file manager's
// "Open with"), as the platform hands them on, each as _openNamedPath:
// takes it.
- (void)application:(NSApplication*)sender openFiles:(NSArray*)filenames;
- (BOOL)application:(NSApplication*)sender openFile:(NSString*)filename;
// Opens one name given from outside (relative names are taken from the
// working folder, "~" is the home folder, $HOME): a folder is shown in the
// browser (made and brought forward when needed), a file opens as a
// document. A name that cannot be opened gets one message that names it
// and says why: a missing name or one of a kind no document takes is
// reported here, a file that cannot be read by its reader's error (see
// _processWaitableNotify:). YES when the folder or document is shown.
- (BOOL)_openNamedPath:(NSString*)name;
// Closes the palettes (they store their visibility and the master
// palette's folded state, and the development view model ends), stores
// whether the browser is shown (when it was ever made), stops the browser
// (its window closes, storing its settings, and its core's threads end) and
// saves config.xml into the preferences folder, made when missing; errors
// are ignored. The platform then closes the other windows and ends the
// process from within its quit without freeing the application object, so
// the framework's application object stays to the end, its threads idle.
- (void)applicationWillTerminate:(NSNotification*)notification;

- (PaletteManager*)paletteManager;
// The palette manager, as the windows below the controller reach it.
- (id<ZmPalettes>)palettes;
- (BrowserController*)browserController;
// The main layout's document controller and toolbar panel (set once by
// its builder; the toolbar is owned by this controller).
- (ZmDocumentController*)documentController;
- (void)_setDocumentController:(ZmDocumentController*)documentController;
- (ToolbarPanel*)toolbar;
- (void)_setToolbar:(ToolbarPanel*)toolbar;
// The toolbar, when shown, comes to the front again (above a window that
// has just come forward: without a window manager the X server stacks
// windows in the order they came forward, whatever their levels).
- (void)_orderToolbarFront;
// Makes the browser on first use (and registers it as a validator), then
// brings its window to the front as the key window.
- (void)openBrowser;
// NO only when "FileBrowser"/"ShowCmd" is stored as 0.
- (BOOL)shouldBrowserOpen;
// "FileBrowser"/"ShowCmd" = whether the browser window is visible; nothing
// when the browser was never made.
- (void)saveBrowserState;

// Rebuilds the send-to items of the Tool menu (kTagToolMenu) from the
// configuration's registered applications (tags kTagSendToFirst to
// kTagSendToLast).
- (void)_updateMenuBar;
// Once per user ("CheckPhotoshop"): looks for image editors in the
// application folders and offers to register them as send-to targets.
- (void)_checkPhotoshop;
// The same search over the given folders (the application folders of
// GNUstep and the freedesktop entry folders, or a test's own).
- (void)_checkPhotoshopInFolders:(const std::vector<std::string>&)folders;
// Collects the editors below folder (their paths: application folders or
// desktop entries), down to three folder levels below a root (depth 0).
- (void)_enumApplications:(NSString*)folder
                    depth:(int)depth
               photoshops:(NSMutableArray*)photoshops
                 elements:(NSMutableArray*)elements;
// Asks whether to register the found editors (message: the question's
// text); YES for Yes.
- (BOOL)_askToRegisterEditors:(NSString*)message;
// Opens the help page with the user's default application.
- (void)_openHelpFile:(NSString*)path;

// Actions (menu items and toolbar buttons).
- (void)receiveCloseAllDocuments:(id)sender;
- (void)receiveToolHand:(id)sender;
- (void)receiveToolZoom:(id)sender;
- (void)receiveToolSelectArea:(id)sender;
- (void)receivePalette:(id)sender;
- (void)receivePaletteHidePalettes:(id)sender;
- (void)receiveViewToolbar:(id)sender;
- (void)receiveFileOpenBrowser:(id)sender;
- (void)receiveBatch:(id)sender;
- (void)receiveApplicationSettings:(id)sender;
- (void)receiveHelp:(id)sender;

// Command validation: tags 201, 205, 401, 601-603, 701-716; everything
// disabled while a modal window runs.
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked;
- (BOOL)validateMenuItem:(NSMenuItem*)item;

// The application object's plug (framework threads). Information,
// warnings, errors and the reserved prompt kind travel to the main thread
// as prompt events (their posters wait for the answer there); answers NO
// for every kind.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
// Nothing to refresh.
- (void)UpdateUI;
// Main thread, from a prompt event: value holds the address of the event
// record's shared pointer (valid for the call). An error of reading a
// document whose message does not name the file is shown with the file's
// name before it. Answers the prompt: at
// once when the user asked not to see it again (ZmAutomaticAnswer), else
// through the message dialog; without the dialog, Cancel when offered,
// else No, else the automatic answer, with a line on standard error. Then
// _processPostErrorNotify:.
- (void)_processWaitableNotify:(NSValue*)value;
// An error of reading a document (code 10002) about a document closes the
// first open document whose framework document it names; anything else
// does nothing.
- (void)_processPostErrorNotify:(XpSharedPtr<ZfNotification>*)notification;

@end
