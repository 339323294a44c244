// The palette host: the application's delegate as the windows below it see
// it. The image and browser windows and the settings dialog reach the
// floating palettes and the toolbar through these protocols, without knowing
// the application controller or the palette manager. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ZmPaletteHost.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// The palette group as the windows drive it.
@protocol ZmPalettes <NSObject>
// The group flag: the palettes are not hidden as a group.
- (BOOL)_isVisiblePalettes;
- (void)_showVisiblePalettes:(BOOL)show;
// The active flag: an image window is the main window.
- (BOOL)_isActivePalettes;
- (void)_activePalettes:(BOOL)active;
// Shows and hides the wished palettes for the front document's type.
- (void)_updateVisiblePalettes;
// Every palette takes the inactive opacity of the configuration.
- (void)_updateTransparency:(BOOL)immediately;
// The frames (NSValue rectangles, screen coordinates) of the palettes on
// the screen while an image window of a document of `type` is main: the
// wished ones that suit the type unless the group is hidden, and any other
// on the screen that suits it.
- (NSArray*)_paletteFramesForDocumentType:(int)type;
@end

// The owner of the palettes and the toolbar.
@protocol ZmPaletteHost <NSObject>
// The palettes; nil before they are made.
- (id<ZmPalettes>)palettes;
// Orders the toolbar front when it is shown.
- (void)_orderToolbarFront;
@end

// The application's delegate when it is a palette host, else nil (so every
// message sent to the answer is then a no-op).
inline id<ZmPaletteHost> ZmGetPaletteHost() {
    id delegate = [NSApp delegate];
    if (delegate == nil || ![delegate conformsToProtocol:@protocol(ZmPaletteHost)]) return nil;
    return delegate;
}
