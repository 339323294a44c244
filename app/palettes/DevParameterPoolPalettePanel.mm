// The saved-settings palette: its content (the list of names, Apply, Delete,
// Save and View) and the save window it makes beside itself in the "Panels"
// layout; the list's data source; the four actions and the delete keys; and
// the save window's name field, its limit and its OK.
#import <AppKit/AppKit.h>

#include "DevParameterPoolPalettePanel.h"

#include <algorithm>
#include <cmath>

#include "ParametersViewController.h"
#include "PlatformKeyboard.h"
#include "XpAutoreleasePool.h"
#include "XpString.h"
#include "ZfDevelopmentParameters.h"
#include "ZfViewDevelopment.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

namespace {

// Mac key codes of the keys that delete an entry.
constexpr int kMacKeyCodeDelete = 51;
constexpr int kMacKeyCodeForwardDelete = 117;

// The palette's layout (points).
constexpr CGFloat kListHeight = 150.0;
constexpr CGFloat kButtonHeight = 24.0;
constexpr CGFloat kGap = 6.0;
constexpr CGFloat kButtonGap = 4.0;
constexpr int kButtonCount = 4;

NSString* const kNameColumn = @"Name";

// The save window's content and its name row.
const NSRect kSaveWindowContent = {{0, 0}, {380, 100}};
constexpr CGFloat kNameLabelWidth = 60.0;

} // namespace

// ---- The save window ----

@implementation DevParameterPoolSaveWindow

- (void)dealloc {
    [m_editName setDelegate:nil];
    [super dealloc];
}

- (void)_buildControls {
    NSView* content = [self contentView];
    const NSRect bounds = [content bounds];
    const CGFloat top = NSMaxY(bounds) - 42.0;
    zmkit::NewLabel(content, NSMakeRect(20, top + 2, kNameLabelWidth, 20), "Strings/ParameterPool/Name", true);
    const CGFloat fieldLeft = 20 + kNameLabelWidth + 6;
    m_editName = zmkit::NewField(content, NSMakeRect(fieldLeft, top, NSMaxX(bounds) - 20 - fieldLeft, 22), true);
    [m_editName setDelegate:self];
    m_buttonOk = zmkit::NewOk(content, self);
    [m_buttonOk setEnabled:NO];
    [self setInitialFirstResponder:m_editName];
}

- (void)_initialize {
    m_endCode = 0;
    [self setDefaultButtonCell:[m_buttonOk cell]];
    [m_editName setStringValue:@""];
    [m_buttonOk setEnabled:NO];
    // The name can be typed at once.
    [self makeFirstResponder:m_editName];
}

- (NSString*)_name {
    NSString* name = [m_editName stringValue];
    return name != nil ? name : @"";
}

- (void)controlTextDidChange:(NSNotification*)notification {
    if ([notification object] != m_editName) return;
    NSString* text = [self _name];
    NSString* limited = zmkit::LimitedText(text, kDevParameterPoolNameMaxLength);
    if (limited != text) [m_editName setStringValue:limited];
    [m_buttonOk setEnabled:[text length] > 0];
}

- (void)receiveOk:(id)sender {
    (void)sender;
    // An empty name is never confirmed.
    if (![m_buttonOk isEnabled] || [[self _name] length] == 0) return;
    [self _endWithCode:1];
}

@end

// ---- The palette ----

@implementation DevParameterPoolPalettePanel

- (void)dealloc {
    [m_tableParameters setDataSource:nil];
    [m_tableParameters setDelegate:nil];
    [super dealloc];
}

