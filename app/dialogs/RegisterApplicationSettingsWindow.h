// RegisterApplicationSettingsWindow: the modal window in which one send-to
// application is added or edited: its name (at most 60 characters), the
// application (a GNUstep ".app" bundle or a freedesktop ".desktop" entry,
// shown as its path and chosen with Browse) and how the image is written
// for it (JPEG with a quality, or TIFF with 8 or 16 bits, in sRGB or
// Adobe RGB).
//
// One window of the settings dialog's layout, reused for every Add and
// Edit. The caller runs it with [NSApp runModalForWindow:], which answers 1
// after OK and 0 after Cancel (receiveCancel:) or the close box; after 1,
// _exportParameters holds what the user entered. Main thread only.
#pragma once

#ifndef __OBJC__
#error "RegisterApplicationSettingsWindow.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include "ZmModalPanel.h"

class ZfExportParameters;

// The longest name a send-to application may have, in characters.
constexpr NSUInteger kZmRegisteredNameMaxLength = 60;

@interface RegisterApplicationSettingsWindow : ZmModalPanel <NSTextFieldDelegate> {
@protected
    // Outlets (set by -_buildControls). OK is the default button, enabled
    // only while name and path are both filled in.
    NSButton* m_buttonOk;
    NSButton* m_buttonCancel;
    NSButton* m_buttonBrowse;
    // Items tagged 1 sRGB, 2 Adobe RGB.
    NSPopUpButton* m_popupColorSpace;
    // Four items; the index is the quality (0 low to 3 max).
    NSPopUpButton* m_popupQuality;
    // Index 0 JPEG, index 1 TIFF.
    NSPopUpButton* m_popupType;
    // One row: column 0 8 bits, column 1 16 bits.
    NSMatrix* m_radioBitCount;
    // The window is the name field's delegate.
    NSTextField* m_textName;
    // The application's path as this platform writes it.
    NSTextField* m_textPath;
    // Owned; the record being edited (null before the first _initialize:,
    // and deleted with the window).
    ZfExportParameters* m_pParams;
}

// Prepares one run for a copy of `params`: name, path (empty when
// the application no longer exists), type, quality, colour space and bit
// depth; the end code is 0.
- (void)_initialize:(const ZfExportParameters&)params;
// Bit depth only for TIFF, quality only for JPEG; OK only with a name and
// a path.
- (void)_updateControls;
// The record: what _initialize: was given, with the controls written into
// it by OK. Owned by the window, valid until the next _initialize:; null
// before the first.
- (const ZfExportParameters*)_exportParameters;

- (void)receivePopupType:(id)sender;
// Opens the chooser of applications as a sheet on this window, in the
// first application folder that exists.
- (void)receiveBrowse:(id)sender;
- (void)_openPanelDidEndForApplicationPath:(NSOpenPanel*)panel
                                returnCode:(int)returnCode
                               contextInfo:(void*)contextInfo;
// The chosen application at `path` (POSIX form): the path field shows it,
// and an empty name becomes its file name without the extension.
- (void)_takeApplicationPath:(NSString*)path;
// Writes the controls into the record and ends the run with 1.
- (void)receiveOk:(id)sender;

// The name field's delegate: a name longer than the limit is cut back to
// it (never inside a character of several code units).
- (void)controlTextDidChange:(NSNotification*)notification;

@end

// The outlets, read by the tests and the test drivers.
@interface RegisterApplicationSettingsWindow (Outlets)
- (NSButton*)buttonOk;
- (NSButton*)buttonCancel;
- (NSPopUpButton*)popupColorSpace;
- (NSPopUpButton*)popupQuality;
- (NSPopUpButton*)popupType;
- (NSMatrix*)radioBitCount;
- (NSTextField*)textName;
- (NSTextField*)textPath;
@end

@interface RegisterApplicationSettingsWindow (RegisterApplicationSettingsWindowLayout)
// Makes the window's controls, wired to the actions above. Called once by
// the layout that makes the window.
- (void)_buildControls;
@end
