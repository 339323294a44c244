// Platform services: processor count, memory size, the 64-bit calendar time,
// the system version, trace lines in the system log and the assertion panel.
// Plain C++ interface; the implementation is Objective-C++ over Foundation and
// AppKit, with the host queries answered by the platform layer.
#pragma once

#include <cstdint>

// Processors this process may run on; at least 1.
int XpGetProcessorCount();

// Physical memory in bytes.
uint64_t XpGetMemorySize();

// Seconds since 1970-01-01 UTC (time()), widened with its sign.
int64_t XpTime64();

// The system version; any output may be null. Always returns 0.
int XpGetOSVersion(int* osKind, int* major, int* minor);

// Decodes a packed-BCD system-version answer (0x1049 = 10.4.9): major = the
// second-lowest byte as two decimal digits, minor = the high nibble of the
// lowest byte, kind 4 when major > 9, else 3. The last digit is not reported.
// Any output may be null. Always returns 0.
int XpDecodeOSVersion(uint32_t bcd, int* osKind, int* major, int* minor);

// Maximum length of a trace line in bytes; longer text is cut.
constexpr int kXpTraceMaxBytes = 16383;

// Formats like printf and writes one line to the system log (NSLog). Text
// that is not valid in the default C-string encoding is read as UTF-8, then
// as ISO Latin-1, so no line is lost. Per cent signs in the result are logged
// as they are.
void XpTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the assertion panel ("Condition (%s)\nFile = %s\nLine = %ld", title
// "Assert", buttons "Continue" and "Exit"). Returns true when the user chose
// to exit; the caller then ends the program. Belongs on the main thread.
bool XpAssertPanel(const char* condition, const char* file, long line);

// The alert panel that XpAssertPanel runs. Strings are UTF-8; otherButton is
// null when there is no third button. Returns 1 for the default button, 0 for
// the alternate one, -1 for the other one (AppKit's alert return values).
typedef int (*XpAlertPanelFunc)(const char* title, const char* message, const char* defaultButton,
                                const char* alternateButton, const char* otherButton);

// Replaces the panel function (tests need no display); null restores the
// AppKit panel. Returns the function in place before.
XpAlertPanelFunc XpSetAlertPanelFunc(XpAlertPanelFunc func);
