// The print dialog: its set-up from the document and the remembered
// settings, its controls, printing through the system print operation and
// what closing it keeps and drops.
#import <AppKit/AppKit.h>

#include "PrintDialogController.h"

#include <string>
#include <vector>

#include "PlatformMainThread.h"
#include "PlatformPrinters.h"
#include "PlatformWindowLevel.h"
#include "PrintDialogPreviewView.h"
#include "ProgressDialogController.h"
#include "XpAutoreleasePool.h"
#include "XpPathUtil.h"
#include "XpRegistry_Mac.h"
#include "ZfApplication.h"
#include "ZfDocumentLockGuard.h"
#include "ZfNotificationCode.h"
#include "ZfViewPrintPreview.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

namespace {

// Registry key and values of the dialog's settings.
const char kRegistryKey[] = "Print";
const char kPrintTypeValue[] = "PrintType";
const char kColorManagementValue[] = "ColorManagement";
const char kWidthValue[] = "NormalPosition_Width";
const char kHeightValue[] = "NormalPosition_Height";

// The print image is image 0 of the document, sized by its full-size leaf.
constexpr int kWorkingImage = 0;
constexpr int kFullSizeLevel = 3;

// The print rendering as the progress dialog follows it.
constexpr int kPrintCommandType = 10004;
// How often a progress run asks whether the rendering it waits for is over
// (seconds).
constexpr NSTimeInterval kRenderingCheckInterval = 0.1;
const char kPrintStringsBaseKey[] = "Messages/DocumentPrint";
const ZfViewProgress::ProgressPattern kPrintPattern[] = {
    {zfNotifyImageUpdated, zfNotifyConversionComplete, 10.0},
};
constexpr int kPrintPatternCount = 1;

// The profile that describes Adobe RGB print pixels.
const char kAdobeRGBProfile[] = "Voxa_AdobeRGB_1998.icc";

// Orientation columns and print-type rows of the two matrices.
constexpr NSInteger kPortraitColumn = 0;
constexpr NSInteger kLandscapeColumn = 1;
constexpr NSInteger kFitInsideRow = 0;
constexpr NSInteger kFillRow = 1;

int ColorSpaceFor(NSButton* check) {
    return [check state] == NSOnState ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
}

// Whether image 0's full-size image is at least as wide as high (so also
// when there is no image yet: 0 by 0).
bool IsWideImage(const XpSharedPtr<ZfDocument>& document) {
    if (document.get() == nullptr) return true;
    ZfDocumentReadGuard lock(document);
    ZfImage* image = document->GetImage(kWorkingImage);
    const XpSharedPtr<ZfPixmap> leaf = image != nullptr ? image->GetLeafPixmap(kFullSizeLevel) : XpSharedPtr<ZfPixmap>();
    if (leaf.get() == nullptr) return true;
    const XpRect rect = image->GetImageRect(leaf->GetType(), leaf->GetResolution());
    return rect.Width() >= rect.Height();
}

} // namespace

@implementation PrintDialogController

+ (PrintDialogController*)_createWindow {
    PrintDialogController* controller = [[PrintDialogController alloc] init];
    if (!ZmLayoutExists(@"PrintDialog") || ![NSBundle loadNibNamed:@"PrintDialog" owner:controller] ||
        controller->m_dialog == nil) {
        [controller release];
        return nil;
    }
    return controller;
}

- (id)init {
    self = [super init];
    if (self != nil) m_showsPrintPanels = YES;
    return self;
}

- (void)dealloc {
    // The printer combo takes the keyboard focus whenever the dialog becomes
    // key.
    ZmEndEditing(m_dialog);
    [m_viewPreview setView:nullptr];
    [m_viewPreview setCurrentPrintInfo:nil];
    if (m_pViewPrintPreview != nullptr) m_pViewPrintPreview->Dispose();
    [m_dialog setDelegate:nil];
    [m_dialog orderOut:nil];
    [m_dialog release];
    [m_nsPrintInfo release];
    [m_nsPrinter release];
    [super dealloc];
}

- (NSPanel*)window {
    return m_dialog;
}

- (int)colorSpaceForPrint {
    return m_colorSpaceForPrint;
}

- (void)_setShowsPrintPanels:(BOOL)shows {
    m_showsPrintPanels = shows;
}

