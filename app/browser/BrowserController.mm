// BrowserController: the browser window's set-up, folder and history,
// view modes, cell size, sorting, file commands, validation and window
// events.
#import <AppKit/AppKit.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserMainViewController.h"
#include "XpAutoreleasePool.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZbCore.h"
#include "ZbCoreSettings.h"
#include "ZbThreadGroup.h"
#include "ZbUIObjectLayout.h"
#include "ZbUrl.h"
#include "ZbViewTypes.h"
#include "ZfApplication.h"
#include "ZfCommand.h"
#include "ZfDocumentController.h"
#include "ZfDocumentManager.h"
#include "ZfNotification.h"
#include "ZmApplication.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"
#include "ZmPaletteHost.h"
#include "ZmScreenFrame.h"

namespace {

// The slider's range per view mode.
const SliderPosInfo kSliderRanges[zbViewModeCount] = {
    {0, 40, 220},  // thumbnail
    {0, 90, 200},  // detail
    {0, 18, 88},   // report
};

// The most folders the history keeps.
const NSInteger kHistoryLength = 10;
// The most documents open at a time.
const int kDocumentLimit = 5;

bool IsViewMode(int mode) { return mode >= 0 && mode < zbViewModeCount; }

// The folder a text names, in the one form the field and the history show
// (XpPathFromUserPath: typed, chosen or stored in any form); "" for a text
// that names no path.
XpString FolderOf(NSString* text) { return XpPathFromUserPath(XpString(text != nil ? text : @"")); }

// The folder as the enumeration takes it: POSIX, with a final "/".
XpString FolderForEnumeration(NSString* current) {
    XpString path = FolderOf(current);
    if (path.IsEmpty() || path[path.GetLength() - 1] != '/') path += "/";
    return path;
}

} // namespace

NSString* const ZmBrowserFrameName = @"Browser";

// The browser controller whose window holds the frame's autosave name (not
// retained: it lets the name go before it is freed).
static BrowserController* s_frameNameHolder = nil;

NSRect ZmBrowserFrameInside(NSRect frame, NSRect visible, NSSize minimum) {
    frame.size.width = std::max(std::min(frame.size.width, visible.size.width), minimum.width);
    frame.size.height = std::max(std::min(frame.size.height, visible.size.height), minimum.height);
    frame = ZmFrameOnScreen(frame, visible);
    // Higher than the visible area all the same: its top stays inside, with
    // the title bar and the rows of controls under it.
    if (frame.size.height > visible.size.height) frame.origin.y = NSMaxY(visible) - frame.size.height;
    return frame;
}

SliderPosInfo ZmBrowserSliderRange(int viewMode) {
    return kSliderRanges[IsViewMode(viewMode) ? viewMode : zbViewModeDetail];
}

double ZmBrowserDefaultSliderPos(int viewMode) {
    const SliderPosInfo range = ZmBrowserSliderRange(viewMode);
    if (viewMode != zbViewModeDetail) return range.min + (range.max - range.min) * 0.5;
    // A detail row tall enough for every line of the row: at the middle
    // of the range the last lines (exposure compensation, camera model)
    // would be left out.
    const double all = ZbUIObjectLayout::GetDetailHeightForAllLines(zmkit::TextLineHeight());
    return std::min(range.max, std::max(range.min, all));
}

int ZmBrowserSizeClass(int viewMode, int size) {
    if (!IsViewMode(viewMode)) return -1;
    const int min = static_cast<int>(kSliderRanges[viewMode].min);
    const int third = (static_cast<int>(kSliderRanges[viewMode].max) - min) / 3;
    const int offset = size - min;
    if (offset < third) return 0;
    if (offset < 2 * third) return 1;
    return 2;
}

// The window's frame between runs.
@interface BrowserController (WindowFrame)
- (void)_restoreWindowFrame;
- (void)_saveWindowFrame;
- (void)_releaseFrameName;
@end

@implementation BrowserController

+ (BrowserController*)_createWindow {
    if (!ZmLayoutExists(@"Browser")) return nil;
    BrowserController* controller = [[self alloc] init];
    if (![NSBundle loadNibNamed:@"Browser" owner:controller] || controller->browserWnd == nil) {
        [controller release];
        return nil;
    }
    return controller;
}

