// The progress dialog's layout ("ProgressDialog"): the message naming the
// file in work, the bar with its percentage text, the batch log (a one-
// column table in tab item 0; item 1 holds nothing), and Abort with Close
// (Close without a frame until a batch ends). The log sits between the bar
// and the buttons and takes the window's growth, so that a window shortened
// by the log's height keeps the message, the bar and the buttons whole.
#import <AppKit/AppKit.h>

#include "ProgressDialogController.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

@interface ProgressDialogController (ProgressDialogLayout)
- (void)_buildProgressDialogLayout:(ZmLayoutBuild*)build;
@end

namespace {

const NSRect kContent = {{0, 0}, {440, 300}};
const NSRect kMessage = {{20, 260}, {400, 20}};
const NSRect kBar = {{20, 234}, {330, 16}};
const NSRect kPercent = {{356, 232}, {64, 20}};
const NSRect kLog = {{20, 52}, {400, 170}};
const NSRect kButton = {{320, 12}, {100, 28}};

} // namespace

using zmkit::LabelStyle;
using zmkit::NewButton;
using zmkit::NewLabel;

@implementation ProgressDialogController (ProgressDialogLayout)

- (void)_buildProgressDialogLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = [build addTopLevelObject:[[NSPanel alloc] initWithContentRect:kContent
                                                                          styleMask:NSTitledWindowMask
                                                                            backing:NSBackingStoreBuffered
                                                                              defer:YES]];
    [panel setReleasedWhenClosed:NO];
    [panel setTitle:ZfGetString("Strings/ApplicationName").GetNSString()];
    [panel center];
    m_window = panel;
    NSView* content = [panel contentView];

    m_textMessage = NewLabel(content, kMessage, @"", LabelStyle().WithFont([NSFont systemFontOfSize:12]));
    [m_textMessage setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];

    m_progress = [[[NSProgressIndicator alloc] initWithFrame:kBar] autorelease];
    [m_progress setIndeterminate:NO];
    [m_progress setMinValue:0.0];
    [m_progress setMaxValue:100.0];
    [m_progress setDoubleValue:0.0];
    [m_progress setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:m_progress];

    m_textProgress = NewLabel(content, kPercent, @"",
                              LabelStyle().WithFont([NSFont systemFontOfSize:12]).WithAlignment(NSRightTextAlignment));
    [m_textProgress setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];

    // The log: a tab view without tabs, item 0 the table, item 1 empty.
    m_tabLog = [[[NSTabView alloc] initWithFrame:kLog] autorelease];
    [m_tabLog setTabViewType:NSNoTabsNoBorder];
    [m_tabLog setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSRect inside = NSMakeRect(0, 0, kLog.size.width, kLog.size.height);
    NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:inside] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:YES];
    [scroll setBorderType:NSBezelBorder];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSSize tableSize = [NSScrollView contentSizeForFrameSize:inside.size
                                             hasHorizontalScroller:YES
                                               hasVerticalScroller:YES
                                                        borderType:NSBezelBorder];
    m_tableLog = [[[NSTableView alloc] initWithFrame:NSMakeRect(0, 0, tableSize.width, tableSize.height)]
        autorelease];
    NSTableColumn* column = [[[NSTableColumn alloc] initWithIdentifier:@"log"] autorelease];
    [column setEditable:NO];
    [column setWidth:tableSize.width];
    [column setMinWidth:tableSize.width];
    [[column dataCell] setFont:[NSFont systemFontOfSize:11]];
    [m_tableLog addTableColumn:column];
    [m_tableLog setHeaderView:nil];
    [m_tableLog setCornerView:nil];
    [m_tableLog setAllowsEmptySelection:YES];
    [m_tableLog setDataSource:self];
    [scroll setDocumentView:m_tableLog];
    NSTabViewItem* logItem = [[[NSTabViewItem alloc] initWithIdentifier:@"log"] autorelease];
    NSView* logView = [[[NSView alloc] initWithFrame:inside] autorelease];
    [logView addSubview:scroll];
    [logItem setView:logView];
    NSTabViewItem* noLogItem = [[[NSTabViewItem alloc] initWithIdentifier:@"none"] autorelease];
    [noLogItem setView:[[[NSView alloc] initWithFrame:inside] autorelease]];
    [m_tabLog addTabViewItem:logItem];
    [m_tabLog addTabViewItem:noLogItem];
    [m_tabLog selectTabViewItemAtIndex:0];
    [content addSubview:m_tabLog];

    m_buttonAbort = NewButton(content, kButton, "Strings/Progress/Abort", self, @selector(receiveAbort:));
    [m_buttonAbort setKeyEquivalent:@"\e"];
    m_buttonClose = NewButton(content, kButton, "Strings/Progress/Close", self, @selector(receiveClose:));
    [m_buttonClose setKeyEquivalent:@"\r"];
}

@end
