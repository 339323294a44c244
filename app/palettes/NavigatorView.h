// NavigatorView: the view of the navigator palette. It draws a small
// picture of the front image document's whole image, centred, with a red
// frame around the part the image window shows, and lets the user drag that
// frame to scroll the image window (a mouse-down outside the frame does
// nothing). It owns the navigator view model (ZfViewNavigator), which
// follows the front document by itself and asks for a redraw through its
// plug.
//
// The palette manager makes the view from the palettes' layout and sends it
// _initialize once; before that it draws nothing and ignores the mouse.
//
// Threads: PostNotification: and UpdateUI come from the framework's
// dispatcher threads; UpdateUI hands the redraw to the main thread.
// Everything else runs on the main thread.
#pragma once

#ifndef __OBJC__
#error "NavigatorView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "XpGeometry.h"
#include "ZmUIPlugCallbacks.h"

class ZfViewNavigator;

@interface NavigatorView : NSView <ZmViewModelOwner> {
    // Owned from _initialize on; ended with Dispose, never deleted.
    ZfViewNavigator* m_pViewNavigator;
    // The frame is being dragged.
    BOOL m_drag;
    // The frame's origin minus the mouse position at the mouse-down.
    NSPoint m_offset;
    // The frame's size at the mouse-down.
    NSSize m_frameSize;
}

// Makes the view model, connects its plug to this view and lets it observe.
// A second call does nothing.
- (void)_initialize;

// The red frame in the view (bottom-up); all zeros without a document or
// before _initialize.
- (NSRect)calcFrameRect;
// The visible rectangle (full-size image coordinates) that the frame
// `frameRect` (top-down view coordinates) stands for, kept inside the image,
// into `visibleRect`; untouched when there is no picture to map through.
- (void)calcVisibleRect:(XpRect*)visibleRect fromFrameRect:(const XpRect*)frameRect;

// The view model (owned by the view); null before _initialize.
- (ZfViewNavigator*)viewNavigator;
@end