// The bridge comes off the core's observers before either goes: once
// RemoveContentsObserver has returned no delivery reaches it. Deleting the
// core then joins its threads; none of them waits for the main thread (the
// bridge hands its work over without waiting), so this cannot deadlock.
- (void)_deleteCore {
    // The path combo takes the keyboard focus whenever the window becomes key.
    ZmEndEditing(browserWnd);
    if (m_pBrowserCore != nullptr) m_pBrowserCore->RemoveContentsObserver(m_pMainViewController);
    [mainView clearController];
    delete m_pMainViewController;
    m_pMainViewController = nullptr;
    delete m_pBrowserCore;
    m_pBrowserCore = nullptr;
}

- (void)stopAtQuit {
    XpAutoreleasePool pool;
    // As every close: the settings are stored while the bridge still exists.
    [browserWnd close];
    [self _releaseFrameName];
    [self _deleteCore];
}

// The window's frame is stored, and its autosave name goes free for a
// browser window made later (a window holds the name until it is freed,
// and something may still hold this one).
- (void)_releaseFrameName {
    if (s_frameNameHolder == self) s_frameNameHolder = nil;
    NSString* name = [[[browserWnd frameAutosaveName] copy] autorelease];
    if ([name length] == 0) return;
    [browserWnd setFrameAutosaveName:@""];
    [browserWnd saveFrameUsingName:name];
    [[NSUserDefaults standardUserDefaults] synchronize];
}

- (void)dealloc {
    [self _deleteCore];
    [self _releaseFrameName];
    [mainView setDelegate:nil];
    [m_currentFolderPath release];
    // The layout's top-level objects: the pane's two menus and the window.
    if (mainView != nil) {
        [[mainView popupMenuOnBackground] release];
        [[mainView popupMenuOnContents] release];
    }
    [browserWnd setDelegate:nil];
    [browserWnd release];
    [super dealloc];
}

// ---- set-up ----

// The window's size and place as the user left them in the last run (the
// platform keeps them under the autosave name from then on, at every move
// and resize), kept inside the screen: a frame stored on a larger screen,
// or left beyond an edge, is shrunk and moved to lie inside its visible
// part.
- (void)_restoreWindowFrame {
    if (browserWnd == nil) return;
    // One browser window at a time holds the name: one made while an
    // earlier one is still about (its controller not freed yet) takes it
    // over, and the earlier one stores its frame as it lets the name go.
    if (s_frameNameHolder != nil && s_frameNameHolder != self) [s_frameNameHolder _releaseFrameName];
    if ([browserWnd setFrameAutosaveName:ZmBrowserFrameName]) s_frameNameHolder = self;
    NSScreen* screen = [browserWnd screen];
    if (screen == nil) screen = [NSScreen mainScreen];
    if (screen == nil) return;
    const NSRect frame = [browserWnd frame];
    const NSRect inside = ZmBrowserFrameInside(frame, ZmVisibleFrame(screen), [browserWnd minSize]);
    if (!NSEqualRects(frame, inside)) [browserWnd setFrame:inside display:NO];
}

- (void)_saveWindowFrame {
    NSString* name = [browserWnd frameAutosaveName];
    if ([name length] == 0) return;
    [browserWnd saveFrameUsingName:name];
    [[NSUserDefaults standardUserDefaults] synchronize];
}

- (ZbCore*)_newBrowserCore {
    return new ZbCore();
}

