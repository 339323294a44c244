// The parameters viewer's layout ("ParametersViewDialog"): the set's name
// along the top, the table of settings (columns "Name" and "Value") on the
// left, the tone-curve drawing on the right and OK, the default button,
// which closes the window as its close box does.
#import <AppKit/AppKit.h>

#include "ParametersViewController.h"
#include "ZfApplication.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

@interface ParametersViewController (ParametersViewDialogLayout)
- (void)_buildParametersViewDialogLayout:(ZmLayoutBuild*)build;
@end

namespace {

const NSRect kContent = {{0, 0}, {540, 400}};
const NSRect kName = {{20, 360}, {500, 22}};
const NSRect kTable = {{20, 52}, {290, 296}};
const NSRect kToneCurve = {{320, 148}, {200, 200}};
const NSRect kButton = {{420, 12}, {100, 28}};
constexpr CGFloat kNameColumnWidth = 160;

} // namespace

@implementation ParametersViewController (ParametersViewDialogLayout)

- (void)_buildParametersViewDialogLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = zmkit::NewPanel<NSPanel>(build, kContent, "Strings/ApplicationName");
    m_window = panel;
    NSView* content = [panel contentView];

    m_textName = [[[NSTextField alloc] initWithFrame:kName] autorelease];
    [m_textName setEditable:NO];
    [m_textName setSelectable:YES];
    [m_textName setBezeled:NO];
    [m_textName setBordered:NO];
    [m_textName setDrawsBackground:NO];
    [m_textName setFont:[NSFont boldSystemFontOfSize:13]];
    [m_textName setStringValue:@""];
    [m_textName setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:m_textName];

    NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:kTable] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setHasHorizontalScroller:NO];
    [scroll setBorderType:NSBezelBorder];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    const NSSize tableSize = [NSScrollView contentSizeForFrameSize:kTable.size
                                             hasHorizontalScroller:NO
                                               hasVerticalScroller:YES
                                                        borderType:NSBezelBorder];
    m_tableParameters =
        [[[NSTableView alloc] initWithFrame:NSMakeRect(0, 0, tableSize.width, tableSize.height)] autorelease];
    NSTableColumn* name = [[[NSTableColumn alloc] initWithIdentifier:@"Name"] autorelease];
    [name setEditable:NO];
    [name setWidth:kNameColumnWidth];
    [m_tableParameters addTableColumn:name];
    NSTableColumn* value = [[[NSTableColumn alloc] initWithIdentifier:@"Value"] autorelease];
    [value setEditable:NO];
    [value setWidth:tableSize.width - kNameColumnWidth];
    [m_tableParameters addTableColumn:value];
    [m_tableParameters setAllowsEmptySelection:YES];
    [m_tableParameters setDataSource:self];
    [m_tableParameters setDelegate:self];
    [scroll setDocumentView:m_tableParameters];
    [content addSubview:scroll];

    m_viewToneCurve = [[[ParametersToneCurveView alloc] initWithFrame:kToneCurve] autorelease];
    [m_viewToneCurve setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
    [content addSubview:m_viewToneCurve];

    m_buttonOk = [[[NSButton alloc] initWithFrame:kButton] autorelease];
    [m_buttonOk setButtonType:NSMomentaryPushInButton];
    [m_buttonOk setBezelStyle:NSRoundedBezelStyle];
    [m_buttonOk setTitle:ZfGetString("Strings/OK").GetNSString()];
    [m_buttonOk setKeyEquivalent:@"\r"];
    [m_buttonOk setTarget:panel];
    [m_buttonOk setAction:@selector(performClose:)];
    [m_buttonOk setAutoresizingMask:NSViewMinXMargin | NSViewMaxYMargin];
    [content addSubview:m_buttonOk];

    [panel setDelegate:self];
}

@end
