// The print tests' look at the print dialog's view model.
#import <AppKit/AppKit.h>

#include "ZmPrintTestKit.h"

#include "PlatformPrinters.h"
#include "PrintDialogController.h"
#include "ZfApplication.h"
#include "ZfDocument.h"
#include "ZfDocumentLockGuard.h"
#include "ZfFrameworkTestKit.h"
#include "ZfImage.h"
#include "ZfNotificationManager.h"
#include "ZfPixmap.h"
#include "ZfTransaction.h"
#include "ZfViewPrintPreview.h"
#include "ZmDocument.h"
#include "ZmTestKit.h"

@interface PrintDialogController (ZmPrintTestKit)
- (ZfViewPrintPreview*)_zmtestViewModel;
@end

@implementation PrintDialogController (ZmPrintTestKit)
- (ZfViewPrintPreview*)_zmtestViewModel {
    return m_pViewPrintPreview;
}
@end

namespace zmtest {

NSPrinter* UseSystemPrinter(const char* name) {
    (void)platform_layer::SetPrinterLister(nullptr);
    NSPrinter* printer = [NSPrinter printerWithName:Ns(name)];
    if (printer != nil) [[NSPrintInfo sharedPrintInfo] setPrinter:printer];
    return printer;
}

TestPrinter::TestPrinter() {
    if (m_server.Running()) m_printer = UseSystemPrinter(xptest::PrivatePrintServer::kPrinterName);
}

::testing::AssertionResult TestPrinter::Ready() const {
    if (!m_server.Running()) return ::testing::AssertionFailure() << "the print server does not run: " << m_server.Log();
    if (m_printer == nil) {
        return ::testing::AssertionFailure() << "the print system has no printer "
                                             << xptest::PrivatePrintServer::kPrinterName;
    }
    return ::testing::AssertionSuccess();
}

PrintDialogController* NewPrintDialog(ZmDocument* document) {
    PrintDialogController* dialog = [PrintDialogController _createWindow];
    if (dialog == nil) return nil;
    XpSharedPtr<ZfDocument> framework = [document GetZfDocumentPtr]->m_pDocument;
    [dialog _initialize:&framework];
    return dialog;
}

bool PrintRenderingIdle(PrintDialogController* dialog) {
    ZfViewPrintPreview* model = [dialog _zmtestViewModel];
    if (model == nullptr || model->IsPending()) return false;
    const XpSharedPtr<ZfDocument> document = model->GetDocument();
    if (document.get() == nullptr) return true;
    ZfDocumentReadGuard lock(document);
    const XpSharedPtr<ZfTransaction> conversion = document->GetImage(0)->GetConvertTransaction();
    return conversion.get() == nullptr || conversion->IsFinished();
}

bool AbortedPrint::Prepare(PrintDialogController* dialog) {
    if (!RunUntil([&] { return PrintRenderingIdle(dialog); })) return false;
    NSButton* check = [dialog checkUseColorManagement];
    [check setState:[check state] == NSOnState ? NSOffState : NSOnState];
    // As the dialog maps its check box.
    m_chosen = [check state] == NSOnState ? ZF_COLORSPACE_ADOBE_RGB : ZF_COLORSPACE_SRGB;
    if (m_chosen == [dialog colorSpaceForPrint]) return false;
    m_workers.reset(new zftest::ConvertWorkerHold());
    // Each worker has finished what it ran before it took a hold task,
    // posting the completion of any conversion it ended, and no conversion
    // completes while they are held. A completion still on its way (that of
    // a conversion the dialog's rendering cancelled, posted late) would
    // reach the view model once Print has it render again: the model asks
    // for the print image once more, cancelling its held rendering and
    // waiting for that cancel, which releases the workers before the Abort,
    // and the print image is finished and printed. Delivered now, while the
    // model renders nothing, it changes nothing.
    {
        zftest::RecordingObserver recorder;
        ZfNotificationManager* notifications = ZfGetNotificationManager();
        notifications->AddObserver(&recorder);
        const bool drained = zftest::Drain(recorder);
        (void)notifications->RemoveObserver(&recorder);
        if (!drained) return false;
    }
    // Nothing asked for a conversion meanwhile.
    if (!PrintRenderingIdle(dialog)) return false;
    m_workers->ReleaseWhenCancelled([dialog _zmtestViewModel]->GetDocument());
    return true;
}

bool AbortedPrint::Run(const std::function<void()>& print) {
    bool pressed = false;
    bool printing = true;
    // Looks at each turn of the run loop until the progress dialog runs.
    std::function<void()> look;
    look = [&] {
        if (!printing || pressed) return;
        NSWindow* progress = [NSApp modalWindow];
        NSControl* abort = progress != nil ? ControlWithAction([progress contentView], "receiveAbort:") : nil;
        if (![abort isKindOfClass:[NSButton class]]) {
            PerformLater(look);
            return;
        }
        m_title = [[progress title] UTF8String];
        pressed = true;
        [static_cast<NSButton*>(abort) performClick:nil];
    };
    PerformLater(look);
    print();
    printing = false;
    if (m_workers != nullptr) m_workers->Release();
    // A look still queued runs now, while what it refers to lives.
    DrainEvents();
    return pressed;
}

} // namespace zmtest