- (void)awakeFromNib {
    XpAutoreleasePool pool;
    ZbCoreSettings* settings = ZbCoreSettings::GetInstance();
    [statusMessageText setStringValue:@""];

    for (int mode = 0; mode < zbViewModeCount; ++mode) {
        SliderPosInfo& info = m_sliderPosInfo[mode];
        info = kSliderRanges[mode];
        const double stored = settings->GetSliderPos(mode);
        info.pos = (info.min <= stored && stored <= info.max) ? stored : ZmBrowserDefaultSliderPos(mode);
    }

    // A stored mode outside the three is taken as the settings' default.
    m_oldViewMode = settings->GetViewMode();
    if (!IsViewMode(m_oldViewMode)) m_oldViewMode = zbViewModeDetail;
    const SliderPosInfo& current = m_sliderPosInfo[m_oldViewMode];
    [self setSlider:current.pos min:current.min max:current.max];

    const std::vector<XpString> history = settings->GetHistory();
    for (const XpString& folder : history) [currentPathCombobox addItemWithObjectValue:folder.GetNSString()];
    [currentPathCombobox setNumberOfVisibleItems:[currentPathCombobox numberOfItems]];
    if ([currentPathCombobox numberOfItems] > 0) {
        [currentPathCombobox selectItemAtIndex:0];
        [self setCurrentFolderPath:[currentPathCombobox itemObjectValueAtIndex:0]];
        [currentPathCombobox setStringValue:m_currentFolderPath];
    }

    m_pBrowserCore = [self _newBrowserCore];
    // Without the file-system data source no folder enumerates; the window
    // still shows.
    if (m_pBrowserCore != nullptr) (void)m_pBrowserCore->Initialize();
    m_pMainViewController = new BrowserMainViewController(m_pBrowserCore, mainView, statusMessageText, self);

    const bool rawOnly = settings->GetShowOnlyRaw();
    m_pMainViewController->SetShowOnlyRawFiles(rawOnly);
    [checkShowOnlyRawFiles setState:rawOnly ? NSOnState : NSOffState];

    const int size = static_cast<int>([thumbnailSize doubleValue]);
    m_pMainViewController->SetUIObjectSize(XpSize(size, size));
    if (m_pBrowserCore != nullptr) m_pBrowserCore->AddContentsObserver(m_pMainViewController);

    [mainView setController:m_pMainViewController];
    [mainView headerInitialize];
    // The report layout takes the columns' places as the table has them.
    m_pMainViewController->ApplyTableColumns();

    switch (m_oldViewMode) {
    case zbViewModeThumbnail: [self viewModeThumbnail:self]; break;
    case zbViewModeDetail: [self viewModeDetail:self]; break;
    case zbViewModeReport: [self viewModeReport:self]; break;
    default: break;
    }
    [self startEnumeration];
}

// ---- services ----

- (NSWindow*)window {
    return browserWnd;
}

- (BOOL)isWindowVisible {
    return [browserWnd isVisible];
}

- (ZbCore*)browserCore {
    return m_pBrowserCore;
}

- (BrowserMainViewController*)mainViewController {
    return m_pMainViewController;
}

- (void)getSelectedFilePaths:(std::vector<XpString>*)paths {
    if (paths == nullptr || m_pMainViewController == nullptr) return;
    paths->clear();
    const std::vector<XpString> urls = m_pMainViewController->GetSelectedUrls();
    for (const XpString& url : urls) paths->push_back(ZbUrlToPath(url));
}

- (XpString)getCurrentFolderPath {
    return FolderOf(m_currentFolderPath);
}

- (void)setCurrentFolderPath:(NSString*)path {
    [path retain];
    [m_currentFolderPath release];
    m_currentFolderPath = path;
}

- (void)_updateCommandUI {
    [ZmGetApplication() _checkCommandUI:self];
}

// ---- folder and history ----

- (void)insertUniqueStringToCombobox:(NSComboBox*)combobox insertString:(NSString*)string {
    if (combobox == nil || string == nil) return;
    [combobox removeItemWithObjectValue:string];
    [combobox insertItemWithObjectValue:string atIndex:0];
    while ([combobox numberOfItems] > kHistoryLength) [combobox removeItemAtIndex:[combobox numberOfItems] - 1];
    [combobox setNumberOfVisibleItems:[combobox numberOfItems]];
}

// A typed text ("~/Pictures", "/home/pat/Pictures/", the colon form) is
// taken in the one form the field and the history show, so one folder is
// never listed twice; a text naming the current folder changes nothing but
// the field.
- (void)_selectFolderText:(NSString*)text {
    if (text == nil) text = @"";
    if (m_currentFolderPath != nil && [text isEqualToString:m_currentFolderPath]) return;
    const XpString folder = FolderOf(text);
    if (m_currentFolderPath != nil && !folder.IsEmpty() && folder == FolderOf(m_currentFolderPath)) {
        [currentPathCombobox setStringValue:m_currentFolderPath];
        return;
    }
    if (!folder.IsEmpty() && XpIsDirectory(folder)) {
        [self insertUniqueStringToCombobox:currentPathCombobox insertString:m_currentFolderPath];
        [self setCurrentFolderPath:folder.GetNSString()];
    }
    [currentPathCombobox setStringValue:(m_currentFolderPath != nil ? m_currentFolderPath : @"")];
    [self startEnumeration];
    [mainView redraw];
}

