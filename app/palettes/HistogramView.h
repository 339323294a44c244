// HistogramView: the view of the histogram palette. It draws the histogram
// picture that its view model (ZfViewHistogram) renders for the front image
// document: the whole image's, or the selected area's while a selection is
// active. Below it, in the palette, a pop-up chooses the channel set (all,
// red green blue, or luminance) and four buttons bring the red, green, blue
// or luminance curve to the front; a button whose channel is not drawn is
// disabled.
//
// The palettes' layout makes the view and its controls
// (-_placeInPalette:); the palette manager sends it _initialize once, which
// sizes the model's picture to the view and fills the pop-up.
//
// Threads: the model draws into its picture on a dispatcher thread; the
// view reads the picture on the main thread while it holds the picture's
// surface lock. PostNotification: and UpdateUI come from the dispatcher
// threads; UpdateUI hands its work to the main thread.
#pragma once

#ifndef __OBJC__
#error "HistogramView.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "PaletteContentView.h"
#include "ZmUIPlugCallbacks.h"

class ZfViewHistogram;

// The tags of the channel-set pop-up's items: bit i set draws channel i
// (0 red, 1 green, 2 blue, 3 luminance).
enum {
    kHistogramChannelsAll = 15,
    kHistogramChannelsRGB = 7,
    kHistogramChannelsY = 8,
};

@interface HistogramView : NSView <ZmViewModelOwner, ZmPaletteContentView> {
    // Owned from _initialize on; ended with Dispose, never deleted.
    ZfViewHistogram* m_pViewHistogram;
    // Outlets, in the palette's content view and retained here too: a
    // refresh queued by the view model may reach this view after the
    // palette's window and its controls have gone.
    NSButton* m_buttonB;
    NSButton* m_buttonG;
    NSButton* m_buttonR;
    NSButton* m_buttonY;
    NSPopUpButton* m_popupColorType;
    // The view model was closed at quit.
    BOOL m_closed;
}

// Makes the view model, connects its plug to this view, sizes its picture
// to the view's bounds, fills the channel-set pop-up (all channels chosen)
// and lets the model observe. A second call does nothing. A picture that
// cannot be made leaves the view drawing nothing.
- (void)_initialize;
// At quit: the view model goes at once, and with it the document it keeps
// attached after that document closed, so that nothing holds a document
// once the application has ended. Afterwards the view draws nothing and
// _initialize makes no new model. A second call does nothing.
- (void)_closeViewModel;

- (void)drawRect:(NSRect)rect;
// Bring channel 0, 1, 2 or 3 to the front and redraw.
- (void)onButtonR:(id)sender;
- (void)onButtonG:(id)sender;
- (void)onButtonB:(id)sender;
- (void)onButtonY:(id)sender;
// Draws the channels of the chosen item's tag; nothing without a chosen
// item.
- (void)onPopupColorType:(id)sender;
// Enables each channel button whose channel the chosen item draws.
- (void)_updateControls;

// The view model (owned by the view); null before _initialize.
- (ZfViewHistogram*)viewHistogram;
@end
