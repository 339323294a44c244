// ColorBarView: the thin colour gradient under a white-balance slider,
// running from colour 1 at its left end to colour 2 at its right end inside
// a sunken frame (grey top and left lines, white bottom and right lines).
//
// Made by the white-balance palette's content builder. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ColorBarView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface ColorBarView : NSView {
@protected
    // The two end colours, each component 0 to 1 (black until set).
    float r1, g1, b1;
    float r2, g2, b2;
}

// The colour at the left end and at the right end; the view redraws.
- (void)_setColor1Red:(float)red Green:(float)green Blue:(float)blue;
- (void)_setColor2Red:(float)red Green:(float)green Blue:(float)blue;

@end