- (void)_initialize:(const XpSharedPtr<ZfDocument>*)document {
    if (m_pViewPrintPreview != nullptr) return;
    m_pViewPrintPreview = new ZfViewPrintPreview();
    m_pViewPrintPreview->Connect(ZmPostNotificationCallback, ZmUpdateUICallback, self);
    m_pViewPrintPreview->StartObserving();
    if (document != nullptr) m_pViewPrintPreview->SetDocument(*document);
    [m_viewPreview setView:m_pViewPrintPreview];

    XpRegistry* key = ZfOpenRegistryKeyReadOnly(kRegistryKey);
    if (key != nullptr) {
        // A value never stored leaves the layout's setting.
        if (key->Exists(kPrintTypeValue)) [m_viewPreview setPrintType:key->GetBool(kPrintTypeValue) ? YES : NO];
        if (key->Exists(kColorManagementValue))
            [m_checkUseColorManagement setState:key->GetInt(kColorManagementValue) != 0 ? NSOnState : NSOffState];
        if (key->Exists(kWidthValue)) {
            const NSRect frame = NSMakeRect(0, 0, key->GetInt(kWidthValue), key->GetInt(kHeightValue));
            // A remembered size below the dialog's minimum is raised to it.
            const NSSize minimum = [m_dialog minSize];
            NSRect sized = frame;
            if (sized.size.width < minimum.width) sized.size.width = minimum.width;
            if (sized.size.height < minimum.height) sized.size.height = minimum.height;
            [m_dialog setFrame:sized display:YES];
        }
        XpRegCloseKey(key);
    }
    [self initDialog];
}

- (void)doModal {
    if (m_dialog == nil) return;
    [m_dialog setHidesOnDeactivate:YES];
    [m_dialog center];
    [NSApp runModalForWindow:m_dialog];
}

// ---- Set-up ----

- (void)initDialog {
    [self initComboPrinter];
    const XpSharedPtr<ZfDocument> document =
        m_pViewPrintPreview != nullptr ? m_pViewPrintPreview->GetDocument() : XpSharedPtr<ZfDocument>();
    [m_nsPrintInfo setOrientation:IsWideImage(document) ? NSLandscapeOrientation : NSPortraitOrientation];
    [self initAllPrinterSettings];
}

- (void)initComboPrinter {
    XpAutoreleasePool pool;
    NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
    [info retain];
    [m_nsPrintInfo release];
    m_nsPrintInfo = info;
    NSPrinter* printer = [[m_nsPrintInfo printer] retain];
    [m_nsPrinter release];
    m_nsPrinter = printer;

    [m_comboPrinter removeAllItems];
    const std::vector<std::string> names = platform_layer::PrinterNames();
    for (const std::string& name : names) [m_comboPrinter addItemWithObjectValue:[NSString stringWithUTF8String:name.c_str()]];
    NSString* current = [m_nsPrinter name];
    const NSInteger index = current != nil ? [m_comboPrinter indexOfItemWithObjectValue:current] : NSNotFound;
    if (index != NSNotFound && index >= 0 && index < [m_comboPrinter numberOfItems]) {
        [m_comboPrinter selectItemAtIndex:index];
        [m_comboPrinter setStringValue:current];
    } else if ([m_comboPrinter numberOfItems] > 0) {
        // The current printer is not among the system's printers (GNUstep's
        // placeholder): the list's first printer is shown.
        [m_comboPrinter selectItemAtIndex:0];
        [m_comboPrinter setStringValue:[m_comboPrinter objectValueOfSelectedItem]];
    }
    [m_viewPreview setCurrentPrintInfo:m_nsPrintInfo];
}

- (void)initAllPrinterSettings {
    [self initPaperSize];
    [self initPaperOrientation];
    [self initPrintType];
    // The print image is rendered in the background in the colour space the
    // check box chooses, so that Print usually finds it ready.
    if (m_colorSpaceForPrint == 0) m_colorSpaceForPrint = ColorSpaceFor(m_checkUseColorManagement);
    if (m_pViewPrintPreview != nullptr) (void)m_pViewPrintPreview->Prepare(m_colorSpaceForPrint);
}

- (void)initPaperSize {
    NSString* name = [m_nsPrintInfo localizedPaperName];
    if (name == nil) name = [m_nsPrintInfo paperName];
    [m_textPaperSize setStringValue:name != nil ? name : @""];
}

- (void)initPaperOrientation {
    const NSInteger column =
        [m_nsPrintInfo orientation] == NSLandscapeOrientation ? kLandscapeColumn : kPortraitColumn;
    [m_radioPaperOrientation selectCellAtRow:0 column:column];
    // GNUstep redraws only the cell that lost the selection.
    [m_radioPaperOrientation setNeedsDisplay:YES];
    [m_viewPreview setNeedsDisplay:YES];
}

- (void)initPrintType {
    [m_radioPrintType selectCellAtRow:[m_viewPreview printType] ? kFitInsideRow : kFillRow column:0];
    [m_radioPrintType setNeedsDisplay:YES];
    [m_viewPreview setNeedsDisplay:YES];
}

// ---- Controls ----