- (void)_buildPaletteContent:(ZmLayoutBuild*)build {
    const CGFloat width = kDevPaletteWidth - 2 * kDevPaletteMargin;
    const CGFloat height = 2 * kDevPaletteMargin + kListHeight + kGap + kButtonHeight;
    DevSetContentHeight(self, height);
    NSView* content = [self contentView];

    // The list: one column of names, no header; a name wider than the
    // palette makes it scroll sideways.
    m_tableParameters = zmkit::NewTable(
        content, NSMakeRect(kDevPaletteMargin, height - kDevPaletteMargin - kListHeight, width, kListHeight));
    NSScrollView* scroll = [m_tableParameters enclosingScrollView];
    [scroll setHasHorizontalScroller:YES];
    [scroll setAutohidesScrollers:YES];
    [m_tableParameters setHeaderView:nil];
    [m_tableParameters setCornerView:nil];
    NSTableColumn* column = [[[NSTableColumn alloc] initWithIdentifier:kNameColumn] autorelease];
    [column setEditable:NO];
    [column setWidth:[[scroll contentView] bounds].size.width];
    [m_tableParameters addTableColumn:column];
    [m_tableParameters setDataSource:self];
    [m_tableParameters setDelegate:self];

    // Apply, Delete, Save and View in one row below it.
    const CGFloat buttonWidth = std::floor((width - (kButtonCount - 1) * kButtonGap) / kButtonCount);
    struct Button {
        NSButton** outlet;
        const char* titleKey;
        SEL action;
    } const buttons[kButtonCount] = {
        {&m_buttonApply, "Strings/ParameterPool/Apply", @selector(receiveApply:)},
        {&m_buttonDelete, "Strings/ParameterPool/Delete", @selector(receiveDelete:)},
        {&m_buttonSave, "Strings/ParameterPool/Save", @selector(receiveSave:)},
        {&m_buttonView, "Strings/ParameterPool/View", @selector(receiveView:)},
    };
    const zmkit::ButtonStyle style = zmkit::PushStyle().WithFont([NSFont systemFontOfSize:11.0]);
    for (int i = 0; i < kButtonCount; ++i) {
        const NSRect frame =
            NSMakeRect(kDevPaletteMargin + i * (buttonWidth + kButtonGap), kDevPaletteMargin, buttonWidth, kButtonHeight);
        *buttons[i].outlet =
            zmkit::NewButton(content, frame, zmkit::Text(buttons[i].titleKey), self, buttons[i].action, style);
    }

    // The save window is the layout's own top-level object, as the palette
    // is.
    m_saveWindow = zmkit::NewPanel<DevParameterPoolSaveWindow>(build, kSaveWindowContent,
                                                                  "Strings/ParameterPool/SaveTitle");
    [m_saveWindow _buildControls];
}

- (void)_initialize:(PaletteManager*)manager withView:(ZfViewDevelopment*)view {
    [super _initialize:manager withView:view];
    [m_tableParameters reloadData];
    [self _updateControls];
    [self _updateTableColumnWidth];
}

- (NSInteger)_selectedEntry {
    if (m_pViewDevelopment == nullptr) return -1;
    const NSInteger row = [m_tableParameters selectedRow];
    return row >= 0 && row < m_pViewDevelopment->GetParameterPoolCount() ? row : -1;
}

- (void)_updateControls {
    const BOOL selected = [self _selectedEntry] >= 0;
    zmkit::SetEnabled(m_buttonApply, selected);
    zmkit::SetEnabled(m_buttonDelete, selected);
    zmkit::SetEnabled(m_buttonView, selected);
}

- (void)_updateTableColumnWidth {
    NSArray* columns = [m_tableParameters tableColumns];
    if ([columns count] == 0) return;
    NSTableColumn* column = [columns objectAtIndex:0];
    // Measured in the column's own cell, so that the widest name is shown
    // whole with the cell's insets.
    NSCell* cell = [[[column dataCell] copy] autorelease];
    CGFloat widest = 0;
    const int count = m_pViewDevelopment != nullptr ? m_pViewDevelopment->GetParameterPoolCount() : 0;
    for (int i = 0; i < count; ++i) {
        const ZfDevelopmentParameters* entry = m_pViewDevelopment->GetParameterPoolEntry(i);
        if (entry == nullptr) continue;
        NSString* name = entry->GetName().GetNSString();
        [cell setStringValue:name];
        widest = std::max(widest, std::max([cell cellSize].width, [name sizeWithAttributes:nil].width));
    }
    [column setMinWidth:std::ceil(widest)];
    [m_tableParameters sizeToFit];
}

