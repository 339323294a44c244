// What a palette's view may do when the palettes' layout puts it into its
// palette: a view that conforms places itself (and any controls of its own)
// into the palette's content view; any other view is simply added, filling
// the content. Objective-C++ only.
#pragma once

#ifndef __OBJC__
#error "PaletteContentView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@protocol ZmPaletteContentView
// Adds the view, and whatever holds or goes with it, to `content` (the
// palette's content view, which retains them), sized to its bounds. Sent
// once, while the layout is built, before _initialize.
- (void)_placeInPalette:(NSView*)content;
@end
