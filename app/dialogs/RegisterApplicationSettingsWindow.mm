// The send-to application window: a record to controls and back, the name's
// length limit, and choosing the application in an open panel.
#import <AppKit/AppKit.h>

#include "RegisterApplicationSettingsWindow.h"

#include <string>
#include <vector>

#include "PlatformApplications.h"
#include "XpFileOperation.h"
#include "XpPathUtil.h"
#include "ZfExportParameters.h"
#include "ZmControlKit.h"

namespace {

constexpr NSInteger kTypeIndexJpeg = 0;
constexpr NSInteger kTypeIndexTiff = 1;
constexpr NSInteger kQualityCount = 4;

// The first application folder that exists; nil when none does.
NSString* FirstApplicationFolder() {
    const std::vector<std::string> folders = platform_layer::ApplicationFolders();
    for (const std::string& folder : folders) {
        if (XpIsDirectory(XpString(folder.c_str()))) return XpString(folder.c_str()).GetNSString();
    }
    return nil;
}

} // namespace

using zmkit::AddPopupItem;

@implementation RegisterApplicationSettingsWindow

- (void)dealloc {
    [m_textName setDelegate:nil];
    delete m_pParams;
    [super dealloc];
}

- (void)awakeFromNib {
    [self setDefaultButtonCell:[m_buttonOk cell]];
}

- (void)_initialize:(const ZfExportParameters&)params {
    m_endCode = 0;
    delete m_pParams;
    m_pParams = new ZfExportParameters(params);

    [m_textName setStringValue:zmkit::LimitedText(m_pParams->GetName().GetNSString(), kZmRegisteredNameMaxLength)];
    [m_textPath setStringValue:zmkit::PathText(m_pParams->GetPath())];

    [m_popupType removeAllItems];
    AddPopupItem(m_popupType, "Strings/FileFilter/Jpeg/Type", kTypeIndexJpeg);
    AddPopupItem(m_popupType, "Strings/FileFilter/Tiff/Type", kTypeIndexTiff);
    [m_popupType selectItemAtIndex:m_pParams->GetType() == ZfExportParameters::kTypeJpeg ? kTypeIndexJpeg
                                                                                          : kTypeIndexTiff];

    [m_popupQuality removeAllItems];
    AddPopupItem(m_popupQuality, "Strings/Quality/LowName", 0);
    AddPopupItem(m_popupQuality, "Strings/Quality/MiddleName", 1);
    AddPopupItem(m_popupQuality, "Strings/Quality/HighName", 2);
    AddPopupItem(m_popupQuality, "Strings/Quality/MaxName", 3);
    const int quality = m_pParams->GetQuality();
    if (quality >= 0 && quality < kQualityCount) [m_popupQuality selectItemAtIndex:quality];

    [m_popupColorSpace removeAllItems];
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/sRGB", ZfExportParameters::kColorSpaceSRGB);
    AddPopupItem(m_popupColorSpace, "Strings/ColorSpace/AdobeRGB", ZfExportParameters::kColorSpaceAdobeRGB);
    [m_popupColorSpace selectItemAtIndex:m_pParams->GetColorSpace() == ZfExportParameters::kColorSpaceAdobeRGB ? 1 : 0];

    [m_radioBitCount selectCellAtRow:0 column:m_pParams->GetBitCount() == 8 ? 0 : 1];

    [self _updateControls];
}

- (void)_updateControls {
    const BOOL jpeg = [m_popupType indexOfSelectedItem] == kTypeIndexJpeg;
    [m_radioBitCount setEnabled:!jpeg];
    [m_popupQuality setEnabled:jpeg];
    [m_popupColorSpace setEnabled:YES];
    [m_buttonOk setEnabled:[[m_textName stringValue] length] > 0 && [[m_textPath stringValue] length] > 0];
}

- (const ZfExportParameters*)_exportParameters {
    return m_pParams;
}

- (void)receivePopupType:(id)sender {
    (void)sender;
    [self _updateControls];
}

- (void)controlTextDidChange:(NSNotification*)notification {
    if ([notification object] == m_textName) {
        NSString* name = [m_textName stringValue];
        NSString* limited = zmkit::LimitedText(name, kZmRegisteredNameMaxLength);
        if (limited != name) [m_textName setStringValue:limited];
    }
    [self _updateControls];
}

- (void)receiveBrowse:(id)sender {
    (void)sender;
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    [panel setCanChooseFiles:YES];
    [panel setCanChooseDirectories:NO];
    [panel setAllowsMultipleSelection:NO];
    [panel setTreatsFilePackagesAsDirectories:NO];
    [panel beginSheetForDirectory:FirstApplicationFolder()
                             file:nil
                            types:[NSArray arrayWithObjects:@"app", @"desktop", nil]
                   modalForWindow:self
                    modalDelegate:self
                   didEndSelector:@selector(_openPanelDidEndForApplicationPath:returnCode:contextInfo:)
                      contextInfo:nullptr];
}

- (void)_openPanelDidEndForApplicationPath:(NSOpenPanel*)panel
                                returnCode:(int)returnCode
                               contextInfo:(void*)contextInfo {
    (void)contextInfo;
    NSArray* chosen = returnCode == NSOKButton ? [panel filenames] : nil;
    if ([chosen count] > 0) {
        [self _takeApplicationPath:[chosen objectAtIndex:0]];
    } else {
        [self _updateControls];
    }
}

- (void)_takeApplicationPath:(NSString*)path {
    if (path != nil) {
        [m_textPath setStringValue:zmkit::PathText(XpString(path))];
        if ([[m_textName stringValue] length] == 0)
            [m_textName setStringValue:zmkit::LimitedText([[path lastPathComponent] stringByDeletingPathExtension],
                                                             kZmRegisteredNameMaxLength)];
    }
    [self _updateControls];
}

- (void)receiveOk:(id)sender {
    (void)sender;
    if (m_pParams == nullptr || ![m_buttonOk isEnabled]) return;
    m_pParams->SetName(XpString([m_textName stringValue]));
    m_pParams->SetPath(XpPathFromUserPath(XpString([m_textPath stringValue])));
    m_pParams->SetType([m_popupType indexOfSelectedItem] == kTypeIndexJpeg ? ZfExportParameters::kTypeJpeg
                                                                          : ZfExportParameters::kTypeTiff);
    m_pParams->SetBitCount([m_radioBitCount selectedColumn] == 1 ? 16 : 8);
    m_pParams->SetColorSpace(static_cast<int>([[m_popupColorSpace selectedItem] tag]));
    const NSInteger quality = [m_popupQuality indexOfSelectedItem];
    if (quality >= 0) m_pParams->SetQuality(static_cast<int>(quality));
    [self _endWithCode:1];
}

@end

@implementation RegisterApplicationSettingsWindow (Outlets)

- (NSButton*)buttonOk {
    return m_buttonOk;
}

- (NSButton*)buttonCancel {
    return m_buttonCancel;
}

- (NSPopUpButton*)popupColorSpace {
    return m_popupColorSpace;
}

- (NSPopUpButton*)popupQuality {
    return m_popupQuality;
}

- (NSPopUpButton*)popupType {
    return m_popupType;
}

- (NSMatrix*)radioBitCount {
    return m_radioBitCount;
}

- (NSTextField*)textName {
    return m_textName;
}

- (NSTextField*)textPath {
    return m_textPath;
}

@end
