// The list of printers the system knows, behind a seam a test can replace.
//
// GNUstep asks its printing bundle (CUPS or LPR) for the names; when CUPS
// knows no printer, the CUPS bundle answers one placeholder of its own
// ("GSCUPSDummyPrinter") that cannot print, which is not counted here. A
// machine without printers (a build machine, a test run) therefore gets an
// empty list, and tests supply the names they need through a lister.
#pragma once

#include <string>
#include <vector>

namespace platform_layer {

// The name GNUstep's CUPS bundle gives its placeholder printer.
extern const char kPlaceholderPrinterName[];

// A function that answers the names of the printers, in display order.
typedef std::vector<std::string> (*PrinterLister)();

// The names through the lister in place (the system's list unless a test set
// another). Main thread (the system's list asks AppKit).
std::vector<std::string> PrinterNames();

// The system's list: [NSPrinter printerNames] without the placeholder and
// without empty names, in the order given. Empty when there is no
// application object or the printing bundle answers nothing.
std::vector<std::string> SystemPrinterNames();

// Replaces the lister PrinterNames uses; null puts the system's back.
// Returns the lister in place before. Main thread.
PrinterLister SetPrinterLister(PrinterLister lister);

} // namespace platform_layer
