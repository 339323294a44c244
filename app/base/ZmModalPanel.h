// ZmModalPanel: a panel that is run modally by its caller and ends the run
// itself: OK sets the end code to 1 and closes, Cancel and the close box
// close with the code 0, and the close ends the run with the code when the
// panel is the modal window. The windows of the settings dialog that add or
// choose something derive from it. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ZmModalPanel.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

@interface ZmModalPanel : NSPanel {
@protected
    // What the modal run ends with: 0 until the panel is ended with 1.
    int m_endCode;
}

// End code 0.
- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer;

// Sets the end code and closes the panel.
- (void)_endWithCode:(int)code;
// Cancel: closes the panel (the run ends with the end code, 0 unless the
// panel was ended otherwise).
- (void)receiveCancel:(id)sender;
// Closes the panel and, when it is the modal window, ends the run with the
// end code.
- (void)close;

@end
