// SettingsTabBase: what every tab of the settings dialog shares. A tab keeps
// its changes in its controls until the dialog applies them, and a modified
// flag that says whether it has any; the dialog's Apply button follows the
// flags of all tabs.
//
// Tabs are objects of the settings dialog's layout and live with the
// dialog. Main thread only.
#pragma once

#ifndef __OBJC__
#error "SettingsTabBase.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

// What a tab asks of the dialog it sits in.
@protocol ZmSettingsTabParent
// Brings the dialog's own controls (Apply) up to date with the tabs.
- (void)_updateControls;
@end

@interface SettingsTabBase : NSObject {
@protected
    // The dialog (not retained; it owns the tab).
    id<ZmSettingsTabParent> m_parent;
    BOOL m_modified;
}

// Keeps the parent (nil: none) and clears the modified flag. Subclasses
// call it first, then load their controls from the configuration.
- (void)_initialize:(id<ZmSettingsTabParent>)parent;
// Brings the tab's controls up to date; nothing here.
- (void)_updateControls;
// Writes the tab's changes into the configuration; here it only clears the
// modified flag. A subclass writes nothing unless the tab is modified.
- (void)_apply;
- (BOOL)_isModified;
// Sets the flag and lets the parent update its controls.
- (void)_setModified:(BOOL)modified;

@end
