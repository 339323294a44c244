// ZmView: one image pane of an image window, and the scroll views that hold
// the panes: MainImageView for the main pane and SubImageView for the second
// pane of the two-pane display. The scroll view's document view is a plain
// container whose first subview is the pane's ZmView.
//
// The pane keeps its document's record once the window hands it over; it
// shows nothing of the image yet. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ZmView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "MyDocumentMembers.h"

@interface ZmView : NSView {
    // The document's record (owned by the document; it outlives the window).
    MyDocumentMembers* m_pDocumentMembers;
}
// Set-up once the window's layout has loaded: the pane's document.
- (void)_initialize:(MyDocumentMembers*)members;
@end

@interface MainImageView : NSScrollView {
@public
    // Outlet: the pane (inside the container that is the document view).
    ZmView* m_view;
}
// The pane; nil when the layout set none.
- (ZmView*)view;
@end

// The second pane's scroll view.
@interface SubImageView : MainImageView
@end
