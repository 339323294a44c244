// Platform services over Foundation and AppKit. The host queries come from
// the platform layer (GNUstep has no Mach host_info or Gestalt); the system
// version is decoded from its packed-BCD answer by a pure function so that
// every answer can be checked.
#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include "XpDebug_Mac.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "XpAutoreleasePool.h"
#include "PlatformHost.h"

int XpGetProcessorCount() { return platform_layer::HostProcessorCount(); }

uint64_t XpGetMemorySize() { return platform_layer::HostMemorySize(); }

int64_t XpTime64() { return static_cast<int64_t>(time(nullptr)); }

int XpDecodeOSVersion(uint32_t bcd, int* osKind, int* major, int* minor) {
    int maj = static_cast<int>((bcd >> 12) & 0xF) * 10 + static_cast<int>((bcd >> 8) & 0xF);
    int min = static_cast<int>((bcd >> 4) & 0xF);
    if (major) *major = maj;
    if (minor) *minor = min;
    if (osKind) *osKind = maj > 9 ? 4 : 3;
    return 0;
}

int XpGetOSVersion(int* osKind, int* major, int* minor) {
    return XpDecodeOSVersion(platform_layer::HostSystemVersionBcd(), osKind, major, minor);
}

void XpTrace(const char* format, ...) {
    char text[kXpTraceMaxBytes + 1];
    text[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        int n = vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (n < 0) text[0] = '\0';  // formatting failed: log an empty line
    }
    // A local pool: the strings below must not wait for the caller's pool.
    XpAutoreleasePool pool;
    NSString* line = [[NSString alloc] initWithCString:text encoding:[NSString defaultCStringEncoding]];
    if (!line) line = [[NSString alloc] initWithCString:text encoding:NSUTF8StringEncoding];
    // Every byte sequence is valid ISO Latin-1, so the line is never lost.
    if (!line) line = [[NSString alloc] initWithCString:text encoding:NSISOLatin1StringEncoding];
    NSLog(@"%@", line);
    [line release];
}

namespace {

NSString* StringOrNil(const char* utf8) { return utf8 ? [NSString stringWithUTF8String:utf8] : nil; }

int RunAppKitAlertPanel(const char* title, const char* message, const char* defaultButton,
                        const char* alternateButton, const char* otherButton) {
    XpAutoreleasePool pool;
    // The message goes in as an argument: NSRunAlertPanel reads its message
    // as a format, and the condition text may hold per cent signs.
    NSInteger r = NSRunAlertPanel(StringOrNil(title), @"%@", StringOrNil(defaultButton),
                                  StringOrNil(alternateButton), StringOrNil(otherButton),
                                  StringOrNil(message));
    return static_cast<int>(r);
}

std::atomic<XpAlertPanelFunc> g_alertPanel{&RunAppKitAlertPanel};

} // namespace

XpAlertPanelFunc XpSetAlertPanelFunc(XpAlertPanelFunc func) {
    return g_alertPanel.exchange(func ? func : &RunAppKitAlertPanel);
}

bool XpAssertPanel(const char* condition, const char* file, long line) {
    // Null texts would be undefined for %s; show them as empty.
    char message[4096];
    snprintf(message, sizeof message, "Condition (%s)\nFile = %s\nLine = %ld", condition ? condition : "",
             file ? file : "", line);
    int r = g_alertPanel.load()("Assert", message, "Continue", "Exit", nullptr);
    return r != 1;  // anything but the default button (Continue) means exit
}
