// The batch dialog's layout ("BatchDialog"): the source (the selected raw
// files in a list, or a folder with its Browse button and the sub-folder
// check box), the target folder, the naming (source names, or a prefix and a
// running number), the development settings (each file's own, or a saved
// set with its View button), the output format with its Settings button and
// summary, and Cancel and Convert. The output-settings window is the
// layout's second top-level object: colour space, quality, bit depth,
// Cancel and OK.
#import <AppKit/AppKit.h>

#include "BatchDetailWindow.h"
#include "BatchDialogController.h"
#include "ZmControlKit.h"
#include "ZmLayoutLoader.h"

using namespace zmkit;

namespace {

const NSRect kDialogContent = {{0, 0}, {560, 500}};
const NSRect kDetailContent = {{0, 0}, {360, 170}};

constexpr NSUInteger kStyle = NSTitledWindowMask | NSClosableWindowMask;

// Columns: labels on the left, the controls from kControlX on, buttons on
// the right.
constexpr CGFloat kLabelX = 20;
constexpr CGFloat kLabelWidth = 110;
constexpr CGFloat kControlX = 135;
constexpr CGFloat kButtonX = 448;
constexpr CGFloat kButtonWidth = 92;
constexpr CGFloat kFieldWidth = kButtonX - 8 - kControlX;

} // namespace

@implementation BatchDialogController (BatchDialogLayout)

- (void)_buildBatchDialogLayout:(ZmLayoutBuild*)build {
    NSPanel* panel = NewPanel<NSPanel>(build, kDialogContent, "Strings/Batch/Title");
    [panel setDelegate:self];
    m_window = panel;
    NSView* content = [panel contentView];

    // Source.
    NewLabel(content, NSMakeRect(kLabelX, 466, 400, 20), "Strings/Batch/Source");
    m_radioSelectedFiles = NewRadioButton(content, NSMakeRect(kLabelX, 440, 400, 22), "Strings/Batch/SelectedFiles",
                                          self, @selector(_receiveRadioSelectedFolder:));
    m_tableSelectedFiles = NewTable(content, NSMakeRect(40, 340, 500, 96));
    AddColumn(m_tableSelectedFiles, @"Name", "Strings/Batch/FileColumn", 480);
    m_radioSourceFolder = NewRadioButton(content, NSMakeRect(kLabelX, 308, kLabelWidth, 22),
                                         "Strings/Batch/SourceFolder", self, @selector(_receiveRadioSourceFolder:));
    [m_radioSourceFolder setState:NSOnState];
    m_editSourceFolder = NewField(content, NSMakeRect(kControlX, 308, kFieldWidth, 22), true);
    m_buttonBrowseSourceFolder = NewButton(content, NSMakeRect(kButtonX, 305, kButtonWidth, 28),
                                           "Strings/Batch/Browse", self, @selector(_receiveBrowseSourceFolder:));
    m_checkIncludeSubFolders = NewCheckBox(content, NSMakeRect(kControlX, 282, kFieldWidth, 22),
                                           "Strings/Batch/IncludeSubFolders", nil, nullptr);

    // Target.
    NewLabel(content, NSMakeRect(kLabelX, 246, kLabelWidth, 20), "Strings/Batch/TargetFolder");
    m_editTargetFolder = NewField(content, NSMakeRect(kControlX, 244, kFieldWidth, 22), true);
    m_buttonBrowseTargetFolder = NewButton(content, NSMakeRect(kButtonX, 241, kButtonWidth, 28),
                                           "Strings/Batch/Browse", self, @selector(_receiveBrowseTargetFolder:));

    // Names.
    NewLabel(content, NSMakeRect(kLabelX, 186, kLabelWidth, 20), "Strings/Batch/FileName");
    const char* const nameKeys[] = {"Strings/Batch/UseSourceName", "Strings/Batch/UsePrefix"};
    m_radioUseName =
        NewRadioColumn(content, NSMakePoint(kControlX, 162), 180, nameKeys, 2, self, @selector(_receiveRadioUseName:));
    m_editPrefixName = NewField(content, NSMakeRect(kControlX + 186, 162, kButtonX + kButtonWidth - kControlX - 186, 22),
                                true);

    // Development settings.
    NewLabel(content, NSMakeRect(kLabelX, 112, kLabelWidth, 20), "Strings/Batch/Development");
    const char* const parameterKeys[] = {"Strings/Batch/OwnSettings", "Strings/Batch/SavedSettings"};
    m_radioUseParameter = NewRadioColumn(content, NSMakePoint(kControlX, 88), 180, parameterKeys, 2, self,
                                         @selector(_receiveRadioUseParameter:));
    m_popupSavedParameter = NewPopup(content, NSMakeRect(kControlX + 186, 86, kButtonX - 8 - kControlX - 186, 26),
                                     self, @selector(_receivePopupSavedParameter:));
    m_buttonViewParameter = NewButton(content, NSMakeRect(kButtonX, 85, kButtonWidth, 28), "Strings/Batch/View", self,
                                      @selector(_receiveViewParameter:));

    // Output.
    NewLabel(content, NSMakeRect(kLabelX, 56, kLabelWidth, 20), "Strings/SavePanel/Type");
    m_popupFileType =
        NewPopup(content, NSMakeRect(kControlX, 52, 180, 26), self, @selector(_receivePopupFileType:));
    m_buttonDetail = NewButton(content, NSMakeRect(kControlX + 186, 51, 110, 28), "Strings/Batch/Detail", self,
                               @selector(_receiveDetail:));
    m_textCurrentParameter = NewField(content, NSMakeRect(kControlX, 28, 190, 20), false);
    [m_textCurrentParameter setBezeled:NO];
    [m_textCurrentParameter setDrawsBackground:NO];
    [m_textCurrentParameter setSelectable:NO];

    NSButton* cancel = nil;
    NewCancelAndOk(content, self, &cancel, &m_buttonSave);
    [cancel setAction:@selector(_receiveCancel:)];
    [m_buttonSave setTitle:Text("Strings/Batch/Save")];
    [m_buttonSave setAction:@selector(_receiveSave:)];

    // The output-settings window.
    BatchDetailWindow* detail = [build addTopLevelObject:[[BatchDetailWindow alloc] initWithContentRect:kDetailContent
                                                                                             styleMask:kStyle
                                                                                               backing:NSBackingStoreBuffered
                                                                                                 defer:YES]];
    [detail setReleasedWhenClosed:NO];
    [detail setTitle:Text("Strings/Batch/DetailTitle")];
    m_detailWindow = detail;
    NSView* inside = [detail contentView];
    NewLabel(inside, NSMakeRect(20, 132, 110, 20), "Strings/SavePanel/ColorSpace", true);
    [detail _setPopupColorSpace:NewPopup(inside, NSMakeRect(136, 128, 200, 26), nil, nullptr)];
    NewLabel(inside, NSMakeRect(20, 100, 110, 20), "Strings/SavePanel/Quality", true);
    [detail _setPopupQuality:NewPopup(inside, NSMakeRect(136, 96, 200, 26), nil, nullptr)];
    NewLabel(inside, NSMakeRect(20, 68, 110, 20), "Strings/SavePanel/BitCount", true);
    [detail _setRadioBitCount:NewBitCountRadio(inside, NSMakeRect(136, 66, 200, 22), nil, nullptr)];
    NSButton* detailCancel = nil;
    NSButton* detailOk = nil;
    NewCancelAndOk(inside, detail, &detailCancel, &detailOk);
    [detailOk setAction:@selector(_receiveOk:)];
}

@end
