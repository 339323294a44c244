// The settings tabs' common part: the parent dialog and the modified flag
// that drives the dialog's Apply button.
#import <AppKit/AppKit.h>

#include "SettingsTabBase.h"

@implementation SettingsTabBase

- (void)_initialize:(id<ZmSettingsTabParent>)parent {
    m_parent = parent;
    m_modified = NO;
}

- (void)_updateControls {
}

- (void)_apply {
    [self _setModified:NO];
}

- (BOOL)_isModified {
    return m_modified;
}

- (void)_setModified:(BOOL)modified {
    m_modified = modified;
    if (m_parent != nil) [m_parent _updateControls];
}

@end
