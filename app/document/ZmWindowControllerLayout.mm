// The image window's layout ("MyDocument"): the two image panes above a
// status bar holding the zoom combo, the working colour space, the pixel
// read-out and the progress bar; and the save panel's accessory view, which
// the layout keeps outside the window.
#import <AppKit/AppKit.h>

#include "SavePanelView.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"
#include "ZmView.h"
#include "ZmWindowController.h"

@interface ZmWindowController (MyDocumentLayout)
- (void)_buildMyDocumentLayout:(ZmLayoutBuild*)build;
@end

namespace {

constexpr CGFloat kWidth = 640;
constexpr CGFloat kHeight = 480;
constexpr CGFloat kStatusHeight = 28;
constexpr CGFloat kComboWidth = 84;
constexpr CGFloat kColorSpaceWidth = 120;
constexpr CGFloat kProgressWidth = 160;
constexpr CGFloat kGap = 6;

// A pane's scroll view of `cls` with the container and its ZmView.
MainImageView* NewPane(Class cls, NSRect frame) {
    MainImageView* pane = [[[cls alloc] initWithFrame:frame] autorelease];
    [pane setHasVerticalScroller:YES];
    [pane setHasHorizontalScroller:YES];
    [pane setBorderType:NSNoBorder];
    [pane setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSSize size = [pane contentSize];
    NSView* container = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)] autorelease];
    ZmView* view = [[[ZmView alloc] initWithFrame:[container bounds]] autorelease];
    [container addSubview:view];
    [pane setDocumentView:container];
    [pane _setView:view];
    return pane;
}

} // namespace

@implementation ZmWindowController (MyDocumentLayout)

- (void)_buildMyDocumentLayout:(ZmLayoutBuild*)build {
    const NSUInteger style = NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask | NSResizableWindowMask;
    NSWindow* window = [build addTopLevelObject:[[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, kWidth, kHeight)
                                                                            styleMask:style
                                                                              backing:NSBackingStoreBuffered
                                                                                defer:YES]];
    [window setMinSize:NSMakeSize(320, 200)];
    NSView* content = [window contentView];

    // The panes fill the window above the status bar; the second one is
    // shown only in the two-pane display.
    const NSRect paneFrame = NSMakeRect(0, kStatusHeight, kWidth, kHeight - kStatusHeight);
    m_imageViewSub = static_cast<SubImageView*>(NewPane([SubImageView class], paneFrame));
    [m_imageViewSub setHidden:YES];
    [content addSubview:m_imageViewSub];
    m_imageViewMain = NewPane([MainImageView class], paneFrame);
    [content addSubview:m_imageViewMain];

    // Status bar, left to right: zoom, colour space, read-out, progress.
    m_comboZoom = [[[NSComboBox alloc] initWithFrame:NSMakeRect(kGap, 3, kComboWidth, 22)] autorelease];
    [m_comboZoom setFont:[NSFont systemFontOfSize:11]];
    [m_comboZoom setAutoresizingMask:NSViewMaxXMargin | NSViewMaxYMargin];
    [content addSubview:m_comboZoom];

    const zmkit::LabelStyle statusText = zmkit::LabelStyle().WithFont([NSFont systemFontOfSize:11]);
    m_staticColorSpace =
        zmkit::NewLabel(content, NSMakeRect(2 * kGap + kComboWidth, 6, kColorSpaceWidth, 16), @"", statusText);
    [m_staticColorSpace setAutoresizingMask:NSViewMaxXMargin | NSViewMaxYMargin];

    const CGFloat readOutX = 3 * kGap + kComboWidth + kColorSpaceWidth;
    m_staticPixelInformation = zmkit::NewLabel(
        content, NSMakeRect(readOutX, 6, kWidth - readOutX - kProgressWidth - 2 * kGap, 16), @"", statusText);
    [m_staticPixelInformation setAutoresizingMask:NSViewWidthSizable | NSViewMaxYMargin];

    m_tabProgress = [[[NSTabView alloc]
        initWithFrame:NSMakeRect(kWidth - kProgressWidth - kGap, 4, kProgressWidth, 20)] autorelease];
    [m_tabProgress setTabViewType:NSNoTabsNoBorder];
    [m_tabProgress setAutoresizingMask:NSViewMinXMargin | NSViewMaxYMargin];
    NSTabViewItem* idle = [[[NSTabViewItem alloc] initWithIdentifier:@"Idle"] autorelease];
    [idle setView:[[[NSView alloc] initWithFrame:NSMakeRect(0, 0, kProgressWidth, 20)] autorelease]];
    NSTabViewItem* busy = [[[NSTabViewItem alloc] initWithIdentifier:@"Progress"] autorelease];
    NSView* busyView = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, kProgressWidth, 20)] autorelease];
    m_progress = [[[NSProgressIndicator alloc] initWithFrame:NSMakeRect(0, 2, kProgressWidth, 16)] autorelease];
    [busyView addSubview:m_progress];
    [busy setView:busyView];
    [m_tabProgress addTabViewItem:idle];
    [m_tabProgress addTabViewItem:busy];
    [m_tabProgress selectTabViewItemAtIndex:0];
    [content addSubview:m_tabProgress];

    // Lent to the save panel; released by the controller.
    SavePanelView* accessory =
        [build addTopLevelObject:[[SavePanelView alloc] initWithFrame:NSMakeRect(0, 0, 420, 80)]];
    [accessory _buildControls];
    m_saveAccessoryView = accessory;

    [self setWindow:window];
}

@end
