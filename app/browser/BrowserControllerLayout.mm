// The browser window's layout ("Browser"): the folder field with its
// history and a button for the folder sheet along the top, the three
// view-mode buttons, the cell-size slider and the raw-only check box below
// it, the pane in its scroll view filling the middle, and the status line
// at the bottom; and the pane's two context menus (a click on a cell, a
// click on empty space), whose items send the browser's commands to the
// controller.
#import <AppKit/AppKit.h>

#include "BrowserController.h"
#include "BrowserMainView.h"
#include "BrowserScrollView.h"
#include "ZmCommandTags.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

@interface BrowserController (BrowserLayout)
- (void)_buildBrowserLayout:(ZmLayoutBuild*)build;
@end

@interface BrowserController (WindowFrame)
- (void)_restoreWindowFrame;
@end

namespace {

const CGFloat kWidth = 900;
const CGFloat kHeight = 640;
const CGFloat kMargin = 10;
const CGFloat kRow = 26;

} // namespace

using zmkit::AddMenuItem;
using zmkit::AddSeparator;
using zmkit::ButtonStyle;
using zmkit::NewButton;
using zmkit::Text;

@implementation BrowserController (BrowserLayout)

- (void)_buildBrowserLayout:(ZmLayoutBuild*)build {
    NSWindow* window = [build addTopLevelObject:[[NSWindow alloc]
                                                    initWithContentRect:NSMakeRect(60, 120, kWidth, kHeight)
                                                              styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                                                        NSMiniaturizableWindowMask |
                                                                        NSResizableWindowMask
                                                                backing:NSBackingStoreBuffered
                                                                  defer:YES]];
    [window setTitle:Text("Strings/Menu/Browser/Name")];
    [window setReleasedWhenClosed:NO];
    [window setDelegate:self];
    browserWnd = window;
    NSView* content = [window contentView];

    // Top row: the folder field and the folder sheet's button.
    const CGFloat top = kHeight - kMargin - kRow;
    const CGFloat chooseWidth = 150;
    currentPathCombobox = [[[NSComboBox alloc]
        initWithFrame:NSMakeRect(kMargin, top, kWidth - 3 * kMargin - chooseWidth, kRow)] autorelease];
    [currentPathCombobox setEditable:YES];
    [currentPathCombobox setCompletes:NO];
    [currentPathCombobox setTarget:self];
    [currentPathCombobox setAction:@selector(selectFolderPath:)];
    [currentPathCombobox setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:currentPathCombobox];
    NSButton* choose = NewButton(content, NSMakeRect(kWidth - kMargin - chooseWidth, top, chooseWidth, kRow),
                                 "Strings/Menu/Browser/ChooseFolder", self, @selector(openFolder:));
    [choose setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];

    // Second row: view modes, cell size, raw-only filter.
    const CGFloat second = top - kMargin - kRow;
    const CGFloat modeWidth = 130;
    const ButtonStyle mode = zmkit::PushStyle().WithType(NSPushOnPushOffButton);
    buttonThumbnailView = NewButton(content, NSMakeRect(kMargin, second, modeWidth, kRow),
                                    Text("Strings/Menu/Browser/ViewThumbnail"), self, @selector(viewModeThumbnail:),
                                    mode);
    buttonDetailView = NewButton(content, NSMakeRect(kMargin + modeWidth, second, modeWidth, kRow),
                                 Text("Strings/Menu/Browser/ViewDetail"), self, @selector(viewModeDetail:), mode);
    buttonReportView = NewButton(content, NSMakeRect(kMargin + 2 * modeWidth, second, modeWidth, kRow),
                                 Text("Strings/Menu/Browser/ViewReport"), self, @selector(viewModeReport:), mode);
    NSButton* modes[] = {buttonThumbnailView, buttonDetailView, buttonReportView};
    for (NSButton* button : modes) [button setAutoresizingMask:NSViewMaxXMargin | NSViewMinYMargin];
    const CGFloat sliderLeft = kMargin + 3 * modeWidth + 2 * kMargin;
    thumbnailSize = [[[NSSlider alloc] initWithFrame:NSMakeRect(sliderLeft, second + 3, 180, kRow - 6)] autorelease];
    [thumbnailSize setContinuous:YES];
    [thumbnailSize setTarget:self];
    [thumbnailSize setAction:@selector(changeThumbnailSize:)];
    [thumbnailSize setAutoresizingMask:NSViewMaxXMargin | NSViewMinYMargin];
    [content addSubview:thumbnailSize];
    const CGFloat checkWidth = 200;
    checkShowOnlyRawFiles = NewButton(content, NSMakeRect(kWidth - kMargin - checkWidth, second, checkWidth, kRow),
                                      Text("Strings/Menu/Browser/ShowOnlyRaw"), self, @selector(displayOnlyRawFiles:),
                                      ButtonStyle().WithType(NSSwitchButton));
    [checkShowOnlyRawFiles setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
    // No narrower than the second row: the view modes and the slider keep
    // their place on the left, the check box on the right, none over another.
    const CGFloat secondRowWidth = sliderLeft + [thumbnailSize frame].size.width + kMargin + checkWidth + kMargin;
    [window setContentMinSize:NSMakeSize(secondRowWidth, [window contentRectForFrameRect:NSMakeRect(0, 0, 0, 320)]
                                                             .size.height)];

    // Bottom: the status line.
    const CGFloat statusHeight = 20;
    statusMessageText =
        [[[NSTextField alloc] initWithFrame:NSMakeRect(kMargin, 6, kWidth - 2 * kMargin, statusHeight)] autorelease];
    [statusMessageText setEditable:NO];
    [statusMessageText setSelectable:NO];
    [statusMessageText setBezeled:NO];
    [statusMessageText setBordered:NO];
    [statusMessageText setDrawsBackground:NO];
    [statusMessageText setAutoresizingMask:NSViewWidthSizable | NSViewMaxYMargin];
    [content addSubview:statusMessageText];

    // Middle: the pane in its scroll view.
    const CGFloat paneBottom = 6 + statusHeight + 4;
    const NSRect paneFrame = NSMakeRect(kMargin, paneBottom, kWidth - 2 * kMargin, second - kMargin - paneBottom);
    BrowserScrollView* scroll = [[[BrowserScrollView alloc] initWithFrame:paneFrame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:NO];
    [scroll setBorderType:NSBezelBorder];
    [scroll setBackgroundColor:[NSColor whiteColor]];
    [scroll setDrawsBackground:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSSize inside = [scroll contentSize];
    mainView = [[[BrowserMainView alloc] initWithFrame:NSMakeRect(0, 0, inside.width, inside.height)] autorelease];
    [mainView setDelegate:self];
    [mainView setAllowsColumnReordering:YES];
    [mainView setAllowsColumnResizing:YES];
    [scroll setDocumentView:mainView];
    [scroll _setMainView:mainView];
    [content addSubview:scroll];

    // The pane's menus.
    NSMenu* onContents = [build addTopLevelObject:[[NSMenu alloc] initWithTitle:@""]];
    AddMenuItem(onContents, Text("Strings/Menu/Browser/OpenFiles"), @selector(receiveBrowserOpenFiles:), self,
                kTagBrowserOpenFiles);
    AddSeparator(onContents);
    AddMenuItem(onContents, Text("Strings/Menu/Browser/CopyFiles"), @selector(receiveBrowserCopyFiles:), self,
                kTagBrowserCopyFiles);
    AddMenuItem(onContents, Text("Strings/Menu/Browser/MoveFiles"), @selector(receiveBrowserMoveFiles:), self,
                kTagBrowserMoveFiles);
    AddMenuItem(onContents, Text("Strings/Menu/Browser/DeleteFiles"), @selector(receiveBrowserDeleteFiles:), self,
                kTagBrowserDeleteFiles);
    AddSeparator(onContents);
    AddMenuItem(onContents, Text("Strings/Menu/Edit/Copy"), @selector(receiveEditCopy:), self, kTagCopy);
    AddMenuItem(onContents, Text("Strings/Menu/Edit/Paste"), @selector(receiveEditPaste:), self, kTagPaste);
    AddSeparator(onContents);
    AddMenuItem(onContents, Text("Strings/Menu/Edit/RotateLeft"), @selector(receiveEditRotateLeft:), self,
                kTagRotateLeft);
    AddMenuItem(onContents, Text("Strings/Menu/Edit/RotateRight"), @selector(receiveEditRotateRight:), self,
                kTagRotateRight);
    [mainView _setPopupMenuOnContents:onContents];

    NSMenu* onBackground = [build addTopLevelObject:[[NSMenu alloc] initWithTitle:@""]];
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/ChooseFolder"), @selector(openFolder:), self,
                kTagBrowserChooseFolder);
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/SelectAll"), @selector(receiveBrowserSelectAll:), self,
                kTagBrowserSelectAll);
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/Refresh"), @selector(receiveBrowserRefresh:), self,
                kTagBrowserRefresh);
    AddSeparator(onBackground);
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/ViewThumbnail"), @selector(receiveBrowserViewThumbnail:), self,
                kTagBrowserViewThumbnail);
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/ViewDetail"), @selector(receiveBrowserViewDetail:), self,
                kTagBrowserViewDetail);
    AddMenuItem(onBackground, Text("Strings/Menu/Browser/ViewReport"), @selector(receiveBrowserViewReport:), self,
                kTagBrowserViewReport);
    [mainView _setPopupMenuOnBackground:onBackground];

    // Laid out, the window takes the size and place of the last run.
    [self _restoreWindowFrame];
}

@end
