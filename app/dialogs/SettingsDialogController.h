// SettingsDialogController: the modal settings dialog of the application,
// with three tabs: the palettes' transparency, colour management and the
// send-to applications. Each tab keeps its changes until Apply or OK writes
// them into the configuration (saved with "config.xml" when the
// application quits); Apply is enabled while any tab has changes. The close
// box drops what was not applied.
//
// The application controller makes it with +_create and runs its window
// with [NSApp runModalForWindow:]; the run answers 1 when Apply or OK was
// used at any time during it, else 0. Main thread only.
#pragma once

#ifndef __OBJC__
#error "SettingsDialogController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "SettingsTabBase.h"

@class ColorManagementTab;
@class ZmLayoutBuild;
@class RegisteredApplicationTab;
@class ToolPaletteTab;

@interface SettingsDialogController : NSObject <ZmSettingsTabParent> {
@protected
    // Outlets of the layout "SettingsDialog" (set by its builder).
    NSButton* m_buttonApply;
    NSButton* m_buttonOk;
    // The tabs (objects of the layout).
    ColorManagementTab* m_colorManagementTab;
    RegisteredApplicationTab* m_registeredApplicationTab;
    ToolPaletteTab* m_toolPaletteTab;
    NSTabView* m_tabView;
    // Its delegate is the controller.
    NSWindow* m_window;
    // 0 until Apply or OK was used, then 1.
    int m_endCode;
    // The layout's top-level objects (the dialog window, the tabs, the
    // profile chooser and the send-to window), each with the retain the
    // layout passed on; released with the controller.
    NSMutableArray* m_topLevelObjects;
}

// A controller with its layout loaded and its tabs filled from the
// configuration, autoreleased; nil when the layout cannot be loaded.
+ (SettingsDialogController*)_create;

// End code 0; the tabs (send-to, colour management, palettes) load the
// configuration; Apply follows them.
- (void)_initialize;
// Apply is enabled while any tab is modified.
- (void)_updateControls;

// Apply: every tab writes its changes; the run will answer 1.
- (void)receiveApply:(id)sender;
// OK: Apply, then the window closes.
- (void)receiveOk:(id)sender;
// The window's delegate: ends the modal run with the end code.
- (void)windowWillClose:(NSNotification*)notification;

- (NSWindow*)window;

@end

// The outlets, read by the tests and the test drivers.
@interface SettingsDialogController (Outlets)
- (NSButton*)buttonApply;
- (NSButton*)buttonOk;
- (ColorManagementTab*)colorManagementTab;
- (RegisteredApplicationTab*)registeredApplicationTab;
- (ToolPaletteTab*)toolPaletteTab;
- (NSTabView*)tabView;
@end

@interface SettingsDialogController (SettingsDialogLayout)
// The builder of the layout "SettingsDialog".
- (void)_buildSettingsDialogLayout:(ZmLayoutBuild*)build;
@end
