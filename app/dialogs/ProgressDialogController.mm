// The progress dialog: the call protocol, the view model's events turned
// into changes of the window on the main thread, the end of a run (the
// window closes, or Close takes Abort's place at the end of a batch) and the
// batch log.
//
// How the dispatcher threads reach the window: every change is performed on
// the main thread in the modes a modal dialog runs in (PlatformMainThread),
// so it runs inside the dialog's own modal loop. The performs go out under
// the gate's lock and only while the dialog has not ended; a perform retains
// the controller until it ran, so a queued change never finds a released
// controller, and once the dialog has ended nothing new is queued. An ending
// notification waits until the end ran on the main thread or the dialog
// ended otherwise; the wait is the gate's own condition rather than a
// waiting perform, so that the controller's release (which disconnects the
// view model's plug and therefore waits for the callbacks still running)
// never waits for a dispatcher that itself waits for the main thread.
#import <AppKit/AppKit.h>

#include "ProgressDialogController.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include "PlatformMainThread.h"
#include "XpPathUtil.h"
#include "ZfApplication.h"
#include "ZfData.h"
#include "ZfDocumentWriter.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

// What the dispatcher threads and the main thread share.
struct ZmProgressDialogGate {
    std::mutex mutex;
    std::condition_variable endRan;
    // Set on the main thread when the run has ended (the window closed or
    // the controller goes); nothing is queued for the main thread after.
    bool ended = false;
    // Waited ends: the tickets given out, and those that ran.
    unsigned long long lastTicket = 0;
    std::set<unsigned long long> finished;
    // A bar refresh is queued and has not run yet.
    bool updateQueued = false;
};

namespace {

// The operation code of writing a file: while the current step writes, the
// message names the target file.
constexpr int kCommandWrite = 10003;

// The standard steps: the image's conversion, then the file's writing.
const ZfViewProgress::ProgressPattern kDefaultPattern[] = {
    {zfNotifyImageUpdated, zfNotifyConversionComplete, 10.0},
    {kCommandWrite, zfNotifyDocumentSaved, 1.0},
};
constexpr int kDefaultPatternCount = 2;

const char* const kDefaultBaseKey = "Messages/DocumentWrite";

// While a dialog shown over this one runs its own modal session, the end
// of this one is retried at this interval until this session is on top.
constexpr NSTimeInterval kNestedEndInterval = 0.05;

// A message text with its one "%s" replaced by `text` ("%%" gives "%"). The
// text of a file name is never read as a format.
NSString* FormatWithText(const XpString& format, const XpString& text) {
    NSString* source = format.GetNSString();
    NSString* argument = text.GetNSString();
    NSMutableString* result = [NSMutableString stringWithCapacity:[source length] + [argument length]];
    bool replaced = false;
    const NSUInteger length = [source length];
    for (NSUInteger i = 0; i < length; ++i) {
        const unichar c = [source characterAtIndex:i];
        if (c == '%' && i + 1 < length) {
            const unichar next = [source characterAtIndex:i + 1];
            if (next == '%') {
                [result appendString:@"%"];
                ++i;
                continue;
            }
            if (next == 's' && !replaced) {
                [result appendString:argument];
                replaced = true;
                ++i;
                continue;
            }
        }
        [result appendFormat:@"%C", c];
    }
    return result;
}

NSString* PercentText(double percent) {
    return ZfFormatString("Strings/Progress/Percent", percent).GetNSString();
}

} // namespace

@interface ProgressDialogController (Private)
- (BOOL)_performOnMain:(SEL)selector argument:(id)argument;
- (void)_endOnMainAndWait;
- (void)_runWaitedEnd:(NSNumber*)ticket;
- (void)_updateFromPlug:(id)sender;
- (BOOL)_hasEnded;
- (void)_markEnded;
- (void)_stopModalRun;
- (void)_stopWhenOnTop:(NSTimer*)timer;
@end

@implementation ProgressDialogController

// ---- Life cycle ----

+ (ProgressDialogController*)_createWindow {
    ProgressDialogController* controller = [[ProgressDialogController alloc] init];
    if (controller == nil) return nil;
    if (!ZmLayoutExists(@"ProgressDialog") || ![NSBundle loadNibNamed:@"ProgressDialog" owner:controller]) {
        [controller release];
        return nil;
    }
    // Complete now: the view model may deliver.
    controller->m_pViewProgress->StartObserving();
    return controller;
}