- (void)onSelectPrinter:(id)sender {
    (void)sender;
    // Choosing a name leaves the printer as it is; the dialog follows only
    // a print info that was replaced meanwhile (by the page set-up of
    // another window).
    NSPrintInfo* shared = [NSPrintInfo sharedPrintInfo];
    if (shared == m_nsPrintInfo) return;
    NSString* previous = [[[m_nsPrinter name] retain] autorelease];
    [self initComboPrinter];
    if (previous != nil) {
        const NSInteger index = [m_comboPrinter indexOfItemWithObjectValue:previous];
        if (index != NSNotFound && index >= 0 && index < [m_comboPrinter numberOfItems]) {
            [m_comboPrinter selectItemAtIndex:index];
            [m_comboPrinter setStringValue:previous];
        }
    }
    [self initAllPrinterSettings];
}

- (void)onPaperOrientation:(id)sender {
    (void)sender;
    const BOOL landscape = [m_radioPaperOrientation selectedColumn] != kPortraitColumn;
    [m_nsPrintInfo setOrientation:landscape ? NSLandscapeOrientation : NSPortraitOrientation];
    [self initPaperSize];
    [m_viewPreview setNeedsDisplay:YES];
}

- (void)onPrintType:(id)sender {
    (void)sender;
    [m_viewPreview setPrintType:[m_radioPrintType selectedRow] == kFitInsideRow ? YES : NO];
    [m_viewPreview setNeedsDisplay:YES];
}

- (void)onUseColorManagement:(id)sender {
    (void)sender;
    m_colorSpaceForPrint = ColorSpaceFor(m_checkUseColorManagement);
    if (m_pViewPrintPreview != nullptr) (void)m_pViewPrintPreview->Prepare(m_colorSpaceForPrint);
}

- (void)onPageSetup:(id)sender {
    (void)sender;
    if (m_nsPrintInfo == nil) return;
    const NSInteger level = [m_dialog level];
    [m_dialog setLevel:platform_layer::WindowLevelForKey(platform_layer::kWindowLevelKeyTornOffMenu)];
    NSPageLayout* layout = [NSPageLayout pageLayout];
    // The platform's page set-up panel comes without a title of its own.
    [layout setTitle:ZfGetString("Strings/PrintDialog/PageSetupTitle").GetNSString()];
    const NSInteger result = [layout runModalWithPrintInfo:m_nsPrintInfo];
    [m_dialog setLevel:level];
    if (result == NSOKButton) {
        [m_viewPreview setCurrentPrintInfo:m_nsPrintInfo];
        [self initAllPrinterSettings];
    }
    [m_viewPreview setNeedsDisplay:YES];
}

- (void)onPrint:(id)sender {
    (void)sender;
    if (m_pViewPrintPreview == nullptr || m_nsPrintInfo == nil) return;
    XpAutoreleasePool pool;
    m_colorSpaceForPrint = ColorSpaceFor(m_checkUseColorManagement);
    // Each progress run lasts until a conversion of the document completes:
    // the preview's, the print image's (the view model then asks for the
    // next one by itself) or another window's. It runs again until nothing
    // renders any more.
    bool rendering = m_pViewPrintPreview->Prepare(m_colorSpaceForPrint);
    while (rendering) {
        if (![self showProgress]) {
            // Aborted or failed: the rendering stops here (the abort request
            // stops it already when it reaches the view model, but not one
            // pressed as a progress run was ending).
            m_pViewPrintPreview->Cancel();
            return;
        }
        rendering = m_pViewPrintPreview->IsPending();
    }

    const XpSharedPtr<ZfPixmap> pixmap = m_pViewPrintPreview->GetPixmap(true);
    if (pixmap.get() == nullptr || pixmap->GetBuffer() == nullptr) return;

    NSData* profile = nil;
    if (m_colorSpaceForPrint == ZF_COLORSPACE_ADOBE_RGB) {
        const XpString path = XpGetBundleResourcePath(kAdobeRGBProfile);
        if (!path.IsEmpty()) profile = [NSData dataWithContentsOfFile:path.GetNSString()];
    }
    [m_viewPreview setPrintProfile:profile];

    NSPrintOperation* operation = [NSPrintOperation printOperationWithView:m_viewPreview printInfo:m_nsPrintInfo];
    [operation setShowsPrintPanel:m_showsPrintPanels];
    [operation setShowsProgressPanel:m_showsPrintPanels];
    const NSInteger level = [m_dialog level];
    [m_dialog setLevel:platform_layer::WindowLevelForKey(platform_layer::kWindowLevelKeyTornOffMenu)];
    const BOOL printed = [operation runOperation];
    [m_dialog setLevel:level];
    if (printed) [self onCancel:self];
}

