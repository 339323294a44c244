// The colour-management tab: the working colour space and the monitor
// profile between the configuration and the controls, and the chooser run.
#import <AppKit/AppKit.h>

#include "ColorManagementTab.h"

#include "SelectProfileWindow.h"
#include "ZfApplication.h"
#include "ZfConfiguration.h"
#include "ZfDocumentController.h"
#include "ZmProfileData.h"

namespace {

// The working colour space of each row of the matrix (sRGB, Adobe RGB,
// none).
const int kColorSpaceOfRow[] = {1, 2, 0};
constexpr int kRowCount = 3;

constexpr NSInteger kRowUseMonitorProfile = 1;

NSString* const kMonitorClass = @"mntr";

} // namespace

@implementation ColorManagementTab

- (id)init {
    self = [super init];
    if (self != nil) m_pMonitorProfilePath = new XpString();
    return self;
}

- (void)dealloc {
    delete m_pMonitorProfilePath;
    [super dealloc];
}

- (void)_initialize:(id<ZmSettingsTabParent>)parent {
    [super _initialize:parent];
    ZfApplication* application = ZfGetApplication();
    if (application != nullptr) {
        ZfConfiguration* configuration = application->GetConfiguration();
        [m_radioWorkingColorSpace deselectAllCells];
        const int colorSpace = configuration->GetWorkingColorSpace();
        for (int row = 0; row < kRowCount; ++row) {
            if (kColorSpaceOfRow[row] == colorSpace) [m_radioWorkingColorSpace selectCellAtRow:row column:0];
        }
        [m_radioMonitorProfile selectCellAtRow:configuration->GetUseMonitorProfile() ? kRowUseMonitorProfile : 0
                                        column:0];
        *m_pMonitorProfilePath = configuration->GetMonitorProfilePath();
    }
    [self _updateControls];
}

- (void)_updateControls {
    const BOOL use = [m_radioMonitorProfile selectedRow] == kRowUseMonitorProfile;
    [m_textMonitorProfile setEnabled:use];
    [m_buttonModify setEnabled:use];
    [m_textMonitorProfile setStringValue:ZmProfileDescriptionAt(*m_pMonitorProfilePath).GetNSString()];
}

- (void)_apply {
    if (!m_modified) return;
    if (ZfApplication* application = ZfGetApplication()) {
        const int use = [m_radioMonitorProfile selectedRow] == kRowUseMonitorProfile ? 1 : 0;
        (void)application->GetDocumentController()->SetColorManagementSettings(use, *m_pMonitorProfilePath);
        const NSInteger row = [m_radioWorkingColorSpace selectedRow];
        // With no row selected (a stored value the matrix does not offer)
        // the stored value stays.
        if (row >= 0 && row < kRowCount) application->GetConfiguration()->SetWorkingColorSpace(kColorSpaceOfRow[row]);
    }
    [super _apply];
}

- (XpString)_monitorProfilePath {
    return *m_pMonitorProfilePath;
}

- (void)receiveRadioMonitorProfile:(id)sender {
    (void)sender;
    [self _updateControls];
    [self _setModified:YES];
}

- (void)receiveRadioWorkingColorSpace:(id)sender {
    (void)sender;
    [self _setModified:YES];
}

- (void)receiveModify:(id)sender {
    (void)sender;
    if (m_selectProfileWindow == nil) return;
    [m_selectProfileWindow _initialize:kMonitorClass andSelectedProfilePath:*m_pMonitorProfilePath];
    if ([NSApp runModalForWindow:m_selectProfileWindow] != 1) return;
    *m_pMonitorProfilePath = [m_selectProfileWindow _profilePath];
    [self _updateControls];
    [self _setModified:YES];
}

@end

@implementation ColorManagementTab (Outlets)

- (NSButton*)buttonModify {
    return m_buttonModify;
}

- (NSMatrix*)radioMonitorProfile {
    return m_radioMonitorProfile;
}

- (NSMatrix*)radioWorkingColorSpace {
    return m_radioWorkingColorSpace;
}

- (SelectProfileWindow*)selectProfileWindow {
    return m_selectProfileWindow;
}

- (NSTextField*)textMonitorProfile {
    return m_textMonitorProfile;
}

- (void)_setSelectProfileWindow:(SelectProfileWindow*)selectProfileWindow {
    m_selectProfileWindow = selectProfileWindow;
}

@end
