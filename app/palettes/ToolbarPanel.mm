// ToolbarPanel without its buttons: no panel is made.
#import <AppKit/AppKit.h>

#include "ToolbarPanel.h"

@implementation ToolbarPanel

+ (ToolbarPanel*)_newToolbarPanel {
    return nil;
}

- (void)_initialize {
}

- (void)_updateToolbar {
}

@end
