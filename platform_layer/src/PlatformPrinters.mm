// The printer list: GNUstep's printing bundle without its placeholder, or a
// lister set by a test.
#import <AppKit/AppKit.h>

#include "PlatformPrinters.h"

#include "XpAutoreleasePool.h"

namespace platform_layer {

const char kPlaceholderPrinterName[] = "GSCUPSDummyPrinter";

namespace {

PrinterLister g_lister = nullptr;

} // namespace

std::vector<std::string> SystemPrinterNames() {
    std::vector<std::string> names;
    if (NSApp == nil) return names;
    XpAutoreleasePool pool;
    NSArray* listed = [NSPrinter printerNames];
    for (NSUInteger i = 0; i < [listed count]; ++i) {
        id name = [listed objectAtIndex:i];
        if (![name isKindOfClass:[NSString class]]) continue;
        const char* text = [name UTF8String];
        if (text == nullptr || *text == '\0') continue;
        if (std::string(text) == kPlaceholderPrinterName) continue;
        names.push_back(text);
    }
    return names;
}

std::vector<std::string> PrinterNames() {
    return g_lister != nullptr ? g_lister() : SystemPrinterNames();
}

PrinterLister SetPrinterLister(PrinterLister lister) {
    PrinterLister before = g_lister;
    g_lister = lister;
    return before;
}

} // namespace platform_layer