- (id)init {
    self = [super init];
    if (self != nil) {
        m_pGate = new ZmProgressDialogGate();
        m_pBaseKey = new XpString();
        m_log = [[NSMutableArray alloc] init];
        m_batchMode = NO;
        m_showLog = NO;
        m_pViewProgress = new ZfViewProgress();
        m_pViewProgress->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
    }
    return self;
}

- (void)dealloc {
    [self _markEnded];
    if (m_pViewProgress != nullptr) {
        // Deleted later by a dispatcher: the document goes now.
        m_pViewProgress->SetDocument(XpSharedPtr<ZfDocument>());
        m_pViewProgress->Dispose();
        m_pViewProgress = nullptr;
    }
    [m_tableLog setDataSource:nil];
    [m_window release];  // the layout's one top-level object
    [m_log release];
    [m_createdThread release];
    delete m_pBaseKey;
    delete m_pGate;
    [super dealloc];
}

- (void)awakeFromNib {
    m_windowRect = [m_window frame];
    NSScrollView* scroll = [m_tableLog enclosingScrollView];
    m_logRect = scroll != nil ? [scroll frame] : [m_tableLog frame];
    m_abortRect = [m_buttonAbort frame];
}

- (NSWindow*)window {
    return m_window;
}

// ---- Set-up ----

- (void)_setLogMode:(BOOL)showLog {
    m_showLog = showLog;
}

- (void)_initialize {
    [m_createdThread release];
    m_createdThread = [[NSThread currentThread] retain];
    m_pViewProgress->SetProgressPattern(kDefaultPattern, kDefaultPatternCount);
    *m_pBaseKey = kDefaultBaseKey;

    NSRect frame = m_windowRect;
    if (m_showLog) {
        [m_tabLog selectTabViewItemAtIndex:0];
    } else {
        [m_tabLog selectTabViewItemAtIndex:1];
        frame.size.height -= m_logRect.size.height;
    }
    [m_window setFrame:frame display:YES];

    [m_buttonClose setFrame:NSZeroRect];
    [m_buttonClose setEnabled:NO];
    [m_buttonAbort setEnabled:YES];
    [m_tableLog sizeToFit];
}

- (void)_setCommandType:(int)commandType {
    m_pViewProgress->SetCommandType(commandType);
}

- (void)_setDocument:(const XpSharedPtr<ZfDocument>*)document {
    m_pViewProgress->SetDocument(document != nullptr ? *document : XpSharedPtr<ZfDocument>());
}

- (void)_setLoopCount:(int)loopCount {
    m_pViewProgress->SetLoopCount(loopCount);
}

- (void)_setProgressPattern:(const ZfViewProgress::ProgressPattern*)patterns withCount:(int)count {
    m_pViewProgress->SetProgressPattern(patterns, count);
}

- (void)_setStringsBaseKey:(const char*)baseKey {
    *m_pBaseKey = baseKey != nullptr ? baseKey : "";
}

- (void)_setBatchMode:(BOOL)batchMode {
    m_batchMode = batchMode;
}

// ---- The run ----

- (void)_startProgress {
    m_pViewProgress->Start(m_batchMode ? true : false);
    [self _updateControls:nil];
}

- (BOOL)_isAborted {
    return m_pViewProgress->IsAborted() || m_pViewProgress->HasError() ? YES : NO;
}

- (void)receiveAbort:(id)sender {
    (void)sender;
    [m_buttonAbort setEnabled:NO];
    m_pViewProgress->Abort();
}

- (void)receiveClose:(id)sender {
    (void)sender;
    m_pViewProgress->End();
    [self _markEnded];
    [self _stopModalRun];
    [m_window close];
}

- (void)_updateControls:(id)sender {
    (void)sender;
    if (m_pBaseKey->IsEmpty()) {
        [self _updateProgress];
        return;
    }
    XpString titleKey(*m_pBaseKey);
    titleKey += "/Progress/Title";
    [m_window setTitle:ZfGetString(titleKey.c_str()).GetNSString()];

    NSString* message = @"";
    XpSharedPtr<ZfDocument> document = m_pViewProgress->GetDocument();
    if (document.get() != nullptr) {
        XpString name = document->GetName();
        int flag = 0;
        if (m_pViewProgress->GetPatternCommandType(m_pViewProgress->GetCurrentStep()) == kCommandWrite) {
            // The document keeps its last writer after the save: only one
            // that still runs is named.
            XpSharedPtr<ZfDocumentWriter> writer = document->GetWriter();
            if (writer.get() != nullptr && writer->IsRunning()) {
                name = XpPathGetFileName(writer->GetPath());
                flag = 1;
            }
        }
        XpString messageKey(*m_pBaseKey);
        messageKey.AppendFormat("/Progress/%d", flag);
        message = FormatWithText(ZfGetString(messageKey.c_str()), name);
    }
    [m_textMessage setStringValue:message];
    [self _updateProgress];
}

