// The browser window's scroll view: tells the pane after each scroll.
#import <AppKit/AppKit.h>

#include "BrowserMainView.h"
#include "BrowserScrollView.h"

@implementation BrowserScrollView

- (BrowserMainView*)mainView {
    return m_mainView;
}

- (void)_setMainView:(BrowserMainView*)mainView {
    m_mainView = mainView;
}

- (void)reflectScrolledClipView:(NSClipView*)clipView {
    [super reflectScrolledClipView:clipView];
    [m_mainView onScroll];
}

@end