- (void)selectFolderPath:(id)sender {
    [self _selectFolderText:[sender stringValue]];
}

- (BOOL)showFolderAtPath:(NSString*)path {
    const XpString folder = FolderOf(path);
    if (folder.IsEmpty() || !XpIsDirectory(folder)) return NO;
    [self _selectFolderText:folder.GetNSString()];
    return YES;
}

- (void)checkExistCurrentPath {
    while (!XpIsDirectory(FolderOf(m_currentFolderPath))) {
        if (m_currentFolderPath != nil) [currentPathCombobox removeItemWithObjectValue:m_currentFolderPath];
        if ([currentPathCombobox numberOfItems] > 0) {
            [self setCurrentFolderPath:[currentPathCombobox itemObjectValueAtIndex:0]];
        } else {
            // The default folder; the root folder when even that is gone, so
            // the search always ends.
            NSString* fallback = ZbCoreSettings::GetInstance()->GetDefaultPath().GetNSString();
            if ([fallback length] == 0 || !XpIsDirectory(FolderOf(fallback))) fallback = @"/";
            [self setCurrentFolderPath:fallback];
            [currentPathCombobox addItemWithObjectValue:fallback];
        }
        [currentPathCombobox selectItemAtIndex:0];
        [currentPathCombobox setStringValue:m_currentFolderPath];
    }
    [currentPathCombobox setNumberOfVisibleItems:[currentPathCombobox numberOfItems]];
}

// Empties the pane and tells whether the enumeration must read the tags:
// a sort by a tag column needs them.
- (int)_prepareEnumeration {
    if (m_pMainViewController == nullptr) return 0;
    const int key = m_pMainViewController->GetSortKey();
    m_pMainViewController->Clear();
    return ZbIsTagColumn(key) ? 1 : 0;
}

- (void)startEnumeration {
    [self checkExistCurrentPath];
    const XpString path = FolderForEnumeration(m_currentFolderPath);
    if (m_pBrowserCore == nullptr || m_pBrowserCore->AddContents(path) == 0) return;
    const int readTags = [self _prepareEnumeration];
    // When it fails the folder stays as it is shown; the view model reports
    // a folder it cannot read.
    (void)m_pBrowserCore->StartEnumeration(path, readTags);
}

- (void)receiveBrowserRefresh:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    const XpString path = FolderOf(m_currentFolderPath);
    const int readTags = [self _prepareEnumeration];
    // It fails for a folder the tree no longer holds: nothing to refresh.
    (void)m_pBrowserCore->Refresh(path, readTags);
}

- (void)openFolder:(id)sender {
    (void)sender;
    [self openSelectDirectorySheet:0];
}

- (void)openSelectDirectorySheet:(int)purpose {
    XpAutoreleasePool pool;
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    [panel setAllowsMultipleSelection:NO];
    [panel setCanChooseFiles:NO];
    [panel setCanChooseDirectories:YES];
    [panel setTreatsFilePackagesAsDirectories:NO];
    if (purpose == 1 || purpose == 2) {
        [panel setCanCreateDirectories:YES];
        [panel setPrompt:ZfGetString("FileBrowser/ButtonLabel").GetNSString()];
    }
    NSString* start = [self getCurrentFolderPath].GetNSString();
    [panel beginSheetForDirectory:start
                             file:nil
                            types:nil
                   modalForWindow:browserWnd
                    modalDelegate:self
                   didEndSelector:@selector(openPanelDidEnd:returnCode:contextInfo:)
                      contextInfo:reinterpret_cast<void*>(static_cast<intptr_t>(purpose))];
}

- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo {
    if (returnCode != NSOKButton) return;
    NSArray* chosen = [panel filenames];
    if ([chosen count] == 0) return;
    NSString* path = [chosen objectAtIndex:0];
    const int purpose = static_cast<int>(reinterpret_cast<intptr_t>(contextInfo));
    if (purpose == 0) {
        // The field's text goes into the history in the history's form; a
        // text that names no folder leaves the current folder there instead.
        const XpString shown = FolderOf([currentPathCombobox stringValue]);
        NSString* left = XpIsDirectory(shown) ? shown.GetNSString() : m_currentFolderPath;
        [self insertUniqueStringToCombobox:currentPathCombobox insertString:left];
        [self setCurrentFolderPath:FolderOf(path).GetNSString()];
        [currentPathCombobox setStringValue:m_currentFolderPath];
        [self startEnumeration];
        return;
    }
    if (m_pBrowserCore == nullptr || m_pMainViewController == nullptr) return;
    const std::vector<XpString> urls = m_pMainViewController->GetSelectedUrls();
    if (urls.empty()) return;
    // Failures reach the user through the data source's own prompts.
    if (purpose == 1) {
        (void)m_pBrowserCore->CopyContents(urls, XpString(path));
    } else if (purpose == 2) {
        (void)m_pBrowserCore->MoveContents(urls, XpString(path));
    }
}

// ---- view modes and cell size ----

- (void)setSlider:(double)pos min:(double)min max:(double)max {
    [thumbnailSize setMinValue:min];
    [thumbnailSize setMaxValue:max];
    [thumbnailSize setDoubleValue:pos];
}

- (void)_setCellSize:(int)size {
    if (m_pMainViewController != nullptr) m_pMainViewController->SetUIObjectSize(XpSize(size, size));
}

- (void)changeSliderMode:(int)mode {
    if (!IsViewMode(mode)) return;
    m_sliderPosInfo[m_oldViewMode].pos = [thumbnailSize doubleValue];
    const SliderPosInfo& info = m_sliderPosInfo[mode];
    [self setSlider:info.pos min:info.min max:info.max];
    m_oldViewMode = mode;
    [self _setCellSize:static_cast<int>(info.pos)];
}

- (void)_showViewMode:(int)mode {
    if (m_pMainViewController == nullptr || !IsViewMode(mode)) return;
    ZbCoreSettings::GetInstance()->SetViewMode(mode);
    [self changeSliderMode:mode];
    m_pMainViewController->SetViewMode(mode);
    [buttonThumbnailView setState:mode == zbViewModeThumbnail ? NSOnState : NSOffState];
    [buttonDetailView setState:mode == zbViewModeDetail ? NSOnState : NSOffState];
    [buttonReportView setState:mode == zbViewModeReport ? NSOnState : NSOffState];
    m_pMainViewController->SetVisibleViewRect(ZmRectFromNSRect([mainView paneVisibleRect]));
    [[[mainView superview] superview] setNeedsDisplay:YES];
}

- (void)viewModeThumbnail:(id)sender {
    (void)sender;
    [self _showViewMode:zbViewModeThumbnail];
}

- (void)viewModeDetail:(id)sender {
    (void)sender;
    [self _showViewMode:zbViewModeDetail];
}

- (void)viewModeReport:(id)sender {
    (void)sender;
    [self _showViewMode:zbViewModeReport];
}

- (void)receiveBrowserViewThumbnail:(id)sender {
    (void)sender;
    [self viewModeThumbnail:self];
}

- (void)receiveBrowserViewDetail:(id)sender {
    (void)sender;
    [self viewModeDetail:self];
}

- (void)receiveBrowserViewReport:(id)sender {
    (void)sender;
    [self viewModeReport:self];
}

- (void)changeThumbnailSize:(id)sender {
    [self _setCellSize:[sender intValue]];
}

- (void)setSliderPos:(double)pos {
    if (m_pMainViewController == nullptr) return;
    const SliderPosInfo& info = m_sliderPosInfo[m_oldViewMode];
    const double value = pos > info.max ? info.max : (pos < info.min ? info.min : pos);
    [thumbnailSize setDoubleValue:value];
    [self _setCellSize:static_cast<int>(value)];
}

- (double)getSliderPos {
    return [thumbnailSize doubleValue];
}

- (double)getSliderWheelStep {
    const SliderPosInfo& info = m_sliderPosInfo[m_oldViewMode];
    return std::max(1.0, std::round((info.max - info.min) / 10));
}

- (void)_setSizeCommand:(int)size {
    if (m_pMainViewController == nullptr) return;
    [thumbnailSize setIntValue:size];
    [self _setCellSize:size];
}

- (void)receiveBrowserSizeSmall:(id)sender {
    (void)sender;
    [self _setSizeCommand:static_cast<int>(m_sliderPosInfo[m_oldViewMode].min)];
}