- (void)_updateProgress {
    if (m_pViewProgress->IsAborted() || m_pViewProgress->HasError()) return;
    const double percent = m_pViewProgress->GetPercent();
    [m_progress setDoubleValue:percent];
    [m_textProgress setStringValue:PercentText(percent)];
}

- (void)_endProgress:(id)sender {
    (void)sender;
    if ([self _hasEnded]) return;
    if (!m_batchMode || m_pViewProgress->IsAborted()) {
        m_pViewProgress->End();
        // Nothing reaches the window from now on. The plug itself stays
        // connected until the controller goes: a disconnect here would wait
        // for the dispatcher that is waiting for this very method.
        [self _markEnded];
        m_pViewProgress->SetDocument(XpSharedPtr<ZfDocument>());
        [self _stopModalRun];
        [m_window close];
        return;
    }
    // The end of a batch: the user reads the log and closes the dialog.
    [m_buttonAbort setFrame:NSZeroRect];
    [m_buttonAbort setEnabled:NO];
    [m_buttonClose setFrame:m_abortRect];
    [m_buttonClose setEnabled:YES];
    [m_progress setDoubleValue:100.0];
    [m_textProgress setStringValue:PercentText(100.0)];
    [m_window makeFirstResponder:m_buttonClose];
    [m_window display];
}

- (void)_appendLog:(NSValue*)value {
    std::unique_ptr<ZmProgressLogRecord> record(
        value != nil ? static_cast<ZmProgressLogRecord*>([value pointerValue]) : nullptr);
    if (record == nullptr || !m_showLog) return;
    NSString* line = record->text.GetNSString();
    if (record->document.get() != nullptr) line = [@"- " stringByAppendingString:line];
    [m_log addObject:line];
    [m_tableLog reloadData];
    const NSInteger last = static_cast<NSInteger>([m_log count]) - 1;
    [m_tableLog scrollRowToVisible:last];
    NSArray* columns = [m_tableLog tableColumns];
    if ([columns count] > 0) {
        NSTableColumn* column = [columns objectAtIndex:0];
        NSFont* font = [[column dataCell] font];
        NSDictionary* attributes =
            font != nil ? [NSDictionary dictionaryWithObject:font forKey:NSFontAttributeName] : nil;
        const CGFloat width = [line sizeWithAttributes:attributes].width;
        if (width > [column minWidth]) {
            [column setMinWidth:width];
            if ([column width] < width) [column setWidth:width];
        }
    }
    [m_tableLog sizeToFit];
    [m_window display];
}

// ---- From the dispatcher threads ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    if (notification == nullptr || notification->get() == nullptr) return YES;
    const XpSharedPtr<ZfNotification>& n = *notification;
    switch (n->GetCode()) {
    case zfNotifyDocumentOpened:
    case zfNotifyProgressStep:
    case zfNotifyProgressPass:
        (void)[self _performOnMain:@selector(_updateControls:) argument:nil];
        break;
    case zfNotifyProgressFinished:
    case zfNotifyWriteCancelled:
    case zfNotifyProgressError:
    case zfNotifyBatchComplete:
        [self _endOnMainAndWait];
        break;
    case zfNotifyLogLine: {
        XpSharedPtr<ZfObject> data = n->GetData();
        const ZfData<XpString>* text = dynamic_cast<const ZfData<XpString>*>(data.get());
        if (text == nullptr) break;
        ZmProgressLogRecord* record = new ZmProgressLogRecord{text->GetData(), n->GetDocument()};
        if (![self _performOnMain:@selector(_appendLog:) argument:[NSValue valueWithPointer:record]]) delete record;
        break;
    }
    default:
        break;
    }
    return YES;
}

- (void)UpdateUI {
    std::lock_guard<std::mutex> lock(m_pGate->mutex);
    // One refresh queued at a time: a flood of progress reports does not
    // flood the main thread.
    if (m_pGate->ended || m_pGate->updateQueued) return;
    m_pGate->updateQueued = true;
    platform_layer::PerformOnMainThread(self, @selector(_updateFromPlug:), nil, false);
}

