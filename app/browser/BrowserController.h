// BrowserController: the browser window, in which the user picks a folder,
// sees its camera files as cells and opens, copies, moves, deletes and
// rotates them. One exists per application, made on first use by the
// application controller and kept until quit.
//
// This is the controller as it stands without its "Browser" layout: it
// cannot be made (+_createWindow answers nil), so the application runs
// without a browser window. Main thread only.
#pragma once

#ifndef __OBJC__
#error "BrowserController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "XpString.h"

@interface BrowserController : NSObject {
    NSWindow* browserWnd;
}

// A new controller with its window loaded from the layout "Browser",
// retained for the caller; nil when the layout cannot be loaded.
+ (BrowserController*)_createWindow;

// The browser window.
- (NSWindow*)window;
// Whether the browser window is on screen.
- (BOOL)isWindowVisible;
// Replaces the list's contents with the POSIX paths of the selected cells,
// in selection order; nothing for a null list.
- (void)getSelectedFilePaths:(std::vector<XpString>*)paths;
// The current folder as a POSIX path.
- (XpString)getCurrentFolderPath;

@end
