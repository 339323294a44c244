// ZmDocumentController: the application's document controller. Made by the
// main layout before anything asks for the shared document controller, so
// it is the shared one. It keeps the Undo and Redo titles the main menu was
// laid out with, hands command validation to the front document, opens one
// file at a time, starts the open panel where the user was, matches file
// extensions without regard to case, and shows the about box. Main thread
// only.
#pragma once

#ifndef __OBJC__
#error "ZmDocumentController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "ZmApplication.h"

// What the application's delegate tells the open panel about the browser
// (a window this controller does not see).
@protocol ZmBrowserFolderSource <NSObject>
// The folder the browser shows, as a full path; nil without a browser.
- (NSString*)_browserFolderPath;
@end

@interface ZmDocumentController : NSDocumentController <ZmCommandValidator> {
    NSString* m_originalUndoName;
    NSString* m_originalRedoName;
}

// The titles of the main menu's Undo (kTagUndo) and Redo (kTagRedo) items
// inside the Edit menu (kTagEditMenu) as laid out, else "Undo" and "Redo";
// owned by the controller (not retained for the caller).
- (NSString*)_getOriginalUndoName;
- (NSString*)_getOriginalRedoName;

// The front document's answer; NO without a front document.
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked;

// Where the open panel starts: the folder of the file opened last (kept in
// the user defaults for the next start), else the folder the browser shows
// (the application's delegate as a ZmBrowserFolderSource), else the home
// folder; each only while it is a folder.
- (NSString*)_openPanelFolder;

// The about box, run modally; nothing when its layout cannot be loaded.
- (void)receiveHelpAboutBox:(id)sender;
// Nothing: the Undo and Redo items find this target when no image document
// is in front, and then show their plain titles, disabled.
- (void)receiveEditUndo:(id)sender;
- (void)receiveEditRedo:(id)sender;
// Nothing: the callback of closing all documents.
- (void)didCloseAllSelector:(id)controller didCloseAll:(BOOL)didCloseAll contextInfo:(void*)contextInfo;

@end
