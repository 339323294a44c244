// The settings dialog's layout ("SettingsDialog"): the dialog window with a
// tab view (palettes, colour management, send-to applications) above
// Apply and OK (the close box discards what was not applied); the three tab controllers; and the two windows the
// tabs run: the profile chooser and the send-to application window.
#import <AppKit/AppKit.h>

#include "ColorManagementTab.h"
#include "RegisterApplicationSettingsWindow.h"
#include "RegisteredApplicationTab.h"
#include "SelectProfileWindow.h"
#include "SettingsDialogController.h"
#include "ToolPaletteTab.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

using namespace zmkit;

namespace {

const NSRect kDialogContent = {{0, 0}, {500, 380}};
const NSRect kChooserContent = {{0, 0}, {560, 380}};
const NSRect kDetailContent = {{0, 0}, {480, 290}};

} // namespace

@interface ToolPaletteTab (SettingsDialogLayout)
// Builds the tab's controls in `view` (the tab item's view).
- (void)_buildTabInView:(NSView*)view;
@end

@implementation ToolPaletteTab (SettingsDialogLayout)

- (void)_buildTabInView:(NSView*)view {
    ToolPaletteTab* tab = self;
    const CGFloat top = NSMaxY([view bounds]);
    const CGFloat width = [view bounds].size.width;
    tab->m_checkUseTransparent = NewCheckBox(view, NSMakeRect(20, top - 44, width - 40, 22),
                                             "Strings/Settings/ToolPalette/UseTransparent", tab,
                                             @selector(receiveCheckUseTransparent:));
    const struct {
        const char* key;
        CGFloat y;
        NSSlider** slider;
        NSTextField** text;
        SEL sliderAction;
        SEL textAction;
    } rows[] = {
        {"Strings/Settings/ToolPalette/ActiveAlpha", top - 90, &tab->m_sliderActiveAlpha, &tab->m_textActiveAlpha,
         @selector(receiveSliderActiveAlpha:), @selector(receiveTextActiveAlpha:)},
        {"Strings/Settings/ToolPalette/InactiveAlpha", top - 130, &tab->m_sliderInactiveAlpha,
         &tab->m_textInactiveAlpha, @selector(receiveSliderInactiveAlpha:), @selector(receiveTextInactiveAlpha:)},
    };
    for (const auto& row : rows) {
        NewLabel(view, NSMakeRect(20, row.y + 2, 170, 20), row.key, true);
        NSSlider* slider = [[[NSSlider alloc] initWithFrame:NSMakeRect(196, row.y, width - 300, 22)] autorelease];
        [slider setMinValue:0];
        [slider setMaxValue:100];
        [slider setContinuous:YES];
        [slider setTarget:tab];
        [slider setAction:row.sliderAction];
        [view addSubview:slider];
        *row.slider = slider;
        NSTextField* text = NewField(view, NSMakeRect(width - 92, row.y, 64, 22), true);
        [text setAlignment:NSRightTextAlignment];
        [text setTarget:tab];
        [text setAction:row.textAction];
        [text setDelegate:tab];
        *row.text = text;
    }
}

@end

@interface ColorManagementTab (SettingsDialogLayout)
// Builds the tab's controls in `view` (the tab item's view).
- (void)_buildTabInView:(NSView*)view;
@end

@implementation ColorManagementTab (SettingsDialogLayout)

- (void)_buildTabInView:(NSView*)view {
    ColorManagementTab* tab = self;
    const CGFloat top = NSMaxY([view bounds]);
    const CGFloat width = [view bounds].size.width;
    NewLabel(view, NSMakeRect(20, top - 36, width - 40, 20), "Strings/Settings/ColorManagement/WorkingColorSpace");
    static const char* const kSpaces[] = {"Strings/ColorSpace/sRGB", "Strings/ColorSpace/AdobeRGB",
                                          "Strings/Settings/ColorManagement/NoWorkingColorSpace"};
    tab->m_radioWorkingColorSpace = NewRadioColumn(view, NSMakePoint(40, top - 36 - 6 - 66), width - 80, kSpaces, 3,
                                                   tab, @selector(receiveRadioWorkingColorSpace:));
    // A stored value the rows do not offer shows as no row.
    [tab->m_radioWorkingColorSpace setAllowsEmptySelection:YES];

    const CGFloat monitorTop = top - 36 - 6 - 66 - 16;
    NewLabel(view, NSMakeRect(20, monitorTop - 20, width - 40, 20), "Strings/Settings/ColorManagement/MonitorProfile");
    static const char* const kMonitor[] = {"Strings/Settings/ColorManagement/NoMonitorProfile",
                                           "Strings/Settings/ColorManagement/UseMonitorProfile"};
    tab->m_radioMonitorProfile = NewRadioColumn(view, NSMakePoint(40, monitorTop - 26 - 44), width - 80, kMonitor, 2,
                                                tab, @selector(receiveRadioMonitorProfile:));
    const CGFloat profileY = monitorTop - 26 - 44 - 32;
    tab->m_textMonitorProfile = NewField(view, NSMakeRect(60, profileY, width - 60 - 130, 22), false);
    tab->m_buttonModify = NewButton(view, NSMakeRect(width - 120, profileY - 3, 100, 28),
                                    "Strings/Settings/ColorManagement/Modify", tab, @selector(receiveModify:));
}

