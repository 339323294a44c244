// The application's objects as the programs that drive the real application
// from inside it reach them: the end-to-end run and the responsiveness
// benchmark. The application controller, the browser window's controller
// and the cells of its pane, the raw document that is open with its
// framework document and window, and whether its display is developed;
// the timer that takes a driver's steps and the end of the process on an
// uncaught exception. Neither program links the GoogleTest kit, so these
// live here.
//
// Main thread only (the cells are read under the bridge's own lock).
#pragma once

#ifndef __OBJC__
#error "ZmAppObjects.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "XpSharedPtr.h"

@class ApplicationController;
@class BrowserController;
@class ZmDocument;
@class ZmWindowController;
class BrowserMainViewController;
class ZbUIObject;
class ZfDocument;

namespace zmdrive {

// NSApp's delegate when it is the application controller; nil otherwise.
ApplicationController* Controller();
// The browser window's controller; nil while there is none.
BrowserController* Browser();

// The cells of the browser's bridge in its own order, copied under its cell
// lock (the browser core's threads change them); empty without a bridge.
std::vector<XpSharedPtr<ZbUIObject>> Cells(BrowserMainViewController* bridge);
// The cells of the browser window's pane.
std::vector<XpSharedPtr<ZbUIObject>> BrowserCells();

// The first open document that is a raw file; nil when none is.
ZmDocument* RawDocument();
// The framework's document behind the document; null for nil.
XpSharedPtr<ZfDocument> Framework(ZmDocument* document);
// The document's window controller when it has exactly one; nil otherwise.
ZmWindowController* WindowController(ZmDocument* document);

// Every display tile of the developed image valid (at least one level
// shown), read under the document's lock.
bool DisplayDeveloped(const XpSharedPtr<ZfDocument>& document);

// A timer (retained for the caller) that sends the selector to the target
// every `seconds` in the default, modal-panel and event-tracking modes: a
// driver's steps go on while a dialog, a menu or a control's tracking runs.
NSTimer* NewTicker(id target, SEL selector, double seconds);

// From now on an Objective-C exception that nobody catches prints its name
// and reason ("FAILED: uncaught Objective-C exception ...") and ends the
// process with `status`.
void ExitOnUncaughtException(int status);

} // namespace zmdrive
