// The profile chooser: the system's profiles read for each choice, the
// class filter, the table's rows and the end of the modal run.
#import <AppKit/AppKit.h>

#include "SelectProfileWindow.h"

#include "ZmControlKit.h"

using zmkit::Text;

@implementation SelectProfileWindow

- (id)initWithContentRect:(NSRect)contentRect
                styleMask:(NSUInteger)styleMask
                  backing:(NSBackingStoreType)backing
                    defer:(BOOL)defer {
    self = [super initWithContentRect:contentRect styleMask:styleMask backing:backing defer:defer];
    if (self != nil) {
        m_pProfiles = new std::vector<ZmProfileData>();
        m_pFilteredProfiles = new std::vector<int>();
        m_pProfileType = new XpString();
        m_pSelectedProfilePath = new XpString();
    }
    return self;
}

- (void)dealloc {
    [m_tableProfiles setDataSource:nil];
    [m_tableProfiles setDelegate:nil];
    delete m_pProfiles;
    delete m_pFilteredProfiles;
    delete m_pProfileType;
    delete m_pSelectedProfilePath;
    [super dealloc];
}

- (void)_initialize:(NSString*)profileType andSelectedProfilePath:(const XpString&)path {
    *m_pProfileType = XpString(profileType != nil ? profileType : @"");
    m_endCode = 0;
    *m_pSelectedProfilePath = path;

    const XpProfileInfo display = XpGetDefaultDisplayProfile();
    if (!display.description.IsEmpty()) [m_editSystemSelectedProfile setStringValue:Text(display.description)];

    *m_pProfiles = ZmReadSystemProfiles();

    [m_checkShowOnlyMonitorProfile setState:NSOnState];
    [m_tableProfiles setTarget:self];
    [m_tableProfiles setDoubleAction:@selector(receiveOk:)];
    [self _filterProfiles];
    [self _updateControls];
}

- (void)_filterProfiles {
    m_pFilteredProfiles->clear();
    const bool filter = [m_checkShowOnlyMonitorProfile state] == NSOnState && !m_pProfileType->IsEmpty();
    for (size_t i = 0; i < m_pProfiles->size(); ++i) {
        if (filter && (*m_pProfiles)[i].deviceClass != *m_pProfileType) continue;
        m_pFilteredProfiles->push_back(static_cast<int>(i));
    }
    // A selection kept across the new rows would point at another profile.
    [m_tableProfiles deselectAll:nil];
    [m_tableProfiles reloadData];
}

- (XpString)_profilePath {
    return *m_pSelectedProfilePath;
}

- (void)_updateControls {
    [m_buttonOk setEnabled:[m_tableProfiles selectedRow] >= 0];
}

// The profile of a shown row; null for a row outside the table.
- (const ZmProfileData*)_profileAtRow:(NSInteger)row {
    if (row < 0 || static_cast<size_t>(row) >= m_pFilteredProfiles->size()) return nullptr;
    return &(*m_pProfiles)[static_cast<size_t>((*m_pFilteredProfiles)[static_cast<size_t>(row)])];
}

- (void)tableViewSelectionDidChange:(NSNotification*)notification {
    (void)notification;
    if (const ZmProfileData* profile = [self _profileAtRow:[m_tableProfiles selectedRow]])
        *m_pSelectedProfilePath = profile->path;
    [self _updateControls];
}

- (void)receiveOk:(id)sender {
    (void)sender;
    const ZmProfileData* profile = [self _profileAtRow:[m_tableProfiles selectedRow]];
    if (profile == nullptr) return;
    *m_pSelectedProfilePath = profile->path;
    [self _endWithCode:1];
}

- (void)receiveShowAllType:(id)sender {
    (void)sender;
    [self _filterProfiles];
    [self _updateControls];
}

- (NSInteger)numberOfRowsInTableView:(NSTableView*)tableView {
    (void)tableView;
    return static_cast<NSInteger>(m_pFilteredProfiles->size());
}

- (id)tableView:(NSTableView*)tableView objectValueForTableColumn:(NSTableColumn*)column row:(NSInteger)row {
    (void)tableView;
    const ZmProfileData* profile = [self _profileAtRow:row];
    if (profile == nullptr) return nil;
    NSString* identifier = [column identifier];
    if ([identifier isEqual:@"Name"]) return Text(profile->description);
    if ([identifier isEqual:@"Type"]) return Text(profile->deviceClass);
    if ([identifier isEqual:@"Maker"]) return Text(profile->creator);
    return nil;
}

@end

@implementation SelectProfileWindow (Outlets)

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (NSButton*)checkShowOnlyMonitorProfile {
    return m_checkShowOnlyMonitorProfile;
}

- (NSTextField*)editSystemSelectedProfile {
    return m_editSystemSelectedProfile;
}

- (NSTableView*)tableProfiles {
    return m_tableProfiles;
}

@end