// The list shows the pool as it is now; a selection past its end goes.
- (void)_reloadList {
    [m_tableParameters reloadData];
    [self _updateTableColumnWidth];
    [self _updateControls];
}

- (void)receiveApply:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    const NSInteger row = [self _selectedEntry];
    if (row < 0) return;
    m_pViewDevelopment->ApplyParameterPoolEntry(static_cast<unsigned>(row));
    [self _updateCommandUI];
}

- (void)receiveDelete:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    const NSInteger row = [self _selectedEntry];
    if (row < 0) return;
    m_pViewDevelopment->DeleteParameterPoolEntry(static_cast<unsigned>(row));
    // Nothing stays selected: a deleted set cannot be brought back, so a
    // second press must not take its neighbour.
    [m_tableParameters deselectAll:nil];
    [self _reloadList];
}

- (void)receiveSave:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    if (m_saveWindow == nil || m_pViewDevelopment == nullptr) return;
    [m_saveWindow _initialize];
    // Only OK answers 1; the close box and an aborted run add nothing.
    const NSInteger code = [NSApp runModalForWindow:m_saveWindow];
    if (code == 1 && m_pViewDevelopment != nullptr) {
        m_pViewDevelopment->SaveToParameterPool(XpString([m_saveWindow _name]));
    }
    [self _reloadList];
}

- (void)receiveView:(id)sender {
    (void)sender;
    XpAutoreleasePool pool;
    const NSInteger row = [self _selectedEntry];
    if (row < 0) return;
    ZfDevelopmentParameters* entry = m_pViewDevelopment->GetParameterPoolEntry(static_cast<int>(row));
    if (entry == nullptr) return;
    ParametersViewController* viewer = [ParametersViewController _create];
    if (viewer == nil) return;
    // Kept through the run: the viewer shows its own copy of the entry.
    [viewer retain];
    [viewer _initialize:entry];
    [NSApp runModalForWindow:[viewer window]];
    [viewer release];
}

- (void)keyDown:(NSEvent*)event {
    if ([self firstResponder] != m_tableParameters) return;
    const int key = platform_layer::MacKeyCodeOfEvent(event);
    // The toolkit marks forward delete as a function key; only the
    // modifier keys count.
    const unsigned modifiers = platform_layer::ModifierBitsOfFlags([event modifierFlags]);
    const bool forwardDelete = key == kMacKeyCodeForwardDelete && modifiers == 0;
    const bool controlDelete =
        key == kMacKeyCodeDelete && ([event modifierFlags] & platform_layer::kPoolDeleteKeyMask) != 0;
    if (forwardDelete || controlDelete) [self receiveDelete:self];
}

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return m_pViewDevelopment != nullptr ? m_pViewDevelopment->GetParameterPoolCount() : 0;
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    (void)column;
    if (m_pViewDevelopment == nullptr || row < 0 || row >= m_pViewDevelopment->GetParameterPoolCount()) return nil;
    const ZfDevelopmentParameters* entry = m_pViewDevelopment->GetParameterPoolEntry(static_cast<int>(row));
    return entry != nullptr ? entry->GetName().GetNSString() : nil;
}

- (void)tableViewSelectionDidChange:(NSNotification*)notification {
    (void)notification;
    [self _updateControls];
}

@end

@implementation DevParameterPoolSaveWindow (Outlets)

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (NSTextField*)editName {
    return m_editName;
}

@end

@implementation DevParameterPoolPalettePanel (Outlets)

- (NSButton*)buttonApply {
    return m_buttonApply;
}

- (NSButton*)buttonDelete {
    return m_buttonDelete;
}

- (NSButton*)buttonSave {
    return m_buttonSave;
}

- (NSButton*)buttonView {
    return m_buttonView;
}

- (DevParameterPoolSaveWindow*)saveWindow {
    return m_saveWindow;
}

- (NSTableView*)tableParameters {
    return m_tableParameters;
}

@end