- (void)_updateFromPlug:(id)sender {
    (void)sender;
    {
        std::lock_guard<std::mutex> lock(m_pGate->mutex);
        m_pGate->updateQueued = false;
        if (m_pGate->ended) return;
    }
    [self _updateProgress];
}

// Queues the method for the main thread unless the dialog has ended; NO
// when nothing was queued.
- (BOOL)_performOnMain:(SEL)selector argument:(id)argument {
    std::lock_guard<std::mutex> lock(m_pGate->mutex);
    if (m_pGate->ended) return NO;
    platform_layer::PerformOnMainThread(self, selector, argument, false);
    return YES;
}

// Runs _endProgress: on the main thread and returns once it ran, or once
// the dialog ended otherwise.
- (void)_endOnMainAndWait {
    if ([NSThread isMainThread]) {
        [self _endProgress:nil];
        return;
    }
    ZmProgressDialogGate* gate = m_pGate;
    std::unique_lock<std::mutex> lock(gate->mutex);
    if (gate->ended) return;
    const unsigned long long ticket = ++gate->lastTicket;
    platform_layer::PerformOnMainThread(self, @selector(_runWaitedEnd:),
                                        [NSNumber numberWithUnsignedLongLong:ticket], false);
    gate->endRan.wait(lock, [=] { return gate->ended || gate->finished.count(ticket) != 0; });
    gate->finished.erase(ticket);
}

- (void)_runWaitedEnd:(NSNumber*)ticket {
    [self _endProgress:nil];
    {
        std::lock_guard<std::mutex> lock(m_pGate->mutex);
        if (!m_pGate->ended) m_pGate->finished.insert([ticket unsignedLongLongValue]);
    }
    m_pGate->endRan.notify_all();
}

- (BOOL)_hasEnded {
    std::lock_guard<std::mutex> lock(m_pGate->mutex);
    return m_pGate->ended ? YES : NO;
}

- (void)_markEnded {
    {
        std::lock_guard<std::mutex> lock(m_pGate->mutex);
        m_pGate->ended = true;
        m_pGate->finished.clear();
    }
    m_pGate->endRan.notify_all();
}

// Ends this dialog's modal run. When another dialog runs its own session
// over this one (a prompt), that one is left alone and this run ends (and
// its window closes once more) as soon as it is on top again.
- (void)_stopModalRun {
    NSWindow* modal = [NSApp modalWindow];
    if (modal == nil) return;
    if (modal == m_window) {
        ZmStopModal(NSRunAbortedResponse);
        return;
    }
    NSTimer* timer = [NSTimer timerWithTimeInterval:kNestedEndInterval
                                             target:self
                                           selector:@selector(_stopWhenOnTop:)
                                           userInfo:nil
                                            repeats:YES];
    NSArray* modes = platform_layer::MainThreadPerformModes();
    for (NSUInteger i = 0; i < [modes count]; ++i)
        [[NSRunLoop currentRunLoop] addTimer:timer forMode:[modes objectAtIndex:i]];
}

- (void)_stopWhenOnTop:(NSTimer*)timer {
    if (m_nestedStopRequested) {
        // The tick after the stop: the modal loop, which waits for input
        // and does not see an event posted from a timer, has been woken by
        // this tick and has seen the stop.
        [timer invalidate];
        return;
    }
    NSWindow* modal = [NSApp modalWindow];
    if (modal != nil && modal != m_window) return;
    if (modal == nil) {
        [timer invalidate];
        return;
    }
    m_nestedStopRequested = YES;
    ZmStopModal(NSRunAbortedResponse);
    // The end of the dialog above brought this window to the front again.
    [m_window close];
}

// ---- The log table ----

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return static_cast<NSInteger>([m_log count]);
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    (void)column;
    if (row < 0 || static_cast<NSUInteger>(row) >= [m_log count]) return nil;
    return [m_log objectAtIndex:static_cast<NSUInteger>(row)];
}

@end

@implementation ProgressDialogController (Outlets)

- (NSButton*)buttonAbort {
    return m_buttonAbort;
}

- (NSButton*)buttonClose {
    return m_buttonClose;
}

- (NSProgressIndicator*)progress {
    return m_progress;
}

- (NSTableView*)tableLog {
    return m_tableLog;
}

- (NSTabView*)tabLog {
    return m_tabLog;
}

- (NSTextField*)textMessage {
    return m_textMessage;
}

- (NSTextField*)textProgress {
    return m_textProgress;
}

@end
