// BrowserController: the browser window, in which the user picks a folder,
// sees its camera files as cells (thumbnails, a detail list or a report
// table), selects them, opens them as documents and copies, moves, deletes
// and rotates them. It owns the browser core and the pane's bridge
// (BrowserMainViewController), connects the window's controls to them
// (folder field with its history, view-mode buttons, cell-size slider,
// raw-only check box, status line) and answers the browser's menu commands
// with their validation.
//
// One exists per application, made on first use by the application
// controller and kept until the process ends; closing the window only
// stores the settings, and the core stops at quit (stopAtQuit). Main thread
// only.
#pragma once

#ifndef __OBJC__
#error "BrowserController.h is for Objective-C++ sources"
#endif

#import <AppKit/AppKit.h>

#include <vector>

#include "XpString.h"
#include "ZmApplication.h"

@class BrowserMainView;
class BrowserMainViewController;
class ZbCore;

// The slider of one view mode: the position last used in it and the mode's
// fixed range.
struct SliderPosInfo {
    double pos;
    double min;
    double max;
};

// The cell-size class (0 small, 1 middle, 2 large) of `size` in the range
// of the view mode: a third of the range each, in integer arithmetic. A mode
// outside 0 to 2 gives -1.
int ZmBrowserSizeClass(int viewMode, int size);
// The slider range of the view mode ({0, min, max}); a mode outside 0 to 2
// gives the detail view's.
SliderPosInfo ZmBrowserSliderRange(int viewMode);
// Where the slider of the view mode starts when no position inside its
// range is stored: the middle of the range; in the detail view the size
// whose rows show every line.
double ZmBrowserDefaultSliderPos(int viewMode);

// The name under which the browser window's frame is kept between runs
// (the user default "NSWindow Frame " and the name).
extern NSString* const ZmBrowserFrameName;
// `frame` brought inside `visible`: no wider or higher than it (nor smaller
// than `minimum`), then moved, never resized further, to lie inside it; one
// still higher than `visible` keeps its top edge at the top of `visible`.
NSRect ZmBrowserFrameInside(NSRect frame, NSRect visible, NSSize minimum);

@interface BrowserController : NSObject <ZmCommandValidator> {
@protected
    // Outlets of the "Browser" layout.
    NSWindow* browserWnd;
    NSComboBox* currentPathCombobox;
    BrowserMainView* mainView;
    NSTextField* statusMessageText;
    NSSlider* thumbnailSize;
    NSButton* buttonThumbnailView;
    NSButton* buttonDetailView;
    NSButton* buttonReportView;
    NSButton* checkShowOnlyRawFiles;
    // The current folder as the folder field and the history show it: the
    // POSIX path in XpPathFromUserPath's one form ("/home/pat/Pictures").
    NSString* m_currentFolderPath;
    ZbCore* m_pBrowserCore;
    BrowserMainViewController* m_pMainViewController;
    SliderPosInfo m_sliderPosInfo[3];
    // The view mode whose range the slider shows (always 0 to 2).
    int m_oldViewMode;
}

// A new controller with its window loaded from the layout "Browser",
// retained for the caller; nil when the layout cannot be loaded.
+ (BrowserController*)_createWindow;

// The browser window.
- (NSWindow*)window;
// Whether the browser window is on screen.
- (BOOL)isWindowVisible;
// Replaces the list's contents with the POSIX paths of the selected cells,
// in selection order; nothing without a bridge or for null.
- (void)getSelectedFilePaths:(std::vector<XpString>*)paths;
// The current folder as a POSIX path.
- (XpString)getCurrentFolderPath;
// Replaces the current folder (no enumeration).
- (void)setCurrentFolderPath:(NSString*)path;
// Switches to the folder named by the sender's stringValue (a POSIX path,
// "~" for the home folder, or the colon form of older settings), taken in
// the one form the field shows. The current folder, in any form, does
// nothing but show it again; a text that names no folder puts the current
// folder back and enumerates it again. The folder left goes to the top of
// the history.
- (void)selectFolderPath:(id)sender;
// Shows the folder at this path (a full POSIX path) as selectFolderPath:
// does with a typed text: the field shows it and the folder left goes to
// the top of the history. NO, with nothing changed, when the path names
// no folder.
- (BOOL)showFolderAtPath:(NSString*)path;
// Enumerates the current folder again (after the vanished-folder check).
- (void)startEnumeration;
// The slider clamped to the current mode's range, and the cell size with
// it (nothing without a bridge) / the slider's value.
- (void)setSliderPos:(double)pos;
- (double)getSliderPos;
// How far one notch of the wheel with the command key moves the slider: a
// tenth of the current mode's range (18, 11 or 7), so that a few notches go
// from the smallest cells to the largest.
- (double)getSliderWheelStep;
// Asks the application to revalidate every tagged command.
- (void)_updateCommandUI;
// At quit, before the process ends: closes the window (its settings are
// stored as at every close), then takes the pane's bridge off the core and
// deletes both, so that the core's threads (notification delivery, worker,
// folder watcher, disk cache) have ended before the process's static
// objects are destroyed. The controller and its window stay; the pane shows
// nothing and the commands do nothing afterwards. A second call does
// nothing more.
- (void)stopAtQuit;