- (void)receiveBrowserSizeMiddle:(id)sender {
    (void)sender;
    const SliderPosInfo& info = m_sliderPosInfo[m_oldViewMode];
    [self _setSizeCommand:(static_cast<int>(info.min) + static_cast<int>(info.max)) / 2];
}

- (void)receiveBrowserSizeLarge:(id)sender {
    (void)sender;
    [self _setSizeCommand:static_cast<int>(m_sliderPosInfo[m_oldViewMode].max)];
}

// ---- sorting and filter ----

- (void)_sortBy:(int)key {
    if (m_pMainViewController != nullptr) m_pMainViewController->Sort(key, true);
}

- (void)receiveBrowserSortFileName:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnFileName];
}

- (void)receiveBrowserSortOriginalDateTime:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnDateTimeOriginal];
}

- (void)receiveBrowserSortFNumber:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnFNumber];
}

- (void)receiveBrowserSortShutterSpeed:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnShutterSpeed];
}

- (void)receiveBrowserSortISO:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnIsoSpeed];
}

- (void)receiveBrowserSortExposureBias:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnExposureBias];
}

- (void)receiveBrowserSortModel:(id)sender {
    (void)sender;
    [self _sortBy:zbColumnModel];
}

- (void)tableView:(NSTableView*)tableView didClickTableColumn:(NSTableColumn*)tableColumn {
    (void)tableView;
    const int key = [[tableColumn identifier] intValue];
    NSLog(@"didClickTableColumn %d", key);
    [self _sortBy:key];
}

- (void)tableViewColumnDidMove:(NSNotification*)notification {
    (void)notification;
    if (m_pMainViewController != nullptr) m_pMainViewController->ApplyTableColumns();
}

- (void)tableViewColumnDidResize:(NSNotification*)notification {
    (void)notification;
    if (m_pMainViewController != nullptr) m_pMainViewController->ApplyTableColumns();
}

- (void)displayOnlyRawFiles:(id)sender {
    if (m_pMainViewController == nullptr) return;
    // The check box tells its state; the menu command turns the filter over.
    const bool rawOnly = (sender != nil && [sender respondsToSelector:@selector(intValue)])
                             ? [sender intValue] != 0
                             : !m_pMainViewController->GetShowOnlyRawFiles();
    m_pMainViewController->SetShowOnlyRawFiles(rawOnly);
    [checkShowOnlyRawFiles setState:rawOnly ? NSOnState : NSOffState];
    // The filter takes the cells it hides out of the selection.
    [self _updateCommandUI];
}

// ---- file commands ----

// The contents of the selected cells in selection order, cells without
// contents left out.
- (std::vector<XpSharedPtr<ZbContents>>)_selectedContents {
    std::vector<XpSharedPtr<ZbContents>> contents;
    if (m_pMainViewController == nullptr) return contents;
    const std::vector<XpSharedPtr<ZbUIObject>> cells = m_pMainViewController->GetSelectedUIObjects();
    for (const XpSharedPtr<ZbUIObject>& cell : cells) {
        if (cell.get() == nullptr) continue;
        XpSharedPtr<ZbContents> node = cell->GetContents();
        if (node.get() != nullptr) contents.push_back(node);
    }
    return contents;
}

- (std::vector<XpString>)_selectedUrls {
    if (m_pMainViewController == nullptr) return std::vector<XpString>();
    return m_pMainViewController->GetSelectedUrls();
}

- (void)receiveBrowserSelectAll:(id)sender {
    (void)sender;
    if (m_pMainViewController == nullptr) return;
    m_pMainViewController->SelectAll();
    [self _updateCommandUI];
}

- (void)receiveBrowserCopyFiles:(id)sender {
    (void)sender;
    [self openSelectDirectorySheet:1];
}

- (void)receiveBrowserMoveFiles:(id)sender {
    (void)sender;
    [self openSelectDirectorySheet:2];
}

- (void)receiveBrowserDeleteFiles:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    const std::vector<XpString> urls = [self _selectedUrls];
    if (urls.empty()) return;
    // On failure the data source has told the user what could not be moved.
    (void)m_pBrowserCore->DeleteContents(urls);
}

- (void)receiveEditCopy:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    const std::vector<XpString> urls = [self _selectedUrls];
    for (const XpString& url : urls) {
        // On failure nothing is on the pasteboard; the paste then finds nothing.
        (void)m_pBrowserCore->CopyDevelopmentParameters(url);
    }
}