@end

@interface RegisteredApplicationTab (SettingsDialogLayout)
// Builds the tab's controls in `view` (the tab item's view).
- (void)_buildTabInView:(NSView*)view;
@end

@implementation RegisteredApplicationTab (SettingsDialogLayout)

- (void)_buildTabInView:(NSView*)view {
    RegisteredApplicationTab* tab = self;
    const NSRect bounds = [view bounds];
    const CGFloat width = bounds.size.width;
    NSTableView* table = NewTable(view, NSMakeRect(20, 56, width - 40, NSMaxY(bounds) - 20 - 56));
    [table setRowHeight:36];
    NSTableColumn* icon = AddColumn(table, @"Icon", "Strings/Settings/Applications/Icon", 44);
    NSImageCell* iconCell = [[[NSImageCell alloc] init] autorelease];
    [iconCell setImageScaling:NSScaleProportionally];
    [icon setDataCell:iconCell];
    AddColumn(table, @"Name", "Strings/Settings/Applications/Name", width - 40 - 44 - 30);
    [table setDataSource:tab];
    [table setDelegate:tab];
    tab->m_tableApplications = table;
    tab->m_buttonAdd = NewButton(view, NSMakeRect(20, 14, 96, 28), "Strings/Settings/Applications/Add", tab,
                                 @selector(receiveAdd:));
    tab->m_buttonEdit = NewButton(view, NSMakeRect(124, 14, 96, 28), "Strings/Settings/Applications/Edit", tab,
                                  @selector(receiveEdit:));
    tab->m_buttonDelete = NewButton(view, NSMakeRect(228, 14, 96, 28), "Strings/Settings/Applications/Delete", tab,
                                    @selector(receiveDelete:));
}

@end

@implementation SettingsDialogController (SettingsDialogLayout)

- (void)_buildSettingsDialogLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = NewPanel<NSPanel>(build, kDialogContent, "Strings/Settings/Title");
    [panel setDelegate:self];
    m_window = panel;
    NSView* content = [panel contentView];
    const CGFloat width = kDialogContent.size.width;

    m_tabView = [[[NSTabView alloc] initWithFrame:NSMakeRect(12, 50, width - 24, kDialogContent.size.height - 60)]
        autorelease];
    [content addSubview:m_tabView];
    NSView* paletteView = AddTab(m_tabView, @"palettes", "Strings/Settings/ToolPalette/Tab");
    NSView* colorView = AddTab(m_tabView, @"color", "Strings/Settings/ColorManagement/Tab");
    NSView* applicationsView = AddTab(m_tabView, @"applications", "Strings/Settings/Applications/Tab");

    m_toolPaletteTab = [build addTopLevelObject:[[ToolPaletteTab alloc] init]];
    [m_toolPaletteTab _buildTabInView:paletteView];
    m_colorManagementTab = [build addTopLevelObject:[[ColorManagementTab alloc] init]];
    [m_colorManagementTab _buildTabInView:colorView];
    m_registeredApplicationTab = [build addTopLevelObject:[[RegisteredApplicationTab alloc] init]];
    [m_registeredApplicationTab _buildTabInView:applicationsView];
    [m_tabView selectTabViewItemAtIndex:0];

    m_buttonApply = NewButton(content, NSMakeRect(16, 12, 96, 28), "Strings/Settings/Apply", self,
                              @selector(receiveApply:));
    m_buttonOk = NewOk(content, self);

    SelectProfileWindow* chooser = NewPanel<SelectProfileWindow>(build, kChooserContent,
                                                                 "Strings/Settings/SelectProfile/Title");
    [chooser _buildControls];
    [m_colorManagementTab _setSelectProfileWindow:chooser];

    RegisterApplicationSettingsWindow* detail = NewPanel<RegisterApplicationSettingsWindow>(
        build, kDetailContent, "Strings/Settings/RegisterApplication/Title");
    [detail _buildControls];
    [m_registeredApplicationTab _setDetailSettingsWindow:detail];

    m_topLevelObjects = [[build topLevelObjects] mutableCopy];
}

@end