// The core and the bridge (owned by the controller; null before set-up and
// after stopAtQuit).
- (ZbCore*)browserCore;
- (BrowserMainViewController*)mainViewController;

// Actions of the window's controls.
- (void)changeThumbnailSize:(id)sender;
- (void)displayOnlyRawFiles:(id)sender;
- (void)openFolder:(id)sender;
- (void)viewModeThumbnail:(id)sender;
- (void)viewModeDetail:(id)sender;
- (void)viewModeReport:(id)sender;

// Menu actions.
- (void)receiveEditCopy:(id)sender;
- (void)receiveEditPaste:(id)sender;
- (void)receiveEditRotateRight:(id)sender;
- (void)receiveEditRotateLeft:(id)sender;
- (void)receiveBrowserSelectAll:(id)sender;
- (void)receiveBrowserCopyFiles:(id)sender;
- (void)receiveBrowserMoveFiles:(id)sender;
- (void)receiveBrowserDeleteFiles:(id)sender;
- (void)receiveBrowserViewThumbnail:(id)sender;
- (void)receiveBrowserViewDetail:(id)sender;
- (void)receiveBrowserViewReport:(id)sender;
- (void)receiveBrowserSizeSmall:(id)sender;
- (void)receiveBrowserSizeMiddle:(id)sender;
- (void)receiveBrowserSizeLarge:(id)sender;
- (void)receiveBrowserSortFileName:(id)sender;
- (void)receiveBrowserSortOriginalDateTime:(id)sender;
- (void)receiveBrowserSortFNumber:(id)sender;
- (void)receiveBrowserSortShutterSpeed:(id)sender;
- (void)receiveBrowserSortISO:(id)sender;
- (void)receiveBrowserSortExposureBias:(id)sender;
- (void)receiveBrowserSortModel:(id)sender;
- (void)receiveBrowserRefresh:(id)sender;
- (void)receiveBrowserOpenFiles:(id)sender;

// Validation: menu items whose target is this controller, and the
// validator of the application's tagged commands (the two rotations).
- (BOOL)validateMenuItem:(NSMenuItem*)item;
- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked;

// Window and table delegate.
- (void)windowDidBecomeMain:(NSNotification*)notification;
- (void)windowDidBecomeKey:(NSNotification*)notification;
- (void)windowDidResize:(NSNotification*)notification;
- (void)windowWillClose:(NSNotification*)notification;
- (void)tableView:(NSTableView*)tableView didClickTableColumn:(NSTableColumn*)tableColumn;
- (void)tableViewColumnDidMove:(NSNotification*)notification;
- (void)tableViewColumnDidResize:(NSNotification*)notification;

// Steps, also sent by name.
- (void)changeSliderMode:(int)mode;
- (void)setSlider:(double)pos min:(double)min max:(double)max;
// The folder sheet for purpose 0 (browse it), 1 (copy the selected files
// into it) or 2 (move them there).
- (void)openSelectDirectorySheet:(int)purpose;
- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo;
// The history's rule: the string once, at the top, at most 10 items.
- (void)insertUniqueStringToCombobox:(NSComboBox*)combobox insertString:(NSString*)string;
// Replaces a current folder that is no longer a folder by the next history
// item, else the default folder (else the root folder).
- (void)checkExistCurrentPath;

// Seams for the tests: the core the set-up makes (owned by the
// controller) and the opening of one file as a document.
- (ZbCore*)_newBrowserCore;
- (void)_openDocumentAtPath:(NSString*)path;

@end

// The outlets, read by the tests and the test drivers.
@interface BrowserController (Outlets)
- (NSWindow*)browserWnd;
- (NSComboBox*)currentPathCombobox;
- (BrowserMainView*)mainView;
- (NSTextField*)statusMessageText;
- (NSSlider*)thumbnailSize;
- (NSButton*)buttonThumbnailView;
- (NSButton*)buttonDetailView;
- (NSButton*)buttonReportView;
- (NSButton*)checkShowOnlyRawFiles;
@end
