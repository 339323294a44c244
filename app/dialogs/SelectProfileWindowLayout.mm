// The profile chooser's controls: the system's display profile, the class
// filter, the table of profiles (name, device class, maker) and OK at the
// bottom (the close box ends the choice without one).
#import <AppKit/AppKit.h>

#include "SelectProfileWindow.h"
#include "ZmControlKit.h"

using namespace zmkit;

@implementation SelectProfileWindow (SelectProfileWindowLayout)

- (void)_buildControls {
    NSView* content = [self contentView];
    const NSRect bounds = [content bounds];
    const CGFloat width = bounds.size.width;
    const CGFloat top = NSMaxY(bounds);

    NewLabel(content, NSMakeRect(20, top - 40, 180, 20), "Strings/Settings/SelectProfile/SystemProfile");
    m_editSystemSelectedProfile = NewField(content, NSMakeRect(205, top - 42, width - 225, 22), false);
    [m_editSystemSelectedProfile setStringValue:Text("Strings/Settings/SelectProfile/NoSystemProfile")];

    m_checkShowOnlyMonitorProfile = NewCheckBox(content, NSMakeRect(20, top - 74, width - 40, 22),
                                                "Strings/Settings/SelectProfile/ShowOnlyMonitor", self,
                                                @selector(receiveShowAllType:));
    [m_checkShowOnlyMonitorProfile setState:NSOnState];

    const NSRect tableFrame = NSMakeRect(20, 56, width - 40, top - 88 - 56);
    m_tableProfiles = NewTable(content, tableFrame);
    const CGFloat short_ = 90;
    AddColumn(m_tableProfiles, @"Name", "Strings/Settings/SelectProfile/Name", tableFrame.size.width - 2 * short_ - 30);
    AddColumn(m_tableProfiles, @"Type", "Strings/Settings/SelectProfile/Type", short_);
    AddColumn(m_tableProfiles, @"Maker", "Strings/Settings/SelectProfile/Maker", short_);
    [m_tableProfiles setDataSource:self];
    [m_tableProfiles setDelegate:self];

    m_buttonOk = NewOk(content, self);
    [m_buttonOk setEnabled:NO];
}

@end
