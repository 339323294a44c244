// BrowserScrollView: the scroll view of the browser window around the
// pane (BrowserMainView), which it tells about every scroll so that cells
// coming into view ask for their data. Main thread only.
#pragma once

#ifndef __OBJC__
#error "BrowserScrollView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@class BrowserMainView;

@interface BrowserScrollView : NSScrollView {
@protected
    // Outlet of the layout: the pane it holds (not retained).
    BrowserMainView* m_mainView;
}
// The pane it holds, set once by the layout's builder (not retained).
- (BrowserMainView*)mainView;
- (void)_setMainView:(BrowserMainView*)mainView;
@end
