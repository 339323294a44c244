// The send-to applications tab: the private list, its table, the runs of
// the window that adds or edits an entry, and writing the list back.
#import <AppKit/AppKit.h>

#include "RegisteredApplicationTab.h"

#include "RegisterApplicationSettingsWindow.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfExportParameters.h"

@implementation RegisteredApplicationTab

- (id)init {
    self = [super init];
    if (self != nil) m_pApplications = new std::vector<ZfExportParameters>();
    return self;
}

- (void)dealloc {
    [m_tableApplications setDataSource:nil];
    [m_tableApplications setDelegate:nil];
    delete m_pApplications;
    [super dealloc];
}

- (void)_initialize:(id<ZmSettingsTabParent>)parent {
    [super _initialize:parent];
    m_pApplications->clear();
    if (ZfApplication* application = ZfGetApplication()) {
        ZfConfiguration* configuration = application->GetConfiguration();
        for (int i = 0; i < configuration->GetRegisteredApplicationCount(); ++i) {
            if (const ZfExportParameters* entry = configuration->GetRegisteredApplication(i))
                m_pApplications->push_back(*entry);
        }
    }
    [m_tableApplications setTarget:self];
    [m_tableApplications setDoubleAction:@selector(receiveEdit:)];
    [self _updateControls];
}

- (void)_updateControls {
    [m_tableApplications reloadData];
    const NSInteger row = [m_tableApplications selectedRow];
    const BOOL selected = row >= 0 && static_cast<size_t>(row) < m_pApplications->size();
    [m_buttonAdd setEnabled:m_pApplications->size() < static_cast<size_t>(kZmMaxRegisteredApplications)];
    [m_buttonEdit setEnabled:selected];
    [m_buttonDelete setEnabled:selected];
}

- (void)_apply {
    if (!m_modified) return;
    if (ZfApplication* application = ZfGetApplication()) {
        ZfConfiguration* configuration = application->GetConfiguration();
        configuration->ClearRegisteredApplications();
        for (const ZfExportParameters& entry : *m_pApplications) (void)configuration->AddRegisteredApplication(entry);
    }
    [super _apply];
}

- (const std::vector<ZfExportParameters>*)_applications {
    return m_pApplications;
}

// The selected row when it holds an entry, else -1.
- (NSInteger)_selectedEntry {
    const NSInteger row = [m_tableApplications selectedRow];
    return row >= 0 && static_cast<size_t>(row) < m_pApplications->size() ? row : -1;
}

- (void)receiveAdd:(id)sender {
    (void)sender;
    if (m_detailSettingsWindow == nil ||
        m_pApplications->size() >= static_cast<size_t>(kZmMaxRegisteredApplications))
        return;
    [m_detailSettingsWindow _initialize:ZfExportParameters()];
    if ([NSApp runModalForWindow:m_detailSettingsWindow] != 1) return;
    m_pApplications->push_back(*[m_detailSettingsWindow _exportParameters]);
    [self _updateControls];
    [self _setModified:YES];
}

- (void)receiveEdit:(id)sender {
    (void)sender;
    const NSInteger row = [self _selectedEntry];
    if (row < 0 || m_detailSettingsWindow == nil) return;
    [m_detailSettingsWindow _initialize:(*m_pApplications)[static_cast<size_t>(row)]];
    if ([NSApp runModalForWindow:m_detailSettingsWindow] != 1) return;
    (*m_pApplications)[static_cast<size_t>(row)] = *[m_detailSettingsWindow _exportParameters];
    [self _updateControls];
    [self _setModified:YES];
}

- (void)receiveDelete:(id)sender {
    (void)sender;
    const NSInteger row = [self _selectedEntry];
    if (row < 0) return;
    m_pApplications->erase(m_pApplications->begin() + row);
    [m_tableApplications deselectAll:nil];
    [self _updateControls];
    [self _setModified:YES];
}

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return static_cast<NSInteger>(m_pApplications->size());
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    if (row < 0 || static_cast<size_t>(row) >= m_pApplications->size()) return nil;
    const ZfExportParameters& entry = (*m_pApplications)[static_cast<size_t>(row)];
    NSString* identifier = [column identifier];
    if ([identifier isEqual:@"Icon"]) return [[NSWorkspace sharedWorkspace] iconForFile:entry.GetPath().GetNSString()];
    if ([identifier isEqual:@"Name"]) return entry.GetName().GetNSString();
    return nil;
}

- (void)tableView:(NSTableView*)tableView
    willDisplayCell:(id)cell
     forTableColumn:(NSTableColumn*)column
                row:(NSInteger)row {
    (void)tableView;
    (void)column;
    (void)row;
    if (![cell isKindOfClass:[NSTextFieldCell class]]) return;
    [cell setWraps:YES];
    NSMutableParagraphStyle* style = [[[NSParagraphStyle defaultParagraphStyle] mutableCopy] autorelease];
    [style setLineBreakMode:NSLineBreakByTruncatingTail];
    NSDictionary* attributes = [NSDictionary dictionaryWithObject:style forKey:NSParagraphStyleAttributeName];
    NSString* text = [cell stringValue];
    [cell setAttributedStringValue:[[[NSAttributedString alloc] initWithString:(text != nil ? text : @"")
                                                                    attributes:attributes] autorelease]];
}

- (void)tableViewSelectionDidChange:(NSNotification*)notification {
    (void)notification;
    [self _updateControls];
}

@end

@implementation RegisteredApplicationTab (Outlets)

- (NSButton*)buttonAdd {
    return m_buttonAdd;
}

- (NSButton*)buttonDelete {
    return m_buttonDelete;
}

- (NSButton*)buttonEdit {
    return m_buttonEdit;
}

- (RegisterApplicationSettingsWindow*)detailSettingsWindow {
    return m_detailSettingsWindow;
}

- (NSTableView*)tableApplications {
    return m_tableApplications;
}

- (void)_setDetailSettingsWindow:(RegisterApplicationSettingsWindow*)detailSettingsWindow {
    m_detailSettingsWindow = detailSettingsWindow;
}

@end
