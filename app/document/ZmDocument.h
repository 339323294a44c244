// ZmDocument: the application's document, one per open image file (WJX, WJ2,
// JPEG or TIFF). It opens the file through the framework's document
// controller, owns the shared pointer to the framework document and a plain
// framework view that reports changes of the undo history, makes the image
// window, answers the command tags of the image window and carries out the
// edit and view commands: undo and redo (one or several steps), copy and
// paste of development parameters, rotation, zoom, the two-pane display and
// its synchronisation, the warning colours and the working colour space;
// and it opens the print dialog.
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
    // The save in progress writes the file the document goes on with (a
    // plain save, or a save as into a file of the document's own kind).
    BOOL m_saveFollows;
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
// The print dialog for this document, run modally; without a printer a
// warning (not waited for) instead.
- (void)printDocument:(id)sender;

// The view model's plug (dispatcher threads): 20007 updates the edited
// state on the main thread. Always NO.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

@end

@class SavePanelView;

// Saving (ZmDocumentSave.mm): the platform's save sequence with the
// framework's writers. Each write runs under the progress dialog; every
// failure has been reported by the framework (or was the user's Cancel)
// when a method answers NO, and the platform's own error panel is not shown.
@interface ZmDocument (Saving)
// The platform's save; afterwards the file name and type follow the
// framework document's path (a WJX file saved as WJ2 goes on as WJ2).
- (void)saveDocument:(id)sender;
// The save panel, with this document as the delegate that hears the
// outcome (documentDidSave:didSave:contextInfo:); the caller's delegate and
// selector are not used.
- (void)runModalSavePanelForSaveOperation:(NSSaveOperationType)saveOperation
                                 delegate:(id)delegate
                          didSaveSelector:(SEL)didSaveSelector
                              contextInfo:(void*)contextInfo;
// Puts the export choices, with the image's colour space, into the panel.
- (BOOL)prepareSavePanel:(NSSavePanel*)savePanel;
// The checks before a write: the own file in another letter case is a
// plain save of the own file; a plain save of a WJX file asks and then
// writes a ".WJ2" beside it (asking again before it replaces one); a
// target open in another window is refused with a warning. Then the write,
// with the target as its own original (nothing is moved aside). The
// document goes on with the file written by a plain save and by a save as
// into a file it reads as its own kind (a raw document into a WJ2, a JPEG
// into a JPEG, a TIFF into a TIFF): the framework document takes its path
// and name, the history is marked saved and the platform's file name, type
// and change count follow. Any other save as, and a save to, only export:
// the document, its window and its edited state stay as they were. YES
// when the file was written.
- (BOOL)writeWithBackupToFile:(NSString*)fileName
                       ofType:(NSString*)fileType
                saveOperation:(NSSaveOperationType)saveOperation;
- (BOOL)writeToFile:(NSString*)fileName
              ofType:(NSString*)fileType
        originalFile:(NSString*)originalFile
       saveOperation:(NSSaveOperationType)saveOperation;
// Writes the image through the framework under the progress dialog: the
// type from the save panel's choice for a save as, else from the path's
// extension; the written file becomes the document's when the document
// goes on with it. NO when the save could not start, failed or was
// aborted.
- (BOOL)writeToFile:(NSString*)fileName ofType:(NSString*)fileType;
// After a save as that succeeded the choices become the remembered ones.
- (void)documentDidSave:(NSDocument*)document didSave:(BOOL)didSave contextInfo:(void*)contextInfo;
- (BOOL)presentError:(NSError*)error;
// The accessory view lent by the window (nil before the window loaded).
- (SavePanelView*)_saveAccessory;
@end

// Sending to a registered application (ZmDocumentSendTo.mm).
@interface ZmDocument (SendTo)
// The sender's tag (kTagSendToFirst to kTagSendToLast) names the
// registration; nothing happens for a tag without one. The application is
// found by the file name of its registered path (else a warning); the image
// is exported with the registration's settings into a new file of the
// temporary folder under the progress dialog, and the application opens it
// (else a warning). An export that was aborted or not taken goes to the
// Trash.
- (void)receiveToolSendToRegisteredApplication:(id)sender;
@end
