// The browser window's layout ("Browser"): the folder field with its
// history and a button for the folder sheet along the top, the three
// view-mode buttons, the cell-size slider and the raw-only check box below
// it, the pane in its scroll view filling the middle, and the status line
// at the bottom; and the pane's two context menus (a click on a cell, a
// click on empty space), whose items send the browser's commands to the
// controller.
#import <AppKit/AppKit.h>

#include <algorithm>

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
const CGFloat kChooseWidth = 150;
const CGFloat kModeWidth = 130;
const CGFloat kSliderWidth = 180;
const CGFloat kCheckWidth = 200;
const CGFloat kStatusHeight = 20;
// Where the slider starts, and the second row's width with the check box
// beside the slider (margins included).
const CGFloat kSliderLeft = kMargin + 3 * kModeWidth + 2 * kMargin;
const CGFloat kSecondRowWidth = kSliderLeft + kSliderWidth + kMargin + kCheckWidth + kMargin;
// The narrowest the window lets itself be: the view modes and the slider.
const CGFloat kNarrowestWidth = kSliderLeft + kSliderWidth + kMargin;

} // namespace

// The browser window's content view, which places its controls for its
// size each time it changes (from the size itself, never from the change:
// resized by the window manager, the window's content sometimes changed
// size without the controls following). Narrower than its second row (the
// view modes, the cell-size slider and the raw-only check box side by
// side), the check box goes to a row of its own below, and the pane gives
// up the room.
@interface BrowserContentView : NSView {
    // The controls (not retained: subviews), top row first.
    NSView* m_folder;
    NSView* m_choose;
    NSView* m_modes[3];
    NSView* m_slider;
    NSView* m_rawOnly;
    NSView* m_pane;
    NSView* m_status;
}
- (void)_placeFolder:(NSView*)folder
              choose:(NSView*)choose
               modes:(NSView* const*)modes
              slider:(NSView*)slider
             rawOnly:(NSView*)rawOnly
                pane:(NSView*)pane
              status:(NSView*)status;
@end

@implementation BrowserContentView

- (void)_layOut {
    if (m_pane == nil) return;
    const NSRect bounds = [self bounds];
    const CGFloat width = NSWidth(bounds);
    const CGFloat top = NSMaxY(bounds) - kMargin - kRow;
    [m_folder setFrame:NSMakeRect(kMargin, top, std::max<CGFloat>(0, width - 3 * kMargin - kChooseWidth),
                                  NSHeight([m_folder frame]))];
    [m_choose setFrame:NSMakeRect(width - kMargin - kChooseWidth, top, kChooseWidth, kRow)];
    const CGFloat second = top - kMargin - kRow;
    for (int i = 0; i < 3; ++i) [m_modes[i] setFrame:NSMakeRect(kMargin + i * kModeWidth, second, kModeWidth, kRow)];
    [m_slider setFrame:NSMakeRect(kSliderLeft, second + 3, kSliderWidth, kRow - 6)];
    CGFloat paneTop = second - kMargin;
    if (width < kSecondRowWidth) {
        paneTop -= kRow + kMargin;
        [m_rawOnly setFrame:NSMakeRect(kMargin, second - kMargin - kRow, kCheckWidth, kRow)];
    } else {
        [m_rawOnly setFrame:NSMakeRect(width - kMargin - kCheckWidth, second, kCheckWidth, kRow)];
    }
    [m_status setFrame:NSMakeRect(kMargin, 6, std::max<CGFloat>(0, width - 2 * kMargin), kStatusHeight)];
    const CGFloat paneBottom = 6 + kStatusHeight + 4;
    [m_pane setFrame:NSMakeRect(kMargin, paneBottom, std::max<CGFloat>(0, width - 2 * kMargin),
                                std::max<CGFloat>(0, paneTop - paneBottom))];
    [self setNeedsDisplay:YES];
}

- (void)_placeFolder:(NSView*)folder
              choose:(NSView*)choose
               modes:(NSView* const*)modes
              slider:(NSView*)slider
             rawOnly:(NSView*)rawOnly
                pane:(NSView*)pane
              status:(NSView*)status {
    m_folder = folder;
    m_choose = choose;
    for (int i = 0; i < 3; ++i) m_modes[i] = modes[i];
    m_slider = slider;
    m_rawOnly = rawOnly;
    m_pane = pane;
    m_status = status;
    [self _layOut];
}

- (void)setFrame:(NSRect)frame {
    [super setFrame:frame];
    [self _layOut];
}

- (void)setFrameSize:(NSSize)size {
    [super setFrameSize:size];
    [self _layOut];
}

- (void)resizeSubviewsWithOldSize:(NSSize)oldSize {
    (void)oldSize;
    [self _layOut];
}

