// The browser window's scroll view: tells the pane after each scroll.
#import <AppKit/AppKit.h>

#include "BrowserMainView.h"
#include "BrowserScrollView.h"

@implementation BrowserScrollView

- (void)reflectScrolledClipView:(NSClipView*)clipView {
    [super reflectScrolledClipView:clipView];
    [m_mainView onScroll];
}

@end
