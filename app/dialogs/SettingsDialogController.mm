// The settings dialog: loading its layout, the tabs' order of loading and
// applying, Apply's state and the end of the modal run.
#import <AppKit/AppKit.h>

#include "SettingsDialogController.h"

#include "ColorManagementTab.h"
#include "RegisteredApplicationTab.h"
#include "ToolPaletteTab.h"
#include "ZmApplication.h"
#include "ZmLayoutLoader.h"

@implementation SettingsDialogController

+ (SettingsDialogController*)_create {
    SettingsDialogController* controller = [[[SettingsDialogController alloc] init] autorelease];
    if (!ZmLayoutExists(@"SettingsDialog") || ![NSBundle loadNibNamed:@"SettingsDialog" owner:controller]) return nil;
    [controller _initialize];
    return controller;
}

- (void)dealloc {
    [m_window setDelegate:nil];
    // Last made first: the tabs let go of the tables of the dialog window,
    // which goes last. The array's own retain is the last of each object.
    while ([m_topLevelObjects count] > 0) {
        [[m_topLevelObjects lastObject] release];
        [m_topLevelObjects removeLastObject];
    }
    [m_topLevelObjects release];
    [super dealloc];
}

- (void)awakeFromNib {
}

- (void)_initialize {
    m_endCode = 0;
    [m_registeredApplicationTab _initialize:self];
    [m_colorManagementTab _initialize:self];
    [m_toolPaletteTab _initialize:self];
    [self _updateControls];
}

- (void)_updateControls {
    [m_buttonApply setEnabled:[m_registeredApplicationTab _isModified] || [m_colorManagementTab _isModified] ||
                              [m_toolPaletteTab _isModified]];
}

- (void)receiveApply:(id)sender {
    (void)sender;
    // A text still being edited goes into its field first (Return in a
    // field is also OK's key).
    [m_window makeFirstResponder:m_window];
    [m_registeredApplicationTab _apply];
    [m_colorManagementTab _apply];
    [m_toolPaletteTab _apply];
    m_endCode = 1;
}

- (void)receiveOk:(id)sender {
    [self receiveApply:sender];
    [m_window close];
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    if ([NSApp modalWindow] == m_window) ZmStopModal(m_endCode);
}

- (NSWindow*)window {
    return m_window;
}

@end

@implementation SettingsDialogController (Outlets)

- (NSButton*)buttonApply {
    return m_buttonApply;
}

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (ColorManagementTab*)colorManagementTab {
    return m_colorManagementTab;
}

- (RegisteredApplicationTab*)registeredApplicationTab {
    return m_registeredApplicationTab;
}

- (ToolPaletteTab*)toolPaletteTab {
    return m_toolPaletteTab;
}

- (NSTabView*)tabView {
    return m_tabView;
}

@end