@end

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
    BrowserContentView* content =
        [[[BrowserContentView alloc] initWithFrame:[[window contentView] frame]] autorelease];
    [window setContentView:content];

    // Top row: the folder field and the folder sheet's button.
    const CGFloat top = kHeight - kMargin - kRow;
    currentPathCombobox = [[[NSComboBox alloc]
        initWithFrame:NSMakeRect(kMargin, top, kWidth - 3 * kMargin - kChooseWidth, kRow)] autorelease];
    [currentPathCombobox setEditable:YES];
    [currentPathCombobox setCompletes:NO];
    [currentPathCombobox setTarget:self];
    [currentPathCombobox setAction:@selector(selectFolderPath:)];
    [content addSubview:currentPathCombobox];
    NSButton* choose = NewButton(content, NSMakeRect(kWidth - kMargin - kChooseWidth, top, kChooseWidth, kRow),
                                 "Strings/Menu/Browser/ChooseFolder", self, @selector(openFolder:));

    // Second row: view modes, cell size, raw-only filter.
    const CGFloat second = top - kMargin - kRow;
    const ButtonStyle mode = zmkit::PushStyle().WithType(NSPushOnPushOffButton);
    buttonThumbnailView = NewButton(content, NSMakeRect(kMargin, second, kModeWidth, kRow),
                                    Text("Strings/Menu/Browser/ViewThumbnail"), self, @selector(viewModeThumbnail:),
                                    mode);
    buttonDetailView = NewButton(content, NSMakeRect(kMargin + kModeWidth, second, kModeWidth, kRow),
                                 Text("Strings/Menu/Browser/ViewDetail"), self, @selector(viewModeDetail:), mode);
    buttonReportView = NewButton(content, NSMakeRect(kMargin + 2 * kModeWidth, second, kModeWidth, kRow),
                                 Text("Strings/Menu/Browser/ViewReport"), self, @selector(viewModeReport:), mode);
    NSButton* modes[] = {buttonThumbnailView, buttonDetailView, buttonReportView};
    thumbnailSize =
        [[[NSSlider alloc] initWithFrame:NSMakeRect(kSliderLeft, second + 3, kSliderWidth, kRow - 6)] autorelease];
    [thumbnailSize setContinuous:YES];
    [thumbnailSize setTarget:self];
    [thumbnailSize setAction:@selector(changeThumbnailSize:)];
    [content addSubview:thumbnailSize];
    checkShowOnlyRawFiles = NewButton(content, NSMakeRect(kWidth - kMargin - kCheckWidth, second, kCheckWidth, kRow),
                                      Text("Strings/Menu/Browser/ShowOnlyRaw"), self, @selector(displayOnlyRawFiles:),
                                      ButtonStyle().WithType(NSSwitchButton));
    // Narrower than the second row, the check box goes to a row below it
    // (see BrowserContentView); no narrower than the view modes and the
    // slider, so that the window fits a small screen with every control of
    // its top rows whole.
    [window setContentMinSize:NSMakeSize(kNarrowestWidth, [window contentRectForFrameRect:NSMakeRect(0, 0, 0, 320)]
                                                              .size.height)];

    // Bottom: the status line.
    statusMessageText =
        [[[NSTextField alloc] initWithFrame:NSMakeRect(kMargin, 6, kWidth - 2 * kMargin, kStatusHeight)] autorelease];
    [statusMessageText setEditable:NO];
    [statusMessageText setSelectable:NO];
    [statusMessageText setBezeled:NO];
    [statusMessageText setBordered:NO];
    [statusMessageText setDrawsBackground:NO];
    [content addSubview:statusMessageText];

    // Middle: the pane in its scroll view.
    const CGFloat paneBottom = 6 + kStatusHeight + 4;
    const NSRect paneFrame = NSMakeRect(kMargin, paneBottom, kWidth - 2 * kMargin, second - kMargin - paneBottom);
    BrowserScrollView* scroll = [[[BrowserScrollView alloc] initWithFrame:paneFrame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:NO];
    [scroll setBorderType:NSBezelBorder];
    [scroll setBackgroundColor:[NSColor whiteColor]];
    [scroll setDrawsBackground:YES];
    const NSSize inside = [scroll contentSize];
    mainView = [[[BrowserMainView alloc] initWithFrame:NSMakeRect(0, 0, inside.width, inside.height)] autorelease];
    [mainView setDelegate:self];
    [mainView setAllowsColumnReordering:YES];
    [mainView setAllowsColumnResizing:YES];
    [scroll setDocumentView:mainView];
    [scroll _setMainView:mainView];
    [content addSubview:scroll];
    [content _placeFolder:currentPathCombobox
                   choose:choose
                    modes:modes
                   slider:thumbnailSize
                  rawOnly:checkShowOnlyRawFiles
                     pane:scroll
                   status:statusMessageText];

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