- (void)receiveEditPaste:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    m_pBrowserCore->PasteDevelopmentParameters([self _selectedContents]);
}

- (void)receiveEditRotateRight:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    m_pBrowserCore->RotateContents([self _selectedContents], 3);
}

- (void)receiveEditRotateLeft:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr) return;
    m_pBrowserCore->RotateContents([self _selectedContents], 1);
}

- (void)_openDocumentAtPath:(NSString*)path {
    [[NSDocumentController sharedDocumentController] openDocumentWithContentsOfFile:path display:YES];
}

- (void)receiveBrowserOpenFiles:(id)sender {
    (void)sender;
    if (m_pBrowserCore == nullptr || m_pMainViewController == nullptr ||
        [NSDocumentController sharedDocumentController] == nil)
        return;
    XpAutoreleasePool pool;
    ZfDocumentManager* documents = ZfGetDocumentManager();
    int open = documents != nullptr ? documents->GetDocumentCount() : 0;
    const std::vector<XpString> urls = m_pMainViewController->GetSelectedUrls();
    for (const XpString& url : urls) {
        if (open >= kDocumentLimit) {
            ZfNotificationWarning* warning =
                new ZfNotificationWarning(XpSharedPtr<ZfDocument>(), zfCommandKindOpen, XpSharedPtr<ZfObject>());
            warning->SetMessage(ZfFormatString("Warnings/FileBrowser/CantOpenFiles", kDocumentLimit));
            ZfPostNotification(XpSharedPtr<ZfNotification>(warning));
            break;
        }
        [self _openDocumentAtPath:ZbUrlToPath(url).GetNSString()];
        ++open;
    }
}

// ---- validation ----

- (BOOL)validateMenuItem:(NSMenuItem*)item {
    const int tag = static_cast<int>([item tag]);
    BrowserMainViewController* bridge = m_pMainViewController;
    if (bridge == nullptr) {
        if (tag == kTagCopy || tag == kTagPaste || (tag >= kTagBrowserChooseFolder && tag <= kTagBrowserDeleteFiles) ||
            (tag >= kTagBrowserViewThumbnail && tag <= kTagBrowserViewReport) ||
            (tag >= kTagBrowserSizeSmall && tag <= kTagBrowserSizeLarge) ||
            (tag >= kTagBrowserSortFileName && tag <= kTagBrowserSortModel))
            return YES;
    }
    switch (tag) {
    case kTagCopy: {
        const std::vector<XpSharedPtr<ZbUIObject>> cells = bridge->GetSelectedUIObjects();
        return cells.size() == 1 && cells[0].get() != nullptr && cells[0]->IsRaw() ? YES : NO;
    }
    case kTagPaste:
    case kTagBrowserOpenFiles:
    case kTagBrowserCopyFiles:
    case kTagBrowserMoveFiles:
    case kTagBrowserDeleteFiles: return bridge->GetSelectedUIObjects().empty() ? NO : YES;
    case kTagBrowserChooseFolder:
    case kTagBrowserSelectAll:
    case kTagBrowserRefresh:
    case kTagBrowserShowOnlyRaw:
    case kTagBrowserSpare508: return YES;
    case kTagBrowserViewThumbnail:
    case kTagBrowserViewDetail:
    case kTagBrowserViewReport:
        [item setState:bridge->GetViewMode() == tag - kTagBrowserViewThumbnail ? NSOnState : NSOffState];
        return YES;
    case kTagBrowserSizeSmall:
    case kTagBrowserSizeMiddle:
    case kTagBrowserSizeLarge:
        [item setState:ZmBrowserSizeClass(m_oldViewMode, bridge->GetUIObjectSize().h) == tag - kTagBrowserSizeSmall
                           ? NSOnState
                           : NSOffState];
        return YES;
    default: break;
    }
    static const int kSortKeys[] = {zbColumnFileName, zbColumnDateTimeOriginal, zbColumnFNumber, zbColumnShutterSpeed,
                                    zbColumnIsoSpeed, zbColumnExposureBias,     zbColumnModel};
    if (tag >= kTagBrowserSortFileName && tag <= kTagBrowserSortModel) {
        [item setState:bridge->GetSortKey() == kSortKeys[tag - kTagBrowserSortFileName] ? NSOnState : NSOffState];
        return YES;
    }
    BOOL enabled = YES;
    BOOL checked = NO;
    if (![self _validateCommandUI:item tag:tag isEnabled:&enabled isChecked:&checked]) return NO;
    [item setState:checked ? NSOnState : NSOffState];
    return enabled;
}