- (void)onCancel:(id)sender {
    (void)sender;
    // windowWillClose: keeps the settings and ends the modal run.
    [m_dialog close];
    if ([NSApp modalWindow] == m_dialog) ZmStopModal(NSModalResponseStop);
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    XpRegistry* key = ZfOpenRegistryKeyReadWrite(kRegistryKey);
    if (key != nullptr) {
        const NSRect frame = [m_dialog frame];
        (void)key->SetBool(kPrintTypeValue, [m_viewPreview printType] ? true : false);
        (void)key->SetInt(kColorManagementValue, static_cast<int32_t>([m_checkUseColorManagement state]));
        (void)key->SetInt(kWidthValue, static_cast<int32_t>(frame.size.width));
        (void)key->SetInt(kHeightValue, static_cast<int32_t>(frame.size.height));
        XpRegCloseKey(key);
    }
    if (m_pViewPrintPreview != nullptr) m_pViewPrintPreview->Close();
    ZmEndEditing(m_dialog);
    if ([NSApp modalWindow] == m_dialog) ZmStopModal(NSModalResponseStop);
}

- (BOOL)showProgress {
    if (m_pViewPrintPreview == nullptr || m_progress != nil) return NO;
    ProgressDialogController* progress = [ProgressDialogController _createWindow];
    if (progress == nil) return NO;
    XpSharedPtr<ZfDocument> document = m_pViewPrintPreview->GetDocument();
    [progress _initialize];
    [progress _setCommandType:kPrintCommandType];
    [progress _setDocument:&document];
    [progress _setLoopCount:1];
    [progress _setProgressPattern:kPrintPattern withCount:kPrintPatternCount];
    [progress _setStringsBaseKey:kPrintStringsBaseKey];
    // The dialog watches the document from here on; a rendering that ended
    // before would never end it, so it runs only while one is under way.
    if (!m_pViewPrintPreview->IsPending()) {
        [progress release];
        return YES;
    }
    [progress _startProgress];
    m_progress = progress;
    // A completion posted before the dialog began to watch the document
    // (the view model asks for the next rendering by itself) never reaches
    // the dialog; the run also ends once the view model has nothing under way.
    NSTimer* check = [NSTimer timerWithTimeInterval:kRenderingCheckInterval
                                             target:self
                                           selector:@selector(_endProgressWhenIdle:)
                                           userInfo:nil
                                            repeats:YES];
    NSArray* modes = platform_layer::MainThreadPerformModes();
    for (NSUInteger i = 0; i < [modes count]; ++i)
        [[NSRunLoop currentRunLoop] addTimer:check forMode:[modes objectAtIndex:i]];
    (void)[NSApp runModalForWindow:[progress window]];
    [check invalidate];
    m_progress = nil;
    // The print dialog takes the focus back from the closed progress window
    // (without it the application may be left with no key window, and the
    // dialog, hidden on deactivation, out of sight).
    [m_dialog makeKeyAndOrderFront:nil];
    const BOOL aborted = [progress _isAborted];
    [progress release];
    return aborted ? NO : YES;
}

- (void)_endProgressWhenIdle:(NSTimer*)timer {
    (void)timer;
    if (m_progress == nil || m_pViewPrintPreview == nullptr || m_pViewPrintPreview->IsPending()) return;
    if ([NSApp modalWindow] != [m_progress window]) return;
    [m_progress receiveClose:nil];
}

// ---- View model plug ----

- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification {
    (void)notification;
    return NO;
}

- (void)UpdateUI {
    platform_layer::PerformOnMainThread(self, @selector(_redisplayPreview:), nil, false);
}

- (void)_redisplayPreview:(id)unused {
    (void)unused;
    [m_viewPreview setNeedsDisplay:YES];
    // The progress dialog ends on the completion it sees; one that reached
    // the view model just before the dialog began to watch would leave it
    // waiting for good. The view model, idle now, ends it in that case.
    if (m_progress != nil && m_pViewPrintPreview != nullptr && !m_pViewPrintPreview->IsPending() &&
        [NSApp modalWindow] == [m_progress window])
        [m_progress receiveClose:nil];
}

@end

@implementation PrintDialogController (Outlets)

- (NSButton*)checkUseColorManagement {
    return m_checkUseColorManagement;
}

- (NSComboBox*)comboPrinter {
    return m_comboPrinter;
}

- (NSPanel*)dialog {
    return m_dialog;
}

- (NSMatrix*)radioPaperOrientation {
    return m_radioPaperOrientation;
}

- (NSMatrix*)radioPrintType {
    return m_radioPrintType;
}

- (PrintDialogPreviewView*)viewPreview {
    return m_viewPreview;
}

@end
