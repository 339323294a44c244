// BrowserController without its window layout: it cannot be made.
#import <AppKit/AppKit.h>

#include "BrowserController.h"

@implementation BrowserController

+ (BrowserController*)_createWindow {
    return nil;
}

- (NSWindow*)window {
    return browserWnd;
}

- (BOOL)isWindowVisible {
    return [browserWnd isVisible];
}

- (void)getSelectedFilePaths:(std::vector<XpString>*)paths {
    if (paths != nullptr) paths->clear();
}

- (XpString)getCurrentFolderPath {
    return XpString();
}

@end
