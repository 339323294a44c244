// ColorManagementTab: the settings tab of colour management. The working
// colour space (sRGB, Adobe RGB or none: each image keeps its own) and
// whether the image windows are matched to a monitor profile, which one
// (shown by its description) and Modify, which chooses another in the
// profile chooser.
//
// An object of the settings dialog's layout. Main thread only.
#pragma once

#ifndef __OBJC__
#error "ColorManagementTab.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "SettingsTabBase.h"
#include "XpString.h"

@class SelectProfileWindow;

@interface ColorManagementTab : SettingsTabBase {
@protected
    // Outlets (set by the layout).
    NSButton* m_buttonModify;
    // Row 0 no monitor profile, row 1 the monitor profile.
    NSMatrix* m_radioMonitorProfile;
    // One column: row 0 sRGB, row 1 Adobe RGB, row 2 none.
    NSMatrix* m_radioWorkingColorSpace;
    // The chooser (an object of the same layout).
    SelectProfileWindow* m_selectProfileWindow;
    // Not editable: the chosen profile's description.
    NSTextField* m_textMonitorProfile;
    // Owned: the chosen profile's path.
    XpString* m_pMonitorProfilePath;
}

// The base and an empty profile path.
- (id)init;

// The base, then the controls from the configuration: the working colour
// space's row (1 row 0, 2 row 1, 0 row 2; another value selects none), the
// monitor-profile row and path.
- (void)_initialize:(id<ZmSettingsTabParent>)parent;
// The description and Modify are enabled only while the monitor profile is
// used; the description is that of the profile at the path ("" when it
// cannot be read).
- (void)_updateControls;
// Nothing unless modified. The monitor-profile settings go to the document
// controller (which tells every view when they changed), the working colour
// space to the configuration.
- (void)_apply;

// The path of the chosen monitor profile.
- (XpString)_monitorProfilePath;

- (void)receiveRadioMonitorProfile:(id)sender;
- (void)receiveRadioWorkingColorSpace:(id)sender;
// Runs the chooser for monitor profiles; a choice made there becomes the
// path.
- (void)receiveModify:(id)sender;

@end

// The outlets, read by the tests and the test drivers (the setters are for the layout builders).
@interface ColorManagementTab (Outlets)
- (NSButton*)buttonModify;
- (NSMatrix*)radioMonitorProfile;
- (NSMatrix*)radioWorkingColorSpace;
- (SelectProfileWindow*)selectProfileWindow;
- (NSTextField*)textMonitorProfile;
- (void)_setSelectProfileWindow:(SelectProfileWindow*)selectProfileWindow;
@end
