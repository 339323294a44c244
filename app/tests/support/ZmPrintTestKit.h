// Test kit of the print tests: a printer of the test's own, a look at the
// print dialog's rendering, and a Print whose rendering is aborted.
#pragma once

#import <AppKit/AppKit.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "XpTestPrintServer.h"
#include "ZfConvertWorkerHold.h"

@class PrintDialogController;
@class ZmDocument;

namespace zmtest {

// A printer of the test's own, so that Print runs the print dialog: a
// private print server started, and its printer the shared print info's
// printer (see UseSystemPrinter). The server stops with the object.
class TestPrinter {
public:
    TestPrinter();
    TestPrinter(const TestPrinter&) = delete;
    TestPrinter& operator=(const TestPrinter&) = delete;

    // Whether the server runs and its printer is the system printer; the
    // failure says why (with the server's log).
    ::testing::AssertionResult Ready() const;

    xptest::PrivatePrintServer& Server() { return m_server; }

private:
    xptest::PrivatePrintServer m_server;
    NSPrinter* m_printer = nil;
};

// A print dialog set up for the document (not shown); the caller releases
// it. Nil when the dialog's layout does not load.
PrintDialogController* NewPrintDialog(ZmDocument* document);

// Whether the print dialog renders nothing and no conversion of its
// document runs or waits: then the convert workers can be held without any
// of the document's tasks queued behind them.
bool PrintRenderingIdle(PrintDialogController* dialog);

// The print system's own printers listed again (no lister of a test's), and
// its printer of that name the shared print info's printer. Nil (and the
// print info untouched) when the print system has no such printer.
NSPrinter* UseSystemPrinter(const char* name);

// A Print of the dialog whose rendering is aborted. Prepare waits until the
// dialog's own rendering is done, chooses the other colour space than the
// one rendered (so that Print renders the print image anew) and holds the
// convert workers from then until that rendering is cancelled: it cannot
// end before the progress dialog's Abort is pressed, and none of its tasks
// runs after.
class AbortedPrint {
public:
    // False when the dialog did not go idle or the choice would not render
    // anew.
    bool Prepare(PrintDialogController* dialog);
    // The colour space chosen for Print.
    int ChosenColorSpace() const { return m_chosen; }
    // Runs `print` (the dialog's Print, pressed as the test presses it),
    // presses the progress dialog's Abort as soon as it runs, then lets
    // the workers go. True when Abort was pressed.
    bool Run(const std::function<void()>& print);
    // The progress dialog's title when Abort was pressed.
    const std::string& ProgressTitle() const { return m_title; }

private:
    int m_chosen = 0;
    std::string m_title;
    std::unique_ptr<zftest::ConvertWorkerHold> m_workers;
};

} // namespace zmtest
