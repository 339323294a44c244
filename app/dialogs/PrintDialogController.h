// PrintDialogController: the application's modal print dialog for one image
// document. It shows a picture of the page with the image placed on it, the
// printer, the paper, the orientation, the print type (fit the image inside
// the printable area, or fill it) and a colour-management switch, offers
// the system's page set-up and prints through the system print operation
// with the preview view as the printed view.
//
// The pixels come from the print-preview view model (ZfViewPrintPreview),
// which has the document render a small preview for the screen and then,
// in the background, the full print image in the chosen colour space. The
// dialog's settings (print type, colour management, its size) are kept
// under the registry key "Print".
//
// Protocol: +_createWindow, _initialize: with the document, doModal (which
// returns once the dialog closed, printed or not), release. Main thread
// only, except PostNotification: and UpdateUI (the framework's dispatcher
// threads), which hand every change to the main thread.
#pragma once

#ifndef __OBJC__
#error "PrintDialogController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpSharedPtr.h"
#include "ZfDocument.h"
#include "ZmUIPlugCallbacks.h"

class ZfViewPrintPreview;
@class PrintDialogPreviewView;
@class ProgressDialogController;

@interface PrintDialogController : NSObject <ZmViewModelOwner> {
@protected
    // Outlets of the layout "PrintDialog" (set by its builder).
    NSButton* m_checkUseColorManagement;
    NSComboBox* m_comboPrinter;
    // The dialog; its delegate is this controller.
    NSPanel* m_dialog;
    // One row: column 0 portrait, column 1 landscape.
    NSMatrix* m_radioPaperOrientation;
    // One column: row 0 fit inside, row 1 fill.
    NSMatrix* m_radioPrintType;
    NSTextField* m_textPaperSize;
    PrintDialogPreviewView* m_viewPreview;
    // Owned view model; ended with Dispose in dealloc.
    ZfViewPrintPreview* m_pViewPrintPreview;
    // The shared print info and its printer when the dialog opened (both
    // retained).
    NSPrintInfo* m_nsPrintInfo;
    NSPrinter* m_nsPrinter;
    // Colour space of the print image: 2 (Adobe RGB) with colour
    // management, 1 (sRGB) without.
    int m_colorSpaceForPrint;
    // NO: the print operation runs without its print and progress panels
    // (printing to a file set up in the print info).
    BOOL m_showsPrintPanels;
    // The progress dialog while it runs for the print rendering (owned by
    // showProgress, nil otherwise).
    ProgressDialogController* m_progress;
}

// A controller with its dialog loaded from the layout "PrintDialog",
// retained for the caller, who releases it. Nil when the layout cannot be
// loaded.
+ (PrintDialogController*)_createWindow;

// Makes the view model for the document (the caller keeps its shared
// pointer; the view model holds a reference of its own), restores the
// remembered settings and size, and sets the dialog up for the shared
// print info; rendering of the preview starts. A second call does nothing.
- (void)_initialize:(const XpSharedPtr<ZfDocument>*)document;
// Runs the dialog modally; returns once it closed.
- (void)doModal;

// Printer list, orientation from the image, then every setting.
- (void)initDialog;
- (void)initComboPrinter;
- (void)initAllPrinterSettings;
- (void)initPaperSize;
- (void)initPaperOrientation;
- (void)initPrintType;

// Controls.
- (void)onSelectPrinter:(id)sender;
- (void)onPaperOrientation:(id)sender;
- (void)onPrintType:(id)sender;
- (void)onUseColorManagement:(id)sender;
- (void)onPageSetup:(id)sender;
// Renders what is missing (with the progress dialog), then prints; the
// dialog closes when the print operation succeeded and stays open when the
// rendering was aborted or the operation failed or was cancelled.
- (void)onPrint:(id)sender;
- (void)onCancel:(id)sender;
// Keeps the settings and the size, drops the rendered images, ends the
// modal run.
- (void)windowWillClose:(NSNotification*)notification;

// Runs the progress dialog (command 10004, the image's conversion as its
// one step) while the view model still renders; NO when the user aborted it
// or the rendering failed. Returns YES at once when nothing renders.
- (BOOL)showProgress;

// The dialog window (owned by this controller).
- (NSPanel*)window;
// The colour space the print image is rendered in.
- (int)colorSpaceForPrint;
// Whether the print operation shows its panels (YES unless set).
- (void)_setShowsPrintPanels:(BOOL)shows;

// The view model's plug (dispatcher threads). PostNotification: answers
// NO; UpdateUI marks the preview for redisplay on the main thread.
- (BOOL)PostNotification:(XpSharedPtr<ZfNotification>*)notification;
- (void)UpdateUI;

@end

// The outlets, read by the tests and the test drivers.
@interface PrintDialogController (Outlets)
- (NSButton*)checkUseColorManagement;
- (NSComboBox*)comboPrinter;
- (NSPanel*)dialog;
- (NSMatrix*)radioPaperOrientation;
- (NSMatrix*)radioPrintType;
- (PrintDialogPreviewView*)viewPreview;
@end
