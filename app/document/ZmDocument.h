// ZmDocument: the application's document, one per open image file (WJX, WJ2,
// JPEG or TIFF). It opens the file through the framework's document
// controller, owns the shared pointer to the framework document and a plain
// framework view that reports changes of the undo history, makes the image
// window, answers the command tags of the image window and carries out the
// edit and view commands: undo and redo (one or several steps), copy and
// paste of development parameters, rotation, zoom, the two-pane display and
// its synchronisation, the warning colours and the working colour space.
//
// Main thread only, except PostNotification: and UpdateUI (the framework's
// dispatcher threads), which hand every change to the main thread.
#pragma once

#ifndef __OBJC__
#error "ZmDocument.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "MyDocumentMembers.h"
#include "ZmApplication.h"
#include "ZmUIPlugCallbacks.h"

class ZfView;

@interface ZmDocument : NSDocument <ZmFrameworkDocument, ZmCommandValidator, ZmViewModelOwner> {
    // Owned; its shared pointer stays empty until the file was read.
    MyDocumentMembers* m_pMembers;
    // Owned view model; ended with Dispose in dealloc.
    ZfView* m_pViewDocument;
    // The save panel's accessory view, lent by the window controller.
    NSView* m_saveAccessoryView;
    // 0 save, 1 save as, 2 save to: the save in progress.
    int m_saveOperationType;
    // YES once close ended the framework document.
    BOOL m_closed;
}

// Reads the file through the framework. YES with a document; NO otherwise
// (the framework has already told the user why).
- (BOOL)readFromFile:(NSString*)fileName ofType:(NSString*)docType;
// The record holding the framework document (owned by this object).
- (MyDocumentMembers*)GetZfDocumentPtr;

// The window controller's layout has loaded: hands the document to the
// window and asks for a refresh of the command tags 0.01 s later.
- (void)windowControllerDidLoadNib:(NSWindowController*)windowController;

// Command tags of the image window (see ZmCommandValidator).
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked;
- (BOOL)validateMenuItem:(NSMenuItem*)item;

// The menu the multi-step undo (redo) button pops up: the most recent
// commands first, at most 10, each tagged with its number of steps; nil
// when there is nothing to undo (redo). Autoreleased.
- (NSMenu*)_multiUndoMenu;
- (NSMenu*)_multiRedoMenu;
// The title an undo or redo item shows: the laid-out title alone, or
// "<title> - <command name>" when there is a step to undo (redo).
- (NSString*)_undoTitle;
- (NSString*)_redoTitle;

// Actions.
- (void)receiveEditUndo:(id)sender;
- (void)receiveEditRedo:(id)sender;
- (void)receiveEditMultiUndo:(id)sender;
- (void)receiveEditMultiRedo:(id)sender;
- (void)_executeMultiUndo:(id)sender;
- (void)_executeMultiRedo:(id)sender;
- (void)receiveEditCopy:(id)sender;
- (void)receiveEditPaste:(id)sender;
- (void)receiveEditRotateLeft:(id)sender;
- (void)receiveEditRotateRight:(id)sender;
- (void)receiveViewZoomIn:(id)sender;
- (void)receiveViewZoomOut:(id)sender;
- (void)receiveViewZoomFit:(id)sender;
- (void)receiveViewZoom100:(id)sender;
- (void)receiveViewTwoPane:(id)sender;
- (void)receiveViewSyncBefore:(id)sender;
- (void)receiveViewSyncAfter:(id)sender;
- (void)receiveViewBlackOver:(id)sender;
- (void)receiveViewWhiteOver:(id)sender;
- (void)receiveViewOutOfBounds:(id)sender;
- (void)receiveViewColorSpacesRGB:(id)sender;
- (void)receiveViewColorSpaceAdobeRGB:(id)sender;

// The view model's plug (dispatcher threads): 20007 updates the edited
// state on the main thread. Always NO.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

@end
