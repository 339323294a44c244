// The modal panel's end: its code and the stop of the modal run.
#import <AppKit/AppKit.h>

#include "ZmModalPanel.h"

#include "ZmApplication.h"

@implementation ZmModalPanel

- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer {
    self = [super initWithContentRect:contentRect styleMask:styleMask backing:backing defer:defer];
    if (self != nil) m_endCode = 0;
    return self;
}

- (void)_endWithCode:(int)code {
    m_endCode = code;
    [self close];
}

- (void)receiveCancel:(id)sender {
    (void)sender;
    [self close];
}

- (void)close {
    const BOOL modal = [NSApp modalWindow] == self;
    [super close];
    if (modal) ZmStopModal(m_endCode);
}

@end
