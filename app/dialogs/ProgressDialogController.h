// ProgressDialogController: the modal progress window shown while a document
// is written (save, save as, the export for a send-to application), while an
// image is prepared for printing and while a batch conversion runs. The work
// runs on framework threads; the dialog owns the progress view model
// (ZfViewProgress), which turns the framework's notifications into an
// overall percentage and passes the events that matter to the dialog. The
// window shows a title, a message naming the file in work, a bar with a
// percentage text, Abort (which becomes Close at the end of a batch) and, in
// batch mode, a log of text lines.
//
// Every caller follows one protocol, in this order: +_createWindow;
// optionally _setLogMode: (before _initialize, which sizes the window by
// it); _initialize; the optional setters; the caller starts its operation;
// _startProgress; the caller runs [NSApp runModalForWindow:[dialog window]];
// after the modal run the caller may ask _isAborted, then releases the
// dialog.
//
// Threads: everything runs on the main thread except PostNotification: and
// UpdateUI, which the view model calls on the framework's dispatcher
// threads; they hand each change to the main thread in the run-loop modes a
// modal dialog runs in. An ending notification waits until the dialog has
// ended (or switched to Close), so the dispatcher goes on only afterwards.
#pragma once

#ifndef __OBJC__
#error "ProgressDialogController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "MyDocumentMembers.h"
#include "XpSharedPtr.h"
#include "XpString.h"
#include "ZfViewProgress.h"
#include "ZmUIPlugCallbacks.h"

struct ZmProgressDialogGate;

@interface ProgressDialogController : NSObject <ZmViewModelOwner, NSTableViewDataSource> {
@protected
    // Outlets of the layout "ProgressDialog" (set by its builder).
    NSButton* m_buttonAbort;
    // Hidden (zero frame) and disabled until a batch ends.
    NSButton* m_buttonClose;
    // Determinate, 0 to 100.
    NSProgressIndicator* m_progress;
    // One column; this controller is its data source.
    NSTableView* m_tableLog;
    // Item 0 holds the log table, item 1 no log.
    NSTabView* m_tabLog;
    NSTextField* m_textMessage;
    NSTextField* m_textProgress;
    NSWindow* m_window;
    // The thread that ran _initialize (retained).
    NSThread* m_createdThread;
    // Owned view model; ended with Dispose in dealloc.
    ZfViewProgress* m_pViewProgress;
    // Owned; the strings base key of the title and the message, "" at
    // first (nothing but the bar is then shown).
    XpString* m_pBaseKey;
    BOOL m_batchMode;
    BOOL m_showLog;
    // The log lines (NSString), owned.
    NSMutableArray* m_log;
    // Frames as laid out (recorded in awakeFromNib).
    NSRect m_abortRect;
    NSRect m_windowRect;
    NSRect m_logRect;
    // Owned; what the dispatcher threads and the main thread share.
    ZmProgressDialogGate* m_pGate;
    // The run was ended from under a dialog shown over this one, once that
    // one had ended.
    BOOL m_nestedStopRequested;
}

// A dialog with its window loaded from the layout "ProgressDialog", its
// view model connected and observing; retained for the caller, who
// releases it. Nil when the layout cannot be loaded.
+ (ProgressDialogController*)_createWindow;

// The view model (connected to this controller, not yet observing), an
// empty base key, an empty log, batch and log mode off.
- (id)init;

// Log mode (only the batch dialog turns it on); before _initialize.
- (void)_setLogMode:(BOOL)showLog;
// Records the calling thread; the pattern becomes conversion {20008, 20022,
// 10.0} then writing {10003, 20006, 1.0} and the base key
// "Messages/DocumentWrite"; sizes the window for the log mode (without log
// the window loses the laid-out height of the log table and shows tab
// item 1); hides and disables Close, enables Abort.
- (void)_initialize;

// The operation code whose prompts end the run (10003 writing, 10004
// printing).
- (void)_setCommandType:(int)commandType;
// The document whose notifications are watched: the view model keeps its
// own reference. Null or an empty pointer detaches.
- (void)_setDocument:(const XpSharedPtr<ZfDocument>*)document;
// Passes of the pattern (the files of a batch); 1 unless set.
- (void)_setLoopCount:(int)loopCount;
// Replaces the pattern (copied; the caller keeps its array). A null array
// changes nothing.
- (void)_setProgressPattern:(const ZfViewProgress::ProgressPattern*)patterns withCount:(int)count;
// Replaces the base key (copied); null leaves it empty.
- (void)_setStringsBaseKey:(const char*)baseKey;
// Batch mode: at the end the dialog stays open and waits for Close.
- (void)_setBatchMode:(BOOL)batchMode;

// Starts the view model (in batch mode it tells the batch thread that the
// dialog runs), then shows title, message and bar.
- (void)_startProgress;
// YES when the user aborted or an error prompt of the watched operation
// arrived: the caller treats the operation as failed.
- (BOOL)_isAborted;

// The dialog window (owned by this controller).
- (NSWindow*)window;

// Abort: disabled at once; the view model posts the abort request. The
// window stays until the framework answers with an ending notification.
- (void)receiveAbort:(id)sender;
// Close (at the end of a batch): ends the modal run and closes the window.
- (void)receiveClose:(id)sender;

// Title, message and bar from the base key, the document and the current
// step (the argument is ignored).
- (void)_updateControls:(id)sender;
// Bar and percentage text; nothing once aborted or failed.
- (void)_updateProgress;
// The end of the run (the argument is ignored). Non-batch or aborted: the
// view model ends and lets go of the document, the modal run ends and the
// window closes. A batch that was not aborted: Close takes Abort's place,
// the bar shows 100 and the dialog waits for Close.
- (void)_endProgress:(id)sender;
// Appends a log line (in log mode). The argument is an NSValue holding a
// ZmProgressLogRecord* made with new, which this method deletes; nil or a
// null pointer does nothing.
- (void)_appendLog:(NSValue*)record;

// The view model's plug (dispatcher threads); always YES.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

// The log table's data source.
- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView;
- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row;

@end

// The outlets, read by the tests and the test drivers.
@interface ProgressDialogController (Outlets)
- (NSButton*)buttonAbort;
- (NSButton*)buttonClose;
- (NSProgressIndicator*)progress;
- (NSTableView*)tableLog;
- (NSTabView*)tabLog;
- (NSTextField*)textMessage;
- (NSTextField*)textProgress;
@end

// One log line on its way to the main thread: the text and the document it
// is about (empty for the batch's own lines).
struct ZmProgressLogRecord {
    XpString text;
    XpSharedPtr<ZfDocument> document;
};