- (BOOL)_validateCommandUI:(id)sender tag:(int)tag isEnabled:(BOOL*)enabled isChecked:(BOOL*)checked {
    (void)sender;
    (void)checked;
    if (tag != kTagRotateLeft && tag != kTagRotateRight) return NO;
    // A closed browser window keeps its selection, but its rotate commands
    // can no longer be sent to it.
    const bool offered = m_pMainViewController != nullptr && [browserWnd isVisible] &&
                         !m_pMainViewController->GetSelectedUIObjects().empty();
    if (enabled != nullptr) *enabled = offered ? YES : NO;
    return YES;
}

// ---- window events ----

- (void)windowDidBecomeMain:(NSNotification*)notification {
    (void)notification;
    id<ZmPaletteHost> host = ZmGetPaletteHost();
    [[host palettes] _activePalettes:NO];
    [host _orderToolbarFront];
    [ZmGetApplication() _checkCommandUI:self];
    ZfApplication* application = ZfGetApplication();
    if (application != nullptr) application->GetPriorityThreadGroupManager()->ActivateGroup(ZbBrowserGroupKey);
}

// Back to the key window while main (a click on it after one in the
// toolbar brings it forward): the toolbar goes above it again.
- (void)windowDidBecomeKey:(NSNotification*)notification {
    (void)notification;
    if ([[self window] isMainWindow]) [ZmGetPaletteHost() _orderToolbarFront];
}

- (void)windowDidResize:(NSNotification*)notification {
    (void)notification;
    if (m_pMainViewController != nullptr)
        m_pMainViewController->SetVisibleViewRect(ZmRectFromNSRect([mainView paneVisibleRect]));
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    ZmEndEditing(browserWnd);
    // A text typed into the folder field and not entered goes with the
    // window: it comes back showing the folder the pane shows.
    [currentPathCombobox setStringValue:(m_currentFolderPath != nil ? m_currentFolderPath : @"")];
    // Closed by the user or at quit: the next run opens it here.
    [self _saveWindowFrame];
    // Once the window is off the screen, its commands go out.
    [self performSelector:@selector(_updateCommandUI) withObject:nil afterDelay:0];
    if (m_pMainViewController == nullptr) return;
    XpAutoreleasePool pool;
    ZbCoreSettings* settings = ZbCoreSettings::GetInstance();
    [self insertUniqueStringToCombobox:currentPathCombobox insertString:m_currentFolderPath];
    std::vector<XpString> history;
    const NSInteger count = [currentPathCombobox numberOfItems];
    for (NSInteger i = 0; i < count; ++i)
        history.push_back(XpString([[currentPathCombobox itemObjectValueAtIndex:i] description]));
    settings->SetHistory(history);
    for (int mode = 0; mode < zbViewModeCount; ++mode) {
        const double pos = mode == m_oldViewMode ? [thumbnailSize doubleValue] : m_sliderPosInfo[mode].pos;
        settings->SetSliderPos(mode, static_cast<int>(pos));
    }
    settings->SetShowOnlyRaw(m_pMainViewController->GetShowOnlyRawFiles());
    settings->SetOrder(m_pMainViewController->GetSortKey());
    ZbUIObjectLayout::Finish();
}

@end

@implementation BrowserController (Outlets)

- (NSWindow*)browserWnd {
    return browserWnd;
}

- (NSComboBox*)currentPathCombobox {
    return currentPathCombobox;
}

- (BrowserMainView*)mainView {
    return mainView;
}

- (NSTextField*)statusMessageText {
    return statusMessageText;
}

- (NSSlider*)thumbnailSize {
    return thumbnailSize;
}

- (NSButton*)buttonThumbnailView {
    return buttonThumbnailView;
}

- (NSButton*)buttonDetailView {
    return buttonDetailView;
}

- (NSButton*)buttonReportView {
    return buttonReportView;
}

- (NSButton*)checkShowOnlyRawFiles {
    return checkShowOnlyRawFiles;
}

@end
